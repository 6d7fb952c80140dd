/*
 * Splits, joins and searches lists held either as separated text or as a TStringList.
 * SepaStrToLst, ItemsInStr and IndexFromStr share one loop, in which ExtractToChar takes field
 * after field off a private copy until nothing is left, so their item numbers agree. Joining sets
 * separators by item index, which keeps empty items as fields. Two comparisons are in use:
 * AnsiSameText decodes UTF-8 and folds several alphabets for IndexOf, while the searches in
 * separated text go through SameTextAZ.
 */
#include "MvStrLists.h"

namespace mv {

namespace {

// Next code point of UTF-8 text; a stray byte stands for itself (above any letter range).
char32_t Next(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // n counts the continuation bytes. It is 0 both for ASCII and for a byte that cannot start a
    // sequence, so the next test looks at b0 again to tell them apart.
    size_t n = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : 0;
    if (b0 >= 0x80 && n == 0) {
        ++i;
        return 0x110000 + b0;
    }
    // A sequence cut off by the end of the text counts as a stray lead byte; without this test the
    // loop below would read past the view.
    if (i + n >= s.size() && n > 0) {
        ++i;
        return 0x110000 + b0;
    }
    // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07. The bytes C3
    // 84 give 3 here, then (3 << 6) | 4 = 0xC4.
    char32_t cp = n == 0 ? b0 : (b0 & (0x3F >> n));
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed when a continuation byte is missing, so the next call
        // starts with the byte right after it.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0x110000 + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += n + 1;
    return cp;
}

char32_t FoldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign amid the capitals; adding 32 would make it equal to the
    // division sign 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs: upper case even below U+0138 and odd above it (but U+0178).
        if (c == 0x178) return 0xFF;
        if (c < 0x138) return (c % 2 == 0) ? c + 1 : c;
        return (c % 2 == 1) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These Cyrillic capitals lie 80 below their small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

} // namespace

bool AnsiSameText(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(Next(a, i)) != FoldCase(Next(b, j))) return false;
    }
    // Both texts must be used up, otherwise "ab" would equal "abc".
    return i == a.size() && j == b.size();
}

int32_t TStringList::IndexOf(std::string_view s) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (CaseSensitive ? FItems[i] == s : AnsiSameText(FItems[i], s)) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string TStringList::Names(int32_t i) const
{
    const std::string& s = (*this)[i];
    const size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

// Cuts at the first "=", so "a=b=c" gives "b=c". An item without "=" gives an empty text, the same
// as one with nothing after it.
std::string TStringList::ValueFromIndex(int32_t i) const
{
    const std::string& s = (*this)[i];
    const size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

namespace {
std::string Join(const TStringList& list, char sepa)
{
    std::string out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (i > 0) out += sepa;
        out += list[i];
    }
    return out;
}
} // namespace

void SepaStrToLst(std::string_view text, TStringList& list, char sepa)
{
    list.Clear();
    std::string s(text);
    while (!s.empty()) list.Add(ExtractToChar(s, sepa));
}

std::vector<std::string> TextLines(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.emplace_back(l);
        // Also ends the loop after a last line without LF: end is then text.size(), and start
        // lands beyond it.
        start = end + 1;
    }
    return out;
}

int32_t ItemsInStr(std::string_view text, char sepa)
{
    std::string s(text);
    int32_t n = 0;
    while (!s.empty()) {
        ExtractToChar(s, sepa);
        ++n;
    }
    return n;
}

std::string ListToSepaStr(const TStringList& list)
{
    return Join(list, CSepa);
}

// An item without "=" adds an empty field, so field positions still match the list's indexes.
std::string ListNameToSepaStr(const TStringList& list)
{
    std::string out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (i > 0) out += CSepa;
        out += list.Names(i);
    }
    return out;
}

std::string ListToCommaStr(const TStringList& list)
{
    return Join(list, CComma);
}

std::string ListToStrUsr(const TStringList& list, std::string_view excluded)
{
    std::string out;
    // A flag rather than the item index, because a skipped first item must not leave a leading
    // separator.
    bool first = true;
    for (const std::string& s : list) {
        if (SameTextAZ(s, excluded)) continue;
        if (!first) out += CSepa;
        out += s;
        first = false;
    }
    return out;
}

std::string FldArrToStr(const std::vector<std::string>& fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += CSepa;
        out += fields[i];
    }
    return out;
}

// A pos past the last field yields the last field, and a negative one the first. For "a;b;c" and
// pos 1 the first separator moves s to 2, the second ends the loop with e = 3, and "b" is
// returned.
std::string StrFromPos(std::string_view text, int32_t pos)
{
    size_t s = 0;  // 0-based start of the current field
    size_t e = std::string_view::npos;
    int32_t i = 0;
    for (;;) {
        e = text.find(CSepa, s);
        ++i;
        if (i > pos || e == std::string_view::npos) break;
        s = e + 1;
    }
    if (e == std::string_view::npos) e = text.size();
    return std::string(text.substr(s, e - s));
}

int32_t IntFromPos(std::string_view text, int32_t pos, int32_t def)
{
    return StrToIntDef(StrFromPos(text, pos), def);
}

std::string ExtractSubStr(std::string_view text, int32_t pos, char sepa)
{
    std::string s(text);
    if (pos > 0) {
        size_t p = 0;
        int32_t found = 0;
        size_t cut = std::string::npos;
        while (found < pos) {
            p = s.find(sepa, p);
            if (p == std::string::npos) break;
            ++found;
            cut = p;
            ++p;
        }
        // cut is the separator in front of the wanted field. With fewer than pos separators the
        // text becomes empty, unlike StrFromPos, which stays on the last field.
        s = found < pos ? std::string() : s.substr(cut + 1);
    }
    return ExtractToChar(s, sepa);
}

int32_t IndexFromStr(std::string_view text, std::string_view item, int32_t def)
{
    std::string s(text);
    int32_t i = 0;
    while (!s.empty()) {
        if (SameTextAZ(ExtractToChar(s, CSepa), item)) return i;
        ++i;
    }
    return def;
}

int32_t PosOfItmInStr(std::string_view text, std::string_view item)
{
    const int32_t i = IndexFromStr(text, item, -1);
    // A missing item gives the item count, one past the last valid index.
    return i >= 0 ? i : ItemsInStr(text, CSepa);
}

int32_t PosText(std::string_view wanted, std::string_view text)
{
    if (wanted.empty() || wanted.size() > text.size()) return 0;
    for (size_t i = 0; i + wanted.size() <= text.size(); ++i)
        if (SameTextAZ(text.substr(i, wanted.size()), wanted)) return static_cast<int32_t>(i + 1);
    return 0;
}

bool CheckItemInStr(std::string_view item, std::string_view text, char sepa)
{
    // Separators around both texts restrict the match to whole fields: ";b;" is not in ";ab;c;".
    // An empty item matches an empty field, and also an empty text.
    const std::string w = std::string(1, sepa) + std::string(item) + sepa;
    const std::string t = std::string(1, sepa) + std::string(text) + sepa;
    return PosText(w, t) > 0;
}

int32_t GetIndexFromStr(std::string_view keyTable, int32_t keyWidth, std::string& item)
{
    const size_t eq = item.find('=');
    const std::string name = eq == std::string::npos ? item : item.substr(0, eq);
    const size_t keyLen = keyWidth > 1 ? static_cast<size_t>(keyWidth - 1) : 0;
    const std::string key = name.substr(0, keyLen);
    // The table has entries of keyWidth characters, the key in the first keyWidth - 1. With width
    // 3, a key at 1-based position 4 gives 4 / 3 = 1. A key that is not found gives 0, like the
    // first entry.
    const int32_t r = keyWidth > 0 ? PosText(key, keyTable) / keyWidth : 0;
    item = Trim(eq == std::string::npos ? std::string_view(item) : std::string_view(item).substr(eq + 1));
    return r;
}

int32_t SelItmByNumber(const TStringList& list, int32_t number)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        const std::string& s = list[i];
        // Without a colon, find returns npos and the whole item is read as the number. Unreadable
        // items count as -1, so a search for -1 stops at the first of them.
        if (StrToIntDef(Trim(std::string_view(s).substr(0, s.find(CColon))), -1) == number) return i;
    }
    return -1;
}

int32_t FindItemByPos(std::string_view wanted, const TStringList& list)
{
    if (wanted.empty()) return -1;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (StartsTextAZ(list[i], wanted)) return i;
    return -1;
}

void TrimList(TStringList& list)
{
    // Runs backwards because Delete moves the later items down. Items that stay keep their own
    // blanks.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (Trim(list[i]).empty()) list.Delete(i);
}

void ListInterSection(TStringList& first, const TStringList& second)
{
    // The CaseSensitive flag of second decides the comparison, not that of first. Order and
    // duplicates in first survive.
    for (int32_t i = first.Count() - 1; i >= 0; --i)
        if (second.IndexOf(first[i]) < 0) first.Delete(i);
}

} // namespace mv
