// The program-wide information of the suite's programs: one global record FGlobal (who and where
// the program is, who runs it, how it looks, the limits the user may set, the state of the
// program log), the folder table FSubDir, and the colour, reason and folder tables beside them.
#pragma once

#include "MvColorsFonts.h"
#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFormatSettings.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TLogUnit;
class TStringList;

MV_ENUM(TMvWinVer, uint8_t, winXP, winVista, win7, win8, win81, win10, win11);
MV_ENUM(TSQLBackup, uint8_t, sqlBackRest, sqlMySQLDump, sqlUniDump, sqlQuickCopy);
MV_ENUM(TMvMethod, uint8_t, mvWicht, mvExtreme, mvOff);

// File version of a program file: major, minor, release, build.
struct TFileVersionInfo {
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Build = 0;
};
static_assert(sizeof(TFileVersionInfo) == 16);

// The time-zone information taken at start.
struct TTimeZoneInformation {
    int32_t Bias = 0;  // minutes, UTC = local + Bias
    std::string StandardName;
    int32_t StandardBias = 0;
    std::string DaylightName;
    int32_t DaylightBias = 0;
};

struct TGlobalInfo {
    TFormatSettings FS;  // the locale's formats with "." as decimal separator
    TMvWinVer WindowsVer = winXP;
    TSQLBackup SQLBackMeth = sqlBackRest;
    bool UpdToSQLite = false;
    bool Destroyed = false;  // from then on the log and the error file are no longer written
    std::string TmpInf;
    std::string ParaResDLL;
    std::string MorvaneLibDLL;
    std::string IniNam;
    std::string SQLiteUsr;
    std::string SQLiteWebUsr;
    std::string SQLiteApp;
    std::string UserVariable;
    std::string UserInfo;
    std::string MorvaneIni;
    std::string TimeInfo;
    std::string DefPrinter;
    std::string BackupDir;
    std::string SQLFilter;
    std::string ProgInfo;
    std::string DeskFile;
    std::string FirmName;
    TTimeZoneInformation tz;
    uint32_t ProcCore = 0;
    int32_t MaxRecWarning = 0;
    int32_t MaxRecLimit = 0;
    bool ImportContainer = false;
    bool Debug = false;
    bool ChangeStruct = false;
    bool InnoDB = false;
    bool UniLoad = false;
    bool KeepTxtFile = false;
    bool SQLLogin = false;
    bool QCLLogin = false;
    bool UserDirSetup = false;
    bool FromBlob = false;
    double MoniScale = 0.0;
    TPassCheck PassChk = MvUser;
    TProgActionSet ProgActSet;
    std::array<TPrivilegeSet, EnumCount<TPassCheck>> PrivileSet{};
    std::string LogoHalvern;
    std::string LogoReport;
    uint32_t SQLErr = 0;
    TLangu FLangu = laGE;
    uint32_t LangID = 0;
    int32_t UpdHdl = 0;
    bool AutoJoin = false;
    bool BoldGrid = false;
    bool ShortTermTbl = false;
    bool UsrClsTbl = false;
    bool IsAdmin = false;
    bool StatusEvalu = false;
    TTblTypeInfoSet TblInfoSet;
    int32_t FileErase = 0;
    int32_t EvtWarning = 0;
    int32_t InstCount = 0;
    int32_t MaxCurve = 0;
    int32_t MaxReport = 0;
    int32_t MaxMana = 0;
    int32_t MaxNovaMana = 0;
    int32_t MaxPara = 0;
    int32_t DayOfProgGene = 0;
    TDateTime NextBeep = 0.0;
    std::string SSLCert;
    std::string SSLCaCert;
    std::string SSLKey;
    std::string AppNam;
    std::string ProgDir;
    std::string ProgIniDir;
    std::string ProgramData;
    std::string ProgDataDir;
    std::string OSInfo;
    std::string Computer;
    std::string SecureDir;
    std::string PDFENRepDir;
    std::string PDFRecABDir;
    std::string ComtradeDir;
    std::string VSEXMLDir;
    std::string ExportDir;
    std::string FileOutDir;
    std::string WinUsr;
    std::string HostNam;
    uint32_t WinUsrID = 0;
    TVar4Byte LocalIP;  // IPv4, first number of the dotted text in the lowest byte
    bool OnlineCenter = false;
    bool MySQLChk = false;
    bool TrendLn = false;
    bool SysLog = false;
    int32_t SysLogLimit = 0;
    bool SysAccount = false;
    bool ExtID = false;
    bool ExtUP = false;
    bool ExtUsrItems = false;
    bool UsrSelSetup = false;
    bool BeepOff = false;
    bool FontEmbedding = false;
    bool MessageFile = false;
    bool OfflineMana = false;
    bool ExtDisp = false;
    bool LogFlag = false;  // kept for the record's layout; the log writer guards itself
    bool LogWeek = false;
    bool LogCmdLn = false;
    bool LogFile = false;  // the program log is written only when set
    std::string OSMPath;
    std::string MappingFN;
    std::string CRHalvern;
    // Files the start could not copy into the user's folders, each with its cause: the main
    // window tells them once.
    std::vector<std::string> StartFailures;
    TMvMethod MvMethod = TMvMethod::mvWicht;  // (the field mvWicht hides the value)
    std::array<int32_t, 3> mvWicht{};
    TRepRegion RepRegion = reAll;
    int32_t HeatNum = 0;
    std::array<int32_t, EnumCount<TEN50160Grp>> ENAdmissible{};
    int32_t ENShortLong = 180;  // seconds: the EN 50160 limit of 3 minutes
    TFileVersionInfo PrgVerNum;
    std::string StyleName;
    TColor StyleBackCol = 0;
    TColor StyleEndCol = 0;
    TColor StylePenCol = 0;
    TColor StyleFontCol = 0;
    TColor StyleBtnDisabled = 0;
    TColor StyleBtnCol = 0;
    bool StyleDark = false;  // selects the dark half of every two-part colour table
    bool HardwareRender = false;
    std::shared_ptr<TLogUnit> FLogCls;  // the open program log; shared by copies of the record

    // The operations the programs call on the record (FGlobal.GetColorList(n)); each forwards to
    // the free function of MvGlobalProgInfo.h that takes the record as its first argument.
    TColor GetColorList(int32_t nr) const;
    const TColor* GetColAsPtr(int32_t nr) const;
    TColor GetColorCurve(int32_t nr, TColor def) const;
    TColor GetColorCursor() const;
    TColor GetColorRed() const;
    TColor GetColorChange(bool flag) const;
    TColor GetColorPenBlue(bool flag) const;
    TColor GetColorRedGreen(bool flag) const;
    TColor GetColorUpDown(bool flag) const;
    TColor GetColorNightMode(bool flag) const;

    void Create();
    void SetStyleInfo(const std::string& name, TColor back, TColor end, TColor btn, TColor btnDisabled, TColor pen,
                      TColor font);

    void SetPassword(TPassCheck level);
    bool HasPrivilege(TPrivilege p) const;
    static TPrivilegeSet StrToPriviledgeSet(std::string_view text);
    static std::string PriviledgeSetToStr(const TPrivilegeSet& set);
    std::string GetWinUsr() const;
    std::string UserAtHost() const;
    std::string GetFileUpdate() const;
    bool IsLocalMachine(std::string_view addrOrHost) const;
    void ReplaceIP(std::string_view ip);

    static std::string GetPrgVers();
    void DefaulInfo(TStringList& sl, const std::string& dbVer) const;
    void BasicProgInfo(const std::string& sqlName, const std::string& dbVer) const;
    std::string GetMainCaption(const std::string& extra) const;
    void DirectoryInfo() const;
    static std::string UIntArrAsStr(const std::vector<uint32_t>& arr, int32_t highIdx);
    void OnExcept() const;
    // Writes the closing text to the log and ends the log for good.
    void Destroy(const std::string& text);

    static bool BroadcastMessage(uint32_t msg, const std::string& info);
    bool InstanceChk(int32_t maxCount, uint32_t msgNum);

    void SetDefPrinter(const std::string& name, int32_t orientation);
    static bool GetCurrPrinter(std::string& name, char& orientation);

    void StrToReserve(std::string text);
    std::string ReserveToStr() const;
    void StrToAdmissble(std::string text);
    static void FillReasonList(TStringList& sl);
    int32_t GetHrmLimit() const;
    void GeneOpenStreetMapPath();
    static int32_t Levenshtein(std::string_view s, std::string_view t);
    static int32_t RevisionOfXML(const std::string& fileName);
};

// The one global record and the folder table (each folder with a trailing delimiter).
extern TGlobalInfo FGlobal;
extern std::array<std::string, EnumCount<TSubDir>> FSubDir;

// Folder words of the folder table.
inline constexpr std::array<std::string_view, EnumCount<TSubDir>> CSubDir = {
    "INI", "INI", "DATA", "DATA", "DATA", "LOGFILES", "TMP", "MASK", "DOC", "PICTURE"};

// Curve and item colours of all graphs, light table first.
inline constexpr std::array<std::array<TColor, 21>, 2> CColorSelect = {{
    {0xFF0000, 0x00A5FF, 0x228B22, 0x800080, 0x0000FF, 0x8000C0, 0x4763FF, 0x008CFF, 0x000080, 0x004080,
     0x004040, 0x008040, 0x008080, 0x808040, 0x578B2E, 0x804040, 0xED9564, 0xE16941, 0xFF8000, 0x8B8B00,
     0x000000},
    {0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0x0045FF, 0x7AA0FF, 0xDDA0DD, 0x1E69D2, 0x3F85CD, 0x008CFF,
     0x8CB4D2, 0x00D7FF, 0x7FFF00, 0x008080, 0x8FBC8F, 0xE16941, 0xED9564, 0xEBCE87, 0x998877, 0xDEC4B0,
     0x000000},
}};

// Default colours of the nine phase curves, light table first.
inline constexpr std::array<std::array<TColor, 9>, 2> CPhaseDefColor = {{
    {0xFF0000, 0x008CFF, 0x008000, 0x800080, 0x808000, 0x008CFF, 0x008000, 0x800080, 0xFF0000},
    {0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0x8B8B00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFFFF00},
}};

// Phase colours in use; the style code overwrites them with the row of the current style.
extern std::array<TColor, 9> CPhaseCol;

// Program actions that each privilege grants.
inline constexpr std::array<TProgActionSet, EnumCount<TPrivilege>> CPrivProgActions = {
    TProgActionSet{viStartEditDesk, viStartService},
    TProgActionSet{viStartAdmin},
    TProgActionSet{viStartAdmin},
    TProgActionSet{viVisuRec, viVisuEvent, viVisuDefault, viVisuReports},
    TProgActionSet{viVisuService},
    TProgActionSet{viMviParaVisu, viNovaVisu},
    TProgActionSet{viMviParaConf, viMviParaClass, viAllParaSys, viMviParaAllInOne, viMviParaLoad, viNovaData,
                   viNovaPara, viNovaStatus, viNovaFW, viNovaUser},
    TProgActionSet{viMviKMana, viNovaMana},
};

// Cursor colour, light and dark.
inline constexpr std::array<TColor, 2> CCursorColor = {0xEE82EE, 0x008000};
// Highest harmonic order of heat maps, by HeatNum 0..2.
inline constexpr std::array<int32_t, 3> CHeatHrmLimit = {24, 39, 49};

// Reason texts of events; changeable at start.
extern std::array<std::string, EnumCount<TMvEvtReason>> CMvEvtReasTxt;

} // namespace mv
