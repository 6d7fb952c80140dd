// What the communication units, the device windows and the main program share: device and
// transport kinds, the records that cross between them, the callback types through which a
// unit reports to its window, a few constants and small text helpers.
#pragma once

#include "MvEnumWords.h"
#include "MvDateTime.h"
#include "MvEventLoop.h"
#include "MvMsgDlgTypes.h"
#include "MvNovaStructEnums.h"
#include "MvNovaStructTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

MV_ENUM(TDevType, uint8_t, devtypNone, devtypNova, devtypNovaKE, devtypVeltris, devtypNovaTovik);
MV_ENUM(TConType, uint8_t, ctCCCI, ctSSH);
MV_ENUM(TIpVer, uint8_t, ipverV4, ipverV6);
MV_ENUM(TDirectKind, uint8_t, dkpara, dkparaRefresh, dkvisu, dkdata, dkoffline, dkflash, dkmassflash,
        dkstatus, dkInitSSH, dkUserSetup);
MV_ENUM(TBtnControlDevice, uint8_t, BtnLeft, BtnRight, BtnTop, BtnDown, BtnEnter);
MV_ENUM(TItmTyp, uint8_t, itTxt, itFlt, itInt, itLst, itBool);
MV_ENUM(TCCCISratchpad, uint8_t, spNone, spLangTXT, spXML, spGetLog, spFlushLog, spStatus, spPCAP);
MV_ENUM(TWorkStatus, uint8_t, WorkBegin, WorkWorking, WorkEnd);

// Transfer direction of a work report.
enum TWorkMode : uint8_t { wmRead, wmWrite };

// Name pairs: the member's name less its lower-case prefix; back without regard to case.
inline std::string_view GetDevTypeNam(TDevType v) { return EnumWord(v, "devtyp"); }
inline TDevType GetDevTypeTyp(std::string_view w) { return EnumFindWord<TDevType>(w, "devtyp"); }
inline std::string_view GetConTypeNam(TConType v) { return EnumWord(v, "ct"); }
inline TConType GetConTypeTyp(std::string_view w) { return EnumFindWord<TConType>(w, "ct"); }
inline std::string_view GetIpVerNam(TIpVer v) { return EnumWord(v, "ipver"); }
inline TIpVer GetIpVerTyp(std::string_view w) { return EnumFindWord<TIpVer>(w, "ipver"); }
inline std::string_view GetDirectKindNam(TDirectKind v) { return EnumWord(v, "dk"); }
// The window to open for a start-mode word ("visu", "VISU"); any other word gives dkpara.
inline TDirectKind GetDirectKind(std::string_view w) { return EnumFindWord<TDirectKind>(w, "dk", dkpara); }

// ---------------------------------------------------------------------------------------------
// Records

struct TDeviceRec {
    TDevType DevType = devtypNone;
    std::string IP;
    TIpVer IPver = ipverV4;
    TConType ConType = ctCCCI;
    std::string Port;
    std::string ParaPort;
    bool useHTTPS = false;
    bool IsSerial = false;
    std::string Anlage;
    std::string Feld;
    std::string Geraet;
    uint32_t SN = 0;
};

struct TXMLRec {
    std::string Grp, Par, Help, Value, OriValue, Def, Low, High;
    TItmTyp Typ = itTxt;
    std::vector<std::string> Lst;
    int32_t Idx = 0, Secs = 0, Visibility = 0, Editability = 0, XMLChild = 0, XMLSubChild = 0;
    bool tag = false;

    // Cuts `text` at every comma from the left, pieces unchanged; a trailing comma adds no
    // empty piece, a leading one does.
    void AddListe(std::string_view text);
};

struct TChangeRecord {
    uint32_t ID = 0;
    std::string Bezeichner, OldValue, NewValue;
};

struct TFrmParaSettings {
    int32_t LytWth = 0, ParaInfo = 0, ParaVal = 0, ParaDef = 0, ParaMin = 0, ParaMax = 0, SelInfo = 0,
            SelCheck = 0;
};

struct TFrmOnOfflineSettings {
    int32_t LytWth = 0, Ereignis = 0, Zeit = 0, Max = 0, Einheit = 0, Harm = 0, Dauer = 0;
};

struct TDatapoint {
    std::string name;
    bool rec = false;
    bool Def = false;
    int32_t ValChild = 0, ValSubChild = 0, Visibility = 0;
};

struct TProgressRecord {
    bool start = false;
    bool stop = false;
    uint64_t Progress = 0;
    uint64_t Max = 0;
};

// Live-value stream state of one communication unit.
struct TStreamRec {
    uint32_t ObjID = 0;     // requested data object (one of CDataObj)
    uint32_t ObjHdl = 0;    // 0 no stream, 1 started without handle yet, > 1 the device's handle
    bool Active = false;
    bool WithBinary = false;
    uint32_t BinaryHdl = 0; // 0 none, 1 requested, > 1 the handle
};

union TAbout4Byte {
    int32_t vaInt;
    uint32_t vaLong;
    float vaSgl;
    int16_t vaSmall[2];
    uint16_t vaWord[2];
    uint8_t vaByte[4];
    void* vaPtr;
};

// One block of live-stream data handed from the unit to its window.
class TByteTransport {
public:
    std::vector<uint8_t> FBytes;
    tmStamp_t TS_Mess{};
    uint32_t SmplCnt = 0;
    uint32_t smplrte = 0;
};

// ---------------------------------------------------------------------------------------------
// Constants

// Data-object identifiers by data object (TDataObj order; the last is the binary-input stream).
inline constexpr std::array<uint32_t, EnumCount<TDataObj>> CDataObj = {0x00FFFFFF, 0x01FFFFFF, 0x02FFFFFF, 0x03FFFFFF,
                                                      0x04FFFFFF, 0x05FFFFFF, 0x06FFFFFF, 0x07FFFFFF,
                                                      0x08FFFFFF, 10000000};
inline constexpr uint32_t CBinaryStreamObj = CDataObj[tc_mvInputHdl_stream_t];
static_assert(CBinaryStreamObj == 10000000);

inline constexpr std::string_view CDataPoint = "datapoint";
inline constexpr std::string_view CGroup = "group";
inline constexpr std::string_view CMandatory = "mandatory";
inline constexpr std::string_view CRec = "rec";
inline constexpr std::string_view CMappingDB = "MappingDB.db";

inline constexpr std::array<uint32_t, 12> TColArr = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF,
                                                     0xFFFF8C00, 0xFF0084FF, 0xFF2B8B41, 0xFF503580,
                                                     0xFF000000, 0xFFC80003, 0xFF55AAFF, 0xFF005050};

// ---------------------------------------------------------------------------------------------
// Callback types. Each is called only when set. Senders are passed as an opaque pointer.

class TComUnit;
using TSender = const void*;

using TAddCallBack = std::function<void(TSender, const std::string& logStr)>;
using TComXMLCallBack = std::function<void(TSender, const std::string& fileName, int32_t xmlType)>;
using TWaitForConnDone = std::function<void(TSender, bool connected)>;
using TNotifyCallBack = std::function<void(TSender)>;
using TUpdateGrid = TNotifyCallBack;
using TFormClose = TNotifyCallBack;
using TShutDownComplete = TNotifyCallBack;
using TMassDownload = TNotifyCallBack;
using TThreadExceptCallBack = TNotifyCallBack;
using TStreamCallBack = std::function<void(TSender, const std::vector<uint8_t>& stream)>;
// The listing is handed over: a device can list a million files.
using TRecOverview = std::function<void(TSender, std::vector<uint8_t> stream)>;
using TEvtOverview = TStreamCallBack;
using TSetNewDisplayImage = TStreamCallBack;
using TFileCallBack = std::function<void(TSender, const std::string& fn)>;
using TRecToTable = TFileCallBack;
using TEvtToTable = TFileCallBack;
using TBoolCallBack = std::function<void(TSender, bool success)>;
using TFlashDone = TBoolCallBack;
using TSendParaDone = TBoolCallBack;
using TSendCCCIFileNext = std::function<void(TSender, bool nakFailed)>;
using TNAKCB = std::function<void(TSender, uint32_t errCode)>;
using TNovaLogNotify = std::function<void(TSender, const std::string& logLn, bool toMemo)>;
using TSetLabConText = std::function<void(TSender, const std::string& text)>;
using TNovaSerNumCallBack = std::function<void(TSender, uint32_t newSN, TDevType devTyp,
                                               const std::string& anlage, const std::string& feld,
                                               const std::string& geraet)>;
using TBinaryStreamCB = std::function<void(TSender, uint32_t binCnt, const std::vector<uint8_t>& binStatus)>;
using TThreadedMessageCallBack = std::function<void(TSender, TModalResult result)>;
// Shows a message; may be called from any thread and calls `cb` later (never inside the call).
using TDisplayConnMessage = std::function<void(const std::string& text, TMsgDlgType msgType,
                                               TThreadedMessageCallBack cb, TMsgDlgButtons buttons,
                                               TMsgDlgBtn defButton)>;
// The unit's message for a link that ended unasked.
inline constexpr const char* SLinkLost = "Verbindungsabbruch";
using TThreadStreamCallBack = TStreamCallBack;
using TCheckXMLVersion = std::function<void(TSender, const std::string& sl)>;
using TStartStream = std::function<void(TSender, TDataObj kind)>;
using TStopStream = TNotifyCallBack;
using TRecUebClick = TNotifyCallBack;
using TEvtUebClick = TNotifyCallBack;
using TRecDelAll = TNotifyCallBack;
using TEvtDelAll = TNotifyCallBack;
using TParaClick = TNotifyCallBack;
using TGetNewDisplayImage = TNotifyCallBack;
using TShowHideReportMenu = TNotifyCallBack;
using TMenuButtonResizeCallBack = TNotifyCallBack;
using TRecClick = std::function<void(TSender, const std::string& recName)>;
using TEvtClick = std::function<void(TSender, const std::string& evtName)>;
using TRecDel = TFileCallBack;
using TEvtDel = TFileCallBack;
using TControlDevice = std::function<void(TSender, TBtnControlDevice btn)>;
using TChangeLoadText = TSetLabConText;
using TOnOfflineSettingsCallback = std::function<void(TSender, const TFrmOnOfflineSettings& einstellungen)>;
using TParaSettingsCallback = std::function<void(TSender, const TFrmParaSettings& einstellungen)>;
using TEnableDisableBar = std::function<void(TSender, bool endable)>;
using TShowHideReportButtons = std::function<void(TSender, bool show)>;
using TWorkCallback = std::function<void(TSender, const std::string& text, bool start, bool clear)>;
using TConnectThreadEnd = std::function<void(TSender, bool success, bool authError)>;
using TXMLVersionCallback = std::function<void(TSender, uint32_t messDBVersion)>;
using TProgressCallBack = std::function<void(TSender, const TProgressRecord& rec)>;
using TGlobalProgressCallBack = std::function<void(TSender, bool enabled, const std::string& text)>;
// User name and comment that the main program keeps (no sender).
using TGetRCMMeta = std::function<void(std::string& user, std::string& comment)>;
using TSetRCMMeta = std::function<void(const std::string& user, const std::string& comment)>;
using TProc = std::function<void()>;
using TLuaAnswerProc = std::function<void(const std::string& text)>;
using TScratchPadCallBack = std::function<bool(const std::string& fileName)>;
using TScratchPadProc = std::function<void(const std::string& ansiText, bool last)>;

// ---------------------------------------------------------------------------------------------
// Helpers

// Runs `proc` later on the user-interface loop (`MvMainLoop`), in FIFO order, after its delay.
void Postpone(TMvProc proc, uint32_t delayMs = 0);

// Text of a nanosecond count with the unit word ("-" for 0, "2999 ns", "1.5 Min").
// `decimalSep` is the user's decimal separator.
std::string NanoSecToDuration(uint64_t ns, char decimalSep = '.');

// Part of `s` before the first `c`; `s` keeps the part after it, trimmed of blanks at both
// ends. Without `c`: all of `s` trimmed, and `s` becomes empty. The head is not trimmed.
std::string LocalExtractToChar(std::string& s, char c);

// Alpha colours (0xAARRGGBB) on colour wheels.
uint32_t AlphaColVerlauf(int32_t count, int32_t pos);
uint32_t GenerateAlphaColor(int32_t step);

// Local date-time of a UTC date-time, or of seconds since 1970 UTC, in the PC's zone (the zone
// of TM); the UTC value unchanged when the conversion fails.
TDateTime UTCToSystemTime(TDateTime utc);
TDateTime UTCToSystemTime(uint32_t unixSecs);

} // namespace mv
