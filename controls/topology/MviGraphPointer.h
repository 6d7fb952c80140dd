// The phasor diagram of the phase voltages: from the six magnitudes of one moment (three
// phase-to-neutral, three phase-to-phase) it derives the angles through the triangles they form,
// computes the symmetrical components, keeps a ring of past moments and draws the nominal star,
// the measured star, the phase-to-phase triangle, the components on request and a strip of the
// past component magnitudes. A picked past moment is held for ten seconds.
// User-interface thread only.
#pragma once

#include "MviGraphControl.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

enum TKompo : uint8_t { koNull, koMit, koGegen };
using TLeiter = std::array<float, 3>;
using TSymKomp = std::array<float, 3>;
using TPenWidth = int32_t;  // 1..3

struct TZeiger {
    std::complex<double> Cmpl;
    QPoint P1, P2;
};

struct THistory {
    TDateTime DT = 0;  // 0: empty entry
    TLeiter BULN{}, BULL{};
    TSymKomp BSym{};
};

inline constexpr std::array<const char*, 3> CKompoName = {"Null", "Mit", "Gegen"};
inline constexpr std::array<int32_t, 2> CRgnWidth = {5, 15};  // hidden, shown

// A rectangle by its edges; right and bottom excluded.
struct TPtrRgn {
    int32_t L = 0, T = 0, R = 0, B = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= L && x < R && y >= T && y < B; }
};

class TMviGraphPointer : public TMviGraphControl {
    Q_OBJECT
public:
    static constexpr uint32_t CHoldMs = 10000;

    explicit TMviGraphPointer(QWidget* AOwner = nullptr);
    ~TMviGraphPointer() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& BaseRect, bool Print) override;
    void RechneZeiger(TDateTime DT, const TLeiter& BULN, const TLeiter& BULL, bool ToHist);
    void MouseUpPoint(TSender Sender, const TPoint& Pnt);

    // Phasors of one moment; magnitudes of zero or that form no triangle give finite angles
    // (the nominal ones, or a flat triangle) instead of dividing by zero.
    static void CalcPhasors(double PBA, const TLeiter& BULN, const TLeiter& BULL, std::array<std::complex<double>, 3>& Ln,
                            std::array<std::complex<double>, 3>& Ll, std::array<std::complex<double>, 3>& Sy);

    // --- properties ---
    std::string Unt() const { return FUnit; }
    void SetUnt(const std::string& v) { FUnit = v; }
    std::string Tbl() const { return FTbl; }
    void SetTbl(const std::string& v) { FTbl = v; }
    std::string Flds() const { return FFlds; }
    void SetFlds(const std::string& v) { FFlds = v; }
    int32_t Digit() const { return FDigit; }
    void SetDigit(int32_t v) { FDigit = v; }
    int32_t Prec() const { return FPrec; }
    void SetPrec(int32_t v) { FPrec = v; }
    double PBA() const { return FPBA; }
    void SetPBA(double v);
    int32_t GetHistLen() const { return static_cast<int32_t>(FHistory.size()); }
    // Below 1 keeps one entry.
    void SetHistLen(int32_t n);
    TColor ColHistBG() const { return FColHistBG; }
    void SetColHistBG(TColor v) { ChangeColor(FColHistBG, v); }
    TColor ColLN() const { return FColLtN; }
    void SetColLtN(TColor v) { ChangeColor(FColLtN, v); }
    TColor ColLL() const { return FColLtLt; }
    void SetColLtLt(TColor v) { ChangeColor(FColLtLt, v); }
    double GetNominal() const { return std::abs(FNominal[0].Cmpl); }
    void SetNominal(double v);
    TColor ColKompo(TKompo k) const { return FColKompo[k]; }
    void SetColNull(TColor v) { ChangeColor(FColKompo[koNull], v); }
    void SetColMit(TColor v) { ChangeColor(FColKompo[koMit], v); }
    void SetColGegen(TColor v) { ChangeColor(FColKompo[koGegen], v); }
    bool ShowKompo(TKompo k) const { return FShowKompo[k]; }
    void SetShowNull(bool v) { ChangeBool(FShowKompo[koNull], v); }
    void SetShowMit(bool v) { ChangeBool(FShowKompo[koMit], v); }
    void SetShowGegen(bool v) { ChangeBool(FShowKompo[koGegen], v); }
    void ChangeBool(bool& Itm, bool Val);

    // --- state for the host and tests ---
    const std::array<TZeiger, 3>& GetULN() const { return ULN; }
    const std::array<TZeiger, 3>& GetULL() const { return ULL; }
    const std::array<TZeiger, 3>& GetSym() const { return Sym; }
    const std::vector<THistory>& History() const { return FHistory; }
    int32_t HistPtr() const { return FHistPtr; }
    int32_t HistUser() const { return FHistUser; }
    TPenWidth PenWidth() const { return FPenWidth; }
    TDateTime Zeit() const { return FZeit; }
    const TPtrRgn& RgnHist() const { return FRgnHist; }
    const TPtrRgn& RgnPen() const { return FRgnPen; }
    const TPtrRgn& RgnKompo(TKompo k) const { return k == koNull ? FRgnNull : k == koMit ? FRgnMit : FRgnGegen; }
    QSize CharSize() const { return FSz; }
    // True while a picked moment is held.
    bool Holding() const;

    // System tick count in milliseconds; a test sets its own clock.
    std::function<uint32_t()> FTickFunc;

private:
    uint32_t Tick() const;
    void ShowMoment(TDateTime DT, const TLeiter& BULN, const TLeiter& BULL);

    TColor FColHistBG = clWhite;
    TColor FColLtN = 0, FColLtLt = 0;
    std::array<TColor, 3> FColKompo{};
    std::array<bool, 3> FShowKompo{};
    TPenWidth FPenWidth = 2;
    std::string FUnit, FTbl, FFlds;
    int32_t FDigit = 0, FPrec = 0;
    TPtrRgn FRgnPen, FRgnHist, FRgnNull, FRgnMit, FRgnGegen;
    int32_t FHistUser = 0, FHistPtr = 0;
    uint32_t FHistTime = 0;
    bool FHeld = false;
    std::vector<THistory> FHistory;
    float FMaxVal = 110, FNomiBetrag = 100;
    double FPBA = 0;
    std::array<TZeiger, 3> FNominal{}, ULN{}, ULL{}, Sym{};
    TDateTime FZeit = 0;
    QSize FSz;
    std::complex<double> op120, op240;
    double OpStreck = 1;
    int32_t FMx = 0, FMy = 0;
};

} // namespace mv
