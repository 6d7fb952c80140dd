// The simulator's Lua interpreter: a real Lua 5.4 with the device's modules (uti, mv, gpio, fs,
// ips, user, ssh, log) as stubs that record every call and its arguments. No os, package, load
// or string.dump; `io` only opens new files for writing inside the scratchpad folder (the status
// script's result). Instructions, memory and written bytes are capped, so a command cannot hang
// or exhaust the simulator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace mv::devsim {

// One call of a stub module function, arguments as text (strings unchanged, other values by
// Lua's tostring).
struct TDevSimCall {
    std::string Module;
    std::string Func;
    std::vector<std::string> Args;
};

struct TDevSimLuaEnv {
    std::function<void(const TDevSimCall&)> OnCall;
    std::map<std::string, bool> Rights;  // answers of user.authorized(...)[right]
    std::string Ticket;                  // answer of user.ticketGet()
    std::string ScratchDir;              // dofile reads only from here
    // Set: a text that a stub call prints as the device's answer (empty: nothing).
    std::function<std::string(const TDevSimCall&)> Answer;
    // Set: what the device itself does for a call (files of fs and ips, its log); the text it
    // answers is printed before `Answer`'s.
    std::function<std::string(const TDevSimCall&)> Act;
    // The device's status table as dotted keys ("sd0.total") and texts, for `uti.stat()`. Unset:
    // the firmware has no `uti.stat` (the member is nil).
    std::function<std::vector<std::pair<std::string, std::string>>()> Status;
    // Set: a text with which a stub call raises a Lua error (empty: none).
    std::function<std::string(const TDevSimCall&)> Raise;
};

class TDevSimLua {
public:
    explicit TDevSimLua(TDevSimLuaEnv env);
    ~TDevSimLua();
    TDevSimLua(const TDevSimLua&) = delete;
    TDevSimLua& operator=(const TDevSimLua&) = delete;

    struct TResult {
        std::string Output;  // what print wrote, lines ended by "\n"
        std::string Error;   // empty when the chunk ran through
    };
    // Runs one chunk of Lua text (8-bit) in the interpreter kept across calls.
    TResult Run(const std::string& code);

    static constexpr size_t CMemoryCap = 64u * 1024u * 1024u;
    static constexpr uint64_t CInstructionCap = 50'000'000;
    static constexpr long CWriteCap = 16L * 1024L * 1024L;  // bytes of one file written by io

private:
    static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize);
    static int Print(lua_State* L);
    static int DoFile(lua_State* L);
    static int StubIndex(lua_State* L);
    static int StubCall(lua_State* L);
    static int IoOpen(lua_State* L);
    static int FileWrite(lua_State* L);
    static int FileClose(lua_State* L);
    static void PushStatus(lua_State* L, const std::vector<std::pair<std::string, std::string>>& entries);
    // The stub's work; it leaves an error message on the stack and answers -1 to raise it, so no
    // C++ object is alive when Lua unwinds.
    static int StubCallBody(lua_State* L);
    static void Hook(lua_State* L, ::lua_Debug* ar);
    static TDevSimLua& Self(lua_State* L);
    void InstallModules();

    TDevSimLuaEnv FEnv;
    lua_State* FL = nullptr;
    size_t FMem = 0;
    uint64_t FSteps = 0;
    std::string FOutput;
};

} // namespace mv::devsim
