-- The device's Lua command shell as the test SSH server runs it: the command (SSH's original
-- command) is Lua, run with stubs of the device modules. The configuration file (argument 1)
-- returns a table: rights = { ["lua.user.ticketGet"] = true, ... }, ticket = "T-1",
-- calls = path of a file that gets one line per stub call.
local cfg = dofile(arg[1]) or {}
local rights = cfg.rights or {}
local calls = cfg.calls and io.open(cfg.calls, "a")

local function record(name, ...)
  if not calls then return end
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  calls:write(name, "(", table.concat(parts, ","), ")\n")
  calls:flush()
end

local function module(name, fns)
  local m = fns or {}
  return setmetatable(m, { __index = function(_, k)
    return function(...) record(name .. "." .. k, ...) return true end
  end })
end

local env = {
  print = print, tostring = tostring, tonumber = tonumber, type = type, pairs = pairs,
  ipairs = ipairs, string = string, table = table, math = math, select = select,
  error = error, pcall = pcall,
  user = module("user", {
    authorized = function(r) record("user.authorized", r) return { [r] = rights[r] == true } end,
    ticketGet = function() record("user.ticketGet") return cfg.ticket or "" end,
  }),
  log = module("log", {
    print = function(s) record("log.print", s) end,
  }),
  uti = module("uti", {
    -- a command that keeps running (tests of commands cut off)
    sleep = function(s) local t = os.time() + s while os.time() < t do end end,
  }),
  mv = module("mv"), gpio = module("gpio"), fs = module("fs"), ips = module("ips"), ssh = module("ssh"),
}

local cmd = os.getenv("SSH_ORIGINAL_COMMAND") or ""
record("command", #cmd)
local chunk, err = load(cmd, "=cmd", "t", env)
if not chunk then
  io.stderr:write(err, "\n")
  os.exit(1)
end
local ok, e = pcall(chunk)
io.stdout:flush()
if not ok then
  io.stderr:write(tostring(e), "\n")
  os.exit(1)
end
