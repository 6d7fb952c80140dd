// The EN complete report of 10-minute files written by the record-file fixture writer: the
// percentile indexes of a week, flagged intervals left out, the fractions of the report regions,
// the wire systems, the cells coloured by their limits, files without context or quantities, and
// the pages as PDF text and pictures, also through the shipped library's preview.
#include "BasisRoutineFRRep.h"
#include "MvDMLib.h"
#include "MvReportApi.h"

#include "MvDevFlags.h"
#include "MvFormatSettings.h"
#include "MvGermanUser.h"
#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MvQtTestSupport.h"
#include "MvSysInfo.h"
#include "MvTestSupport.h"
#include "support/RecFileWriter.h"
#include "support/RepCellFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cmath>

#include <fmt/format.h>

#include <dlfcn.h>

using namespace mv;

namespace {

// The evaluated quantities of a 4-wire (row 0) and a 3-wire (row 1) file.
constexpr std::array<std::array<uint32_t, 11>, 2> CEnTestIds = {{
    {0x02020000, 0x02021C00, 0x02020100, 0x02020200, 0x02020300, 0x02021E00, 0x02021F00, 0x02022000, 0x02230000,
     0x02230100, 0x02230200},
    {0x02020000, 0x02021C00, 0x02020500, 0x02020600, 0x02020700, 0x02022200, 0x02022300, 0x02022400, 0x02230300,
     0x02230400, 0x02230500},
}};
// The order is a contract: WriteEnFile turns column k into quantity k - 2, CEnTestIds and the
// value tables list their entries in this order, and the tests compute with it, as in q - eqU1 or
// q <= eqU3. Note that eqUU lies below eqU1, so a bare q <= eqU3 also takes in the unbalance.
enum TEnQty { eqFrq, eqUU, eqU1, eqU2, eqU3, eqTHD1, eqTHD2, eqTHD3, eqPLT1, eqPLT2, eqPLT3 };

// Recipe for one record file: each test changes the fields it cares about and passes it to
// WriteEnFile. The callbacks run while the file is being built, so lambdas that capture a test's
// locals by reference need those locals alive until WriteEnFile has returned.
struct TEnTestFile {
    // 7 days of 144 ten-minute intervals, the full week.
    size_t N = 1008;
    uint32_t Netz = 0;  // as the device writes it: 0 a 4-wire net, 2 a 3-wire net
    float Unm = 230.0f;  // nominal voltage of the context
    bool WithContext = true;
    // When false, the file gets one column that is in neither row of CEnTestIds, and WithHarmonics
    // has no effect.
    bool WithQuantities = true;
    bool WithHarmonics = true;
    // value of quantity q (TEnQty) and of harmonic order h (2..50) of phase p (1..3) in record j
    std::function<float(int q, size_t j)> Qty = [](int q, size_t) {
        // Indexed by TEnQty. With the default voltage of 230 V these values lie inside the limits
        // the tests use, so a test that replaces nothing gets an unremarkable file.
        static const float v[] = {50.0f, 0.5f, 230.0f, 230.0f, 230.0f, 2.0f, 2.0f, 2.0f, 0.4f, 0.4f, 0.4f};
        return v[q];
    };
    std::function<float(int p, int h, size_t j)> Hrm = [](int, int, size_t) { return 0.2f; };
    // Zero means no flag bit is set; tests return 1u shifted by one of the fl... bit positions.
    rectest::TStatusFn Status = [](size_t) { return 0u; };
    // records stamped years ahead, outside the range the reader accepts
    std::function<bool(size_t j)> FarAhead = [](size_t) { return false; };
    // further data points with their value
    std::vector<std::pair<rectest::TDp, float>> Extra;
};

// Builds the column list, the time stamps and the values, writes them to dir/name and returns that
// path. The position of a column is the sole link between the list built here and the value
// callback below, so a column added or moved in one place has to follow in the other.
QString WriteEnFile(const QString& dir, const QString& name, const TEnTestFile& t)
{
    rectest::TRecFileLayout layout;
    layout.Netz = t.Netz;
    layout.Unm = t.Unm;
    layout.Knu = 1;
    layout.Ucn = 100;
    layout.Fs = 316.67f;
    rectest::SetENLimits(layout);
    // With WithContext false the context time stays as the layout has it by default; limits and
    // nominal voltage are set in the layout either way.
    if (t.WithContext) layout.CtxTime = {1700000000, 0};
    const bool w3 = t.Netz == 2;
    auto dps = rectest::NovaDataPoints(mv_10m_1, 1);
    // Cutting the list to two columns makes the evaluated quantities start at index 2, the offset
    // the value callback subtracts.
    dps.resize(2);  // TIME and STATUS
    if (t.WithQuantities) {
        // names seen twice are dropped by the reader: each its own
        for (uint32_t id : CEnTestIds[w3 ? 1 : 0]) dps.push_back({id, 4, fmt::format("q{:08X}", id)});
        // The orders 2 to 50 give 49 columns per phase, 147 in all. The value callback expects
        // them phase by phase, with all orders of phase 1 first.
        std::vector<uint32_t> orders;
        for (uint32_t h = 2; h <= 50; ++h) orders.push_back(h);
        const auto hrm = rectest::NovaHarmonicPoints(orders, w3, false);
        if (t.WithHarmonics) dps.insert(dps.end(), hrm.begin(), hrm.end());
    } else {
        dps.push_back({0x01010001, 4, "F"});
    }
    // Taken before the further data points are appended, so that the callback can tell them from
    // harmonics. In a full file it is 2 + 11 + 147 = 160; without the test against it, column 160
    // would be read as order 2 of a fourth phase.
    const size_t firstExtra = dps.size();
    for (const auto& e : t.Extra) dps.push_back(e.first);
    std::vector<tmStamp_t> stamps;
    // A record stamped far ahead keeps its own 600 s slot, so the stamps of its neighbours do not
    // move and the period from first to last record stays the same.
    for (size_t j = 0; j < t.N; ++j)
        stamps.push_back({static_cast<uint32_t>((t.FarAhead(j) ? 2100000000 : 1700000000) + 600 * j), 0});
    const TBytes bytes = rectest::WriteIntervalFile(
        layout, dps, stamps,
        [&](size_t k, size_t j) -> float {
            if (k >= firstExtra) return t.Extra[k - firstExtra].second;
            if (!t.WithQuantities) return 50.0f;
            // Columns 2 to 12 are the eleven quantities, and 13 starts the harmonics. Column 61
            // gives 48 / 49 + 1 = phase 1 and 48 % 49 + 2 = order 50; column 62 gives phase 2,
            // order 2.
            if (k < 13) return t.Qty(static_cast<int>(k - 2), j);
            return t.Hrm(static_cast<int>((k - 13) / 49 + 1), static_cast<int>((k - 13) % 49 + 2), j);
        },
        t.Status);
    const QString fn = dir + QLatin1Char('/') + name;
    test::WriteFile(fn.toStdString(), std::string(bytes.begin(), bytes.end()));
    return fn;
}

// A frequency that runs through the week in a shuffled order: record j has the value of rank (5 j) mod 1008.
float EnWeekFrq(size_t rank) { return 49.8f + 0.0004f * static_cast<float>(rank); }
// 5 and 1008 have no common divisor, so the 1008 records take every rank from 0 to 1007 exactly
// once: record 201 has rank 1005, record 202 has rank 2. The values are thus unsorted in the file,
// while the expected value at a sorted index is known beforehand.
size_t EnWeekRank(size_t j) { return (5 * j) % 1008; }

// Looks up a report object by name once a report has been generated. A missing name is recorded as
// a failure and answered with an empty object, so the caller's comparison fails too instead of
// dereferencing null. That fallback is static because a reference to it is returned; other
// references point into the document of f and must not outlive it.
const TRepObject& EnObj(TDMRepNova& f, const QString& name)
{
    const TRepObject* o = f.ENComplReport->Doc.FindObject(name);
    static const TRepObject none;
    EXPECT_NE(o, nullptr) << name.toStdString();
    return o ? *o : none;
}

} // namespace

// Generates the same week twice, unflagged and with ten interruptions, and compares the statistics
// with values found by sorting the ranks independently of the report code.
TEST(RepEN, WeekPercentileIndexesAndFlaggedIntervalsLeftOut)
{
    test::TestApp();
    QTemporaryDir dir;
    const uint32_t intFlag = 1u << flNovaIntU1E, rvcFlag = 1u << flNovaRvcU1E;
    struct Case {
        bool flagged;
        size_t avail;
    };
    for (const Case c : {Case{false, 1008}, Case{true, 998}}) {
        TEnTestFile t;
        // every hundredth record from 50 on is an interruption with values far off; RVC flags count
        const auto isInt = [&](size_t j) { return c.flagged && j % 100 == 50; };
        // Interruptions sit at records 50, 150 to 950, ten in all, which leaves 998. The ten
        // records flagged as RVC at 60, 160 to 960 keep their ordinary values and stay in the
        // count.
        t.Status = [&](size_t j) { return isInt(j) ? intFlag : c.flagged && j % 100 == 60 ? rvcFlag : 0u; };
        t.Qty = [&](int q, size_t j) {
            // The values are chosen to show up if a flagged record slips in: 45 Hz would become
            // the minimum, an unbalance of -9 would become the maximum by its size, and 0 V would
            // pull the lowest voltage down.
            if (isInt(j)) return q == eqFrq ? 45.0f : q == eqUU ? -9.0f : 0.0f;
            switch (q) {
            case eqFrq: return EnWeekFrq(EnWeekRank(j));
            case eqUU: return -0.001f * static_cast<float>(EnWeekRank(j));  // a negative unbalance counts by its size
            case eqU1: return 200.0f + 0.05f * static_cast<float>(EnWeekRank(j));
            default: return 1.0f;
            }
        };
        const QString fn = WriteEnFile(dir.path(), QStringLiteral("10min-1-%1.log").arg(c.flagged), t);
        TDMRepNova f;
        f.FPDFFN = dir.filePath("en.PDF");
        std::vector<QString> log;
        f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
        ASSERT_TRUE(f.GeneENCompleteRep(fn)) << f.Reason().toStdString();
        EXPECT_TRUE(f.PdfWritten()) << f.Reason().toStdString();
        // 158 is the 11 quantities plus 3 phases of 49 harmonic orders.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("Valid_Symbols=158"); }));

        // the unflagged ranks, sorted
        std::vector<size_t> ranks;
        for (size_t j = 0; j < 1008; ++j)
            if (!isInt(j)) ranks.push_back(EnWeekRank(j));
        // Leaving records out makes gaps in the ranks, so from here on a percentile is an index
        // into this list and not a rank itself.
        std::sort(ranks.begin(), ranks.end());
        ASSERT_EQ(ranks.size(), c.avail);
        // The product is cut off, not rounded. For 1008 intervals, 1002.96 gives index 1002 and
        // 5.04 gives 5; for 998 intervals, 993.01 gives 993 and 4.99 gives 4.
        const size_t up995 = static_cast<size_t>(c.avail * 0.995), low995 = static_cast<size_t>(c.avail * 0.005);
        // Indexes 957 and 50 for the whole week, 948 and 49 with the interruptions left out. The
        // flagged ranks lie between 218 and 750, so index 948 then points at rank 958.
        const size_t up95 = static_cast<size_t>(c.avail * 0.95), low95 = static_cast<size_t>(c.avail * 0.05);
        if (!c.flagged) {
            EXPECT_EQ(up995, 1002u);
            EXPECT_EQ(low995, 5u);
        }
        // The slots ss95p and ss05p hold the upper and lower percentile at the fraction of their
        // quantity: 99.5 % and 0.5 % for the frequency, 95 % and 5 % for the voltage below.
        EXPECT_FLOAT_EQ(f.FFrqStat[ss95p], EnWeekFrq(ranks[up995])) << c.flagged;
        EXPECT_FLOAT_EQ(f.FFrqStat[ss05p], EnWeekFrq(ranks[low995]));
        EXPECT_FLOAT_EQ(f.FFrqStat[ssMin], EnWeekFrq(ranks.front()));
        // Ranks 0 and 1007 belong to records 0 and 403, neither of them flagged, so minimum and
        // maximum are the same in both runs and the percentiles are what moves.
        EXPECT_FLOAT_EQ(f.FFrqStat[ssMax], EnWeekFrq(ranks.back()));
        EXPECT_FLOAT_EQ(f.FFrqStat[ssAvg], 0) << "not written by the run";
        EXPECT_FLOAT_EQ(f.FVoltStat[1][ss95p], 200.0f + 0.05f * static_cast<float>(ranks[up95]));
        EXPECT_FLOAT_EQ(f.FVoltStat[1][ss05p], 200.0f + 0.05f * static_cast<float>(ranks[low95]));
        EXPECT_FLOAT_EQ(f.FUUStat[ss95p], 0.001f * static_cast<float>(ranks[up95]));
        EXPECT_FLOAT_EQ(f.FUUStat[ssMax], 0.001f * static_cast<float>(ranks.back()));
        EXPECT_FLOAT_EQ(f.FUUStat[ssMin], 0) << "unbalance has maximum and upper percentile only";
        // the interval counts of the table: valid and all
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("%1 (1008)").arg(c.avail));
        EXPECT_EQ(EnObj(f, "MemAnz8").Text, QStringLiteral("%1 (1008)").arg(c.avail));
    }
}

// Three files cover one record out of range, all records out of range and none, because the report
// treats the count of records left out differently in each.
TEST(RepEN, RecordsStampedOutOfRangeAreLeftOutAndCounted)
{
    test::TestApp();
    QTemporaryDir dir;
    {
        // a week with one record stamped years ahead: the week's report, without that record
        TEnTestFile t;
        t.FarAhead = [](size_t j) { return j == 500; };
        t.Qty = [](int q, size_t j) {
            // Both values would be noticed: 45 Hz is under the 49 Hz checked below, and 999 V
            // would replace the maximum of 230 V.
            if (j == 500) return q == eqFrq ? 45.0f : 999.0f;
            return q == eqFrq ? EnWeekFrq(EnWeekRank(j)) : q <= eqU3 && q >= eqU1 ? 230.0f : 0.5f;
        };
        const QString fn = WriteEnFile(dir.path(), "10min-1-far.log", t);
        TDMRepNova f;
        f.FPDFFN = dir.filePath("far.PDF");
        std::vector<QString> log;
        f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
        ASSERT_TRUE(f.GeneENCompleteRep(fn)) << f.Reason().toStdString();
        EXPECT_TRUE(f.PdfWritten()) << f.Reason().toStdString();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("_DLL:Records_LeftOut=1 (time stamp out of range)"); }));
        EXPECT_GT(f.FFrqStat[ssMin], 49.0f) << "the record left out is in no statistic";
        EXPECT_FLOAT_EQ(f.FVoltStat[1][ssMax], 230.0f);
        // The record left out is missing from the valid count but still belongs to the total.
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("1007 (1008)"));
        // Records 0 and 1007 are both kept, so the period is 604200 s; the gap at record 500 does
        // not shorten it.
        EXPECT_EQ(f.FDTStart.secsTo(f.FDTStop), 1007 * 600) << "the period of the records used";
        EXPECT_EQ(EnObj(f, "LeftOutWert").Text, QStringLiteral("1 (Zeitstempel ungültig)"));
        // Reads the written PDF back, which shows that the line reached the page and not just the
        // report's object list. The pdftotext tool has to be installed.
        const QString text = test::ToolOutput("pdftotext", {"-layout", f.FPDFFN, "-"});
        for (const char* s : {"Ausgelassene Datensätze:", "1 (Zeitstempel ungültig)"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    }
    {
        // no usable record: the report of a file without records, not one of 1970
        TEnTestFile t;
        // Five records, all out of range, leave the statistics and the period with no input at
        // all.
        t.N = 5;
        t.FarAhead = [](size_t) { return true; };
        TDMRepNova f;
        f.FPDFFN = dir.filePath("allfar.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-allfar.log", t))) << f.Reason().toStdString();
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("0 (5)"));
        EXPECT_EQ(EnObj(f, "LeftOutWert").Text, QStringLiteral("5 (Zeitstempel ungültig)"));
        const QString text = f.ENComplReport->Doc.PlainText();
        // A start time left at zero would print as a day of 1970.
        EXPECT_FALSE(text.contains("1970")) << text.toStdString();
    }
    {
        // a clean file has no such line
        TEnTestFile t;
        t.N = 5;
        TDMRepNova f;
        f.FPDFFN = dir.filePath("clean.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-clean.log", t)));
        // Asks the document directly, since EnObj would record a failure for an object that is
        // meant to be absent.
        EXPECT_EQ(f.ENComplReport->Doc.FindObject("LeftOutWert"), nullptr);
    }
}

// The sizes make the percentile ranks whole numbers, where a fraction held in single precision
// does harm: 100 * 0.949999988 cuts off to 94 instead of 95, and 1000 * (1 - 0.995000005) to 4
// instead of 5.
TEST(RepEN, PercentileRanksOfTheDecimalFractionsAndMissingValues)
{
    test::TestApp();
    QTemporaryDir dir;
    // voltage 95 % (single 0.949999988), frequency 99.5 % and its lower 0.5 % (1 - 0.995000005):
    // the ranks of the decimals; every tenth record from 3 on a missing value (NaN) in frequency
    // and voltage, which counts as an interval not available
    for (size_t n : {size_t(100), size_t(1000), size_t(1440)}) {
        for (bool missing : {false, true}) {
            TEnTestFile t;
            t.N = n;
            // One record in ten is missing, which leaves 90, 900 or 1296 values. Taking records
            // out also shifts every percentile index.
            const auto gone = [&](size_t j) { return missing && j % 10 == 3; };
            t.Qty = [&](int q, size_t j) {
                // Just these two quantities lose values; the others keep all n, so a gap belongs
                // to a quantity and not to the whole record.
                if (gone(j) && (q == eqFrq || q == eqU1)) return NAN;
                // values by rank, shuffled over the records
                const float r = static_cast<float>((7 * j) % n);
                // 7 shares no divisor with 100, 1000 or 1440, so r takes each rank once. Rank 95
                // of 100 is 49.095 Hz and 200.95 V.
                return q == eqFrq ? 49.0f + 0.001f * r : q == eqU1 ? 200.0f + 0.01f * r : q <= eqU3 ? 230.0f : 0.5f;
            };
            const QString fn = WriteEnFile(dir.path(), QStringLiteral("10min-1-%1-%2.log").arg(n).arg(missing), t);
            TDMRepNova f;
            f.FPDFFN = dir.filePath("ranks.PDF");
            ASSERT_TRUE(f.GeneENCompleteRep(fn)) << f.Reason().toStdString();
            std::vector<size_t> ranks;
            for (size_t j = 0; j < n; ++j)
                if (!gone(j)) ranks.push_back((7 * j) % n);
            std::sort(ranks.begin(), ranks.end());
            // The expected indexes below are computed from m in whole numbers, so no binary
            // fraction can enter them: 90 * 95 / 100 is 85, and 1000 * 995 / 1000 is 995.
            const size_t m = ranks.size();
            const auto frq = [&](size_t k) { return 49.0f + 0.001f * static_cast<float>(ranks[k]); };
            const auto u = [&](size_t k) { return 200.0f + 0.01f * static_cast<float>(ranks[k]); };
            EXPECT_FLOAT_EQ(f.FVoltStat[1][ss95p], u(m * 95 / 100)) << n << " " << missing;
            EXPECT_FLOAT_EQ(f.FVoltStat[1][ss05p], u(m * 5 / 100)) << n << " " << missing;
            EXPECT_FLOAT_EQ(f.FFrqStat[ss95p], frq(m * 995 / 1000)) << n << " " << missing;
            EXPECT_FLOAT_EQ(f.FFrqStat[ss05p], frq(m * 5 / 1000)) << n << " " << missing;
            EXPECT_FLOAT_EQ(f.FFrqStat[ssMax], frq(m - 1)) << n << " " << missing;
            EXPECT_FLOAT_EQ(f.FVoltStat[1][ssMin], u(0)) << n << " " << missing;
            EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("%1 (%2)").arg(m).arg(n));
            // A missing value must be dropped before sorting and formatting; it may not reach the
            // page as text.
            EXPECT_FALSE(f.ENComplReport->Doc.PlainText().contains("NaN"));
        }
    }
}

TEST(RepEN, PercentileFractionsOfTheRegionsReadTheSameOnEveryLocale)
{
    // Format settings and report region are global to the process. They are saved here and put
    // back at the end, or later tests would run with the last case's values.
    const TFormatSettings keepFs = UserFormatSettings();
    const TRepRegion keepRegion = FGlobal.RepRegion;
    struct Case {
        TRepRegion region;
        TFormatSettings fs;
        float frq, volt4, volt3, thdMax;
    };
    const Case cases[] = {{reAll, TFormatSettings::Invariant(), 0.995f, 0.95f, 0.99f, 1.0f},
                          {reAll, TFormatSettings::German(), 0.995f, 0.95f, 0.99f, 1.0f},
                          {reNL, TFormatSettings::Invariant(), 0.999f, 0.95f, 0.99f, 0.999f}};
    for (const auto& c : cases) {
        FGlobal.RepRegion = c.region;
        SetUserFormatSettings(c.fs);
        // The array has two groups addressed by the same norm index: the first five entries and,
        // from offset 5, a second five. For the THD the second group is 1.0 in region reAll and
        // 0.999 in reNL.
        const TNrmStatArr a = TDMRepNova::DefaultNormStatValues(ls4Ltr);
        EXPECT_FLOAT_EQ(a[nsFrq], c.frq) << GetRepRegionNam(c.region);
        EXPECT_FLOAT_EQ(a[nsVolt4W], c.volt4);
        // The voltage fraction depends on the wire system: 0.99 for three wires against 0.95 for
        // four.
        EXPECT_FLOAT_EQ(a[nsVolt3W], c.volt3);
        EXPECT_FLOAT_EQ(a[nsHrmTHD], 0.95f);
        EXPECT_FLOAT_EQ(a[5 + nsFrq], 1.0f);
        EXPECT_FLOAT_EQ(a[5 + nsHrmTHD], c.thdMax);
        EXPECT_FLOAT_EQ(a[5 + nsUUFlick], 1.0f);
    }
    // The checks above are EXPECTs, which do not leave the test, so the globals are restored after
    // a failed case as well.
    FGlobal.RepRegion = keepRegion;
    SetUserFormatSettings(keepFs);
}

TEST(RepEN, BarsAgainstLimitsAndThePeriod)
{
    struct Case {
        float nomi, limit, val, bar;
    };
    // A bar is the distance from the nominal value divided by the distance of the limit: (49.75 -
    // 50) / (49.5 - 50) = 0.5. The case of 52 Hz would give 4 and is capped at 1.25, a limit equal
    // to the nominal value gives 0.5, the sign of the deviation is dropped, and NaN gives 0.
    const Case cases[] = {{50, 49.5f, 49.75f, 0.5f}, {50, 50.5f, 50.5f, 1.0f},  {50, 50.5f, 52, 1.25f},
                          {50, 50, 49, 0.5f},        {0, 8, 4, 0.5f},           {0, 8, -4, 0.5f},
                          {0, 8, NAN, 0.0f},         {230, 207, 230, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(TDMRepNova::CalcBar(c.nomi, c.limit, c.val), c.bar) << c.nomi << " " << c.limit << " " << c.val;

    test::TestApp();
    TDMRepNova f;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    // The expected days are the whole days elapsed plus one: 600 s is day 1, exactly 86400 s
    // already counts as 2, and 20 days and 3000 s count as 21.
    for (const auto& [stopSecs, days] : {std::pair{20 * 86400 + 3000, 21}, std::pair{600, 1}, std::pair{86400, 2}}) {
        // The two times are set by hand, so the day count is tested without generating a report.
        f.FDTStart = start;
        f.FDTStop = start.addSecs(stopSecs);
        EXPECT_EQ(f.PeriodeInDays(), days) << stopSecs;
    }
}

// Compares values inside, exactly at and outside a limit. In the upper table the limit itself
// counts as inside and stays black; in the harmonics table a value at its limit turns blue and one
// above it red.
TEST(RepEN, CellsColouredByTheirLimits)
{
    test::TestApp();
    QTemporaryDir dir;
    struct Case {
        float frq;
        TColor frqCol;
    };
    // one record: all four statistics are its value
    for (const Case c : {Case{50.2f, clBlack}, Case{50.5f, clBlack}, Case{50.6f, clRed}, Case{49.4f, clRed}}) {
        TEnTestFile t;
        t.N = 1;
        t.Qty = [&](int q, size_t) { return q == eqFrq ? c.frq : q == eqU1 ? 260.0f : q <= eqU3 ? 230.0f : q == eqUU ? 2.5f : 0.3f; };
        // order 2 limit 0.5, order 3 limit 1.5 (the fixture's context)
        t.Hrm = [](int p, int h, size_t) -> float {
            // Order 2 covers three outcomes against its limit of 0.5: phase 1 is exactly at it,
            // phase 2 is below and phase 3 is zero.
            if (h == 2) return p == 1 ? 0.5f : p == 2 ? 0.2f : 0.0f;
            // Against the limit of 1.5, phase 1 is above and phases 2 and 3 are exactly at it.
            if (h == 3) return p == 1 ? 2.0f : 1.5f;
            return 0.1f;
        };
        const QString fn = WriteEnFile(dir.path(), "10min-1-1.log", t);
        TDMRepNova f;
        f.FPDFFN = dir.filePath("en.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(fn));
        EXPECT_FLOAT_EQ(f.FFrqStat[ssMin], c.frq);
        // With one record the lower and upper percentile indexes both cut off to 0, so all four
        // cells of the row show this one value.
        EXPECT_FLOAT_EQ(f.FFrqStat[ss05p], c.frq);
        for (const char* cell : {"MemMinZ1", "MemUnXZ1", "MemObXZ1", "MemMaxZ1"})
            EXPECT_EQ(EnObj(f, cell).Font.Color, c.frqCol) << cell << " " << c.frq;
        // The cells below do not depend on the frequency, so they are checked in one case. The
        // comparison is exact because both sides are the same float literal.
        if (c.frq != 50.2f) continue;
        EXPECT_EQ(EnObj(f, "MemObXZ1").Text, QString::fromStdString(test::Shown("50.2 Hz")));
        EXPECT_EQ(EnObj(f, "MemObXZ5").Text, QStringLiteral("260 V"));
        EXPECT_EQ(EnObj(f, "MemObXZ5").Font.Color, clRed) << "above 110 % of 230 V";
        // Phase 2 stays at 230 V, which shows that the colour is decided per row and does not
        // spread from phase 1.
        EXPECT_EQ(EnObj(f, "MemObXZ6").Font.Color, clBlack);
        EXPECT_EQ(EnObj(f, "MemMaxZ8").Font.Color, clRed) << "unbalance 2.5 % above 2 %";
        EXPECT_EQ(EnObj(f, "MemMaxZ9").Font.Color, clBlack);
        // harmonics: row 0 THD, row 1 order 2, row 2 order 3
        EXPECT_EQ(EnObj(f, "MNumber0").Text, QStringLiteral("THD"));
        EXPECT_EQ(EnObj(f, "MGrenz0").Text, QStringLiteral("8 %"));
        // From row 1 on, row r belongs to order r + 1, so row 49 is order 50.
        EXPECT_EQ(EnObj(f, "MNumber1").Text, QStringLiteral("2"));
        EXPECT_EQ(EnObj(f, "MNumber49").Text, QStringLiteral("50"));
        // In these names the digit after ML is the phase and the number at the end is the row:
        // ML195p2 is the 95 % value of phase 1 in row 2, order 3.
        EXPECT_EQ(EnObj(f, "ML195p1").Text, QString::fromStdString(test::Shown("0.5 %")));
        EXPECT_EQ(EnObj(f, "ML195p1").Font.Color, clBlue) << "at the limit";
        EXPECT_EQ(EnObj(f, "ML295p1").Font.Color, clBlack) << "below";
        EXPECT_EQ(EnObj(f, "ML395p1").Text, QStringLiteral("-")) << "0 prints a dash";
        EXPECT_EQ(EnObj(f, "ML195p2").Font.Color, clRed) << "above";
        EXPECT_EQ(EnObj(f, "ML295p2").Font.Color, clBlue);
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("1 (1)"));
    }
}

// Limits are judged as the reader sees them on the page, although the agreed voltage is not exact
// in binary. Each voltage is tested at its printed limits and at the next float outside them.
TEST(RepEN, ValuesAtTheirPrintedLimitsAreInsideAndOneStepBeyondOutside)
{
    test::TestApp();
    QTemporaryDir dir;
    struct Case {
        uint32_t netz;
        float unm;
        float low, high;  // 90 % and 110 % of the agreed voltage, as printed
        const char *lowText, *highText;
    };
    // the agreed voltage of a 4-wire net is its line-to-line voltage divided by the root of 3:
    // 229.999993 V, 240.000015 V, 109999.992 V in binary
    const Case cases[] = {{0, 230, 207, 253, "207 V", "253 V"},          {0, 240, 216, 264, "216 V", "264 V"},
                          {0, 57.7f, 51.93f, 63.47f, "51.93 V", "63.47 V"}, {0, 110000, 99000, 121000, "99 kV", "121 kV"},
                          {2, 20000, 18000, 22000, "18 kV", "22 kV"}};
    // With an agreed voltage of 229.999993 V the raw upper limit is about 252.99999 V, so a
    // measured 253 V would count as outside although the page prints 253 V as the limit. At
    // 240.000015 V the same happens at the lower end with 216 V.
    for (const Case& c : cases) {
        for (const bool beyond : {false, true}) {
            // two records: every quantity at its lower and at its upper printed limit, or one step beyond
            const auto at = [&](float low, float high, size_t j) {
                // Record 0 takes the lower side and record 1 the upper. nextafter gives the
                // neighbouring float, the smallest step a stored value can take beyond the limit.
                return beyond ? (j == 0 ? std::nextafter(low, -INFINITY) : std::nextafter(high, INFINITY)) : j == 0 ? low : high;
            };
            TEnTestFile t;
            // With two records the minimum is record 0 and the maximum is record 1, so the two
            // cells of a row test the two limits separately.
            t.N = 2;
            t.Netz = c.netz;
            t.Unm = c.unm;
            t.Qty = [&](int q, size_t j) {
                switch (q) {
                case eqFrq: return at(49.5f, 50.5f, j);
                case eqUU: return at(0, 2, j);
                case eqU1: case eqU2: case eqU3: return at(c.low, c.high, j);
                case eqPLT1: case eqPLT2: case eqPLT3: return at(0, 1, j);
                // The THD stays well below its limit in both runs.
                default: return 1.0f;
                }
            };
            const QString fn = WriteEnFile(dir.path(), QStringLiteral("10min-1-lim.log"), t);
            TDMRepNova f;
            f.FPDFFN = dir.filePath("lim.PDF");
            ASSERT_TRUE(f.GeneENCompleteRep(fn)) << f.Reason().toStdString();
            const std::string what = fmt::format("{} V {}", c.unm, beyond ? "beyond" : "at");
            const QString text = f.ENComplReport->Doc.PlainText();
            EXPECT_TRUE(text.contains(QString::fromStdString(test::Shown(c.lowText))) && text.contains(QString::fromStdString(test::Shown(c.highText))))
                << what << "\n" << text.toStdString();
            // Row 1 is the frequency, rows 5 to 7 the voltages, row 8 the unbalance and rows 9 to
            // 11 the flicker.
            const TColor want = beyond ? clRed : clBlack;
            for (int r : {1, 5, 6, 7})
                for (const char* col : {"MinZ", "MaxZ"})
                    EXPECT_EQ(EnObj(f, QStringLiteral("Mem%1%2").arg(QLatin1String(col)).arg(r)).Font.Color, want)
                        << what << " " << col << r;
            // unbalance and flicker have an upper limit only
            for (int r : {8, 9, 10, 11})
                EXPECT_EQ(EnObj(f, QStringLiteral("MemMaxZ%1").arg(r)).Font.Color, want) << what << " MaxZ" << r;
        }
    }
}

// The weekday and duration must be German even while the user's format settings would supply
// English day names.
TEST(RepEN, HeaderInTheReportsLanguage)
{
    test::TestApp();
    const TFormatSettings keepFs = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::Invariant());  // English day names on this machine
    QTemporaryDir dir;
    TEnTestFile t;
    // From first to last record this is 143 * 600 = 85800 s, just short of a day, and is printed
    // as one day.
    t.N = 144;  // one day of 10-minute intervals, from a Tuesday
    TDMRepNova f;
    f.FPDFFN = dir.filePath("day.PDF");
    ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-day.log", t)));
    const QString text = f.ENComplReport->Doc.PlainText();
    EXPECT_TRUE(text.contains("Start: Dienstag ")) << text.toStdString();
    // The line break is part of the check: without it the plural "1 Tage" would match as well.
    EXPECT_TRUE(text.contains("Dauer: 1 Tag\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Tuesday"));
    SetUserFormatSettings(keepFs);
}

// Fills the cells with the longest texts they can be asked to show and measures whether each text
// still fits its field, so a change of font, unit or column width that cuts a figure off is
// noticed.
TEST(RepEN, WidestFiguresPrintWhole)
{
    test::TestApp();
    QTemporaryDir dir;
    {
        // a year of 10-minute intervals, values with the most digits and signs each cell can show
        TEnTestFile t;
        // 365 days of 144 intervals, which brings the interval counts to five digits.
        t.N = 52560;
        // Keeps 147 columns of 52560 values each out of the file; the harmonics table gets its own
        // small file below.
        t.WithHarmonics = false;
        // One record left out adds the line about left-out records to the page, so that its text
        // is measured too.
        t.FarAhead = [](size_t j) { return j == 7; };
        t.Qty = [](int q, size_t j) {
            // Alternating signs put the longest negative figure in the minimum and the longest
            // positive one in the maximum.
            const float s = j % 2 ? -1.0f : 1.0f;
            switch (q) {
            case eqFrq: return s * 99.99f;
            case eqU1: case eqU2: case eqU3: return s * 99999.99f;
            case eqUU: return s * 199.99f;  // its size counts
            default: return s * 199.99f;
            }
        };
        TDMRepNova f;
        f.FPDFFN = dir.filePath("year.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-year.log", t))) << f.Reason().toStdString();
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("52559 (52560)"));
        EXPECT_EQ(EnObj(f, "MemMinZ1").Text, QString::fromStdString(test::Shown("-99.99 Hz")));
        // The flicker has no unit, so its text ends with the blank that follows the number.
        EXPECT_EQ(EnObj(f, "MemMaxZ9").Text, QString::fromStdString(test::Shown("199.99 ")));
        // -99999.99 V is rounded on its way to kV and prints as -100 kV.
        EXPECT_EQ(EnObj(f, "MemMinZ5").Text, QStringLiteral("-100 kV"));
        EXPECT_EQ(EnObj(f, "MemMaxZ8").Text, QString::fromStdString(test::Shown("199.99 %")));
        test::ExpectTextsInsideTheirFields(f.ENComplReport->Doc, "year");
        QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
        // The picture is kept for looking at; nothing in the test depends on it.
        f.ENComplReport->Doc.PageImage(0, 96).save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/ENReportYear-1.png"));
    }
    {
        // harmonics of three digits before the point, and the widest limits
        TEnTestFile t;
        t.N = 3;
        // The same value for every phase and order fills the whole table at its widest, down to
        // the last row checked below.
        t.Hrm = [](int, int, size_t) { return 188.888f; };
        TDMRepNova f;
        f.FPDFFN = dir.filePath("hrm.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-hrm.log", t)));
        EXPECT_EQ(EnObj(f, "ML3Max49").Text, QString::fromStdString(test::Shown("188.888 %")));
        test::ExpectTextsInsideTheirFields(f.ENComplReport->Doc, "harmonics");
    }
}

namespace {
// Bars of an EN picture as painted, left to right: the 95 % bar (red, from the graph's bottom) and
// the maximum bar standing on it (blue), as ratios of the limit line's height.
struct TEnBar {
    // 1.0 means that the bar reaches the limit line. RMax is measured from the graph's bottom to
    // the top of the blue part, not from the top of the red one.
    double R95 = 0, RMax = 0;
};
// Measures the bars from pixels alone: it finds the limit line and the frame's bottom by their
// length, walks along one row just above the bottom, and takes each run of red pixels there as a
// bar. A bar with no red in that row is not found, and two that touch would count as one. On
// failure the list is empty and why says what was missing.
std::vector<TEnBar> EnPaintedBars(const QImage& img, std::string& why)
{
    // The thresholds leave room for slightly blended colours while still keeping red, blue and
    // dark pixels apart.
    const auto red = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.red() > 200 && c.green() < 80 && c.blue() < 80;
    };
    const auto blue = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.blue() > 200 && c.red() < 80 && c.green() < 80;
    };
    const auto dark = [&](int x, int y) { return img.pixelColor(x, y).lightness() < 80; };
    const auto rowCount = [&](int y, const std::function<bool(int, int)>& is) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x) n += is(x, y) ? 1 : 0;
        return n;
    };
    // the limit line runs across the graph in red; the frame's bottom is the lowest long dark row
    int limitY = -1, bottomY = -1;
    for (int y = 0; y < img.height(); ++y) {
        // Each hit overwrites the one before, so the lowest matching row wins. Three quarters of
        // the width is more than a label or a single bar fills.
        if (rowCount(y, red) > img.width() * 3 / 4) limitY = y;
        if (rowCount(y, dark) > img.width() * 3 / 4) bottomY = y;
    }
    // y grows downwards, so the bottom must have the larger value; otherwise the height used as a
    // divisor below would not be positive.
    if (limitY < 0 || bottomY <= limitY) {
        why = "no limit line or frame";
        return {};
    }
    // the frame's line may be more than one pixel thick: the bars start above it
    int base = bottomY;
    while (base > 0 && rowCount(base - 1, dark) > img.width() * 3 / 4) --base;
    // Height of the limit line in pixels, less half a pixel. With base 200 and the line at 100 it
    // is 99.5, and a red bar of 50 pixels gives a ratio of about 0.503.
    const double i100 = base - limitY - 0.5;
    std::vector<TEnBar> bars;
    const int y0 = base - 2;
    for (int x = 0; x < img.width(); ++x) {
        if (!red(x, y0)) continue;
        int x1 = x;
        while (x1 + 1 < img.width() && red(x1 + 1, y0)) ++x1;
        // Climbs in the middle of the bar, away from blended pixels at its sides.
        const int mx = (x + x1) / 2;
        int y = base - 1;
        while (y > 0 && red(mx, y)) --y;
        // Stored before the climb goes on into the blue part, since y then moves on to the top of
        // the maximum bar.
        const int h95 = base - 1 - y;
        while (y > 0 && blue(mx, y)) --y;
        bars.push_back({h95 / i100, (base - 1 - y) / i100});
        // Skips the rest of this run, or each of its columns would be taken for another bar.
        x = x1;
    }
    return bars;
}
} // namespace

// Checks the whole way from record to pixel: values are built backwards from chosen ratios, the
// report draws them, and EnPaintedBars must read the same ratios back.
TEST(RepEN, BarHeightsOfThePaintedPictures)
{
    test::TestApp();
    QTemporaryDir dir;
    // 100 intervals: rank 95 is the 95 % value, rank 99 the maximum; each quantity's ratio to its
    // limit is a at rank 95 and b above it (a / 2 below), so that a rank one low shows as a half bar
    struct TAB {
        float a, b;
    };
    const TAB frq{0.3f, 0.6f}, uu{0.3f, 0.75f};
    const TAB u[3] = {{0.2f, 0.5f}, {0.3f, 0.6f}, {0.4f, 0.7f}};
    const TAB thd[3] = {{0.25f, 0.45f}, {0.35f, 0.55f}, {0.15f, 0.65f}};
    const TAB plt[3] = {{0.2f, 0.3f}, {0.4f, 0.8f}, {0.5f, 0.6f}};
    // a runs through 0.1 to 0.5 with order and phase, so neighbouring bars differ and a shift by
    // one order or phase is noticed. Order 2 of phase 1 gives (3 % 5 + 1) * 0.1 = 0.4 and a
    // maximum of 0.65.
    const auto hrm = [](int p, int h) { const float a = 0.1f * static_cast<float>((h + p) % 5 + 1); return TAB{a, a + 0.25f}; };
    const auto ratio = [](const TAB& ab, size_t r) { return r < 95 ? ab.a / 2 : r == 95 ? ab.a : ab.b; };
    TEnTestFile t;
    t.N = 100;
    // record j holds rank (3 j) mod 100
    t.Qty = [&](int q, size_t j) {
        // 3 and 100 have no common divisor, so each rank occurs once and exactly one record holds
        // the 95 % value.
        const size_t r = (3 * j) % 100;
        switch (q) {
        // A ratio becomes a value by multiplying with the distance from nominal to limit: 0.5 Hz
        // here, 2 % for the unbalance, 10 % of 230 V for the voltages, 8 % for the THD and 1 for
        // the flicker.
        case eqFrq: return 50.0f + 0.5f * ratio(frq, r);
        case eqUU: return 2.0f * ratio(uu, r);
        case eqU1: case eqU2: case eqU3: return 230.0f + 23.0f * ratio(u[q - eqU1], r);
        case eqTHD1: case eqTHD2: case eqTHD3: return 8.0f * ratio(thd[q - eqTHD1], r);
        default: return ratio(plt[q - eqPLT1], r);
        }
    };
    // The harmonic limits of the fixture's context rise by one per order from 0.5 at order 2, so
    // the first factor is the limit of order h.
    t.Hrm = [&](int p, int h, size_t j) { return (0.5f + static_cast<float>(h - 2)) * ratio(hrm(p, h), (3 * j) % 100); };
    TDMRepNova f;
    f.FPDFFN = dir.filePath("bars.PDF");
    ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-bars.log", t))) << f.Reason().toStdString();

    // overview: frequency (99.5 %: both bars at its maximum), the events left empty, voltage,
    // THD and flicker per phase, unbalance
    std::vector<TEnBar> want = {{frq.b, frq.b}};
    // The pictures are compared by position, so this list must follow the drawing order from left
    // to right, with the unbalance last. An empty place yields no red run and has no entry.
    for (const TAB& x : u) want.push_back({x.a, x.b});
    for (const TAB& x : thd) want.push_back({x.a, x.b});
    for (const TAB& x : plt) want.push_back({x.a, x.b});
    want.push_back({uu.a, uu.b});
    const auto check = [](const QImage& img, const std::vector<TEnBar>& want, const char* what) {
        std::string why;
        const std::vector<TEnBar> got = EnPaintedBars(img, why);
        // The sizes must agree before the loop indexes both lists. Inside a lambda ASSERT leaves
        // just the lambda, so the remaining pictures are still checked.
        ASSERT_EQ(got.size(), want.size()) << what << " " << why;
        for (size_t i = 0; i < want.size(); ++i) {
            // The tolerance allows for whole pixels. The smallest bar has ratio 0.1 and would drop
            // to 0.05 with a rank one too low, well outside it.
            EXPECT_NEAR(got[i].R95, want[i].R95, 0.012) << what << " bar " << i;
            EXPECT_NEAR(got[i].RMax, want[i].RMax, 0.012) << what << " bar " << i;
        }
    };
    check(EnObj(f, "ENPict").Picture, want, "overview");
    for (int p = 1; p <= 3; ++p) {
        std::vector<TEnBar> hw;
        for (int h = 2; h <= 50; ++h) hw.push_back({hrm(p, h).a, hrm(p, h).b});
        check(EnObj(f, QStringLiteral("HrmPict%1").arg(p)).Picture, hw, "harmonics");
    }
}

TEST(RepEN, ThreeWireFileUsesTheLineToLineQuantitiesAndLabels)
{
    test::TestApp();
    QTemporaryDir dir;
    TEnTestFile t;
    t.N = 10;
    t.Netz = 2;
    // Only the first voltage changes from record to record, so its maximum of 20009 V cannot come
    // from another phase.
    t.Qty = [](int q, size_t j) { return q == eqU1 ? 20000.0f + static_cast<float>(j) : q <= eqU3 && q >= eqU2 ? 20000.0f : 0.5f; };
    // Order 5 grows with the phase, 0.5, 1.0 and 1.5, which shows below that FHrmStat is indexed
    // by order first and then by phase.
    t.Hrm = [](int p, int h, size_t) { return h == 5 ? 0.5f * static_cast<float>(p) : 0.1f; };
    // a line-to-earth voltage besides: not part of a 3-wire evaluation
    t.Extra = {{{0x02020100, 4, "u1e"}, 99999.0f}};
    const QString fn = WriteEnFile(dir.path(), "10min-1-3w.log", t);
    TDMRepNova f;
    f.FPDFFN = dir.filePath("en3.PDF");
    std::vector<QString> log;
    f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
    ASSERT_TRUE(f.GeneENCompleteRep(fn));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("Valid_Symbols=158"); }));
    // 10 values, voltage fraction 0.99: index 9
    EXPECT_FLOAT_EQ(f.FVoltStat[1][ss95p], 20009.0f);
    EXPECT_FLOAT_EQ(f.FVoltStat[1][ssMax], 20009.0f);
    EXPECT_FLOAT_EQ(f.FHrmStat[5][3][ss95p], 1.5f);
    const QString text = f.ENComplReport->Doc.PlainText();
    // The 230 V in this list is the nominal voltage left at its default in the context, not a
    // measured value; the measured ones are near 20 kV.
    for (const char* s : {"Spannung U12 (X=99 %)", "Spannung U31 (X=99 %)", "Flicker PST23 (X=95 %)",
                          "Übersicht EN 50160 (Leiter-Leiter)", "Norm Details (Leiter-Leiter)", "L12 - Harmonische",
                          "L31 - 95%", "L23 - Max", "3-Leiter-Netz", "230 V"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    EXPECT_EQ(EnObj(f, "MemMaxZ5").Text, QString::fromStdString(test::Shown("20.01 kV")));
}

// An unusable file is no reason to fail as long as it is a record file: the report is made with
// dashes and zeros. A file that cannot be read gives false, a reason and no PDF.
TEST(RepEN, FilesWithoutContextOrQuantitiesGiveAnEmptyReport)
{
    test::TestApp();
    QTemporaryDir dir;
    {
        TEnTestFile t;
        t.N = 20;
        t.WithContext = false;
        TDMRepNova f;
        f.FPDFFN = dir.filePath("noctx.PDF");
        // a link planted at the PDF's name is replaced, its target left as it was
        test::WriteFile(dir.filePath("victim.txt").toStdString(), "fremd");
        // The link exists before the report runs. Opening that name for writing would follow the
        // link and overwrite victim.txt, so the PDF has to take the link's place as a regular
        // file.
        ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), f.FPDFFN));
        MV_LINK_OF_ANOTHER_USER(f.FPDFFN.toStdString());
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-a.log", t)));
        EXPECT_TRUE(f.PdfWritten());
        EXPECT_EQ(test::Slurp(dir.filePath("victim.txt").toStdString()), "fremd");
        EXPECT_TRUE(QFileInfo(f.FPDFFN).isFile() && !QFileInfo(f.FPDFFN).isSymLink());
        EXPECT_EQ(EnObj(f, "MemObXZ1").Text, QStringLiteral("0 Hz"));
        // The file holds 20 records, but without a context none of them is counted, not even in
        // the total.
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("0 (0)"));
        // The first row, the first order and the last one. Without a context the row titles are
        // dashes too, unlike in the next file, where THD is printed.
        for (int r : {0, 1, 49}) {
            EXPECT_EQ(EnObj(f, QStringLiteral("MNumber%1").arg(r)).Text, QStringLiteral("-"));
            EXPECT_EQ(EnObj(f, QStringLiteral("ML3Max%1").arg(r)).Text, QStringLiteral("-"));
        }
        EXPECT_EQ(f.FENComplRep, nullptr) << "the run's objects are freed";
    }
    {
        TEnTestFile t;
        t.N = 20;
        t.WithQuantities = false;
        TDMRepNova f;
        f.FPDFFN = dir.filePath("noqty.PDF");
        std::vector<QString> log;
        f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-b.log", t)));
        // The report is still made although no column belongs to the evaluated quantities.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("Valid_Symbols=0"); }));
        EXPECT_EQ(EnObj(f, "MNumber0").Text, QStringLiteral("THD"));
        EXPECT_EQ(EnObj(f, "ML195p0").Text, QStringLiteral("-"));
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("0 (0)"));
    }
    {
        const QString bad = dir.filePath("10min-1-c.log");
        test::WriteFile(bad.toStdString(), "not a record file");
        TDMRepNova f;
        f.FPDFFN = dir.filePath("bad.PDF");
        // The name matches the pattern of the other files, so the refusal comes from the content.
        EXPECT_FALSE(f.GeneENCompleteRep(bad));
        EXPECT_TRUE(f.Reason().startsWith("record file not readable")) << f.Reason().toStdString();
        EXPECT_FALSE(QFile::exists(f.FPDFFN));
    }
}

TEST(RepEN, PagesAsPdfTextAndPictures)
{
    test::TestApp();
    QTemporaryDir dir;
    TEnTestFile t;
    t.Qty = [](int q, size_t j) {
        // One sine period per day: 144 intervals times 600 s are 24 hours, and 6.2832 is two pi.
        const float day = std::sin(static_cast<float>(j) / 144.0f * 6.2832f);
        switch (q) {
        case eqFrq: return 50.0f + 0.08f * day;
        case eqUU: return 0.8f + 0.3f * day;
        // Adding q sets the phases 1 V apart. The highest value is 230 + 12 + 4 = 246 V, inside
        // the limit of 253 V.
        case eqU1: case eqU2: case eqU3: return 230.0f + 12.0f * day + static_cast<float>(q);
        case eqTHD1: case eqTHD2: case eqTHD3: return 3.0f + day;
        default: return 0.5f + 0.2f * day;
        }
    };
    t.Hrm = [](int p, int h, size_t j) {
        // The last factor runs from 1.0 to 1.6 in steps of 0.1, so the percentile and the maximum
        // can differ. Order 5 reaches 5.5 * 1.6 = 8.8.
        return (h == 5 ? 5.5f : h == 7 ? 3.0f : 0.8f / static_cast<float>(h)) * (1.0f + 0.1f * static_cast<float>((j + p) % 7));
    };
    // Records 3, 100, 197 and so on to 973 are flagged, 11 in all, which gives the 997 of 1008
    // valid intervals looked for in the text below.
    t.Status = [](size_t j) { return j % 97 == 3 ? 1u << flNovaDipU1E : 0u; };
    const QString fn = WriteEnFile(dir.path(), "10min-12345678-1700000000.log", t);
    TDMRepNova f;
    f.FPDFFN = dir.filePath("week.PDF");
    ASSERT_TRUE(f.GeneENCompleteRep(fn));
    ASSERT_TRUE(f.PdfWritten()) << f.Reason().toStdString();
    ASSERT_EQ(f.ENComplReport->Doc.Pages.size(), 3u);
    for (const char* pic : {"ENPict", "HrmPict1", "HrmPict2", "HrmPict3"})
        EXPECT_FALSE(EnObj(f, pic).Picture.isNull()) << pic;
    // the graph's labels are text objects beside the picture
    EXPECT_NE(f.ENComplReport->Doc.FindObject("ENPictTxt1"), nullptr);

    const QString text = test::ToolOutput("pdftotext", {"-layout", f.FPDFFN, "-"});
    // Taken from all three pages: header, overview and harmonics, including accented letters,
    // which have to survive the way through the PDF's fonts.
    for (const std::string& s : std::vector<std::string>{"Auswertung nach EN 50160", "Umspannwerk Süd", "Nova Feld 3", "Vereinbarte Spannung",
                                "230 V", "4-Leiter-Netz", "50 Hz", "Dauer-Aufzeichnung", "Frequenz (X=99.5 %)",
                                "Spannung U1 (X=95 %)", "Flicker PST3 (X=95 %)", "Gültige", "997 (1008)",
                                "L1 - Harmonische", "L3 - Harmonische", "Harmonische", "THD", "L2 - 95%", "7 Tage",
                                "Benutzer ("})
        EXPECT_TRUE(text.contains(QString::fromStdString(test::Shown(s)))) << s << "\n" << text.toStdString();
    // The PDF leaves the house: the footer prints the word, never the local login name.
    if (const std::string login = GetLocalUser(); !login.empty()) {
        // The bracket is part of the search because a short login name could occur inside an
        // ordinary word of the report.
        EXPECT_FALSE(text.contains(QString::fromStdString(login) + " (")) << text.toStdString();
    }
    const QString art = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(art);
    // Rendering the file with an outside tool also shows that the PDF is well formed, since a
    // failure gives a non-zero exit code.
    EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "70", "-png", f.FPDFFN, art + "/ENReport"}), 0);
}

namespace {
// Stands in for the desktop's handler of file addresses, so that a PDF opened after the export
// does not start a viewer during the test. Q_OBJECT in a source file needs the moc include further
// down.
class TEnUrlCatcher : public QObject {
    Q_OBJECT
public:
    int Opened = 0;
public slots:
    // Called by name through setUrlHandler, so it must stay a slot and keep the name passed there.
    void Open(const QUrl&) { ++Opened; }
};
} // namespace

// Uses the library as a host program does: loaded at run time, called through its two exported
// functions, and with the preview operated by a click.
TEST(RepEN, ThroughTheShippedLibraryThePreviewExportWritesThePdf)
{
    test::TestApp();
    QTemporaryDir dir;
    // RTLD_NOW makes an unresolved symbol fail here with a message, not later in the middle of a
    // call. RTLD_LOCAL keeps the library's symbols apart from those of the test program.
    void* h = dlopen(MV_BUILD_DIR "/libMvFRNova_Report.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto nova = reinterpret_cast<TNovaReportFn>(dlsym(h, "NovaReport"));
    auto lastError = reinterpret_cast<TReportLastErrorFn>(dlsym(h, "ReportLastError"));
    ASSERT_TRUE(nova && lastError);
    const std::string out = dir.path().toStdString();
    TEnTestFile t;
    t.N = 144;
    const QString fn = WriteEnFile(dir.path(), "10min-12345678-1700000000-000.log", t);
    int pages = 0;
    // Queued before the library is called, because that call runs the preview and the test cannot
    // act until it returns. The timer fires once events are processed during the call and then
    // operates the window.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DMRepNova") && w->isVisible())
                if (auto* b = w->findChild<QToolButton*>("SpeedButton1")) {
                    // the library's own preview class: found by its object names
                    if (auto* p = w->findChild<QWidget*>("frxPreview1"))
                        for (int i = 1; i <= 4; ++i)
                            if (p->findChild<QWidget*>(QStringLiteral("PreviewPage%1").arg(i))) pages = i;
                    // Page count and picture are taken before the click, while the preview is sure
                    // to be open.
                    test::SaveScreenshot(*w, "ENPreview");
                    b->click();
                }
    });
    TEnUrlCatcher urls;
    // Must be registered before the report call, in which the export takes place.
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    EXPECT_EQ(nova(nullptr, fn.toUtf8().constData(), out.c_str(), nullptr), CReportMade) << lastError();
    // The search goes up to page 4, so one page too many is noticed as well as one too few. It
    // also fails if the timer found no preview.
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(QFile::exists(dir.filePath("10min-12345678-1700000000-000.PDF")));
    // A missing file returns 0 without a preview, and ReportLastError then gives the reason for
    // this latest call.
    EXPECT_EQ(nova(nullptr, (out + "/missing.log").c_str(), out.c_str(), nullptr), 0);
    EXPECT_TRUE(std::string(lastError()).find("not readable") != std::string::npos) << lastError();
    // The handler is removed before urls is destroyed at the end of the test.
    QDesktopServices::unsetUrlHandler("file");
    // Comes last because nova and lastError point into the library and are invalid from here on.
    dlclose(h);
}

#include "TestRepEN.moc"

// Each row's count of valid intervals is that of its own quantity: a frequency without any number
// says 0 beside its empty figures, the voltages evaluated from the week say the week.
TEST(RepEN, EachRowCountsTheIntervalsItsFiguresCameFrom)
{
    test::TestApp();
    QTemporaryDir dir;
    TEnTestFile t;
    t.Qty = [](int q, size_t j) {
        // Assigning Qty replaces the default callback as a whole, so the table is repeated for the
        // quantities that are to stay ordinary.
        static const float v[] = {50.0f, 0.5f, 230.0f, 230.0f, 230.0f, 2.0f, 2.0f, 2.0f, 0.4f, 0.4f, 0.4f};
        if (q == eqFrq) return NAN;                          // the frequency gave no number at all
        // 252 of the 1008 records have j divisible by 4, which leaves the 756 expected in MemAnz7.
        if (q == eqPLT2 && j % 4 == 0) return NAN;           // flicker L2 misses a quarter
        return v[q];
    };
    const QString fn = WriteEnFile(dir.path(), "10min-1-nofrq.log", t);
    TDMRepNova f;
    f.FPDFFN = dir.filePath("nofrq.PDF");
    ASSERT_TRUE(f.GeneENCompleteRep(fn)) << f.Reason().toStdString();
    // The voltages are evaluated although the frequency is missing in every record: one empty
    // quantity does not invalidate the interval for the others.
    EXPECT_FLOAT_EQ(f.FVoltStat[1][ssMax], 230.0f);
    const struct {
        const char* Cell;
        const char* Shown;
    } rows[] = {{"MemAnz1", "0 (1008)"},    {"MemAnz2", "1008 (1008)"}, {"MemAnz3", "1008 (1008)"},
                {"MemAnz4", "1008 (1008)"}, {"MemAnz5", "1008 (1008)"}, {"MemAnz6", "1008 (1008)"},
                {"MemAnz7", "756 (1008)"},  {"MemAnz8", "1008 (1008)"}};
    for (const auto& r : rows) EXPECT_EQ(EnObj(f, r.Cell).Text, QString::fromLatin1(r.Shown)) << r.Cell;
}
