// Measurement intervals of a feed-in point as a point cloud: Q/Smax against the voltage with its
// target characteristic, or the power factor against the active power (TMviGraphCosPhi); and the
// same samples in the P/Q plane by quadrant (TMviGraphPwrDiag). The host sets the nominal values,
// descriptions and setting texts, resets the list, adds one sample per interval and repaints.
// AddItem keeps plausible samples only and counts the others, so the legends show real counts.
#pragma once

#include "MviGraphControl.h"
#include "MvValueFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct TCosPhiItm {
    int32_t SecOfDay = 0;  // 0..86399
    bool UVio = false;     // voltage outside its band
    bool IVio = false;     // current too low with insignificant power
    float U1 = 0, I1 = 0, I2 = 0, I3 = 0, P = 0, QSmax = 0, CosPhi = 0;
    bool Valid() const { return !UVio && !IVio; }
};

struct TCosPhiLine {
    uint8_t Quadrant = 0;  // 1..4, 0 for none
    float CosPhiSoll = 0;
    TColor Color = 0;
};

struct TCosPhiQuad {
    double CosPhiSum = 0;
    int32_t CosPhiNum = 0;
};

struct TCosPhiPoint {
    float X = 0, Y = 0;
};

// Sum of deviations from the target characteristic and number of samples of one section.
struct TCosPhiSection {
    double Sum = 0;
    int32_t Num = 0;
};

// Section (0..2) of a sample at voltage U between the corners X1 and X2, and its deviation from
// the characteristic through P1 and P2.
int CosPhiSollSection(double U, double QSmax, TCosPhiPoint P1, TCosPhiPoint P2, double& Dev);

class TMviGraphCosPhi : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphCosPhi(QWidget* AOwner = nullptr);
    ~TMviGraphCosPhi() override;

    void ResetList();
    // Tests the sample and stores it when plausible; counts it otherwise.
    void AddItem(const TCosPhiItm& Val);
    void SetSollKL(const std::string& S);
    void SetCosPhi(const std::string& S);
    int32_t GetLstNum() const { return static_cast<int32_t>(FCosPhiItmLst.size()); }
    bool ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print) override;

    // write-only properties of the original
    void SetUC(double v) { FUC = v; }
    void SetINom(double v) { FINom = v; }
    void SetPSign(double v) { FPSign = v; }
    void SetCosPhiPDisp(bool v) { FCosPhiPDisp = v; }
    void SetDescQ(const std::string& v) { FDescQ = v; }
    void SetDescPF(const std::string& v) { FDescPF = v; }
    int32_t LstNum() const { return GetLstNum(); }

    bool FCosPhiPDisp = false;
    std::vector<TCosPhiItm> FCosPhiItmLst;
    double FUC = 0;
    double FINom = 0;
    double FPSign = 0;
    TCosPhiItm FMin, FMax;  // only U1, P, QSmax and CosPhi are kept
    std::string FDescQ, FDescPF;
    TRegression FRegLn;
    TCosPhiPoint FSollP1, FSollP2;
    std::array<TCosPhiLine, 4> FCosPhiLine{};
    std::array<TCosPhiQuad, 4> FCosPhiQuad{};
    double FCosPhiLowLim = 0;
    double FCosPhiUppLim = 0;
    TYLinNorm FYYNorm;
    TXLinNorm FXXNorm;
    // Samples AddItem refused since ResetList: all of them, and those with each flag set.
    int32_t FInvalidNum = 0, FUVioNum = 0, FIVioNum = 0;
    // Of the last painting of the Q/Smax display: the deviations by section.
    std::array<TCosPhiSection, 3> FSection{};

protected:
    struct TCosPhiPaint;
    void HorizontaleHilfslinien(TMvCanvas& Can, const TCosPhiPaint& P, const QString& Caption, int fs);
    void VertikaleHilfslinien(TMvCanvas& Can, const TCosPhiPaint& P, const std::string& Pattern, int fs);
    void PaintLegende(TMvCanvas& Can, const TCosPhiPaint& P, bool Full, TColor PntCol);
};

class TMviGraphPwrDiag : public TMviGraphCosPhi {
    Q_OBJECT
public:
    explicit TMviGraphPwrDiag(QWidget* AOwner = nullptr);
    ~TMviGraphPwrDiag() override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print) override;

    // Quadrant index 0..3 of a point: P >= 0 and Q >= 0 is 0, then counter-clockwise.
    static int QuadrantIdx(double P, double Q);
    // Colour of the quarter of the day of a second of the day.
    static TColor TimeColor(int32_t SecOfDay);
    // Of the last painting: the samples with the voltage and the current flag set.
    int32_t FViolU = 0, FViolI = 0;
};

} // namespace mv
