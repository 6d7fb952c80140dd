// The memory overview of an older device: one row per memory class with its region drawn as a
// bar over the whole data memory (or, in text mode, a table of its numbers), a sum bar, the
// device's LEDs, relays and digital inputs, and a status line. The graph does not talk to the
// device: it builds the command scripts, hands them to its owner and is given the answers back,
// one per command line (kinds in the second field of each line, see MviGraphMemoryCmds.cpp).
#pragma once

#include "MviGraphControl.h"
#include "MviGraphMemClass.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIcon;
class QMenu;

namespace mv {

class TConfVirtuVer;
class TMviConvertHex;

// The owner sends ACmd to the device and, with ReRead, reads the memory again afterwards.
using TMemoryAction = std::function<void(TSender Sen, const std::string& ACmd, bool ReRead)>;
using TGetMemSize = std::function<void(TSender Sender, TMemShortLst& TMemLst)>;
using TMaxMemory = std::array<uint32_t, EnumCount<TDataClass>>;

inline constexpr TDataClsSet CMvLeitSet = {mv_3sL_1, mv_10mL_1, mv_3sL_2, mv_10mL_2};
inline constexpr TDataClsSet CMvDayEvtSet = {mv_Day_1, mv_Evt_1, mv_Day_2, mv_Evt_2};
inline constexpr uint32_t CMvMemSizeDef = 0xA0000;
inline constexpr uint32_t CMvMemSizeBig = 0x340000;

// Entries of the class menu: image index and caption; the entry's tag is its index.
struct TMemoryMenuItem {
    int Image;
    const char* Caption;
};
inline constexpr std::array<TMemoryMenuItem, 7> CMemoryMenu = {{
    {74, "Start/Stopp Aufzeichung"},
    {53, "Start/Stopp Statistik"},
    {-1, "Umschaltung Aufzeichnungsmodus (linar/umlaufend)"},
    {-1, "-"},
    {6, "Daten der Datenklasse löschen"},
    {-1, "Daten löschen (inklusive Hintergrundspeicher)"},
    {5, "Freigabe Datenklasse-Speicher"},
}};

class TMviGraphMemory : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphMemory(QWidget* AOwner = nullptr);
    ~TMviGraphMemory() override;

    std::string GetPrintStr() override;
    std::string GeneHint() override;
    void SetMvVirtuVer(TVirtuVer VV) override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void WriteToIni(TMvIniFile& MI) override;
    void ReadFromIni(TMvIniFile& MI) override;
    void GraphicToPrinter() override;

    // --- memory classes
    bool SetMemory(TVirtuVer VV, int32_t ID, TDataClass Cls, uint32_t Start, uint32_t Size);
    void CalculateMemFree();
    uint32_t GetMaxFreeSize();
    TMaxMemory GetMaxMemory() const { return FMaxMemory; }
    void ShowCalculated();
    std::string GetStatusLine();
    int32_t GetMemCount() const { return FMemLst.Count(); }

    // --- command scripts (lines "handle;kind;text" joined by CR LF)
    std::string GetReadMemRec();
    std::string GetReadLEDState();
    std::string GetReadMemCls(TDataClass Cls);
    std::string GetReadMemCmd();
    std::string GetDelMemCmd();
    std::string GetTrgBus(TMvBusBar BB);
    std::string GetStatEvlBus(TMvBusBar BB);
    // Actions of the class menu on FMemCls; each hands its script to OnGetFlags.
    void SwitchStopClass();
    void SwitchStatistic();
    void SwitchRecordMode();
    void ClearClass(bool WithBack);
    void DropClass();
    // The device number of a class on this graph's variant; 0 or less when it has none.
    int32_t ClassID(TDataClass Cls) const;

    // --- answers
    void SetUpdateTime(const std::string& Ans);
    void SetUCEvl1(const std::string& Ans);
    void SetUCEvl2(const std::string& Ans);
    void SetMviCycPhr(const std::string& Ans);
    void SetRelayStatus(const std::string& Ans);
    void SetMemValue(const std::string& Ans);
    void SetFillSize(TDataClass Cls, const std::string& Ans);
    void SetBackMem(TDataClass Cls, const std::string& Ans);
    void SetRunRec(const std::string& Ans);
    void SetConfRec(TDataClass Cls, const std::string& Ans);
    void SetLEDFlags(const std::string& Ans, int32_t Nr);
    void SetRelFlags(const std::string& Ans, int32_t Nr);

    void MouseUpPoint(TSender Sender, const TPoint& Pnt);
    // Runs the class-menu action of that tag on FMemCls (what a click on the entry does).
    void RunMenuAction(int Tag);

    // --- properties
    TMemoryAction OnGetFlags;
    TGetMemSize OnGetMemSize;  // kept for the owner; the graph does not call it
    // Asks before an LED or relay is reset; unset, the confirmation dialog asks.
    std::function<bool(const std::string& Question)> OnConfirmReset;
    bool LedDisp() const { return FLedNewDisp; }
    void SetLedDisp(bool v) { FLedNewDisp = v; }
    bool Graphic() const { return FGraphic; }
    void SetGraphic(bool v);
    TColor ColMem() const { return FColMem; }
    void SetColMem(TColor v) { ChangeColor(FColMem, v); }
    TColor ColFree() const { return FColFree; }
    void SetColFree(TColor v) { ChangeColor(FColFree, v); }
    int32_t BinCnt() const { return FBinCnt; }
    void SetBinCnt(int32_t v) { FBinCnt = std::clamp(v, 0, 16); }
    int32_t RelCnt() const { return FRelCnt; }
    void SetRelCnt(int32_t v) { FRelCnt = std::clamp(v, 0, 16); }
    uint32_t MemSize() const { return FMemSize; }
    void SetMemSize(uint32_t v) { FMemSize = v; }
    int32_t MemCount() const { return GetMemCount(); }
    std::string ReadMemCmd() { return GetReadMemCmd(); }
    std::string ReadLedCmd() { return GetReadLEDState(); }
    std::string DelMemCmd() { return GetDelMemCmd(); }
    void SetImage(const std::vector<QIcon>* Images);
    QMenu* ClassMenu() const { return FPopCls.get(); }

    // --- state the answers fill (read by the owner and its tests)
    TMemList FMemLst;
    TMemShortLst FShortMemLst;  // planned layout, filled by the owner
    TMemClass* FMemCls = nullptr;  // class of the last popup; valid while the list is unchanged
    std::array<TLEDStatus, 6> FLEDStat{};
    std::array<TBinStatus, 16> FBINStat{};
    std::array<TLEDColor, 16> FRelStat{};
    TDateTime FLastUpdate = 0;
    uint16_t FMviHandle = 0;
    float FUC1 = 0, FUC2 = 0;
    int32_t FLT1 = 0, FLT2 = 0;
    bool FEvl1 = false, FEvl2 = false;
    int32_t FmviCycPhr = 6;
    bool FLocalRead = false;
    QRect FLEDRec, FRelRec, FBinRec;

private:
    void DrawIndicators(TMvCanvas& Can, const QRect& RR, int32_t y, int32_t c, int32_t h);
    void DrawSumBar(TMvCanvas& Can, int32_t x, int32_t y, int32_t w, int32_t hb);
    void DrawClassBar(TMvCanvas& Can, const TMemClass& MC, int32_t x, int32_t y, int32_t w, int32_t hb);
    void DrawClassText(TMvCanvas& Can, const TMemClass& MC, int32_t x0, int32_t y, int32_t c, int32_t a);
    void DrawDropButton(TMvCanvas& Can, const QRect& R, const QString& Label, int32_t c, int32_t h);
    QString ClassLabel(const TMemClass& MC) const;
    void ResetElement(bool Led, const QRect& Group, int32_t Parts, int32_t Idx);
    void SetMvMeld(const std::string& Ans, const char* Word, int32_t Nr);
    void SetUCEvl(const std::string& Ans, float& UC, int32_t& LT, bool& Evl);
    void RunScript(const std::string& Cmd, bool ReRead);

    bool FLedNewDisp = false;
    bool FGraphic = true;
    TColor FColMem, FColFree;
    int32_t FBinCnt = 0, FRelCnt = 0;
    TMaxMemory FMaxMemory{};
    std::unique_ptr<TConfVirtuVer> FConfVirtuVer;
    std::unique_ptr<TMviConvertHex> FMviConvert;
    uint32_t FMemSize = CMvMemSizeDef;
    std::unique_ptr<QMenu> FPopCls;
};

} // namespace mv
