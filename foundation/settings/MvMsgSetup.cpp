/*
 * Holds the binary status messages of the stations, turns them into text and back, and puts
 * voltage-level events into printable order. A message enters as a text line, as a template or as
 * an exchange record, and each way ends in Append, which counts its flags before the list takes
 * ownership. SetRecMsg changes an item in place and moves the same counters by the difference.
 * FindStatBit bisects, so the items must already stand in station and bit order when it is called.
 */
#include "MvMsgSetup.h"

#include "MvGlobalProgInfo.h"
#include "MvSettingStr.h"

#include <fmt/printf.h>

#include <algorithm>
#include <climits>

namespace mv {

namespace {
// Has to pass before the numbers are narrowed to their unsigned fields: bit 256 would wrap to 0,
// and colour -1 would become 4294967295.
bool ValidFields(int32_t bitNum, int32_t colNum)
{
    return bitNum >= 0 && bitNum <= 255 && colNum >= 0;
}
} // namespace

TColor TMsgSetup::GetColor() const
{
    // Capped before the cast, so that a colour number above INT32_MAX does not turn negative.
    return GetColorCurve(FGlobal, int32_t(std::min<uint32_t>(ColNum, INT32_MAX)), 0);
}

std::string TMsgSetup::BinFileItm() const
{
    return "BIN_" + std::to_string(BitNum);
}

std::string TMsgSetup::GetMsgState(TUInt16BitSet Pattern) const
{
    // Bits 16 to 255 can be stored but have no place in the 16-bit pattern; they show the text for
    // a clear bit, and Contains is not asked about them.
    return (BitNum < 16 && Pattern.Contains(BitNum)) ? MsgState[1] : MsgState[0];
}

std::string TMsgSetup::GetMsgText(TUInt16BitSet Pattern) const
{
    return fmt::sprintf("%s: %s", CheckItem(Design, sym), GetMsgState(Pattern));
}

std::string TMsgSetup::GetMsgText(int32_t State) const
{
    return fmt::sprintf("%s: %s", CheckItem(Design, sym), MsgState[State == 1 ? 1 : 0]);
}

std::string TMsgSetup::MsgRecToStr() const
{
    // The field order is the one AddBinMsgFromStr cuts in; OnLn and OutXY are not part of the
    // line.
    return fmt::sprintf("%s;%d;%d;%s;%s;%s;%s;%d", StatID, int(BitNum), InUse ? 1 : 0, sym, Design, MsgState[0],
                        MsgState[1], ColNum);
}

void TMsgSetupLst::FreeItems()
{
    FOnlNum = 0;
    FUseNum = 0;
    TMyItemList<TMsgSetup>::FreeItems();
}

TMsgSetup* TMsgSetupLst::Append(std::unique_ptr<TMsgSetup> Item)
{
    // The flags are read before the move, because Item is empty afterwards.
    FUseNum += Item->InUse ? 1 : 0;
    FOnlNum += Item->OnLn ? 1 : 0;
    return Add(std::move(Item));
}

TMsgSetup* TMsgSetupLst::AddBinMsgFromStr(std::string_view Line)
{
    std::string s(Line);
    auto m = std::make_unique<TMsgSetup>();
    m->StatID = TxtFromStr(s, "");
    // Bit and colour stay 32-bit signed until ValidFields has seen them. Each reader cuts its
    // field off the front of s, so the order of these statements is the line format.
    const int32_t bit = IntFromStr(s, 0);
    m->InUse = BoolFromStr(s, true);
    m->sym = TxtFromStr(s, "");
    m->Design = TxtFromStr(s, "");
    m->MsgState[0] = TxtFromStr(s, "");
    m->MsgState[1] = TxtFromStr(s, "");
    const int32_t col = IntFromStr(s, 0);
    if (!ValidFields(bit, col))
        return nullptr;
    m->BitNum = uint8_t(bit);
    m->ColNum = uint32_t(col);
    m->OnLn = false;
    return Append(std::move(m));
}

TMsgSetup* TMsgSetupLst::AddBinMsg(const TMsgSetup& Tmpl)
{
    auto m = std::make_unique<TMsgSetup>();
    m->StatID = Tmpl.StatID;
    m->BitNum = Tmpl.BitNum;
    m->InUse = Tmpl.InUse;
    m->sym = Tmpl.sym;
    m->Design = Tmpl.Design;
    m->MsgState = Tmpl.MsgState;
    m->ColNum = Tmpl.ColNum;
    return Append(std::move(m));
}

TMsgSetup* TMsgSetupLst::AddExcMsg(const TMsgExchange& Exc, int32_t& Idx)
{
    Idx = -1;
    if (!ValidFields(Exc.Short.BitNum, Exc.Short.ColNum))
        return nullptr;
    auto m = std::make_unique<TMsgSetup>();
    m->StatID = Exc.StatID;
    m->BitNum = uint8_t(Exc.Short.BitNum);
    m->InUse = Exc.Short.InUse;
    m->OnLn = Exc.Short.OnLn;
    m->ColNum = uint32_t(Exc.Short.ColNum);
    m->sym = Exc.Short.Symb;
    m->Design = Exc.Short.Design;
    m->MsgState = Exc.MsgState;
    m->OutXY = Exc.OutXY;
    TMsgSetup* p = Append(std::move(m));
    // Taken after Append, when the new item is already counted.
    Idx = Count() - 1;
    return p;
}

bool TMsgSetupLst::SetRecMsg(TMsgSetup& Item, const TMsgExchange& Exc)
{
    if (!ValidFields(Exc.Short.BitNum, Exc.Short.ColNum))
        return false;
    // Both comparisons need the old flags and so run before the fields are overwritten; going from
    // in use to not in use lowers FUseNum by 1, an unchanged flag leaves it.
    if (Item.InUse != Exc.Short.InUse)
        FUseNum += Exc.Short.InUse ? 1 : -1;
    if (Item.OnLn != Exc.Short.OnLn)
        FOnlNum += Exc.Short.OnLn ? 1 : -1;
    Item.StatID = Exc.StatID;
    Item.BitNum = uint8_t(Exc.Short.BitNum);
    Item.InUse = Exc.Short.InUse;
    Item.OnLn = Exc.Short.OnLn;
    Item.ColNum = uint32_t(Exc.Short.ColNum);
    Item.Design = Exc.Short.Design;
    Item.MsgState = Exc.MsgState;
    Item.OutXY = Exc.OutXY;
    return true;
}

bool TMsgSetupLst::FindStatBit(std::string_view Station, uint8_t Bit, int32_t& Idx) const
{
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const TMsgSetup& m = *FItems[size_t(mid)];
        int32_t c = CompareText(m.StatID, Station);
        if (c == 0)
            c = int32_t(m.BitNum) - int32_t(Bit);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A hit does not end the search but moves on to the left, so lo stops at the first
            // equal item. With bits 3, 5, 5, 7 of one station, bit 5 gives Idx 1 and true, bit 6
            // gives Idx 3 and false.
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    Idx = lo;
    return found;
}

uint32_t TMsgSetupLst::GetSelItems() const
{
    uint32_t sel = 0;
    // The mask has 32 bits, so later items are not reported; items 0 and 2 in use give 5.
    for (int i = 0; i < std::min(Count(), 32); ++i)
        if (FItems[size_t(i)]->InUse)
            sel |= uint32_t(1) << i;
    return sel;
}

uint32_t TMsgSetupLst::GetBinColNum(int32_t Idx) const
{
    const TMsgSetup* m = Items(Idx);
    return m ? m->ColNum : 0;
}

void TVoltLevelCls::ClearLists()
{
    FVoltLevelLst.clear();
    FEvtStrLst.clear();
}

void TVoltLevelCls::SortVoltLevel()
{
    std::sort(FVoltLevelLst.begin(), FVoltLevelLst.end(), [](const TVoltLevelRec& a, const TVoltLevelRec& b) {
        if (a.vl != b.vl)
            return a.vl < b.vl;
        if (const int32_t c = CompareText(a.Plant, b.Plant))
            return c < 0;
        if (const int32_t c = CompareText(a.StatID, b.StatID))
            return c < 0;
        if (a.TS != b.TS)
            return a.TS < b.TS;
        return a.ph < b.ph;
    });
    // Lines are added behind those already there, so ClearLists has to come before the lists are
    // filled anew.
    for (const TVoltLevelRec& r : FVoltLevelLst)
        FEvtStrLst.push_back({r.GetLstStr(), r.vl});
}

} // namespace mv
