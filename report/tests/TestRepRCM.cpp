// The RCM report of record files written by the record-file fixture writer: the verdict and its
// colour, the bars placed on the common scale, the hidden fault-current part, a file without the
// two currents, one without records; the page as PDF text and picture.
#include "MvDMLib.h"
#include "MvFormatSettings.h"
#include "MvReportApi.h"

#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "support/RecFileWriter.h"
#include "support/RepCellFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cmath>

#include <dlfcn.h>

using namespace mv;

namespace {

// Report boxes are held in millimetres while the layout is laid out in pixels at 96 per inch, so
// one pixel is 25.4 / 96, about 0.265 mm. The expected positions in these tests are pixel numbers
// converted through this factor.
constexpr double CRcmTestPx = 25.4 / 96;  // millimetres of a report pixel
constexpr double CRcmTestLeft = 38;       // the page margin, report pixels

// A 10-minute file with iR and iRR; alarm threshold 0.045 A, warning 0.03 A.
QString WriteRcmFile(const QString& dir, size_t n, const std::function<float(size_t)>& ir,
                     const std::function<float(size_t)>& irr, bool withCurrents = true, float alarmPercent = 45,
                     const std::function<bool(size_t)>& farAhead = {})
{
    // The warning and alarm limits go in as percentages of 0.1 A: 30 gives 0.03 A and 45 gives
    // 0.045 A. An alarm percentage of 0 sets the warning to 0 as well, so the file then carries no
    // threshold at all.
    rectest::TRecFileLayout layout;
    layout.Knir = 1;
    layout.Irn = 0.1f;
    layout.Irw = alarmPercent > 0 ? 30 : 0;
    layout.Ira = alarmPercent;
    auto dps = rectest::NovaDataPoints(mv_10m_1, 1);
    // Cutting the list to two entries fixes the positions of what follows: the currents become
    // data points 2 and 3, and the value callback below picks them by these indices.
    dps.resize(2);  // TIME and STATUS
    // Without currents the two points keep their ids and sizes and only change their names, so a
    // report that cannot find them has missed the names.
    dps.push_back({0x01090011, 4, withCurrents ? "iR" : "U1"});
    dps.push_back({0x01090012, 4, withCurrents ? "iRR" : "U2"});
    std::vector<tmStamp_t> stamps;
    // a record stamped years ahead lies outside the range the reader accepts
    for (size_t j = 0; j < n; ++j)
        stamps.push_back({static_cast<uint32_t>((farAhead && farAhead(j) ? 2100000000 : 1700000000) + 600 * j), 0});
    // The callback receives the data point index k and the record index j. Points other than the
    // two currents get 0.
    const TBytes bytes = rectest::WriteIntervalFile(layout, dps, stamps, [&](size_t k, size_t j) {
        return k == 2 ? ir(j) : k == 3 ? irr(j) : 0.0f;
    });
    // The name is fixed, so a second call for the same directory overwrites the first file. The
    // library tests also rely on it, as the PDF names they expect are built from this base name.
    const QString fn = dir + "/10min-12345678-1700000000.rec";
    test::WriteFile(fn.toStdString(), std::string(bytes.begin(), bytes.end()));
    return fn;
}

// Stands in for the desktop's file viewer: once registered as the handler for file URLs, it counts
// the requests to open a document instead of letting a program start. Qt calls the slot by its
// name as a string, which is why the class needs Q_OBJECT and the moc include further down.
class TRcmUrlCatcher : public QObject {
    Q_OBJECT
public:
    int Opened = 0;
public slots:
    void Open(const QUrl&) { ++Opened; }
};

// Converts back from millimetres to pixels and takes off the page margin, so the result can be
// compared with layout positions counted from the margin.
double PxLeft(const TRepObject* o) { return o->Box.left() / CRcmTestPx - CRcmTestLeft; }
double PxWidth(const TRepObject* o) { return o->Box.width() / CRcmTestPx; }

} // namespace

TEST(RepRCM, VerdictColoursAndBarsOnTheCommonScale)
{
    test::TestApp();
    QTemporaryDir dir;
    struct Case {
        float ir95, irr95;
        const char* verdict;
        TColor col;
    };
    // The limits are 0.03 and 0.045 A. The first case keeps both 95 % values below the warning,
    // the second lifts only iR above the alarm, the third lifts both; the last two share the
    // verdict and differ in the colour.
    const Case cases[] = {{0.02f, 0.01f, "Pass", 0x008000}, {0.05f, 0.01f, "Fail", 0x00FFFF}, {0.05f, 0.06f, "Fail", 0x0000FF}};
    for (const auto& c : cases) {
        // 100 records: the 95 % value is the 95th smallest (index 94)
        const QString fn = WriteRcmFile(dir.path(), 100, [&](size_t j) { return j < 95 ? c.ir95 : j < 99 ? 0.03f : 0.04f; },
                                        [&](size_t j) { return j < 95 ? c.irr95 : 0.001f; });
        TDMRepNova f;
        f.FPDFFN = dir.filePath("rcm.PDF");
        ASSERT_TRUE(f.GeneRCMRep("Erika Muster", "Kommentar <i>roh</i>", "14.12.2026", fn, true)) << f.Reason().toStdString();
        EXPECT_TRUE(f.PdfWritten()) << f.Reason().toStdString();
        EXPECT_EQ(f.FRCMVals.Intervalle, 100);
        // In the cases with 0.05 A the five remaining iR records are smaller and sort to the
        // front, so index 94 still holds 0.05. In the first case they are larger and sort behind
        // it.
        EXPECT_FLOAT_EQ(f.FRCMVals.iR95, c.ir95);
        EXPECT_FLOAT_EQ(f.FRCMVals.AlarmThresh, 0.045f);
        EXPECT_FLOAT_EQ(f.FRCMVals.WarnThresh, 0.03f);
        const TRepObject* pass = f.RCMReport->Doc.FindObject("MPass");
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->Text, QString::fromLatin1(c.verdict));
        EXPECT_EQ(pass->BackCol, c.col) << c.verdict;
        // Only the first case has its geometry worked out. The exact float comparison holds
        // because both sides come from the same literal.
        if (c.ir95 == 0.02f) {
            // The scale has to hold the largest iR, 0.04 A, as well as the alarm threshold of
            // 0.045 A; it ends at 0.05 A and spans 500 pixels.
            EXPECT_NEAR(f.FRCMVals.ScaleMax, 0.05, 1e-6);
            const auto* p95 = f.RCMReport->Doc.FindObject("ShapeRCM95p");
            const auto* p100 = f.RCMReport->Doc.FindObject("ShapeRCM100");
            const auto* back = f.RCMReport->Doc.FindObject("ShapeRCMBack");
            // The scale begins at pixel 120 and the first bar one pixel to its right. Its width is
            // 0.02 / 0.05 x 500 = 200.
            EXPECT_NEAR(PxLeft(p95), 121, 0.01);
            EXPECT_NEAR(PxWidth(p95), 200, 0.01);
            // The second bar covers the stretch from the 95 % value to the maximum: it starts at
            // 120 + 200 = 320 and is (0.04 - 0.02) / 0.05 x 500 = 200 wide.
            EXPECT_NEAR(PxLeft(p100), 320, 0.01);
            EXPECT_NEAR(PxWidth(p100), 200, 0.01);
            // The dotted rest runs from the maximum, 120 + 400 = 520, to the end of the scale at
            // 620.
            EXPECT_NEAR(PxLeft(back), 520, 0.01);
            EXPECT_NEAR(PxWidth(back), 100, 0.01);
            EXPECT_TRUE(back->Dotted);
            // thresholds: text 100 and line 120 pixels right of the scale position
            EXPECT_NEAR(PxLeft(f.RCMReport->Doc.FindObject("LAlertThreshG")), std::lround(0.045 / 0.05 * 500) + 120, 0.5);
            // Worked out, the warning text belongs at 300 + 100 = 400 and the alarm line above at
            // 450 + 120 = 570.
            EXPECT_NEAR(PxLeft(f.RCMReport->Doc.FindObject("MWarnThreshG")), std::lround(0.03 / 0.05 * 500) + 100, 0.5);
            // The text is read back from the written PDF, not from the document in memory. The
            // comment's tags have to come out literally, which shows that user text is not taken
            // as markup.
            const QString text = test::ToolOutput("pdftotext", {"-layout", f.FPDFFN, "-"});
            for (const char* s : {"Fehler-/Reststromauswertung", "Pass", "Warnschwelle", "30 mA", "45 mA",
                                  "Anzahl Intervalle", "100", "RCM: (95%/Max)", "Erika Muster",
                                  "Kommentar <i>roh</i>", "Umspannwerk Süd", "Nova Feld 3", "Bewertung (Strom"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
            const QString art = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
            QDir().mkpath(art);
            // With -singlefile the tool adds no page number to the picture's name.
            // QProcess::execute returns a negative value if the program cannot be started, so this
            // line also needs pdftoppm on the machine.
            EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "60", "-png", "-singlefile", f.FPDFFN, art + "/RCMReport"}), 0);
        }
    }
}

TEST(RepRCM, FaultCurrentHiddenAndTrendArrows)
{
    test::TestApp();
    QTemporaryDir dir;
    // iR rises over the period, iRR stays
    const QString fn = WriteRcmFile(dir.path(), 200, [](size_t j) { return 0.001f * static_cast<float>(j) / 10; },
                                    [](size_t) { return 0.002f; });
    TDMRepNova f;
    f.FPDFFN = dir.filePath("rcm.PDF");
    // a link planted at the PDF's name is replaced, its target left as it was
    test::WriteFile(dir.filePath("victim.txt").toStdString(), "fremd");
    ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), f.FPDFFN));
    MV_LINK_OF_ANOTHER_USER(f.FPDFFN.toStdString());
    ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, false));
    EXPECT_EQ(test::Slurp(dir.filePath("victim.txt").toStdString()), "fremd");
    // isFile() follows a symbolic link and would be true for a link to the text file too, so
    // isSymLink() has to be asked as well.
    EXPECT_TRUE(QFileInfo(f.FPDFFN).isFile() && !QFileInfo(f.FPDFFN).isSymLink());
    // Switching the fault-current part off hides its objects but leaves them in the document, so
    // FindObject still returns them here.
    for (const char* n : {"MFCMMax", "MFCMTrend", "MLFCMMax", "ShapeFCM95p", "ShapeFCMBack", "ShapeFCM100", "LFCMTrend"})
        EXPECT_FALSE(f.RCMReport->Doc.FindObject(n)->Visible) << n;
    EXPECT_TRUE(f.RCMReport->Doc.FindObject("ShapeRCM95p")->Visible);
    EXPECT_NEAR(f.RCMReport->Doc.FindObject("LWarnThreshG")->Box.height() / CRcmTestPx, 26, 0.01);
    // The rise is taken over the whole period and not per record: here it is about 0.0199 A,
    // whereas one step is only 0.0001 A and would miss this limit.
    EXPECT_GT(f.FRCMVals.RegresiRRise, 0.001);
    // A negative height makes the line end above its starting point, so the arrow for a rising
    // current points up by 10 pixels.
    EXPECT_NEAR(f.RCMReport->Doc.FindObject("LRCMTrend")->Box.height() / CRcmTestPx, -10, 0.01) << "rising: up";
    EXPECT_NEAR(f.FRCMVals.RegresiRRRise, 0, 1e-9);
    // The trend line of the hidden part is still given its geometry, so the flat case can be
    // checked on it.
    EXPECT_NEAR(f.RCMReport->Doc.FindObject("LFCMTrend")->Box.height(), 0, 1e-9) << "no trend: flat";
    // Looks at the PDF itself: hidden objects must leave no text on the page.
    EXPECT_FALSE(test::ToolOutput("pdftotext", {f.FPDFFN, "-"}).contains("FCM"));
}

TEST(RepRCM, FilesWithoutCurrentsOrRecords)
{
    test::TestApp();
    QTemporaryDir dir;
    {
        const QString fn = WriteRcmFile(dir.path(), 10, [](size_t) { return 1.0f; }, [](size_t) { return 1.0f; }, false);
        TDMRepNova f;
        f.FPDFFN = dir.filePath("none.PDF");
        std::vector<QString> log;
        f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
        // A file lacking the two channels makes the report fail, unlike a file with the channels
        // but no records, which still yields a page further down.
        EXPECT_FALSE(f.GeneRCMRep("", "", "", fn, true));
        EXPECT_EQ(f.Reason(), QStringLiteral("iR and/or iRR not found"));
        ASSERT_FALSE(log.empty());
        // The same reason goes to the log behind a "_DLL:" mark. Only the end of the line is
        // compared, so whatever precedes the mark may vary.
        EXPECT_TRUE(log.back().endsWith("_DLL:iR and/or iRR not found"));
        EXPECT_FALSE(QFile::exists(f.FPDFFN));
    }
    // The empty file keeps its thresholds. The file with five zero records gets an alarm
    // percentage of 0, which removes both, so neither a current nor a limit gives the scale a
    // length.
    for (size_t n : {size_t(0), size_t(5)}) {
        // no records; or records whose currents and thresholds are all 0 (nothing to scale)
        const QString fn = WriteRcmFile(dir.path(), n, [](size_t) { return 0.0f; }, [](size_t) { return 0.0f; }, true,
                                        n == 0 ? 45.0f : 0.0f);
        TDMRepNova f;
        f.FPDFFN = dir.filePath(QStringLiteral("empty%1.PDF").arg(n));
        ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true)) << f.Reason().toStdString();
        EXPECT_EQ(f.FRCMVals.Intervalle, static_cast<int32_t>(n));
        const QString text = test::ToolOutput("pdftotext", {f.FPDFFN, "-"});
        EXPECT_TRUE(text.contains(QString::fromUtf8("Keine Daten für die Auswertung vorhanden"))) << n << text.toStdString();
        // On this page the bars do not exist at all, whereas a hidden part keeps its objects with
        // Visible set to false.
        EXPECT_EQ(f.RCMReport->Doc.FindObject("ShapeRCM95p"), nullptr);
        EXPECT_FALSE(text.contains("Pass") || text.contains("Fail"));
        // A time stamp of zero would print as a date in 1970, so finding that year would mean a
        // period was printed from unset times.
        EXPECT_FALSE(text.contains("1970")) << "no period without records\n" << text.toStdString();
    }
}

TEST(RepRCM, WidestFiguresPrintWhole)
{
    test::TestApp();
    QTemporaryDir dir;
    // a year of 10-minute intervals, currents falling over it, one record left out
    const QString fn = WriteRcmFile(dir.path(), 52560, [](size_t j) { return 0.9999f - 0.000019f * static_cast<float>(j); },
                                    [](size_t j) { return j % 2 ? 0.8888f : 0.0001f; }, true, 45,
                                    [](size_t j) { return j == 3; });
    TDMRepNova f;
    f.FPDFFN = dir.filePath("year.PDF");
    ASSERT_TRUE(f.GeneRCMRep("Erika Mustermann-Schulze", "", "31.12.2026", fn, true)) << f.Reason().toStdString();
    // Record 3 is stamped out of range, which leaves 52559 and also brings the line about left-out
    // records onto the page.
    EXPECT_EQ(f.RCMReport->Doc.FindObject("MInterNo")->Text, QStringLiteral("52559"));
    // The fall over the year is 0.000019 x 52559, about 0.9986 A.
    EXPECT_LT(f.FRCMVals.RegresiRRise, -0.9);
    test::ExpectTextsInsideTheirFields(f.RCMReport->Doc, "RCM year");
    QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
    f.RCMReport->Doc.PageImage(0, 96).save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/RCMReportYear.png"));
}

TEST(RepRCM, StartInTheReportsLanguage)
{
    test::TestApp();
    // The format settings are shared by the whole process, so the previous ones are kept to be put
    // back for the tests that follow.
    const TFormatSettings keepFs = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::Invariant());  // English day names on this machine
    QTemporaryDir dir;
    const QString fn = WriteRcmFile(dir.path(), 10, [](size_t) { return 0.01f; }, [](size_t) { return 0.01f; });
    TDMRepNova f;
    f.FPDFFN = dir.filePath("start.PDF");
    ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true));
    const QString info = f.RCMReport->Doc.FindObject("MemoInfo")->Text;
    // The first stamp, 1700000000, falls on a Tuesday. With English names in the user settings,
    // the German day name can only come from the report's own language.
    EXPECT_TRUE(info.startsWith("Start: Dienstag ")) << info.toStdString();
    SetUserFormatSettings(keepFs);
}

// The period counts the last interval whole, as the EN report of the same file does: a day of
// 10-minute records is a day.
TEST(RepRCM, DurationCountsTheLastIntervalWhole)
{
    test::TestApp();
    struct TCase {
        size_t Records;
        const char* Shown;
    } cases[] = {{144, "Dauer: 1 Tag"}, {10, "Dauer: 01:40 Std."}, {2, "Dauer: 20:00 Min."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Records);
        QTemporaryDir dir;
        const QString fn = WriteRcmFile(dir.path(), c.Records, [](size_t) { return 0.01f; }, [](size_t) { return 0.01f; });
        TDMRepNova f;
        f.FPDFFN = dir.filePath("dur.PDF");
        ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true));
        const QString info = f.RCMReport->Doc.FindObject("MemoInfo")->Text;
        EXPECT_TRUE(info.contains(QString::fromUtf8(c.Shown))) << info.toStdString();
    }
}

TEST(RepRCM, RecordsStampedOutOfRangeAreLeftOutAndCounted)
{
    test::TestApp();
    QTemporaryDir dir;
    {
        // 100 records, one stamped years ahead with a current that would fail the alarm threshold
        const QString fn = WriteRcmFile(dir.path(), 100, [](size_t j) { return j == 40 ? 9.0f : 0.01f; },
                                        [](size_t j) { return j == 40 ? 9.0f : 0.002f; }, true, 45,
                                        [](size_t j) { return j == 40; });
        TDMRepNova f;
        f.FPDFFN = dir.filePath("far.PDF");
        std::vector<QString> log;
        f.FLogNoti = [&](QObject*, const QString& m) { log.push_back(m); };
        ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true)) << f.Reason().toStdString();
        // The message is looked for anywhere in the log, since other lines may come after it.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& m) { return m.endsWith("_DLL:Records_LeftOut=1 (time stamp out of range)"); }));
        EXPECT_EQ(f.FRCMVals.Intervalle, 99);
        // Record 40 carries 9 A in both currents. A maximum of 0.01 A shows that its values are
        // dropped along with its stamp, and so does the verdict below.
        EXPECT_FLOAT_EQ(f.FRCMVals.maxiR, 0.01f);
        EXPECT_EQ(f.RCMReport->Doc.FindObject("MPass")->Text, QStringLiteral("Pass"));
        // Record 99 is the last one and is stamped 99 x 600 = 59400 s after the first. The gap at
        // record 40 does not shorten the period, and its far stamp does not stretch it.
        EXPECT_EQ(f.FDTStart.secsTo(f.FDTStop), 99 * 600);
        const QString text = test::ToolOutput("pdftotext", {"-layout", f.FPDFFN, "-"});
        EXPECT_TRUE(text.contains(QString::fromUtf8("Ausgelassene Datensätze"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("1 (Zeitstempel ungültig)"))) << text.toStdString();
    }
    {
        // no usable record: the page of a file without records
        const QString fn = WriteRcmFile(dir.path(), 5, [](size_t) { return 0.01f; }, [](size_t) { return 0.01f; }, true, 45,
                                        [](size_t) { return true; });
        TDMRepNova f;
        f.FPDFFN = dir.filePath("allfar.PDF");
        ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true)) << f.Reason().toStdString();
        const QString text = test::ToolOutput("pdftotext", {f.FPDFFN, "-"});
        EXPECT_TRUE(text.contains(QString::fromUtf8("Keine Daten für die Auswertung vorhanden"))) << text.toStdString();
        // The count of left-out records is printed even when nothing remains to evaluate, so the
        // reader can tell this file from an empty one.
        EXPECT_TRUE(text.contains(QString::fromUtf8("5 (Zeitstempel ungültig)"))) << text.toStdString();
        EXPECT_FALSE(text.contains("1970")) << text.toStdString();
    }
}

TEST(RepRCM, MissingCurrentsAreLeftOutOfTheirStatistics)
{
    test::TestApp();
    QTemporaryDir dir;
    // iR missing (NaN) in every fifth record, iRR in none: each current's 95 % value from its own values
    const QString fn = WriteRcmFile(dir.path(), 100,
                                    [](size_t j) { return j % 5 == 0 ? NAN : 0.001f * static_cast<float>(j % 50); },
                                    [](size_t j) { return 0.0001f * static_cast<float>(j); });
    TDMRepNova f;
    f.FPDFFN = dir.filePath("nan.PDF");
    ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, true)) << f.Reason().toStdString();
    // The expected values are rebuilt from the 80 numbers that remain after dropping the missing
    // fifths, sorted as the percentile needs them.
    std::vector<float> ir;
    for (size_t j = 0; j < 100; ++j)
        if (j % 5 != 0) ir.push_back(0.001f * static_cast<float>(j % 50));
    std::sort(ir.begin(), ir.end());
    EXPECT_FLOAT_EQ(f.FRCMVals.maxiR, ir.back());
    // Index 75 of the 80 values is 0.047 A. Each value occurs twice, because j % 50 runs through
    // its range two times.
    EXPECT_FLOAT_EQ(f.FRCMVals.iR95, ir[75]) << "Ceil(80 x 0.95) - 1";
    // iRR has all 100 values, so its index is 94 and the value 0.0001 x 94. The gaps in iR must
    // not reduce this count.
    EXPECT_FLOAT_EQ(f.FRCMVals.iRR95, 0.0094f) << "Ceil(100 x 0.95) - 1";
    // A single NaN entering the regression sums would make the slope NaN, so a finite result shows
    // that the gaps were skipped there too.
    EXPECT_TRUE(std::isfinite(f.FRCMVals.RegresiRRise));
    EXPECT_FALSE(f.RCMReport->Doc.PlainText().contains("NaN"));
}

TEST(RepRCM, ThroughTheShippedLibraryThePreviewExportWritesThePdf)
{
    test::TestApp();
    QTemporaryDir dir;
    // RTLD_NOW resolves every symbol at loading, so an unresolved function fails here and not in
    // the middle of a report. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // later.
    void* h = dlopen(MV_BUILD_DIR "/libMvFRNova_Report.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    // dlsym returns an untyped pointer and the cast is not checked, so the function type must
    // match the exported function exactly.
    auto rcm = reinterpret_cast<TNovaRCMReportFn>(dlsym(h, "NovaRCMReport"));
    auto lastError = reinterpret_cast<TReportLastErrorFn>(dlsym(h, "ReportLastError"));
    ASSERT_TRUE(rcm && lastError);
    const std::string out = dir.path().toStdString();

    const QString none = WriteRcmFile(dir.path(), 10, [](size_t) { return 1.0f; }, [](size_t) { return 1.0f; }, false);
    EXPECT_EQ(rcm(nullptr, "", "", "", none.toUtf8().constData(), out.c_str(), 1, nullptr), 0);
    EXPECT_STREQ(lastError(), "iR and/or iRR not found");

    const QString fn = WriteRcmFile(dir.path(), 50, [](size_t) { return 0.01f; }, [](size_t) { return 0.002f; });
    // Has to be queued before the report call, which does not return while the preview is open.
    // The shot fires inside the preview's event loop, finds the window and its export button by
    // object name, and clicks.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DMRepNova") && w->isVisible())
                if (auto* b = w->findChild<QToolButton*>("SpeedButton1")) {
                    test::SaveScreenshot(*w, "RCMPreview");
                    b->click();
                }
    });
    TRcmUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    EXPECT_EQ(rcm(nullptr, "Prüfer", "", "14.12.2026", fn.toUtf8().constData(), out.c_str(), 1, nullptr), CReportMade)
        << lastError();
    EXPECT_TRUE(QFile::exists(dir.filePath("10min-12345678-1700000000_RCM.PDF")));
    EXPECT_EQ(urls.Opened, 1);
    // The handler object lives on this test's stack, so it is unregistered before it goes out of
    // scope.
    QDesktopServices::unsetUrlHandler("file");
    dlclose(h);
}

namespace {
// Presses the export button of every preview that shows and answers the question that may follow
// with `Replace`; a preview whose export was refused is closed. Keeps the questions' texts.
struct TRepExportClicker {
    // Polls while a report call is blocked in its preview. As a member the timer stops with the
    // struct, so each clicker acts only within the block that declares it.
    QTimer Timer;
    bool Replace = false;
    // Set once a question was answered with "Nein". Later ticks then close the preview instead of
    // pressing export again, which would bring up the same question without end.
    bool Refused = false;
    bool Pressed = false;  // the button's click is running (its question open)
    QStringList Asked;
    TRepExportClicker()
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            // Questions are looked for before previews, because the preview stays visible behind
            // its question and would otherwise be handled first.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    Asked << b->text();
                    test::SaveScreenshot(*b, "RepReplaceQuestion");
                    // The button is chosen by its German caption, so the answer depends on the
                    // texts shown in the question box.
                    for (QAbstractButton* k : b->buttons())
                        if (k->text() == (Replace ? QStringLiteral("Ja") : QStringLiteral("Nein"))) k->click();
                    Refused = !Replace;
                    return;
                }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("DMRepNova") && w->isVisible()) {
                    // queued: the question that may follow has a loop of its own, and this timer
                    // fires again only once its call has returned
                    if (Refused) QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
                    else if (auto* b = w->findChild<QToolButton*>("SpeedButton1"); b && !Pressed)
                        QMetaObject::invokeMethod(b, [this, b] {
                            Pressed = true;
                            b->click();
                            Pressed = false;
                        }, Qt::QueuedConnection);
                    return;
                }
        });
        Timer.start();
    }
};
} // namespace

// The EN and the RCM report of one file are two PDFs; a second report of a kind asks before it
// replaces the first, and "Nein" keeps the first as it was.
TEST(RepRCM, TheTwoReportsOfOneFileKeepEachOtherAndAReplacementIsAskedFirst)
{
    test::TestApp();
    QTemporaryDir dir;
    void* h = dlopen(MV_BUILD_DIR "/libMvFRNova_Report.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto rcm = reinterpret_cast<TNovaRCMReportFn>(dlsym(h, "NovaRCMReport"));
    auto nova = reinterpret_cast<TNovaReportFn>(dlsym(h, "NovaReport"));
    auto lastError = reinterpret_cast<TReportLastErrorFn>(dlsym(h, "ReportLastError"));
    ASSERT_TRUE(rcm && nova && lastError);
    TRcmUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    const std::string out = dir.path().toStdString();
    const QString fn = WriteRcmFile(dir.path(), 50, [](size_t) { return 0.01f; }, [](size_t) { return 0.002f; });
    const QByteArray src = fn.toUtf8();
    // The two kinds differ only in the "_RCM" suffix, which is what keeps them from overwriting
    // each other in the same directory.
    const QString enPdf = dir.filePath("10min-12345678-1700000000.PDF");
    const QString rcmPdf = dir.filePath("10min-12345678-1700000000_RCM.PDF");
    {
        TRepExportClicker clicker;
        ASSERT_EQ(nova(nullptr, src.constData(), out.c_str(), nullptr), CReportMade) << lastError();
        ASSERT_EQ(rcm(nullptr, "Prüfer", "", "14.12.2026", src.constData(), out.c_str(), 1, nullptr), CReportMade)
            << lastError();
        // Neither first export may raise a question: the second report finds the first one's PDF
        // in the directory but writes under another name.
        EXPECT_TRUE(clicker.Asked.isEmpty()) << clicker.Asked.join(" | ").toStdString();
    }
    const QString enText = test::ToolOutput("pdftotext", {enPdf, "-"});
    const QString rcmText = test::ToolOutput("pdftotext", {rcmPdf, "-"});
    EXPECT_FALSE(enText.contains(QStringLiteral("Fehler-/Reststromauswertung"))) << enText.toStdString();
    EXPECT_TRUE(rcmText.contains(QStringLiteral("Fehler-/Reststromauswertung"))) << rcmText.toStdString();

    const std::string enBefore = test::Slurp(enPdf.toStdString());
    {
        TRepExportClicker clicker;
        // Declining the replacement makes the call return 0, the same value as a failed report.
        EXPECT_EQ(nova(nullptr, src.constData(), out.c_str(), nullptr), 0);
        ASSERT_EQ(clicker.Asked.size(), 1);
        EXPECT_EQ(clicker.Asked[0], QStringLiteral("Die Datei %1 existiert bereits. Wollen Sie sie wirklich überschreiben?")
                                        .arg(enPdf));
    }
    // Compared byte for byte, so even a rewrite with the same visible content would be noticed if
    // any byte differed.
    EXPECT_EQ(test::Slurp(enPdf.toStdString()), enBefore);
    {
        TRepExportClicker clicker;
        clicker.Replace = true;
        EXPECT_EQ(rcm(nullptr, "Prüferin", "", "15.12.2026", src.constData(), out.c_str(), 1, nullptr), CReportMade)
            << lastError();
        EXPECT_EQ(clicker.Asked.size(), 1);
    }
    // The first report named "Prüfer" and the second "Prüferin", so finding the longer name proves
    // that the new report is in the file.
    EXPECT_TRUE(test::ToolOutput("pdftotext", {rcmPdf, "-"}).contains(QStringLiteral("Prüferin")));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.PDF"}, QDir::Files).size(), 2);
    QDesktopServices::unsetUrlHandler("file");
    dlclose(h);
}

#include "TestRepRCM.moc"


// A channel that gave no number at all empties only its own part: the other current keeps its
// figures, bars and verdict, with the FCM part shown or hidden.
TEST(RepRCM, EachCurrentIsEvaluatedFromTheNumbersItHas)
{
    test::TestApp();
    QTemporaryDir dir;
    const auto some = [](size_t j) { return 0.0001f * static_cast<float>(j); };  // 0 .. 0.0199 A
    const auto none = [](size_t) { return NAN; };
    struct TCase {
        const char* Name;
        bool IrMissing, IrrMissing, WithFCM;
        bool RcmBars, FcmBars;  // bars placed and shown
    } cases[] = {
        {"iRR missing, FCM hidden", false, true, false, true, false},
        {"iRR missing, FCM shown", false, true, true, true, false},
        {"iR missing, FCM shown", true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The two lambdas have different types, so one branch is wrapped in std::function to give
        // the conditional expression a common type.
        const QString fn = WriteRcmFile(dir.path(), 200, c.IrMissing ? std::function<float(size_t)>(none) : some,
                                        c.IrrMissing ? std::function<float(size_t)>(none) : some);
        TDMRepNova f;
        // The pointer difference is the case's index, 0 to 2, and works because c is a reference
        // into the array and not a copy.
        f.FPDFFN = dir.filePath(QStringLiteral("part%1.PDF").arg(&c - cases));
        ASSERT_TRUE(f.GeneRCMRep("", "", "", fn, c.WithFCM)) << f.Reason().toStdString();
        const QString text = test::ToolOutput("pdftotext", {"-layout", f.FPDFFN, "-"});
        EXPECT_FALSE(text.contains(QString::fromUtf8("Keine Daten für die Auswertung vorhanden"))) << text.toStdString();
        // The verdict comes from whichever current has numbers: its 95 % value of 18.9 mA is below
        // the warning threshold of 30 mA.
        EXPECT_EQ(f.RCMReport->Doc.FindObject("MPass")->Text, QStringLiteral("Pass"));
        QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
        f.RCMReport->Doc.PageImage(0, 96).save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/RCMReportPart%1.png").arg(&c - cases));
        // Each case is checked for both parts. iR feeds the RCM part, which is shown in all cases;
        // iRR feeds the FCM part, which is shown only when asked for.
        for (const auto& [id, bars, shown] : {std::tuple{"RCM", c.RcmBars, true}, std::tuple{"FCM", c.FcmBars, c.WithFCM}}) {
            SCOPED_TRACE(id);
            const TRepObject* cell = f.RCMReport->Doc.FindObject(QStringLiteral("M%1Max").arg(QLatin1String(id)));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->Visible, shown);
            if (!shown) continue;
            const TRepObject* bar = f.RCMReport->Doc.FindObject(QStringLiteral("Shape") + QLatin1String(id) + QStringLiteral("100"));
            ASSERT_NE(bar, nullptr);
            // A shown part without numbers keeps its bar object but does not display it, and its
            // figure cell carries a notice instead.
            EXPECT_EQ(bar->Visible, bars);
            if (bars) {
                EXPECT_GT(PxWidth(f.RCMReport->Doc.FindObject(QStringLiteral("Shape") + QLatin1String(id) + QStringLiteral("95p"))), 0);
                // Ceil(200 x 0.95) - 1 = 189: 18.9 mA of the channel's own numbers, maximum 19.9 mA
                EXPECT_TRUE(cell->Text.startsWith("18") && cell->Text.contains("mA/19")) << cell->Text.toStdString();
                EXPECT_TRUE(text.contains(cell->Text)) << cell->Text.toStdString();
            } else {
                EXPECT_EQ(cell->Text, QStringLiteral("Keine Daten"));
            }
        }
    }
}
