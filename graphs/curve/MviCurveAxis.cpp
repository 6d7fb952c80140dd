/*
 * Keeps the data of one time axis and its curves: rows lie in parallel columns for time, status
 * and so on, with one float column per curve, and each curve item holds its norm and painter.
 * SetCurveCnt creates items and columns together; AddItem and InsItem then fill rows, and a row
 * index means the same row in every column. For derived curves, phases are assigned first,
 * AddFields counts what can be computed, and CalcULL_Power fills the last curves once they exist.
 * Selection and the additional band report to the owner through callbacks. Time searches rely on
 * rows in ascending time order.
 */
#include "MviCurveAxis.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvStatistics.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mv {

namespace mv_curveaxis_detail {
// Compares without regard to case, byte by byte. The cast to unsigned char is needed because
// std::tolower is undefined for negative char values, as umlauts can give.
bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
constexpr int CMaxRows = 1000000;
} // namespace mv_curveaxis_detail

// --- TCrvItm ---

TCrvItm::TCrvItm() : FYNorm(std::make_unique<TYLinNorm>()), FPaintCrv(std::make_unique<TPaintCrvLinDir>()) {}
TCrvItm::~TCrvItm() = default;

std::string TCrvItm::GetExtStr() const
{
    return fmt::format("[MIN={} MAX={}]", FltToStrShrt(FExtRec.MinVV.VVV, ap2), FltToStrShrt(FExtRec.MaxVV.VVV, ap2));
}

// Deviation from UC in percent, or an empty text where none applies. UC is compared with
// line-to-line values, so a valule reading is first multiplied by the root of 3: 242.5 against 400
// becomes about 420 / 400, or 5 %. A valull reading of 420 gives the same without the factor.
std::string TCrvItm::GetDisturb(double Val, double UC) const
{
    if (UC == 0 || std::isnan(UC) || FNorm.IsMagniPhase()) return {};
    double d;
    if (FNorm.Scale.ValGrp == valule && !FNorm.IsUNE())
        d = (Val * std::sqrt(3.0) / UC - 1) * 100;
    else if (FNorm.Scale.ValGrp == valull)
        d = (Val / UC - 1) * 100;
    else
        return {};
    return FltToStrShrt(d, ap1, ba_, "%");
}

void TCrvItm::SetNorm(const TNormRec& Val)
{
    // The norm object is replaced only when the scale type changes; otherwise it keeps its
    // settings. After a replacement, pointers to the old FYNorm are dangling.
    if (Val.Scale.YScl != FNorm.Scale.YScl || !FYNorm) {
        if (Val.Scale.YScl == scPUnt)
            FYNorm = std::make_unique<TYPerUntNorm>();
        else if (Val.Scale.YScl == scLog)
            FYNorm = std::make_unique<TYLogNorm>();
        else
            FYNorm = std::make_unique<TYLinNorm>();
    }
    FNorm = Val;
}

void TCrvItm::SetStaSymUntGrp(const std::string& Sta, const std::string& Sym, const std::string& Unt, TMvValGrp Grp)
{
    // Sym goes to SymSyno only; SymSQL keeps its value.
    FNorm.Stat = Sta;
    FNorm.SymSyno = Sym;
    FNorm.Scale.Unt = Unt;
    FNorm.Scale.ValGrp = Grp;
}

void TCrvItm::SetCrvRec(const QRect& R)
{
    FCrvRec = R;
    FPaintCrv->SetYBer(R.height());
}

void TCrvItm::SetPainter(std::unique_ptr<TPaintCrv> P)
{
    // P must not be null. The new painter gets the height at once, because SetCrvRec informs only
    // the painter present at the time of its call.
    FPaintCrv = std::move(P);
    FPaintCrv->SetYBer(FCrvRec.height());
}

TCrvItm* TCrvItmList::AddCrvItm(int32_t Idx, const TNormRec& Nrm, const std::string& Sta, const std::string& Sym,
                                const std::string& Unt, TMvValGrp Grp)
{
    FItems.push_back(std::make_unique<TCrvItm>());
    TCrvItm* c = FItems.back().get();
    c->FIndex = Idx;
    // The order matters: SetNorm overwrites the whole FNorm, so the names follow it, and it may
    // replace FYNorm, so the per-unit limits come last. The list keeps ownership of the returned
    // item.
    c->SetNorm(Nrm);
    c->SetStaSymUntGrp(Sta, Sym, Unt, Grp);
    c->FYNorm->SetpUntMin(0);
    c->FYNorm->SetpUntMax(10);
    return c;
}

TXAxis* TXAxisList::AddXAxis(TMviGraphControl* Owner)
{
    FItems.push_back(std::make_unique<TXAxis>(Owner));
    FItems.back()->FFrequency = 50;
    return FItems.back().get();
}

// --- TXAxis: construction and rows ---

TXAxis::TXAxis(TMviGraphControl* Owner) : FMainCrv(Owner)
{
    // The callback captures this, so the axis must stay at its address for as long as FFFTLst may
    // ask for samples.
    FFFTLst.FFFTCls.SetOnGetFFTRealSamples(
        [this](int32_t First, int32_t Num, double* Out) { GetFFTSamples(First, Num, Out); });
    FColFont = FGlobal.StyleFontCol;
    FColPen = FGlobal.StylePenCol;
    FColBK = FGlobal.StyleBackCol;
    FColStop = FGlobal.StyleEndCol;
    FMaxLstCnt = 10240;
    FTS.reserve(10240);
    FDS.Basic = TBasicSetup{};
    FFrequency = 50;
    // FUC[1] has to be set first, as FUC[0] is derived from it: 10400 / 1.732 is about 6004.
    FUC[1] = 10400;
    FUC[0] = FUC[1] / std::sqrt(3.0);
    FDefNorm = CNormDef;
    FExtTime.TS1 = CTS2000;
    // -1 marks a phase that has no curve assigned yet.
    FPSUPtr.fill(-1);
    FPSIPtr.fill(-1);
    FTransIdx.fill(-1);
    FITICLowThresh.PntFromStr("", CDefITICLow());
    FITICUppThresh.PntFromStr("", CDefITICUpp());
}

TXAxis::~TXAxis() { FreeAllCurves(); }

// Counts reserved capacity, not just the rows in use, so the result can be large for an empty
// axis.
size_t TXAxis::RowBytes() const
{
    size_t n = FTS.capacity_bytes() + FXX.capacity_bytes() + FSNUM.capacity_bytes() + FStatus.capacity_bytes() +
               FU32.capacity_bytes();
    for (const auto& c : FYY) n += c.capacity_bytes();
    return n;
}

void TXAxis::AtFree(int Idx)
{
    // An index out of range is ignored. The same row has to leave every column, or the remaining
    // values would belong to the wrong time stamps. Row 0 has its own branch, which AddItem takes
    // whenever a full axis gets a new row.
    if (Idx < 0 || Idx >= Count()) return;
    if (Idx == 0) {
        FTS.pop_front(), FXX.pop_front(), FSNUM.pop_front(), FStatus.pop_front(), FU32.pop_front();
        for (auto& c : FYY) c.pop_front();
    } else {
        const size_t i = size_t(Idx);
        FTS.erase(i), FXX.erase(i), FSNUM.erase(i), FStatus.erase(i), FU32.erase(i);
        for (auto& c : FYY) c.erase(i);
    }
}

void TXAxis::DropRowsFrom(int pos)
{
    // The clamped pos becomes the new row count: with 10 rows, pos 7 keeps rows 0 to 6, and a
    // negative pos removes everything.
    const size_t n = size_t(std::clamp(pos, 0, Count()));
    FTS.resize(n), FXX.resize(n), FSNUM.resize(n), FStatus.resize(n), FU32.resize(n);
    for (auto& c : FYY) c.resize(n);
}

void TXAxis::AddColumnsTo(size_t n)
{
    // Only ever adds columns. Each new one is filled with 0 up to the present row count so that
    // all columns stay equally long.
    while (FYY.size() < n) {
        FYY.emplace_back();
        FYY.back().resize(size_t(Count()), 0.0f);
    }
}

void TXAxis::FreeAllCurves()
{
    ClearData();
    FGrpSet.Clear();
    FCrvItmLst.FreeItems();
    FStackLst.FreeItems();
    FYY.clear();
}

void TXAxis::ClearData()
{
    // Removes the rows but keeps the curves and the number of value columns, so that AddItem can
    // go on filling them.
    DropRowsFrom(0);
    FTS.clear(), FXX.clear(), FSNUM.clear(), FStatus.clear(), FU32.clear();
    for (auto& c : FYY) c.clear();
    FScaled = 0;
    FExtTime = {};
    FDura = {};
}

// Binary search, which needs ascending time stamps. Without an exact match it returns the next
// later row, or the last row if there is none: for 10, 20, 30 a search for 25 gives row 2, 5 gives
// row 0 and 40 gives row 2. An empty axis gives -1.
int TXAxis::IndexByTime(int64_t TS) const
{
    const int n = Count();
    if (n == 0) return -1;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int64_t t = FTS[size_t(mid)];
        if (t == TS) return mid;
        if (t < TS)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return std::clamp(lo, 0, n - 1);
}

void TXAxis::SetCurveCnt(int n)
{
    // A positive FGlobal.MaxCurve is the upper limit, otherwise 255. Surplus curves are taken from
    // the end, so the lower indexes stay valid.
    n = std::clamp(n, 0, std::max(FGlobal.MaxCurve, 0) > 0 ? FGlobal.MaxCurve : 255);
    while (GetCurveCnt() > n) FCrvItmLst.AtFree(GetCurveCnt() - 1);
    while (GetCurveCnt() < n)
        FCrvItmLst.AddCrvItm(FMultiOffs + GetCurveCnt(), FDefNorm, FTblInf.IDFullBB, "-", "-", valunknown);
    // Rows keep a value for every curve; a new curve reads 0 in the rows before it.
    if (FYY.size() > size_t(n))
        FYY.resize(size_t(n));
    else
        AddColumnsTo(size_t(n));
    // Runs even if the count has not changed, so each call drops zoom and markers and fires
    // FOnSetCursor.
    ResetTimeZoom(false);
    ReSetMarker();
    FScaled = 0;
}

void TXAxis::SetRecTyp(TMvRecTyp t)
{
    // The phase assignments are cleared before the comparison, so setting the same type again
    // drops them too. SetPhaseVolt and SetPhaseCurr therefore have to follow this call.
    FPSUSet.Clear();
    FPSISet.Clear();
    FPSUPtr.fill(-1);
    FPSIPtr.fill(-1);
    FPSUSym = {};
    FPSISym = {};
    if (t == FRecTyp) return;
    FRecTyp = t;
    SetStack(t == reRECA ? stForce : stNorm);
    FTransCalc.FRecTyp = t;
}

void TXAxis::SetMaxLstCnt(int n)
{
    using namespace mv_curveaxis_detail;
    // Zero or less removes all rows and stores -1, which AddItem and InsItem read as no limit.
    // Other values are held between 10 and CMaxRows, and rows are cut from the end to leave one
    // place free: n = 5 becomes 10 and keeps at most 9 rows.
    if (n <= 0) {
        FMaxLstCnt = -1;
        ClearData();
    } else {
        FMaxLstCnt = std::clamp(n, 10, CMaxRows);
        if (Count() > FMaxLstCnt - 1) DropRowsFrom(FMaxLstCnt - 1);
    }
    // Markers are row indexes and could point past the shortened data.
    ReSetMarker();
}

int TXAxis::AddItem(int64_t TS, const float* Vals, size_t N, uint32_t Status, uint32_t U)
{
    // A full axis gives up its oldest row, so that a live picture keeps moving.
    if (FMaxLstCnt > 0)
        while (Count() >= FMaxLstCnt) AtFree(0);
    // Every column gets exactly one entry. TS is not compared with the last row, so callers must
    // append in time order for IndexByTime to work.
    FTS.push_back(TS);
    FXX.push_back(0);
    FSNUM.push_back(0);
    FStatus.push_back(Status);
    FU32.push_back(U);
    // Curves beyond N, or all of them if Vals is null, get 0.
    for (size_t c = 0; c < FYY.size(); ++c) FYY[c].push_back(c < N && Vals ? Vals[c] : 0.0f);
    return Count() - 1;
}

int TXAxis::InsItem(int64_t TS, const std::vector<float>& Vals, uint32_t Status, uint32_t U)
{
    // Makes room at the end, the reverse of AddItem: dropping the oldest row would remove the very
    // side that is being extended. All existing rows then move up by one index.
    if (FMaxLstCnt > 0 && Count() >= FMaxLstCnt - 1) DropRowsFrom(FMaxLstCnt - 1);
    FTS.push_front(TS);
    FXX.push_front(0);
    FSNUM.push_front(0);
    FStatus.push_front(Status);
    FU32.push_front(U);
    for (size_t c = 0; c < FYY.size(); ++c) FYY[c].push_front(c < Vals.size() ? Vals[c] : 0.0f);
    return 0;
}

std::unique_ptr<TValClsRec> TXAxis::GetValsAt(int Row) const
{
    // A row out of range gives nullptr, so callers must test the result. Otherwise they own a copy
    // that later changes to the axis do not touch.
    if (Row < 0 || Row >= Count()) return nullptr;
    auto r = std::make_unique<TValClsRec>();
    const size_t i = size_t(Row);
    r->TS = FTS[i], r->XX = FXX[i], r->Status = FStatus[i], r->U32 = FU32[i], r->SNUM = FSNUM[i];
    r->YY.reserve(FYY.size());
    for (const auto& c : FYY) r->YY.push_back(c[i]);
    return r;
}

// --- identity ---

std::string TXAxis::GetIDStr() const
{
    const bool ll = FLtrSys == ls3Ltr;
    return fmt::format("{}:{}, {} [{}={}]", FTblInf.IDFullBB, FPlant, FDevice, ll ? "UCLL" : "UCLE",
                       FltToStrShrt(FUC[ll ? 1 : 0], ap2, std::string_view("V")));
}

std::string TXAxis::GetAxiShort() const { return fmt::format("{}:{} - {}", FTblInf.IDFullBB, FPlant, FField); }

std::string TXAxis::GetTimeStr() const
{
    auto txt = [&](int64_t ts) {
        return FRecTyp != reNone ? TMvTimeProgs::NovaTS_to_StrMilSec(ts) : TMvTimeProgs::NovaTS_to_Str(ts);
    };
    // Nanoseconds to milliseconds. The text then shows the span cut to tens plus 10, so 123 ms
    // becomes 130 and 0 becomes 10. The lower bound of 0 keeps a reversed window from turning into
    // a huge unsigned number.
    const int64_t ms = (FTSVisMax - FTSVisMin) / 1000000;
    return fmt::format("{} - {} [{}]", txt(FTSVisMin), txt(FTSVisMax),
                       MilliSecToDuration(uint64_t(std::max<int64_t>(ms / 10 * 10 + 10, 0))));
}

void TXAxis::SetTblName(const std::string& Name)
{
    // The IDs in FTblInf go into new curves and into the callbacks, so the name should be set
    // before SetCurveCnt; existing curves are not updated here.
    FTblNam = Name;
    FTblInf = AnalyseTblName(Name, FTblTyp);
}

int TXAxis::LoadBinSetup(const TMsgSetupLst& MsgSetLst)
{
    // Replaces the former setup with the entries found for this table. Bits without an entry are
    // skipped, and the return value counts only those found.
    FMsgSetupLst.FreeItems();
    int n = 0;
    for (uint8_t b = 0; b < 32; ++b) {
        int idx = 0;
        if (MsgSetLst.FindStatBit(FTblInf.IDFull, b, idx)) {
            FMsgSetupLst.AddBinMsg(*MsgSetLst.Items(idx));
            ++n;
        }
    }
    return n;
}

void TXAxis::SetBinChannel(const std::string& Val)
{
    FMsgSetupLst.FreeItems();
    std::string s = Val;
    for (int b = 0; b < 32; ++b) {
        // One name per bit, separated by semicolons: "A;;B" puts bits 0 and 2 in use. Bits with an
        // empty name are still entered, but as not in use.
        const std::string name = ExtractToChar(s, ';');
        TMsgExchange e;
        e.Short.BitNum = b;
        e.Short.ColNum = b;
        e.Short.Symb = name;
        e.Short.Design = name;
        e.Short.InUse = !name.empty();
        int idx = 0;
        FMsgSetupLst.AddExcMsg(e, idx);
    }
}

void TXAxis::GetSymbLst(std::vector<std::string>& L) const
{
    // Starts from an empty list, whereas GetMeasLst appends the same symbols to what is already
    // there.
    L.clear();
    for (int c = 0; c < GetCurveCnt(); ++c) L.push_back(Curve(c)->FNorm.SymSQL);
}

int TXAxis::FindSumIdx(const std::string& Sym) const
{
    // Compares the SymSyno names, not SymSQL; the first match wins.
    for (int c = 0; c < GetCurveCnt(); ++c)
        if (mv_curveaxis_detail::SameText(Curve(c)->FNorm.SymSyno, Sym)) return c;
    return -1;
}

void TXAxis::SetPhaseVolt(TGridPhase Ph, int32_t Num, const std::string& Sym)
{
    // The first curve given for a phase stays until SetRecTyp clears the set; later calls for it
    // are ignored. Num is the curve index that CalcULL_Power reads from.
    if (FPSUSet.Contains(Ph)) return;
    FPSUSet.Include(Ph);
    FPSUPtr[Ph] = Num;
    FPSUSym[Ph] = Sym;
}

void TXAxis::SetPhaseCurr(TGridPhase Ph, int32_t Num, const std::string& Sym)
{
    // Currents exist only for L1 to L3, so their arrays count from 0 at phL1, while the voltage
    // arrays are indexed by the phase value itself.
    if (Ph < phL1 || Ph > phL3 || FPSISet.Contains(Ph)) return;
    FPSISet.Include(Ph);
    FPSIPtr[size_t(Ph - phL1)] = Num;
    FPSISym[size_t(Ph - phL1)] = Sym;
}

int32_t TXAxis::AddFields()
{
    // Only counts; creating the curves is up to the caller. Powers need all three voltages and
    // currents and add 4 curves (three phases and the sum), line-to-line voltages add 3, so both
    // together give 7. GetAddSymbol and CalcULL_Power depend on the flags set here.
    auto all3 = [](const TGridPhaseSet& s) { return s.Contains(phL1) && s.Contains(phL2) && s.Contains(phL3); };
    FphPwr = all3(FPSUSet) && all3(FPSISet);
    FphULL = FRecTyp == reRECA && !FPSUSet.Contains(ph12) && !FPSUSet.Contains(ph23) && !FPSUSet.Contains(ph31);
    FAddNum = (FphPwr ? 4 : 0) + (FphULL ? 3 : 0);
    return FAddNum;
}

TSymUntGrp TXAxis::GetAddSymbol(int32_t Idx) const
{
    // k is the place within the added block, which must already be part of the curve count. With
    // 13 curves, 7 of them added, Idx 6 gives k = 0 and u12, Idx 8 gives u31, Idx 9 gives p1(t)
    // and Idx 12, the last, p(t).
    const int32_t k = Idx + FAddNum - GetCurveCnt();
    if (FphULL && k >= 0 && k <= 2)
        return {fmt::format("u{}{}", k + 1, (k + 1) % 3 + 1), "V", TGridPhase(ph12 + k), valull};
    const int32_t pk = FphULL ? k - 3 : k;
    if (Idx < GetCurveCnt() - 1) return {fmt::format("p{}(t)", pk % 3 + 1), "W", TGridPhase(phL1 + pk % 3), valpwrp};
    return {"p(t)", "W", ph123, valpwrp};
}

void TXAxis::CalcULL_Power()
{
    // Writes to the last FAddNum curves in the order that GetAddSymbol names them: voltages first,
    // then phase powers, then their sum. The two methods must be changed together.
    const int first = GetCurveCnt() - FAddNum;
    if (first < 0 || FAddNum == 0) return;
    auto u = [&](int i, int k) { return Val(i, FPSUPtr[size_t(phL1 + k - 1)]); };
    auto cur = [&](int i, int k) { return Val(i, FPSIPtr[size_t(k - 1)]); };
    for (int i = 0; i < Count(); ++i) {
        int j = first;
        // k % 3 + 1 is the following phase, which gives 1-2, 2-3 and 3-1.
        if (FphULL)
            for (int k = 1; k <= 3; ++k) SetVal(i, j++, u(i, k) - u(i, k % 3 + 1));
        if (FphPwr) {
            float sum = 0;
            for (int k = 1; k <= 3; ++k) {
                const float p = u(i, k) * cur(i, k);
                sum += p;
                SetVal(i, j++, p);
            }
            // After the loop j stands on the last curve, the place of the total.
            SetVal(i, j, sum);
        }
    }
}

void TXAxis::GetFFTData(int32_t Idx, TComplex& Cmpl) const
{
    Cmpl = {};
    // Writes a single double into the real part; the imaginary part keeps the 0 set above.
    GetFFTSamples(Idx, 1, &Cmpl.Real);
}

void TXAxis::GetFFTSamples(int32_t First, int32_t Num, double* Out) const
{
    // Zeros first, so that Out is fully defined even if there are no rows or no valid curve.
    std::fill(Out, Out + std::max(Num, 0), 0.0);
    const int n = Count();
    const int c = FFFTLst.FfftAxiCrv;
    if (n == 0 || c < 0 || c >= int(FYY.size())) return;
    const TRowColumn<float>& col = FYY[size_t(c)];
    // With a factor of 1 the rows are taken as they are. With 100 rows, a window start of 90 and
    // First = 5, reading begins at row 95 and goes on at row 0 after row 99.
    if (!FFFTLst.FDoDownSample || FFFTLst.FFFTSampleFac == 1) {
        // the rows from the window's start on, round past the last to the first
        int64_t r = (int64_t(FFFTLst.FfftAxiFI) + First) % n;
        for (int32_t k = 0; k < Num; ++k) {
            Out[k] = col[size_t(r)];
            if (++r == n) r = 0;
        }
        return;
    }
    for (int32_t k = 0; k < Num; ++k) {
        // Linear interpolation between two rows: a factor of 2.5 at sample 3 gives p = 7.5, so the
        // result is the mean of rows 7 and 8 after FfftAxiFI. This branch does not wrap round;
        // past the end it repeats the last value.
        const double p = FFFTLst.FFFTSampleFac * (First + k);
        const int i = std::clamp(int(std::trunc(p)) + FFFTLst.FfftAxiFI, 0, n - 1);
        const double f = p - std::trunc(p);
        // The last row has no successor: its own value stands.
        const int i2 = std::min(i + 1, n - 1);
        Out[k] = (1 - f) * col[size_t(i)] + f * col[size_t(i2)];
    }
}

// --- curve accessors ---

TYAxiScl TXAxis::GetYAxiScale(int c) const { return Curve(c) ? Curve(c)->FNorm.Scale.YScl : scLin; }
bool TXAxis::GetShowCurve(int c) const { return Curve(c) && Curve(c)->FNorm.Scale.Show; }
std::string TXAxis::GetSym(int c) const { return Curve(c) ? Curve(c)->FNorm.SymSyno : std::string(); }
TColor TXAxis::GetColor(int c) const { return Curve(c) ? Curve(c)->FNorm.GetColor() : 0; }
// Like its neighbours, this getter answers an index without a curve with a default instead of an
// error, here the norm of the axis.
TNormRec TXAxis::GetNorm(int c) const { return Curve(c) ? Curve(c)->FNorm : FDefNorm; }
std::string TXAxis::GetNormStr(int c) const { return Curve(c) ? Curve(c)->FNorm.ToString() : std::string(); }
std::string TXAxis::GetSynonym(int c) const { return Curve(c) ? Curve(c)->FSyn : std::string(); }
void TXAxis::SetSynonym(int c, const std::string& s)
{
    if (Curve(c)) Curve(c)->FSyn = s;
}
TMinMaxRec TXAxis::GetSave(int c) const { return Curve(c) ? Curve(c)->FSave : CSaveRec; }
void TXAxis::SetSave(int c, const TMinMaxRec& r)
{
    if (Curve(c)) Curve(c)->FSave = r;
}
TMinMaxRec TXAxis::GetMinMax(int c) const { return Curve(c) ? Curve(c)->FNorm.Scale.MinMax : CSaveRec; }
void TXAxis::SetMinMax(int c, const TMinMaxRec& r)
{
    // Stores the range unchanged: the limits that SetNorm applies are not used here, and FSave is
    // left alone.
    if (Curve(c)) Curve(c)->FNorm.Scale.MinMax = r;
}
TScaleRec TXAxis::GetScale(int c) const { return Curve(c) ? Curve(c)->FNorm.Scale : FDefNorm.Scale; }
void TXAxis::SetScale(int c, const TScaleRec& s)
{
    if (Curve(c)) Curve(c)->SetScale(s);
}
TExtremeRec TXAxis::GetExtreme(int c) const { return Curve(c) ? Curve(c)->FExtRec : TExtremeRec{}; }
QRect TXAxis::GetCrvRec(int c) const { return Curve(c) ? Curve(c)->FCrvRec : QRect(); }

int32_t TXAxis::GetPhaseIIdx(TGridPhase p) const
{
    // Unlike the curve getters this throws for a wrong phase. A valid phase without a current
    // still returns -1.
    if (p < phL1 || p > phL3) throw std::out_of_range("GetPhaseIIdx: phase out of range");
    return FPSIPtr[size_t(p - phL1)];
}

void TXAxis::RaiseScale(int c)
{
    // The handler gets both numbers: FIndex, which includes FMultiOffs from the creation of the
    // curve, and the local index c.
    if (FOnScaleChangeEvt && Curve(c)) FOnScaleChangeEvt(this, Curve(c)->FIndex, c, Curve(c)->FNorm.Scale);
}

void TXAxis::SetStaSymUntGrp(int c, const std::string& Sta, const std::string& SymSQL, const std::string& Syno,
                             const std::string& Unt, TMvValGrp Grp, TGridPhase Ph, uint8_t Hrm, TCrvStyle Sty,
                             TYAxiScl Scl)
{
    TCrvItm* it = Curve(c);
    if (!it) return;
    TNormRec n = it->FNorm;
    n.Stat = Sta;
    n.SymSQL = SymSQL;
    n.SymSyno = Syno;
    n.Phase = Ph;
    n.CrvSty = Sty;
    n.Scale.Unt = Unt;
    n.Scale.ValGrp = Grp;
    n.Scale.HrmNum = Hrm;
    n.Scale.YScl = Scl;
    n.ColNum = 20;
    n.ColSpc = CPhaseCol[Ph];
    // The binary group forces the binary scale, whatever Scl says, and allows no other.
    if (Grp == valbin) {
        n.Scale.YScl = scBin;
        n.Scale.YSclSet = TYAxiSclSet{scBin};
    } else if (FRecTyp == reRECA) {
        n.Scale.YSclSet = TYAxiSclSet{scLin, scFFT};
    } else {
        n.Scale.YSclSet = TYAxiSclSet{scLin, scPUnt, scLog};
    }
    // The item takes the names as they are: SetNorm keeps old names for blank ones.
    it->FNorm.SymSQL = SymSQL;
    it->FNorm.SymSyno = Syno;
    SetNorm(c, n);
    // TXAxis::SetNorm starts from the curve's present norm and does not take over these fields, so
    // they have to be written after it.
    it->FNorm.Stat = Sta;
    it->FNorm.Phase = Ph;
    it->FNorm.Scale.ValGrp = Grp;
    it->FNorm.Scale.HrmNum = Hrm;
    it->FNorm.Scale.YSclSet = n.Scale.YSclSet;
    // The same bound protects the lookup in SetGroupSelect.
    if (Grp < 80) FGrpSet.Include(Grp);
}

void TXAxis::SetNorm(int c, const TNormRec& Nrm)
{
    TCrvItm* it = Curve(c);
    if (!it) return;
    // Starts from the present norm and takes over only the fields listed below, so Stat, Phase,
    // ValGrp, HrmNum and YSclSet of Nrm have no effect.
    TNormRec n = it->FNorm;
    auto lim = [](float v) { return std::clamp(v, -1e12f, 1e12f); };
    n.Scale.Show = Nrm.Scale.Show;
    n.Scale.Unt = Nrm.Scale.Unt;
    n.Scale.AutoScl = Nrm.Scale.AutoScl;
    n.Scale.MinMax.MinVV = lim(Nrm.Scale.MinMax.MinVV);
    n.Scale.MinMax.MaxVV = lim(Nrm.Scale.MinMax.MaxVV);
    n.Scale.LevMin = lim(Nrm.Scale.LevMin);
    n.Scale.LevMax = lim(Nrm.Scale.LevMax);
    n.Scale.Rated = lim(Nrm.Scale.Rated);
    // Base unit and AftPnt are capped, while the scale and line style further down wrap round: an
    // AftPnt of 9 becomes 5, but a line style of 10 becomes 1.
    n.Scale.MinMax.BasUnt = TBaseUnit(std::min<int>(Nrm.Scale.MinMax.BasUnt, 4));
    n.Scale.AftPnt = TAftPoint(std::min<int>(Nrm.Scale.AftPnt, 5));
    n.Scale.YScl = TYAxiScl(int(Nrm.Scale.YScl) % 5);
    n.SymSQL = CheckItem(Nrm.SymSQL, n.SymSQL);
    n.SymSyno = CheckItem(Nrm.SymSyno, n.SymSyno);
    n.CrvSty = TCrvStyle(int(Nrm.CrvSty) & 3);
    n.LinSty = TLineStyle(int(Nrm.LinSty) % 9);
    n.ColNum = std::clamp(Nrm.ColNum, 0, 20);
    n.ColSpc = Nrm.ColSpc;
    it->SetNorm(n);
    it->FSave = n.Scale.MinMax;
    // The painter is exchanged only if its kind no longer fits, so an unchanged style keeps the
    // existing object. FBinIdx is set only when a binary painter is newly made.
    if (n.Scale.YScl == scBin) {
        if (!it->FPaintCrv->IsBinary()) {
            it->SetPainter(std::make_unique<TPaintCrvBinary>());
            FBinIdx = c;
        }
    } else if (it->FPaintCrv->GetCrvStyle() != n.CrvSty || it->FPaintCrv->IsBinary()) {
        it->SetPainter(MakeCurvePainter(n.CrvSty));
    }
}

void TXAxis::SetNormStr(int c, const std::string& Txt)
{
    if (!Curve(c)) return;
    TNormRec n = GetNorm(c);
    // An empty text means automatic scaling and a colour number from the curve index, which
    // repeats after 19 curves: curve 20 gets 1.
    if (!Txt.empty()) {
        FParaFromFile = true;
        n.FromString(Txt, FDefNorm);
    } else {
        n.Scale.AutoScl = true;
        n.ColNum = c % 19;
    }
    SetNorm(c, n);
    SetSave(c, n.Scale.MinMax);
}

int TXAxis::GetShownCrvCnt() const
{
    int n = 0;
    for (int c = 0; c < GetCurveCnt(); ++c) n += GetShowCurve(c) ? 1 : 0;
    return n;
}

TByteSet TXAxis::GetShownCrvSet() const
{
    TByteSet s;
    // The set is filled for indexes 0 to 255 only; curves beyond that are not reported.
    for (int c = 0; c < std::min(GetCurveCnt(), 256); ++c)
        if (GetShowCurve(c)) s.Set(size_t(c), true);
    return s;
}

void TXAxis::GetMeasLst(std::vector<std::string>& L) const
{
    for (int c = 0; c < GetCurveCnt(); ++c) L.push_back(Curve(c)->FNorm.SymSQL);
}

void TXAxis::SetMeasSelect(const std::vector<std::string>& Syms)
{
    // Curves not named in Syms are hidden, so an empty list hides all of them.
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TScaleRec s = GetScale(c);
        s.Show = std::any_of(Syms.begin(), Syms.end(), [&](const std::string& x) {
            return mv_curveaxis_detail::SameText(x, Curve(c)->FNorm.SymSQL);
        });
        SetScale(c, s);
    }
    // A second pass, so that handlers see the finished selection and not a half-changed one. It
    // reports every curve, changed or not.
    for (int c = 0; c < GetCurveCnt(); ++c) RaiseScale(c);
}

void TXAxis::SetMeasSelect(const TByteSet& Set)
{
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TScaleRec s = GetScale(c);
        s.Show = c <= 255 && Set.Test(size_t(c));
        SetScale(c, s);
    }
    for (int c = 0; c < GetCurveCnt(); ++c) RaiseScale(c);
}

void TXAxis::SetGroupSelect(const TMvValGrpSet& Set)
{
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TScaleRec s = GetScale(c);
        // Here an empty set shows every curve, in contrast to the two SetMeasSelect methods.
        s.Show = Set.Empty() || (s.ValGrp < 80 && Set.Contains(s.ValGrp));
        SetScale(c, s);
    }
    for (int c = 0; c < GetCurveCnt(); ++c) RaiseScale(c);
}

void TXAxis::SetFixDateFrm(TFixDateFrm f)
{
    if (f == FFixDateFrm) return;
    FFixDateFrm = f;
    FTmNorm.SetTimeFix(f != fixOff);
    FTmNorm.SetTimeForm(f != fixOff ? std::string(CFixDateForm[f]) : "hh:nn:ss");
}

void TXAxis::SetITICThreshold(const std::string& Txt)
{
    // The lower curve stands before the semicolon, the upper one after it. Without a semicolon the
    // whole text is the lower curve, and the upper one is parsed from an empty text with its
    // default.
    const size_t p = Txt.find(';');
    FITICLowThresh.PntFromStr(Txt.substr(0, p), CDefITICLow());
    FITICUppThresh.PntFromStr(p == std::string::npos ? std::string() : Txt.substr(p + 1), CDefITICUpp());
}

void TXAxis::SetPUnitText(const std::string& Txt)
{
    const size_t p = Txt.find("..");
    // Preset with the present limits, so a text without ".." leaves the upper one as it was.
    double mn = FpUntVal.Min, mx = FpUntVal.Max;
    std::string a = Trim(Txt.substr(0, p));
    TryStrToFloat(a, mn, UserFormatSettings());
    if (p != std::string::npos) TryStrToFloat(Trim(Txt.substr(p + 2)), mx, UserFormatSettings());
    // The limits are percentages, and the two ranges keep Min below Max with 100 % always inside:
    // "80..250" gives 80 and 200. The norms receive them as factors, 0.8 and 2.0.
    FpUntVal.Min = std::clamp(float(mn), 0.0f, 99.0f);
    FpUntVal.Max = std::clamp(float(mx), 100.0f, 200.0f);
    for (int c = 0; c < GetCurveCnt(); ++c) {
        Curve(c)->FYNorm->SetpUntMin(FpUntVal.Min / 100.0);
        Curve(c)->FYNorm->SetpUntMax(FpUntVal.Max / 100.0);
    }
}

// --- additional band ---

void TXAxis::SetAddShow(TAddShow a)
{
    if (a == FAddShow) return;
    FAddShow = a;
    // The old records go first, as the owner is then asked for those of the new kind, limited to
    // the visible time window.
    FBinRecLst.clear();
    if (a == addEvt && FOnGetDaZudez) FOnGetDaZudez(this, FTSVisMin, FTSVisMax, FTblInf.IDFullBB);
    if (a == addRec && FOnGetRecorder) FOnGetRecorder(this, FTSVisMin, FTSVisMax, FTblInf.IDFull);
    if ((a == addBin || a == addBinChange) && FGlobal.MessageFile && FOnGetMvMessage)
        FOnGetMvMessage(this, FTSVisMin, FTSVisMax, FTblInf.IDFull);
}

bool TXAxis::CheckBinaryInfo()
{
    // Asks for the whole time range, not just the visible window. The result is read straight
    // after the callback, so the handler must add its records before it returns.
    if (Count() == 0 || (FAddShow != addBin && FAddShow != addBinChange)) return false;
    FBinRecLst.clear();
    if (FGlobal.MessageFile && FOnGetMvMessage) FOnGetMvMessage(this, GetTimeMin(), GetTimeMax(), FTblInf.IDFull);
    return !FBinRecLst.empty();
}

void TXAxis::CheckDaZudezInfo()
{
    if (Count() == 0 || (FAddShow != addEvt && FAddShow != addRec)) return;
    FBinRecLst.clear();
    if (FAddShow == addEvt && FOnGetDaZudez) FOnGetDaZudez(this, GetTimeMin(), GetTimeMax(), FTblInf.IDFullBB);
    if (FAddShow == addRec && FOnGetRecorder) FOnGetRecorder(this, GetTimeMin(), GetTimeMax(), FTblInf.IDFullBB);
}

TBinRec& TXAxis::AddBinEvt(int64_t TS, const std::string&, int32_t RecID, uint64_t Bin)
{
    FBinRecLst.push_back(TBinRec{TS, Bin, {}, RecID, {}, 0});
    // Finish using the reference before the next AddBinEvt or clearing of the list, either of
    // which may end its life.
    return FBinRecLst.back();
}

void TXAxis::SetBinTrack(int Chn, const TBinShort& B)
{
    TMsgSetup* m = FMsgSetupLst.Items(Chn);
    if (!m) return;
    // Checked before the first assignment, so a rejected bit number leaves the channel unchanged.
    if (B.BitNum < 0 || B.BitNum > 31) throw std::out_of_range("SetBinTrack: bit number out of range");
    m->BitNum = uint8_t(B.BitNum);
    m->InUse = B.InUse;
    m->OnLn = B.OnLn;
    m->ColNum = uint32_t(std::max(B.ColNum, 0));
    m->sym = B.Symb;
    m->Design = B.Design;
}

TBinShort TXAxis::GetBinTrack(int Chn) const
{
    const TMsgSetup* m = FMsgSetupLst.Items(Chn);
    if (!m) return {};
    return TBinShort{m->sym, m->Design, m->BitNum, int32_t(m->ColNum), m->InUse, m->OnLn};
}

int TXAxis::GetBinVisiCount() const
{
    switch (FAddShow) {
    case addEvt: return 3;
    case addRec: return 2;
    case addFlg: return 4;
    // One track for each selected message bit; for addBinChange, one for each bit that changed at
    // least once.
    case addBin: return int(std::popcount(FMsgSetupLst.GetSelItems()));
    case addBinChange: return int(std::popcount(GetBinChanges()));
    default: return 0;
    }
}

uint32_t TXAxis::GetBinChanges() const
{
    uint32_t s = 0;
    // XOR marks the bits that differ between neighbouring records: 0101 followed by 0110 adds
    // 0011. Only the low 16 bits count, and fewer than two records give 0.
    for (size_t i = 1; i < FBinRecLst.size(); ++i) s |= uint32_t((FBinRecLst[i].Bin ^ FBinRecLst[i - 1].Bin) & 0xFFFF);
    return s;
}

// --- trigger and time ---

void TXAxis::SetTrigger(int64_t TS)
{
    if (TS == FTSTrg) return;
    FTSTrg = TS;
    FTmNorm.SetTrigger(TS);
    // With data present, a new trigger also widens the visible window to the full time range and
    // moves the cursor to the trigger row.
    if (Count() > 0) {
        FTSVisMin = GetTimeMin();
        FTSVisMax = GetTimeMax();
        FCursorIdx = IndexByTime(FTSTrg);
    }
}

int TXAxis::GetTriggerIndex() const
{
    // A trigger outside the visible window counts as absent, even if the axis has rows for its
    // time.
    return FTSTrg >= FTSVisMin && FTSTrg <= FTSVisMax ? IndexByTime(FTSTrg) : -1;
}

float TXAxis::GetTriggerVal(int c) const
{
    const int t = GetTriggerIndex();
    // 0 also stands for no trigger; use GetTriggerIndex to tell the two apart.
    return t >= 0 ? Val(t, c) : 0.0f;
}

std::string TXAxis::GetTriggerAsTxt() const { return TMvTimeProgs::NovaTS_to_StrMicSec(FTSTrg); }

TTSPoint TXAxis::GetExtTime() const
{
    if (Count() == 0) return {CTS2000, CTS2000};
    return {GetTimeMin(), GetTimeMax()};
}

void TXAxis::SetSampleRate(double r)
{
    // Any rate other than 0 is stored as it is, NaN included; 0 asks for an estimate from the
    // rows.
    if (r != 0 || std::isnan(r)) {
        FSampleRate = r;
        return;
    }
    if (Count() < 2) {
        FSampleRate = 0;
        return;
    }
    // n rows span n - 1 intervals: 2049 rows over 200 ms give 10240 per second. The span is cut to
    // whole milliseconds, so anything shorter than 1 ms gives a rate of 0.
    const double secs = double((GetTimeMax() - GetTimeMin()) / 1000000) / 1000.0 / (Count() - 1);
    double rate = secs > 0 ? 1 / secs : 0;
    // A rate within 10 % of a listed one is set to it. The windows do not overlap (10240 ends at
    // 11264, 12800 begins at 11520), so their order does not matter.
    for (double snap : {100.0, 10240.0, 12800.0, 40960.0})
        if (rate >= snap * 0.9 && rate <= snap * 1.1) {
            rate = snap;
            break;
        }
    FSampleRate = rate;
}

void TXAxis::CalcAvgInterval()
{
    FInterAvg = Count() < 2 ? 1 : int64_t(std::llround(double(GetTimeMax() - GetTimeMin()) / (Count() - 1)));
}

void TXAxis::CalcTimeGaps()
{
    // With fewer than two rows the minimum stays at INT64_MAX and the maximum at 0, so a minimum
    // above the maximum means that there was no interval.
    FInterMax = 0;
    FInterMin = INT64_MAX;
    for (int i = 1; i < Count(); ++i) {
        const int64_t d = FTS[size_t(i)] - FTS[size_t(i - 1)];
        FInterMax = std::max(FInterMax, d);
        FInterMin = std::min(FInterMin, d);
    }
}

void TXAxis::ResetTimeZoom(bool Rescale)
{
    FZoomDT = {};
    FClickTS = 0;
    FClickCrvPnt = -1;
    // Rescaling needs an owner; the cursor callback below runs in either case, with an empty
    // cursor.
    if (Rescale && FMainCrv) FMainCrv->AutoScaleAllCurves(false);
    if (FOnSetCursor) FOnSetCursor(this, FLstIdx, TSaveCursor{});
}

// --- statistics and markers ---

TStatisticRec TXAxis::GetStatistik(int c) const
{
    TStatisticRec r{};
    if (Count() == 0 || !Curve(c)) return r;
    TSortFltList l;
    // Uses every row, not just the visible window. The values are sorted before the percentiles
    // are read.
    for (int i = 0; i < Count(); ++i) l.AddSorValue(Val(i, c));
    l.SortValue();
    r.Sym = Curve(c)->FNorm.SymSyno;
    r.Unt = Curve(c)->FNorm.Scale.Unt;
    r.Cnt = l.GetLstCnt();
    r.Statist[stMin] = l.GetMin();
    r.Statist[st01p] = l.Get01p();
    r.Statist[st05p] = l.Get05p();
    r.Statist[stMed] = l.Get50p();
    r.Statist[stAvg] = float(l.GetAvg());
    r.Statist[stStd] = float(l.StdDevi());
    r.Statist[st95p] = l.Get95p();
    r.Statist[st99p] = l.Get99p();
    r.Statist[stMax] = l.GetMax();
    return r;
}

void TXAxis::SetMarker()
{
    if (FCursorIdx < 0 || FCursorIdx >= Count()) return;
    // Stores the row index, not the time. The newest marker also becomes the reference.
    FMarker.push_back(FCursorIdx);
    FMarkRefer = FCursorIdx;
}

void TXAxis::ReSetMarker()
{
    FMarker.clear();
    FMarkRefer = -1;
}

bool TXAxis::GetMarkerDistance(int i, std::string& Info, std::string& Dist) const
{
    // i counts from 1 and means the step from marker i - 1 to marker i, so i = 1 gives "M1 -> M2".
    // The markers are compared with Count() because rows may have been removed since they were
    // set.
    if (i < 1 || i >= GetMarkerCnt() || GetMarker(i - 1) >= Count() || GetMarker(i) >= Count()) {
        Info = Dist = "-";
        return false;
    }
    Info = fmt::format("M{} -> M{}", i, i + 1);
    const int64_t d = FTS[size_t(GetMarker(i))] - FTS[size_t(GetMarker(i - 1))];
    // Markers can be set in any time order, hence the absolute value before the unsigned cast.
    Dist = MilliSecToDuration(uint64_t(std::llabs(d) / 1000000));
    return true;
}

} // namespace mv
