// Set-up of the binary status messages of the stations, and the voltage-level event list.
#pragma once

#include "MvGlobalInfo.h"
#include "MvSettingRecs.h"
#include "MyItemList.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// One status message: one bit of a station's binary input word.
struct TMsgSetup
{
    std::string StatID;
    uint8_t BitNum = 0;          // 0..15 carry state texts
    bool InUse = false;
    bool OnLn = false;
    uint32_t ColNum = 0;         // curve colour number
    TPoint OutXY;
    std::string sym;
    std::string Design;
    std::array<std::string, 2> MsgState;   // bit clear, bit set

    TColor GetColor() const;                               // curve colour of the current style
    std::string BinFileItm() const;                        // "BIN_<bit>"
    std::string GetMsgText(TUInt16BitSet Pattern) const;   // "<name>: <state text>"
    std::string GetMsgText(int32_t State) const;
    std::string GetMsgState(TUInt16BitSet Pattern) const;
    std::string MsgRecToStr() const;
};

struct TBinShort
{
    std::string Symb;
    std::string Design;
    int32_t BitNum = 0;
    int32_t ColNum = 0;
    bool InUse = false;
    bool OnLn = false;
};

struct TMsgExchange
{
    TBinShort Short;
    TPoint OutXY;
    std::string StatID;
    std::array<std::string, 2> MsgState;
};

// The set-ups of all stations, ordered by station and bit, with the numbers in use and online.
class TMsgSetupLst : public TMyItemList<TMsgSetup>
{
public:
    int32_t FOnlNum = 0;
    int32_t FUseNum = 0;

    void FreeItems() override;
    // A line of MsgRecToStr; nullptr when a field is out of range (bit beyond 255, negative colour).
    TMsgSetup* AddBinMsgFromStr(std::string_view Line);
    TMsgSetup* AddBinMsg(const TMsgSetup& Tmpl);
    // nullptr and Idx -1 when a field is out of range.
    TMsgSetup* AddExcMsg(const TMsgExchange& Exc, int32_t& Idx);
    // Overwrites the item from the exchange record, keeping its symbol; false when out of range.
    bool SetRecMsg(TMsgSetup& Item, const TMsgExchange& Exc);
    // Bisection by station (CompareText) and bit; Idx is the first equal item or the insert position.
    bool FindStatBit(std::string_view Station, uint8_t Bit, int32_t& Idx) const;
    uint32_t GetSelItems() const;
    uint32_t GetBinColNum(int32_t Idx) const;

private:
    TMsgSetup* Append(std::unique_ptr<TMsgSetup> Item);
};

// A line of the event list with the voltage level it belongs to.
struct TEvtStrLine
{
    std::string Str;
    TVoltLevel vl = vlLV;
};

class TVoltLevelCls
{
public:
    std::vector<TVoltLevelRec> FVoltLevelLst;
    std::vector<TEvtStrLine> FEvtStrLst;

    void ClearLists();
    // Sorts by level, plant, station, time and phase, then appends one line per record.
    void SortVoltLevel();
};

} // namespace mv
