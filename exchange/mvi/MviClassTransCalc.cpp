/*
 * Finds the cause of a recorded voltage disturbance by turning samples into sets of per-phase
 * events and matching the settled set against fault patterns. GetSymStr and InitCalcu must both
 * run before CalcuKelvano: the first records which columns exist, the second sets nominal values
 * and thresholds. CalcuKelvano pulls samples through the FOnGetTransRec callback, scans the record
 * for extremes and duration, follows the event pattern from the trigger and hands it to
 * ShortCircuitCode or OverVoltageCode. The results stay in the object's fields, from which
 * GetDepth, GetDura, Direction and TransExplain answer.
 */
#include "MviClassTransCalc.h"

#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>
#include <limits>

namespace mv {

// The position is the code, so the order must not change. The low three bits name the phases (1 =
// L1, 2 = L2, 4 = L3), adding 8 turns a short circuit into an overvoltage, and adding 16 moves it
// before the measuring point: 21 = 16 + 4 + 1 is the short circuit L3-L1 before it. Entry 8 breaks
// the pattern as the switch-off.
const std::array<std::string_view, EnumCount<TKelvano>> CTransTxt = {
    "-",
    "Kurzschluss L1-E hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L2-E hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L1-L2 hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L3-E hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L3-L1 hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L2-L3 hinter der Mess-Stelle (eigenes Netz)",
    "Kurzschluss L1-L2-L3 hinter der Mess-Stelle (eigenes Netz)",
    "Abschaltung",
    "Überspannung L1-E hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L2-E hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L1-L2 hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L3-E hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L3-L1 hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L2-L3 hinter der Mess-Stelle (eigenes Netz)",
    "Überspannung L1-L2-L3 hinter der Mess-Stelle (eigenes Netz)",
    "-",
    "Kurzschluss L1-E vor der Mess-Stelle",
    "Kurzschluss L2-E vor der Mess-Stelle",
    "Kurzschluss L1-L2 vor der Mess-Stelle",
    "Kurzschluss L3-E vor der Mess-Stelle",
    "Kurzschluss L3-L1 vor der Mess-Stelle",
    "Kurzschluss L2-L3 vor der Mess-Stelle",
    "Kurzschluss L1-L2-L3 vor der Mess-Stelle",
    "-",
    "Überspannung L1-E vor der Mess-Stelle",
    "Überspannung L2-E vor der Mess-Stelle",
    "Überspannung L1-L2 vor der Mess-Stelle",
    "Überspannung L3-E vor der Mess-Stelle",
    "Überspannung L3-L1 vor der Mess-Stelle",
    "Überspannung L2-L3 vor der Mess-Stelle",
    "Überspannung L1-L2-L3 vor der Mess-Stelle",
};

const std::array<std::string_view, EnumCount<TKelvanoErr>> CTransErrTxt = {
    "Es konnte keine Ursache bestimmt werden",
    "Die Fehlerort kann nicht bestimmt werden",
    "Es werden nur RMS-Schriebe ausgewertet",
    "Erforderliche Messgrößen sind nicht vorhanden",
    "Vereinbarte Spannung ist unzulässig",
    "Signifikanzschwelle des Stromes nicht erreicht",
    "Verschiebungs-Blindleistung",
    "Triggerindex ist ungültig",
};

namespace {

constexpr std::array<std::string_view, EnumCount<TTransFlds>> CSymb = {
    "f", "u1", "u2", "u3", "u0", "u12", "u23", "u31", "i1", "i2", "i3", "i0", "p", "q1", "ir"};
constexpr std::array<std::string_view, EnumCount<TTransFlds>> CUnit = {
    "Hz", "V", "V", "V", "V", "V", "V", "V", "A", "A", "A", "A", "W", "Var", "A"};

// Voltage events are the bits teUV1 .. teOVne.
bool HasVoltEvt(const TKelvanoEvtSet& E)
{
    for (int b = int(teUV1); b <= int(teOVne); ++b)
        if (E.Test(size_t(b))) return true;
    return false;
}

bool All(const TKelvanoEvtSet& E, std::initializer_list<TKelvanoEvt> l)
{
    return std::all_of(l.begin(), l.end(), [&](TKelvanoEvt e) { return E.Contains(e); });
}

// Both bounds are inclusive, so the answer depends on the enumerators between lo and hi being
// consecutive.
bool Any(const TKelvanoEvtSet& E, TKelvanoEvt lo, TKelvanoEvt hi)
{
    for (int b = int(lo); b <= int(hi); ++b)
        if (E.Test(size_t(b))) return true;
    return false;
}

// Joins the names of the events found between lo and hi with '+'; without a hit the string is
// empty and TransExplain shows empty brackets.
std::string EvtList(const TKelvanoEvtSet& E, TKelvanoEvt lo, TKelvanoEvt hi)
{
    std::string s;
    for (int b = int(lo); b <= int(hi); ++b) {
        if (!E.Test(size_t(b))) continue;
        if (!s.empty()) s += '+';
        s += GetTransEvtNam(TKelvanoEvt(b));
    }
    return s;
}

} // namespace

std::string TTransCalc::GetSymb(TTransFlds f) { return std::string(CSymb[f]); }
std::string TTransCalc::GetUnit(TTransFlds f) { return std::string(CUnit[f]); }
std::string TTransCalc::GetSymUnt(TTransFlds f) { return fmt::sprintf("%s [%s]", CSymb[f], CUnit[f]); }

// The recorder type decides the column name: with reRECA the quantity adu1e becomes "oscu1".
// FRecTyp must therefore be set first, as GetSymStr does.
std::string TTransCalc::GetPrefixSym(TTransFlds f) const
{
    std::string_view prefix;
    switch (FRecTyp) {
    case reRECA: prefix = "osc"; break;
    case reRECB: prefix = "halfcycle"; break;
    case reRECC: prefix = "harmonic"; break;
    case reRECS: prefix = "signal"; break;
    default: break; // other recorders keep their columns without prefix
    }
    return fmt::sprintf("%s%s", prefix, CSymb[f]);
}

std::string TTransCalc::GetSymStr(const TStringList& FldLst, TMvRecTyp RecTyp)
{
    FRecTyp = RecTyp;
    FTraFldSet.Clear();
    std::string r = fmt::sprintf("%s,%s", GetStdFldNam(flTime), GetStdFldNam(flTSUTC));
    // Columns come out in enumerator order, not in the order of FldLst, behind the two time
    // columns that are present even without a match. adF and adIR lie outside this range. The set
    // filled here later decides which quantities EventsOf tests.
    for (int q = int(adu1e); q <= int(adQ1); ++q) {
        const std::string name = GetPrefixSym(TTransFlds(q));
        if (FldLst.IndexOf(name) < 0) continue;
        r += "," + name;
        FTraFldSet.Include(TTransFlds(q));
    }
    return r;
}

TVoltType TTransCalc::GetVoltType(TTransFlds f)
{
    return (f == adu12 || f == adu23 || f == adu31) ? valull : valule;
}

double TTransCalc::GetDepth() const
{
    const TVoltType t = VoltTypFromLtrSys();
    // Twice the nominal voltage caps the result. If CalcuKelvano gave up before its scan, FMin
    // still holds the largest float and this cap is returned; otherwise minima of 180, 229 and 231
    // V at 230 V nominal give 180, the remaining voltage and not the drop.
    double depth = 2.0 * GetUC();
    for (TTransFlds m : FTraSet[VT(t)]) depth = std::min(depth, double(FMin[m]));
    return depth;
}

std::string TransDirection(TKelvano Trans)
{
    // Codes 0 and 16, the two placeholders at the start of the halves, fall through to "0".
    const int r = int(Trans);
    if (r >= 1 && r <= 15) return "1";
    if (r >= 17 && r <= 31) return "2";
    return "0";
}

std::string TTransCalc::TransExplain() const
{
    // An error replaces the measured figures; only teCurrSig adds a number, the load current that
    // was judged too small.
    if (FTransErr != teNoErr) {
        std::string s(CTransErrTxt[FTransErr]);
        if (FTransErr == teCurrSig) s += fmt::sprintf(" (%s=%s)", CTransILoadTxt, FltToStrShrt(FI95p, ap1, "A"));
        return s;
    }
    return fmt::sprintf("OCF=%s IL=%s S20%%=%s Q1=%s Idx=%d/%d/%d Affected phases: UV=[%s] OV=[%s] OC=[%s]",
                        FltToStrShrt(FOCf, ap1), FltToStrShrt(FI95p, ap1, "A"), FltToStrShrt(FS_20p, ap1, "VA"),
                        FltToStrShrt(FQ1, ap1, "Var"), FTrgIdx, FTransIdx, FDuraIdx,
                        EvtList(FTraEvtSet, teUV1, teUV31), EvtList(FTraEvtSet, teOV1, teOVne),
                        EvtList(FTraEvtSet, teOC1, teOC3));
}

void TTransCalc::InitCalcu(TLeiterSys LtrSys, int32_t SampleNum, int32_t TrgIdx, float TDipLE, float TSwellLE,
                           float TNE, float UCLL, float INomi, float I_95)
{
    FLtrSys = LtrSys;
    FTraSet[VT(valule)] = {adu1e, adu2e, adu3e};
    FTraSet[VT(valull)] = {adu12, adu23, adu31};
    FSampleNum = SampleNum;
    FTrgIdx = TrgIdx;
    FUC[VT(valull)] = UCLL;
    // Phase-to-earth values follow from the line-to-line voltage: UCLL = 400 V gives about 230.9
    // V, and the limits below become about 207.8 V and 254.0 V.
    FUC[VT(valule)] = UCLL / std::sqrt(3.0);
    for (size_t t = 0; t < 2; ++t) {
        // These limits serve the duration scan only and stay at 90 % and 110 % whatever
        // percentages the caller passes; the event tests use the thresholds set further down.
        FLowLim[t] = 0.9 * FUC[t];
        FUppLim[t] = 1.1 * FUC[t];
    }
    FI95p = I_95 != 0 ? I_95 : INomi;
    // The caller gives percent while EventsOf compares ratios, so 90 becomes 0.9.
    FThreshDipLE_90p = TDipLE / 100;
    FThreshSwellLE_110p = TSwellLE / 100;
    FThreshUNE_30p = TNE / 100;
    FThreshDipLE_50p = 0.5f;
    FThreshSwellLE_150p = 1.5f;
    // Overcurrent starts at 2.5 times FI95p, whatever the field's name suggests.
    FThreshCurr_200p = 2.5f;
    FTUsig = 0.05f;
    FOCf = 5.0f;
}

void TTransCalc::ReadRec(int32_t Idx, TTransRec& R)
{
    // Clearing first keeps values of the previous sample from leaking through when no callback is
    // set or the callback fills only some quantities.
    R = TTransRec{};
    if (FOnGetTransRec) FOnGetTransRec(this, Idx, R);
}

// Rates one sample against the nominal values; both thresholds are inclusive. With UCLL = 400 V,
// u1 = 200 V is 200 / 230.9 = 0.87 and sets teUV1 at a threshold of 0.9, while u12 = 450 V is
// 1.125 and sets teOV12 at 1.1. The caller must have made sure that the nominal voltage is above
// zero. Adding k to an enumerator relies on the three phases, and the three pairs, being numbered
// consecutively in the same order as the quantities.
TKelvanoEvtSet TTransCalc::EventsOf(const TTransRec& R) const
{
    TKelvanoEvtSet E;
    const double ule = FUC[VT(valule)];
    const double ull = FUC[VT(valull)];
    for (int k = 0; k < 3; ++k) {
        const auto f = TTransFlds(int(adu1e) + k);
        // A column that was not queried must not count, as its zero would look like a complete
        // voltage loss.
        if (!FTraFldSet.Contains(f)) continue;
        const double r = R.VV[f] / ule;
        if (r <= FThreshDipLE_90p) E.Include(TKelvanoEvt(int(teUV1) + k));
        else if (r >= FThreshSwellLE_110p) E.Include(TKelvanoEvt(int(teOV1) + k));
    }
    if (R.VV[adune] / ule >= FThreshUNE_30p) E.Include(teOVne);
    for (int k = 0; k < 3; ++k) {
        const auto f = TTransFlds(int(adu12) + k);
        if (!FTraFldSet.Contains(f)) continue;
        const double r = R.VV[f] / ull;
        if (r <= FThreshDipLE_90p) E.Include(TKelvanoEvt(int(teUV12) + k));
        else if (r >= FThreshSwellLE_110p) E.Include(TKelvanoEvt(int(teOV12) + k));
    }
    for (int k = 0; k < 3; ++k) {
        const auto f = TTransFlds(int(adi1) + k);
        if (FTraFldSet.Contains(f) && R.VV[f] / FI95p >= FThreshCurr_200p) E.Include(TKelvanoEvt(int(teOC1) + k));
    }
    return E;
}

// The first match wins, so patterns run from three phases over phase pairs to single phases; a
// three-phase dip would otherwise be reported as one of its pairs. For the multi-phase _EX
// results, C stands in for the overcurrents: teUV12 with teOC1 and teOC2 gives trKS12_EX, and so
// does teUV12 with C.
TKelvano TTransCalc::ShortCircuitCode(const TKelvanoEvtSet& E, bool C) const
{
    if (All(E, {teUV1, teUV2, teUV3}) && (All(E, {teOC1, teOC2, teOC3}) || C)) return trKS123_EX;
    if (E.Contains(teUV12) && (All(E, {teOC1, teOC2}) || C)) return trKS12_EX;
    if (E.Contains(teUV23) && (All(E, {teOC2, teOC3}) || C)) return trKS23_EX;
    if (E.Contains(teUV31) && (All(E, {teOC1, teOC3}) || C)) return trKS31_EX;
    if (All(E, {teUV1, teOVne}) || E.Contains(teOC1) || C) return trKS1E_EX;
    // For a single phase the overcurrent alone is enough, or the dip together with teOVne.
    if (All(E, {teUV2, teOVne}) || E.Contains(teOC2)) return trKS2E_EX;
    if (All(E, {teUV3, teOVne}) || E.Contains(teOC3)) return trKS3e_EX;
    // From here on C is false and no overcurrent is present, since either would have returned
    // above. The voltage events decide alone: teUV12 by itself gives trKS12_IM.
    if (All(E, {teUV1, teUV2, teUV3})) return trKS123_IM;
    if (E.Contains(teUV12)) return trKS12_IM;
    if (E.Contains(teUV23)) return trKS23_IM;
    if (E.Contains(teUV31)) return trKS31_IM;
    if (E.Contains(teUV1)) return trKS1E_IM;
    if (E.Contains(teUV2)) return trKS2E_IM;
    if (E.Contains(teUV3)) return trKS3E_IM;
    // Reached for instance when teOVne is the only event.
    return trUnDef;
}

// Reads FQ1 and FS_20p, so CalcuKelvano must set both before the call. With FS_20p = 500 and FQ1 =
// -800, teOV12 gives trOV12_EX; with FQ1 = -300 there is no result.
TKelvano TTransCalc::OverVoltageCode(const TKelvanoEvtSet& E, bool QNeg) const
{
    if (!Any(E, teOV1, teOV31)) return trUnDef;
    // The reactive power must be significant in magnitude; its sign tells the side of the
    // measuring point.
    if (!(std::fabs(FQ1) > FS_20p)) return trUnDef;
    if (All(E, {teOV1, teOV2, teOV3})) return trOV123_IM;
    if (E.Contains(teOV12)) return QNeg ? trOV12_EX : trOV12_IM;
    if (E.Contains(teOV23)) return QNeg ? trOV23_EX : trOV23_IM;
    if (E.Contains(teOV31)) return QNeg ? trOV31_EX : trOV31_IM;
    if (E.Contains(teOV1)) return QNeg ? trOV1E_EX : trOV1E_IM;
    if (E.Contains(teOV2)) return QNeg ? trOV2E_EX : trOV2E_IM;
    // Only teOV3 can be left, because the first test demanded an overvoltage and the other five
    // have been ruled out.
    return QNeg ? trOV3E_EX : trOV3E_IM;
}

void TTransCalc::CalcuKelvano()
{
    FTransRes = trUnDef;
    FTransErr = teNoErr;
    FDuraMS = {};
    FIAvgPreTrg = 0;
    FTraEvtSet.Clear();
    // Both indexes start at the trigger and are counted up in the loop below, so they end as
    // absolute sample indexes.
    FTransIdx = FDuraIdx = FTrgIdx;
    // The extreme start values let the first sample replace them.
    FMin.fill(std::numeric_limits<float>::max());
    FMax.fill(-std::numeric_limits<float>::max());
    FAvg.fill(0);

    // Sample reads outside the record would hand the source indexes it does not have.
    if (FSampleNum < 1 || FTrgIdx < 0 || FTrgIdx >= FSampleNum) {
        FTransErr = teTrgIdx;
        return;
    }
    // Written as a negation so that NaN is refused along with zero and negative values; EventsOf
    // divides by this voltage.
    if (!(FUC[VT(valull)] > 0)) {
        FTransErr = teUCInvalid;
        return;
    }

    TTransRec R;
    ReadRec(FTrgIdx, R);
    const int64_t T0 = R.TS;
    // Starting at the trigger stamp makes the duration zero when no sample leaves the limits.
    FTraTS = {T0, T0};

    for (int32_t i = 0; i < FSampleNum; ++i) {
        ReadRec(i, R);
        for (size_t t = 0; t < 2; ++t) {
            for (TTransFlds m : FTraSet[t]) {
                const float v = R.VV[m];
                FMin[m] = std::min(FMin[m], v);
                FMax[m] = std::max(FMax[m], v);
                FAvg[m] += v;
                // The stamp of the last sample outside the limits wins, so short recoveries in
                // between count as part of the disturbance. A trigger at 100 ms and a last
                // violation at 350 ms give 250 ms.
                if (v < FLowLim[t] || v > FUppLim[t]) FTraTS[t] = R.TS;
            }
        }
    }
    for (size_t t = 0; t < 2; ++t) {
        FDuraMS[t] = static_cast<uint32_t>(TMvTimeProgs::MilliSecsBetween(T0, FTraTS[t]));
        for (TTransFlds m : FTraSet[t]) FAvg[m] /= float(FSampleNum);
    }

    // Takes the load from ten samples before the trigger, kept within the record: trigger 50 reads
    // sample 40, trigger 4 reads sample 1. The average runs over the three phases, not over time.
    ReadRec(std::min(std::max(FTrgIdx - 10, 1), FSampleNum - 1), R);
    FIAvgPreTrg = (R.VV[adi1] + R.VV[adi2] + R.VV[adi3]) / 3;

    // The pattern has settled when the same set of voltage events was seen in six samples in a
    // row; the event has ended at the first quiet sample at least five samples after the trigger.
    TTransRec Last;
    // Filled before the loop because a trigger on the last sample leaves the loop without a pass,
    // and Last is still used afterwards.
    ReadRec(FTrgIdx, Last);
    bool CalcTrans = true, CalcDura = true;
    int Stable = 0;
    for (int32_t i = FTrgIdx; i < FSampleNum - 1 && (CalcTrans || CalcDura); ++i) {
        ReadRec(i, Last);
        const TKelvanoEvtSet E = EventsOf(Last);
        if (CalcTrans && HasVoltEvt(E)) {
            // The whole set is compared, overcurrents included, so a change of current alone
            // restarts the count. Samples without a voltage event neither count nor reset. A
            // pattern seen from sample 100 on settles at 105, which is then FTransIdx.
            if (E == FTraEvtSet) {
                ++Stable;
                CalcTrans = Stable < 5;
            } else {
                Stable = 0;
                FTraEvtSet = E;
            }
        }
        if (CalcDura && E.Empty()) CalcDura = (i - FTrgIdx) < 5;
        if (CalcTrans) ++FTransIdx;
        if (CalcDura) ++FDuraIdx;
    }

    // Tested only after the scan, so duration and extremes are filled even when this refuses a
    // diagnosis. Every quantity from adu1e to adi3 is required.
    for (int q = int(adu1e); q <= int(adi3); ++q) {
        if (!FTraFldSet.Contains(TTransFlds(q))) {
            FTransErr = teMeasNotAvail;
            return;
        }
    }
    if (!HasVoltEvt(FTraEvtSet)) {
        FTransErr = teSyncErr;
        return;
    }
    // Too little load makes the current criteria meaningless: at FI95p = 100 A, a current of 15 A
    // before the trigger is a ratio of 0.15 and is refused.
    if (FI95p < 5.0f || FIAvgPreTrg / FI95p < 0.2f) {
        FTransErr = teCurrSig;
        return;
    }

    const double ule = FUC[VT(valule)];
    const double ull = FUC[VT(valull)];
    // A fifth of the three-phase apparent power at load current: 230.9 V and 100 A give about 13.9
    // kVA.
    FS_20p = float(ule * 0.2 * FI95p * 3.0);
    FQ1 = Last.VV[adQ1];
    const bool QNeg = FQ1 < 0;
    const auto& v = Last.VV;
    // C marks a disturbance in which the line voltages have not collapsed (above 5 % of nominal),
    // the currents stay below five times the load and a significant positive reactive power flows.
    // It uses the sample the loop read last.
    const bool C = v[adu12] > FTUsig * ull && v[adu23] > FTUsig * ull && v[adu31] > FTUsig * ull &&
                   v[adi1] < FOCf * FI95p && v[adi2] < FOCf * FI95p && v[adi3] < FOCf * FI95p && FQ1 > FS_20p;

    // Undervoltage or teOVne takes precedence over an overvoltage seen in the same pattern. Either
    // function may return trUnDef while FTransErr stays teNoErr.
    if (Any(FTraEvtSet, teUV1, teUV31) || FTraEvtSet.Contains(teOVne))
        FTransRes = ShortCircuitCode(FTraEvtSet, C);
    else
        FTransRes = OverVoltageCode(FTraEvtSet, QNeg);
}

} // namespace mv
