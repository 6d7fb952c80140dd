// The EN complete report of 10-minute files written by the record-file fixture writer: the
// percentile indexes of a week, flagged intervals left out, the fractions of the report regions,
// the wire systems, the cells coloured by their limits, files without context or quantities, and
// the pages as PDF text and pictures, also through the shipped library's preview.
#include "BasisRoutineFRRep.h"
#include "MvDMLib.h"
#include "MvReportApi.h"

#include "MvDevFlags.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MvQtTestSupport.h"
#include "MvSysInfo.h"
#include "MvTestSupport.h"
#include "support/RecFileWriter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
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
enum TEnQty { eqFrq, eqUU, eqU1, eqU2, eqU3, eqTHD1, eqTHD2, eqTHD3, eqPLT1, eqPLT2, eqPLT3 };

struct TEnTestFile {
    size_t N = 1008;
    uint32_t Netz = 0;  // as the device writes it: 0 a 4-wire net, 2 a 3-wire net
    bool WithContext = true;
    bool WithQuantities = true;
    // value of quantity q (TEnQty) and of harmonic order h (2..50) of phase p (1..3) in record j
    std::function<float(int q, size_t j)> Qty = [](int q, size_t) {
        static const float v[] = {50.0f, 0.5f, 230.0f, 230.0f, 230.0f, 2.0f, 2.0f, 2.0f, 0.4f, 0.4f, 0.4f};
        return v[q];
    };
    std::function<float(int p, int h, size_t j)> Hrm = [](int, int, size_t) { return 0.2f; };
    rectest::TStatusFn Status = [](size_t) { return 0u; };
    // further data points with their value
    std::vector<std::pair<rectest::TDp, float>> Extra;
};

QString WriteEnFile(const QString& dir, const QString& name, const TEnTestFile& t)
{
    rectest::TRecFileLayout layout;
    layout.Netz = t.Netz;
    layout.Knu = 1;
    layout.Ucn = 100;
    layout.Fs = 316.67f;
    rectest::SetENLimits(layout);
    if (t.WithContext) layout.CtxTime = {1700000000, 0};
    const bool w3 = t.Netz == 2;
    auto dps = rectest::NovaDataPoints(mv_10m_1, 1);
    dps.resize(2);  // TIME and STATUS
    if (t.WithQuantities) {
        // names seen twice are dropped by the reader: each its own
        for (uint32_t id : CEnTestIds[w3 ? 1 : 0]) dps.push_back({id, 4, fmt::format("q{:08X}", id)});
        std::vector<uint32_t> orders;
        for (uint32_t h = 2; h <= 50; ++h) orders.push_back(h);
        const auto hrm = rectest::NovaHarmonicPoints(orders, w3, false);
        dps.insert(dps.end(), hrm.begin(), hrm.end());
    } else {
        dps.push_back({0x01010001, 4, "F"});
    }
    const size_t firstExtra = dps.size();
    for (const auto& e : t.Extra) dps.push_back(e.first);
    std::vector<tmStamp_t> stamps;
    for (size_t j = 0; j < t.N; ++j) stamps.push_back({static_cast<uint32_t>(1700000000 + 600 * j), 0});
    const TBytes bytes = rectest::WriteIntervalFile(
        layout, dps, stamps,
        [&](size_t k, size_t j) -> float {
            if (k >= firstExtra) return t.Extra[k - firstExtra].second;
            if (!t.WithQuantities) return 50.0f;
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
size_t EnWeekRank(size_t j) { return (5 * j) % 1008; }

const TRepObject& EnObj(TDMRepNova& f, const QString& name)
{
    const TRepObject* o = f.ENComplReport->Doc.FindObject(name);
    static const TRepObject none;
    EXPECT_NE(o, nullptr) << name.toStdString();
    return o ? *o : none;
}

} // namespace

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
        t.Status = [&](size_t j) { return isInt(j) ? intFlag : c.flagged && j % 100 == 60 ? rvcFlag : 0u; };
        t.Qty = [&](int q, size_t j) {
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
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("Valid_Symbols=158"); }));

        // the unflagged ranks, sorted
        std::vector<size_t> ranks;
        for (size_t j = 0; j < 1008; ++j)
            if (!isInt(j)) ranks.push_back(EnWeekRank(j));
        std::sort(ranks.begin(), ranks.end());
        ASSERT_EQ(ranks.size(), c.avail);
        const size_t up995 = static_cast<size_t>(c.avail * 0.995), low995 = static_cast<size_t>(c.avail * 0.005);
        const size_t up95 = static_cast<size_t>(c.avail * 0.95), low95 = static_cast<size_t>(c.avail * 0.05);
        if (!c.flagged) {
            EXPECT_EQ(up995, 1002u);
            EXPECT_EQ(low995, 5u);
        }
        EXPECT_FLOAT_EQ(f.FFrqStat[ss95p], EnWeekFrq(ranks[up995])) << c.flagged;
        EXPECT_FLOAT_EQ(f.FFrqStat[ss05p], EnWeekFrq(ranks[low995]));
        EXPECT_FLOAT_EQ(f.FFrqStat[ssMin], EnWeekFrq(ranks.front()));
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

TEST(RepEN, PercentileFractionsOfTheRegionsReadTheSameOnEveryLocale)
{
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
        const TNrmStatArr a = TDMRepNova::DefaultNormStatValues(ls4Ltr);
        EXPECT_FLOAT_EQ(a[nsFrq], c.frq) << GetRepRegionNam(c.region);
        EXPECT_FLOAT_EQ(a[nsVolt4W], c.volt4);
        EXPECT_FLOAT_EQ(a[nsVolt3W], c.volt3);
        EXPECT_FLOAT_EQ(a[nsHrmTHD], 0.95f);
        EXPECT_FLOAT_EQ(a[5 + nsFrq], 1.0f);
        EXPECT_FLOAT_EQ(a[5 + nsHrmTHD], c.thdMax);
        EXPECT_FLOAT_EQ(a[5 + nsUUFlick], 1.0f);
    }
    FGlobal.RepRegion = keepRegion;
    SetUserFormatSettings(keepFs);
}

TEST(RepEN, BarsAgainstLimitsAndThePeriod)
{
    struct Case {
        float nomi, limit, val, bar;
    };
    const Case cases[] = {{50, 49.5f, 49.75f, 0.5f}, {50, 50.5f, 50.5f, 1.0f},  {50, 50.5f, 52, 1.25f},
                          {50, 50, 49, 0.5f},        {0, 8, 4, 0.5f},           {0, 8, -4, 0.5f},
                          {0, 8, NAN, 0.0f},         {230, 207, 230, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(TDMRepNova::CalcBar(c.nomi, c.limit, c.val), c.bar) << c.nomi << " " << c.limit << " " << c.val;

    test::TestApp();
    TDMRepNova f;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    for (const auto& [stopSecs, days] : {std::pair{20 * 86400 + 3000, 21}, std::pair{600, 1}, std::pair{86400, 2}}) {
        f.FDTStart = start;
        f.FDTStop = start.addSecs(stopSecs);
        EXPECT_EQ(f.PeriodeInDays(), days) << stopSecs;
    }
}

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
            if (h == 2) return p == 1 ? 0.5f : p == 2 ? 0.2f : 0.0f;
            if (h == 3) return p == 1 ? 2.0f : 1.5f;
            return 0.1f;
        };
        const QString fn = WriteEnFile(dir.path(), "10min-1-1.log", t);
        TDMRepNova f;
        f.FPDFFN = dir.filePath("en.PDF");
        ASSERT_TRUE(f.GeneENCompleteRep(fn));
        EXPECT_FLOAT_EQ(f.FFrqStat[ssMin], c.frq);
        EXPECT_FLOAT_EQ(f.FFrqStat[ss05p], c.frq);
        for (const char* cell : {"MemMinZ1", "MemUnXZ1", "MemObXZ1", "MemMaxZ1"})
            EXPECT_EQ(EnObj(f, cell).Font.Color, c.frqCol) << cell << " " << c.frq;
        if (c.frq != 50.2f) continue;
        EXPECT_EQ(EnObj(f, "MemObXZ1").Text, QStringLiteral("50.2 Hz"));
        EXPECT_EQ(EnObj(f, "MemObXZ5").Text, QStringLiteral("260 V"));
        EXPECT_EQ(EnObj(f, "MemObXZ5").Font.Color, clRed) << "above 110 % of 230 V";
        EXPECT_EQ(EnObj(f, "MemObXZ6").Font.Color, clBlack);
        EXPECT_EQ(EnObj(f, "MemMaxZ8").Font.Color, clRed) << "unbalance 2.5 % above 2 %";
        EXPECT_EQ(EnObj(f, "MemMaxZ9").Font.Color, clBlack);
        // harmonics: row 0 THD, row 1 order 2, row 2 order 3
        EXPECT_EQ(EnObj(f, "MNumber0").Text, QStringLiteral("THD"));
        EXPECT_EQ(EnObj(f, "MGrenz0").Text, QStringLiteral("8 %"));
        EXPECT_EQ(EnObj(f, "MNumber1").Text, QStringLiteral("2"));
        EXPECT_EQ(EnObj(f, "MNumber49").Text, QStringLiteral("50"));
        EXPECT_EQ(EnObj(f, "ML195p1").Text, QStringLiteral("0.5 %"));
        EXPECT_EQ(EnObj(f, "ML195p1").Font.Color, clBlue) << "at the limit";
        EXPECT_EQ(EnObj(f, "ML295p1").Font.Color, clBlack) << "below";
        EXPECT_EQ(EnObj(f, "ML395p1").Text, QStringLiteral("-")) << "0 prints a dash";
        EXPECT_EQ(EnObj(f, "ML195p2").Font.Color, clRed) << "above";
        EXPECT_EQ(EnObj(f, "ML295p2").Font.Color, clBlue);
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("1 (1)"));
    }
}

TEST(RepEN, ThreeWireFileUsesTheLineToLineQuantitiesAndLabels)
{
    test::TestApp();
    QTemporaryDir dir;
    TEnTestFile t;
    t.N = 10;
    t.Netz = 2;
    t.Qty = [](int q, size_t j) { return q == eqU1 ? 20000.0f + static_cast<float>(j) : q <= eqU3 && q >= eqU2 ? 20000.0f : 0.5f; };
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
    for (const char* s : {"Spannung U12 (X=99 %)", "Spannung U31 (X=99 %)", "Flicker PST23 (X=95 %)",
                          "Übersicht EN 50160 (Leiter-Leiter)", "Norm Details (Leiter-Leiter)", "L12 - Harmonische",
                          "L31 - 95%", "L23 - Max", "3-Leiter-Netz", "230 V"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    EXPECT_EQ(EnObj(f, "MemMaxZ5").Text, QStringLiteral("20.01 kV"));
}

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
        ASSERT_TRUE(f.GeneENCompleteRep(WriteEnFile(dir.path(), "10min-1-a.log", t)));
        EXPECT_TRUE(f.PdfWritten());
        EXPECT_EQ(EnObj(f, "MemObXZ1").Text, QStringLiteral("0 Hz"));
        EXPECT_EQ(EnObj(f, "MemAnz1").Text, QStringLiteral("0 (0)"));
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
        const float day = std::sin(static_cast<float>(j) / 144.0f * 6.2832f);
        switch (q) {
        case eqFrq: return 50.0f + 0.08f * day;
        case eqUU: return 0.8f + 0.3f * day;
        case eqU1: case eqU2: case eqU3: return 230.0f + 12.0f * day + static_cast<float>(q);
        case eqTHD1: case eqTHD2: case eqTHD3: return 3.0f + day;
        default: return 0.5f + 0.2f * day;
        }
    };
    t.Hrm = [](int p, int h, size_t j) {
        return (h == 5 ? 5.5f : h == 7 ? 3.0f : 0.8f / static_cast<float>(h)) * (1.0f + 0.1f * static_cast<float>((j + p) % 7));
    };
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
    for (const std::string& s : std::vector<std::string>{"Auswertung nach EN 50160", "Umspannwerk Süd", "Nova Feld 3", "Vereinbarte Spannung",
                                "230 V", "4-Leiter-Netz", "50 Hz", "Dauer-Aufzeichnung", "Frequenz (X=99.5 %)",
                                "Spannung U1 (X=95 %)", "Flicker PST3 (X=95 %)", "Gültige", "997 (1008)",
                                "L1 - Harmonische", "L3 - Harmonische", "Harmonische", "THD", "L2 - 95%", "7 Tage",
                                "Benutzer ("})
        EXPECT_TRUE(text.contains(QString::fromStdString(s))) << s << "\n" << text.toStdString();
    // The PDF leaves the house: the footer prints the word, never the local login name.
    if (const std::string login = GetLocalUser(); !login.empty())
        EXPECT_FALSE(text.contains(QString::fromStdString(login) + " (")) << text.toStdString();
    const QString art = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(art);
    EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "70", "-png", f.FPDFFN, art + "/ENReport"}), 0);
}

namespace {
class TEnUrlCatcher : public QObject {
    Q_OBJECT
public:
    int Opened = 0;
public slots:
    void Open(const QUrl&) { ++Opened; }
};
} // namespace

TEST(RepEN, ThroughTheShippedLibraryThePreviewExportWritesThePdf)
{
    test::TestApp();
    QTemporaryDir dir;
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
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DMRepNova") && w->isVisible())
                if (auto* b = w->findChild<QToolButton*>("SpeedButton1")) {
                    // the library's own preview class: found by its object names
                    if (auto* p = w->findChild<QWidget*>("frxPreview1"))
                        for (int i = 1; i <= 4; ++i)
                            if (p->findChild<QWidget*>(QStringLiteral("PreviewPage%1").arg(i))) pages = i;
                    test::SaveScreenshot(*w, "ENPreview");
                    b->click();
                }
    });
    TEnUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    EXPECT_EQ(nova(nullptr, fn.toUtf8().constData(), out.c_str(), nullptr), CReportMade) << lastError();
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(QFile::exists(dir.filePath("10min-12345678-1700000000-000.PDF")));
    EXPECT_EQ(nova(nullptr, (out + "/missing.log").c_str(), out.c_str(), nullptr), 0);
    EXPECT_TRUE(std::string(lastError()).find("not readable") != std::string::npos) << lastError();
    QDesktopServices::unsetUrlHandler("file");
    dlclose(h);
}

#include "TestRepEN.moc"
