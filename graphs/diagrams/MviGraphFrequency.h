// The frequency deviation diagram: the frequency samples over time in an upper panel and, below,
// the spread (largest minus smallest frequency) inside a sliding window of consecutive samples
// against the admissible spread drawn as a red limit line. The host fills FFrqLst and the
// settings, calls DoScaling and repaints; painting never computes.
#pragma once

#include "MviGraphControl.h"

#include <cstdint>
#include <vector>

namespace mv {

struct TFrqRec {
    int64_t TS = 0;  // linear time stamp (ns)
    float Frq = 0;   // Hz; in the spread list the spread in Hz
};

class TMviGraphFrequency : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphFrequency(QWidget* AOwner = nullptr);
    ~TMviGraphFrequency() override;

    // Extremes, spreads and violations of FFrqLst for FTimeWindow and FAdmisRange.
    void DoScaling();
    uint32_t SecsBetween() const { return FTmNorm.SecsBetween(); }
    bool ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print) override;

    TYLinNorm FYYNorm;
    TTimeNorm FTmNorm;
    std::vector<TFrqRec> FFrqLst;   // ascending time order
    std::vector<TFrqRec> FDeviLst;  // one spread per window, at the time of its last sample
    int32_t FViolNum = 0;
    int32_t FTimeWindow = 0;  // a window holds FTimeWindow + 1 samples
    int32_t FAdmisNumber = 0;
    float FAdmisRange = 0;
    float FFrqMax = 0;
    float FFrqMin = 0;
    int64_t FDeviTS = 0;
    float FDeviMax = 0;

private:
    struct TFrqPaint;
    void YYGrid(TMvCanvas& Can, const TFrqPaint& P, const QRect& R, double Min, double Max,
                const std::vector<TFrqRec>& Lst);
};

} // namespace mv
