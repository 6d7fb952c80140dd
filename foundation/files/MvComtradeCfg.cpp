/*
 * Turns a configuration file into channel lists, a header record and log lines. The file entry
 * point refuses a half-replaced record, reads the bytes and hands them to the text entry point,
 * which splits them into lines and addresses these by position: two header lines, the analogue
 * lines, the binary lines, then frequency, rates, two stamps, file type and time factor. Each line
 * is used up from the left, every ExtractToChar call taking the next field off it, so the order of
 * these calls is the order of the fields and none may be dropped.
 */
#include "MvComtradeCfg.h"
#include "MvNewFile.h"

#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFiles.h"
#include "MvSettingStr.h"
#include "MvTblName.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <fmt/printf.h>
#include <fstream>
#include <iterator>

namespace mv {

namespace {

constexpr double CDefSampleRate = 10240;

// Cuts to `n` characters (UTF-8 sequences kept whole).
std::string CutChars(std::string_view s, size_t n)
{
    // A character is one lead byte plus the continuation bytes (10xxxxxx) after it, so "aäb" cut
    // to 2 characters keeps 3 bytes.
    size_t bytes = 0, chars = 0;
    while (bytes < s.size() && chars < n) {
        ++bytes;
        while (bytes < s.size() && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) ++bytes;
        ++chars;
    }
    return std::string(s.substr(0, bytes));
}

// Blank or unreadable fields answer `def`; a number that can be read is not range-checked here,
// which is left to the caller.
int32_t IntDef(std::string_view field, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(Trim(field), v) ? v : def;
}

// The channel count fields "4A" / "16D": the field less its last character.
int32_t CountDef(std::string_view field)
{
    std::string t = Trim(field);
    if (!t.empty()) t.pop_back();
    // "16D" gives 16. Negative counts become 0 because the caller casts the result to size_t and
    // uses it as a line offset.
    return std::max(IntDef(t, 0), 0);
}

bool StartsWithAZ(std::string_view s, std::string_view head)
{
    std::string t = Trim(s);
    return StartsTextAZ(t, head);
}

std::vector<std::string> SplitLines(std::string_view bytes)
{
    // The bytes are brought to UTF-8 first, so everything after this, CutChars included, may rely
    // on it; only then is a byte order mark dropped, which would otherwise stick to the station
    // name.
    std::string text = IsValidUtf8(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // padding with the substitute character (0x1A) after the last line is no content
    while (!text.empty() && (text.back() == CSub || text.back() == '\0')) text.pop_back();
    std::vector<std::string> lines;
    size_t pos = 0;
    // Empty lines in between are kept, since the caller finds its lines by index. A line feed at
    // the very end adds no further line.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

TMvValGrp UnitGroup(std::string_view unit)
{
    if (SameTextAZ(unit, CVolt)) return valule;
    if (SameTextAZ(unit, CAmpere)) return valil;
    if (SameTextAZ(unit, CWatt)) return valpwrp;
    return valunknown;
}

TGridPhase PhaseOfName(std::string_view id)
{
    // Searched from the highest value down, so when several phase texts occur in the name the
    // highest one wins. A text found at the very start of the name does not count.
    for (int p = static_cast<int>(ph123); p >= static_cast<int>(phNone); --p) {
        size_t at = id.find(CPhaseEnum[static_cast<size_t>(p)]);
        if (at != std::string_view::npos && at >= 1) return static_cast<TGridPhase>(p);
    }
    return phNone;
}

// `samp` is in samples per second, so the slow classes are reciprocals: one sample in 590 to 610 s
// is the 10-minute class, one in 7190 to 7210 s the 2-hour class. Rates in the gaps, such as 500,
// stay mv_Dum.
TDataClass ClassOfRate(double samp)
{
    if (samp >= 90 && samp <= 110) return mv_RecB_1;
    if (samp >= 900) return mv_RecA_1;
    if (samp >= 1.0 / 610 && samp <= 1.0 / 590) return mv_10m_1;
    if (samp >= 1.0 / 7210 && samp <= 1.0 / 7190) return mv_2h_1;
    return mv_Dum;
}

// The digits after the seconds' point are a decimal fraction in every revision: ".5" is half a
// second, ".123" 123 ms; digits beyond microseconds (nanoseconds in 2013 files) are cut off.
uint32_t FractionMicSec(std::string_view digits)
{
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    uint32_t us = 0;
    // Always six rounds, with zeros filled in on the right: "5" becomes 500000, "123" becomes
    // 123000, "1234567" becomes 123456.
    for (size_t i = 0; i < 6; ++i) us = us * 10 + (i < digits.size() ? static_cast<uint32_t>(digits[i] - '0') : 0);
    return us;
}

// "dd/mm/yyyy,hh:mm:ss.ffffff" (month first in files of the 1991 revision).
int64_t ReadStamp(std::string line, bool monthFirst)
{
    std::string dayText = ExtractToChar(line, '/');
    std::string monthText = ExtractToChar(line, '/');
    std::string year = ExtractToChar(line, ',');
    // Both orders use the same delimiters, so the first two fields are read alike and exchanged
    // afterwards.
    if (monthFirst) std::swap(dayText, monthText);
    const int32_t day = std::clamp(IntDef(dayText, 1), 1, 31);
    const int32_t month = std::clamp(IntDef(monthText, 1), 1, 12);
    std::string y = Trim(year);
    int32_t yy = 0;
    if (y.size() <= 2) {
        // "99" becomes 1999 and "05" becomes 2005; an empty year counts as 20 and becomes 2020.
        yy = std::clamp(IntDef(y, 20), 0, 2030);
        // a two-digit year of the last century (1991 files) stays in it
        yy += yy >= 70 && yy <= 99 ? 1900 : 2000;
    } else {
        yy = std::clamp(IntDef(y, 2020), 0, 2030);
    }
    TDateTime date = 0;
    // linear stamps count from 1970: an earlier year is as unusable as an impossible date
    if (yy < 1970 || !TryEncodeDate(yy, month, day, date)) date = EncodeDate(2000, 1, 1);

    const int32_t hour = std::clamp(IntDef(ExtractToChar(line, ':'), 1), 0, 23);
    const int32_t minute = std::clamp(IntDef(ExtractToChar(line, ':'), 1), 0, 59);
    const int32_t second = std::clamp(IntDef(ExtractToChar(line, '.'), 1), 0, 59);
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, 0, time)) time = 0;
    // The earlier calls have taken everything up to the point, so `line` now holds just the
    // fraction. It is added separately because the time above is encoded in whole seconds.
    return TMvTimeProgs::AddMicSecToDT(date + time, FractionMicSec(Trim(line)));
}

std::string Join(const std::vector<std::string>& keys)
{
    std::string r;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) r += ';';
        r += keys[i];
    }
    return r;
}

} // namespace

bool AnalyseComtradeCFGText(std::string_view fileName, std::string_view bytes, TCTAnalogList& ana,
                            TCTDigitalList& dig, TLogLines& log, TCTInfo& info)
{
    const std::vector<std::string> L = SplitLines(bytes);
    if (L.size() < 10) return false;
    // Reset only after the length check: a file that is too short leaves the caller's `info` as it
    // was.
    info = TCTInfo{};
    info.FN = std::string(fileName);

    // line 1: station, device, revision year (missing in the 1991 revision)
    std::string s = L[0];
    info.station_name = Trim(ExtractToChar(s, ','));
    info.rec_dev_id = KeepASCIISet(Trim(ExtractToChar(s, ',')));
    const std::string revText = Trim(ExtractToChar(s, ','));
    info.rev_year = IntDef(revText, 2000);
    // A missing year is stored as 2000 but still means month first, hence the test on the text
    // itself and not only on the number.
    const bool monthFirst = revText.empty() || info.rev_year < 1999;
    log.push_back(fmt::sprintf("SN=%s ID=%s Rev=%d", info.station_name, info.rec_dev_id, info.rev_year));

    // line 2: channel counts
    s = L[1];
    info.ch = IntDef(ExtractToChar(s, ','), 0);
    info.cha = CountDef(ExtractToChar(s, ','));
    info.chd = CountDef(ExtractToChar(s, ','));
    log.push_back(fmt::sprintf("CH=%d A=%d D=%d", info.ch, info.cha, info.chd));
    const size_t A = static_cast<size_t>(info.cha), D = static_cast<size_t>(info.chd);

    // every sample-rate line comes before the start, trigger and time lines (one when the count is 0)
    if (L.size() < A + D + 8) return true;
    // The check above counts one rate line, which guarantees that this index exists. With 4
    // analogue and 16 binary channels 28 lines are needed, and with 3 rates 30. A shorter file
    // still answers true, with only the station and count fields filled and no channels added.
    const int32_t nrates = IntDef(L[A + D + 3], 0);
    const size_t rateLines = nrates > 1 ? static_cast<size_t>(nrates) : 1;
    if (L.size() < A + D + 7 + rateLines) return true;

    std::vector<std::string> seen;
    for (size_t j = 0; j < A; ++j) {
        s = L[2 + j];
        TCTAnalog c;
        c.An = IntDef(ExtractToChar(s, ','), 0);
        c.Ch_ID = CutChars(KeepASCIISet(Trim(ExtractToChar(s, ','))), 64);
        if (c.Ch_ID.empty()) c.Ch_ID = fmt::format("CH{}", j + 1);
        // recorders pad their fields with blanks; keys and log lines carry none
        c.ph = Trim(ExtractToChar(s, ','));
        if (c.ph.empty()) c.ph = std::to_string(c.An);
        // Trimmed again because the cut can leave a blank at the end: "L 1" is cut to "L " and
        // ends as "L".
        c.ph = TrimRight(CutChars(c.ph, 2));
        c.ccbm = CutChars(Trim(ExtractToChar(s, ',')), 64);
        c.UU = CutChars(Trim(ExtractToChar(s, ',')), 32);
        c.a = PasStrToFlt(ExtractToChar(s, ','), 1);
        c.B = PasStrToFlt(ExtractToChar(s, ','), 0);
        c.skew = PasStrToFlt(ExtractToChar(s, ','), 0);
        c.min = IntDef(ExtractToChar(s, ','), 0);
        c.Max = IntDef(ExtractToChar(s, ','), 0);
        c.primary = PasStrToFlt(ExtractToChar(s, ','), 1);
        c.secondary = PasStrToFlt(ExtractToChar(s, ','), 1);
        std::string ps = Trim(ExtractToChar(s, ','));
        c.PS = !ps.empty() && (ps[0] == 'P' || ps[0] == 'p');
        // Primary over secondary rating: 110000 and 100 give 1100.
        c.My_Fac = c.primary / c.secondary;
        c.My_Grp = UnitGroup(c.UU);
        info.VGSet.Include(c.My_Grp);
        // The sets hold uint8_t indexes, so channel index 256 would wrap to 0. The index is the
        // position in the file, not `An`.
        if (j <= 255) {
            if (c.My_Grp == valule) info.VoltSet[0].Include(static_cast<uint8_t>(j));
            if (c.My_Grp == valull) info.VoltSet[1].Include(static_cast<uint8_t>(j));
        }
        c.My_Phase = PhaseOfName(c.Ch_ID);
        // Name, phase and `ccbm` in one string, filtered last because phase and `ccbm` have not
        // been through KeepASCIISet.
        c.Key = KeepCharSet(CutChars(CutChars(c.Ch_ID + c.ph, 66) + c.ccbm, 130), CDefAsciiSet);
        log.push_back(fmt::sprintf("ANA=%d ID=%s Phase=%s a=%.3g b=%.3g", c.An, c.Ch_ID, c.ph, c.a, c.B));
        const bool inList = std::any_of(ana.begin(), ana.end(), [&](const TCTAnalog& x) { return SameTextAZ(x.Key, c.Key); });
        // A channel whose key the list already holds, even from an earlier call, is left out of
        // the list and of `AnaChain`; its log line and its value group have been recorded by then.
        if (inList) continue;
        // Copied before the move below, which gives away the strings of `c`.
        const std::string key = c.Key;
        ana.push_back(std::move(c));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            info.ErrId = key;
            return false;
        }
        seen.push_back(key);
    }
    info.AnaChain = Join(seen);
    seen.clear();

    for (size_t j = 0; j < D; ++j) {
        s = L[2 + A + j];
        TCTDigital c;
        c.DN = IntDef(ExtractToChar(s, ','), 1) - 1;
        c.Ch_ID = KeepASCIISet(Trim(ExtractToChar(s, ',')));
        c.ph = Trim(ExtractToChar(s, ','));
        c.ccbm = Trim(ExtractToChar(s, ','));
        c.y = StartsWithAZ(ExtractToChar(s, ','), "1");
        log.push_back(fmt::sprintf("BIN_%d ID=%s", c.DN, c.Ch_ID));
        // An identifier longer than 20 bytes is replaced by the zero-based number: channel 17 gets
        // the key "B16".
        c.Key = c.Ch_ID.size() <= 20 ? c.Ch_ID : fmt::format("B{}", c.DN);
        if (std::any_of(dig.begin(), dig.end(), [&](const TCTDigital& x) { return SameTextAZ(x.Key, c.Key); })) continue;
        const std::string key = c.Key;
        dig.push_back(std::move(c));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            info.ErrId = key;
            return false;
        }
        seen.push_back(key);
    }
    info.BinChain = Join(seen);

    const size_t base = A + D + 2; // 0-based index of the line frequency
    info.lf = PasStrToFlt(Trim(L[base]), CNomFrq[0]);
    info.nrates = nrates;
    // Only the first rate line is evaluated; further ones are merely stepped over when `tline` is
    // computed.
    s = L[base + 2];
    info.samp = PasStrToFlt(ExtractToChar(s, ','), CDefSampleRate);
    info.endsamp = IntDef(ExtractToChar(s, ','), static_cast<int32_t>(CDefSampleRate));
    info.Cls = ClassOfRate(info.samp);
    // Everything other than the class around 100 samples per second counts as reRECA, unclassified
    // rates included.
    info.RecTyp = info.Cls == mv_RecB_1 ? reRECB : reRECA;

    const size_t tline = base + 2 + rateLines;
    info.TS_start.TSLoc = ReadStamp(L[tline], monthFirst);
    // The stamps in the file are taken as local time, and UTC is derived from them.
    info.TS_start.TSUTC = TM.TSLocal_toUTC(info.TS_start.TSLoc);
    info.TS_Trig.TSLoc = ReadStamp(L[tline + 1], monthFirst);
    info.TS_Trig.TSUTC = TM.TSLocal_toUTC(info.TS_Trig.TSLoc);
    s = L[tline + 2];
    info.ft = StartsWithAZ(ExtractToChar(s, ','), "ASCII");
    // the time factor follows the file type from the 1999 revision on
    info.timemult = 1;
    if (tline + 3 < L.size()) {
        double tm = PasStrToFlt(Trim(L[tline + 3]), 1);
        // Zero, negative or unreadable factors leave it at 1.
        if (tm > 0) info.timemult = tm;
    }

    log.push_back(fmt::sprintf("OTHER: lf=%g nrates=%d samp=%.3g endsamp=%d", info.lf, info.nrates, info.samp,
                               info.endsamp));
    log.push_back(fmt::sprintf("OTHER: %s - %s FT=%s", TMvTimeProgs::NovaTS_to_StrMicSec(info.TS_start.TSLoc),
                               TMvTimeProgs::NovaTS_to_StrMicSec(info.TS_Trig.TSLoc), info.ft ? "True" : "False"));
    return true;
}

bool AnalyseComtradeCFG(const std::string& fileName, TCTAnalogList& ana, TCTDigitalList& dig, TLogLines& log,
                        TCTInfo& info)
{
    std::string bytes;
    // its data file may wait beside it, sealed, from an export killed between the two renames; a
    // record left half replaced (a copy without the new data file) is told, never read as a whole
    const size_t slash = fileName.rfind('/');
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // (read while no writer of the record is between its renames)
    const TFileSetRead reading(slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1));
    // Has to come before the bytes are read and under the same `reading`, which lives until the
    // function returns.
    if (const THalfFileSet* half = reading.HalfOf(base)) throw EComtradeFileError(half->Text);
    if (!ReadFileBytes(fileName, bytes)) throw EComtradeFileError("cannot read " + fileName);
    return AnalyseComtradeCFGText(fileName, bytes, ana, dig, log, info);
}

} // namespace mv
