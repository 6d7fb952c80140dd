// The shipped report library opened by its absolute path: the calibration certificate as a PDF
// (pages, texts, title, embedded fonts, a look at its pages), the file names it refuses, a
// missing key, a replaced file, an output folder that is not there; and the preview of a prepared
// report, whose export button writes the PDF and whose close writes none.
#include "MvDMLib.h"
#include "MvReportApi.h"

#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <dlfcn.h>

using namespace mv;

namespace {

// Two routes are tested here: the C functions that TReportLib fetches out of the loaded library,
// and the form class TDMRepNova, used directly for the preview. On the first route a key map
// becomes a TRepDictArg, the call writes a PDF into a temporary folder, and poppler's command line
// tools read it back. This catcher stands in for the desktop's handler of file links, so the tests
// can count what was opened and no viewer starts. It has to be registered before a report is made
// and unregistered while it still exists. Calls that raise a question block in a modal box, so the
// answer is armed beforehand.
class TRepUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    // Qt finds this slot by its name as text ("Open" in setUrlHandler), so a rename compiles but
    // no longer receives the links.
    void Open(const QUrl& u) { Urls.push_back(u); }
};

// The function pointers hold while this object lives, since its destructor unloads the library.
// When loading fails they stay null, so each test asserts them before the first call.
struct TReportLib {
    void* h = nullptr;
    TKalibratorReportFn Kalib = nullptr;
    TNovaReportFn Nova = nullptr;
    TReportLastErrorFn LastError = nullptr;
    TReportLib()
    {
        // RTLD_NOW resolves the library's functions at once, so a missing symbol fails here, where
        // dlerror can name it, and not in the middle of a report. RTLD_LOCAL keeps its symbols
        // from serving libraries loaded later.
        h = dlopen(MV_BUILD_DIR "/libMvFRNova_Report.so", RTLD_NOW | RTLD_LOCAL);
        if (!h) return;
        Kalib = reinterpret_cast<TKalibratorReportFn>(dlsym(h, "KalibratorReport"));
        Nova = reinterpret_cast<TNovaReportFn>(dlsym(h, "NovaReport"));
        LastError = reinterpret_cast<TReportLastErrorFn>(dlsym(h, "ReportLastError"));
    }
    ~TReportLib()
    {
        if (h) dlclose(h);
    }
};

// The keys must be spelled as the report looks them up, AitHum included. Frei2Val carries tags, an
// ampersand and [Page#] to show that a value is printed as it stands, neither read as markup nor
// expanded.
std::map<std::string, std::string> CalibKeys()
{
    return {{"DeviceType", "MVI-KA NOVA"}, {"DeviceNumber", "4711"}, {"UserName", "Erika Muster"},
            {"CheckDate", "2026-12-14"}, {"CheckTime", "07:15"},
            {"Prescription", "Hiermit bestätigen wir, dass unten aufgeführtes Messgerät die Spezifikationen einhält."},
            {"AirTemp", "15 °C ... 35 °C"}, {"AitHum", "25 % ... 75 %"}, {"Pressure", "86 kPa ... 106 kPa"},
            {"Programm", "MorvaneLite 2.8.0"}, {"Annotation", ""},
            {"Model1", "Ref-Meter 9"}, {"Serial1", "S-100"}, {"CheckNr1", "PM-1"}, {"CalTo1", "2027-06-30"},
            {"CertNr1", "C-77"}, {"Model2", "Kalibrator K2"}, {"Serial2", "S-200"}, {"CheckNr2", "PM-2"},
            {"CalTo2", "2027-07-31"}, {"CertNr2", "C-78"}, {"Frei1", "Auftrag"}, {"Frei1Val", "A-12"},
            {"Frei2", "Kunde"}, {"Frei2Val", "<b>Stadtwerke</b> & [Page#]"}};
}

// The pairs are built from c_str() pointers into the given map, so the map must outlive this
// object and stay unchanged. That is why the tests keep it in a named variable.
struct TRepDictArg {
    std::vector<TMvReportPair> pairs;
    TMvReportDict dict{};
    explicit TRepDictArg(const std::map<std::string, std::string>& m)
    {
        // The reference matters: a copy of each entry would end with its pass through the loop and
        // take the texts with it.
        for (const auto& [k, v] : m) pairs.push_back({k.c_str(), v.c_str()});
        // Taken after the loop, because push_back may move the vector's storage.
        dict = {pairs.data(), pairs.size()};
    }
};

// The -layout option keeps the columns of the page, so a sentence may come back with line breaks
// and runs of blanks; whole sentences are therefore compared after simplified().
QString PdfText(const QString& pdf) { return test::ToolOutput("pdftotext", {"-layout", pdf, "-"}); }

} // namespace

namespace {
// Answers the next message box that opens modally with the button of `text`; its question lands in
// `question`.
void AnswerNextBox(const char* text, std::string& question)
{
    // Emptied first, so that a text found here after the call proves that a box did appear.
    question.clear();
    // Must be armed before the call that asks: the box runs its own event loop inside that call,
    // and the timer fires there. `question` is held by reference and has to live until the box is
    // answered.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, text, &question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box yet, or another kind of modal window: the next tick, 10 ms later, looks again.
        if (!box) return;
        // Read before the click, which ends the box.
        question = box->text().toStdString();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(text)) b->click();
        // Deleted later, as this code still runs inside the timer's own signal.
        timer->deleteLater();
    });
    timer->start();
}
} // namespace

TEST(ReportLib, CalibrationCertificateFromTheShippedLibrary)
{
    test::TestApp();
    TReportLib lib;
    ASSERT_NE(lib.h, nullptr) << dlerror();
    ASSERT_NE(lib.Kalib, nullptr);
    ASSERT_NE(lib.LastError, nullptr);
    EXPECT_EQ(dlsym(lib.h, "TDMRepNova"), nullptr);
    QTemporaryDir dir;
    TRepUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    const auto keys = CalibKeys();
    TRepDictArg arg(keys);
    std::vector<std::string> log;
    // A lambda without captures fits a plain function pointer; the log reaches it through the
    // context pointer, which is cast back to the vector.
    TMvReportLogNotify notify{[](void* ctx, const char* m) { static_cast<std::vector<std::string>*>(ctx)->push_back(m); },
                              &log};
    const std::string out = dir.path().toStdString();
    EXPECT_EQ(lib.Kalib(nullptr, &arg.dict, "Kalibrierung_4711_2026-12-14.pdf", out.c_str(), &notify), CReportMade)
        << lib.LastError();
    const QString pdf = dir.filePath("Kalibrierung_4711_2026-12-14.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    ASSERT_EQ(urls.Urls.size(), 1u) << "opened with the desktop's handler";
    EXPECT_EQ(urls.Urls[0], QUrl::fromLocalFile(pdf));

    const QString info = test::ToolOutput("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Morvane"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    const QString fonts = test::ToolOutput("pdffonts", {pdf});
    // The first two lines of pdffonts are the column heads and a dashed rule.
    const QStringList rows = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    // Without a row the loop below would check nothing and pass.
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString& r : rows) {
        EXPECT_TRUE(r.contains("DejaVu")) << r.toStdString();
        // The row ends with the columns emb, sub and uni and the two numbers of the object ID. The
        // first must be yes; subset and Unicode map may be either.
        EXPECT_TRUE(r.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"))) << "embedded: " << r.toStdString();
    }
    const QString text = PdfText(pdf);
    for (const char* want : {"Prüfzertifikat", "test certificate", "Seite 1 von 2", "page 2 of 2", "Identifikation",
                             "MVI-KA NOVA", "4711", "Auftrag", "A-12", "Umgebungsbedingungen", "25 % ... 75 %",
                             "rel. Luftfeuchtigkeit", "Kalibrator K2", "Prüfmittel Nr.", "Messgeräte",
                             "<b>Stadtwerke</b> & [Page#]", "Stempel", "Unterschrift"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(QStringLiteral(
        "Die Kalibrierung wurde von Erika Muster am 2026-12-14 um 07:15 Uhr erfolgreich durchgeführt")))
        << text.toStdString();

    // Kept outside the temporary folder, which is removed with the test, so the page images can be
    // looked at afterwards.
    const QString art = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(art);
    EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "60", "-png", pdf, art + "/Kalibrierzertifikat"}), 0);
    // pdftoppm may pad the page number with zeros, so both spellings of page 1 count.
    EXPECT_TRUE(QFile::exists(art + "/Kalibrierzertifikat-1.png") || QFile::exists(art + "/Kalibrierzertifikat-01.png"));

    // A second calibration of the same day makes the same name: the first certificate is the
    // user's, replaced only after the question; "Nein" keeps it and saves the new one under the
    // next numbered name, which the question names.
    const std::string first = test::Slurp(pdf.toStdString());
    const QString second = dir.filePath("Kalibrierung_4711_2026-12-14_2.pdf");
    std::string question;
    AnswerNextBox("Nein", question);
    EXPECT_EQ(lib.Kalib(nullptr, &arg.dict, "Kalibrierung_4711_2026-12-14.pdf", out.c_str(), &notify), CReportMade)
        << lib.LastError();
    EXPECT_EQ(question, "Die Datei " + pdf.toStdString() + " existiert bereits. Wollen Sie sie wirklich überschreiben?\n\n"
                        "Mit \"Nein\" wird das neue Zertifikat als " + second.toStdString() + " gespeichert.");
    EXPECT_EQ(test::Slurp(pdf.toStdString()), first);
    EXPECT_TRUE(PdfText(second).contains(QStringLiteral("Prüfzertifikat")));
    ASSERT_EQ(urls.Urls.size(), 2u) << "the new certificate is opened";
    EXPECT_EQ(urls.Urls[1], QUrl::fromLocalFile(second));
    // Cleared so that the last entry checked below comes from this call.
    log.clear();
    AnswerNextBox("Ja", question);
    EXPECT_EQ(lib.Kalib(nullptr, &arg.dict, "Kalibrierung_4711_2026-12-14.pdf", out.c_str(), &notify), CReportMade);
    EXPECT_FALSE(question.empty());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("replaced"), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("_DLL:"), std::string::npos) << log.back();
    QDesktopServices::unsetUrlHandler("file");
}

TEST(ReportLib, MissingKeysPrintBlankAndBadNamesAreRefused)
{
    test::TestApp();
    TReportLib lib;
    ASSERT_NE(lib.Kalib, nullptr) << dlerror();
    QTemporaryDir dir;
    TRepUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    auto keys = CalibKeys();
    // One key from a table field and one from the middle of a sentence: neither may leave its name
    // on the page.
    keys.erase("Model2");
    keys.erase("UserName");
    TRepDictArg arg(keys);
    const std::string out = dir.path().toStdString();
    ASSERT_EQ(lib.Kalib(nullptr, &arg.dict, "k.pdf", out.c_str(), nullptr), CReportMade) << lib.LastError();
    const QString text = PdfText(dir.filePath("k.pdf"));
    EXPECT_FALSE(text.contains("Model2")) << text.toStdString();
    EXPECT_FALSE(text.contains("UserName")) << text.toStdString();
    // With the name blank, "von" and "am" meet; simplified() folds the gap between them into one
    // blank.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Die Kalibrierung wurde von am 2026-12-14 um 07:15 Uhr")))
        << text.toStdString();

    // Empty and dot names, both kinds of path separator, and the control characters 10 and 127.
    const char* const refused[] = {"", ".", "..", "../k2.pdf", "sub/k2.pdf", "a\\b.pdf", "k\n2.pdf", "k\x7f.pdf"};
    for (const char* fn : refused) {
        EXPECT_EQ(lib.Kalib(nullptr, &arg.dict, fn, out.c_str(), nullptr), 0) << fn;
        EXPECT_NE(std::string(lib.LastError()).find("refused"), std::string::npos) << fn;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"k.pdf"});
    // The listing above cannot see this place: "../k2.pdf" would have landed beside the temporary
    // folder.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../k2.pdf")));

    // The folder is not created on demand; the call fails and its error text names the path.
    const std::string nowhere = out + "/nowhere";
    EXPECT_EQ(lib.Kalib(nullptr, &arg.dict, "k3.pdf", nowhere.c_str(), nullptr), 0);
    EXPECT_NE(std::string(lib.LastError()).find("nowhere"), std::string::npos);
    EXPECT_EQ(urls.Urls.size(), 1u) << "only the PDF that was written is opened";
    QDesktopServices::unsetUrlHandler("file");
}

// A link planted at the certificate's name, to a file of the user's or to one the user may not
// write, is replaced by the PDF (after the question, as any file there); what it pointed to stays
// as it was.
TEST(ReportLib, ALinkAtThePdfNameIsReplacedNotWrittenThrough)
{
    test::TestApp();
    TReportLib lib;
    ASSERT_NE(lib.Kalib, nullptr) << dlerror();
    QTemporaryDir dir;
    TRepUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    const QString victim = dir.filePath("victim.txt");
    test::WriteFile(victim.toStdString(), "fremd");
    const QString pdf = dir.filePath("k.pdf");
    ASSERT_TRUE(QFile::link(victim, pdf));
    MV_LINK_OF_ANOTHER_USER(pdf.toStdString());
    const auto keys = CalibKeys();
    TRepDictArg arg(keys);
    const std::string out = dir.path().toStdString();
    std::string question;
    AnswerNextBox("Ja", question);
    ASSERT_EQ(lib.Kalib(nullptr, &arg.dict, "k.pdf", out.c_str(), nullptr), CReportMade) << lib.LastError();
    EXPECT_FALSE(question.empty());
    // Had the PDF been written through the link, its bytes would now stand in this file.
    EXPECT_EQ(test::Slurp(victim.toStdString()), "fremd");
    EXPECT_FALSE(QFileInfo(pdf).isSymLink());
    EXPECT_TRUE(PdfText(pdf).contains(QString::fromUtf8("Prüfzertifikat")));
    // Hidden files are listed too, so a leftover with a leading dot would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"k.pdf", "victim.txt"}))
        << "no temporary file left";
    QDesktopServices::unsetUrlHandler("file");
}

namespace {
// Runs the preview of a prepared certificate and does `act` to the open form.
void RunCalibPreview(const QString& pdf, const std::function<void(TDMRepNova&)>& act, TDMRepNova& f)
{
    for (const auto& [k, v] : CalibKeys()) f.FDetailsDict[QString::fromStdString(k)] = QString::fromStdString(v);
    f.FPDFFN = pdf;
    f.FRViewer = true;
    f.ReportOutput(*f.CalibReport);
    // Queued now, run once exec() has started its event loop. The action has to lead to the form's
    // closing, or exec() would not return; capturing by reference holds because exec() blocks
    // until then.
    QTimer::singleShot(0, &f, [&] { act(f); });
    f.resize(900, 700);
    f.exec();
}
} // namespace

TEST(ReportLib, PreviewExportButtonWritesThePdfAndClosingWritesNone)
{
    test::TestApp();
    QTemporaryDir dir;
    TRepUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    {
        TDMRepNova f;
        const QString pdf = dir.filePath("vorschau.PDF");
        RunCalibPreview(pdf, [](TDMRepNova& form) {
            EXPECT_EQ(form.frxPreview1->PageCount(), 2);
            EXPECT_TRUE(test::SaveScreenshot(form, "ReportPreview"));
            QTest::mouseClick(form.findChild<QToolButton*>("SpeedButton1"), Qt::LeftButton);
        }, f);
        EXPECT_TRUE(f.PdfWritten()) << f.Reason().toStdString();
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Prüfzertifikat"))) << PdfText(pdf).toStdString();
        // Asserted, since the second half builds on this count: it must still be 1 after a preview
        // closed without export.
        ASSERT_EQ(urls.Urls.size(), 1u);
    }
    {
        TDMRepNova f;
        const QString pdf = dir.filePath("geschlossen.PDF");
        // A fresh form, so the written flag and the reason cannot stem from the export above.
        RunCalibPreview(pdf, [](TDMRepNova& form) { form.close(); }, f);
        EXPECT_FALSE(f.PdfWritten());
        EXPECT_FALSE(f.Reason().isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(urls.Urls.size(), 1u);
    }
    QDesktopServices::unsetUrlHandler("file");
}

#include "TestReportLib.moc"
