#include "MviGraphCosPhi.h"

#include <cmath>

namespace mv {

TMviGraphPwrDiag::TMviGraphPwrDiag(QWidget* AOwner) : TMviGraphCosPhi(AOwner) {}

TMviGraphPwrDiag::~TMviGraphPwrDiag() = default;

int TMviGraphPwrDiag::QuadrantIdx(double P, double Q)
{
    if (P >= 0) return Q >= 0 ? 0 : 3;
    return Q >= 0 ? 1 : 2;
}

TColor TMviGraphPwrDiag::TimeColor(int32_t SecOfDay)
{
    static constexpr TColor cols[4] = {RGB(0, 255, 255), RGB(0, 255, 0), RGB(0, 128, 0), RGB(0, 0, 255)};
    // a second beyond the day keeps the last quarter's colour
    return cols[std::clamp(SecOfDay / 21600, 0, 3)];
}

bool TMviGraphPwrDiag::ZeichneBild(TMvCanvas&, const QRect&, bool) { return false; }

} // namespace mv
