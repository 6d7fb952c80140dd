// The operations on the global record: colours of the current style, style setting, user rights,
// program information texts for the log, the single-instance check, printer choice, texts of the
// reserve and admissible-count settings, and small helpers (Levenshtein distance, the revision
// keyword of a settings file). Each takes the record it works on (normally FGlobal).
#pragma once

#include "MvColorsFonts.h"
#include "MvGlobalInfo.h"
#include "MvStrLists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The notice text of the suite's programs.
inline constexpr std::string_view CCopyRight = "Morvane power-quality software";

// --- colours ---
TColor GetColorList(const TGlobalInfo& g, int32_t nr);  // nr must lie in 0..20
const TColor* GetColAsPtr(const TGlobalInfo& g, int32_t nr);
TColor GetColorCurve(const TGlobalInfo& g, int32_t nr, TColor def);
TColor GetColorCursor(const TGlobalInfo& g);
TColor GetColorRed(const TGlobalInfo& g);
TColor GetColorChange(const TGlobalInfo& g, bool flag);
TColor GetColorPenBlue(const TGlobalInfo& g, bool flag);
TColor GetColorRedGreen(const TGlobalInfo& g, bool flag);
TColor GetColorUpDown(const TGlobalInfo& g, bool flag);
TColor GetColorNightMode(const TGlobalInfo& g, bool flag);

// --- style ---
// The record's constructor work: system colours, SQLBackMeth sqlUniDump, LogFile on, MoniScale 1.
void CreateGlobalInfo(TGlobalInfo& g);
void SetStyleInfo(TGlobalInfo& g, const std::string& name, TColor back, TColor end, TColor btn, TColor btnDisabled,
                  TColor pen, TColor font);

// --- users and rights ---
void SetPassword(TGlobalInfo& g, TPassCheck level);
bool HasPrivilege(const TGlobalInfo& g, TPrivilege p);
TPrivilegeSet StrToPriviledgeSet(std::string_view text);
std::string PriviledgeSetToStr(const TPrivilegeSet& set);
std::string GetWinUsr(const TGlobalInfo& g);
std::string UserAtHost(const TGlobalInfo& g);
std::string GetFileUpdate(const TGlobalInfo& g);
bool IsLocalMachine(const TGlobalInfo& g, std::string_view addrOrHost);
void ReplaceIP(TGlobalInfo& g, std::string_view ip);

// --- program information ---
std::string GetPrgVers();
void DefaulInfo(const TGlobalInfo& g, TStringList& sl, const std::string& dbVer);
// Writes the program information with the command line to the log. Values of switches whose
// name holds "pass" (A-Z case ignored) are masked, so no password reaches the log.
void BasicProgInfo(const TGlobalInfo& g, const std::string& sqlName, const std::string& dbVer);
// The command line as one text with the values of password switches replaced by "****".
std::string MaskedCommandLine(const std::vector<std::string>& args);
std::string GetMainCaption(const TGlobalInfo& g, const std::string& extra);
void DirectoryInfo(const TGlobalInfo& g);
std::string UIntArrAsStr(const std::vector<uint32_t>& arr, int32_t highIdx);
void OnExcept(const TGlobalInfo& g);
void DestroyGlobalInfo(TGlobalInfo& g, const std::string& text);

// --- instance control ---
// The running instance of the same user and program listens on a local socket in the user's
// runtime folder; a second start tells it the message number there. Nothing is ended.
class TInstanceListener {
public:
    TInstanceListener() = default;
    ~TInstanceListener();
    TInstanceListener(const TInstanceListener&) = delete;
    TInstanceListener& operator=(const TInstanceListener&) = delete;
    // Starts listening for `appNam`; `onMessage` runs on the listener's thread.
    bool Start(const std::string& appNam, std::function<void(uint32_t)> onMessage);
    void Stop();

private:
    int FSock = -1;
    int FStopPipe[2] = {-1, -1};
    std::string FPath;
    std::function<void(uint32_t)> FOnMessage;
    std::unique_ptr<std::thread> FThread;
};
// The socket path of a program's instance: $XDG_RUNTIME_DIR (or the temporary folder) +
// "Morvane-<uid>/<program>.sock", the folder private to the user.
std::string InstanceSocketPath(const std::string& appNam);
// Logs and hands the message number to the running instance of `info` (a program name);
// false when none listens.
bool BroadcastMessage(uint32_t msg, const std::string& info);
// What the check does when it refuses a start; set by the interface layer.
struct TInstanceHooks {
    std::function<void(const std::string&)> ShowError;  // self-closing error message
    std::function<void()> Terminate;                    // ask the application to end
};
extern TInstanceHooks FInstanceHooks;
bool InstanceChk(TGlobalInfo& g, int32_t maxCount, uint32_t msgNum);

// --- printers (the interface layer fills the list) ---
struct TPrinterState {
    std::vector<std::string> Names;
    int32_t Index = -1;        // current printer
    int32_t Orientation = 0;   // 0 portrait, 1 landscape
};
extern TPrinterState FPrinters;
void SetDefPrinter(TGlobalInfo& g, const std::string& name, int32_t orientation);
bool GetCurrPrinter(std::string& name, char& orientation);

// --- evaluation settings ---
void StrToReserve(TGlobalInfo& g, std::string text);
std::string ReserveToStr(const TGlobalInfo& g);
void StrToAdmissble(TGlobalInfo& g, std::string text);
void FillReasonList(TStringList& sl);
int32_t GetHrmLimit(const TGlobalInfo& g);
void GeneOpenStreetMapPath(TGlobalInfo& g);
int32_t Levenshtein(std::string_view s, std::string_view t);
int32_t RevisionOfXML(const std::string& fileName);

} // namespace mv
