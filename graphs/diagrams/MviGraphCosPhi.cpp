/*
 * Sorts measurement samples into a point cloud and reads the settings it is compared with. AddItem
 * tests each sample, counts the refused ones and feeds the others to the list, the extremes and
 * the regression together, so the three describe the same samples. The nominal values have to be
 * set before AddItem and SetSollKL, which derive limits and defaults from them, and ResetList has
 * to run before the first sample. The setting texts are read field by field from a local copy that
 * the reads use up.
 */
#include "MviGraphCosPhi.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_graphcosphi_detail {
constexpr std::array<TCosPhiLine, 4> CCosPhiLineDef = {{
    {1, 0.9f, RGB(255, 0, 0)},
    {2, 0.9f, RGB(0, 255, 0)},
    {3, 0.9f, RGB(128, 0, 128)},
    {4, 0.9f, RGB(0, 0, 255)},
}};
// A setting field read as a number; the default for a text that gives none or no finite one.
double CosPhiSettingFlt(std::string& s, double def)
{
    const double v = WinFltFromStr(s, def);
    return std::isfinite(v) ? v : def;
}
} // namespace mv_graphcosphi_detail
using namespace mv_graphcosphi_detail;

// With corners (225, 0.1) and (235, 0.2), a sample at 230 V is measured against 0.15, so a QSmax
// of 0.12 gives section 1 and a Dev of about 0.03. Outside the corners the target stays at the Y
// of the nearer corner.
int CosPhiSollSection(double U, double QSmax, TCosPhiPoint P1, TCosPhiPoint P2, double& Dev)
{
    if (U < P1.X) {
        Dev = std::abs(QSmax - P1.Y);
        return 0;
    }
    if (U > P2.X) {
        Dev = std::abs(QSmax - P2.Y);
        return 2;
    }
    // X1 = X2 has no slope: only samples at that voltage get here, measured against Y1
    const double dx = static_cast<double>(P2.X) - P1.X;
    Dev = dx != 0 ? std::abs(QSmax - (P1.Y + (static_cast<double>(P2.Y) - P1.Y) * (U - P1.X) / dx))
                  : std::abs(QSmax - P1.Y);
    return 1;
}

TMviGraphCosPhi::TMviGraphCosPhi(QWidget* AOwner) : TMviGraphControl(AOwner) {}

TMviGraphCosPhi::~TMviGraphCosPhi() = default;

void TMviGraphCosPhi::ResetList()
{
    FCosPhiPDisp = false;
    FCosPhiItmLst.clear();
    FRegLn = TRegression{};
    constexpr float lo = std::numeric_limits<float>::lowest(), hi = std::numeric_limits<float>::max();
    // The extremes start reversed, so that the first sample kept becomes both maximum and minimum.
    FMax.U1 = FMax.P = FMax.QSmax = FMax.CosPhi = lo;
    FMin.U1 = FMin.P = FMin.QSmax = FMin.CosPhi = hi;
    FInvalidNum = FUVioNum = FIVioNum = 0;
}

void TMviGraphCosPhi::AddItem(const TCosPhiItm& Val)
{
    TCosPhiItm v = Val;
    // NaN voltages fall outside the band
    v.UVio = !(v.U1 >= FUC * 0.9 && v.U1 <= FUC * 1.1);
    const auto iLim = static_cast<float>(FINom * 0.002);
    // One weak phase is enough, but only while the power is below FPSign. With FINom at 100 the
    // current limit is 0.2.
    v.IVio = (v.I1 <= iLim || v.I2 <= iLim || v.I3 <= iLim) && FPSign > std::abs(v.P);
    // A value that is not a number has no place on an axis.
    const bool numbers = std::isfinite(v.U1) && std::isfinite(v.P) && std::isfinite(v.QSmax) && std::isfinite(v.CosPhi);
    // A sample can raise both violation counts, or neither if it is refused only for a number that
    // is not finite, so they need not add up to FInvalidNum.
    if (!v.Valid() || !numbers) {
        ++FInvalidNum;
        FUVioNum += v.UVio;
        FIVioNum += v.IVio;
        return;
    }
    FCosPhiItmLst.push_back(v);
    const auto keep = [](float& mx, float& mn, float x) {
        if (x > mx) mx = x;
        if (x < mn) mn = x;
    };
    keep(FMax.U1, FMin.U1, v.U1);
    keep(FMax.P, FMin.P, v.P);
    keep(FMax.QSmax, FMin.QSmax, v.QSmax);
    keep(FMax.CosPhi, FMin.CosPhi, v.CosPhi);
    FRegLn.RegressionAdd(v.U1, v.QSmax);
}

void TMviGraphCosPhi::SetSollKL(const std::string& S)
{
    std::string s = S;
    FSollP1.X = static_cast<float>(CosPhiSettingFlt(s, FUC * 0.98));
    FSollP1.Y = static_cast<float>(CosPhiSettingFlt(s, 0.1));
    FSollP2.X = static_cast<float>(CosPhiSettingFlt(s, FUC * 1.02));
    FSollP2.Y = static_cast<float>(CosPhiSettingFlt(s, 0.2));
    FCosPhiLowLim = CosPhiSettingFlt(s, 0.995);
    FCosPhiUppLim = CosPhiSettingFlt(s, 1);
}

void TMviGraphCosPhi::SetCosPhi(const std::string& S)
{
    std::string s = S;
    for (int i = 0; i < 4; ++i) {
        // Lines that the text no longer reaches take their entry from the default table.
        if (s.empty()) {
            FCosPhiLine[i] = CCosPhiLineDef[i];
            continue;
        }
        TCosPhiLine& ln = FCosPhiLine[i];
        ln.Quadrant = static_cast<uint8_t>(std::clamp(IntFromStr(s, i + 1), 0, 4));
        ln.CosPhiSoll = static_cast<float>(std::clamp(CosPhiSettingFlt(s, 0.95), -1.0, 1.0));
        const int32_t num = std::clamp(IntFromStr(s, 0), 0, 20);
        const TColor own = ColorFromStr(s, RGB(0, 0, 255));
        ln.Color = FGlobal.GetColorCurve(num, own);
    }
}

} // namespace mv

#include "moc_MviGraphCosPhi.cpp"
