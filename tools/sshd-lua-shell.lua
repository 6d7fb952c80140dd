-- The device's Lua command shell as the test SSH server runs it: the command (SSH's original
-- command) is Lua, run with stubs of the device modules. The configuration file (argument 1)
-- returns a table: rights = { ["lua.user.ticketGet"] = true, ... }, ticket = "T-1",
-- calls = path of a file that gets one line per stub call.
-- A new device's user database (commissioning tests): users = path of a file the shell keeps the
-- accounts in (writable for the test user; start it with "return { users = {}, deleted = {} }"),
-- authkeys = path of the server's authorized_keys (writable) that ssh.addAuthKey appends to,
-- failAdd = a name whose user.add fails, radius = true/false: the answer of ips.radius.test.
-- A device whose link breaks: dropAdd = a name whose user.add ends the connection unanswered,
-- resetDrops = true: uti.softreset ends it at once, unanswered, as a device that resets.
-- A login whose account was deleted gets nothing but "Permission denied".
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

-- Ends this client's SSH connection: the session's own sshd process (the test user's), found
-- up the chain of parents, goes; the connection and its channels go with it.
local function dropLink()
  io.stdout:flush()
  local function parent(pid)
    local f = io.open("/proc/" .. pid .. "/stat")
    if not f then return nil end
    local stat = f:read("a")
    f:close()
    return tonumber(stat:match(".*%)%s+%S+%s+(%d+)"))
  end
  local function name(pid)
    local f = io.open("/proc/" .. pid .. "/comm")
    if not f then return "" end
    local n = f:read("l") or ""
    f:close()
    return n
  end
  local pid = parent("self")
  while pid and pid > 1 and name(pid) ~= "sshd" do pid = parent(pid) end
  if pid and pid > 1 then os.execute("kill -KILL " .. pid) end
  os.exit(1)
end

local db = nil
local function loadDb()
  if not cfg.users then return nil end
  local f = loadfile(cfg.users, "t", {})
  db = (f and f()) or { users = {}, deleted = {} }
  db.users = db.users or {}
  db.deleted = db.deleted or {}
  return db
end
local function saveDb()
  local order = {}
  for name in pairs(db.users) do order[#order + 1] = name end
  table.sort(order)
  local out = { "return { users = {" }
  for _, name in ipairs(order) do
    local u = db.users[name]
    out[#out + 1] = string.format("  [%q] = { id = %d, role = %q, pass = %q, descr = %q, locked = %s, fails = %d },",
      name, u.id, u.role, u.pass, u.descr, tostring(u.locked), u.fails)
  end
  out[#out + 1] = "}, deleted = {"
  for name in pairs(db.deleted) do out[#out + 1] = string.format("  [%q] = true,", name) end
  out[#out + 1] = "} }"
  local f = assert(io.open(cfg.users, "w"))
  f:write(table.concat(out, "\n"), "\n")
  f:close()
end

if loadDb() and db.deleted[os.getenv("USER") or ""] then
  io.stderr:write("Permission denied\n")
  os.exit(1)
end

local function userFns()
  return {
    authorized = function(r) record("user.authorized", r) return { [r] = rights[r] == true } end,
    ticketGet = function() record("user.ticketGet") return cfg.ticket or "" end,
    list = function()
      record("user.list")
      local order = {}
      for name, u in pairs(db.users) do order[#order + 1] = { u.id, name } end
      table.sort(order, function(a, b) return a[1] < b[1] end)
      print("Id Name")
      for _, e in ipairs(order) do print(e[1] .. " " .. e[2]) end
    end,
    print = function(name)
      record("user.print", name)
      local u = db.users[name]
      if not u then print("user.print failed: no such user") return end
      print("Id: " .. u.id)
      print("Description: " .. u.descr)
      print("Role(s): " .. u.role)
      print("Locked: " .. tostring(u.locked))
      print("Must renew: false")
      print("Login fails: " .. u.fails)
      print("Created: 2026-01-01 00:00:00")
      print("Last modified: 2026-01-01 00:00:00")
    end,
    add = function(name, role, pass, descr, _, locked)
      record("user.add", name, role, #tostring(pass), descr, locked)
      if name == cfg.dropAdd then dropLink() end
      if db.users[name] or name == cfg.failAdd then print("user.add failed: " .. tostring(name)) return false end
      local id = 1
      for _, u in pairs(db.users) do if u.id >= id then id = u.id + 1 end end
      db.users[name] = { id = id, role = role, pass = pass, descr = descr or "", locked = locked == true, fails = 0 }
      saveDb()
      return true
    end,
    mod = function(name, role, pass, descr, locked, _, resetFails)
      record("user.mod", name, role, pass and #pass or nil, descr, locked, resetFails)
      local u = db.users[name]
      if not u then print("user.mod failed: " .. tostring(name)) return false end
      if role then u.role = role end
      if pass then u.pass = pass end
      if descr then u.descr = descr end
      if locked ~= nil then u.locked = locked end
      if resetFails then u.fails = 0 end
      saveDb()
      return true
    end,
    del = function(name)
      record("user.del", name)
      db.users[name] = nil
      db.deleted[name] = true
      saveDb()
      return true
    end,
  }
end

local env = {
  print = print, tostring = tostring, tonumber = tonumber, type = type, pairs = pairs,
  ipairs = ipairs, string = string, table = table, math = math, select = select,
  error = error, pcall = pcall,
  user = module("user", db and userFns() or {
    authorized = function(r) record("user.authorized", r) return { [r] = rights[r] == true } end,
    ticketGet = function() record("user.ticketGet") return cfg.ticket or "" end,
  }),
  log = module("log", {
    print = function(s) record("log.print", s) end,
  }),
  uti = module("uti", {
    -- a command that keeps running (tests of commands cut off)
    sleep = function(s) local t = os.time() + s while os.time() < t do end end,
    softreset = function()
      record("uti.softreset")
      if cfg.resetDrops then dropLink() end
    end,
    err2ascii = function(e) record("uti.err2ascii", e) return (e == 0 or e == true) and "No Error" or "Error" end,
  }),
  mv = module("mv"), gpio = module("gpio"), fs = module("fs"),
  ips = module("ips", { radius = {
    test = function(ip, port, secret, u, p)
      record("ips.radius.test", ip, port, #tostring(secret), u, #tostring(p))
      if cfg.radius then return true, nil end
      return false, "no answer from " .. tostring(ip)
    end } }),
  ssh = module("ssh", {
    addAuthKey = function(typ, key, comment)
      record("ssh.addAuthKey", typ, comment)
      if cfg.authkeys then
        local f = assert(io.open(cfg.authkeys, "a"))
        f:write(typ, " ", key, " ", comment, "\n")
        f:close()
      end
      return 0
    end }),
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
