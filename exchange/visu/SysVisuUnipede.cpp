/*
 * Counts voltage events in a matrix of dips by depth and duration and a row of overvoltages by
 * duration, and writes such counts as tab-separated lines. SetUniPedeMatrix sizes the counters
 * from the limits in FUPDura and FUPDepth and has to run before events can land in a cell.
 * CalcUniPede then adds each event to one cell or to FBelowSign or FOutOfRange. SumUnipede adds
 * the current counts to the running sums, and ResetUnipedeMatrix clears only the current ones.
 * Both lists of limits must ascend, because the first limit above a value wins.
 */
#include "SysVisuUnipede.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvValueFormat.h"

#include <cmath>
#include <fmt/printf.h>

namespace mv {

void TUnipedeCalc::SetUniPedeMatrix()
{
    const size_t nd = FUPDura.size();
    // Resizing fills only new cells with 0 and keeps existing counts, so a second call does not
    // clear the matrix.
    FUPOverVolt.resize(nd, 0);
    FUPSumOverVolt.resize(nd, 0);
    for (TUInt32Matrix* m : {&FUPDepthDura, &FUPSumDepthDura}) {
        m->resize(FUPDepth.size());
        for (auto& row : *m) row.resize(nd, 0);
    }
}

void TUnipedeCalc::ResetUnipedeMatrix()
{
    FBelowSign = 0;
    FOutOfRange = 0;
    // The sums stay untouched, so SumUnipede has to run before this if the current counts are to
    // be kept.
    std::fill(FUPOverVolt.begin(), FUPOverVolt.end(), 0u);
    for (auto& row : FUPDepthDura) std::fill(row.begin(), row.end(), 0u);
}

void TUnipedeCalc::SumUnipede()
{
    // Adds only where both sides have a cell. A second call without a reset in between adds the
    // same counts twice.
    for (size_t d = 0; d < FUPOverVolt.size() && d < FUPSumOverVolt.size(); ++d) FUPSumOverVolt[d] += FUPOverVolt[d];
    for (size_t k = 0; k < FUPDepthDura.size() && k < FUPSumDepthDura.size(); ++k)
        for (size_t d = 0; d < FUPDepthDura[k].size() && d < FUPSumDepthDura[k].size(); ++d)
            FUPSumDepthDura[k][d] += FUPDepthDura[k][d];
}

uint32_t TUnipedeCalc::GetDura(int32_t Idx) const
{
    return Idx >= 0 && static_cast<size_t>(Idx) < FUPDura.size() ? FUPDura[static_cast<size_t>(Idx)] : 0;
}

uint32_t TUnipedeCalc::GetDepth(int32_t Idx) const
{
    return Idx >= 0 && static_cast<size_t>(Idx) < FUPDepth.size() ? FUPDepth[static_cast<size_t>(Idx)] : 0;
}

// The last limit is the longest duration the matrix covers, in milliseconds.
uint32_t TUnipedeCalc::GetMilliSecs() const { return FUPDura.empty() ? 0 : FUPDura.back(); }

bool TUnipedeCalc::CalcDipDepth(double evVal, double evUC, int32_t& Val) const
{
    for (size_t k = 0; k < FUPDepth.size(); ++k) {
        // The limits are percentages of evUC. With limits 10, 40 and 70 and 230 V, a value of 80 V
        // is not below 23 but is below 92, so Val becomes 1.
        if (evVal < evUC * FUPDepth[k] / 100.0) {
            Val = static_cast<int32_t>(k);
            return true;
        }
    }
    // 0 is also a valid index, so the caller must go by the return value.
    Val = 0;
    return false;
}

bool TUnipedeCalc::CalcDipDura(int64_t evDura, int32_t& Val) const
{
    for (size_t d = 0; d < FUPDura.size(); ++d) {
        // A duration equal to a limit belongs to the next class, and one equal to the last limit
        // fits none.
        if (evDura < static_cast<int64_t>(FUPDura[d])) {
            Val = static_cast<int32_t>(d);
            return true;
        }
    }
    Val = 0;
    return false;
}

void TUnipedeCalc::CalcUniPede(bool OV, double evVal, double UC, int64_t Dura)
{
    const double S = FSigniThresh;
    int32_t k = 0, d = 0;
    if (OV) {
        // The order matters: CalcDipDura sets d before d is checked against the size of the row.
        if (evVal < UC * S / 110.0 || !CalcDipDura(Dura, d) || static_cast<size_t>(d) >= FUPOverVolt.size())
            ++FOutOfRange;
        else
            ++FUPOverVolt[static_cast<size_t>(d)];
        return;
    }
    // Tested ahead of the matrix, so the duration plays no part. With S = 5 and UC = 230, any dip
    // to less than 11.5 is counted here.
    if (evVal < UC * S / 100.0) {
        ++FBelowSign;
        return;
    }
    // A matrix that SetUniPedeMatrix has not sized yet has no cell for the event either.
    if (FUPDepth.empty() || evVal >= UC * FUPDepth.back() / 100.0 || !CalcDipDepth(evVal, UC, k) ||
        !CalcDipDura(Dura, d) || static_cast<size_t>(k) >= FUPDepthDura.size() ||
        static_cast<size_t>(d) >= FUPDepthDura[static_cast<size_t>(k)].size()) {
        ++FOutOfRange;
        return;
    }
    ++FUPDepthDura[static_cast<size_t>(k)][static_cast<size_t>(d)];
}

void TUnipedeReport::OutputDips(TObjStrList& Lst, const std::string& Cap, const TUInt32Matrix& UP,
                                const TUInt32Array& OV, double UC) const
{
    const size_t nd = FUPDura.size();
    // A missing cell reads as 0, so a matrix smaller than the limits still gives full rows.
    auto cell = [](const TUInt32Array& row, size_t d) -> uint64_t { return d < row.size() ? row[d] : 0; };
    // Without a reference voltage (NaN) the caption stands in for the computed volts.
    auto ucText = [&](double factor) { return std::isnan(UC) ? Cap : FltToStrShrt(UC * factor, "V"); };

    std::string line = Cap;
    for (size_t d = 0; d < nd; ++d) {
        line += "\t<";
        line += MilliSecToDuration(FUPDura[d]);
    }
    Lst.Add(line + "\tSumme");

    std::vector<uint64_t> colSum(nd, 0);
    // Besides writing the line, this adds the row to colSum, so each row must be written before
    // the totals. It returns the sum of its row.
    auto addRow = [&](const std::string& label, const TUInt32Array& row, uintptr_t obj, bool useObj) {
        std::string s = label;
        uint64_t rowSum = 0;
        for (size_t d = 0; d < nd; ++d) {
            const uint64_t v = cell(row, d);
            s += '\t';
            s += std::to_string(v);
            rowSum += v;
            colSum[d] += v;
        }
        s += '\t';
        s += std::to_string(rowSum);
        if (useObj)
            Lst.AddObject(s, obj);
        else
            Lst.Add(s);
        return rowSum;
    };

    // The row sum is dropped here, so overvoltages enter the column totals but not the number of
    // dips.
    addRow(fmt::sprintf(">%sxUC =%s", FltToStrShrt(1.1, ap2), ucText(1.1)), OV,
           reinterpret_cast<uintptr_t>(FGlobal.GetColAsPtr(1)), true);

    static const TUInt32Array CNoRow;
    uint64_t dips = 0;
    // Counts down to 0 without wrapping the unsigned index, so with three limits k runs 2, 1, 0
    // and the highest limit comes first.
    for (size_t k = FUPDepth.size(); k-- > 0;) {
        const double f = FUPDepth[k] / 100.0;
        dips += addRow(fmt::sprintf("<%sxUC =%s", FltToStrShrt(f, ap2), ucText(f)), k < UP.size() ? UP[k] : CNoRow,
                       0, false);
    }

    // The bracket holds the dips alone, while the last column includes overvoltages: 5 dips and 2
    // overvoltages give "Summe (5)" and 7 at the end.
    line = fmt::sprintf("%s (%d)", "Summe", dips);
    uint64_t all = 0;
    for (size_t d = 0; d < nd; ++d) {
        line += '\t';
        line += std::to_string(colSum[d]);
        all += colSum[d];
    }
    line += '\t';
    line += std::to_string(all);
    Lst.Add(line);
}

} // namespace mv
