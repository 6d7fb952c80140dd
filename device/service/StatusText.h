// The texts of the device status window without its widgets: the status script the device
// runs, the reading of its result ("stat.txt"), where each result line goes, the words of the
// time source's quality, the capture command and the device's capture listing, and the name of
// the test certificate. Pure functions, so the rules are tested in tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

// ---- Status keys (dotted paths of the device's status table) ----
inline constexpr const char* CStatusFN = "status.lua";
inline constexpr const char* CStatusResultFN = "stat.txt";
inline constexpr const char* CTimeSoc = "time.utc.soc";
inline constexpr const char* CTimeDST = "time.utc.fracsec.dst";
inline constexpr const char* CAnlage = "plant";
inline constexpr const char* CFeld = "fieldName";
inline constexpr const char* CGeraet = "deviceName";
inline constexpr const char* CVerMaj = "version.major";
inline constexpr const char* CVerMin = "version.minor";
inline constexpr const char* CVerPat = "version.patch";
inline constexpr const char* CRev = "revision";
inline constexpr const char* CArtNum = "article";
inline constexpr const char* CSerial = "serial";
inline constexpr const char* CLaufzeit = "upTime";
inline constexpr const char* Cflashdrivefree = "flashdrive0.free";
inline constexpr const char* Cflashdrivetotal = "flashdrive0.total";
inline constexpr const char* Cflashdriveused = "flashdrive0.used";
inline constexpr const char* Cflashdrivebad = "flashdrive0.bad";
inline constexpr const char* Cramdrivefree = "ramdrive0.free";
inline constexpr const char* Cramdrivetotal = "ramdrive0.total";
inline constexpr const char* Cramdriveused = "ramdrive0.used";
inline constexpr const char* Cramdrivebad = "ramdrive0.bad";
inline constexpr const char* Csd0 = "sd0";
inline constexpr const char* Csd0free = "sd0.free";
inline constexpr const char* Csd0total = "sd0.total";
inline constexpr const char* Csd0used = "sd0.used";
inline constexpr const char* Csd0bad = "sd0.bad";
inline constexpr const char* CNA = "N/A";
inline constexpr const char* CCCCIWorker = "ccciWorker";
inline constexpr const char* CRecording = "recording.";
inline constexpr const char* CSysLoad = "sysLoad.";
inline constexpr const char* CModBus = "modbus.";
inline constexpr const char* CIEC104 = "iec104.";
inline constexpr const char* CIEC850 = "iec850.";
inline constexpr const char* CIP = "ip.";
inline constexpr const char* CNTP1 = "NTP.1";
inline constexpr const char* CNTP2 = "NTP.2";
inline constexpr const char* CNTP3 = "NTP.3";
inline constexpr const char* CNTP4 = "NTP.4";
inline constexpr const char* Ctime = "time.";

// Keys of the time-synchronisation details.
inline constexpr const char* CNTPSyncSrc = "syncSrc";
inline constexpr const char* CNTPSignal = "signal";
inline constexpr const char* CNTPQuality = "quality";
inline constexpr const char* CNTPDCF77 = "DCF77";

// The device's scratchpad folder.
inline constexpr const char* CScratchpadDir = "/mnt/flashdrive0/data/ccci/scratchpad";
// The Lua status script (ASCII, lines ended by CR LF). Run without arguments it writes
// "stat.txt" into the scratchpad folder: one line per status entry, the dotted key padded
// to 35 characters, then the value.
extern const char* const CStatusScript;
// The command that runs the script in the scratchpad (a trailing blank after the quote).
std::string StatusRunCommand();

// A value that must be a number is not one; the message names the text.
class TStatusConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status result as name=value pairs in file order; duplicate keys stay, a lookup by key
// finds the first. The look-up order is made at the first lookup after an addition (one thread
// at a time).
class TStatusList {
public:
    void Add(std::string key, std::string value);
    void Reserve(size_t n) { FItems.reserve(n); }
    // The value of the first entry of that key; empty when there is none.
    const std::string& Value(std::string_view key) const;
    bool Has(std::string_view key) const;
    size_t Count() const { return FItems.size(); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

private:
    // The entry of that key that came first; none: Count().
    size_t Find(std::string_view key) const;
    std::vector<std::pair<std::string, std::string>> FItems;
    // entries by key, equal keys in file order; empty while not made
    mutable std::vector<uint32_t> FByKey;
};

// A sorted list of name=value lines, ascending without case; a line equal (without case) to one
// already present is ignored.
class TStatusLines {
public:
    void Add(std::string line);
    void Clear()
    {
        FLines.clear();
        FSorted = true;
    }
    size_t Count() const { return Lines().size(); }
    bool Empty() const { return FLines.empty(); }
    const std::vector<std::string>& Lines() const
    {
        Settle();
        return FLines;
    }
    // Name and value of a line (split at its first "=").
    static std::pair<std::string, std::string> Split(const std::string& line);

private:
    void Settle() const;
    mutable std::vector<std::string> FLines;
    mutable bool FSorted = true;
};

// Each line split at its first blank: the key before it, the rest trimmed of blanks as the
// value; a line without a blank is a key with an empty value. Lines end by CR LF or LF; empty
// lines are skipped.
TStatusList ParseStatusText(std::string_view text);

// Where a status entry goes, tested in this order; the first that holds wins.
enum class TStatusRoute : uint8_t { None, CCCI, Recording, SysLoad, ModBus, IEC104, IEC850, Network, NTP1, NTP2,
                                    NTP3, NTP4, Time };
TStatusRoute RouteStatusKey(std::string_view key);
// The text with everything up to and including its first "." removed, `parts` times (a text
// without a "." stays as it is).
std::string StatusLessParts(std::string_view text, int parts);

// Comparison without case of ASCII letters.
bool StatusSameText(std::string_view a, std::string_view b);

// Rounding of these pages: to the nearest integer, halves to the even neighbour.
int64_t StatusRound(double v);
// Strict numbers: the text as a whole, else TStatusConvertError.
uint64_t StatusToUInt(std::string_view text);
int64_t StatusToInt(std::string_view text);
// Bytes as whole MB (bytes / 1048576, rounded), as text.
std::string StatusBytesToMB(uint64_t bytes);
// The free share in whole percent; 0 when the total is 0.
int StatusPercentFree(uint64_t freeBytes, uint64_t totalBytes);
// Seconds since 1970 as UTC "dd.mm.yyyy hh:mm:ss".
std::string StatusUtcText(int64_t soc);

// The DCF77 quality number in words.
std::string DcfQualityWord(int32_t q);
// Replaces "quality" of the time details by words when the time source is DCF77 and a signal
// value is present: "Kein Signal" for signal 0, else the quality's word.
void CheckDCFValues(std::map<std::string, std::string>& time);
// The name a row of NTP server `server` (1..4) shows: its address "server" is named as the
// parameter of that server is ("NTP-Server 1"); every other entry shows its own name.
std::string NtpRowName(int server, std::string_view name);

// ---- Packet capture ----
inline constexpr const char* CPcapFolder = "/mnt/flashdrive0/data/";
enum class TPcapDuration : uint8_t { Time, Packets };
struct TPcapSettings {
    std::string Device = "emac";
    std::string FileName;
    TPcapDuration Kind = TPcapDuration::Time;
    int Hours = 1, Minutes = 0, Seconds = 0;
    double Packets = 100;
    std::vector<std::string> Filters;
};
// Whether a capture file name may be used on the device and in the temporary folder: only
// [A-Za-z0-9._-], neither "." nor "..", and not empty.
bool PcapNameAllowed(std::string_view name);
// The duration part: the packet count bare, or the time as "1h30m5s" in a Lua literal.
std::string PcapDurationPart(const TPcapSettings& s);
// The start command `ips.pcapStart("emac", "/mnt/flashdrive0/data/<name>", <duration>, <filters>)`,
// every text a Lua literal; empty when the file name is not allowed.
std::string PcapCommandText(const TPcapSettings& s);
// A capture file name from the local time "yymmdd_hhmmss".
std::string PcapDefaultFileName(std::string_view yymmddHhmmss);
inline constexpr const char* CPcapListCommand = "fs.ls(\"/mnt/flashdrive0/data/*.pcap\")";
std::string PcapDeleteCommand(std::string_view name);
std::string PcapCopyCommand(std::string_view name);

// One capture line of the device's listing ("file <size> <unit> <date> <time> <name>").
struct TPcapRec {
    std::string FSize, FSizeUnit, FDate, FTime, FName;
};
// The words of a listing piece that contains "file" (any case); none for other pieces. Words
// missing at the end stay empty.
std::optional<TPcapRec> ParsePcapPiece(std::string_view piece);

// ---- Device log and test certificate ----
// "<serial>-<first three digits of the article>.<the rest>.pdf".
std::string TestCertName(uint32_t serial, uint32_t article);
inline constexpr const char* CTestCertFolder = "Testcertificate/";
inline constexpr const char* CFlushLogCommand = "uti.flushLog()";
// Devices that speak CCCI 3 or older flush their log and hand it over through the scratchpad.
inline bool LogNeedsFlush(uint16_t ccciVersion) { return ccciVersion <= 3; }

} // namespace mv
