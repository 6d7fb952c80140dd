// The calibration wizard against the simulator with scripted calibration answers, on a virtual
// clock (the 15 s and 30 s waits pass without real waiting): a run to green and its certificate,
// saving with the report library missing, error answers, a status answer it does not know, the
// frequency choice and the firmware that no longer offers calibration. Screenshots of the steps.
#include "FrmCalib.h"

#include "CalibStep.h"
#include "DevSim.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "ServiceTestLoop.h"
#include "MvTestSupport.h"
#include "MvFormatSettings.h"
#include "MvGermanUser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <fmt/format.h>

#include <filesystem>
#include <mutex>

using namespace mv;
namespace fs = std::filesystem;

namespace {

class TCalibUrls : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    void Open(const QUrl& u) { Urls.push_back(u); }
};

// What the simulated device answers to each calibration call; changed by the test while it runs.
struct TCalibScript {
    mutable std::mutex Lock;
    std::map<std::string, std::string> ByCall;  // "calOpen", "calState(3,1)" ... -> printed answer
    std::string StatusDefault = "Calibration ok";
    std::function<void(const devsim::TDevSimCall&)> Seen;
    std::string Answer(const devsim::TDevSimCall& c)
    {
        std::lock_guard<std::mutex> g(Lock);
        if (Seen) Seen(c);
        if (c.Module != "mv") return {};
        std::string key = c.Func;
        if (c.Func == "calState" && c.Args.size() == 2) {
            const std::string full = "calState(" + c.Args[0] + "," + c.Args[1] + ")";
            if (auto it = ByCall.find(full); it != ByCall.end()) return it->second;
            return StatusDefault;
        }
        if (auto it = ByCall.find(key); it != ByCall.end()) return it->second;
        return "No Error";
    }
    void Set(const std::string& call, const std::string& answer)
    {
        std::lock_guard<std::mutex> g(Lock);
        ByCall[call] = answer;
    }
};

struct FrmCalibTest : ::testing::Test {
    TMvManualLoop loop;
    test::TempDir tmp{"frmcalib"};
    TCalibScript script;
    std::unique_ptr<devsim::TDevSim> sim;
    TFrmCalib* f = nullptr;
    int closed = 0;
    std::vector<std::string> log;
    TCalibUrls urls;

    void SetUp() override
    {
        test::TestApp();
        MvSetMainLoop(&loop);
        QDesktopServices::setUrlHandler("file", &urls, "Open");
    }
    void TearDown() override
    {
        test::ServiceClose(f, loop, 200);
        sim.reset();
        QDesktopServices::unsetUrlHandler("file");
        MvSetMainLoop(nullptr);
    }

    bool Pump(const std::function<bool()>& done, int turns = 3000) { return test::ServicePump(loop, done, turns); }

    // `scripted` false: the simulator answers as it does for `make run`.
    void Open(uint32_t revision = 0x02020300, bool scripted = true)
    {
        devsim::TDevSimConfig cfg;
        cfg.Revision = revision;
        if (scripted) cfg.LuaAnswer = [this](const devsim::TDevSimCall& c) { return script.Answer(c); };
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        f = new TFrmCalib(nullptr, &loop);
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->SetSoftware("MorvaneLite 2.8.0");
        f->CloseCalib = [this] { ++closed; };
        f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = (tmp.dir / "pc").string() + "/";
        fs::create_directories(tmp.dir / "tmp");
        f->FComUnit->TmpDir = (tmp.dir / "tmp").string() + "/";
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, false, false, 0));
        ASSERT_TRUE(Pump([&] { return f->ConnSucces() && f->PanelBack->isEnabled(); }));
        f->resize(900, 620);
    }

    std::vector<std::string> CalCommands() const
    {
        std::vector<std::string> out;
        for (const auto& c : sim->LuaCommands())
            if (c.rfind("mv.", 0) == 0 || c.rfind("uti.softreset", 0) == 0) out.push_back(c);
        return out;
    }
    bool Sent(const std::string& cmd) const
    {
        const auto v = CalCommands();
        return std::find(v.begin(), v.end(), cmd) != v.end();
    }
    // Presses "Weiter" once it shows, then waits until the step moved on.
    void Next()
    {
        ASSERT_TRUE(Pump([&] { return !f->rctnglNext->isHidden() && !f->lytbcknxt->isHidden(); })) << f->Step();
        const int before = f->Step();
        f->rctnglNext->click();
        ASSERT_TRUE(Pump([&] { return f->Step() != before; })) << before;
    }
    void Shot(const char* name)
    {
        // painted without being shown: a shown window repaints its animated bar at every turn
        EXPECT_TRUE(test::SaveScreenshot(*f, QString::fromLatin1(name)));
    }
    // Start, through identification and conditions, up to the reference values (step 11).
    void RunToReference(bool sixty = false)
    {
        f->rctgnlStart->click();
        ASSERT_TRUE(Pump([&] { return f->Step() == 1; }));
        EXPECT_EQ(f->tbcCalib->currentWidget(), f->TbtmEinrichtung);
        EXPECT_EQ(f->edtSN->text(), QStringLiteral("21001234"));
        f->edtUser->setText(QStringLiteral("Erika Muster"));
        Shot("FrmCalib_1_Einrichtung");
        Next();  // conditions
        EXPECT_EQ(f->tbcCalib->currentWidget(), f->tbtmBedingungen);
        EXPECT_EQ(f->edtSW->text(), QStringLiteral("MorvaneLite 2.8.0"));
        f->edtModel[0]->setText(QStringLiteral("Ref-Meter 9"));
        Shot("FrmCalib_2_Bedingungen");
        Next();  // TFrame1
        ASSERT_TRUE(qobject_cast<TFrame1*>(f->ActiveFrame()));
        Shot("FrmCalib_3_Frame1");
        Next();  // TFrame2
        auto* f2 = qobject_cast<TFrame2*>(f->ActiveFrame());
        ASSERT_TRUE(f2);
        if (sixty) f2->rb60hz->setChecked(true);
        Next();  // calOpen, 15 s, calU(0), calI(0), TFrame3
        ASSERT_TRUE(Pump([&] { return f->Step() == 9 || f->Step() == -1; }));
    }
    // From step 9 with the default references through the status queries to the result page.
    void RunToResult(TFrame5*& f5)
    {
        Next();
        ASSERT_TRUE(Pump([&] { return qobject_cast<TFrame4*>(f->ActiveFrame()) != nullptr; }));
        Next();
        ASSERT_TRUE(Pump([&] { return f->Step() == 31 && !f->rctngSaveExit->isHidden(); }));
        f5 = qobject_cast<TFrame5*>(f->ActiveFrame());
        ASSERT_TRUE(f5);
    }
};

// The user's number format for a scope (C by default), whatever the environment's locale says,
// restored at its end.
struct TCalibUserFormat {
    TFormatSettings Saved = UserFormatSettings();
    explicit TCalibUserFormat(const TFormatSettings& fs = TFormatSettings::Invariant()) { SetUserFormatSettings(fs); }
    ~TCalibUserFormat() { SetUserFormatSettings(Saved); }
    TCalibUserFormat(const TCalibUserFormat&) = delete;
    TCalibUserFormat& operator=(const TCalibUserFormat&) = delete;
};

QMessageBox* CalibBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

} // namespace

TEST_F(FrmCalibTest, RunToGreenAndSaveMakesTheCertificateBeforeTheDeviceCloses)
{
    Open();
    bool pdfWhenClosed = false;
    const std::string pdfName = "Kalibrierung_21001234_" + QDate::currentDate().toString(Qt::ISODate).toStdString() + ".pdf";
    const fs::path pdf = tmp.dir / "tmp" / pdfName;
    script.Seen = [&](const devsim::TDevSimCall& c) {
        if (c.Module == "mv" && c.Func == "calClose" && !c.Args.empty() && c.Args[0] == "1") pdfWhenClosed = fs::exists(pdf);
    };
    // German up to the calibrator's values, then a C window for the control readings
    TCalibUserFormat format(TFormatSettings::German());
    RunToReference();
    SetUserFormatSettings(TFormatSettings::Invariant());
    // The certificate's date and time in the user's formats (German here), not as ISO text.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(f->edtDate->text(), today.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(QTime::fromString(f->edtTime->text(), QStringLiteral("HH:mm:ss")).isValid()) << f->edtTime->text().toStdString();
    ASSERT_EQ(f->Step(), 9);
    auto* f3 = qobject_cast<TFrame3*>(f->ActiveFrame());
    ASSERT_TRUE(f3);
    // made while the user's format was German
    EXPECT_EQ(f3->txtFrequenz->text(), QStringLiteral("Frequenz = 50,000 Hz"));
    Shot("FrmCalib_4_Frame3");
    Next();  // 15 s wait, TFrame4
    ASSERT_TRUE(Pump([&] { return qobject_cast<TFrame4*>(f->ActiveFrame()) != nullptr; }));
    auto* f4 = qobject_cast<TFrame4*>(f->ActiveFrame());
    // a comma where it cannot group is a decimal mark in a C window too
    f4->edtSpannung->setText(QStringLiteral("100,02"));
    f4->edtStrom->setText(QStringLiteral("5.001"));
    Shot("FrmCalib_5_Frame4");
    Next();  // references, 30 s wait, 16 status queries
    ASSERT_TRUE(Pump([&] { return f->Step() == 31 && !f->rctngSaveExit->isHidden(); }));
    EXPECT_EQ(f->Step(), 31);
    auto* f5 = qobject_cast<TFrame5*>(f->ActiveFrame());
    ASSERT_TRUE(f5);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f5->LBStatus->item(i)->checkState(), Qt::Checked) << i;
    EXPECT_EQ(f5->txtSucc->text(), QStringLiteral("Kalibration erfolgreich!"));
    EXPECT_EQ(f5->txtReason->text(), QString());
    EXPECT_TRUE(f->rctngSaveExit->isEnabled());
    EXPECT_EQ(f->StatKind(5), 2);
    EXPECT_EQ(f->StatKind(6), 1);
    Shot("FrmCalib_6_Ergebnis");

    std::vector<std::string> want = {"mv.calClose(0)", "mv.calOpen(50.000)", "mv.calU(0)", "mv.calI(0)",
                                     "mv.calU(100.020)", "mv.calI(5.001)"};
    for (int k = 0; k < 2; ++k)
        for (int in = 1; in <= 8; ++in) want.push_back(fmt::format("mv.calState({},{})", in, k));
    EXPECT_EQ(CalCommands(), want);

    // Without the report library nothing is closed on the device and the values stay.
    f->SetReportLib((tmp.dir / "nowhere" / "libMvFRNova_Report.so").string());
    f->rctngSaveExit->click();
    ASSERT_TRUE(Pump([&] { return CalibBox() != nullptr; }));
    EXPECT_TRUE(CalibBox()->text().contains(QStringLiteral("Prüfzertifikat"))) << CalibBox()->text().toStdString();
    delete CalibBox();
    Pump([] { return false; }, 20);
    EXPECT_FALSE(Sent("mv.calClose(1)"));
    EXPECT_FALSE(Sent("uti.softreset()"));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(f->Step(), 31);
    EXPECT_EQ(f->edtModel[0]->text(), QStringLiteral("Ref-Meter 9"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("ReportError: ") != std::string::npos; }));

    // With it: the certificate, then calClose(1), the soft reset and the close.
    f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    f->rctngSaveExit->click();
    ASSERT_TRUE(Pump([&] { return closed > 0; }));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(Sent("mv.calClose(1)"));
    EXPECT_TRUE(Sent("uti.softreset()")) << "the window closes on the reset's answer";
    const auto sent = CalCommands();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"mv.calClose(1)", "uti.softreset()"}));
    EXPECT_TRUE(pdfWhenClosed) << "the certificate exists before the device closes its calibration";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(f->ReportDict().size(), 25u);
    EXPECT_EQ(f->ReportDict().at("AitHum"), "25 % ... 75 %");
    const QString text = test::ToolOutput("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    for (const char* s : {"Prüfzertifikat", "21001234", "Erika Muster", "Ref-Meter 9", "25 % ... 75 %", "MorvaneLite 2.8.0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    EXPECT_EQ(urls.Urls.size(), 1u);
    // The certificate's file name keeps the ISO date although the box shows the German one.
    EXPECT_EQ(f->ReportDict().at("CheckDate"), today.toString(QStringLiteral("dd.MM.yyyy")).toStdString());
}

// Without a tester's name the run does not leave the identification page: the certificate would
// name nobody.
TEST_F(FrmCalibTest, NoTesterNameIsRefusedNamingTheField)
{
    Open();
    f->rctgnlStart->click();
    ASSERT_TRUE(Pump([&] { return f->Step() == 1; }));
    for (const char* name : {"", "   "}) {
        f->edtUser->setText(QString::fromUtf8(name));
        f->rctnglNext->click();
        ASSERT_TRUE(Pump([&] { return CalibBox() != nullptr; })) << "'" << name << "'";
        EXPECT_TRUE(CalibBox()->text().contains(QString::fromUtf8("\"Prüfer\""))) << CalibBox()->text().toStdString();
        EXPECT_TRUE(test::SaveScreenshot(*CalibBox(), QStringLiteral("FrmCalib_NoTester")));
        delete CalibBox();
        EXPECT_EQ(f->Step(), 1);
        EXPECT_EQ(f->tbcCalib->currentWidget(), f->TbtmEinrichtung);
    }
    f->edtUser->setText(QStringLiteral("Erika Muster"));
    f->rctnglNext->click();
    ASSERT_TRUE(Pump([&] { return f->Step() == 2; }));
    EXPECT_EQ(f->tbcCalib->currentWidget(), f->tbtmBedingungen);
}

// The device refuses to close its calibration: no reset, no close, the start page with the text.
TEST_F(FrmCalibTest, TheSimulatorAsStartedForTryingCalibratesToGreen)
{
    Open(0x02020300, false);
    RunToReference();
    ASSERT_EQ(f->Step(), 9) << f->txtError->text().toStdString();
    TFrame5* f5 = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToResult(f5));
    EXPECT_EQ(f5->txtSucc->text().toStdString(), "Kalibration erfolgreich!") << f5->txtReason->text().toStdString();
    EXPECT_TRUE(f->rctngSaveExit->isEnabled());
}

// A second calibration of the device on the same day: the earlier certificate is the user's. "Nein"
// to replacing it saves the new one under the next numbered name (which the question names), and
// the calibration ends as usual; the earlier certificate stays as it was.
TEST_F(FrmCalibTest, ASecondCertificateOfTheSameDayGoesUnderANumberedName)
{
    Open();
    RunToReference();
    ASSERT_EQ(f->Step(), 9);
    TFrame5* f5 = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToResult(f5));
    const std::string stem = "Kalibrierung_21001234_" + QDate::currentDate().toString(Qt::ISODate).toStdString();
    const fs::path earlier = tmp.dir / "tmp" / (stem + ".pdf"), second = tmp.dir / "tmp" / (stem + "_2.pdf");
    test::WriteFile(earlier, "%PDF-1.4 earlier certificate");
    std::string question;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !question.empty()) return;
        question = FromQ(box->text());
        EXPECT_TRUE(test::SaveScreenshot(*box, QStringLiteral("FrmCalib_SameDayCertificate")));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Nein")) b->click();
    });
    answer.start();
    f->rctngSaveExit->click();
    ASSERT_TRUE(Pump([&] { return closed > 0 || CalibBox() != nullptr; }))
        << fmt::format("{}", fmt::join(log, "\n"));
    answer.stop();
    EXPECT_NE(question.find(earlier.string()), std::string::npos) << question;
    EXPECT_NE(question.find(second.string()), std::string::npos) << question;
    EXPECT_EQ(CalibBox(), nullptr) << (CalibBox() ? CalibBox()->text().toStdString() : std::string());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(Sent("mv.calClose(1)"));
    EXPECT_EQ(test::Slurp(earlier), "%PDF-1.4 earlier certificate");
    const QString text = test::ToolOutput("pdftotext", {"-layout", QString::fromStdString(second.string()), "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("Prüfzertifikat"))) << text.toStdString();
}

TEST_F(FrmCalibTest, RefusedCalibrationCloseNeitherResetsNorCloses)
{
    Open();
    RunToReference();
    Next();
    ASSERT_TRUE(Pump([&] { return qobject_cast<TFrame4*>(f->ActiveFrame()) != nullptr; }));
    Next();
    ASSERT_TRUE(Pump([&] { return f->Step() == 31 && !f->rctngSaveExit->isHidden(); }));
    script.Set("calClose", "Permission denied");
    f->rctngSaveExit->click();
    ASSERT_TRUE(Pump([&] { return f->Step() == -1; }));
    Pump([] { return false; }, 50);
    EXPECT_TRUE(Sent("mv.calClose(1)"));
    EXPECT_FALSE(Sent("uti.softreset()")) << "the reset waits for the calibration's close";
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(f->txtError->text(), QStringLiteral("Zugriff verweigert"));
}

// Answers the wizard has no text for are no failure: such a device calibrates at 60 Hz to green.
TEST_F(FrmCalibTest, AnswerWithoutKnownTextIsNoFailure)
{
    Open();
    script.Set("calOpen", "fertig");
    script.Set("calU", "0.000 V");
    RunToReference(true);
    ASSERT_EQ(f->Step(), 9);
    EXPECT_TRUE(Sent("mv.calOpen(60.000)"));
    auto* f3 = qobject_cast<TFrame3*>(f->ActiveFrame());
    ASSERT_TRUE(f3);
    EXPECT_EQ(FromQ(f3->txtFrequenz->text()), test::Shown("Frequenz = 60.000 Hz")) << "the frequency chosen before";
    Shot("FrmCalib_4_Frame3_60Hz");
    Next();
    ASSERT_TRUE(Pump([&] { return qobject_cast<TFrame4*>(f->ActiveFrame()) != nullptr; }));
    Next();
    ASSERT_TRUE(Pump([&] { return f->Step() == 31 && !f->rctngSaveExit->isHidden(); }));
    EXPECT_TRUE(f->Status());
    EXPECT_TRUE(f->rctngSaveExit->isEnabled());
    EXPECT_TRUE(f->txtError->text().isEmpty());
}

TEST_F(FrmCalibTest, ErrorAnswerGoesBackToTheStartWithItsText)
{
    Open();
    script.Set("calOpen", "Frequency fluctuation");
    RunToReference(true);
    EXPECT_TRUE(Sent("mv.calOpen(60.000)"));
    EXPECT_FALSE(Sent("mv.calOpen(50.000)"));
    ASSERT_TRUE(Pump([&] { return f->tbcCalib->currentWidget() == f->tbtmStart; }));
    EXPECT_EQ(f->Step(), -1);
    EXPECT_EQ(f->txtError->text(), QStringLiteral("Frequenz instabil"));
    EXPECT_FALSE(!f->lytbcknxt->isHidden());
    EXPECT_FALSE(Sent("mv.calU(0)")) << "no further step after the error";
    Shot("FrmCalib_Fehler");
    // Started again, the run goes on from the first step.
    script.Set("calOpen", "No Error");
    f->rctgnlStart->click();
    ASSERT_TRUE(Pump([&] { return f->Step() == 1; }));
    EXPECT_TRUE(f->txtError->text().isEmpty());
}

TEST_F(FrmCalibTest, UnknownStatusAnswerMarksNothingAndTheRunIsNotSuccessful)
{
    Open();
    script.Set("calState(3,1)", "ok");
    script.Set("calState(4,0)", "");
    RunToReference();
    ASSERT_EQ(f->Step(), 9);
    TFrame5* f5 = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToResult(f5));
    EXPECT_EQ(f5->LBStatus->item(10)->checkState(), Qt::Unchecked) << "calState(3,1): a bare ok";
    EXPECT_EQ(f5->LBStatus->item(3)->checkState(), Qt::Unchecked) << "calState(4,0): nothing said";
    EXPECT_EQ(f5->LBStatus->item(2)->checkState(), Qt::Checked);
    EXPECT_FALSE(f->Status());
    EXPECT_EQ(f5->txtSucc->text(), QStringLiteral("Kalibration nicht erfolgreich!"));
    EXPECT_EQ(f5->txtReason->text(),
              QString::fromUtf8("Nicht bestätigt: U4: keine Antwort; U3 (2. Abfrage): „ok“"))
        << "the reason names each input the device did not confirm";
    Shot("FrmCalib_Unconfirmed");
    EXPECT_FALSE(f->rctngSaveExit->isEnabled());
    EXPECT_EQ(f->txtError->text(), QString());
}

TEST_F(FrmCalibTest, UnreadableReferenceStaysOnItsStep)
{
    TCalibUserFormat format;
    Open();
    RunToReference();
    Next();
    ASSERT_TRUE(Pump([&] { return qobject_cast<TFrame4*>(f->ActiveFrame()) != nullptr; }));
    auto* f4 = qobject_cast<TFrame4*>(f->ActiveFrame());
    // no number; a number that reads two ways in this (C) window: a hundred thousand or a hundred
    const std::vector<std::pair<QString, std::string>> typed = {
        {QStringLiteral("hundert"), "Ungültige Eingabe!"},
        {QStringLiteral("100,000"),
         "Der eingegebene Wert \"100,000\" für Spannung (V) lässt sich zweifach lesen: als 100000 "
         "(Tausendertrennzeichen) oder als 100.000 (Dezimalzeichen). Bitte geben Sie 100000 oder 100.000 ein."},
    };
    for (const auto& [text, told] : typed) {
        SCOPED_TRACE(FromQ(text));
        f4->edtSpannung->setText(text);
        ASSERT_TRUE(Pump([&] { return !f->rctnglNext->isHidden(); }));
        f->rctnglNext->click();
        ASSERT_TRUE(Pump([&] { return CalibBox() != nullptr; }));
        EXPECT_EQ(FromQ(CalibBox()->text()), told);
        delete CalibBox();
        EXPECT_EQ(f->Step(), 11);
    }
    for (const std::string& c : CalCommands()) EXPECT_EQ(c.rfind("mv.calU(1", 0), std::string::npos) << c;
    EXPECT_FALSE(Sent("mv.calU(hundert)"));
}

// The control readings as a user types them, in a German and in a C window: the window's decimal
// mark is one, the presets read as the values they show, and a mark that could group thousands
// is refused with both readings.
TEST(FrmCalibReading, TypedReadingsInTheUsersFormat)
{
    struct Case {
        char sep;
        const char* typed;
        bool ok;
        double value;
    };
    const std::vector<Case> cases = {
        {',', "100,000", true, 100},   {',', "5,000", true, 5},       {',', "5,001", true, 5.001},
        {',', "100,02", true, 100.02}, {',', "99.5", true, 99.5},     {',', "1.000,5", true, 1000.5},
        {',', " 230 ", true, 230},     {',', "100.000", false, 0},    {',', "5.001", false, 0},
        {',', "1e999", false, 0},      {',', "", false, 0},           {'.', "100.000", true, 100},
        {'.', "5.001", true, 5.001},   {'.', "100,02", true, 100.02}, {'.', "100,000", false, 0},
        {'.', "1,000.5", true, 1000.5}, {'.', "zehn", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.sep) + " " + c.typed);
        const TCalibReading r = ReadCalibReference(QString::fromUtf8(c.typed), "Strom (A)", c.sep);
        EXPECT_EQ(r.Ok, c.ok) << r.Why;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(r.Value, c.value);
        } else {
            EXPECT_FALSE(r.Why.empty());
        }
    }
    // the presets of the German and the C window, as they show
    {
        TCalibUserFormat format(TFormatSettings::German());
        EXPECT_EQ(CalibPreset(CCalibRefVolts), QStringLiteral("100,000"));
        EXPECT_DOUBLE_EQ(ReadCalibReference(CalibPreset(CCalibRefVolts), "Spannung (V)", ',').Value, 100);
        EXPECT_DOUBLE_EQ(ReadCalibReference(CalibPreset(CCalibRefAmps), "Strom (A)", ',').Value, 5);
    }
    TCalibUserFormat format;
    EXPECT_EQ(CalibPreset(CCalibRefVolts), QStringLiteral("100.000"));
    EXPECT_DOUBLE_EQ(ReadCalibReference(CalibPreset(CCalibRefVolts), "Spannung (V)", '.').Value, 100);
}

TEST_F(FrmCalibTest, FirmwareWithoutCalibrationOverCcciIsRefused)
{
    Open(0x020A0000);  // 2.10.0
    ASSERT_TRUE(Pump([&] { return closed > 0 && CalibBox() != nullptr; }));
    EXPECT_EQ(CalibBox()->text(), QStringLiteral("Dieses Feature wird in dieser Firmware nicht mehr unterstützt"));
    EXPECT_EQ(closed, 1);
}

#include "TestFrmCalib.moc"
