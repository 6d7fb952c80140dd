/*
 * Runs Lua text in one interpreter that lives as long as its object, so globals set by one chunk
 * are there for the next. The constructor builds a reduced library set and fills the global table
 * with stub modules. A lookup in such a module yields a closure that carries the module and member
 * names, and calling it turns the arguments into text, passes them through the callbacks of the
 * environment and then picks a fixed return value. Lua calls static functions only, so each finds
 * its object through a pointer kept in the state. Printed text and callback answers collect in one
 * buffer, which Run hands out.
 */
#include "DevSimLua.h"

#include "ComUnit.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mv::devsim {

namespace {

constexpr const char* CModules[] = {"uti", "mv", "gpio", "fs", "ips", "user", "ssh", "log"};
// Interval in VM instructions between two hook calls. The cap of 50,000,000 is exceeded at the
// 5001st hook of a chunk, so a run may overshoot it by about one interval.
constexpr int CHookEvery = 10000;
constexpr const char* CDevSimFileMeta = "devsim.file";

// A file the device's Lua opened for writing.
struct TDevSimLuaFile {
    // Null once the file is closed; writing and closing both test it.
    FILE* F;
    long Written;
};

// Device paths of the scratchpad folder as the Lua commands write them.
constexpr std::string_view CScratchPrefixes[] = {"//mnt/flashdrive0/data/ccci/scratchpad/",
                                                 "/mnt/flashdrive0/data/ccci/scratchpad/",
                                                 "/flashdrive0/data/ccci/scratchpad/"};

} // namespace

TDevSimLua::TDevSimLua(TDevSimLuaEnv env) : FEnv(std::move(env))
{
    // Lua allocates through Alloc from this call on, so FMem must already be 0; its default
    // initializer has run before this body.
    FL = lua_newstate(&TDevSimLua::Alloc, this);
    // FL stays null here; Run then reports an error and the destructor skips lua_close.
    if (!FL) return;
    *static_cast<TDevSimLua**>(lua_getextraspace(FL)) = this;
    luaL_requiref(FL, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(FL, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(FL, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(FL, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(FL, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    // Each luaL_requiref leaves its module on the stack, so the five copies are dropped here.
    lua_settop(FL, 0);
    // The base library has just defined these globals, so they can be removed only after it is
    // opened. dofile returns below as a version bound to the scratchpad folder.
    for (const char* g : {"load", "loadfile", "dofile", "collectgarbage"}) {
        lua_pushnil(FL);
        lua_setglobal(FL, g);
    }
    lua_getglobal(FL, "string");
    lua_pushnil(FL);
    lua_setfield(FL, -2, "dump");
    lua_pop(FL, 1);
    lua_register(FL, "print", &TDevSimLua::Print);
    lua_register(FL, "dofile", &TDevSimLua::DoFile);
    luaL_newmetatable(FL, CDevSimFileMeta);
    lua_newtable(FL);
    lua_pushcfunction(FL, &TDevSimLua::FileWrite);
    lua_setfield(FL, -2, "write");
    lua_pushcfunction(FL, &TDevSimLua::FileClose);
    lua_setfield(FL, -2, "close");
    // Pops the method table into the metatable, so file:write and file:close resolve through it.
    lua_setfield(FL, -2, "__index");
    lua_pushcfunction(FL, &TDevSimLua::FileClose);
    // A file the script never closes is closed when its userdata is collected, at the latest in
    // lua_close.
    lua_setfield(FL, -2, "__gc");
    lua_pop(FL, 1);
    lua_newtable(FL);
    lua_pushcfunction(FL, &TDevSimLua::IoOpen);
    lua_setfield(FL, -2, "open");
    lua_setglobal(FL, "io");
    InstallModules();
    // Set last, so the setup above does not count as steps.
    lua_sethook(FL, &TDevSimLua::Hook, LUA_MASKCOUNT, CHookEvery);
}

TDevSimLua::~TDevSimLua()
{
    // lua_close still runs file finalizers and frees through Alloc, which updates FMem. This works
    // because members outlive the destructor body.
    if (FL) lua_close(FL);
}

TDevSimLua& TDevSimLua::Self(lua_State* L) { return **static_cast<TDevSimLua**>(lua_getextraspace(L)); }

// Keeps FMem equal to the bytes Lua holds. For a new block ptr is null and osize carries a type
// tag instead of a size, so the old size counts as 0.
void* TDevSimLua::Alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* self = static_cast<TDevSimLua*>(ud);
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        self->FMem -= old;
        std::free(ptr);
        return nullptr;
    }
    // Only growth may be refused, since Lua relies on shrinking to succeed. With FMem at
    // 67,108,000, growing a block from 100 to 1,000 bytes would give 67,108,900, above the cap of
    // 67,108,864, so Lua gets null and treats it as out of memory.
    if (nsize > old && self->FMem - old + nsize > CMemoryCap) return nullptr;
    void* p = std::realloc(ptr, nsize);
    // A failed realloc leaves the old block in place, so the count changes only on success.
    if (p) self->FMem = self->FMem - old + nsize;
    return p;
}

void TDevSimLua::Hook(lua_State* L, lua_Debug*)
{
    TDevSimLua& self = Self(L);
    self.FSteps += CHookEvery;
    // FSteps stays above the cap afterwards, so a script that catches this error with pcall meets
    // it again at the next hook.
    if (self.FSteps > CInstructionCap) luaL_error(L, "instruction limit reached");
}

int TDevSimLua::Print(lua_State* L)
{
    TDevSimLua& self = Self(L);
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        // Pushes the text as a new stack value, which must be popped after copying so that the
        // arguments keep their indexes.
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1) self.FOutput += '\t';
        self.FOutput.append(s, len);
        lua_pop(L, 1);
    }
    self.FOutput += '\n';
    return 0;
}

namespace {
// The local path of a scratchpad file named by a device path or by its bare name; empty when
// the name leaves the folder.
std::string DevSimScratchPath(const std::string& scratchDir, std::string name)
{
    for (std::string_view pre : CScratchPrefixes)
        if (name.compare(0, pre.size(), pre) == 0) {
            name.erase(0, pre.size());
            // At most one prefix is removed: "/flashdrive0/data/ccci/scratchpad/a.lua" becomes
            // "a.lua", and a bare name passes unchanged.
            break;
        }
    return SafeJoinDeviceName(scratchDir, name);
}
} // namespace

int TDevSimLua::DoFile(lua_State* L)
{
    // No C++ object may live across a Lua error (it unwinds by longjmp).
    luaL_checkstring(L, 1);
    bool ok = false;
    {
        TDevSimLua& self = Self(L);
        const std::string path = DevSimScratchPath(self.FEnv.ScratchDir, lua_tostring(L, 1));
        ok = !path.empty();
        // The path moves to the Lua stack so that the std::string is gone before the calls below
        // can raise.
        if (ok) lua_pushlstring(L, path.data(), path.size());
    }
    if (!ok) return luaL_error(L, "cannot open %s", lua_tostring(L, 1));
    // Mode "t" accepts source text only and refuses precompiled chunks.
    if (luaL_loadfilex(L, lua_tostring(L, -1), "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    // With one argument the stack holds the name at 1 and the path at 2. If the script returns
    // three values the top is 5, and 5 - 2 hands back those three.
    return lua_gettop(L) - 2;
}

int TDevSimLua::IoOpen(lua_State* L)
{
    luaL_checkstring(L, 1);
    // A missing mode becomes "r", which is refused below like any mode other than "w" and "wb".
    const char* mode = luaL_optstring(L, 2, "r");
    bool ok = false;
    {
        const std::string m = mode;
        const std::string path = m == "w" || m == "wb" ? DevSimScratchPath(Self(L).FEnv.ScratchDir, lua_tostring(L, 1))
                                                        : std::string();
        ok = !path.empty();
        if (ok) lua_pushlstring(L, path.data(), path.size());
    }
    if (!ok) return luaL_error(L, "cannot open %s for writing here", lua_tostring(L, 1));
    FILE* f = std::fopen(lua_tostring(L, -1), "wb");
    // As with Lua's own io.open, a failed creation returns nil and a message, while a refused name
    // or mode raises an error.
    if (!f) {
        luaL_pushfail(L);
        lua_pushstring(L, "cannot create the file");
        return 2;
    }
    auto* file = static_cast<TDevSimLuaFile*>(lua_newuserdatauv(L, sizeof(TDevSimLuaFile), 0));
    file->F = f;
    file->Written = 0;
    // Attached after both fields are set, because from here on the finalizer may read F.
    luaL_setmetatable(L, CDevSimFileMeta);
    return 1;
}

int TDevSimLua::FileWrite(lua_State* L)
{
    auto* file = static_cast<TDevSimLuaFile*>(luaL_checkudata(L, 1, CDevSimFileMeta));
    if (!file->F) return luaL_error(L, "file is closed");
    const int n = lua_gettop(L);
    for (int i = 2; i <= n; ++i) {
        size_t len = 0;
        const char* s = luaL_checklstring(L, i, &len);
        // Checked before writing and summed over all writes to this file: at 16,777,000 bytes
        // written, 216 more fit and 217 raise the error. Earlier arguments of the same call stay
        // written.
        if (file->Written + static_cast<long>(len) > CWriteCap) return luaL_error(L, "file size limit reached");
        if (std::fwrite(s, 1, len, file->F) != len) return luaL_error(L, "write failed");
        file->Written += static_cast<long>(len);
    }
    // Returns the file itself, so calls can be chained as f:write(a):write(b).
    lua_settop(L, 1);
    return 1;
}

int TDevSimLua::FileClose(lua_State* L)
{
    auto* file = static_cast<TDevSimLuaFile*>(luaL_checkudata(L, 1, CDevSimFileMeta));
    const bool ok = file->F && std::fclose(file->F) == 0;
    // Cleared whatever fclose returned, so a second close answers false and the finalizer does not
    // close the handle again.
    file->F = nullptr;
    lua_pushboolean(L, ok);
    return 1;
}

// Leaves one nested table on the stack. For "sd0.total" the first pass finds the dot at 3 and
// enters or creates table "sd0"; the second starts at 4, finds no dot and stores the text under
// "total".
void TDevSimLua::PushStatus(lua_State* L, const std::vector<std::pair<std::string, std::string>>& entries)
{
    lua_newtable(L);
    const int root = lua_gettop(L);
    for (const auto& [key, value] : entries) {
        lua_pushvalue(L, root);
        for (size_t start = 0;;) {
            const size_t dot = key.find('.', start);
            const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (dot == std::string::npos) {
                lua_pushlstring(L, value.data(), value.size());
                lua_setfield(L, -2, part.c_str());
                break;
            }
            lua_getfield(L, -1, part.c_str());
            // Also true when an earlier key stored a text under this name; the new table then
            // replaces it.
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                lua_newtable(L);
                lua_pushvalue(L, -1);
                lua_setfield(L, -3, part.c_str());
            }
            // Drops the parent, so one cursor table stays on top at any depth and a single pop
            // ends the key.
            lua_remove(L, -2);
            start = dot + 1;
        }
        lua_pop(L, 1);
    }
}

void TDevSimLua::InstallModules()
{
    for (const char* m : CModules) {
        lua_newtable(FL);
        lua_newtable(FL);  // metatable: every member is a recording stub
        lua_pushstring(FL, m);
        // The module name becomes upvalue 1, which lets one C function serve all modules.
        lua_pushcclosure(FL, &TDevSimLua::StubIndex, 1);
        lua_setfield(FL, -2, "__index");
        lua_setmetatable(FL, -2);
        lua_setglobal(FL, m);
    }
}

int TDevSimLua::StubIndex(lua_State* L)
{
    // (module table, key) -> a function that records (module, key, args)
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "stat") == 0 &&
        std::strcmp(lua_tostring(L, lua_upvalueindex(1)), "uti") == 0 && !Self(L).FEnv.Status) {
        // A plain nil lets a script test whether uti.stat exists before calling it.
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &TDevSimLua::StubCall, 2);
    return 1;
}

int TDevSimLua::StubCall(lua_State* L)
{
    const int n = StubCallBody(L);
    if (n < 0) return lua_error(L);
    return n;
}

int TDevSimLua::StubCallBody(lua_State* L)
{
    TDevSimLua& self = Self(L);
    TDevSimCall call;
    call.Module = lua_tostring(L, lua_upvalueindex(1));
    {
        size_t len = 0;
        const char* k = luaL_tolstring(L, lua_upvalueindex(2), &len);
        call.Func.assign(k, len);
        lua_pop(L, 1);
    }
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        // Strings are read in place, while luaL_tolstring pushes a converted copy; hence the pop
        // below for non-strings only.
        const char* s = lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &len) : luaL_tolstring(L, i, &len);
        call.Args.emplace_back(s, len);
        if (lua_type(L, i) != LUA_TSTRING) lua_pop(L, 1);
    }
    if (self.FEnv.OnCall) self.FEnv.OnCall(call);
    if (self.FEnv.Act) {
        const std::string said = self.FEnv.Act(call);
        if (!said.empty()) self.FOutput += said + '\n';
    }
    if (self.FEnv.Answer) {
        const std::string said = self.FEnv.Answer(call);
        if (!said.empty()) self.FOutput += said + '\n';
    }

    // Comes after the callbacks above, so a call that raises is still recorded and its answer text
    // stays in the output.
    if (self.FEnv.Raise) {
        const std::string err = self.FEnv.Raise(call);
        if (!err.empty()) {
            lua_pushlstring(L, err.data(), err.size());
            return -1;
        }
    }
    if (call.Module == "uti" && call.Func == "fwUpdate") {
        lua_pushinteger(L, 0);
        return 1;
    }
    if (call.Module == "mv" && call.Func.rfind("cal", 0) == 0) {
        // the calibration calls give the device's error code; err2ascii turns it into text
        lua_pushinteger(L, 0);
        return 1;
    }
    if (call.Module == "uti" && call.Func == "err2ascii") {
        // Compares the argument's text: err2ascii(0) gives "No Error", err2ascii(5) gives "Error
        // 5".
        const bool ok = !call.Args.empty() && call.Args[0] == "0";
        const std::string t = ok ? "No Error" : "Error " + (call.Args.empty() ? std::string() : call.Args[0]);
        lua_pushlstring(L, t.data(), t.size());
        return 1;
    }
    if (call.Module == "user" && call.Func == "authorized") {
        lua_newtable(L);
        // The arguments are ignored and the whole table is returned; a right not in the map reads
        // as nil, thus as not granted.
        for (const auto& [right, granted] : self.FEnv.Rights) {
            lua_pushboolean(L, granted);
            lua_setfield(L, -2, right.c_str());
        }
        return 1;
    }
    if (call.Module == "user" && call.Func == "ticketGet") {
        lua_pushlstring(L, self.FEnv.Ticket.data(), self.FEnv.Ticket.size());
        return 1;
    }
    if (call.Module == "uti" && call.Func == "stat" && self.FEnv.Status) {
        PushStatus(L, self.FEnv.Status());
        return 1;
    }
    if (call.Module == "fs" && call.Func == "pwd") {
        lua_pushstring(L, "/mnt/flashdrive0");
        return 1;
    }
    if (call.Module == "fs" && call.Func == "cp") {
        lua_pushboolean(L, 1);
        return 1;
    }
    // Other calls return no value, which a script sees as nil in an assignment.
    return 0;
}

TDevSimLua::TResult TDevSimLua::Run(const std::string& code)
{
    TResult r;
    if (!FL) {
        r.Error = "no interpreter";
        return r;
    }
    FOutput.clear();
    // The step budget starts anew for each chunk, while FMem carries on because the interpreter's
    // data does.
    FSteps = 0;
    lua_settop(FL, 0);
    // The leading "=" makes Lua use the rest, "ccci", unchanged as the chunk name in its messages.
    int rc = luaL_loadbufferx(FL, code.data(), code.size(), "=ccci", "t");
    if (rc == LUA_OK) rc = lua_pcall(FL, 0, 0, 0);
    if (rc != LUA_OK) {
        // Null when the script raised something like a table. The text belongs to the stack value,
        // so it is copied before the stack is cleared.
        const char* e = lua_tostring(FL, -1);
        r.Error = e ? e : "error object is not a string";
    }
    lua_settop(FL, 0);
    // Output printed before an error is returned as well.
    r.Output = std::move(FOutput);
    FOutput.clear();
    return r;
}

} // namespace mv::devsim
