// The online display panel: the live values of an older device as a value table, a vector
// diagram, harmonic and interharmonic bars or the harmonic load flow. The host fills its records
// and hands it the device's answer texts; the panel parses them, paints them and gives back its
// date and reference texts and a clipboard table. User-interface thread only.
#pragma once

#include "MviGraphControl.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TShowKind, uint8_t, shDefault, shVecUI, shVec_U2, shLoadFlow, shHrmULE, shHrmULL, shHrmULE_U2,
        shHrmULL_U2, shHrmIL, shIHrmULE, shIHrmULL, shIHrmULE_U2, shIHrmULL_U2, shIHrmIL);
using TShowKindSet = TSet<TShowKind>;
MV_ENUM(TShwPanel, uint8_t, colDum, colMain, colVolt, colCurr, colPwr, colTHD, colHrmU, colHrmI, colAngle);
using TShwPanelSet = TSet<TShwPanel, 16>;

struct TValRec {
    std::string Sym, VV, Unt;
    TMvValGrp GrpTyp = valunknown;
    TBaseUnit BasUnt = ba_;
    bool AutUnt = false;
    bool Tag = false;
    TShwPanel ColNum = colDum;
    std::string GetFullLine() const;
};

using TAllHarms = std::array<float, 51>;  // by order 0..50 (interharmonics: n holds n + 0.5)

struct TLoadFlow {
    std::array<float, 3> Volt{}, Curr{}, Angle{};
};

struct TVectVal {
    float Magn = 0, Angle = 0;
};

inline constexpr std::array<const char*, 10> CVecSym = {"U1E", "U2E", "U3E", "UNE", "U12",
                                                        "U23", "U31", "I1",  "I2",  "I3"};
inline constexpr std::array<TColor, 7> CVectCol = {0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000,
                                                   0xE0FFFF, 0x90EE90, 0xFF00FF};
inline constexpr std::array<TColor, 2> CMeterFontCol = {0x000000, 0x00FF00};
inline constexpr std::array<TColor, 2> CMeterBrushCol = {clBtnFace, clWindowText};
inline constexpr std::array<const char*, EnumCount<TShwPanel>> CPanalDisp = {
    "", "Netz:", "", "", "Leistung:", "THD-U/I:", "U-Harmonische", "I-Harmonische", "Winkel:"};
// Variants with two voltage systems and no current, and variants that measure currents.
inline const TVirtuVerSet CMviVVUU{mviU2, mviU3};
inline const TVirtuVerSet CMviVVUI{mviI2, mviI3, mviI4, mviS1};
// The load flow covers the orders 1..30 of the variants that measure currents.
inline constexpr int32_t CLoadFlowOrders = 30;

class TMviGraphPanel : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphPanel(QWidget* AOwner = nullptr);
    ~TMviGraphPanel() override;

    // --- records (indexes outside 0..RecLen-1 are ignored) ---
    int32_t GetRecLen() const { return static_cast<int32_t>(FPanVal.size()); }
    void SetRecLen(int32_t n);
    void SetSymAt(int32_t Idx, const std::string& Sym);
    std::string GetSymAt(int32_t Idx) const;
    void SetUntAt(int32_t Idx, const std::string& Unt);
    std::string GetUntAt(int32_t Idx) const;
    void SetBasUntAt(int32_t Idx, TBaseUnit BUnt);
    void SetGroup(int32_t Idx, TMvValGrp Grp);
    void SetValAt(int32_t Idx, const std::string& Val);
    bool GetAutoUnt(int32_t Idx) const;
    const std::vector<TValRec>& Records() const { return FPanVal; }

    // --- display settings ---
    void SetShowKind(TShowKind Val, const std::string& Info);
    TShowKind ShowKind() const { return FShowKind; }
    const std::string& Caption() const { return FCaption; }
    void SetColCount(int32_t n);
    int32_t ColCnt() const { return FColCnt; }
    int32_t ColWidth() const { return FColWidth; }
    void SetColWidth(int32_t n);
    bool FileFlag() const { return FFileFlag; }
    void SetFileFlag(bool b) { FFileFlag = b; }
    bool SelMode() const { return FSelMode; }
    void SetSelMode(bool b);
    bool MeterMode() const { return FMeterMode; }
    void SetMeterMode(bool b);
    std::string GetSelItm() const;
    void SetSelItm(const std::string& Val);
    int32_t SelCnt() const { return FSelCnt; }
    bool VisChange() const { return FVisChange; }

    // --- answer texts of the device ---
    void SetReferenceVal(const std::string& Val);
    void SetHrmLimits(const std::string& Val);
    void SetHarmonic(const std::string& Val);
    void SetVectorDiag(const std::string& Val);
    void SetLoadFlow(const std::string& Val);
    std::string GetRefValues() const;
    std::string GetLoadDate() const;

    // A left-button release at a client point: toggles the record under it in the value table.
    void MouseUpPnt(TSender Sender, QPoint Pnt);

    // --- base control overrides ---
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    std::string GetValueByID(int32_t) override { return {}; }
    void DataToClip() override;
    // The clipboard table as DataToClip puts it there, one entry per line.
    std::vector<std::string> DataToLines() const;

    // --- state read by the painters and the tests ---
    TMvValGrpSet FTMvValGrpSet;
    TShowKind FShowKind = shDefault;
    TShwPanelSet FShwPanSet;
    std::array<int32_t, EnumCount<TShwPanel>> FShwPanCnt{};
    int32_t FShwPanMax = 0;
    bool FSelMode = false;
    bool FFileFlag = false;
    bool FMeterMode = true;
    bool FVisChange = false;
    int32_t FSelCnt = 0;
    int32_t FColCnt = 1;
    int32_t FColWidth = 18;
    int32_t FVisLen = 0;
    int32_t FColWid = 0;
    int32_t FRowHei = 0;
    uint16_t FRowCnt = 0;
    float FRefCur = 0;
    std::array<float, 2> FRefVol{};
    std::array<TAllHarms, 2> FHrmLim{};
    std::array<TAllHarms, 3> FHrmVal{};
    std::string FVectDate;
    std::array<TVectVal, 10> FVectDiag{};
    std::vector<TLoadFlow> FLoadFlow;
    std::array<uint32_t, 3> FLoadDire{};
    float FMaxHrm = 0.2F;
    float FMaxVol = 0, FMaxCur = 0;
    std::vector<TValRec> FPanVal;
    TAlign FAlign = alNone;  // the alignment the last painting asked of the host

    // Interharmonic and current flags of a bar kind.
    static bool IsInterHarm(TShowKind k) { return k >= shIHrmULE && k <= shIHrmIL; }
    static bool IsCurrentBars(TShowKind k) { return k == shHrmIL || k == shIHrmIL; }
    // The full scale of the vector diagram: 1.1 times the largest magnitude rounded up, or the
    // reference when that lies within 25 % of it (or, with ZeroToRef, is not positive).
    static double VecScale(double Largest, double Ref, bool ZeroToRef);

private:
    bool ValidIdx(int32_t Idx) const { return Idx >= 0 && Idx < GetRecLen(); }
    void PaintValueTable(TMvCanvas& Can, const QRect& BaseRect, QSize Sz);
    void PaintVectors(TMvCanvas& Can, const QRect& BaseRect, QSize Sz, int32_t RefIdx);
    void PaintHarmBars(TMvCanvas& Can, const QRect& BaseRect, QSize Sz);
    void PaintLoadFlow(TMvCanvas& Can, const QRect& BaseRect, QSize Sz);
    void Frame3DRaised(TMvCanvas& Can, const QRect& R, int32_t Width);
    int32_t ParentWidth() const;
    int32_t ParentHeight() const;

    std::string FCaption;
};

} // namespace mv
