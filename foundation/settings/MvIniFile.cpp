/*
 * Keeps an INI text in memory as a list of lines, and finds, changes and writes back values in it.
 * SetText picks the encoding, cuts the bytes into lines and sorts them into sections, keys and
 * others, holding both the original bytes and the decoded text. Reads of a value go through
 * FindSection and FindKey, which scan the list from the top, so there is no index to keep in step.
 * Changes edit the list and then call Changed, which saves when auto update is on. GetBytes joins
 * the stored bytes of untouched lines with newly encoded text for the others.
 */
#include "MvIniFile.h"

#include "MvCodec.h"
#include "MvFiles.h"
#include "MvNewFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

char FoldAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Also drops a CR at the end, but not at the front. The result is a view into the caller's text
// and lives no longer than that.
std::string_view TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Accepts blanks around the number, one sign and a "$" or "0x" prefix, so "-$10" gives -16. The
// whole rest must be digits: "12 km" fails, and `out` is then left alone.
bool ParseInt64(std::string_view s, int64_t& out)
{
    s = TrimBlanks(s);
    if (s.empty()) return false;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // A sign or prefix with nothing after it, such as "-" or "$", is no number.
    if (s.empty()) return false;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    if (base == 10) {
        // The negative range reaches one further than the positive: "-9223372036854775808" passes,
        // the same digits without the sign do not.
        if (v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
        // Negating in unsigned arithmetic wraps without overflow, which INT64_MIN needs.
        out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    } else {
        // Hexadecimal is taken as a 64-bit pattern, so "$FFFFFFFFFFFFFFFF" is -1 and not out of
        // range.
        out = static_cast<int64_t>(neg ? 0 - v : v);
    }
    return true;
}

// A line break in a value would start a new line (a new key or section) in the file; a NUL
// ends the value for every reader of INI files.
std::string OneLine(std::string_view s)
{
    std::string r = ToValidUtf8(s);
    for (char& c : r)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return r;
}

// Relies on the order of TIniEncoding: the UTF-16 kinds must stay together at its end.
bool IsUtf16(TIniEncoding e) { return e >= TIniEncoding::Utf16LE; }
bool IsBigEndian(TIniEncoding e) { return e == TIniEncoding::Utf16BE || e == TIniEncoding::Utf16BENoMark; }

// Encodings whose bytes for the same text are the same (the mark aside).
int CodeUnits(TIniEncoding e)
{
    switch (e) {
    case TIniEncoding::Utf8:
    case TIniEncoding::Utf8Bom: return 0;
    case TIniEncoding::Ansi: return 1;
    case TIniEncoding::Utf16LE:
    case TIniEncoding::Utf16LENoMark: return 2;
    case TIniEncoding::Utf16BE:
    case TIniEncoding::Utf16BENoMark: return 3;
    }
    return 0;
}

std::string_view MarkOf(TIniEncoding e)
{
    switch (e) {
    case TIniEncoding::Utf8Bom: return "\xEF\xBB\xBF";
    case TIniEncoding::Utf16LE: return "\xFF\xFE";
    case TIniEncoding::Utf16BE: return "\xFE\xFF";
    default: return {};
    }
}

// Turns little-endian UTF-16 into big-endian and back, as the swap undoes itself. An odd last byte
// stays where it is.
std::string SwapPairs(std::string_view b)
{
    std::string out(b);
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

std::string Encode(std::string_view utf8, TIniEncoding e)
{
    switch (CodeUnits(e)) {
    case 1: return Utf8ToAnsi(utf8);
    case 2: return Utf8ToUtf16LE(utf8);
    case 3: return SwapPairs(Utf8ToUtf16LE(utf8));
    default: return std::string(utf8);
    }
}

std::string Decode(std::string_view bytes, TIniEncoding e)
{
    switch (CodeUnits(e)) {
    case 1: return AnsiToUtf8(bytes);
    case 2: return Utf16LEToUtf8(bytes);
    case 3: return Utf16LEToUtf8(SwapPairs(bytes));
    default: return ToValidUtf8(bytes);
    }
}

// UTF-16 text without a mark, as the system's editors write it: an even count of bytes, the
// first two characters ASCII (text of 8 bits holds no NUL byte) and every line end a whole
// character.
bool LooksUtf16(std::string_view b, bool bigEndian)
{
    if (b.size() < 4 || b.size() % 2 != 0) return false;
    // Offsets of the low and high byte within a pair: 0 and 1 for little-endian, 1 and 0 for
    // big-endian.
    const size_t lo = bigEndian ? 1 : 0, hi = 1 - lo;
    auto ascii = [&](size_t i) { return b[i + lo] != 0 && uint8_t(b[i + lo]) < 0x80 && b[i + hi] == 0; };
    if (!ascii(0) || !ascii(2)) return false;
    for (size_t i = 0; i < b.size(); i += 2) {
        // A low byte of 0A under a high byte other than 0 is another character, such as U+010A,
        // and counts against UTF-16 here.
        if (b[i + lo] == '\n' && b[i + hi] != 0) return false;
        // An 0A in the high byte with an ASCII low byte suggests a line end read across the pairs,
        // so this reading is refused too.
        if (b[i + hi] == '\n' && uint8_t(b[i + lo]) < 0x80) return false;
    }
    return true;
}

} // namespace

// Folding does not change the length, so texts of different size differ at once. Bytes outside a
// to z must match exactly, so "ä" and "Ä" are different names.
bool TMvIniFile::SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAZ(a[i]) != FoldAZ(b[i])) return false;
    return true;
}

TMvIniFile::TMvIniFile() = default;

TMvIniFile::TMvIniFile(std::string fileName, bool autoUpdate)
    : FFileName(std::move(fileName)), FAutoUpdate(autoUpdate)
{
    Reload();
}

// The lines are dropped before reading, so a failure leaves no old content behind. The encoding
// and line end then stay as they were.
bool TMvIniFile::Reload()
{
    FLines.clear();
    if (FFileName.empty()) return false;
    std::string bytes;
    if (!ReadFileBytes(FFileName, bytes)) return false;
    SetText(bytes);
    return true;
}

void TMvIniFile::SetText(std::string_view bytes)
{
    FLines.clear();
    // The order of the tests matters. Marks come first as the surest sign, and UTF-16 without a
    // mark must be tried before UTF-8, because ASCII text in UTF-16 is also well-formed UTF-8 full
    // of NULs. Windows-1252 takes what is left.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) FEncoding = TIniEncoding::Utf16LE;
    else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) FEncoding = TIniEncoding::Utf16BE;
    else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") FEncoding = TIniEncoding::Utf8Bom;
    else if (LooksUtf16(bytes, false)) FEncoding = TIniEncoding::Utf16LENoMark;
    else if (LooksUtf16(bytes, true)) FEncoding = TIniEncoding::Utf16BENoMark;
    else if (IsValidUtf8(bytes)) FEncoding = TIniEncoding::Utf8;
    else FEncoding = TIniEncoding::Ansi;
    bytes.remove_prefix(MarkOf(FEncoding).size());
    if (IsUtf16(FEncoding) && bytes.size() % 2 != 0) bytes.remove_suffix(1);  // half a character is none

    // The lines are cut in the file's own code units, so each keeps its bytes for writing back.
    const bool wide = IsUtf16(FEncoding), big = IsBigEndian(FEncoding);
    const size_t unit = wide ? 2 : 1;
    // Gives the character at a byte offset for finding line ends. A wide character with a high
    // byte other than 0 comes back as 01, so that U+010A or U+0D0A is not mistaken for a line end.
    auto charAt = [&](size_t i) -> char {
        if (!wide) return bytes[i];
        const char l = bytes[i + (big ? 1 : 0)], h = bytes[i + (big ? 0 : 1)];
        return h == 0 ? l : '\x01';
    };
    bool anyCrLf = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = pos;
        while (nl < bytes.size() && charAt(nl) != '\n') nl += unit;
        size_t stop = nl;
        TLine line;
        if (nl < bytes.size()) {
            line.eol = "\n";
            // The CR belongs to the line end and not to the text. The test against `pos` keeps an
            // empty line from looking back into the line before it.
            if (stop > pos && charAt(stop - unit) == '\r') stop -= unit, line.eol = "\r\n";
        }
        anyCrLf = anyCrLf || line.eol == "\r\n";
        line.bytes = std::string(bytes.substr(pos, stop - pos));
        line.kept = true;
        // Steps over the line feed. Text that ends with one therefore gets no extra empty line,
        // and a last line without one keeps an empty `eol`.
        pos = nl < bytes.size() ? nl + unit : bytes.size();
        // Plain UTF-8 was validated as a whole above and can be copied. Text after a UTF-8 mark
        // was not, so it goes through Decode.
        line.raw = FEncoding == TIniEncoding::Utf8 ? line.bytes : Decode(line.bytes, FEncoding);
        // Further marks are marks as well, never text: a mark left in the text would be taken
        // for the file's own by the next reading.
        if (FLines.empty())
            while (line.raw.size() >= 3 && line.raw.compare(0, 3, "\xEF\xBB\xBF") == 0) line.raw.erase(0, 3);

        // Sorting uses the trimmed text, while `raw` keeps its indentation for writing back.
        std::string_view t = TrimBlanks(line.raw);
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            line.kind = TLine::Other;
        } else if (t[0] == '[' && t.find(']') != std::string_view::npos) {
            line.kind = TLine::Section;
            // The name ends at the first "]", and text after it is ignored: "[ Net ] x" is the
            // section "Net".
            line.key = std::string(TrimBlanks(t.substr(1, t.find(']') - 1)));
        } else if (size_t eq = t.find('='); eq != std::string_view::npos && eq > 0) {
            // The first "=" separates, so "a = b=c" gives the key "a" and the value "b=c". A line
            // that begins with "=" has no key and stays Other.
            line.kind = TLine::Key;
            line.key = std::string(TrimBlanks(t.substr(0, eq)));
            line.value = std::string(TrimBlanks(t.substr(eq + 1)));
            // A key of nothing but CRs passes the test above and is empty once trimmed.
            if (line.key.empty()) line.kind = TLine::Other;
        } else {
            line.kind = TLine::Other;
        }
        FLines.push_back(std::move(line));
    }
    // A single CR LF in the file is enough to have new lines end that way.
    FEol = anyCrLf ? "\r\n" : "\n";
}

// Moving between kinds with the same code units, such as Utf8 and Utf8Bom, changes just the mark,
// so the lines may keep their bytes. Otherwise those bytes would be in the wrong encoding and
// GetBytes must encode `raw` again.
void TMvIniFile::SetEncoding(TIniEncoding e)
{
    if (CodeUnits(e) != CodeUnits(FEncoding))
        for (auto& l : FLines) l.kept = false, l.bytes.clear();
    FEncoding = e;
}

std::string TMvIniFile::GetText() const
{
    std::string out;
    for (size_t i = 0; i < FLines.size(); ++i) {
        out += FLines[i].raw;
        out += FLines[i].eol;
    }
    return out;
}

// Line ends are stored as text and encoded here, so CR LF becomes four bytes in UTF-16.
std::string TMvIniFile::GetBytes() const
{
    std::string out(MarkOf(FEncoding));
    for (const auto& l : FLines) {
        out += l.kept ? l.bytes : Encode(l.raw, FEncoding);
        out += Encode(l.eol, FEncoding);
    }
    return out;
}

bool TMvIniFile::UpdateFile() const
{
    if (FFileName.empty()) return false;
    const std::string bytes = GetBytes();
    // The folder may be shared: a new file renamed over the old one, nothing planted followed.
    // A file the user may not write stays as it is; one that is kept private stays so.
    // False with errno telling why (for WriteFailureCause).
    struct stat st {};
    // A new file renamed into place does not depend on the old one's write permission, so that is
    // asked for explicitly.
    const bool exists = stat(FFileName.c_str(), &st) == 0;
    if (exists && access(FFileName.c_str(), W_OK) != 0) return false;
    TNewFile out(FFileName, 0666);
    // The new file takes over the permission bits of the old one before Commit puts it in place.
    if (exists && out.Ok()) fchmod(out.Fd(), st.st_mode & 0777);
    if (out.Write(bytes) && out.Commit()) return true;
    errno = out.ErrorCode();
    return false;
}

// Runs after a change is complete in FLines, since UpdateFile writes the whole text and not just
// the changed line.
void TMvIniFile::Changed()
{
    if (FAutoUpdate) UpdateFile();
}

TMvIniFile::TLine TMvIniFile::NewLine() const
{
    TLine l;
    l.eol = FEol;
    return l;
}

// Without this, adding "b=2" after a last line "a=1" would give "a=1b=2". The line before stays
// `kept`, as its bytes do not include the line end.
void TMvIniFile::EndLineBefore(size_t at)
{
    if (at > 0 && at <= FLines.size() && FLines[at - 1].eol.empty()) FLines[at - 1].eol = FEol;
}

// The header is at `first` - 1, which EraseSection relies on. For an empty section `first` equals
// `last`. A later section of the same name is not seen.
bool TMvIniFile::FindSection(std::string_view section, size_t& first, size_t& last) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (FLines[i].kind == TLine::Section && SameText(FLines[i].key, section)) {
            first = i + 1;
            last = first;
            while (last < FLines.size() && FLines[last].kind != TLine::Section) ++last;
            return true;
        }
    }
    return false;
}

// With a repeated key the first line wins. The pointer goes into FLines and holds just until the
// list changes.
const TMvIniFile::TLine* TMvIniFile::FindKey(std::string_view section, std::string_view key) const
{
    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) return nullptr;
    for (size_t i = first; i < last; ++i)
        if (FLines[i].kind == TLine::Key && SameText(FLines[i].key, key)) return &FLines[i];
    return nullptr;
}

bool TMvIniFile::SectionExists(std::string_view section) const
{
    size_t f = 0, l = 0;
    return FindSection(section, f, l);
}

bool TMvIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) != nullptr;
}

std::string TMvIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const TLine* l = FindKey(section, key);
    return l ? l->value : std::string(def);
}

int64_t TMvIniFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) const
{
    const TLine* l = FindKey(section, key);
    int64_t v = 0;
    return (l && ParseInt64(l->value, v)) ? v : def;
}

// Values from INT32_MIN to UINT32_MAX are accepted and the upper half wraps: "3000000000" reads as
// -1294967296. Beyond that the default is returned, not a clipped value.
int32_t TMvIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    int64_t v = ReadInt64(section, key, def);
    if (v < INT32_MIN || v > UINT32_MAX) return def;
    return static_cast<int32_t>(static_cast<uint32_t>(v)); // "$FFFFFFFF" is -1, as written by 32-bit code
}

double TMvIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const
{
    const TLine* l = FindKey(section, key);
    if (!l) return def;
    std::string_view s = TrimBlanks(l->value);
    // std::from_chars takes no leading plus sign, so it is removed first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return def;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole value: "1,5" stops at the comma and gives the default.
    if (ec != std::errc() || p != s.data() + s.size()) return def;
    return v;
}

// Words such as "true" are no integers and give the default.
bool TMvIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInt64(section, key, def ? 1 : 0) != 0;
}

bool TMvIniFile::IsValidKey(std::string_view key)
{
    key = TrimBlanks(key);
    // The length 4 is given so that the NUL is part of the searched set; as a plain literal the
    // set would end before it.
    return !key.empty() && key.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos &&
           key[0] != '[' && key[0] != ';' && key[0] != '#';
}

bool TMvIniFile::IsValidSection(std::string_view section)
{
    return section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool TMvIniFile::WriteString(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn)
{
    // Refused before anything is touched, so a false result leaves the lines as they were.
    if (!IsValidSection(sectionIn) || !IsValidKey(keyIn)) return false;
    // the file keeps its encoding: text that is not UTF-8 is converted, never written raw
    const std::string sectionText = ToValidUtf8(sectionIn), keyText = ToValidUtf8(keyIn), valueText = OneLine(valueIn);
    // names as reading will find them again: blanks around them are no part of them
    const std::string_view section = TrimBlanks(sectionText), key = TrimBlanks(keyText), value = TrimBlanks(valueText);
    TLine nl = NewLine();
    nl.kind = TLine::Key;
    nl.key = std::string(TrimBlanks(key));
    nl.value = std::string(value);

    size_t first = 0, last = 0;
    // A missing section is added at the end. `first` and `last` then both point past its header,
    // so the search below finds nothing and the key goes right after it.
    if (!FindSection(section, first, last)) {
        EndLineBefore(FLines.size());
        // a blank line between sections, as the profile functions leave none but readers like it
        if (!FLines.empty() && !TrimBlanks(FLines.back().raw).empty()) FLines.push_back(NewLine());
        TLine sl = NewLine();
        sl.kind = TLine::Section;
        sl.key = std::string(section);
        sl.raw = fmt::format("[{}]", section);
        FLines.push_back(std::move(sl));
        first = last = FLines.size();
    }
    for (size_t i = first; i < last; ++i) {
        if (FLines[i].kind == TLine::Key && SameText(FLines[i].key, key)) {
            FLines[i].value = std::string(value);
            // The key keeps the spelling it has in the file, but blanks around "=" go: writing 2
            // to "Port = 1" gives "Port=2".
            FLines[i].raw = FLines[i].key + "=" + FLines[i].value;
            // Without this GetBytes would write the old bytes again and the change would be lost.
            FLines[i].kept = false;
            FLines[i].bytes.clear();
            Changed();
            return true;
        }
    }
    nl.raw = nl.key + "=" + nl.value;
    // after the section's last key line, so trailing blank lines and comments stay between sections
    size_t at = last;
    while (at > first && FLines[at - 1].kind == TLine::Other && TrimBlanks(FLines[at - 1].raw).empty()) --at;
    // Needed when the section ends the file and its last line has no line end.
    EndLineBefore(at);
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), std::move(nl));
    Changed();
    return true;
}

bool TMvIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    return WriteString(section, key, std::to_string(value));
}

// The shortest decimal that reads back as the same double, with a point whatever the locale, as
// ReadFloat expects.
bool TMvIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    return WriteString(section, key, fmt::format("{}", value));
}

bool TMvIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TMvIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) return keys;
    for (size_t i = first; i < last; ++i) {
        if (FLines[i].kind != TLine::Key) continue;
        bool seen = false;
        for (const auto& k : keys) seen = seen || SameText(k, FLines[i].key);
        // The first spelling stands for later ones that differ in case, matching the line FindKey
        // would return.
        if (!seen) keys.push_back(FLines[i].key);
    }
    return keys;
}

std::vector<std::string> TMvIniFile::ReadSections() const
{
    std::vector<std::string> secs;
    for (const auto& l : FLines) {
        if (l.kind != TLine::Section) continue;
        bool seen = false;
        for (const auto& s : secs) seen = seen || SameText(s, l.key);
        if (!seen) secs.push_back(l.key);
    }
    return secs;
}

// Repeated keys are listed again here, unlike in ReadSection. The lines are rebuilt from the
// trimmed parts, so "a = 1" comes out as "a=1".
std::vector<std::string> TMvIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> out;
    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) return out;
    for (size_t i = first; i < last; ++i)
        if (FLines[i].kind == TLine::Key) out.push_back(FLines[i].key + "=" + FLines[i].value);
    return out;
}

void TMvIniFile::EraseSection(std::string_view section)
{
    bool any = false;
    size_t first = 0, last = 0;
    // Each pass removes one header with its lines, so the loop ends when no section of that name
    // is left. Saving waits until all are gone.
    while (FindSection(section, first, last)) {
        FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(first - 1),
                     FLines.begin() + static_cast<std::ptrdiff_t>(last));
        any = true;
    }
    if (any) Changed();
}

void TMvIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) return;
    bool any = false;
    // Going backwards keeps the indexes still to be visited valid, as erasing shifts just the
    // lines behind.
    for (size_t i = last; i > first; --i) {
        if (FLines[i - 1].kind == TLine::Key && SameText(FLines[i - 1].key, key)) {
            FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i - 1));
            any = true;
        }
    }
    if (any) Changed();
}

} // namespace mv
