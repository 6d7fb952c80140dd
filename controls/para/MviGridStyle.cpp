/*
 * Turns configured text into cell styles, checks and normalises what is typed into a typed cell,
 * and keeps the list of chosen channels. Parsing a style falls back to defaults, whereas
 * NormaliseGridEntry reports failure. The channel list stays sorted because insertion takes its
 * position from the same binary search that lookup and removal use.
 */
#include "MviGridStyle.h"

#include "MvDateTime.h"
#include "MvStrLists.h"
#include "MviClassConvert.h"
#include "MviClassReader.h"

#include <fmt/format.h>

#include <algorithm>

namespace mv {

std::string GridTypeMask(TMviCellType typ, int32_t len)
{
    // A negative length counts as 0; length 3 gives "###;0;_" for a whole number.
    const size_t L = static_cast<size_t>(std::max(0, len));
    switch (typ) {
    case ceChar:
    case ceFloat: return fmt::format("{};0; ", std::string(L, 'c'));
    case ceInte: return fmt::format("{};0;_", std::string(L, '#'));
    case ceHexa: return fmt::format("{};0;_", std::string(L, 'a'));
    case ceZeit: return "!90:00;1;_";
    default: return {};
    }
}

void TMviGridStyle::ConvertMinMax(std::string_view ss)
{
    std::string s(ss);
    const std::string lo = ExtractToDblPoint(s);
    Min = static_cast<float>(PasStrToFlt(lo, 0));
    Max = static_cast<float>(s.empty() ? 10.0 : PasStrToFlt(Trim(s), 10));
}

void TMviGridStyle::ConvertCellType(std::string_view ss)
{
    std::string s(ss);
    const int32_t n = IntFromStr(s, 0);
    // The range is checked before the cast so that no value outside the enum arises: 3 gives
    // ceHexa, 21 and -1 give ceChar.
    Typ = (n >= 0 && n < static_cast<int32_t>(EnumCount<TMviCellType>)) ? static_cast<TMviCellType>(n) : ceChar;
}

TMviGridStyle CMviGridStyle()
{
    TMviGridStyle s;
    s.Typ = ceHakTxt;
    return s;
}

TMviGridColStyle CMviGridColStyle() { return {}; }

bool EqualCellValue(std::string_view AVal, std::string_view AVgl, TMviCellType Typ)
{
    if (SameTextAZ(AVal, AVgl)) return true;
    // Other types compare as text alone, so "1.0" and "1" are equal in a ceFloat cell but differ
    // in a ceChar cell.
    if (Typ != ceInte && Typ != ceFloat) return false;
    double a = 0, b = 0;
    const TFormatSettings& fs = UserFormatSettings();
    const bool ra = TryStrToFloat(WinFltToPasFlt(AVal, fs), a, '.');
    const bool rb = TryStrToFloat(WinFltToPasFlt(AVgl, fs), b, '.');
    return ra && rb && std::abs(a - b) <= 0.00001;
}

// Counts terminators, so "a;b;" has 2 items but "a;b" has 1.
int32_t GridItemCount(std::string_view itms) { return static_cast<int32_t>(std::count(itms.begin(), itms.end(), ';')); }

namespace mv_gridstyle_detail {

bool GridTimeReads(const std::string& t)
{
    TDateTime dt = 0;
    return TryStrToDateTime(t, UserFormatSettings(), dt);
}

} // namespace mv_gridstyle_detail

bool NormaliseGridEntry(TMviCellType typ, std::string_view text, double min, double max, std::string& out)
{
    if (!ParaTextIsLineSafe(text)) return false;
    const std::string t = Trim(text);
    switch (typ) {
    case ceInte:
    case ceFloat: {
        double v = 0;
        // A text containing CDot is read with CDot as the decimal separator, any other with the
        // user's settings, so both spellings are accepted.
        const bool reads = t.find(CDot) != std::string::npos ? TryStrToFloat(t, v, CDot)
                                                              : TryStrToFloat(t, v, UserFormatSettings());
        if (!reads) return false;
        out = KonvertNumeri(t, min, max);
        return true;
    }
    case ceHexa:
        out = KonvertHexa(t);
        // "NC" marks text that is not hexadecimal. By then out is already overwritten, so a caller
        // must not use it after false.
        return out != "NC";
    case ceZeit:
        if (!mv_gridstyle_detail::GridTimeReads(t)) return false;
        out = KonvertTime(t);
        return true;
    default: out = std::string(text); return true;
    }
}

TMvChnCls* TChnList::NewTblItem(int32_t ID, bool Noty, std::string_view SymTrmTyp)
{
    // The limit is tested before the lookup, so a full list returns nullptr even for a known ID.
    // FMaxCount starts at 0, hence SetMaxCount must come before the first insertion.
    if (Count() >= FMaxCount) return nullptr;
    int32_t ind = 0;
    if (FindID(ID, ind)) return FItems[static_cast<size_t>(ind)].get();
    auto c = std::make_unique<TMvChnCls>();
    std::string s(SymTrmTyp);
    c->ID = ID;
    c->Sym = CheckItem(Trim(ExtractToChar(s, CSepa)), CEmpty);
    c->Trm = CheckItem(Trim(ExtractToChar(s, CSepa)), CEmpty);
    c->Typ = GetMvValTypTyp(Trim(s));
    c->Disp = fmt::format("[{}]: {}/{} [{}]", ID, c->Sym, c->Trm, c->GetValTypNam());
    // Taken before the move empties c. The list owns the channel; the pointer survives later
    // insertions, since just the unique_ptr moves, and ends with DelTblItem or Clear.
    TMvChnCls* p = c.get();
    FItems.insert(FItems.begin() + ind, std::move(c));
    if (Noty && OnListChange) OnListChange(*this);
    return p;
}

void TChnList::DelTblItem(int32_t ID, bool Noty)
{
    int32_t ind = 0;
    if (!FindID(ID, ind)) return;
    FItems.erase(FItems.begin() + ind);
    if (Noty && OnListChange) OnListChange(*this);
}

bool TChnList::FindID(int32_t ID, int32_t& Ind) const
{
    // On a miss Ind is the insertion position: with IDs 3 and 7, looking for 5 gives Ind 1 and
    // false.
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), ID,
                                     [](const std::unique_ptr<TMvChnCls>& c, int32_t id) { return c->ID < id; });
    Ind = static_cast<int32_t>(it - FItems.begin());
    return it != FItems.end() && (*it)->ID == ID;
}

int32_t TChnList::CalculateMemory() const
{
    int32_t sum = 0;
    for (const auto& c : FItems) sum += CMviValLen[c->Typ];
    return sum;
}

void* TChnList::GetTable(int32_t Ind) const
{
    return Ind >= 0 && Ind < TblRecCnt() ? FTblRec[static_cast<size_t>(Ind)] : nullptr;
}

} // namespace mv
