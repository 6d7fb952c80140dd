#include "DevSimLua.h"

#include "ComUnit.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <cstring>

namespace mv::devsim {

namespace {

constexpr const char* CModules[] = {"uti", "mv", "gpio", "fs", "ips", "user", "ssh", "log"};
constexpr int CHookEvery = 10000;

// Device paths of the scratchpad folder as the Lua commands write them.
constexpr std::string_view CScratchPrefixes[] = {"//mnt/flashdrive0/data/ccci/scratchpad/",
                                                 "/mnt/flashdrive0/data/ccci/scratchpad/",
                                                 "/flashdrive0/data/ccci/scratchpad/"};

} // namespace

TDevSimLua::TDevSimLua(TDevSimLuaEnv env) : FEnv(std::move(env))
{
    FL = lua_newstate(&TDevSimLua::Alloc, this);
    if (!FL) return;
    *static_cast<TDevSimLua**>(lua_getextraspace(FL)) = this;
    luaL_requiref(FL, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(FL, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(FL, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(FL, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(FL, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    lua_settop(FL, 0);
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
    InstallModules();
    lua_sethook(FL, &TDevSimLua::Hook, LUA_MASKCOUNT, CHookEvery);
}

TDevSimLua::~TDevSimLua()
{
    if (FL) lua_close(FL);
}

TDevSimLua& TDevSimLua::Self(lua_State* L) { return **static_cast<TDevSimLua**>(lua_getextraspace(L)); }

void* TDevSimLua::Alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* self = static_cast<TDevSimLua*>(ud);
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        self->FMem -= old;
        std::free(ptr);
        return nullptr;
    }
    if (nsize > old && self->FMem - old + nsize > CMemoryCap) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p) self->FMem = self->FMem - old + nsize;
    return p;
}

void TDevSimLua::Hook(lua_State* L, lua_Debug*)
{
    TDevSimLua& self = Self(L);
    self.FSteps += CHookEvery;
    if (self.FSteps > CInstructionCap) luaL_error(L, "instruction limit reached");
}

int TDevSimLua::Print(lua_State* L)
{
    TDevSimLua& self = Self(L);
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1) self.FOutput += '\t';
        self.FOutput.append(s, len);
        lua_pop(L, 1);
    }
    self.FOutput += '\n';
    return 0;
}

int TDevSimLua::DoFile(lua_State* L)
{
    // No C++ object may live across a Lua error (it unwinds by longjmp).
    bool ok = false;
    {
        TDevSimLua& self = Self(L);
        std::string name = luaL_checkstring(L, 1);
        for (std::string_view pre : CScratchPrefixes)
            if (name.compare(0, pre.size(), pre) == 0) {
                name.erase(0, pre.size());
                break;
            }
        const std::string path = SafeJoinDeviceName(self.FEnv.ScratchDir, name);
        ok = !path.empty();
        if (ok) lua_pushlstring(L, path.data(), path.size());
    }
    if (!ok) return luaL_error(L, "cannot open %s", lua_tostring(L, 1));
    if (luaL_loadfilex(L, lua_tostring(L, -1), "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 2;
}

void TDevSimLua::InstallModules()
{
    for (const char* m : CModules) {
        lua_newtable(FL);
        lua_newtable(FL);  // metatable: every member is a recording stub
        lua_pushstring(FL, m);
        lua_pushcclosure(FL, &TDevSimLua::StubIndex, 1);
        lua_setfield(FL, -2, "__index");
        lua_setmetatable(FL, -2);
        lua_setglobal(FL, m);
    }
}

int TDevSimLua::StubIndex(lua_State* L)
{
    // (module table, key) -> a function that records (module, key, args)
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &TDevSimLua::StubCall, 2);
    return 1;
}

int TDevSimLua::StubCall(lua_State* L)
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
        const char* s = lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &len) : luaL_tolstring(L, i, &len);
        call.Args.emplace_back(s, len);
        if (lua_type(L, i) != LUA_TSTRING) lua_pop(L, 1);
    }
    if (self.FEnv.OnCall) self.FEnv.OnCall(call);
    if (self.FEnv.Answer) {
        const std::string said = self.FEnv.Answer(call);
        if (!said.empty()) self.FOutput += said + '\n';
    }

    if (call.Module == "user" && call.Func == "authorized") {
        lua_newtable(L);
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
    if (call.Module == "fs" && call.Func == "cp") {
        lua_pushboolean(L, 1);
        return 1;
    }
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
    FSteps = 0;
    lua_settop(FL, 0);
    int rc = luaL_loadbufferx(FL, code.data(), code.size(), "=ccci", "t");
    if (rc == LUA_OK) rc = lua_pcall(FL, 0, 0, 0);
    if (rc != LUA_OK) {
        const char* e = lua_tostring(FL, -1);
        r.Error = e ? e : "error object is not a string";
    }
    lua_settop(FL, 0);
    r.Output = std::move(FOutput);
    FOutput.clear();
    return r;
}

} // namespace mv::devsim
