// The transient diagnosis on synthetic RMS records: short circuits before and behind the
// measuring point, earth faults, overvoltages on both sides, missing quantities, insignificant
// current, durations, depths and the column list of a recorder.
#include "MviClassTransCalc.h"

#include "MvFormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace mv;

namespace {

constexpr float CUCLL = 400.0f;
const float CULE = float(CUCLL / std::sqrt(3.0));
constexpr float CI95 = 100.0f;
constexpr int32_t CTrg = 20;
constexpr int32_t CSamples = 60;
constexpr int32_t CFaultLen = 15; // samples from the trigger on
constexpr int64_t CStep = 10'000'000; // 10 ms a sample
constexpr int64_t CT0Trans = 1'700'000'000LL * 1'000'000'000LL;

// A record at nominal values whose samples CTrg .. CTrg + CFaultLen - 1 the fault changes.
struct TRecord {
    std::vector<TTransRec> Rows;
    TTransFldSet Present;

    // q1 is the steady reactive power of the whole record: the diagnosis reads it from the
    // sample at which the event has ended.
    explicit TRecord(const std::function<void(TTransFldArr&)>& fault, float iLoad = CI95, float q1 = 0)
    {
        Present = TTransFldSet::Range(adu1e, adQ1);
        for (int32_t i = 0; i < CSamples; ++i) {
            TTransRec r;
            r.TS = CT0Trans + i * CStep;
            r.VV[adF] = 50;
            r.VV[adu1e] = r.VV[adu2e] = r.VV[adu3e] = CULE;
            r.VV[adu12] = r.VV[adu23] = r.VV[adu31] = CUCLL;
            r.VV[adi1] = r.VV[adi2] = r.VV[adi3] = iLoad;
            r.VV[adQ1] = q1;
            if (i >= CTrg && i < CTrg + CFaultLen) fault(r.VV);
            Rows.push_back(r);
        }
    }

    void Run(TTransCalc& tc, float i95 = CI95) const
    {
        tc.SetOnGetTransRec([this](TTransCalc*, int32_t idx, TTransRec& r) { r = Rows.at(size_t(idx)); });
        tc.FRecTyp = reRECB;
        tc.InitCalcu(ls4Ltr, CSamples, CTrg, 90, 110, 30, CUCLL, 50, i95);
        tc.FTraFldSet = Present;
        tc.CalcuKelvano();
    }
};

struct TTransCase {
    const char* Name;
    std::function<void(TTransFldArr&)> Fault;
    float Q1;
    TKelvano Code;
    const char* Dir;
};

const float CQBig = 20000.0f; // above 0.2 x 3 x 230.9 V x 100 A = 13 856 VA

const std::vector<TTransCase> CTransCases = {
    // earth faults and short circuits behind the measuring point
    {"L1-E with neutral shift", [](TTransFldArr& v) { v[adu1e] = 0.4f * CULE; v[adune] = 0.5f * CULE; }, 0,
     trKS1E_EX, "1"},
    {"L2-E with neutral shift", [](TTransFldArr& v) { v[adu2e] = 0.4f * CULE; v[adune] = 0.5f * CULE; }, 0,
     trKS2E_EX, "1"},
    {"L3 with over-current", [](TTransFldArr& v) { v[adu3e] = 0.6f * CULE; v[adi3] = 3 * CI95; }, 0, trKS3e_EX, "1"},
    {"L1-L2 with over-current",
     [](TTransFldArr& v) { v[adu12] = 0.5f * CUCLL; v[adi1] = v[adi2] = 3 * CI95; }, 0, trKS12_EX, "1"},
    {"L2-L3 by reactive power", [](TTransFldArr& v) { v[adu23] = 0.5f * CUCLL; }, CQBig, trKS23_EX, "1"},
    {"L3-L1 with over-current",
     [](TTransFldArr& v) { v[adu31] = 0.5f * CUCLL; v[adi1] = v[adi3] = 3 * CI95; }, 0, trKS31_EX, "1"},
    {"three-phase with over-current",
     [](TTransFldArr& v) {
         v[adu1e] = v[adu2e] = v[adu3e] = 0.3f * CULE;
         v[adi1] = v[adi2] = v[adi3] = 4 * CI95;
     },
     0, trKS123_EX, "1"},
    // before the measuring point: the dip without own current
    {"L1-L2 dip", [](TTransFldArr& v) { v[adu12] = 0.5f * CUCLL; }, 0, trKS12_IM, "2"},
    {"L2-L3 dip", [](TTransFldArr& v) { v[adu23] = 0.5f * CUCLL; }, 0, trKS23_IM, "2"},
    {"L3-L1 dip", [](TTransFldArr& v) { v[adu31] = 0.5f * CUCLL; }, 0, trKS31_IM, "2"},
    {"L1 dip", [](TTransFldArr& v) { v[adu1e] = 0.8f * CULE; }, 0, trKS1E_IM, "2"},
    {"L2 dip", [](TTransFldArr& v) { v[adu2e] = 0.8f * CULE; }, 0, trKS2E_IM, "2"},
    {"L3 dip", [](TTransFldArr& v) { v[adu3e] = 0.8f * CULE; }, 0, trKS3E_IM, "2"},
    {"three-phase dip", [](TTransFldArr& v) { v[adu1e] = v[adu2e] = v[adu3e] = 0.7f * CULE; }, 0, trKS123_IM, "2"},
    // overvoltages: the sign of the reactive power tells the side
    {"L1 swell, q1 negative", [](TTransFldArr& v) { v[adu1e] = 1.2f * CULE; }, -CQBig, trOV1E_EX, "1"},
    {"L1 swell, q1 positive", [](TTransFldArr& v) { v[adu1e] = 1.2f * CULE; }, CQBig, trOV1E_IM, "2"},
    {"L2 swell, q1 negative", [](TTransFldArr& v) { v[adu2e] = 1.2f * CULE; }, -CQBig, trOV2E_EX, "1"},
    {"L3 swell, q1 positive", [](TTransFldArr& v) { v[adu3e] = 1.2f * CULE; }, CQBig, trOV3E_IM, "2"},
    {"L1-L2 swell, q1 negative", [](TTransFldArr& v) { v[adu12] = 1.2f * CUCLL; }, -CQBig, trOV12_EX, "1"},
    {"L2-L3 swell, q1 positive", [](TTransFldArr& v) { v[adu23] = 1.2f * CUCLL; }, CQBig, trOV23_IM, "2"},
    {"L3-L1 swell, q1 negative", [](TTransFldArr& v) { v[adu31] = 1.2f * CUCLL; }, -CQBig, trOV31_EX, "1"},
    {"three-phase swell",
     [](TTransFldArr& v) { v[adu1e] = v[adu2e] = v[adu3e] = 1.2f * CULE; }, -CQBig, trOV123_IM, "2"},
    {"swell with insignificant reactive power", [](TTransFldArr& v) { v[adu1e] = 1.2f * CULE; }, -1000,
     trUnDef, "0"},
};

TEST(TransCalc, CausesOfSyntheticRecords)
{
    for (const TTransCase& c : CTransCases) {
        SCOPED_TRACE(c.Name);
        TTransCalc tc;
        TRecord(c.Fault, CI95, c.Q1).Run(tc);
        EXPECT_EQ(tc.FTransErr, teNoErr) << tc.TransExplain();
        EXPECT_EQ(tc.FTransRes, c.Code) << tc.TransExplain();
        EXPECT_EQ(tc.Direction(), c.Dir);
        EXPECT_EQ(CTransTxt[tc.FTransRes].empty(), false);
    }
}

TEST(TransCalc, ExplanationOfAResult)
{
    TTransCalc tc;
    TRecord([](TTransFldArr& v) { v[adu1e] = 0.4f * CULE; v[adune] = 0.5f * CULE; }).Run(tc);
    ASSERT_EQ(tc.FTransRes, trKS1E_EX);
    EXPECT_EQ(CTransTxt[tc.FTransRes], "Kurzschluss L1-E hinter der Mess-Stelle (eigenes Netz)");
    // settled after six equal samples, ended five samples after the trigger
    EXPECT_EQ(tc.FTransIdx, CTrg + 5);
    EXPECT_EQ(tc.FDuraIdx, CTrg + CFaultLen);
    // a shown text: the user's decimal separator
    EXPECT_EQ(tc.TransExplain(), std::string("OCF=5 IL=100 A S20%=13") + UserFormatSettings().DecimalSeparator +
                                     "9 kVA Q1=0 Var Idx=20/25/35 Affected phases: UV=[UV1] OV=[OVne] OC=[]");
    // the last sample outside the band is the fault's last one
    EXPECT_EQ(tc.GetDura(), uint32_t((CFaultLen - 1) * 10));
    EXPECT_NEAR(tc.GetDepth(), 0.4 * CULE, 1e-3);
    EXPECT_NEAR(tc.GetUC(), CULE, 1e-3);
}

TEST(TransCalc, ErrorsAndTheirTexts)
{
    const auto dip = [](TTransFldArr& v) { v[adu12] = 0.5f * CUCLL; };
    {
        SCOPED_TRACE("no i2");
        TTransCalc tc;
        TRecord r(dip);
        r.Present.Exclude(adi2);
        r.Run(tc);
        EXPECT_EQ(tc.FTransErr, teMeasNotAvail);
        EXPECT_EQ(tc.FTransRes, trUnDef);
        EXPECT_EQ(tc.TransExplain(), "Erforderliche Messgrößen sind nicht vorhanden");
        EXPECT_EQ(tc.Direction(), "0");
    }
    {
        SCOPED_TRACE("current reference of 4 A");
        TTransCalc tc;
        TRecord(dip, 4).Run(tc, 4);
        EXPECT_EQ(tc.FTransErr, teCurrSig);
        EXPECT_EQ(tc.TransExplain(),
                  "Signifikanzschwelle des Stromes nicht erreicht (verwendeter Dauerlaststrom=4 A)");
    }
    {
        SCOPED_TRACE("load current below a fifth of the reference");
        TTransCalc tc;
        TRecord(dip, 10).Run(tc);
        EXPECT_EQ(tc.FTransErr, teCurrSig);
    }
    {
        SCOPED_TRACE("over-current without a voltage event");
        TTransCalc tc;
        TRecord([](TTransFldArr& v) { v[adi1] = 3 * CI95; }).Run(tc);
        EXPECT_EQ(tc.FTransErr, teSyncErr);
        EXPECT_EQ(tc.TransExplain(), "Die Fehlerort kann nicht bestimmt werden");
    }
    {
        SCOPED_TRACE("trigger outside the record");
        TTransCalc tc;
        TRecord r(dip);
        r.Run(tc);
        tc.FTrgIdx = CSamples;
        tc.CalcuKelvano();
        EXPECT_EQ(tc.FTransErr, teTrgIdx);
        EXPECT_EQ(tc.TransExplain(), "Triggerindex ist ungültig");
    }
}

TEST(TransCalc, ScanLimitsAndPreTriggerCurrent)
{
    // A pattern that changes with every sample never settles: the scan runs to the end.
    TTransCalc tc;
    TRecord r([](TTransFldArr&) {});
    for (int32_t i = CTrg; i < CSamples; ++i) r.Rows[size_t(i)].VV[(i % 2) ? adu12 : adu23] = 0.5f * CUCLL;
    r.Run(tc);
    EXPECT_EQ(tc.FTransIdx, CSamples - 1);
    EXPECT_EQ(tc.FTraEvtSet, TKelvanoEvtSet{teUV23}); // sample CSamples - 2 is the last examined
    EXPECT_EQ(tc.FTransRes, trKS23_IM);

    // With a trigger at 5 the pre-trigger current comes from sample 1.
    TTransCalc early;
    early.SetOnGetTransRec([&](TTransCalc*, int32_t idx, TTransRec& v) {
        v = r.Rows.at(size_t(idx));
        v.VV[adi1] = v.VV[adi2] = v.VV[adi3] = (idx == 1) ? 7.0f : 100.0f;
    });
    early.InitCalcu(ls4Ltr, CSamples, 5, 90, 110, 30, CUCLL, 100, 0);
    early.FTraFldSet = r.Present;
    early.CalcuKelvano();
    EXPECT_FLOAT_EQ(early.FIAvgPreTrg, 7.0f);
    EXPECT_EQ(early.FTransErr, teCurrSig);
    EXPECT_FLOAT_EQ(early.FI95p, 100.0f); // the nominal current stands in for a missing 95 % value
}

TEST(TransCalc, ColumnListOfARecorder)
{
    TTransCalc tc;
    // f and ir are no quantities of the query
    const TStringList fields{"ID", "halfcycleU12", "halfcyclei1", "halfcycleu1", "halfcyclef", "halfcycleir"};
    EXPECT_EQ(tc.GetSymStr(fields, reRECB), "Time,TSUTC,halfcycleu1,halfcycleu12,halfcyclei1");
    EXPECT_EQ(tc.FTraFldSet, (TTransFldSet{adu1e, adu12, adi1}));
    EXPECT_EQ(tc.GetPrefixSym(adu12), "halfcycleu12");
    tc.FRecTyp = reRECA;
    EXPECT_EQ(tc.GetPrefixSym(adQ1), "oscq1");
    EXPECT_EQ(TTransCalc::GetSymUnt(adQ1), "q1 [Var]");
    EXPECT_EQ(TTransCalc::GetVoltType(adu31), valull);
    EXPECT_EQ(TTransCalc::GetVoltType(adune), valule);
}

} // namespace
