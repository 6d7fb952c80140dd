// The declared voltage with its bands, the event duration of RMS records, the transient
// diagnosis through the event classifier, and the earth-fault analysis of a time axis.
#include "MviCurveAxis.h"

#include <cmath>

namespace mv {

void TXAxis::SetUC(float UC, float INom, TLeiterSys Ltr)
{
    if (!std::isnan(UC)) {
        FLtrSys = Ltr;
        if (Ltr == ls3Ltr) {
            FUC[1] = UC;
            FUC[0] = UC / std::sqrt(3.0);
        } else {
            FUC[0] = UC;
            FUC[1] = UC * std::sqrt(3.0);
        }
    }
    const TBasicSetup& b = FDS.Basic;
    if (FRecTyp != reNone) {
        FLowLLPrc = float(b.tvd_ll), FUppLLPrc = float(b.tvs_ll);
        FLowLEPrc = float(b.tvd_le), FUppLEPrc = float(b.tvs_le);
    } else {
        FLowLLPrc = FLowLEPrc = float(b.TSVCL);
        FUppLLPrc = FUppLEPrc = float(b.TSVCU);
    }
    FDS.Basic.FINom = std::isnan(INom) ? 1.0f : std::clamp(INom, 1.0f, 1e12f);
    FLowLE = float(FUC[0] * FLowLEPrc / 100);
    FUppLE = float(FUC[0] * FUppLEPrc / 100);
    FUppNE = float(FUC[0] * b.TNE / 100);
    FLowLL = float(FUC[1] * FLowLLPrc / 100);
    FUppLL = float(FUC[1] * FUppLLPrc / 100);
    FDura = {};
    if (FRecTyp != reRECB) return;
    if (GetTriggerIndex() < 0)
        FTransCalc.FTransErr = teTrgIdx;
    else if (FUC[1] < 50 || FUC[1] > 1000000)
        FTransCalc.FTransErr = teUCInvalid;
    else {
        DurationEvaluation();
        CalcuKelvano();
    }
}

void TXAxis::DurationEvaluation()
{
    const int trg = GetTriggerIndex();
    if (FUC[1] <= 0 || trg < 0 || Count() == 0) return;
    FLtrIdxI.Clear();
    FLtrIdxU[0].Clear();
    FLtrIdxU[1].Clear();
    for (int c = 0; c < std::min(GetCurveCnt(), 256); ++c) {
        const TNormRec& n = Curve(c)->FNorm;
        if (n.Scale.ValGrp == valule) {
            if (n.IsUNE() || n.IsMagniPhase())
                FLtrIdxNE = c;
            else
                FLtrIdxU[0].Set(size_t(c), true);
        } else if (n.Scale.ValGrp == valull) {
            if (!n.IsMagniPhase()) FLtrIdxU[1].Set(size_t(c), true);
        } else if (n.Scale.ValGrp == valil) {
            FLtrIdxI.Set(size_t(c), true);
        }
    }
    const std::array<float, 2> lo{FLowLE, FLowLL}, hi{FUppLE, FUppLL};
    std::array<bool, 2> stopped{}, seen{};
    std::array<int, 2> endRow{};
    for (int i = Count() - 1; i > trg && !(stopped[0] && stopped[1]); --i) {
        for (int k = 0; k < 2; ++k) {
            if (stopped[k]) continue;
            bool outside = false;
            for (int c = 0; c < std::min(GetCurveCnt(), 256); ++c)
                if (FLtrIdxU[size_t(k)].Test(size_t(c))) {
                    const float v = Val(i, c);
                    if (v < lo[size_t(k)] || v > hi[size_t(k)]) outside = true;
                }
            endRow[size_t(k)] = i;
            seen[size_t(k)] = true;
            if (outside) stopped[size_t(k)] = true;
        }
    }
    for (int k = 0; k < 2; ++k)
        if (stopped[size_t(k)]) FDura[size_t(k)] = RowTS(endRow[size_t(k)]) - RowTS(trg);
}

int64_t TXAxis::GetDuration(TMvValGrp Grp) const
{
    if (Grp == valule) return FDura[0] / 1000000;
    if (Grp == valull) return FDura[1] / 1000000;
    throw std::out_of_range("GetDuration: value group out of range");
}

void TXAxis::CalcuKelvano()
{
    FTransIdx.fill(0);
    FTransCalc.SetOnGetTransRec([this](TTransCalc*, int32_t Idx, TTransRec& VV) { GetKelvanoRec(Idx, VV); });
    FTransCalc.FRecTyp = FRecTyp;
    const TBasicSetup& b = FDS.Basic;
    FTransCalc.InitCalcu(FLtrSys, Count(), GetTriggerIndex(), float(b.tvd_le), float(b.tvs_le), float(b.TNE),
                         float(FUC[1]), b.FINom, FDS.I95p);
    TTransFldSet set;
    for (int f = adu1e; f <= adQ1; ++f) {
        const std::string sym = FTransCalc.GetPrefixSym(TTransFlds(f));
        FTransIdx[size_t(f)] = -1;
        for (int c = 0; c < GetCurveCnt(); ++c) {
            const std::string& s = Curve(c)->FNorm.SymSQL;
            if (s.size() == sym.size() && std::equal(s.begin(), s.end(), sym.begin(), [](char x, char y) {
                    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                })) {
                FTransIdx[size_t(f)] = c;
                set.Include(TTransFlds(f));
                break;
            }
        }
    }
    FTransCalc.FTraFldSet = set;
    FTransCalc.CalcuKelvano();
}

void TXAxis::GetKelvanoRec(int32_t Idx, TTransRec& VV) const
{
    if (Count() == 0) return;
    const int i = std::clamp(Idx, 0, Count() - 1);
    VV.TS = RowTS(i);
    for (int f = 0; f < int(EnumCount<TTransFlds>); ++f)
        if (FTransCalc.FTraFldSet.Contains(TTransFlds(f))) VV.VV[size_t(f)] = Val(i, FTransIdx[size_t(f)]);
}

bool TXAxis::IsOnlyUNEI0() const
{
    if (GetCurveCnt() == 0) return false;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        const TNormRec& n = Curve(c)->FNorm;
        if (n.Scale.Show && !(n.IsUNE() || n.IsMagniPhase() || n.IsI0())) return false;
    }
    return true;
}

void TXAxis::CalcuEarthFrequency()
{
    TEarthFault& e = FEarthFault;
    const int n = FPSUPtr[phN];
    e.Frequency = FFrequency;
    if (n < 0 || n >= GetCurveCnt() || Count() < 2) return;
    const double L = 0.3 * e.UCLE;
    auto v = [&](int i) { return double(Val(i, n)); };
    bool zoom = false;
    int zf = 0, zl = 0;
    GetZoomAndIdx(zoom, zf, zl);
    const int start = zoom ? zf : std::max(GetTriggerIndex(), 0);
    int stop = IndexByTime(GetTimeMax() - 15000000);
    if (zoom) stop = std::min(stop, zl);
    if (stop <= start) return;
    int m = start;
    for (int i = start; i <= stop; ++i)
        if (v(i) > v(m)) m = i;
    TAvgArr avg{};
    avg.Init();
    int F = -1, E = -1, cnt = 0;
    for (int j = m; j <= stop && cnt < 40; ++j) {
        avg.SetNxtVal(v(j));
        if (j < m + 5) continue;
        if (avg.SignChange()) {
            const int row = j - avg.BackIdx();
            if (F < 0)
                F = row;
            else
                ++cnt, E = row;
        }
    }
    e.ZeroCross = cnt;
    if (cnt <= 10) return;
    const int64_t dFE = RowTS(E) - RowTS(F);
    const int64_t P = std::llround(2.0 * double(dFE) / cnt);
    e.DuraSyncMicSec = dFE / 1000;
    e.FrequencyNE = e.DuraSyncMicSec > 0 ? cnt / 2.0 / double(e.DuraSyncMicSec) * 1000000 : 0;
    const int q = int(std::lround(double(E - F) / cnt / 2));
    F = std::max(F - q, 0);
    E = std::max(E - q, 0);
    const double U1 = v(F), U2 = v(E);
    const int64_t t0 = RowTS(F);
    double u = U1;
    int k = 1, R = F;
    while (u >= L && P > 0) {
        int r = R;
        while (r < Count() && RowTS(r) <= t0 + k * P) ++r;
        if (r >= Count()) break;
        R = r;
        u = v(R) / std::sqrt(2.0);
        ++k;
    }
    const bool decayed = u <= L;
    FMarker.clear();
    FMarker.push_back(F);
    FMarker.push_back(E);
    FMarkRefer = F;
    e.UMax1 = U1;
    if (decayed) {
        FMarker.push_back(R);
        e.UMax2 = u * std::sqrt(2.0);
        e.DuraMS = (RowTS(R) - t0) / 1000000;
        e.Mark = 3;
    } else {
        e.UMax2 = U2;
        e.DuraMS = (RowTS(E) - t0) / 1000000;
        e.Mark = 2;
    }
    const double w = 2 * 3.14159265358979323846 * e.FrequencyNE;
    const double uc = FUC[0];
    auto inBand = [&](double x) { return x >= 0.05 * uc && x <= 2 * uc; };
    if (e.FrequencyNE < 40 || e.FrequencyNE > 70 || !inBand(e.UMax1) || !inBand(e.UMax2)) return;
    e.Verstimmung = 1 - e.Frequency * e.Frequency / (e.FrequencyNE * e.FrequencyNE);
    // Equal peaks give no decay to measure.
    const double lnDiff = std::log(e.UMax1) - std::log(e.UMax2);
    if (lnDiff == 0 || e.DuraMS == 0) return;
    e.Tau = (double(e.DuraMS) / 1000) / lnDiff;
    e.Damping = 2 / (w * e.Tau);
    e.Guete = 1 / e.Damping / 100;
    e.IreZuIce = std::sqrt(e.Damping * e.Damping + e.Verstimmung * e.Verstimmung);
    e.IceVerstimmung = e.Verstimmung != 1 ? e.ISpule / (1 - e.Verstimmung) : 0;
    e.IRest = e.IceVerstimmung * e.IreZuIce;
    e.CLE = uc * w != 0 ? e.IceVerstimmung / (uc * w) : 0;
}

} // namespace mv
