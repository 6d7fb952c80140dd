// What the station desk's items share: the enumerations whose names are the desk's INI keys, the
// record that places and captions every desk item, a tile's online bar record and the lists of a
// tile's value setups with their ";"-separated setting texts. User-interface thread only.
#pragma once

#include "MviGraphTimer.h"

#include "MvEnumWords.h"
#include "MvSet.h"
#include "SysFktsTypes.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace mv {

class TStringList;

// clang-format off
MV_ENUM(TDeskItem, uint8_t, diDummy, diSheet, diScroll, diGroup, diStation);
MV_ENUM(TOnlAlert, uint8_t, alOff, alLower, alUpper, alBoth);
MV_ENUM(TAlertCol, uint8_t, alTmOut, alNoData, alViolBG, alLimLow, alLimUpp);
MV_ENUM(TPropStat, uint8_t,
    prIndex, prAlign, prPosition, prWindowState, prCaption, prDevice, prOffline, prIPCommu, prMiniDisp,
    prGrpDisp, prGrpStretch, prGrpStatus, prKennung, prVersion, prBut1, prBut2, prHost, prPort,
    prSoundQuit, prRunRec, prBoxFont, prBGColor, prTOut10min, prDialModem, prDialNumber, prDialCommand,
    prOnlEnable, prOnlSepa, prOnline3D, prVirtEnable, prOffEnable, prNovaOper, prComment, prFile, prRevison);
MV_ENUM(TCompaProp, uint8_t,
    prOnlSym, prOnlDisp, prOnlGrp, prOnlUnit, prOnlScale, prOnlBasUnt, prOnlAftPnt, prOnlColor, prOnlColSpc,
    prOnlLimLow, prOnlLimUpp, prOnlAlert, prOnlSign, prOnlVirtu, prOnlPanel, prVirtStaSym, prVirtDisp,
    prVirtBasUnt, prVirtUnt, prVirtScale, prVirtAftPnt, prVirtColor, prVirtColSpc, prVirtLimLow,
    prVirtLimUpp, prOffSym, prOffDisp, prOffGrp, prOffBasUnt, prOffUnt, prOffScale, prOffAftPnt,
    prOffColor, prOffColSpc, prOffLow, prOffUpp, prOffVirtTbl);
// clang-format on

std::string GetDeskItemNam(TDeskItem v);
TDeskItem GetDeskItemTyp(std::string_view Name);
std::string GetPropStatNam(TPropStat v);
std::string GetCompaProp(TCompaProp v);
std::string GetOnlAlertNam(TOnlAlert v);
TOnlAlert GetOnlAlertTyp(std::string_view Name);
std::string GetAlertColNam(TAlertCol v);

enum class TCtrlAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Places and captions one desk item (tile, group box, scroll box).
struct TBasicRec {
    int32_t Idx = 0;
    int32_t TOut10min = 0;
    TColor BGCol = clWhite;
    std::string Caption;
    std::string FontStr;
    std::string Comment;
    bool GrpStretch = false;
    bool GrpDisp = false;
    bool GrpStatus = false;
    TCtrlAlign Algn = TCtrlAlign::alNone;
    TRect Posi{};
};
inline const TBasicRec CBasicRec{};

// The record of a group or scroll box as the device INI file FN gives it (section Sct + Val.Idx).
TBasicRec LoadMvGroupSetup(const std::string& FN, const std::string& Sct, const TBasicRec& Val);

// A tile's online bar display.
struct TOnline3DRec {
    bool Act = false;
    bool MinMax = false;
    std::string Sym, Disp, Unt;
    TBaseUnit ba = baMilli;
    float Low = 0, Nomi = 0, Upp = 0;
    uint8_t SchemeCol = 0;
    int8_t BarLen = 0;
    TColor BarCol = 0;
    std::array<TColor, 3> BarCols{};

    std::string RecToStr() const;
    void StrToRec(std::string Text);
    std::string RecToDisp() const;
};

// Archive value setups sorted by group, station and display name (case ignored).
class TValSetupLst : public TMyItemList<TValSetupCls> {
public:
    ~TValSetupLst() override { FreeItems(); }
    int32_t CompareKey(int Idx, std::string_view Key) const override;

    static std::string MakeKey(const std::string& Grp, const std::string& Sta, const std::string& Sym);
    // The new setup, or none when one with the same key is there.
    TValSetupCls* AddValSetup(const std::string& Sym, const std::string& Disp, const std::string& Grp,
                              const std::string& Unt, const std::string& Formula, TPoint XY, bool BasAut,
                              TBaseUnit BasUnt, bool LogScl, TAftPoint DecPnt, int32_t ColNum, TColor ColSpc,
                              float LowLim, float UppLim, const std::string& ArcSym, const std::string& ArcTbl);
    void SetSetupStr(int Idx, std::string Text);
    std::string GetSetupStr(int Idx) const;
    void GetSetupLst(TStringList& Lines) const;
};

// An online value with its alert limits.
class TOnlSetupCls : public TValSetupCls {
public:
    TOnlAlert Alert = alOff;
    float SigVal = 0;
    bool ShowPan = false;
    bool VirOnl = false;
    float CurVal = 0;

    bool ValInRange() const;
    TColor ValColor(TColor ColDef, TColor ColLow, TColor ColUpp) const;
    std::string ValueAsStr();
    std::string SetupAsStr() const;
    void SetSetupStr(std::string& Txt) override;
    std::string GetSetupStr() const override;
};

// Online setups in insertion order; GeneSQLSymbStr builds the select list of the online query.
class TOnlSetupLst : public TMyItemList<TOnlSetupCls> {
public:
    ~TOnlSetupLst() override { FreeItems(); }
    int32_t CompareKey(int, std::string_view) const override { return -1; }

    void SetSetupStr(int Idx, std::string Text);
    std::string GetSetupStr(int Idx) const;
    void GetSetupLst(TStringList& Lines) const;
    // Column list "<expr> as O1,<expr> as O2,..." (each expression checked, see DeskSymbolExpr),
    // the panel count and the set of setups that feed virtual channels. A setup whose symbol or
    // formula is refused gives "NULL as On", so the column numbers stay in step.
    void GeneSQLSymbStr();
    // As GeneSQLSymbStr, with the symbols checked against the online table's real columns.
    void GeneSQLSymbStr(const std::vector<std::string>& Columns);

    TColor FColUpp = 0, FColLow = 0;
    const std::string& SQLSymb() const { return FSQLSymb; }
    int32_t OnlCnt() const { return FOnlCnt; }
    const std::bitset<256>& OnlVirtu() const { return FOnlVirtu; }
    // How many setups the last GeneSQLSymbStr refused.
    int32_t Refused() const { return FRefused; }

private:
    std::string FSQLSymb;
    int32_t FOnlCnt = 0;
    std::bitset<256> FOnlVirtu;
    int32_t FRefused = 0;
};

class TMvGraphStationData;

// A virtual channel that takes its values from another tile.
class TVirSetupCls : public TValSetupCls {
public:
    std::string StatSym;
    int32_t FldIdx = 0;
    TMvGraphStationData* GSSrc = nullptr;  // borrowed

    void SetSetupStr(std::string& Txt) override;
    std::string GetSetupStr() const override;
};

class TVirtSetupLst : public TMyItemList<TVirSetupCls> {
public:
    ~TVirtSetupLst() override { FreeItems(); }
    int32_t CompareKey(int Idx, std::string_view Key) const override;

    TVirSetupCls* AddVirtuChn(TMvGraphStationData* GS, const std::string& StatID, const std::string& Sym,
                              const std::string& Disp, const std::string& Unt, int32_t ColNum, TColor ColSpc,
                              bool BasAut, TBaseUnit BasUnt, TAftPoint DecPnt, float LimLow, float LimUpp,
                              int32_t Idx);
    void RemoveByStat(const std::string& StaID);
    std::string GetSymbols() const;
    std::string GetSetupStr(int Idx) const;
    // Virtual channels come only from AddVirtuChn.
    void SetSetupStr(int, const std::string&) {}
};

// The expression a setup's symbol or formula stands for in a select list: a column name (quoted
// as identifier) or a formula of +, -, *, /, brackets, numbers and column names. Empty when the
// text is no such expression or names a column outside Columns (when Columns is not empty).
std::string DeskSymbolExpr(const std::string& Text, const std::vector<std::string>& Columns);

}  // namespace mv
