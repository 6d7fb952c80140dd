// The cell styles of the parameter grids, the normalising of typed entries, and the channel list
// that the measurand grids fill.
#pragma once

#include "MviParaBase.h"
#include "MvBitSets.h"
#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TMviCellType, uint8_t, ceChar, ceInte, ceFloat, ceHexa, ceZeit, ceLst, ceLstIni, ceFlank, ceHake, ceHakTxt,
        ceDefCol, ceRdOnly, ceLink, ceStatCol, ceLstNum, ceLstChk, ceCallback, ceActBtn, ceSelBtn, ceLstBtn, ceEdit);
using TMviCellTypeSet = TSet<TMviCellType, 21>;

inline constexpr TMviCellTypeSet CCellLock = {ceRdOnly, ceCallback, ceActBtn, ceSelBtn, ceEdit};
inline constexpr TMviCellTypeSet CLstBtn = {ceLst, ceLstIni, ceLstNum, ceLstChk, ceSelBtn, ceLstBtn};
inline constexpr TMviCellTypeSet CListTypes = {ceLst, ceLstIni, ceLstNum, ceLstChk};

struct TMviGridStyle {
    std::string Val;   // reference values, one ";"-field per cell of the style
    std::string Itms;  // list items, each followed by ";"
    std::string Msk;
    int32_t Color = 0;
    int32_t RefCol = 0;
    int32_t Len = 12;
    int32_t Wid = 10;
    int32_t OffSet = 0;
    float Fact = 0;
    float Min = 0, Max = 0;
    bool SysReset = false;
    TMviCellType Typ = ceChar;

    // "Min..Max" with "." decimals; Min 0 and Max 10 for what does not read.
    void ConvertMinMax(std::string_view ss);
    // The first ";"-field as the ordinal of the type (outside 0..20: ceChar).
    void ConvertCellType(std::string_view ss);
    std::string GetCellTypStr() const { return std::string(EnumWord(Typ, "ce")); }
};
using PMviGridStyle = TMviGridStyle*;

// The style every cell of a grid without column styles has.
TMviGridStyle CMviGridStyle();

struct TMviGridColStyle {
    TMviGridStyle Basic;
    TByteSet Filter;
    bool BinL = false;
    std::string IniNam;
    std::string Quantity;
    std::string IniSec;
    TCMDRec CMD;
};
TMviGridColStyle CMviGridColStyle();

MV_ENUM(TEditBtn, uint8_t, edAdd, edDel, edUp, edDown);
using TEditBtnSet = TSet<TEditBtn, 4>;

// Equal ignoring the case of A to Z, or, for whole and decimal numbers, the same number.
bool EqualCellValue(std::string_view AVal, std::string_view AVgl, TMviCellType Typ);
// The edit mask of a typed text cell of `len` characters; empty for the other types.
std::string GridTypeMask(TMviCellType typ, int32_t len);
// Number of items of a list text (its ";" count).
int32_t GridItemCount(std::string_view itms);

// Normalises an entry of a typed cell. False when the entry is no value of its type (a number,
// hexadecimal or time cell that does not read, any cell with a control character): the caller
// keeps the old text and reports.
bool NormaliseGridEntry(TMviCellType typ, std::string_view text, double min, double max, std::string& out);

// One chosen measured quantity.
struct TMvChnCls {
    int32_t ID = 0;
    std::string Sym;
    std::string Trm;
    std::string Disp;
    TMvValTyp Typ = vtUnknown;
    std::string GetValTypNam() const { return GetMvValTypNam(Typ); }
};

// The chosen quantities, sorted by ID without duplicates; table records the host fills beside.
class TChnList {
public:
    std::function<void(TChnList& sender)> OnListChange;
    void SetMaxCount(int32_t v) { FMaxCount = v; }

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const TMvChnCls& operator[](int32_t i) const { return *FItems.at(static_cast<size_t>(i)); }
    // Nothing at MaxCount; the existing channel for a known ID (no event).
    TMvChnCls* NewTblItem(int32_t ID, bool Noty, std::string_view SymTrmTyp);
    void DelTblItem(int32_t ID, bool Noty);
    bool FindID(int32_t ID, int32_t& Ind) const;
    int32_t CalculateMemory() const;
    void AddNewPtr(void* p) { FTblRec.push_back(p); }
    void* GetTable(int32_t Ind) const;
    int32_t TblRecCnt() const { return static_cast<int32_t>(FTblRec.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TMvChnCls>> FItems;
    std::vector<void*> FTblRec;  // not owned
    int32_t FMaxCount = 0;
};

} // namespace mv
