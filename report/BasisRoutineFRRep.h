// The values of one EN complete report run: the file's nominal values and limits, the interval
// counts, the percentile fractions and the rows of the harmonics table.
#pragma once

#include "MviClassRecords.h"
#include "MyItemList.h"
#include "SysFktsTypes.h"

#include <cstdint>
#include <memory>

namespace mv {

// One row of the harmonics table: the limit and per phase the upper percentile and the maximum, in %.
struct TENAusHarm {
    float FHrmThresh = 0;
    float FL195p = 0, FL1Max = 0, FL295p = 0, FL2Max = 0, FL395p = 0, FL3Max = 0;
};

class TENAusHarmLst : public TMyItemList<TENAusHarm> {
public:
    TENAusHarm* AddEvalHarm(float Grenzwert, float L195p, float L1Max, float L295p, float L2Max, float L395p,
                            float L3Max)
    {
        return Add(std::make_unique<TENAusHarm>(TENAusHarm{Grenzwert, L195p, L1Max, L295p, L2Max, L395p, L3Max}));
    }
};

class TENComplValues {
public:
    TENAusHarmLst& ENAusHarLst() { return FENAusHarLst; }
    const TENAusHarmLst& ENAusHarLst() const { return FENAusHarLst; }

    TENAusHarmLst FENAusHarLst;
    TDevSetup FDevSetup;
    int32_t FAvail10m = 0;
    int32_t FAll10m = 0;
    int32_t FEvt100 = 0;
    TEN50160GrpArr FEvtNum{};
    std::array<int32_t, 4> FEvt10ms{};  // phase 1..3
    TNrmStatArr FThresh{};

    float Get95pVoltThresh() const
    {
        return FThresh[FDevSetup.Basic.FLtrSys != ls3Ltr ? nsVolt4W : nsVolt3W];
    }
};

} // namespace mv
