/*
 * Reads dump rows back into typed values and hands them to a TDALoader column by column. Each line
 * is first trimmed by Prepare; the first one also fixes the kinds of all columns in FTypLst, and
 * UniLoadOneLine then reads every row by that list. Rows come from a file, a line callback or a
 * list in memory, and loading stops at the first bad row, whose place and message GetErrMsg
 * reports. The table's class decides the leading columns, so ExtractTblNam has to run before a
 * load. TChunkQueue passes text chunks between threads with a bounded backlog, and TChunkLines
 * cuts such chunks into lines again.
 */
#include "SQLLoader.h"

#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFileNames.h"
#include "MvSettingStr.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace mv {

namespace {

constexpr std::string_view CTSStart = "TS(";
// Includes the comma, so a position moved behind it already stands at the next value.
constexpr std::string_view CTSStop = "),";

// The value text from pos to the next comma; pos moves behind it. False without a comma.
bool ToComma(std::string_view line, size_t& pos, std::string_view& val)
{
    // The last value of a row ends like the others because Prepare puts a comma behind it.
    const size_t c = line.find(',', pos);
    if (c == std::string_view::npos) return false;
    val = line.substr(pos, c - pos);
    pos = c + 1;
    return true;
}

// The common short number ("-12.5", "0.100000001", "1.5e-07") without the general reader: its
// digits make an integer below 2^53 and its power of ten lies within 10^±22, so one multiplication
// or division of two exact doubles gives the correctly rounded value, as the general reader's
// (half of the loader's time went to that reader). False: not of that form; the general reader decides.
bool LoaderShortDecimal(std::string_view s, double& v)
{
    // 10^22 is the largest power of ten a double holds exactly, so the table ends there.
    constexpr double CPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool neg = !s.empty() && s[0] == '-';
    if (neg) ++i;
    uint64_t m = 0;
    int digits = 0, exp10 = 0;
    const size_t intStart = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        m = m * 10 + uint64_t(s[i] - '0');
        // Leading zeros are not counted. With at most 17 digits m can't overflow 64 bits, and the
        // exact limit of 2^53 is tested at the end.
        if (m != 0 && ++digits > 17) return false;
    }
    if (i == intStart) return false;
    if (i < s.size() && s[i] == '.') {
        const size_t fracStart = ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            m = m * 10 + uint64_t(s[i] - '0');
            if (m != 0 && ++digits > 17) return false;
            // Each decimal moves the power down by one: "-12.5" gives m = 125 and exp10 = -1, so
            // 125 / 10 = 12.5, negated at the end.
            --exp10;
        }
        if (i == fracStart) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool eneg = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const size_t expStart = i;
        int e = 0;
        // Four exponent digits at most, so that e can't overflow. A fifth stays unread and fails
        // the test for the end of the text below.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && i - expStart < 4; ++i) e = e * 10 + (s[i] - '0');
        if (i == expStart) return false;
        exp10 += eneg ? -e : e;
    }
    if (i != s.size() || m > (uint64_t(1) << 53) || exp10 < -22 || exp10 > 22) return false;
    const double d = static_cast<double>(m);
    // Negative powers divide, because 10^-k is not exact as a double and multiplying by it would
    // round twice.
    v = exp10 < 0 ? d / CPow10[-exp10] : d * CPow10[exp10];
    if (neg) v = -v;
    return true;
}

// A decimal number as the class library's Val reads it: blanks before, a sign, "." as
// decimal point, an exponent; nothing after.
// `digits`: the number as it stands, without the blanks and "+" before it.
bool ValFloat(std::string_view s, double& v, std::string_view& digits)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // from_chars accepts no plus sign, so it is taken off here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    // A view into the caller's text, set before the number is checked, so it is filled even when
    // the reading fails.
    digits = s;
    if (LoaderShortDecimal(s, v)) return true;
    const char* last = s.data() + s.size();
    const auto r = std::from_chars(s.data(), last, v, std::chars_format::general);
    // The whole text must be used up, and isfinite turns away the "inf" and "nan" that from_chars
    // would accept.
    return r.ec == std::errc() && r.ptr == last && std::isfinite(v);
}

// An integer that can't be read counts as 0 and doesn't stop the load, unlike a bad floating-point
// value.
int64_t IntOrZero(std::string_view s)
{
    int64_t v = 0;
    return TryStrToInt64(s, v) ? v : 0;
}
int64_t UIntOrZero(std::string_view s)
{
    uint64_t v = 0;
    // Values above the signed range keep their bits and turn negative: 18446744073709551615 is
    // carried as -1.
    return TryStrToUInt64(s, v) ? static_cast<int64_t>(v) : 0;
}

// Reads exactly n digits from a fixed place. A text that is too short or holds another character
// gives def, not an error.
int Digits(std::string_view s, size_t at, size_t n, int def)
{
    if (at + n > s.size()) return def;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return def;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

} // namespace

TMyUniLoader::TMyUniLoader() = default;

void TMyUniLoader::Prepare(std::string& line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Drops the row's two closing characters and puts a comma there: "(1,2)," becomes "(1,2,", so
    // each value ends in a comma. A line below two characters is left as a lone comma.
    line.resize(line.size() >= 2 ? line.size() - 2 : 0);
    line += ',';
}

// The table is the third word of the line, as in "INSERT INTO name". Its class is kept in
// FDataClass, which AnalyseFirstLine needs later.
std::string TMyUniLoader::ExtractTblNam(const std::string& ss)
{
    FRowNum = 0;
    std::string s = ss;
    ExtractToChar(s, ' ');
    ExtractToChar(s, ' ');
    FTblNam = ExtractToChar(s, ' ');
    TTblTypeInfo typ{};
    FDataClass = AnalyseTblName(FTblNam, typ).Cls;
    return FTblNam;
}

// Clears the row count and the last error but keeps the table name and its class, which were found
// before the load begins.
void TMyUniLoader::StartLoad()
{
    FRowNum = 0;
    FIsErr = false;
    FErrMsg.clear();
    FErrRow = 0;
    FErrCol = 0;
}

void TMyUniLoader::Refuse(const std::string& Msg)
{
    FIsErr = true;
    FErrMsg = Msg;
}

std::string TMyUniLoader::GetUniTblNam()
{
    // a file that names no table is reported, or the worker would take the last load's outcome
    StartLoad();
    FTblNam.clear();
    std::ifstream f(FUniLoadFN, std::ios::binary);
    std::string line;
    if (!f) {
        Refuse("cannot open " + FUniLoadFN);
        return {};
    }
    if (!std::getline(f, line)) return {};  // an empty file: no rows, nothing wrong
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string tbl = ExtractTblNam(line);
    if (tbl.empty()) Refuse("no table named in the first line of " + FUniLoadFN);
    return tbl;
}

std::string TMyUniLoader::GetErrMsg() const
{
    if (!FIsErr) return {};
    return "ERROR:" + FErrMsg + " [R:" + std::to_string(FErrRow) + ";C:" + std::to_string(FErrCol) + "]";
}

// A quoted text from pos (at its opening quote) to its closing quote, which must be followed by
// the comma; pos moves behind the comma. raw is the text between the quotes when it holds no
// escape (escaped false), else out holds the text with its escapes resolved.
bool TMyUniLoader::ReadText(std::string_view line, size_t& pos, std::string& out, bool& escaped,
                            std::string_view& raw) const
{
    escaped = false;
    out.clear();
    size_t i = pos + 1;
    const size_t start = i;
    for (;;) {
        // Where the dialect has no backslash escapes, a backslash is plain text and must not stop
        // the search.
        const size_t stop = FBackslash ? line.find_first_of("'\\", i) : line.find('\'', i);
        if (stop == std::string_view::npos) return false;
        if (line[stop] == '\\') {
            if (stop + 1 >= line.size()) return false;
            // The first escape copies all text since the opening quote; later ones add just the
            // piece since the escape before.
            if (!escaped) out.assign(line.substr(start, stop - start));
            else out.append(line.substr(i, stop - i));
            escaped = true;
            const char c = line[stop + 1];
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': break;  // a NUL ends no text here: left out
            case 'Z': out += '\x1a'; break;
            default: out += c;
            }
            i = stop + 2;
            continue;
        }
        if (stop + 1 < line.size() && line[stop + 1] == '\'') {  // doubled quote
            if (!escaped) out.assign(line.substr(start, stop - start));
            else out.append(line.substr(i, stop - i));
            escaped = true;
            out += '\'';
            i = stop + 2;
            continue;
        }
        // A single quote ends the text only with a comma behind it. 'abc'x is refused rather than
        // cut.
        if (stop + 1 >= line.size() || line[stop + 1] != ',') return false;
        // Without an escape nothing is copied and raw points into the line. For 'a''b' out gets
        // "a'" at the doubled quote and then "b" here.
        if (escaped) out.append(line.substr(i, stop - i));
        else raw = line.substr(start, stop - start);
        pos = stop + 2;
        return true;
    }
}

// Reads one value at pos and moves behind its comma. On failure err names the value and the result
// is false. A text in v.Str is only a view, into the line or into FTexts, so it lasts no longer
// than the current row.
bool TMyUniLoader::ReadValue(TLoader kind, std::string_view line, size_t& pos, TLoadValue& v, std::string& err)
{
    v.Kind = kind;
    std::string_view val;
    switch (kind) {
    case ldDbl:
        if (!ToComma(line, pos, val) || !ValFloat(val, v.Dbl, v.Str)) {
            if (val.empty() && pos < line.size()) val = line.substr(pos);
            err = "ConvertFlt: " + std::string(val);
            return false;
        }
        return true;
    case ldInt:
    case ldUInt:
        if (!ToComma(line, pos, val)) {
            err = "ConvertInt: " + std::string(line.substr(std::min(pos, line.size())));
            return false;
        }
        v.Int = kind == ldInt ? IntOrZero(val) : UIntOrZero(val);
        return true;
    case ldTS: {
        const size_t stop = line.find(CTSStop, pos);
        // substr throws when it starts behind the end, so the start is held within the line.
        const std::string_view digits = line.substr(std::min(pos + 3, line.size()), 14);
        if (line.substr(pos, 3) != CTSStart || stop == std::string_view::npos) {
            err = "ConvertDTRec: " + std::string(digits);
            return false;
        }
        // Parts that are no digits fall back to the year 2000, month and day 1, and time 0.
        const int y = Digits(digits, 0, 4, 2000), mo = Digits(digits, 4, 2, 1), d = Digits(digits, 6, 2, 1);
        const int h = Digits(digits, 8, 2, 0), mi = Digits(digits, 10, 2, 0), s = Digits(digits, 12, 2, 0);
        TDateTime dt{};
        pos = stop + CTSStop.size();
        // The encoding serves only as a range check, so 30 February is refused; the parts
        // themselves go into the value.
        if (!TryEncodeDate(y, mo, d, dt) || !TryEncodeTime(h, mi, s, 0, dt)) {
            err = "ConvertDTRec: " + std::string(digits);
            return false;
        }
        v.Year = uint16_t(y), v.Month = uint16_t(mo), v.Day = uint16_t(d);
        v.Hour = uint16_t(h), v.Min = uint16_t(mi), v.Sec = uint16_t(s);
        return true;
    }
    case ldString: {
        // The slot number comes from the value's address, so v must be an element of FRow, and
        // FTexts must be at least as long.
        const size_t idx = &v - FRow.data();
        std::string& buf = FTexts[idx];
        if (pos < line.size() && line[pos] == '\'') {
            bool escaped = false;
            std::string_view raw;
            const size_t at = pos;
            if (!ReadText(line, pos, buf, escaped, raw)) {
                err = "ConvertStr: " + std::string(line.substr(at, 40));
                return false;
            }
            if (!escaped) val = raw;
            else val = buf;
        } else if (!ToComma(line, pos, val)) {
            err = "ConvertStr: " + std::string(line.substr(std::min(pos, line.size()), 40));
            return false;
        }
        // 8-bit texts that are no UTF-8 are read as Windows-1252
        if (!IsValidUtf8(val)) {
            // The converted text needs a place of its own, and val must be set again because it
            // may have pointed into the old contents of buf.
            buf = ToValidUtf8(val);
            val = buf;
        }
        v.Str = val;
        return true;
    }
    }
    return false;
}

void TMyUniLoader::AnalyseFirstLine(std::string_view ALine)
{
    FTypLst.clear();
    // If the dialect quotes one backslash as anything but itself, it treats backslashes as
    // escapes. Without a dialect they are plain characters.
    FBackslash = SQLSyntax && SQLSyntax->QuotedStr("\\") != "'\\'";
    // "INSERT INTO " has 12 characters, so the rest starts at the table name; the part up to the
    // next blank is then skipped.
    std::string_view s = ALine.substr(std::min<size_t>(12, ALine.size()));
    const size_t blank = s.find(' ');
    s = blank == std::string_view::npos ? std::string_view() : s.substr(blank + 1);
    // Event rows have a fixed layout and need no look at their values. For the others just the
    // leading columns are fixed.
    if (FDataClass == mv_Evt_1 || FDataClass == mv_Evt_2) {
        FTypLst = {ldUInt, ldTS, ldInt, ldUInt, ldString, ldDbl, ldDbl, ldDbl, ldDbl, ldUInt, ldUInt};
        return;
    }
    if (FDataClass == mv_RecC_1 || FDataClass == mv_RecC_2)
        FTypLst = {ldUInt, ldTS, ldInt, ldUInt, ldString, ldString};
    else
        FTypLst = {ldUInt, ldTS, ldInt, ldUInt};
    // the fixed values are skipped with the row reader's own rules, so both find the same ends
    const size_t open = s.find('(');
    if (open == std::string_view::npos) return;
    size_t pos = open + 1;
    // ReadValue needs real slots of FRow and FTexts, so they are made before the first value is
    // read.
    FRow.assign(FTypLst.size() + 1, {});
    FTexts.assign(FTypLst.size() + 1, {});
    std::string err;
    for (size_t i = 0; i < FTypLst.size(); ++i) {
        if (!ReadValue(FTypLst[i], s, pos, FRow[i], err)) {
            // the row reader reports the same value; the kinds end here
            return;
        }
    }
    std::string scratch;
    // Further columns get their kind from how the first row writes them: TS(...), 'a', 1.5 give a
    // time, a text and a number. The kinds then hold for every later row.
    while (pos < s.size()) {
        const std::string_view rest = s.substr(pos);
        if (rest.substr(0, 3) == CTSStart) {
            const size_t stop = s.find(CTSStop, pos);
            // The kind is added before the end is checked, so a broken value is met again, and
            // reported, by the row reader.
            FTypLst.push_back(ldTS);
            if (stop == std::string_view::npos) return;
            pos = stop + CTSStop.size();
        } else if (rest.front() == '\'') {
            FTypLst.push_back(ldString);
            bool escaped = false;
            std::string_view raw;
            if (!ReadText(s, pos, scratch, escaped, raw)) return;
        } else {
            FTypLst.push_back(ldDbl);
            std::string_view val;
            if (!ToComma(s, pos, val)) return;
        }
    }
}

bool TMyUniLoader::UniLoadOneLine(TDALoader& DALoad, std::string_view ALine)
{
    FErrCol = 0;
    const size_t open = ALine.find('(');
    // A line without an opening bracket starts at its own end, so its first value is refused.
    size_t pos = open == std::string_view::npos ? ALine.size() : open + 1;
    const size_t n = FTypLst.size();
    if (FRow.size() < n) {
        FRow.resize(n);
        FTexts.resize(n);
    }
    // Declared outside the try block so that the handler can still tell which column threw.
    size_t i = 0;
    try {
        std::string err;
        for (; i < n; ++i) {
            if (!ReadValue(FTypLst[i], ALine, pos, FRow[i], err)) {
                FErrCol = int32_t(i) + 1;
                FErrMsg = err;
                return false;
            }
        }
        // Values are handed over only once the whole row has been read, so a bad fifth value
        // leaves nothing of its row in the loader.
        for (i = 0; i < n; ++i) DALoad.PutColumnData(int32_t(i), FRowNum, FRow[i]);
    } catch (const std::exception& e) {
        FErrCol = int32_t(i) + 1;
        FErrMsg = e.what();
        return false;
    }
    return true;
}

void TMyUniLoader::UniLoadPutFromFile(TDALoader& Sender)
{
    StartLoad();
    const int64_t size = GetFileSize(FUniLoadFN);
    std::ifstream f(FUniLoadFN, std::ios::binary);
    if (!f) {
        FIsErr = true;
        FErrRow = 0;
        FErrCol = 0;
        FErrMsg = "cannot open " + FUniLoadFN;
        return;
    }
    std::string first;
    // An empty file is no error; the load ends without rows.
    if (!std::getline(f, first)) return;
    int64_t read = int64_t(first.size());
    int32_t lastPerc = 0;
    // called once the line before is put: its progress, then the next line
    UniLoadPutFromLines(Sender, std::move(first), [&](std::string& line) {
        // Line ends are not counted in read, so the percentage runs slightly low. A size of zero
        // or below gives 0 and avoids the division.
        const int32_t perc = size > 0 ? int32_t(read * 100 / size) : 0;
        if (perc != lastPerc) {
            if (FOnRestoreProgress) FOnRestoreProgress(this, perc);
            lastPerc = perc;
        }
        if (!std::getline(f, line)) return false;
        read += int64_t(line.size());
        return true;
    });
}

void TMyUniLoader::UniLoadPutFromLines(TDALoader& Sender, std::string First,
                                       const std::function<bool(std::string&)>& Next)
{
    StartLoad();
    // Empties the column kinds on every way out, exceptions included, so the next load starts from
    // its own first row.
    struct TClear {
        std::vector<TLoader>& L;
        ~TClear() { L.clear(); }
    } clearKinds{FTypLst};
    std::string line = std::move(First);
    do {
        ++FRowNum;
        Prepare(line);
        // Must follow Prepare, as the analysis relies on the closing comma.
        if (FRowNum == 1) AnalyseFirstLine(line);
        if (!UniLoadOneLine(Sender, line)) {
            FIsErr = true;
            FErrRow = FRowNum;
        }
    } while (!FIsErr && Next(line));
}

void TMyUniLoader::UniLoadPutFromList(TDALoader& Sender)
{
    StartLoad();
    std::string line;
    for (int32_t j = 0; j < FRAMLst.Count() && !FIsErr; ++j) {
        ++FRowNum;
        // Works on a copy, because Prepare changes the line and the list should stay as it is.
        line = FRAMLst[j];
        Prepare(line);
        if (FRowNum == 1) AnalyseFirstLine(line);
        if (!UniLoadOneLine(Sender, line)) {
            FErrRow = j;
            FIsErr = true;
        }
    }
}

// --- TChunkQueue

bool TChunkQueue::Push(std::string&& Chunk)
{
    std::unique_lock lock(FMutex);
    // Blocks while the queue is full, which bounds the memory held. A cancel also ends the wait,
    // and the chunk is then not taken.
    FCond.wait(lock, [this] { return FQueue.size() < FMax || FCancelled; });
    if (FCancelled) return false;
    FQueue.push_back(std::move(Chunk));
    // Both sides wait on the same condition, so all waiters are woken and test their own case
    // again.
    FCond.notify_all();
    return true;
}

// Says that no more chunks will come. Those already queued can still be fetched.
void TChunkQueue::Close()
{
    std::lock_guard lock(FMutex);
    FClosed = true;
    FCond.notify_all();
}

// Unlike Close, throws away what is queued and makes waiting and later calls of Push and Pop
// return false.
void TChunkQueue::Cancel()
{
    std::lock_guard lock(FMutex);
    FCancelled = true;
    FQueue.clear();
    FCond.notify_all();
}

bool TChunkQueue::Pop(std::string& Chunk)
{
    std::unique_lock lock(FMutex);
    FCond.wait(lock, [this] { return !FQueue.empty() || FClosed || FCancelled; });
    // An empty queue after the wait means it was closed, which is the normal end.
    if (FCancelled || FQueue.empty()) return false;
    Chunk = std::move(FQueue.front());
    FQueue.pop_front();
    FCond.notify_all();
    return true;
}

bool TChunkQueue::Cancelled() const
{
    std::lock_guard lock(FMutex);
    return FCancelled;
}

// Puts a line together across chunks: "ab\nc" and "d\n" give "ab" and then "cd". A carriage return
// stays in the line; Prepare removes it.
bool TChunkLines::Next(std::string& Line)
{
    Line.clear();
    for (;;) {
        if (FPos < FChunk.size()) {
            const size_t nl = FChunk.find('\n', FPos);
            if (nl != std::string::npos) {
                Line.append(FChunk, FPos, nl - FPos);
                FPos = nl + 1;
                return true;
            }
            Line.append(FChunk, FPos, std::string::npos);
        }
        FChunk.clear();
        FPos = 0;
        // FEnd remembers the end, so later calls don't go to the queue again.
        if (FEnd || !FQueue.Pop(FChunk)) {
            FEnd = true;
            // a last line without its line end counts, as with getline; a piece of a line cut
            // off by a cancel does not
            return !Line.empty() && !FQueue.Cancelled();
        }
    }
}

} // namespace mv
