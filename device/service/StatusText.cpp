/*
 * Turns the text result of the device's status script into keyed entries, sorts keys to display
 * groups and formats values, and builds Lua commands for packet captures. The result text goes
 * through ParseStatusText into a TStatusList, while RouteStatusKey names the group a key belongs
 * to. TStatusList and TStatusLines both put off their ordering work until the first read after an
 * Add. Key routing and line sorting ignore ASCII case, but lookup in TStatusList is exact. The
 * numeric converters throw TStatusConvertError on unreadable text, whereas the DCF check falls
 * back to 0.
 */
#include "StatusText.h"

#include "LuaText.h"
#include "MvSettingStr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace mv {

const char* const CStatusScript =
    "-- Writes the device's status table as text: one line per entry, the dotted key in 35 columns.\r\n"
    "local function printStatus(prefix, t, path, out)\r\n"
    "  local f = out\r\n"
    "  if path then\r\n"
    "    f = io.open(path, \"w\")\r\n"
    "    assert(f, \"could not open/create output-file\")\r\n"
    "  end\r\n"
    "  for name, value in pairs(t) do\r\n"
    "    if type(value) == \"table\" then\r\n"
    "      printStatus(prefix .. name .. \".\", value, nil, f)\r\n"
    "    elseif name ~= \"__name\" then\r\n"
    "      f:write(string.format(\"%-35s\", prefix .. name), tostring(value), \"\\r\\n\")\r\n"
    "    end\r\n"
    "  end\r\n"
    "  if path then f:close() end\r\n"
    "end\r\n"
    "\r\n"
    "local function main(name, ...)\r\n"
    "  local args = {...}\r\n"
    "  local folder = args[1] or \"/mnt/flashdrive0/data/ccci/scratchpad\"\r\n"
    "  -- an earlier result must not pass for this run's\r\n"
    "  pcall(fs.rm, folder .. \"/stat.txt\")\r\n"
    "  if uti.stat then\r\n"
    "    uti.mute()\r\n"
    "    local cwd = fs.pwd()\r\n"
    "    if args[2] then\r\n"
    "      local sub = folder .. \"/stat\"\r\n"
    "      fs.mkdir(sub)\r\n"
    "      printStatus(\"\", uti.stat(), sub .. \"/stat.txt\")\r\n"
    "      log.getLog(sub .. \"/logd.log\")\r\n"
    "      cfg.rd_all(sub .. \"/config.xml\")\r\n"
    "      uti.gzip(sub, folder .. \"/stat.tgz\")\r\n"
    "      fs.rmdir(sub, \"-r\")\r\n"
    "    else\r\n"
    "      printStatus(\"\", uti.stat(), folder .. \"/stat.txt\")\r\n"
    "    end\r\n"
    "    fs.cd(cwd)\r\n"
    "    uti.unmute()\r\n"
    "  else\r\n"
    "    print(\"\\\"\" .. tostring(uti.stat) .. \"\\\"cmd is not available on this Firmware! STOP\")\r\n"
    "  end\r\n"
    "end\r\n"
    "\r\n"
    "main(\"status.lua\", ...)\r\n";

std::string StatusRunCommand() { return fmt::format("dofile\"{}/{}\" ", CScratchpadDir, CStatusFN); }

// ---------------------------------------------------------------------------------------------

void TStatusList::Add(std::string key, std::string value)
{
    FItems.emplace_back(std::move(key), std::move(value));
    // An emptied index differs in size from FItems, which is how Find knows that it must rebuild
    // it.
    FByKey.clear();
}

// A result of thousands of lines is looked up a few dozen times: one sorted order of indices
// serves them without a node or a key copy per line.
size_t TStatusList::Find(std::string_view key) const
{
    if (FByKey.size() != FItems.size()) {
        FByKey.resize(FItems.size());
        for (size_t i = 0; i < FItems.size(); ++i) FByKey[i] = static_cast<uint32_t>(i);
        // Stability makes the entry added first win among equal keys: for keys a, b, a the order
        // is 0, 2, 1, and looking up "a" returns 0.
        std::stable_sort(FByKey.begin(), FByKey.end(),
                         [this](uint32_t a, uint32_t b) { return FItems[a].first < FItems[b].first; });
    }
    const auto it = std::lower_bound(FByKey.begin(), FByKey.end(), key,
                                     [this](uint32_t i, std::string_view k) { return FItems[i].first < k; });
    // lower_bound yields the first key not less than the wanted one, so equality must still be
    // tested. The item count stands for "not found".
    return it != FByKey.end() && FItems[*it].first == key ? *it : FItems.size();
}

// A missing key and a key with an empty value both give an empty text; Has tells them apart.
const std::string& TStatusList::Value(std::string_view key) const
{
    static const std::string none;
    const size_t i = Find(key);
    return i < FItems.size() ? FItems[i].second : none;
}

bool TStatusList::Has(std::string_view key) const { return Find(key) < FItems.size(); }

namespace mv_statustext_detail {
std::string_view StatusTrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
// ASCII letters only, without the C library's locale look-up per character.
inline unsigned char StatusLower(char c)
{
    // Bytes from 0x80 up pass unchanged, so UTF-8 letters such as umlauts match only in the same
    // case.
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}
bool StatusContains(std::string_view key, std::string_view what)
{
    return std::search(key.begin(), key.end(), what.begin(), what.end(),
                       [](char a, char b) { return StatusLower(a) == StatusLower(b); }) != key.end();
}
// With equal, non-zero lengths the only possible match starts at the first character, so
// containing means equal.
bool StatusEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StatusContains(a, b);
}
} // namespace mv_statustext_detail
using namespace mv_statustext_detail;

namespace mv_statustext_detail {
// Compares byte by byte, and a text sorts before its own extensions. Digits are not read as
// numbers: "log10" comes before "Log2" because '1' is less than '2'.
int StatusCompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = StatusLower(a[i]), cb = StatusLower(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
} // namespace mv_statustext_detail

void TStatusLines::Add(std::string line)
{
    FLines.push_back(std::move(line));
    FSorted = false;
}

// Sorted once when read: a stable sort keeps the line added first in front of its equals.
void TStatusLines::Settle() const
{
    if (FSorted) return;
    std::stable_sort(FLines.begin(), FLines.end(),
                     [](const std::string& a, const std::string& b) { return StatusCompareNoCase(a, b) < 0; });
    // unique drops only neighbouring equals and therefore relies on the sort above. Whole lines
    // are compared, so the same name with two different values keeps both lines.
    FLines.erase(std::unique(FLines.begin(), FLines.end(),
                             [](const std::string& a, const std::string& b) { return StatusCompareNoCase(a, b) == 0; }),
                 FLines.end());
    FSorted = true;
}

// Cuts at the first '=' only: "a=b=c" gives "a" and "b=c". A line without '=' becomes a name with
// an empty value.
std::pair<std::string, std::string> TStatusLines::Split(const std::string& line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return {line, {}};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

// The key ends at the first blank and the rest, trimmed, is the value, which may hold blanks
// itself: "a.b   5 x" gives "a.b" and "5 x". A line without a blank is kept as a key with an empty
// value.
TStatusList ParseStatusText(std::string_view text)
{
    TStatusList list;
    // One more than the line feeds, since the last line may end without one.
    list.Reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // May land one past the end of the text; the loop condition ends the loop before pos is
        // used again.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            list.Add(std::string(line), {});
        else
            list.Add(std::string(line.substr(0, blank)), std::string(StatusTrimBlanks(line.substr(blank + 1))));
    }
    return list;
}

// The first match wins and most tests look for a part of the key, so the order of these lines
// decides where a key with several markers goes. The two IEC clients must match as whole keys.
TStatusRoute RouteStatusKey(std::string_view key)
{
    if (StatusContains(key, CCCCIWorker)) return TStatusRoute::CCCI;
    if (StatusContains(key, CRecording)) return TStatusRoute::Recording;
    if (StatusContains(key, CSysLoad)) return TStatusRoute::SysLoad;
    if (StatusContains(key, CModBus)) return TStatusRoute::ModBus;
    if (StatusEquals(key, "iec104.Client1")) return TStatusRoute::IEC104;
    if (StatusEquals(key, "iec850.Client1")) return TStatusRoute::IEC850;
    if (StatusContains(key, CIP)) return TStatusRoute::Network;
    if (StatusContains(key, CNTP1)) return TStatusRoute::NTP1;
    if (StatusContains(key, CNTP2)) return TStatusRoute::NTP2;
    if (StatusContains(key, CNTP3)) return TStatusRoute::NTP3;
    if (StatusContains(key, CNTP4)) return TStatusRoute::NTP4;
    if (StatusContains(key, Ctime)) return TStatusRoute::Time;
    return TStatusRoute::None;
}

// Drops leading dotted parts but never the last one: "a.b.c" gives "b.c" for 1, and "c" for 2 or
// more.
std::string StatusLessParts(std::string_view text, int parts)
{
    for (int i = 0; i < parts; ++i) {
        const size_t dot = text.find('.');
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return std::string(text);
}

bool StatusSameText(std::string_view a, std::string_view b) { return StatusEquals(a, b); }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// value must fit into int64_t.
int64_t StatusRound(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

uint64_t StatusToUInt(std::string_view text)
{
    uint64_t v = 0;
    // The sign is tested separately so that a negative number is refused whatever the conversion
    // makes of it.
    if (!TryStrToUInt64(text, v) || (!text.empty() && text.front() == '-'))
        throw TStatusConvertError(fmt::format("'{}' is not a valid integer value", text));
    return v;
}

int64_t StatusToInt(std::string_view text)
{
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) throw TStatusConvertError(fmt::format("'{}' is not a valid integer value", text));
    return v;
}

// Whole units of 1024 * 1024 bytes: 1572864 bytes are 1.5 and give "2", 524288 bytes are 0.5 and
// give "0".
std::string StatusBytesToMB(uint64_t bytes)
{
    return std::to_string(StatusRound(static_cast<double>(bytes) / 1048576.0));
}

int StatusPercentFree(uint64_t freeBytes, uint64_t totalBytes)
{
    // A total of zero would otherwise divide by zero, and the result could not be cast to int.
    if (totalBytes == 0) return 0;
    // Multiplying as double avoids the overflow that a 64-bit integer product could have. One free
    // byte of 8 is 12.5 and gives 12.
    return static_cast<int>(StatusRound(static_cast<double>(freeBytes) * 100.0 / static_cast<double>(totalBytes)));
}

std::string StatusUtcText(int64_t soc)
{
    const std::time_t t = static_cast<std::time_t>(soc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

// The ranges join without gaps for positive values; a negative number passes all tests and gets
// the last word.
std::string DcfQualityWord(int32_t q)
{
    if (q == 0) return "Ungültig";
    if (q >= 1 && q <= 4000000) return "Sehr gut";
    if (q >= 4000001 && q <= 7000000) return "Gut";
    if (q >= 7000001 && q <= 15000000) return "Mittel";
    if (q >= 15000001 && q <= 25000000) return "Schlecht";
    return "Sehr schlecht";
}

std::string NtpRowName(int server, std::string_view name)
{
    if (StatusEquals(name, "server") && server >= 1 && server <= 4) return fmt::format("NTP-Server {}", server);
    return std::string(name);
}

// Replaces the quality number in the map by a word, and only when the time source is DCF77. Run it
// once per fresh result: on a second run the word no longer reads as a number, counts as 0 and
// turns into "Ungültig".
void CheckDCFValues(std::map<std::string, std::string>& time)
{
    const auto src = time.find(CNTPSyncSrc);
    const auto sig = time.find(CNTPSignal);
    if (src == time.end() || !StatusEquals(src->second, CNTPDCF77) || sig == time.end()) return;
    int32_t signal = 0;
    if (!TryStrToInt(sig->second, signal)) signal = 0;
    if (signal == 0) {
        // Creates the quality entry if the device sent none, while with a signal present a missing
        // entry stays missing.
        time[CNTPQuality] = "Kein Signal";
        return;
    }
    const auto q = time.find(CNTPQuality);
    if (q == time.end()) return;
    uint64_t v = 0;
    if (!TryStrToUInt64(q->second, v) || q->second.find('-') != std::string::npos) v = 0;
    // Keeps the low 32 bits and reads them as signed: 3000000000 becomes negative and so gives
    // "Sehr schlecht".
    q->second = DcfQualityWord(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

// ---------------------------------------------------------------------------------------------
// Packet capture

bool PcapNameAllowed(std::string_view name)
{
    // "." and ".." consist of allowed characters but name directories, so they need their own
    // test.
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// A packet count goes out as a bare number, a time as a quoted Lua string. Parts that are zero are
// left out: 1 hour, 0 minutes and 30 seconds give "1h30s".
std::string PcapDurationPart(const TPcapSettings& s)
{
    if (s.Kind == TPcapDuration::Packets) return std::to_string(StatusRound(s.Packets));
    std::string t;
    if (s.Hours > 0) t += fmt::format("{}h", s.Hours);
    if (s.Minutes > 0) t += fmt::format("{}m", s.Minutes);
    if (s.Seconds > 0) t += fmt::format("{}s", s.Seconds);
    return LuaStringLiteral(t);
}

// Returns an empty text when the file name is refused, so the caller must check for that before
// sending. Each filter brings its own leading comma, which keeps the argument list valid without
// filters.
std::string PcapCommandText(const TPcapSettings& s)
{
    if (!PcapNameAllowed(s.FileName)) return {};
    std::string filters;
    for (const auto& f : s.Filters) filters += ", " + LuaText(f);
    return fmt::format("ips.pcapStart({}, {}, {}{})", LuaText(s.Device), LuaText(CPcapFolder + s.FileName),
                       PcapDurationPart(s), filters);
}

std::string PcapDefaultFileName(std::string_view yymmddHhmmss) { return fmt::format("{}.pcap", yymmddHhmmss); }

std::string PcapDeleteCommand(std::string_view name)
{
    return fmt::format("fs.rm({})", LuaText(CPcapFolder + std::string(name)));
}

std::string PcapCopyCommand(std::string_view name)
{
    return fmt::format("fs.cp({},{})", LuaText("/" + (CPcapFolder + std::string(name))),
                       LuaText("/" + (CPcapFolder + std::string("ccci/scratchpad/") + std::string(name))));
}

// Splits the piece at white space, skips the first word and assigns the next five by position.
// Missing words leave their fields empty and further words are ignored; a piece without "file" in
// it gives no record.
std::optional<TPcapRec> ParsePcapPiece(std::string_view piece)
{
    if (!StatusContains(piece, "file")) return std::nullopt;
    std::vector<std::string> words;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < piece.size()) {
        while (i < piece.size() && blank(piece[i])) ++i;
        const size_t start = i;
        while (i < piece.size() && !blank(piece[i])) ++i;
        if (i > start) words.emplace_back(piece.substr(start, i - start));
    }
    TPcapRec r;
    // The order here is the column order of the listing; changing it would put values into the
    // wrong fields.
    std::string* fields[] = {&r.FSize, &r.FSizeUnit, &r.FDate, &r.FTime, &r.FName};
    for (size_t w = 1; w < words.size() && w <= 5; ++w) *fields[w - 1] = words[w];
    return r;
}

// ---------------------------------------------------------------------------------------------

std::string TestCertName(uint32_t serial, uint32_t article)
{
    const std::string a = std::to_string(article);
    // The article number is split after three digits: serial 42 with article 1234567 gives
    // "42-123.4567.pdf". The size test is needed because substr(3) throws on a text shorter than
    // three characters.
    return fmt::format("{}-{}.{}.pdf", serial, a.substr(0, 3), a.size() > 3 ? a.substr(3) : std::string());
}

} // namespace mv
