// Separated lists ("a;b;c") and string lists: splitting, joining, fields by position, searches,
// trimming and intersecting. "Without regard to case" folds only the letters A to Z.
#pragma once

#include "MvEnumWords.h"
#include "MvSettingStr.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// An ordered list of texts as the user-interface controls keep them: duplicates and empty items
// allowed; name/value items ("name=value") offer their name part.
class TStringList {
public:
    // IndexOf ignores the case of all letters (A to Z, Latin-1, Latin Extended-A, Greek,
    // Cyrillic) unless CaseSensitive is set.
    bool CaseSensitive = false;

    TStringList() = default;
    TStringList(std::initializer_list<std::string> items) : FItems(items) {}

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const std::string& operator[](int32_t i) const { return FItems.at(static_cast<size_t>(i)); }
    std::string& operator[](int32_t i) { return FItems.at(static_cast<size_t>(i)); }
    int32_t Add(std::string s)
    {
        FItems.push_back(std::move(s));
        return Count() - 1;
    }
    // An index outside the list raises std::out_of_range, as operator[] does.
    void Insert(int32_t i, std::string s)
    {
        if (i < 0 || i > Count()) throw std::out_of_range("TStringList::Insert: list index out of bounds");
        FItems.insert(FItems.begin() + i, std::move(s));
    }
    void Delete(int32_t i)
    {
        if (i < 0 || i >= Count()) throw std::out_of_range("TStringList::Delete: list index out of bounds");
        FItems.erase(FItems.begin() + i);
    }
    void Clear() { FItems.clear(); }
    int32_t IndexOf(std::string_view s) const;
    std::string Names(int32_t i) const;  // the part before the first "=", empty without one
    std::string ValueFromIndex(int32_t i) const;
    const std::vector<std::string>& Items() const { return FItems; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::string> FItems;
};

// Equal without regard to the case of any letter the regional rules fold (see TStringList).
bool AnsiSameText(std::string_view a, std::string_view b);

// --- splitting, joining, counting ---
void SepaStrToLst(std::string_view text, TStringList& list, char sepa = CSepa);
int32_t ItemsInStr(std::string_view text, char sepa = CSepa);
std::string ListToSepaStr(const TStringList& list);
std::string ListNameToSepaStr(const TStringList& list);
std::string ListToCommaStr(const TStringList& list);
std::string ListToStrUsr(const TStringList& list, std::string_view excluded);
std::string FldArrToStr(const std::vector<std::string>& fields);
// The lines of a text: each ends at LF, a CR before it dropped (CR LF and LF alike; a lone CR
// stays in the line); empty lines kept, the empty rest after a last line end not a line.
std::vector<std::string> TextLines(std::string_view text);

// --- fields by position (0-based) ---
std::string StrFromPos(std::string_view text, int32_t pos);
int32_t IntFromPos(std::string_view text, int32_t pos, int32_t def);
std::string ExtractSubStr(std::string_view text, int32_t pos, char sepa);

// --- searches in separated texts ---
int32_t IndexFromStr(std::string_view text, std::string_view item, int32_t def);
int32_t PosOfItmInStr(std::string_view text, std::string_view item);
bool CheckItemInStr(std::string_view item, std::string_view text, char sepa);
int32_t PosText(std::string_view wanted, std::string_view text);  // 1-based; 0 when absent
int32_t GetIndexFromStr(std::string_view keyTable, int32_t keyWidth, std::string& item);

// --- searches in arrays and string lists ---
template <class Range>
int32_t PosFromArrayDef(const Range& arr, std::string_view item, int32_t def)
{
    const std::string t = Trim(item);
    int32_t i = 0;
    for (const auto& e : arr) {
        if (SameTextAZ(std::string_view(e), t)) return i;
        ++i;
    }
    return def;
}
template <class Range>
int32_t PosFromArray(const Range& arr, std::string_view item)
{
    return PosFromArrayDef(arr, item, -1);
}
int32_t SelItmByNumber(const TStringList& list, int32_t number);
int32_t FindItemByPos(std::string_view wanted, const TStringList& list);

// --- string-list maintenance ---
void TrimList(TStringList& list);
void ListInterSection(TStringList& first, const TStringList& second);

} // namespace mv
