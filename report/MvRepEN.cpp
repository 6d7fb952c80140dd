// The EN complete report: the EN 50160 statistics of one 10-minute record file (frequency,
// voltages, unbalance, THD, long-term flicker and the harmonic voltages up to order 50 over the
// unflagged intervals), an overview picture and three harmonic pictures of bars against the
// limits, and the value and harmonic tables with the cells outside their limits in colour.
#include "MvDMLib.h"

#include "BasisRoutineFRRep.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecData.h"
#include "MvCanvas.h"
#include "MvDateTime.h"
#include "MvDevFlags.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MvRepRecFile.h"
#include "MvStatistics.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MviGraphHarmonic.h"
#include "SysVisuTable.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace mv {

namespace mv_repen_detail {
// 96 report pixels are 25.4 mm. The left margin of 40 is then 10.6 mm, and the printable width
// ends at pixel 754, or 199.5 mm of the 210 mm page.
constexpr double CEnPxToMm = 25.4 / 96;  // report pixels at 96 per inch
constexpr double CEnLeft = 40;           // the page margin, report pixels
constexpr double CEnTop = 30;
constexpr double CEnWidth = 714;         // the printable width, report pixels

// The percentile texts of the report regions: upper percentiles, then maxima, in % (comma decimals).
constexpr std::array<std::array<const char*, 2>, 2> CEnNomStat = {{
    {"99,5;95,0;99,0;95,0;95,0", "100;100;100;100;100"},
    {"99,9;95,0;99,0;95,0;95,0", "100;100;100;99,9;100"},
}};

// Data-point identifiers of the evaluated quantities: row 0 for 4-wire files, row 1 for 3-wire files.
constexpr std::array<std::array<uint32_t, 11>, 2> CSymVals = {{
    {33685504, 33692672, 33685760, 33686016, 33686272, 33693184, 33693440, 33693696, 35848192, 35848448, 35848704},
    {33685504, 33692672, 33686784, 33687040, 33687296, 33694208, 33694464, 33694720, 35848960, 35849216, 35849472},
}};
// Base identifiers of the harmonic voltages of phases 1..3; order h at base + 256 h.
constexpr std::array<std::array<uint32_t, 3>, 2> CSymHrm = {{
    {0x02030000, 0x02050000, 0x02070000},
    {0x020B0000, 0x020D0000, 0x020F0000},
}};
// 158 positions: 0..10 are the single quantities, 11..157 the 49 orders from 2 to 50 with three
// phases each. The position decides further down which statistic a value goes to, so the order of
// the tables above must not change.
constexpr size_t CEnWanted = 11 + 49 * 3;

QString EnQ(const std::string& s) { return QString::fromStdString(s); }

QString EnAnsi(const char* p, size_t n)
{
    // The search stops at the end of the field, so a text that fills it without a closing zero is
    // taken whole and nothing behind it is read.
    const size_t len = std::find(p, p + n, '\0') - p;
    return QString::fromStdString(AnsiToUtf8(std::string(p, len)));
}

// Index of a percentile in n sorted values: p is the single of a decimal text ("99,5" %), the
// rank is taken from that decimal in integers.
size_t EnPercIdx(size_t n, double p)
{
    return static_cast<size_t>(PercRank(static_cast<int64_t>(n), PercPerTenK(p)));
}

// The agreed voltage as a single, as the device gives its nominal values.
float EnUC(const TDevSetup& s)
{
    // A 3-wire system is judged by phase-to-phase voltages and keeps the value; for the others it
    // is divided by the root of 3: 20000 V becomes about 11547 V.
    const float ull = s.Basic.FUCLL;
    return s.Basic.FLtrSys == ls3Ltr ? ull : ull / std::sqrt(3.0f);
}

// A limit as the table prints it (`aft` decimals in the unit prefix `bu`), as the single nearest
// to that decimal: a value equal to the printed limit is within it, one step beyond is not,
// whatever the limit's last binary digits were.
float EnPrintedLimit(double lim, TAftPoint aft, TBaseUnit bu)
{
    // The limit becomes a whole number of its last printed decimal: 50.5 with 2 decimals and no
    // prefix is n = 5050. Rounding once more removes what the multiplication by the power of ten
    // may have left behind the point.
    const double n = std::round(RoundHalfAway(lim * CBasUntFac[bu], aft) * std::pow(10.0, aft));
    // Each prefix step is worth three powers of ten, each decimal takes one back. One step above
    // the base unit with 2 decimals gives 1, so n = 1270 stands for 12700.
    const int exp = 3 * (static_cast<int>(bu) - static_cast<int>(ba_)) - static_cast<int>(aft);
    // Negative exponents divide by a whole power of ten, because 0.01 has no exact binary form and
    // multiplying by it would bring in the error this function is there to avoid.
    return static_cast<float>(exp >= 0 ? n * std::pow(10.0, exp) : n / std::pow(10.0, -exp));
}

// The count is read as UTC so that Qt adds no zone shift or summer time of its own. Times made
// here must also be formatted as UTC, or the shift returns.
QDateTime EnDateTime(int64_t linearNs) { return QDateTime::fromMSecsSinceEpoch(linearNs / 1000000, QTimeZone::utc()); }

// Milliseconds become days with the time of day as fraction, 12 hours being 0.5; UnixDateDelta
// then moves the zero day to that of TDateTime.
TDateTime EnToDateTime(const QDateTime& dt) { return double(dt.toMSecsSinceEpoch()) / 86400000.0 + UnixDateDelta; }

// Places objects on the current page in report pixels counted from the margin corner. Page must be
// set before the first Add. The references that Add and Memo return point into the page's vector
// and hold until the next object is added, so they have to be used at once.
struct TEnLayout {
    TRepPage* Page = nullptr;
    static QRectF Box(double x, double y, double w, double h)
    {
        // The margins are added here and nowhere else: x 0, y 64 lands at 10.6 mm and 24.9 mm.
        return QRectF((CEnLeft + x) * CEnPxToMm, (CEnTop + y) * CEnPxToMm, w * CEnPxToMm, h * CEnPxToMm);
    }
    TRepObject& Add(TRepObject::TKind kind, const QString& name, double x, double y, double w, double h)
    {
        TRepObject o;
        o.Kind = kind;
        o.Name = name;
        o.Box = Box(x, y, w, h);
        // Turns the model's default round: a text too wide for its field is then printed smaller
        // by PrintFont, not broken into lines. Fields that need a line break set WordWrap again.
        o.WordWrap = false;
        return Page->Add(std::move(o));
    }
    TRepObject& Memo(const QString& name, double x, double y, double w, double h, const QString& text, double size = 8,
                     bool bold = false, int align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        TRepObject& o = Add(TRepObject::rkMemo, name, x, y, w, h);
        o.Text = text;
        o.Font.Size = size;
        o.Font.Bold = bold;
        o.Align = align;
        return o;
    }
};
} // namespace mv_repen_detail
using namespace mv_repen_detail;

// ---------------------------------------------------------------------------------------------
// Helpers of the run
// ---------------------------------------------------------------------------------------------

TNrmStatArr TDMRepNova::DefaultNormStatValues(TLeiterSys)
{
    // the texts carry comma decimals whatever the user's locale
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    const auto& txt = CEnNomStat[FGlobal.RepRegion == reNL ? 1 : 0];
    std::string s95 = txt[0], sMax = txt[1];
    TNrmStatArr r{};
    for (size_t i = 0; i < 5; ++i) {
        // Percent become fractions, 99,5 giving 0.995. Places 0..4 take the upper percentiles and
        // 5..9 the maxima, in the order of the texts.
        r[i] = static_cast<float>(WinFltFromStr(s95, 95, fs) / 100);
        r[i + 5] = static_cast<float>(WinFltFromStr(sMax, 100, fs) / 100);
    }
    return r;
}

int32_t TDMRepNova::PeriodeInDays() const
{
    if (!FDTStart.isValid() || !FDTStop.isValid()) return 1;
    // Counts begun days: records from 00:00 to 23:50 seven days on, a span of 6 days 23:50 hours,
    // give 6 + 1 = 7, and a span of exactly 7 days gives 8. Without valid times the result is 1,
    // so callers can scale with it.
    return static_cast<int32_t>(std::trunc(std::fabs(FDTStart.msecsTo(FDTStop)) / 86400000.0)) + 1;
}

float TDMRepNova::CalcBar(float Nomi, float Limit, float Val)
{
    // A missing value draws no bar; without this test it would pass through clamp as not-a-number.
    if (std::isnan(Val)) return 0;
    // Guards the division: a limit equal to the nominal value, such as a limit of 0 with nominal
    // 0, gives a half bar.
    if (Nomi == Limit) return 0.5f;
    // The distance from nominal as a share of the distance to the limit, 1 being the limit itself.
    // Nominal 50, limit 50.5 and value 50.25 give 0.5. The cap of 1.25 keeps far outliers within
    // the drawing while still showing them beyond the limit.
    return std::clamp(std::fabs(Nomi - Val) / std::fabs(Nomi - Limit), 0.0f, 1.25f);
}

float TDMRepNova::NormVoltage(float Fac) const
{
    // Fac is in percent of the agreed voltage: 110 at 11547 V is about 12702 V. Outside a run
    // there is no setup to read, and the result is 0.
    return FENComplRep ? EnUC(FENComplRep->FDevSetup) * Fac / 100.0f : 0.0f;
}

TColor TDMRepNova::ENCellColor(const QString& Cell) const
{
    const auto it = FENCellCol.find(Cell);
    return it == FENCellCol.end() ? clNone : it->second;
}

void TDMRepNova::SetENCellColor(const QString& Cell, TColor Col)
{
    // Changes known cells and adds none. The layout therefore has to enter a cell before it asks
    // the handler for its value, or the colour is lost.
    if (const auto it = FENCellCol.find(Cell); it != FENCellCol.end()) it->second = Col;
}

// ---------------------------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------------------------

bool TDMRepNova::GeneENCompleteRep(const QString& FN)
{
    // The values and graphs of one run. The handlers below reach them through the members and test
    // FENComplRep for null, as they can also be called when no run is active.
    FENComplRep = std::make_unique<TENComplValues>();
    FENOver = std::make_unique<rep::TMviGraphENOver>(this);
    // Indexed by phase 1..3, place 0 stays empty.
    for (int i = 1; i <= 3; ++i) FENHrm[static_cast<size_t>(i)] = std::make_unique<rep::TMviGraphENOver>(this);
    // the objects of the run go however it ends
    struct TEnRunEnd {
        // Its destructor also covers the early returns below, when the file cannot be read or the
        // progress call answers false.
        TDMRepNova& f;
        ~TEnRunEnd()
        {
            f.FENOver.reset();
            for (auto& g : f.FENHrm) g.reset();
            f.FENComplRep.reset();
        }
    } runEnd{*this};
    TENComplValues& rep = *FENComplRep;
    // Cleared first, so that a file without readable time stamps does not show the period of the
    // run before.
    FDTStart = FDTStop = QDateTime();

    TRepRecFile file;
    if (!ReadRunFile(FN, mv_10m_1, file)) return false;
    const TBytes& stream = file.Records;
    const std::vector<TTblStrc>& dps = file.Dps;
    const int32_t recSize = file.RecSize;
    const mv_context_t& ctx = file.Ctx;
    const time_tz_t& tz = file.Tz;
    const envMan_usrDat_t& usr = file.Usr;

    // With a zero time stamp in the context the evaluation is skipped as a whole, but the report
    // is still put out further down.
    if (ctx.base.timeStamp.soc != 0) {
        FPlant = EnAnsi(usr.plant, sizeof usr.plant);
        FField = EnAnsi(usr.fieldName, sizeof usr.fieldName);
        FDevice = EnAnsi(usr.deviceName, sizeof usr.deviceName);
        TBasicSetup& b = rep.FDevSetup.Basic;
        // an unknown wire system counts as a 4-wire one, as every value but 0 does
        b.FLtrSys = ctx.netz == 0 ? ls3Ltr : ctx.netz < EnumCount<TLeiterSys> ? TLeiterSys(ctx.netz) : ls4Ltr;
        b.FUCLL = CalcNovaULL(ctx.u_nm, ctx.knu, ctx.ucn, ctx.netz);
        b.FFNom = ctx.fnom;
        b.FUS = ctx.fs;
        b.FTFCL = ctx.tfl;
        b.FTFCU = ctx.tfu;
        b.TSVCL = ctx.tvl;
        b.TSVCU = ctx.tvu;
        b.tplt = ctx.tpst;
        b.tuu = ctx.tuu;
        b.tthd = ctx.tthd;
        // The context's limits start with order 2 at place 0, the setup is indexed by the order
        // itself: order 50 comes from place 48.
        for (int h = 2; h <= 50; ++h) rep.FDevSetup.FHrmEN[static_cast<size_t>(h)] = ctx.thn[h - 2];
        rep.FEvt100 = 100;
        const bool w3 = b.FLtrSys == ls3Ltr;
        const size_t row = w3 ? 1 : 0;

        // wanted identifiers: the 11 quantities, then order 2..50 of phases 1..3
        std::vector<uint32_t> wanted(CEnWanted);
        // 0 stands for not found. That rules out the file's first data point as a quantity, and
        // the loop below skips it with the same test.
        std::vector<int> obj(CEnWanted, 0);
        std::unordered_map<uint32_t, size_t> wantedIdx;
        for (size_t k = 0; k < CEnWanted; ++k) {
            // Above the first 11, phases run fastest. k = 11 is order 2 of phase 1, in the 4-wire
            // row 0x02030000 + 2 * 256 = 0x02030200; k = 157 is order 50 of phase 3.
            wanted[k] = k < 11 ? CSymVals[row][k]
                               : CSymHrm[row][(k - 11) % 3] + 256u * static_cast<uint32_t>((k - 11) / 3 + 2);
            wantedIdx.emplace(wanted[k], k);
        }
        int valid = 0;
        // One pass over the data points with a lookup by identifier. If an identifier occurs
        // twice, the later data point is taken, though both add to the count.
        for (size_t i = 0; i < dps.size(); ++i)
            if (const auto it = wantedIdx.find(dps[i].SrcID); it != wantedIdx.end()) {
                obj[it->second] = static_cast<int>(i);
                ++valid;
            }
        LogToMemo(QStringLiteral("Valid_Symbols=%1").arg(valid));

        if (valid > 0) {
            rep.FThresh = DefaultNormStatValues(b.FLtrSys);
            // A false answer ends the run before anything is put out.
            if (!ProgNotify(QStringLiteral("Page1"), 20, 100)) return false;
            // All results start from zero, so a quantity this file lacks does not keep the figures
            // of an earlier file.
            FFrqStat = FUUStat = TShortStatArr{};
            FVoltStat = FTHDStat = FPLTStat = {};
            FHrmStat = {};
            FENAvailQ = {};
            const size_t recNum = file.Count();
            // the records of the file, those left out for their time stamp included
            rep.FAll10m = static_cast<int32_t>(recNum + file.LeftOut);
            rep.FAvail10m = static_cast<int32_t>(recNum);
            // The status bits that exclude a record, chosen by wire system. The cast keeps the low
            // 32 bits, the width of the status word read below.
            const uint32_t flagMask =
                static_cast<uint32_t>(CNovaFlagSet[feWithoutRVC][b.FLtrSys].ToUInt64());
            // the reader puts STATUS second
            const TTblStrc* status = dps.size() > 1 ? &dps[1] : nullptr;
            std::vector<float> vals;
            vals.reserve(recNum);
            // The records a value is taken from (whole and not flagged), found once for all 158
            // quantities: a year is 52,560 records, and each quantity read them all again.
            std::vector<TByteSpan> usable;
            // The first quantity found also builds the list of usable records, the later ones just
            // walk through it.
            bool first = true;
            for (size_t k = 0; k < CEnWanted; ++k) {
                if (obj[k] <= 0) continue;
                const TTblStrc& dp = dps[static_cast<size_t>(obj[k])];
                if (first) {
                    usable.reserve(recNum);
                    for (size_t j = 0; j < recNum; ++j) {
                        TByteSpan r;
                        if (!GetRecBytes(stream, recSize, j, r)) continue;
                        TMvTimeStamp ts{};
                        // Time stamps are decoded for the first and the last record alone, as the
                        // period needs no others. In a file of one record both ends get the same
                        // stamp; one that cannot be read leaves its end invalid.
                        if ((j == 0 || j + 1 == recNum) && GetRecTS(r, tz, ts)) {
                            if (j == 0) FDTStart = EnDateTime(ts.TSLoc);
                            if (j + 1 == recNum) FDTStop = EnDateTime(ts.TSLoc);
                        }
                        uint32_t st = 0;
                        // The four bytes must lie within the record. Without a status field st
                        // stays 0 and the record counts as not flagged. The copy is needed because
                        // the offset need not be aligned for a 32-bit read.
                        if (status && status->Offs >= 0 && size_t(status->Offs) + 4 <= r.size())
                            std::memcpy(&st, r.data() + status->Offs, 4);
                        if (!(st & flagMask)) usable.push_back(r);
                    }
                }
                vals.clear();
                for (const TByteSpan& r : usable) {
                    float v = 0;
                    // a value that is not a number is missing, as a flagged one
                    if (!GetRecSingle(r, dp, v) || std::isnan(v)) continue;
                    // Unbalance counts by its size, since it is judged against a single upper
                    // limit starting from 0.
                    vals.push_back(k == 1 ? std::fabs(v) : v);
                }
                if (first) {
                    // Replaces the record count set above by the number of values of the first
                    // quantity found, which is the frequency when the file has it.
                    rep.FAvail10m = static_cast<int32_t>(vals.size());
                    first = false;
                }
                // Stored before the test for empty, so that a quantity without a single value is
                // reported with 0 valid intervals.
                if (k < FENAvailQ.size()) FENAvailQ[k] = static_cast<int32_t>(vals.size());
                // Ranks, maximum and minimum need at least one value; the statistic stays at zero
                // here.
                if (vals.empty()) continue;
                // Only the ranks asked for are placed, each as a full sort would place it: the
                // upper one first, the lower one then within the part before or after it.
                const size_t n = vals.size();
                // Fills one statistic from vals and reorders vals while doing so, which does no
                // harm as the buffer is refilled for the next quantity. p is the upper percentile
                // as a fraction; lower also asks for the value at 1 - p and the minimum, needed
                // where a limit exists on both sides.
                const auto put = [&](TShortStatArr& a, double p, bool lower) {
                    const size_t hi = EnPercIdx(n, p);
                    std::nth_element(vals.begin(), vals.begin() + std::ptrdiff_t(hi), vals.end());
                    a[ss95p] = vals[hi];
                    // After nth_element nothing behind place hi is smaller than the value there,
                    // so the maximum must be in the part from hi on and the rest need not be read.
                    a[ssMax] = *std::max_element(vals.begin() + std::ptrdiff_t(hi), vals.end());
                    if (lower) {
                        const size_t lo = EnPercIdx(n, 1 - p);
                        const auto at = [&](size_t i) { return vals.begin() + std::ptrdiff_t(i); };
                        // The range ends before hi, so the value already placed there keeps its
                        // place. With lo equal to hi the value is placed already and neither
                        // branch runs.
                        if (lo < hi) std::nth_element(vals.begin(), at(lo), at(hi));
                        else if (lo > hi) std::nth_element(at(hi + 1), at(lo), vals.end());
                        a[ss05p] = vals[lo];
                        // Nothing before the smaller rank exceeds the value at it, so the minimum
                        // is found up to and including that place; the + 1 takes the place itself
                        // in.
                        a[ssMin] = *std::min_element(vals.begin(), vals.begin() + std::ptrdiff_t(std::min(lo, hi)) + 1);
                    }
                };
                const double pVolt = rep.FThresh[w3 ? nsVolt3W : nsVolt4W];
                // Maps the position to its statistic, phases going to 1..3: k 2..4 are voltages,
                // 5..7 THD, 8..10 flicker. Harmonics are split by division, so k = 14 is order 3,
                // phase 1. Frequency and voltage ask for the lower side too, the others have an
                // upper limit alone.
                if (k == 0) put(FFrqStat, rep.FThresh[nsFrq], true);
                else if (k == 1) put(FUUStat, rep.FThresh[nsUUFlick], false);
                else if (k <= 4) put(FVoltStat[k - 1], pVolt, true);
                else if (k <= 7) put(FTHDStat[k - 4], rep.FThresh[nsHrmTHD], false);
                else if (k <= 10) put(FPLTStat[k - 7], rep.FThresh[nsUUFlick], false);
                else put(FHrmStat[(k - 11) / 3 + 2][(k - 11) % 3 + 1], rep.FThresh[nsHrmTHD], false);
            }
        }

        ProgNotify(QStringLiteral("Page3"), 60, 100);
        // THD has to go in first: the harmonics handler treats row 0 as THD and prints row r as
        // order r + 1. The loop behind it adds orders 2 to 50 in rising order, which makes 50 rows
        // with this one.
        rep.ENAusHarLst().AddEvalHarm(static_cast<float>(b.tthd), FTHDStat[1][ss95p], FTHDStat[1][ssMax],
                                      FTHDStat[2][ss95p], FTHDStat[2][ssMax], FTHDStat[3][ss95p], FTHDStat[3][ssMax]);
        for (size_t h = 2; h <= 50; ++h)
            rep.ENAusHarLst().AddEvalHarm(rep.FDevSetup.FHrmEN[h], FHrmStat[h][1][ss95p], FHrmStat[h][1][ssMax],
                                          FHrmStat[h][2][ss95p], FHrmStat[h][2][ssMax], FHrmStat[h][3][ss95p],
                                          FHrmStat[h][3][ssMax]);

        rep::TMviGraphENOver& g = *FENOver;
        g.FSkipEvt = true;
        g.FLtrSys = b.FLtrSys;
        // The low figure is set against the lower limit, the high one against the upper, and the
        // worse bar is shown. With limits 49.5 and 50.5, figures of 49.9 and 50.2 give 0.2 and
        // 0.4, so the bar is 0.4. Index 0 holds the percentiles, index 1 the extremes.
        g.FFrq[0] = std::max(CalcBar(b.FFNom, b.FTFCL, FFrqStat[ss05p]), CalcBar(b.FFNom, b.FTFCU, FFrqStat[ss95p]));
        g.FFrq[1] = std::max(CalcBar(b.FFNom, b.FTFCL, FFrqStat[ssMin]), CalcBar(b.FFNom, b.FTFCU, FFrqStat[ssMax]));
        // One-sided quantities start at 0: an unbalance of 1 % against a limit of 2 % fills half
        // the way.
        g.FUU[0] = CalcBar(0, static_cast<float>(b.tuu), FUUStat[ss95p]);
        g.FUU[1] = CalcBar(0, static_cast<float>(b.tuu), FUUStat[ssMax]);
        // The event count that makes a full bar grows with the length of the recording, 7 days
        // giving 33. It needs the start and stop times, so it has to stay behind the reading loop.
        rep.FEvt100 = static_cast<int32_t>(std::trunc(PeriodeInDays() * 4.761904761904762));
        const float uc = EnUC(rep.FDevSetup);
        // The setup holds these limits in percent of the agreed voltage; the bars compare volts.
        const float uLow = NormVoltage(static_cast<float>(b.TSVCL)), uUpp = NormVoltage(static_cast<float>(b.TSVCU));
        for (size_t i = 1; i <= 3; ++i) {
            const TShortStatArr& u = FVoltStat[i];
            g.FU[0][i] = std::max(CalcBar(uc, uLow, u[ss05p]), CalcBar(uc, uUpp, u[ss95p]));
            g.FU[1][i] = std::max(CalcBar(uc, uLow, u[ssMin]), CalcBar(uc, uUpp, u[ssMax]));
            g.FTHD[0][i] = CalcBar(0, static_cast<float>(b.tthd), FTHDStat[i][ss95p]);
            g.FTHD[1][i] = CalcBar(0, static_cast<float>(b.tthd), FTHDStat[i][ssMax]);
            g.FPLT[0][i] = CalcBar(0, static_cast<float>(b.tplt), FPLTStat[i][ss95p]);
            g.FPLT[1][i] = CalcBar(0, static_cast<float>(b.tplt), FPLTStat[i][ssMax]);
            // Index 0 carries the plain count, index 1 its bar relative to FEvt100, unlike the
            // quantities above where the two are percentile and maximum.
            g.FEvt[0][i] = rep.FEvt10ms[i];
            g.FEvt[1][i] = CalcBar(0, static_cast<float>(rep.FEvt100), static_cast<float>(rep.FEvt10ms[i]));
        }
        for (size_t i = 1; i <= 3; ++i) {
            rep::TMviGraphENOver& hg = *FENHrm[i];
            hg.FDisp = rep::ENHrm;
            hg.FLtrSys = b.FLtrSys;
            for (size_t h = 2; h <= 50; ++h) {
                // Each order is measured against its own limit, so a bar of 1 means the limit at
                // any order, however different the limits are.
                hg.FHrm[0][h] = CalcBar(0, rep.FDevSetup.FHrmEN[h], FHrmStat[h][i][ss95p]);
                hg.FHrm[1][h] = CalcBar(0, rep.FDevSetup.FHrmEN[h], FHrmStat[h][i][ssMax]);
            }
            ProgNotify(QStringLiteral("HrmPhs%1").arg(i), 80 + 5 * static_cast<int>(i), 100);
        }
        LogToMemo(QStringLiteral("ENHarmonics"));
    }

    // The handlers have to be in place before ReportOutput, and that call has to come before the
    // end of this function, when the run's values and graphs are released.
    ENComplBeschriftung->OnGetValue = [this](const QString& v) { return ENComplBeschriftungGetValue(v); };
    ENComplDaten->OnGetValue = [this](const QString& v) { return ENComplDatenGetValue(v); };
    ENComplHarmonics->OnGetValue = [this](const QString& v) { return ENComplHarmonicsGetValue(v); };
    ENComplReport->OnBuild = [this](TRepDocument& Doc) { BuildENLayout(Doc); };
    ReportOutput(*ENComplReport);
    if (FPdfPrint) LogToMemo(QStringLiteral("%1_ENComplete=%2").arg(FPrtName, FN));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Value handlers
// ---------------------------------------------------------------------------------------------

QString TDMRepNova::ENComplBeschriftungGetValue(const QString& VarName) const
{
    const auto is = [&](const char* n) { return VarName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    const TENComplValues* rep = FENComplRep.get();
    // Without a run the texts are built from an empty setup and a 4-wire system, so the labels can
    // still be asked for.
    const TBasicSetup b = rep ? rep->FDevSetup.Basic : TBasicSetup{};
    const TLeiterSys ls = rep ? b.FLtrSys : ls4Ltr;
    const float uc = rep ? EnUC(rep->FDevSetup) : 0.0f;
    // The table is flat with three names per wire system; phase i of 1..3 is at 3 * ls + i - 1.
    const auto P = [&](int i) { return EnQ(std::string(CLeiterSysPhase[3 * static_cast<size_t>(ls) + static_cast<size_t>(i - 1)])); };
    // Turns a threshold fraction into percent with one decimal: 0.995 is shown as 99.5.
    const auto X = [](float f) { return EnQ(FltToStrShrt(f * 100.0, ap1, ba_, "%")); };
    const QString LT = ls == ls3Ltr ? QStringLiteral("Leiter-Leiter") : QStringLiteral("Leiter-Erde");
    const auto thresh = [&](TNrmStatThresh t) { return rep ? rep->FThresh[t] : 0.0f; };

    static const std::pair<const char*, const char*> fixed[] = {
        {"Titel", "Auswertung nach EN 50160"},
        {"Start", "Start"},
        {"Dauer", "Dauer"},
        {"Anlage", "Anlage"},
        {"Feld", "Feld"},
        {"Geraet", "Gerät"},
        {"SpngSys", "Spannungs-System"},
        {"NomFrq", "Nominal-Frequenz"},
        {"Grund", "Grund der Aufzeichnung"},
        {"GrundWert", "Dauer-Aufzeichnung"},
        {"VerSpng", "Vereinbarte Spannung"},
        {"SSF", "Signalspannungs-Frequenz"},
        {"UebTab2", "Harmonische"},
        {"Maximum", "Maximum"},
        {"Oberer", "Oberer X%-Wert"},
        {"Unterer", "Unterer X%-Wert"},
        {"Minimum", "Minimum"},
        {"ObGrenz", "Obere Grenze"},
        {"UntGrenz", "Untere Grenze"},
        {"AvailInter", "Gültige Intervalle"},
        {"AlInter", "Gesamt"},
        {"THD", "THD"},
        {"Grenzwert", "Grenzwert"},
        {"UebBild5", "ITIC-Ereignisse"},
        {"Uebtab3", "Ereignisse der Netzqualität"},
        {"FrequAbw", "Frequenzabweichung"},
        {"Ueberspng", "Überspannung"},
        {"Spngschw", "Spannungs-Schwankung (10ms)"},
        {"Tiefer", "Tiefer Spannungseinbruch"},
        {"Unterbr", "Versorgungsunterbrechung"},
        {"Rundstrsig", "Rundsteuersignal (3s)"},
        {"Langsabw", "Langsame Spannungsänderung"},
        {"UebLangzeitflicker", "Überschreitung Langzeitflicker"},
        {"Uebunymm", "Überschreitung Unsymmetrie"},
        {"UebTHD", "Überschreitung THD"},
        {"UebHarm", "Überschreitung Harmonische"},
    };
    // Names are compared whole and without regard to case, so Start does not catch StartWert,
    // which is answered further down.
    for (const auto& [k, v] : fixed)
        if (is(k)) return QString::fromUtf8(v);
    static const std::pair<const char*, TEN50160Grp> events[] = {
        {"FrequAbwWert", evFC},   {"UeberspngWert", evOV},          {"SpngschwWert", evRVC},
        {"TieferWert", evVD},     {"UnterbrWert", evINT},           {"RundstrsigWert", evUS},
        {"LangsabwWert", evSVC},  {"UebLangzeitflickerWert", evPLT}, {"UebunymmWert", evUU},
        {"UebTHDWert", evTHD},    {"UebHarmWert", evHN},
    };
    for (const auto& [k, grp] : events)
        if (is(k)) return QString::number(rep ? rep->FEvtNum[grp] : 0);

    if (is("StartWert"))
        return FDTStart.isValid() ? EnQ(FormatDateTime("dddd ddddd", EnToDateTime(FDTStart), RepDateFormat())) : QString();
    if (is("DauerWert")) {
        // Reversed times count as no span, because the conversion to an unsigned number below
        // would turn a negative one into a huge duration.
        const int64_t ms = FDTStart.isValid() && FDTStop.isValid() ? std::max<int64_t>(0, FDTStart.msecsTo(FDTStop)) : 0;
        // The stamps are one interval short of the recorded time, so 10 minutes are added: first
        // record 00:00 and last 23:50 give 24 hours.
        return EnQ(MilliSecToDuration(static_cast<uint64_t>(ms + 600000)));
    }
    if (is("LeftOut")) return QStringLiteral("Ausgelassene Datensätze");
    if (is("LeftOutWert")) return RepLeftOutText(FRecLeftOut);
    if (is("AnlageWert")) return FPlant;
    if (is("FeldWert")) return FField;
    if (is("GeraetWert")) return FDevice;
    if (is("SpngSysWert")) return QStringLiteral("%1-Leiter-Netz").arg(static_cast<int>(ls) + 3);
    if (is("NomFrqWert")) return EnQ(FltToStrShrt(b.FFNom, "Hz"));
    if (is("VerSpngWert")) return EnQ(FltToStrShrt(uc, "V"));
    if (is("SSFWert")) return EnQ(FltToStrShrt(b.FUS, "Hz"));
    if (is("UebBild1")) return QStringLiteral("Übersicht EN 50160 (%1)").arg(LT);
    if (is("UebTab1")) return QStringLiteral("Norm Details (%1)").arg(LT);
    if (is("Frequenz")) return QStringLiteral("Frequenz (X=%1)").arg(X(thresh(nsFrq)));
    if (is("Unsymmetrie")) return QStringLiteral("Unsymmetrie (X=%1)").arg(X(thresh(nsUUFlick)));
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        const QString pp = P(i);
        static const char* const spng[] = {"SpngU12", "SpngU23", "SpngU31"};
        static const char* const flick[] = {"Flicker12", "Flicker23", "Flicker31"};
        if (is(spng[i - 1]))
            return QStringLiteral("Spannung U%1 (X=%2)").arg(pp, X(rep ? rep->Get95pVoltThresh() : 0.0f));
        if (is(flick[i - 1])) return QStringLiteral("Flicker PST%1 (X=%2)").arg(pp, X(thresh(nsUUFlick)));
        if (VarName.compare(QStringLiteral("EreigL") + n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Ereignisse L%1").arg(pp);
        // Picture 1 is the overview, so the phases 1..3 have the headings 2..4.
        if (VarName.compare(QStringLiteral("UebBild%1").arg(i + 1), Qt::CaseInsensitive) == 0)
            return QStringLiteral("L%1 - Harmonische").arg(pp);
        if (VarName.compare(QStringLiteral("L%1Max").arg(i), Qt::CaseInsensitive) == 0)
            return QStringLiteral("L%1 - Max").arg(pp);
        // The name is put together in pieces, because Qt reads up to two digits after the percent
        // sign: in a pattern L%195 the marker would be %19.
        if (VarName.compare(QStringLiteral("L") + n + QStringLiteral("95"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("L%1 - 95%").arg(pp);
    }
    // An unknown name comes back unchanged, so a misspelt one can be seen in the output instead of
    // leaving a blank.
    return VarName;
}

QString TDMRepNova::ENComplDatenGetValue(const QString& VarName)
{
    const auto is = [&](const QString& n) { return VarName.compare(n, Qt::CaseInsensitive) == 0; };
    const TENComplValues* rep = FENComplRep.get();
    const TBasicSetup b = rep ? rep->FDevSetup.Basic : TBasicSetup{};
    const float uc = rep ? EnUC(rep->FDevSetup) : 0.0f;
    // The voltage limits are percentages of the agreed voltage, as in NormVoltage: 90 at 11547 V
    // is about 10392 V.
    const auto calcPrecVal = [uc](double f) { return uc * static_cast<float>(f) / 100.0f; };
    // the limits as their cells print them: frequency and voltage with 2 decimals in the prefix
    // that suits them, unbalance with 2 decimals in %, flicker with 1 decimal
    const auto printed = [](double lim, TAftPoint aft, bool prefix) {
        return EnPrintedLimit(lim, aft, prefix ? AutoBaseUnit(lim) : ba_);
    };
    // Written as not within, so that a value that is not a number counts as outside too; two
    // separate comparisons with the limits would let it pass.
    const auto outside = [](double v, float low, float high) { return !(v >= low && v <= high); };
    // Compares the value itself, not its printed text, with the printed limit. Red is set just for
    // a value outside; one within keeps the black the layout entered for the cell. This form
    // prints without a unit prefix, the next one lets the formatter choose it, as voltages need.
    const auto rangeCol = [&](const QString& cell, double v, float low, float high, const char* unit) {
        if (outside(v, low, high)) SetENCellColor(cell, clRed);
        return EnQ(FltToStrShrt(v, ap2, ba_, unit));
    };
    const auto rangeColAuto = [&](const QString& cell, double v, float low, float high, const char* unit) {
        if (outside(v, low, high)) SetENCellColor(cell, clRed);
        return EnQ(FltToStrShrt(v, ap2, unit));
    };
    // k: the quantity of the row (position in the wanted list)
    const auto numFlg = [&](const QString& cell, size_t k) {
        SetENCellColor(cell, clBlack);
        // Valid intervals of this quantity, then in brackets the records of the whole file, such
        // as 1000 (1008).
        return QStringLiteral("%1 (%2)").arg(rep ? FENAvailQ[k] : 0).arg(rep ? rep->FAll10m : 0);
    };
    static const char* const cols[] = {"MinZ", "UnXZ", "ObXZ", "MaxZ"};
    static const TShortStat colStat[] = {ssMin, ss05p, ss95p, ssMax};
    // The column texts and colStat run in parallel, and the digit behind the column is the table
    // row. ObXZ6 is column 2, row 6: the upper percentile of FVoltStat[2], with its colour in cell
    // MemObXZ6.
    for (int c = 0; c < 4; ++c) {
        const QString v1 = QString::fromLatin1(cols[c]) + QLatin1Char('1');
        if (is(v1))
            return rangeCol(QStringLiteral("Mem") + v1, FFrqStat[colStat[c]], printed(b.FTFCL, ap2, true),
                            printed(b.FTFCU, ap2, true), "Hz");
        for (int r = 5; r <= 7; ++r) {
            const QString v = QString::fromLatin1(cols[c]) + QString::number(r);
            if (is(v))
                return rangeColAuto(QStringLiteral("Mem") + v, FVoltStat[static_cast<size_t>(r - 4)][colStat[c]],
                                    printed(calcPrecVal(b.TSVCL), ap2, true), printed(calcPrecVal(b.TSVCU), ap2, true),
                                    "V");
        }
        if (c == 1) continue;  // no lower percentile of unbalance and flicker
        const QString v8 = QString::fromLatin1(cols[c]) + QLatin1Char('8');
        if (is(v8)) return rangeCol(QStringLiteral("Mem") + v8, FUUStat[colStat[c]], 0, printed(b.tuu, ap2, false), "%");
        for (int r = 9; r <= 11; ++r) {
            const QString v = QString::fromLatin1(cols[c]) + QString::number(r);
            if (is(v))
                return rangeCol(QStringLiteral("Mem") + v, FPLTStat[static_cast<size_t>(r - 8)][colStat[c]], 0,
                                printed(b.tplt, ap1, true), "");
        }
    }
    if (is(QStringLiteral("UnGrZ1"))) return EnQ(FltToStrShrt(b.FTFCL, ap2, "Hz"));
    if (is(QStringLiteral("ObGrZ1"))) return EnQ(FltToStrShrt(b.FTFCU, ap2, "Hz"));
    // The three voltage rows share this limit and ask for it by the number of the first of them;
    // flicker does the same with row 9.
    if (is(QStringLiteral("UnGrZ5"))) return EnQ(FltToStrShrt(calcPrecVal(b.TSVCL), ap2, "V"));
    if (is(QStringLiteral("ObGrZ5"))) return EnQ(FltToStrShrt(calcPrecVal(b.TSVCU), ap2, "V"));
    if (is(QStringLiteral("ObGrZ8"))) return EnQ(FltToStrShrt(b.tuu, "%"));
    if (is(QStringLiteral("ObGrZ9"))) return EnQ(FltToStrShrt(b.tplt, ""));
    if (is(QStringLiteral("AnzIntZ1"))) return numFlg(QStringLiteral("MemAnz1"), 0);
    // rows 5..7 voltages (quantities 2..4), 8 unbalance (1), 9..11 flicker (8..10)
    static const size_t rowQuantity[] = {2, 3, 4, 1, 8, 9, 10};
    // The cell number is the row less 3, so AnzIntZ8 belongs to MemAnz5 and reads quantity 1. The
    // layout's row table must name the same cells, or the colour goes to another one.
    for (int r = 5; r <= 11; ++r)
        if (is(QStringLiteral("AnzIntZ%1").arg(r)))
            return numFlg(QStringLiteral("MemAnz%1").arg(r - 3), rowQuantity[r - 5]);
    for (const char* n : {"ObGrZ2", "NumEvtL1", "NumEvtL2", "NumEvtL3"})
        if (is(QString::fromLatin1(n))) return QStringLiteral("-");
    return VarName;
}

QString TDMRepNova::ENComplHarmonicsGetValue(const QString& VarName)
{
    const auto is = [&](const char* n) { return VarName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    // The row is not passed in: the layout sets FENHarmRecNo before it asks for the cells of that
    // row.
    const int r = FENHarmRecNo;
    const TENAusHarm* R = FENComplRep ? FENComplRep->ENAusHarLst().Items(r) : nullptr;
    // A row the list does not have prints as a dash in every column, the number column included.
    if (!R) return QStringLiteral("-");
    const auto pct = [](double v) { return EnQ(FltToStrShrt(v, ap3, ba_, "%")); };
    const auto outVal = [&](const char* cell, float limit, float value) {
        if (value <= 0) return QStringLiteral("-");
        // Below the limit black, exactly on it blue, above it red. Black is set explicitly because
        // the cell keeps its colour from row to row, and a red one would otherwise carry over.
        SetENCellColor(QString::fromLatin1(cell), limit > value ? clBlack : value == limit ? clBlue : clRed);
        return pct(value);
    };
    // Row 0 is THD, row 1 order 2 and row 49 order 50.
    if (is("THD")) return r == 0 ? QStringLiteral("THD") : QString::number(r + 1);
    if (is("Grenz")) return pct(R->FHrmThresh);
    if (is("L195")) return outVal("ML195p", R->FHrmThresh, R->FL195p);
    if (is("L1Max")) return outVal("ML1Max", R->FHrmThresh, R->FL1Max);
    if (is("L295")) return outVal("ML295p", R->FHrmThresh, R->FL295p);
    if (is("L2Max")) return outVal("ML2Max", R->FHrmThresh, R->FL2Max);
    if (is("L395")) return outVal("ML395p", R->FHrmThresh, R->FL395p);
    if (is("L3Max")) return outVal("ML3Max", R->FHrmThresh, R->FL3Max);
    return VarName;
}

// ---------------------------------------------------------------------------------------------
// Pictures and layout
// ---------------------------------------------------------------------------------------------

void TDMRepNova::ENComplReportBeforePrint(const QString& ObjName)
{
    // Picks the graph by the name of the picture object; other names do nothing. The index of a
    // harmonic picture is the phase.
    if (ObjName == QLatin1String("ENPict")) GeneENPict(ObjName, FENOver.get());
    for (int i = 1; i <= 3; ++i)
        if (ObjName == QStringLiteral("HrmPict%1").arg(i)) GeneENPict(ObjName, FENHrm[static_cast<size_t>(i)].get());
}

void TDMRepNova::GeneENPict(const QString& Name, rep::TMviGraphENOver* Graph)
{
    // The picture is looked up in the report's own document, so its box must have been added
    // before this is called.
    TRepDocument& doc = ENComplReport->Doc;
    TRepPage* page = nullptr;
    size_t at = 0;
    for (auto& pg : doc.Pages)
        for (size_t i = 0; i < pg.Objects.size(); ++i)
            if (pg.Objects[i].Name == Name && pg.Objects[i].Kind == TRepObject::rkPicture) {
                // Page and index are kept instead of a pointer to the object, as the labels added
                // below can move the page's objects. The last object of that name would win.
                page = &pg;
                at = i;
            }
    if (!page || !Graph) return;
    const QRectF box = page->Objects[at].Box;
    // Back from millimetres to whole report pixels. The small addition catches a division that
    // ends just under the number: 713.9999999 would otherwise be cut to 713.
    const int W = static_cast<int>(std::trunc(box.width() / CEnPxToMm + 1e-6));
    const int H = static_cast<int>(std::trunc(box.height() / CEnPxToMm + 1e-6));
    if (W <= 0 || H <= 0) return;
    // painted at twice the report's resolution: the page scales it into the same box
    QImage img(2 * W, 2 * H, QImage::Format_RGB32);
    // The canvas goes on counting in W x H units while each unit is two pixels wide: 714 x 376 is
    // painted on 1428 x 752 pixels.
    img.setDevicePixelRatio(2);
    img.fill(Qt::white);
    {
        // The canvas lives in a block of its own, so painting has ended when the image is handed
        // to the page.
        TMvCanvas can(&img);
        Graph->GraphicToCanvas(this, &can, QRect(0, 0, W, H));
    }
    page->Objects[at].Picture = img;
    const double left = box.left() / CEnPxToMm, top = box.top() / CEnPxToMm;
    int n = 0;
    // The labels the graph lists become text objects of their own on the page, so they print as
    // text and not as part of the scaled image. They are added behind the picture and thus painted
    // over it.
    for (const TLabDisp& l : Graph->TxtDispList()) {
        TRepObject o;
        o.Kind = TRepObject::rkMemo;
        o.Name = QStringLiteral("%1Txt%2").arg(Name).arg(++n);
        // left and top come from the finished box and already contain the page margin, so
        // TEnLayout::Box, which adds it, is not used here. The height is raised by a fifth to
        // leave the text some room.
        o.Box = QRectF((left + l.RR.left()) * CEnPxToMm, (top + l.RR.top()) * CEnPxToMm, l.RR.width() * CEnPxToMm,
                       1.2 * l.RR.height() * CEnPxToMm);
        o.Text = l.ss;
        o.Font.Size = 7;
        o.Font.Color = l.Col;
        o.WordWrap = false;
        // TextDontClip also tells PrintFont to leave the font alone, so the labels all keep 7
        // points even where one is wider than its box.
        o.Align = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
        page->Add(std::move(o));
    }
}

void TDMRepNova::BuildENLayout(TRepDocument& Doc)
{
    const auto lab = [this](const char* v) { return ENComplBeschriftung->Value(QString::fromLatin1(v)); };
    // Starts from no cells at all, so a rebuild does not take over red cells from the build
    // before; emplace below would leave an old entry as it is.
    FENCellCol.clear();
    // Page points into the document's page list, which can move when a page is added. It is
    // therefore set anew after each NewPage, and a page is finished before the next one begins.
    TEnLayout c;
    // a cell of a table: asks its handler, then takes the colour the handler gave it
    const auto cell = [&](TRepUserDataSet* ds, const QString& name, const char* var, double x, double y, double w,
                          double h) {
        // Entered before the value is asked for, since SetENCellColor ignores cells it does not
        // know.
        FENCellCol.emplace(name, clBlack);
        TRepObject& o = c.Memo(name, x, y, w, h, {}, 8, false, Qt::AlignRight | Qt::AlignVCenter);
        o.Text = ds->Value(QString::fromLatin1(var));
        // Read after Value, because the handler decides the colour while it makes the text.
        o.Font.Color = ENCellColor(name);
        o.Frame = true;
        o.FrameCol = 0xC0C0C0;
    };
    const auto header = [&](int n) {
        // The page number n is part of the names, so the same field can be found on each page by
        // itself.
        c.Memo(QStringLiteral("MemStart%1").arg(n), 0, 0, 250, 18, lab("Start") + QStringLiteral(": ") + lab("StartWert"));
        c.Memo(QStringLiteral("MemDauer%1").arg(n), 0, 20, 250, 18, lab("Dauer") + QStringLiteral(": ") + lab("DauerWert"));
        c.Memo(QStringLiteral("MemTitel%1").arg(n), 250, 0, 310, 40, lab("Titel"), 14, true, Qt::AlignCenter);
        // An empty picture box at first; as long as no image is put in, RenderPage draws nothing
        // for it.
        c.Add(TRepObject::rkPicture, QStringLiteral("LogoCust%1").arg(n), 564, 0, 150, 50).FrameCol = clNone;
        c.Add(TRepObject::rkLine, {}, 0, 52, CEnWidth, 0);
    };
    const auto footer = [&](int n, bool user) {
        // With the top margin this is pixel 1082, or 286 mm of 297. Tables and pictures have to
        // end above the line at 1048.
        const double y = 1052;
        c.Add(TRepObject::rkLine, {}, 0, y - 4, CEnWidth, 0);
        // The numbers are filled in when the page is painted, as the total is not known while
        // pages are still being added. Without PageNumbers the brackets would print as they stand.
        c.Memo(QStringLiteral("MemPage%1").arg(n), 0, y, 120, 16, QStringLiteral("[Page#] / [TotalPages#]")).PageNumbers = true;
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        c.Memo(QStringLiteral("MemPrinted%1").arg(n), 200, y, 320, 16,
               user ? lab("Benutzer") + QStringLiteral(" (") + now + QLatin1Char(')') : now, 8, false, Qt::AlignCenter);
        c.Add(TRepObject::rkPicture, QStringLiteral("LogoHalv%1").arg(n), 564, y - 8, 150, 40).FrameCol = clNone;
    };

    // page 1: head data, overview picture, value table
    c.Page = &Doc.NewPage();
    header(1);
    // Position, label width and value width in report pixels. The fields of a line join without
    // gaps: 0 + 60 + 180 is 240, where the next pair starts, and the last one ends at 714, the
    // printable width.
    const struct {
        const char *L, *V;
        double X, Y, LW, VW;
    } head[] = {{"Anlage", "AnlageWert", 0, 64, 60, 180},     {"Feld", "FeldWert", 240, 64, 45, 190},
                {"Geraet", "GeraetWert", 475, 64, 50, 189},   {"VerSpng", "VerSpngWert", 0, 90, 175, 140},
                {"SpngSys", "SpngSysWert", 357, 90, 175, 182}, {"NomFrq", "NomFrqWert", 0, 110, 175, 140},
                {"Grund", "GrundWert", 357, 110, 175, 182},   {"SSF", "SSFWert", 0, 130, 175, 140}};
    for (const auto& h : head) {
        const TColor back = h.Y == 64 ? TColor(0xE6F5FF) : clNone;
        c.Memo(QString::fromLatin1(h.L), h.X, h.Y, h.LW, 18, lab(h.L) + QLatin1Char(':'), 8, true).BackCol = back;
        c.Memo(QString::fromLatin1(h.V), h.X + h.LW, h.Y, h.VW, 18, lab(h.V)).BackCol = back;
    }
    // the free pair beside the signal frequency: records the report could not use
    if (FRecLeftOut > 0) {
        c.Memo(QStringLiteral("LeftOut"), 357, 130, 175, 18, lab("LeftOut") + QLatin1Char(':'), 8, true);
        c.Memo(QStringLiteral("LeftOutWert"), 532, 130, 182, 18, lab("LeftOutWert"));
    }
    c.Memo(QStringLiteral("UebBild1"), 0, 158, CEnWidth, 20, lab("UebBild1"), 10, true);
    c.Add(TRepObject::rkPicture, QStringLiteral("ENPict"), 0, 180, 714, 376).FrameCol = clNone;
    // Called right after the box was added, since GeneENPict finds it by name on the page.
    ENComplReportBeforePrint(QStringLiteral("ENPict"));
    const double ty = 566;
    c.Memo(QStringLiteral("UebTab1"), 0, ty, CEnWidth, 20, lab("UebTab1"), 10, true);
    // The label column takes 168 and seven columns share the rest, (714 - 168) / 7 = 78 each: four
    // statistics, two limits and the interval count.
    const double lw = 168, cw = (CEnWidth - lw) / 7, hy = ty + 22;
    const char* const heads[] = {"Minimum", "Unterer", "Oberer", "Maximum", "UntGrenz", "ObGrenz"};
    for (int i = 0; i < 6; ++i)
        c.Memo(QString::fromLatin1(heads[i]), lw + i * cw, hy, cw, 34, lab(heads[i]), 7, true, Qt::AlignCenter)
            .WordWrap = true;
    c.Memo(QStringLiteral("AvailInter"), lw + 6 * cw, hy, cw, 23, lab("AvailInter"), 7, true, Qt::AlignCenter).WordWrap =
        true;
    c.Memo(QStringLiteral("AlInter"), lw + 6 * cw, hy + 22, cw, 12, QStringLiteral("(") + lab("AlInter") + QLatin1Char(')'),
           7, true, Qt::AlignCenter);
    // Row is the number in the handler's variable names, Anz the one in the count cell's name.
    // Rows without a lower percentile and lower limit leave these columns empty.
    const struct {
        const char* Label;
        int Row;
        bool Lower;
        const char *UnGr, *ObGr;
        int Anz;
    } rows[] = {{"Frequenz", 1, true, "UnGrZ1", "ObGrZ1", 1},     {"SpngU12", 5, true, "UnGrZ5", "ObGrZ5", 2},
                {"SpngU23", 6, true, "UnGrZ5", "ObGrZ5", 3},      {"SpngU31", 7, true, "UnGrZ5", "ObGrZ5", 4},
                {"Unsymmetrie", 8, false, nullptr, "ObGrZ8", 5}, {"Flicker12", 9, false, nullptr, "ObGrZ9", 6},
                {"Flicker23", 10, false, nullptr, "ObGrZ9", 7},  {"Flicker31", 11, false, nullptr, "ObGrZ9", 8}};
    double y = hy + 36;
    for (const auto& r : rows) {
        c.Memo(QString::fromLatin1(r.Label), 0, y, lw, 20, lab(r.Label), 8, true).BackCol = 0xE6F5FF;
        const char* const vars[] = {"MinZ", "UnXZ", "ObXZ", "MaxZ"};
        for (int i = 0; i < 4; ++i) {
            if (i == 1 && !r.Lower) continue;
            const QString var = QString::fromLatin1(vars[i]) + QString::number(r.Row);
            // Keeps the Latin-1 bytes alive while cell uses the plain pointer to them.
            const QByteArray v = var.toLatin1();
            cell(ENComplDaten, QStringLiteral("Mem") + var, v.constData(), lw + i * cw, y, cw, 20);
        }
        if (r.UnGr)
            c.Memo({}, lw + 4 * cw, y, cw, 20, ENComplDaten->Value(QString::fromLatin1(r.UnGr)), 8, false,
                   Qt::AlignRight | Qt::AlignVCenter);
        c.Memo({}, lw + 5 * cw, y, cw, 20, ENComplDaten->Value(QString::fromLatin1(r.ObGr)), 8, false,
               Qt::AlignRight | Qt::AlignVCenter);
        const QByteArray anz = QStringLiteral("AnzIntZ%1").arg(r.Row).toLatin1();
        cell(ENComplDaten, QStringLiteral("MemAnz%1").arg(r.Anz), anz.constData(), lw + 6 * cw, y, cw, 20);
        y += 20;
    }
    footer(1, false);

    // page 2: the harmonic pictures of the three phases
    c.Page = &Doc.NewPage();
    header(2);
    for (int i = 1; i <= 3; ++i) {
        // Blocks of 320 pixels start at 64, 384 and 704. The last picture ends at 704 + 22 + 266 =
        // 992, above the footer.
        const double py = 64 + (i - 1) * 320;
        const QByteArray heading = QStringLiteral("UebBild%1").arg(i + 1).toLatin1();
        c.Memo(QString::fromLatin1(heading), 0, py, CEnWidth, 20, lab(heading.constData()), 10, true);
        c.Add(TRepObject::rkPicture, QStringLiteral("HrmPict%1").arg(i), 0, py + 22, 714, 266).FrameCol = clNone;
        ENComplReportBeforePrint(QStringLiteral("HrmPict%1").arg(i));
    }
    footer(2, true);

    // page 3: the harmonics table, 50 rows
    c.Page = &Doc.NewPage();
    header(3);
    c.Memo(QStringLiteral("UebTab2"), 0, 60, CEnWidth, 20, lab("UebTab2"), 10, true);
    // Seven columns of (714 - 98) / 7 = 88 beside the number column. The 50 rows of 18 pixels
    // start at 102 and end at 1002, so there is room for two more before the footer line.
    const double nw = 98, hw = (CEnWidth - nw) / 7, hh = 82;
    const struct {
        const char *Head, *Cell, *Var;
    } hcols[] = {{"Grenzwert", "MGrenz", "Grenz"}, {"L195", "ML195p", "L195"}, {"L1Max", "ML1Max", "L1Max"},
                 {"L295", "ML295p", "L295"},       {"L2Max", "ML2Max", "L2Max"}, {"L395", "ML395p", "L395"},
                 {"L3Max", "ML3Max", "L3Max"}};
    c.Memo(QStringLiteral("HeadNumber"), 0, hh, nw, 18, {}, 8, true);
    for (int i = 0; i < 7; ++i)
        c.Memo(QString::fromLatin1(hcols[i].Head), nw + i * hw, hh, hw, 18, lab(hcols[i].Head), 8, true, Qt::AlignCenter)
            .BackCol = 0xE6F5FF;
    // the band's cells: one set of colours that each row's values change, as one printed band
    FENCellCol.emplace(QStringLiteral("MNumber"), clBlack);
    for (const auto& hc : hcols) FENCellCol.emplace(QString::fromLatin1(hc.Cell), clBlack);
    double ry = hh + 20;
    for (int r = 0; r < 50; ++r) {
        // Has to be set before the first Value of the row, as the handler takes its row from here.
        FENHarmRecNo = r;
        auto& num = c.Memo(QStringLiteral("MNumber%1").arg(r), 0, ry, nw, 18, ENComplHarmonics->Value(QStringLiteral("THD")),
                           8, true, Qt::AlignCenter);
        // num is finished with before the next Memo, which may move the objects it refers to.
        num.Frame = true;
        num.FrameCol = 0xC0C0C0;
        for (int i = 0; i < 7; ++i) {
            const QString text = ENComplHarmonics->Value(QString::fromLatin1(hcols[i].Var));
            // The object's name carries the row number, the name in the colour map does not, so
            // the colour has to be read in the same pass, after this row's Value and before the
            // next row changes it.
            auto& o = c.Memo(QStringLiteral("%1%2").arg(QLatin1String(hcols[i].Cell)).arg(r), nw + i * hw, ry, hw, 18, text,
                             8, false, Qt::AlignRight | Qt::AlignVCenter);
            o.Font.Color = ENCellColor(QString::fromLatin1(hcols[i].Cell));
            o.Frame = true;
            o.FrameCol = 0xC0C0C0;
        }
        ry += 18;
    }
    c.Add(TRepObject::rkLine, {}, 0, ry + 2, CEnWidth, 0);
    footer(3, true);
}

} // namespace mv
