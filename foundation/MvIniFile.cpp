/*
 * Keeps an INI file in memory as an ordered list of lines, each with its raw text beside the
 * parsed section name or key and value, so comments and untouched lines survive a save. Reload
 * hands the bytes to SetText, which detects the encoding and splits the text; the readers find
 * lines through FindSection and FindKey and convert the value. The typed writers go through
 * WriteString, which, like the erasing methods, edits the lines and calls Changed. That saves at
 * once when FAutoUpdate is set; otherwise edits stay in memory until UpdateFile is called.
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

// Folds only ASCII letters. The bytes of other UTF-8 characters pass unchanged, so names with
// accented letters match only when those letters are the same.
char FoldAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Carriage returns are cut at the end only. The result is a view into the caller's text and must
// not outlive it.
std::string_view TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Accepts an optional sign, then decimal digits or hexadecimal after "$" or "0x". The whole text
// must be used up, so "12abc" fails, and out is written only on success.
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
    if (s.empty()) return false;
    uint64_t v = 0;
    // Parsing into an unsigned type makes from_chars refuse a second sign, so "--5" fails here.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    if (base == 10) {
        // The negative range reaches one further: 9223372036854775808 is accepted only with a
        // minus, and 0 - v then wraps to exactly INT64_MIN.
        if (v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
        out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    } else {
        // Hexadecimal is taken as a 64-bit pattern without a range check: "$FFFFFFFFFFFFFFFF"
        // gives -1.
        out = static_cast<int64_t>(neg ? 0 - v : v);
    }
    return true;
}

// A line break in a value would start a new line (a new key or section) in the file.
std::string OneLine(std::string_view s)
{
    std::string r = ToValidUtf8(s);
    for (char& c : r)
        if (c == '\r' || c == '\n') c = ' ';
    return r;
}

} // namespace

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

// The old lines go first, so after a failed read the object is empty instead of holding stale
// content. The constructor drops the result, which lets a missing file start out as an empty one.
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
    std::string text;
    // The byte order marks are tested before the UTF-8 check, and ANSI is what remains when
    // nothing else fits. The choice is remembered because UpdateFile writes the same encoding
    // back.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        FEncoding = TIniEncoding::Utf16LE;
        text = Utf16LEToUtf8(bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        FEncoding = TIniEncoding::Utf8Bom;
        text = ToValidUtf8(bytes.substr(3));
    } else if (IsValidUtf8(bytes)) {
        FEncoding = TIniEncoding::Utf8;
        text = std::string(bytes);
    } else {
        FEncoding = TIniEncoding::Ansi;
        text = AnsiToUtf8(bytes);
    }
    // Further marks are marks as well, never text: written back there is one (or none), and a
    // mark left in the text would be taken for the file's own by the next reading.
    while (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // One CRLF anywhere makes the whole file CRLF on saving, so mixed line ends come out uniform.
    FEol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // A final line break does not produce an extra empty line: "a=1\n" is one line. GetText
        // ends each line with FEol, so a file without a final break gains one when saved.
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        TLine line;
        line.raw = std::string(raw);
        std::string_view t = TrimBlanks(raw);
        // Comments are sorted out before the search for "=", so ";x=1" is not a key.
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            line.kind = TLine::Other;
        } else if (t[0] == '[' && t.find(']') != std::string_view::npos) {
            line.kind = TLine::Section;
            // Text after the first "]" is not part of the name: "[ Main ] note" is section "Main",
            // while raw still holds the note.
            line.key = std::string(TrimBlanks(t.substr(1, t.find(']') - 1)));
        } else if (size_t eq = t.find('='); eq != std::string_view::npos && eq > 0) {
            // The first "=" divides the line, so "a = b=c" has key "a" and value "b=c". A line
            // starting with "=" stays Other.
            line.kind = TLine::Key;
            line.key = std::string(TrimBlanks(t.substr(0, eq)));
            line.value = std::string(TrimBlanks(t.substr(eq + 1)));
            // Reached when only a stray carriage return stands before the "=", since TrimBlanks
            // leaves it at the front of the line but cuts it from the end of the key.
            if (line.key.empty()) line.kind = TLine::Other;
        } else {
            line.kind = TLine::Other;
        }
        FLines.push_back(std::move(line));
    }
}

std::string TMvIniFile::GetText() const
{
    std::string out;
    for (const auto& l : FLines) {
        out += l.raw;
        out += FEol;
    }
    return out;
}

// Returns false without a file name or when any step of the saving fails. The lines in memory are
// not changed either way.
bool TMvIniFile::UpdateFile() const
{
    if (FFileName.empty()) return false;
    std::string text = GetText();
    std::string bytes;
    switch (FEncoding) {
    case TIniEncoding::Utf8: bytes = std::move(text); break;
    case TIniEncoding::Utf8Bom: bytes = "\xEF\xBB\xBF" + text; break;
    case TIniEncoding::Ansi: bytes = Utf8ToAnsi(text); break;
    case TIniEncoding::Utf16LE: bytes = "\xFF\xFE" + Utf8ToUtf16LE(text); break;
    }
    // The folder may be shared: a new file renamed over the old one, nothing planted followed.
    // A file the user may not write stays as it is; one that is kept private stays so.
    struct stat st {};
    const bool exists = stat(FFileName.c_str(), &st) == 0;
    // A rename needs write permission on the folder, not on the old file, so a read-only file
    // would be replaced without this test.
    if (exists && access(FFileName.c_str(), W_OK) != 0) return false;
    TNewFile out(FFileName, 0666);
    // The rename puts a new inode in place of the old one, so the old permission bits must be
    // copied over before Commit. For a file that did not exist, 0666 less the umask applies.
    if (exists && out.Ok()) fchmod(out.Fd(), st.st_mode & 0777);
    // If either step fails, the old file is still in place and the destructor of TNewFile removes
    // the temporary one.
    return out.Write(bytes) && out.Commit();
}

// The result of the save is dropped here, so a true from WriteString speaks for the lines in
// memory. A caller who must know about the disk calls UpdateFile.
void TMvIniFile::Changed()
{
    if (FAutoUpdate) UpdateFile();
}

// Gives the half-open range of lines after the header, up to the next header or the end. The
// header itself is at first - 1, and an empty section has first equal to last. With duplicate
// sections the first one wins.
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

// The pointer leads into FLines and is good only until the lines are next changed. Of duplicate
// keys the first is found.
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

int32_t TMvIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    int64_t v = ReadInt64(section, key, def);
    // The upper limit is the unsigned one, so both signed and unsigned 32-bit values fit:
    // 3000000000 is returned as -1294967296, while 4294967296 gives def.
    if (v < INT32_MIN || v > UINT32_MAX) return def;
    return static_cast<int32_t>(static_cast<uint32_t>(v)); // "$FFFFFFFF" is -1, as written by 32-bit code
}

double TMvIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const
{
    const TLine* l = FindKey(section, key);
    if (!l) return def;
    std::string_view s = TrimBlanks(l->value);
    // from_chars takes no leading plus sign, so it is removed here.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return def;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text left over means the default: from_chars knows only the point, so "1,5" stops at the
    // comma and gives def.
    if (ec != std::errc() || p != s.data() + s.size()) return def;
    return v;
}

bool TMvIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // Any nonzero number is true. Words such as "true" are not numbers and give def.
    return ReadInt64(section, key, def ? 1 : 0) != 0;
}

bool TMvIniFile::IsValidKey(std::string_view key)
{
    key = TrimBlanks(key);
    // The explicit length 4 keeps the zero character in the set; a plain literal would end before
    // it. The excluded first characters would make the written line read back as a section or a
    // comment.
    return !key.empty() && key.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos &&
           key[0] != '[' && key[0] != ';' && key[0] != '#';
}

bool TMvIniFile::IsValidSection(std::string_view section)
{
    // A "]" would cut the name short when read again. The empty name is allowed, since "[]" parses
    // as a section.
    return section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

// Changes the first matching key or adds a new one, creating the section at the end when needed.
// False means a name was refused, and then nothing has changed.
bool TMvIniFile::WriteString(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn)
{
    if (!IsValidSection(sectionIn) || !IsValidKey(keyIn)) return false;
    // the file keeps its encoding: text that is not UTF-8 is converted, never written raw
    const std::string sectionText = ToValidUtf8(sectionIn), keyText = ToValidUtf8(keyIn), valueText = OneLine(valueIn);
    // names as reading will find them again: blanks around them are no part of them
    const std::string_view section = TrimBlanks(sectionText), key = TrimBlanks(keyText), value = TrimBlanks(valueText);
    TLine nl;
    nl.kind = TLine::Key;
    nl.key = std::string(TrimBlanks(key));
    nl.value = std::string(value);

    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) {
        // a blank line between sections, as the profile functions leave none but readers like it
        if (!FLines.empty() && !TrimBlanks(FLines.back().raw).empty()) FLines.push_back(TLine{});
        TLine sl;
        sl.kind = TLine::Section;
        sl.key = std::string(section);
        sl.raw = fmt::format("[{}]", section);
        FLines.push_back(std::move(sl));
        // The empty range skips the search below and puts the new key right after the header just
        // added.
        first = last = FLines.size();
    }
    for (size_t i = first; i < last; ++i) {
        if (FLines[i].kind == TLine::Key && SameText(FLines[i].key, key)) {
            FLines[i].value = std::string(value);
            // The key keeps the spelling it has in the file, but blanks around "=" are lost: "Name
            // = 5" becomes "Name=6".
            FLines[i].raw = FLines[i].key + "=" + FLines[i].value;
            Changed();
            return true;
        }
    }
    nl.raw = nl.key + "=" + nl.value;
    // after the section's last key line, so trailing blank lines and comments stay between sections
    size_t at = last;
    while (at > first && FLines[at - 1].kind == TLine::Other && TrimBlanks(FLines[at - 1].raw).empty()) --at;
    // With the header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4, last is 4
    // and at steps back to 3, so the key lands before the blank line.
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), std::move(nl));
    Changed();
    return true;
}

bool TMvIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TMvIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    // The "{}" format gives the shortest text that reads back as the same double, with a point in
    // any locale, as ReadFloat expects.
    return WriteString(section, key, fmt::format("{}", value));
}

bool TMvIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

// Repeated keys are listed once, in file order, with the spelling of the first, which is the one
// FindKey returns.
std::vector<std::string> TMvIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    size_t first = 0, last = 0;
    if (!FindSection(section, first, last)) return keys;
    for (size_t i = first; i < last; ++i) {
        if (FLines[i].kind != TLine::Key) continue;
        bool seen = false;
        for (const auto& k : keys) seen = seen || SameText(k, FLines[i].key);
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

// Unlike ReadSection, repeated keys are all listed here, each with its own value.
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
    // Repeats until no section of that name is left; otherwise a later duplicate would come into
    // view. Comments and blank lines up to the next header go too.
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
    // Runs backwards so that an erase shifts only lines already visited. All duplicates of the key
    // in this section go, and the file is saved once at the end.
    for (size_t i = last; i > first; --i) {
        if (FLines[i - 1].kind == TLine::Key && SameText(FLines[i - 1].key, key)) {
            FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i - 1));
            any = true;
        }
    }
    if (any) Changed();
}

} // namespace mv
