// The parameter window where users meet it: inside the main window, opened from the tile of a
// station on the simulator, in a German and in a C window. A typed number goes as a reader of the
// window reads it, a refused or corrected one is said in the window's format with the rule it
// broke, the transformer block says what blocks a send, the time page shows the fields of its
// method, and the device's names after a send are the ones it holds everywhere they show.
#include "DevSim.h"
#include "FrmMain.h"
#include "FrmStatus.h"
#include "FrmStatusPages.h"
#include "LiteStation.h"
#include "LiteTestApp.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "NovaPara.h"
#include "NovaParaTimeFrames.h"
#include "CredStore.h"
#include "DPAPIunit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QAbstractButton>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// The window's locale: German ("," decimals, "." groups) or C ("." decimals, "," groups).
struct HostedPara : ::testing::TestWithParam<bool> {
    // The application before the message-box watch below: its timer needs the event loop's
    // thread, also in the first test of a run.
    struct AppFirst {
        AppFirst() { LiteTestApp(); }
    } appFirst;
    TempDir tmp{"hostedpara"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFrmMain> w;
    TFormPara* para = nullptr;
    TMessageBoxWatch boxes;

    bool German() const { return GetParam(); }
    // The text as this window's user writes it: the German form, or the C one.
    QString Local(const char* german, const char* c) const { return QString::fromUtf8(German() ? german : c); }

    void SetUp() override
    {
        LiteTestApp();
        SetProtectKeyFile(tmp / "protect.key");
        SetCredentialFile(tmp / "credentials.dat");
        QLocale::setDefault(German() ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        const fs::path device = tmp.dir / "device";
        fs::create_directories(device);
        std::string why;
        ASSERT_TRUE(devsim::WriteDemoFiles(device.string(), why)) << why;
        devsim::TDevSimConfig cfg;
        cfg.Folder = device.string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        ASSERT_TRUE(sim->Start(why)) << why;
        // the program's shipped dictionary: captions as users read them
        fs::create_directories(tmp.dir / "prog/INI");
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
        w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(sim->Port())));
        QTest::mouseClick(w->FStatList.at(0)->lytPara, Qt::LeftButton);
        para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
        ASSERT_TRUE(para);
        ASSERT_TRUE(WaitFor([&] {
            QLineEdit* ul1 = E("edtUL1");
            return !para->Fxf().Empty() && ul1 && !ul1->text().isEmpty() && para->PanelBack->isEnabled();
        }, 15000));
        para->AskYesNo = [](const std::string&) { return mrYes; };
        SettleWindows(100);
    }
    void TearDown() override
    {
        if (w && w->FActiveForm) {
            w->actCloseFrame->trigger();
            WaitFor([&] { return !w->FActiveForm; }, 10000);
        }
        w.reset();
        sim.reset();
        QLocale::setDefault(QLocale::c());
        SetCredentialFile("");
        SetProtectKeyFile("");
    }

    void Page(const char* button)
    {
        auto* b = para->lytBase->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        b->click();
        SettleWindows(20);
    }
    QLineEdit* E(const char* name) const { return para->lytBase->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    std::string Doc(uint32_t id) const { return GetNodeValue(FirstDescendant(para->Fxf().Find(id), "value")); }
    std::string Hint() const { return para->lblParaHint->isVisible() ? FromQ(para->lblParaHint->text()) : ""; }
    // Typed as a user types it, without Return.
    void Type(QLineEdit* e, const QString& text)
    {
        ASSERT_TRUE(e);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            TypeKeys(e, text);
    }
    void TypeReturn(QLineEdit* e, const QString& text)
    {
        Type(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        SettleWindows(20);
    }
    // Pasted from the clipboard over the field's text, as a cell copied from a spreadsheet is.
    void Paste(QWidget* e, const QString& text)
    {
        ASSERT_TRUE(e);
        QApplication::clipboard()->setText(text);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    }
    void Shot(const std::string& name) { SaveScreenshot(*w, ToQ(name + (German() ? "_de" : "_C"))); }
    // The expert grid's row of a parameter, its tree node selected: the row's index, or -1.
    int GridRow(uint32_t id)
    {
        if (!para->TreeViewOpti->isVisible()) {
            para->cbbVisibility->setCurrentIndex(1);
            if (!WaitFor([&] { return para->TreeViewOpti->isVisible(); }, 5000)) return -1;
        }
        for (int i = 0; i < para->FGrd->RowCount(); ++i)
            if (para->FGrd->Row(i).ID == id) return i;
        for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it; ++it) {
            para->TreeViewOpti->setCurrentItem(*it);
            para->ClickTVI(*it);
            for (int i = 0; i < para->FGrd->RowCount(); ++i)
                if (para->FGrd->Row(i).ID == id) return i;
        }
        return -1;
    }
    // A text handed to a grid row whole, as a pasted cell or a test's write is.
    void GridWhole(int row, const QString& text)
    {
        para->FGrd->model()->setData(para->FGrd->model()->index(row, TNovaGrid::FColVal), text);
        SettleWindows(10);
    }
    // A text typed key by key into the grid row's cell editor, and Return.
    void GridTyped(int row, const QString& text)
    {
        const QModelIndex i = para->FGrd->model()->index(row, TNovaGrid::FColVal);
        para->FGrd->setFocus();
        para->FGrd->setCurrentIndex(i);
        para->FGrd->edit(i);
        SettleWindows(10);
        auto* e = qobject_cast<QLineEdit*>(para->FGrd->indexWidget(i));
        ASSERT_TRUE(e) << "no editor on row " << row;
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        TypeKeys(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        SettleWindows(10);
    }
    // Sends and waits for the device's answer.
    bool Send()
    {
        para->btnSend->click();
        return WaitFor([&] { return para->SentLocked(); }, 15000);
    }
    std::string DeviceValue(uint32_t id) const
    {
        pugi::xml_document d;
        d.load_file((tmp.dir / "device" / "setup.xml").c_str());
        return GetNodeValue(d, fmt::format("//*[@id='{}']/value", id).c_str());
    }
};

} // namespace

// A typed number goes as a reader of the window reads it, or is refused where it was typed with
// both readings named, in every kind of number field: a lead "0" never starts a group ("0.500" is
// a half in either window), three digits after a lone mark group in a whole-number field and read
// two ways in a decimal one, two groups or both marks in the window's order group. The field shows
// the number that goes (or the one held), and that is what the device gets.
TEST_P(HostedPara, ATypedNumberGoesAsTheWindowReadsItOrIsRefusedWithBothReadings)
{
    struct Case {
        const char* Page;
        const char* Field;
        uint32_t ID;
        const char* German;
        const char* C;
        const char* Shown;  // in the window's format: "," read as "." in a C window
        const char* Stored;
        const char* Told;   // "" for nothing said; else a part of the hint (German form)
    };
    const Case cases[] = {
        {"btnRundsteuer", "edt_301989888", 301989888u, "1.000", "1,000", "183,3", "183.3",
         "\"%1\" für Rundsteuerfrequenz lässt sich zweifach lesen: als 1000 (Tausendertrennzeichen) oder als 1 "
         "(Dezimalzeichen)"},
        {"btnRundsteuer", "edt_301989888", 301989888u, "2,500", "2.500", "183,3", "183.3",
         "als 2500 (Tausendertrennzeichen) oder als 2,5 (Dezimalzeichen). Bitte geben Sie 2500 oder 2,5 ein. Der Wert "
         "183,3 bleibt."},
        {"btnRundsteuer", "edt_301989888", 301989888u, "1.234,5", "1,234.5", "1234,5", "1234.5", ""},
        {"btnRundsteuer", "edt_302055424", 302055424u, "0.125", "0,125", "0,125", "0.125", ""},
        {"btnRCM", "edt_336199680", 336199680u, "1.200", "1,200", "300", "100", "oder als 1,2 (Dezimalzeichen)"},
        {"btnRCM", "edt_335609856", 335609856u, "0.500", "0,500", "0,5", "0.5", ""},
        {"btnRCM", "edt_335609856", 335609856u, "0,001", "0.001", "0,001", "0.001", ""},
        {"btnOszilloskopRekorder", "edt_268697600", 268697600u, "20.480", "20,480", "20480", "20480", ""},
        {"btnOszilloskopRekorder", "edt_268697600", 268697600u, "10,240", "10.240", "20480", "20480",
         "als 10240 (Tausendertrennzeichen) oder als 10,24 (Dezimalzeichen)"},
        {"btnZeiteinstellungen", "edt_4261413659", 4261413659u, "0.500", "0,500", "123", "123", "ist keine ganze Zahl"},
        {"btnZeiteinstellungen", "edt_4261413659", 4261413659u, "1,000", "1.000", "123", "123",
         "als 1000 (Tausendertrennzeichen) oder als 1 (Dezimalzeichen)"},
        {"btnZeiteinstellungen", "edt_4261413659", 4261413659u, "1.000", "1,000", "1000", "1000", ""},
        {"btnGrenzwerte", "edt_219152384", 219152384u, "2.5", "2,5", "2,5", "2.5", ""},  // no grouping: a decimal
        {"btnGrenzwerte", "edt_219152384", 219152384u, "2.50", "2,50", "2,5", "2.5", ""},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(German() ? c.German : c.C);
        SCOPED_TRACE(std::string(c.Field) + " " + FromQ(typed));
        Page(c.Page);
        TypeReturn(E(c.Field), typed);
        QString shown = QString::fromUtf8(c.Shown);
        if (!German()) shown.replace(QLatin1Char(','), QLatin1Char('.'));
        EXPECT_EQ(E(c.Field)->text(), shown);
        EXPECT_EQ(Doc(c.ID), c.Stored);
        QString told = QString::fromUtf8(c.Told);
        if (told.contains(QStringLiteral("%1"))) told = told.arg(typed);
        if (!German()) told.replace(QStringLiteral(",5"), QStringLiteral(".5")).replace(QStringLiteral(",2"), QStringLiteral(".2"))
                           .replace(QStringLiteral(",3"), QStringLiteral(".3"));
        const std::string hint = Hint();
        if (told.isEmpty())  // nothing said of this text (a hint of an earlier field may stand)
            EXPECT_EQ(hint.find("\"" + FromQ(typed) + "\""), std::string::npos) << hint;
        else
            EXPECT_NE(hint.find(FromQ(told)), std::string::npos) << hint;
        if (std::string(c.Field) == "edt_301989888" && !told.isEmpty()) Shot("Hosted_TwoReadings");
    }
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(301989888u), "1234.5");
    EXPECT_EQ(DeviceValue(335609856u), "0.001");
    EXPECT_EQ(DeviceValue(302055424u), "0.125");
    EXPECT_EQ(DeviceValue(268697600u), "20480");
}

// The transformer block's own fields and the interval box read a typed number by the same rules:
// "0.500" is a half, "2.500" reads two ways and is refused with both readings, a whole number
// groups by threes in the interval box of either window.
TEST_P(HostedPara, TheTransformerFieldsAndTheIntervalBoxReadANumberByTheSameRules)
{
    TypeReturn(E("edtI1"), Local("0.500", "0,500"));
    EXPECT_EQ(E("edtI1")->text(), Local("0,5", "0.5"));
    EXPECT_EQ(Hint(), "");
    TypeReturn(E("edtUL1"), Local("2.500", "2,500"));
    EXPECT_EQ(E("edtUL1")->text(), QStringLiteral("1"));
    EXPECT_NE(Hint().find(FromQ(Local("als 2500 (Tausendertrennzeichen) oder als 2,5 (Dezimalzeichen)",
                                      "als 2500 (Tausendertrennzeichen) oder als 2.5 (Dezimalzeichen)"))),
              std::string::npos) << Hint();
    auto* spin = para->lytBase->findChild<QAbstractSpinBox*>(QStringLiteral("spnbx_218169344"));
    ASSERT_TRUE(spin);
    // the window's group mark groups; its decimal mark before three digits reads two ways
    for (const QString& typed : {Local("1.000", "1,000"), Local("1,000", "1.000")}) {
        SCOPED_TRACE(FromQ(typed));
        const bool grouped = typed == Local("1.000", "1,000");
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QStringLiteral("600"));
        QTest::keyClick(spin, Qt::Key_Return);
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        SettleWindows(20);
        EXPECT_EQ(spin->text(), grouped ? QStringLiteral("1000") : QStringLiteral("600"));
        EXPECT_EQ(Doc(218169344u), grouped ? "1000" : "600");
        EXPECT_EQ(Hint().find("wird nicht übernommen"), std::string::npos) << "no key refused on the way: " << Hint();
        if (!grouped) {
            EXPECT_NE(Hint().find(FromQ(QStringLiteral("\"%1\" lässt sich zweifach lesen: als 1000 (Tausendertrennzeichen) "
                                                       "oder als 1 (Dezimalzeichen). Der Wert 600 bleibt.")
                                            .arg(typed))),
                      std::string::npos) << Hint();
        }
    }
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, Local("1.000", "1,000"));
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(218169344u), "1000");
}

// A refused entry names the rule it broke and shows the value that stays in the window's format:
// no number, no whole number, beyond the limits; a whole number too long for the field goes to
// the end it passed, as a long one within reach does.
TEST_P(HostedPara, ARefusedEntryNamesItsRuleAndTheKeptValueInTheWindowsFormat)
{
    struct Case {
        const char* Page;
        const char* Field;
        uint32_t ID;
        QString Typed;
        QString Shown;
        std::vector<QString> Told;
        const char* Stored;
    };
    const QString digits300(300, QLatin1Char('9'));
    const std::vector<Case> cases = {
        {"btnRundsteuer", "edt_301989888", 301989888u, "abc", Local("183,3", "183.3"),
         {"\"abc\" für Rundsteuerfrequenz ist keine Zahl", Local("wird auf den Wert 183,3 gesetzt", "wird auf den Wert 183.3 gesetzt")},
         "183.3"},
        {"btnRundsteuer", "edt_302055424", 302055424u, "0", Local("0,1", "0.1"),
         {"liegt im ungültigen Bereich", Local("Minimaler Wert: 0,1", "Minimaler Wert: 0.1"),
          Local("wird auf den Wert 0,1 gesetzt", "wird auf den Wert 0.1 gesetzt")},
         "0.1"},
        {"btnOszilloskopRekorder", "edt_268697600", 268697600u, Local("2,5", "2.5"), "10240",
         {Local("2,5 für Oszilloskop-Rekorder Abtastrate ist keine ganze Zahl",
                "2.5 für Oszilloskop-Rekorder Abtastrate ist keine ganze Zahl")},
         "10240"},
        {"btnOszilloskopRekorder", "edt_268697600", 268697600u, digits300, "102400",
         {"liegt im ungültigen Bereich", "wird auf den Wert 102400 gesetzt"}, "102400"},
        {"btnZeiteinstellungen", "edt_4261413659", 4261413659u, digits300, "65535",
         {"liegt im ungültigen Bereich", "wird auf den Wert 65535 gesetzt"}, "65535"},
        {"btnZeiteinstellungen", "edt_4261413660", 4261413660u, Local("2,5", "2.5"), "123",
         {"ist keine ganze Zahl", "wird auf den Wert 123 gesetzt"}, "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + FromQ(c.Typed.left(20)));
        Page(c.Page);
        QLineEdit* e = E(c.Field);
        ASSERT_TRUE(e);
        TypeReturn(e, c.Typed);
        EXPECT_EQ(e->text(), c.Shown);
        const std::string hint = Hint();
        for (const QString& part : c.Told) EXPECT_NE(hint.find(FromQ(part)), std::string::npos) << hint;
        EXPECT_EQ(Doc(c.ID), c.Stored);
        if (c.ID == 301989888u) Shot("Hosted_NoNumber");
    }
    EXPECT_TRUE(boxes.Texts.empty());
}

// The residual-current thresholds in mA: no number (empty, letters, a digit of another script) is
// answered as the currents in A are, by the default with the rule it broke; a pasted number with
// its line end is the number.
TEST_P(HostedPara, AnRCMThresholdThatIsNoNumberIsRefusedAndAPastedOneGoesAsShown)
{
    para->btnRCM->click();
    QLineEdit* warn = E("edt_335806464");  // 50 % of the primary 300 mA: 150 mA
    ASSERT_TRUE(warn);
    for (const QString& typed : {QString(), QStringLiteral("abc"), QString(QChar(0x0663))}) {
        SCOPED_TRACE(FromQ(typed));
        TypeReturn(warn, QStringLiteral("90"));
        ASSERT_EQ(Doc(335806464u), "30");
        TypeReturn(warn, typed);
        EXPECT_EQ(Doc(335806464u), "50") << "the default, not 1 mA";
        EXPECT_EQ(warn->text(), QStringLiteral("150"));
        const std::string hint = Hint();
        EXPECT_NE(hint.find(typed.isEmpty() ? "ist kein Wert eingegeben" : "ist keine Zahl"), std::string::npos) << hint;
        EXPECT_EQ(hint.find("Nachkommastellen"), std::string::npos) << hint;
    }
    QApplication::clipboard()->setText(QStringLiteral("120\n"));
    warn->setFocus();
    QTest::keyClick(warn, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(warn, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(warn, Qt::Key_Return);
    EXPECT_EQ(Doc(335806464u), "40");
    EXPECT_EQ(warn->text(), QStringLiteral("120"));
    EXPECT_EQ(Hint(), "");
}

// A voltage factor at its maximum leaves no secondary voltage the device holds: the click on
// "Senden" says in the hint line which value blocks the send, why, and from which fields.
TEST_P(HostedPara, ATransformerBlockThatCannotGoNamesItsFieldsInTheHintLine)
{
    TypeReturn(E("edtUL1"), QStringLiteral("1000000"));
    EXPECT_EQ(E("edtUL2")->text(), QStringLiteral("0"));
    para->btnSend->click();
    // The click decides within itself: a send that went would hold the wait cursor until the
    // device's answer (which comes through the event loop) and would have written the upload.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a send started";
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_FALSE(para->SentLocked());
    EXPECT_FALSE(boxes.Said("unplausibel")) << "no box that names no field";
    const std::string hint = Hint();
    EXPECT_NE(hint.find(FromQ(Local("Die sekundäre Nennspannung ergäbe sich zu 0,00046 V; das Gerät hält 50 bis 500 V",
                                    "Die sekundäre Nennspannung ergäbe sich zu 0.00046 V; das Gerät hält 50 bis 500 V"))),
              std::string::npos) << hint;
    EXPECT_NE(hint.find("Spannungswandlerfaktor, U L1 = 1000000"), std::string::npos) << hint;
    EXPECT_NE(hint.find("(primär [V]) = 230"), std::string::npos) << hint;
    Shot("Hosted_TransformerBlocked");
    // Back to a factor the block can take: the set goes.
    TypeReturn(E("edtUL1"), QStringLiteral("2"));
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(235470848u), "2");
}

// The note beside the transformer block follows a factor as it is typed, as it follows the
// nominal voltage: it says what a click on "Senden" would write now.
TEST_P(HostedPara, TheTransformerNoteFollowsAFactorWhileItIsTyped)
{
    const QString before = para->lblWandlerSend->text();
    EXPECT_NE(before.indexOf(QStringLiteral("Skalierung 100 %")), -1) << FromQ(before);
    Type(E("edtUL1"), Local("2,5", "2.5"));
    const QString typed = para->lblWandlerSend->text();
    EXPECT_NE(typed.indexOf(QStringLiteral("Skalierung 50 %")), -1) << FromQ(typed);
    EXPECT_NE(typed.indexOf(Local("184 V", "184 V")), -1) << FromQ(typed);
    Shot("Hosted_TransformerNote");
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(218300416u), "50");
    EXPECT_EQ(DeviceValue(235667456u), "184");
}

// Recorder lengths out of order are a warning of the send: nothing is said while typing, and the
// click on "Senden" shows it as information with an OK button.
TEST_P(HostedPara, InconsistentRecorderLengthsAreToldAtTheSendNotWhileTyping)
{
    para->btnOszilloskopRekorder->click();
    TypeReturn(E("edt_268435456"), QStringLiteral("10"));  // below the pre-history of 50 ms
    EXPECT_EQ(Hint(), "");
    EXPECT_TRUE(boxes.Texts.empty());
    ASSERT_TRUE(Send());
    EXPECT_TRUE(boxes.Said("Achtung: Die Eingabe der minimalen und maximalen Störschrieblänge"));
    EXPECT_EQ(DeviceValue(268435456u), "102");
}

// A length shown in ms and held in samples stays at the ms the field showed when the sample rate
// changes after it: the device gets the samples of those ms at the new rate; a length the new
// rate takes beyond its limit is taken at the limit and said, naming the field and the value.
TEST_P(HostedPara, ARecorderLengthKeepsItsMsWhenTheSampleRateChangesLater)
{
    para->btnOszilloskopRekorder->click();
    QLineEdit* pre = E("edt_268566528");
    QLineEdit* mn = E("edt_268435456");
    QLineEdit* mx = E("edt_268500992");
    QLineEdit* rate = E("edt_268697600");
    ASSERT_TRUE(pre && mn && mx && rate);
    TypeReturn(pre, QStringLiteral("40"));
    ASSERT_EQ(Doc(268566528u), "410");
    TypeReturn(rate, QStringLiteral("20480"));
    EXPECT_EQ(pre->text(), QStringLiteral("40"));
    EXPECT_EQ(mn->text(), QStringLiteral("100"));
    EXPECT_EQ(mx->text(), QStringLiteral("1000"));
    EXPECT_EQ(Hint(), "");
    EXPECT_EQ(Doc(268566528u), "819");
    EXPECT_EQ(Doc(268435456u), "2048");
    EXPECT_EQ(Doc(268500992u), "20480");
    // 40000 ms at 40960 per second are 1638400 samples, beyond 1048576: the maximum goes at its
    // limit (25600 ms), said when the rate changes.
    TypeReturn(mx, QStringLiteral("40000"));
    ASSERT_EQ(Doc(268500992u), "819200");
    TypeReturn(rate, QStringLiteral("40960"));
    EXPECT_EQ(Doc(268500992u), "1048576");
    EXPECT_EQ(mx->text(), QStringLiteral("25600"));
    const std::string hint = Hint();
    EXPECT_NE(hint.find("25600"), std::string::npos) << hint;
    EXPECT_NE(hint.find(para->FieldCaption(268500992u)), std::string::npos) << hint;
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(268697600u), "40960");
    EXPECT_EQ(DeviceValue(268566528u), "1638");
    EXPECT_EQ(DeviceValue(268435456u), "4096");
    EXPECT_EQ(DeviceValue(268500992u), "1048576");
}

// The residual current block shows currents in mA, held as IRN times the ratio and the thresholds
// in percent of that: a ratio changed later keeps the rated current shown (the device's IRN
// follows), and a rated current changed later keeps the thresholds' mA (their percent follows).
TEST_P(HostedPara, RCMCurrentsKeepTheirMilliAmpereWhenTheRatioOrTheRatedCurrentChanges)
{
    para->btnRCM->click();
    QLineEdit* ratio = E("edt_335609856");
    QLineEdit* warn = E("edt_335806464");
    ASSERT_TRUE(ratio && warn && para->edtBADPri);
    TypeReturn(warn, QStringLiteral("90"));
    ASSERT_EQ(Doc(335806464u), "30");
    TypeReturn(ratio, QStringLiteral("2"));
    EXPECT_EQ(para->edtBADPri->text(), QStringLiteral("300"));
    EXPECT_EQ(warn->text(), QStringLiteral("90"));
    EXPECT_EQ(Doc(335740928u), "0.15");
    EXPECT_EQ(Hint(), "");
    TypeReturn(para->edtBADPri, QStringLiteral("600"));
    EXPECT_EQ(warn->text(), QStringLiteral("90"));
    EXPECT_EQ(Doc(335806464u), "15");
    EXPECT_EQ(Hint(), "");
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(335609856u), "2");
    EXPECT_EQ(DeviceValue(335740928u), "0.3");
    EXPECT_EQ(DeviceValue(335806464u), "15");
}

// A text with two signs is no number in the DCF77 receiver's signed correction as in every other
// field: refused in place and named, never taken as -333.
TEST_P(HostedPara, TwoSignsAreNoNumberInTheSignedDCF77Correction)
{
    para->btnZeiteinstellungen->click();
    SettleWindows(50);
    auto* method = para->lytBase->findChild<QComboBox*>(QStringLiteral("CmbBox_4261413634"));
    ASSERT_TRUE(method);
    method->setCurrentIndex(1);
    SettleWindows(50);
    QLineEdit* corr = E("edt_4261413637");
    ASSERT_TRUE(corr);
    TypeReturn(corr, QStringLiteral("-5"));
    ASSERT_EQ(Doc(4261413637u), "-5");
    for (const char* typed : {"+-333", "++333", "-+333"}) {
        SCOPED_TRACE(typed);
        TypeReturn(corr, QString::fromLatin1(typed));
        EXPECT_NE(Doc(4261413637u), "-333");
        EXPECT_NE(Doc(4261413637u), "333");
        const std::string hint = Hint();
        EXPECT_NE(hint.find("ist keine Zahl"), std::string::npos) << hint;
        EXPECT_NE(hint.find(typed), std::string::npos) << hint;
        TypeReturn(corr, QStringLiteral("-5"));
    }
}

// The time page in the main window shows the fields of the chosen method: the set's NTP servers,
// the DCF77 receiver's fields, the manual clock.
TEST_P(HostedPara, TheTimePageShowsTheFieldsOfItsMethod)
{
    para->btnZeiteinstellungen->click();
    SettleWindows(50);
    auto* method = para->lytBase->findChild<QComboBox*>(QStringLiteral("CmbBox_4261413634"));
    ASSERT_TRUE(method);
    ASSERT_TRUE(para->ActiveTimeFrame());
    EXPECT_TRUE(para->ActiveTimeFrame()->isVisible());
    QLineEdit* server = E("edt_4261413655");
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isVisible());
    EXPECT_EQ(server->text(), QStringLiteral("192.168.1.1"));
    Shot("Hosted_TimeNTP");
    const struct {
        int Index;
        const char* Field;
    } methods[] = {{1, "edt_4261413636"}, {0, "edtDeviceTime"}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.Field);
        method->setCurrentIndex(m.Index);
        SettleWindows(50);
        ASSERT_TRUE(para->ActiveTimeFrame());
        QLineEdit* f = E(m.Field);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(server->isVisible());
    }
    Shot("Hosted_TimeManual");
}

// A set sent with other names renames the device: the tile, the status bar and the status window
// all show the names it now holds.
TEST_P(HostedPara, TheNamesSentAreTheNamesShownEverywhereAfterTheSend)
{
    TypeReturn(E("edt_4261413248"), QStringLiteral("Neuwerk"));
    TypeReturn(E("edt_4261413255"), QStringLiteral("FeldB"));
    ASSERT_TRUE(Send());
    TStation* tile = w->FStatList.at(0);
    EXPECT_EQ(tile->txtAnlage->text(), QStringLiteral("Neuwerk"));
    w->actCloseFrame->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm; }, 10000));
    w->FActivePanel = tile;
    w->actStatus->trigger();
    auto* status = qobject_cast<TfrmStatus*>(w->FFmxStatus);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WaitFor([&] { return !status->FFrameMain->edtAnlage->text().isEmpty(); }, 20000));
    EXPECT_EQ(status->FFrameMain->edtAnlage->text(), QStringLiteral("Neuwerk"));
    EXPECT_EQ(status->FFrameMain->edtFeld->text(), QStringLiteral("FeldB"));
    Shot("Hosted_StatusNames");
}

// The expert grid on a device without an ICD file: the IED name cannot change (the file must
// name the same IED); the hint line says so in German and what the user can do, at every try.
TEST_P(HostedPara, AnIEDNameWithoutAnICDFileIsRefusedInTheHintLineWithWhatHelps)
{
    para->cbbVisibility->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return para->TreeViewOpti->isVisible(); }, 5000));
    QTreeWidgetItem* net = nullptr;
    for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("Netzwerk")) net = *it;
    std::string items;
    for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it; ++it) items += FromQ((*it)->text(0)) + "|";
    ASSERT_TRUE(net) << items;
    para->TreeViewOpti->setCurrentItem(net);
    para->ClickTVI(net);
    int row = -1;
    for (int i = 0; i < para->FGrd->RowCount(); ++i)
        if (para->FGrd->Row(i).ID == CIedNameID) row = i;
    ASSERT_GE(row, 0);
    for (const char* name : {"NOVA77", "NOVA78"}) {
        SCOPED_TRACE(name);
        para->FGrd->SetValue(TNovaGrid::FColVal, row, name);
        SettleWindows(100);
        EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
        const std::string hint = Hint();
        EXPECT_NE(hint.find("Der IED-Name bleibt \"NOVA01\": zu diesem Gerät ist keine ICD-Datei geladen"),
                  std::string::npos) << hint;
        EXPECT_NE(hint.find("\"ICD Import\""), std::string::npos) << hint;
        EXPECT_EQ(Doc(CIedNameID), "NOVA01");
    }
    Shot("Hosted_IedName");
}

// A voltage factor at its maximum shows the others of its kind as the device would hold them (0),
// but takes nothing from the factors the user typed: mending the one factor gives the others
// back, in the fields and in what the send writes.
TEST_P(HostedPara, MendingAFactorAtItsMaximumGivesTheOtherFactorsBack)
{
    TypeReturn(E("edtUL3"), Local("1,5", "1.5"));
    TypeReturn(E("edtUL1"), QStringLiteral("1000000"));
    EXPECT_EQ(E("edtUL2")->text(), QStringLiteral("0"));
    EXPECT_NE(Hint().find("zeigt nun 0"), std::string::npos) << Hint();
    TypeReturn(E("edtUL1"), QStringLiteral("2"));
    EXPECT_EQ(E("edtUL2")->text(), QStringLiteral("1"));
    EXPECT_EQ(E("edtUL3")->text(), Local("1,5", "1.5"));
    EXPECT_EQ(E("edtUL4")->text(), QStringLiteral("1"));
    EXPECT_EQ(Hint().find("zeigt nun 0"), std::string::npos) << Hint();
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(235470848u), "2");        // the ratio: the largest factor
    EXPECT_EQ(DeviceValue(235601920u + 256), "0.5");  // U L2: 1 of 2
    EXPECT_EQ(DeviceValue(235601920u + 512), "0.75");
    EXPECT_EQ(DeviceValue(235601920u + 768), "0.5");
}

// A correction told stays told until the user acts on it: the view's rebuild of the pages
// (to "Expertenansicht" and back) leaves the hint and the corrected value as they were.
TEST_P(HostedPara, ACorrectionStaysToldAcrossTheViewsRebuild)
{
    Page("btnGrenzwerte");
    Type(E("edt_219152384"), QStringLiteral("999"));
    para->cbbVisibility->setFocus();  // leaving the field commits it, as the click on the box does
    SettleWindows(20);
    const std::string told = Hint();
    EXPECT_NE(told.find("wird auf den Wert 100 gesetzt"), std::string::npos) << told;
    para->cbbVisibility->setCurrentIndex(1);
    SettleWindows(50);
    para->cbbVisibility->setCurrentIndex(0);
    SettleWindows(50);
    Page("btnGrenzwerte");
    EXPECT_EQ(E("edt_219152384")->text(), QStringLiteral("100"));
    EXPECT_EQ(Hint(), told);
    Shot("Hosted_CorrectionAfterViews");
}

// Pastes the interval box cannot take (a tab inside, 10,000 digits) are refused whole at the commit,
// said with what was pasted (shortened, its tab named) and the value that stays; a trailing line end
// goes.
TEST_P(HostedPara, APasteTheIntervalBoxCannotTakeIsRefusedWithAMessage)
{
    auto* spin = para->lytBase->findChild<QAbstractSpinBox*>(QStringLiteral("spnbx_218169344"));
    ASSERT_TRUE(spin);
    const QString digits(10000, QLatin1Char('9'));
    // (a text the box shows until the commit refuses it, or one refused at the paste)
    const struct {
        QString Pasted;
        std::string Told;
    } cases[] = {
        {QStringLiteral("1\t2"), "Die Eingabe \"1<Tab>2\" wird verworfen. Der Wert 600 bleibt."},
        {digits, "Die Eingabe \"99999999999999999999… (10000 Zeichen)\" wird verworfen. Der Wert 600 bleibt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Told);
        Paste(spin, c.Pasted);
        QTest::keyClick(spin, Qt::Key_Return);
        const std::string hint = Hint();
        EXPECT_NE(hint.find(c.Told), std::string::npos) << hint.substr(0, 300);
        EXPECT_NE(hint.find("es sind nur ganze Zahlen von 1 bis 7200 zugelassen"), std::string::npos) << hint.substr(0, 300);
        EXPECT_EQ(spin->text(), QStringLiteral("600"));
        EXPECT_EQ(Doc(218169344u), "600");
    }
    Shot("Hosted_IntervalPasteRefused");
    Paste(spin, QStringLiteral("900\r\n"));
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(Doc(218169344u), "900");
}

// A name or an address pasted with its line end: the line end goes and the value is taken (the
// address the device held is not replaced by 0.0.0.0); a character a name cannot hold is told by
// that rule, not by a range of lengths.
TEST_P(HostedPara, APastedLineEndGoesAndANamesOwnRuleIsNamed)
{
    Paste(E("edt_4261413255"), QStringLiteral("Feld7\n"));
    QTest::keyClick(E("edt_4261413255"), Qt::Key_Return);
    EXPECT_EQ(Doc(4261413255u), "Feld7");
    EXPECT_EQ(E("edt_4261413255")->text(), QStringLiteral("Feld7"));
    EXPECT_EQ(Hint(), "");
    Paste(E("edt_4261413255"), QStringLiteral("Feld\t8"));
    QTest::keyClick(E("edt_4261413255"), Qt::Key_Return);
    const std::string hint = Hint();
    EXPECT_NE(hint.find("\"Feld<Tab>8\" für"), std::string::npos) << hint;
    EXPECT_NE(hint.find("enthält Zeichen, die das Gerät nicht hält"), std::string::npos) << hint;
    EXPECT_NE(hint.find("die Ziffern \"0\" bis \"9\""), std::string::npos) << hint;
    EXPECT_EQ(hint.find("Maximaler Wert"), std::string::npos) << hint;
    EXPECT_EQ(Doc(4261413255u), "Feld8");
    Page("btnZeiteinstellungen");
    for (const QString& pasted : {QStringLiteral("10.0.0.5\n"), QStringLiteral("10.0.0.6\r\n")}) {
        SCOPED_TRACE(FromQ(pasted.trimmed()));
        Paste(E("edt_4261413655"), pasted);
        QTest::keyClick(E("edt_4261413655"), Qt::Key_Return);
        EXPECT_EQ(Doc(4261413655u), FromQ(pasted.trimmed()));
        EXPECT_EQ(E("edt_4261413655")->text(), pasted.trimmed());
        EXPECT_EQ(Hint(), "");
    }
    ASSERT_TRUE(Send());
    EXPECT_EQ(DeviceValue(4261413655u), "10.0.0.6");
}

// 10,000 digits in a decimal field: the hint names the text by its start and length, wraps within
// the window and leaves "Senden" in sight; in the pre-history the text is a length beyond every
// limit, taken at the maximum with the range message, never 0 under a rule that is not why.
TEST_P(HostedPara, TenThousandDigitsAreNamedShortAndNeverBecomeZero)
{
    const QString digits(10000, QLatin1Char('9'));
    Page("btnRundsteuer");
    Paste(E("edt_301989888"), digits);
    QTest::keyClick(E("edt_301989888"), Qt::Key_Return);
    SettleWindows(50);
    std::string hint = Hint();
    EXPECT_EQ(hint.find(std::string(100, '9')), std::string::npos) << hint.substr(0, 300);
    EXPECT_NE(hint.find("liegt im ungültigen Bereich"), std::string::npos) << hint.substr(0, 300);
    EXPECT_EQ(Doc(301989888u), "3000");
    // in the main window's width, "Senden" where it was
    QWidget* top = para->btnSend->window();
    EXPECT_LE(para->lblParaHint->width(), top->width());
    const QRect send(para->btnSend->mapTo(top, QPoint(0, 0)), para->btnSend->size());
    EXPECT_TRUE(top->rect().contains(send)) << "Senden out of sight";
    EXPECT_TRUE(para->btnSend->isVisible());
    Shot("Hosted_LongDigits");
    Page("btnOszilloskopRekorder");
    Paste(E("edt_268566528"), digits);
    QTest::keyClick(E("edt_268566528"), Qt::Key_Return);
    hint = Hint();
    EXPECT_NE(Doc(268566528u), "0");
    EXPECT_EQ(Doc(268566528u), "1048576");
    EXPECT_NE(hint.find("liegt im ungültigen Bereich"), std::string::npos) << hint.substr(0, 300);
    EXPECT_EQ(hint.find(std::string(100, '9')), std::string::npos) << hint.substr(0, 300);
}

// Right after a send, the box that says it is done and the window's status bar name what the
// device now holds, as they do after "Reload".
TEST_P(HostedPara, TheBoxAndTheStatusBarAfterASendNameTheNewNames)
{
    auto* con = w->findChild<QLabel*>(QStringLiteral("lblCon"));
    ASSERT_TRUE(con);
    TypeReturn(E("edt_4261413248"), QStringLiteral("Neuwerk"));
    TypeReturn(E("edt_4261413255"), QStringLiteral("FeldB"));
    ASSERT_TRUE(Send());
    ASSERT_TRUE(WaitFor([&] { return boxes.Said("Übertragung abgeschlossen"); }, 5000))
        << (boxes.Texts.empty() ? std::string("no box") : boxes.Texts.back());
    std::string box;
    for (const std::string& t : boxes.Texts)
        if (t.find("Übertragung abgeschlossen") != std::string::npos) box = t;
    EXPECT_NE(box.find("Neuwerk FeldB"), std::string::npos) << box;
    EXPECT_NE(con->text().indexOf(QStringLiteral("Neuwerk FeldB")), -1) << FromQ(con->text());
    Shot("Hosted_NamesAfterSend");
}

// The note beside the names says what the names take: letters, digits, "_" and "-".
TEST_P(HostedPara, TheNameNoteNamesWhatIsTaken)
{
    QLineEdit* plant = E("edt_4261413248");
    ASSERT_TRUE(plant);
    plant->setFocus();
    TypeChar(plant, QChar(0xFC));  // "ü"
    auto* note = para->lytBase->findChild<QLabel*>(QStringLiteral("lblDesignationHint"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->property("mvShown").toBool());
    EXPECT_EQ(FromQ(note->text()),
              "Es sind nur die Zeichen \"a\" bis \"Z\", die Ziffern \"0\" bis \"9\" sowie \"_\" und \"-\" zugelassen.");
    TypeChar(plant, QLatin1Char('7'));
    EXPECT_TRUE(plant->text().endsWith(QLatin1Char('7'))) << "a digit is taken, as the note says";
}

// The expert grid reads a typed value by the same rules as the pages: "2.500" reads two ways and
// is refused with both readings, the row keeping its value; a grouped number goes.
TEST_P(HostedPara, TheExpertGridRefusesANumberThatReadsTwoWays)
{
    para->cbbVisibility->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return para->TreeViewOpti->isVisible(); }, 5000));
    int row = -1;
    for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it && row < 0; ++it) {
        para->TreeViewOpti->setCurrentItem(*it);
        para->ClickTVI(*it);
        for (int i = 0; i < para->FGrd->RowCount(); ++i)
            if (para->FGrd->Row(i).ID == 301989888u) row = i;
    }
    ASSERT_GE(row, 0);
    para->FGrd->SetValue(TNovaGrid::FColVal, row, FromQ(Local("2.500", "2,500")));
    SettleWindows(50);
    const std::string hint = Hint();
    EXPECT_NE(hint.find(FromQ(Local("lässt sich zweifach lesen: als 2500 (Tausendertrennzeichen) oder als 2,5",
                                    "lässt sich zweifach lesen: als 2500 (Tausendertrennzeichen) oder als 2.5"))),
              std::string::npos) << hint;
    EXPECT_EQ(Doc(301989888u), "183.3");
    para->FGrd->SetValue(TNovaGrid::FColVal, row, FromQ(Local("1.234,5", "1,234.5")));
    SettleWindows(50);
    EXPECT_EQ(Doc(301989888u), "1234.5");
    Shot("Hosted_GridTwoReadings");
}

// Every current threshold (in A on both recorder pages, in mA on the RCM page), every spin box and
// every expert-grid row of them takes a typed text as the window's reader reads it or refuses it
// whole (a spin box keeps its held value; a line field and a grid row take their default, said): a number beyond every limit ("1e400", "1e308", 10,000 digits) stays
// beyond every limit after the conversion into the percent the device holds, and goes as the limit
// with the range message, never as 0; "1e3" is one thousand; "0x10" and "5 V" are no number. A spin
// box never keeps a part of a text; the grid says a rounding as the pages do; a hint of 10,000
// digits leaves "Senden" in sight. What the device gets after "Senden" is what the window showed.
TEST_P(HostedPara, ANumberBeyondEveryLimitStaysBeyondItInEveryThresholdSpinBoxAndGridRow)
{
    const char sep = German() ? ',' : '.';
    const std::string digits(10000, '9');
    const std::vector<std::string> texts = {"0x10", "5 V", "1e3", "1e308", digits, "1e400"};
    const auto limit = [&](uint32_t id, const char* which) {
        return MyStrToFloatDef(GetNodeValue(FirstDescendant(para->Fxf().Find(id), which)), 0);
    };
    const auto held = [&](uint32_t id) { return MyStrToFloatDef(Doc(id), std::nan("")); };
    // A hint never widens the window, and "Senden" stays inside it.
    const int width = w->width();
    const auto sendInSight = [&](const std::string& what) {
        const QRect send(para->btnSend->mapTo(w.get(), QPoint(0, 0)), para->btnSend->size());
        EXPECT_TRUE(para->btnSend->isVisible() && w->rect().contains(send) && w->width() <= width)
            << what << ": \"Senden\" at " << send.x() << "," << send.y() << " in a window of width " << w->width()
            << " (" << width << " before)";
    };
    // A text into a line field of the pages, whose value the device holds in percent of `base`
    // (A or mA): the stored percent is the reader's number converted and held to the row's limits,
    // or (no number) the row's answer to no number, said; never a number nobody typed.
    const auto lineField = [&](QLineEdit* e, uint32_t id, double base, const std::string& text) {
        SCOPED_TRACE(FromQ(e->objectName()) + " \"" + text.substr(0, 12) + "\"");
        if (text.size() > 100)
            Paste(e, ToQ(text));
        else
            Type(e, ToQ(text));
        QTest::keyClick(e, Qt::Key_Return);
        SettleWindows(10);
        const std::string hint = Hint();
        EXPECT_EQ(hint.find("wird als 0 übernommen"), std::string::npos) << hint.substr(0, 400);
        const TTypedNumber r = ReadTypedNumber(text, sep, TTypedNumberKind::Decimal);
        const double lo = limit(id, "low"), hi = limit(id, "high"), now = held(id);
        if (!r.IsNumber()) {
            EXPECT_NE(hint.find("ist keine Zahl"), std::string::npos) << hint.substr(0, 400);
        } else {
            const double percent = r.Value / base * 100;  // beyond a double's range: beyond every limit
            const double want = std::isfinite(percent) ? std::clamp(percent, lo, hi) : percent > 0 ? hi : lo;
            EXPECT_NEAR(now, want, 1e-4 + 1e-5 * std::fabs(want)) << hint.substr(0, 400);
            if (want != percent) {
                EXPECT_NE(hint.find("liegt im ungültigen Bereich"), std::string::npos) << hint;
            }
        }
        // The field shows the value that goes.
        double shown = 0;
        EXPECT_TRUE(ReadTypedNumber(FromQ(e->text()), sep, shown)) << FromQ(e->text().left(40));
        EXPECT_NEAR(shown / base * 100, now, 1e-3 + 1e-4 * std::fabs(now)) << FromQ(e->text().left(40));
        sendInSight(FromQ(e->objectName()));
    };
    // A text into a spin box of whole numbers: the reader's whole number in the limits goes, any
    // other text is refused whole at the commit, the held value kept and named.
    const auto spinBox = [&](QSpinBox* intBox, QDoubleSpinBox* box, uint32_t id, const std::string& text) {
        QAbstractSpinBox* sb = intBox ? static_cast<QAbstractSpinBox*>(intBox) : box;
        SCOPED_TRACE(FromQ(sb->objectName()) + " \"" + text.substr(0, 12) + "\"");
        const auto value = [&] { return intBox ? double(intBox->value()) : box->value(); };
        const double before = value();
        sb->setFocus();
        QTest::keyClick(sb, Qt::Key_A, Qt::ControlModifier);
        if (text.size() > 100) {
            QApplication::clipboard()->setText(ToQ(text));
            QTest::keyClick(sb, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(sb, ToQ(text));
        }
        QTest::keyClick(sb, Qt::Key_Return);
        SettleWindows(10);
        const TTypedNumber r = ReadTypedNumber(text, sep, TTypedNumberKind::Whole);
        double lo = intBox ? intBox->minimum() : box->minimum(), hi = intBox ? intBox->maximum() : box->maximum();
        if (id) lo = std::max(lo, limit(id, "low")), hi = std::min(hi, limit(id, "high"));
        const bool takes = r.IsNumber() && r.Value == std::trunc(r.Value) && r.Value >= lo && r.Value <= hi;
        const std::string hint = Hint();
        EXPECT_EQ(value(), takes ? r.Value : before) << hint.substr(0, 400);
        if (id) {
            EXPECT_EQ(held(id), value());
        }
        if (!takes) {
            EXPECT_NE(hint.find(fmt::format("Der Wert {} bleibt.", before)), std::string::npos) << hint.substr(0, 400);
        }
        EXPECT_EQ(FromQ(sb->text()), fmt::format("{}", value()));
        sendInSight(FromQ(sb->objectName()));
    };

    const uint32_t currents[] = {253165568u, 253231104u, 253296640u, 253362176u, 253427712u};
    const uint32_t rcm[] = {335806464u, 335872000u, 336199680u};
    for (const std::string& text : texts) {
        // The recorders' current thresholds in A: percent of the nominal current.
        for (const auto& [button, prefix, amp] : {std::tuple{"btnOszilloskopRekorder", "edt_", "rbAmpOszi"},
                                                  std::tuple{"btnTRMSRekorder", "edt0_", "rbAmpTRMS"}}) {
            Page(button);
            auto* a = para->lytBase->findChild<QAbstractButton*>(QString::fromLatin1(amp));
            ASSERT_TRUE(a);
            a->click();
            ASSERT_GT(para->NennStrom(), 0);
            for (uint32_t id : currents)
                lineField(E(fmt::format("{}{}", prefix, id).c_str()), id, para->NennStrom(), text);
        }
        // The residual-current thresholds in mA: percent of the rated current the page shows.
        Page("btnRCM");
        double rated = 0;
        ASSERT_TRUE(ReadTypedNumber(FromQ(E("edtBADPri")->text()), sep, rated));
        for (uint32_t id : rcm) lineField(E(fmt::format("edt_{}", id).c_str()), id, rated, text);
        // The spin boxes: the recording interval, the harmonic order.
        Page("btnGrundeinstellungen");
        auto* interval = para->lytBase->findChild<QDoubleSpinBox*>(QStringLiteral("spnbx_218169344"));
        ASSERT_TRUE(interval);
        spinBox(nullptr, interval, 218169344u, "600");
        spinBox(nullptr, interval, 218169344u, text);
        Page("btnGrenzwerte");
        spinBox(para->spnboxHarm, nullptr, 0, "7");
        spinBox(para->spnboxHarm, nullptr, 0, text);
    }
    Shot("Hosted_BeyondEveryLimit");

    // The expert grid's rows of the same parameters, in the unit the device holds (percent, s).
    para->cbbVisibility->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return para->TreeViewOpti->isVisible(); }, 5000));
    std::vector<uint32_t> rows(std::begin(currents), std::end(currents));
    rows.insert(rows.end(), std::begin(rcm), std::end(rcm));
    rows.push_back(218169344u);
    // The tree's item that shows each row (walked once), and the row's place in its grid.
    std::map<uint32_t, std::pair<QTreeWidgetItem*, int>> places;
    for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it && places.size() < rows.size(); ++it) {
        para->TreeViewOpti->setCurrentItem(*it);
        para->ClickTVI(*it);
        for (int i = 0; i < para->FGrd->RowCount(); ++i)
            if (std::find(rows.begin(), rows.end(), para->FGrd->Row(i).ID) != rows.end())
                places.emplace(para->FGrd->Row(i).ID, std::pair{*it, i});
    }
    for (uint32_t id : rows) {
        ASSERT_TRUE(places.count(id)) << id;
        const auto [item, row] = places.at(id);
        if (para->TreeViewOpti->currentItem() != item) {
            para->TreeViewOpti->setCurrentItem(item);
            para->ClickTVI(item);
        }
        ASSERT_EQ(para->FGrd->Row(row).ID, id);
        const bool wholeRow = IsWholeNumberRow(para->FGrd->Row(row));
        const double lo = limit(id, "low"), hi = limit(id, "high");
        // Seven decimals within the limits: rounded to the five the device holds, and said.
        if (!wholeRow) {
            // (a small whole part: a float holds five decimals of it)
            const int whole = static_cast<int>(std::floor(lo)) + 1;
            const std::string seven = fmt::format("{}{}1234567", whole, sep);
            const std::string five = fmt::format("{}{}12346", whole, sep);
            para->FGrd->model()->setData(para->FGrd->model()->index(row, TNovaGrid::FColVal), ToQ(seven));
            SettleWindows(10);
            EXPECT_EQ(para->FGrd->CellText(TNovaGrid::FColVal, row), five);
            EXPECT_NE(Hint().find(fmt::format("Der eingegebene Wert {} für", seven)), std::string::npos) << Hint();
            EXPECT_NE(Hint().find("wird als " + five + " übernommen"), std::string::npos) << Hint();
        }
        for (const std::string& text : texts) {
            SCOPED_TRACE(fmt::format("grid row {} \"{}\"", id, text.substr(0, 12)));
            const double before = held(id);
            para->FGrd->model()->setData(para->FGrd->model()->index(row, TNovaGrid::FColVal), ToQ(text));
            SettleWindows(10);
            const std::string hint = Hint();
            const TTypedNumber r =
                ReadTypedNumber(text, sep, wholeRow ? TTypedNumberKind::Whole : TTypedNumberKind::Decimal);
            if (r.IsNumber()) {
                const double want = std::clamp(r.Value, lo, hi);
                EXPECT_NEAR(held(id), want, 1e-5 * std::max(1.0, std::fabs(want))) << hint.substr(0, 400);
                if (want != r.Value) {
                    EXPECT_NE(hint.find("ungültigen Bereich"), std::string::npos) << hint;
                }
            } else {
                // No number: the row takes its default (held to its limits), as a line field of
                // the pages does, and says so with the default in the window's format.
                const double def = std::clamp(TagFloat(para->FGrd->Row(row).RowDef), lo, hi);
                EXPECT_NEAR(held(id), def, 1e-5 * std::max(1.0, std::fabs(def))) << hint.substr(0, 400);
                if (def != before) {
                    EXPECT_NE(held(id), before) << "the held value stayed";
                }
                EXPECT_NE(hint.find("ist keine Zahl"), std::string::npos) << hint.substr(0, 400);
                EXPECT_NE(hint.find("wird auf den Wert " + FormatFloat5(def, sep) + " gesetzt"), std::string::npos)
                    << hint.substr(0, 400);
                EXPECT_EQ(para->FGrd->CellText(TNovaGrid::FColVal, row), FormatFloat5(def, sep));
            }
            EXPECT_EQ(hint.find("wird als 0 übernommen"), std::string::npos) << hint.substr(0, 400);
            double cell = 0;
            EXPECT_TRUE(ReadTypedNumber(para->FGrd->CellText(TNovaGrid::FColVal, row), sep, cell));
            EXPECT_NEAR(cell, held(id), 1e-5 * std::max(1.0, std::fabs(cell)));
            sendInSight("grid");
        }
    }
    Shot("Hosted_GridBeyondEveryLimit");
    // What the window holds is what the device gets: each row at its upper limit, "1e400" last.
    std::map<uint32_t, std::string> want;
    for (uint32_t id : rows) want[id] = Doc(id);
    para->cbbVisibility->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return para->tabMenuParamSettings->isVisible(); }, 5000));
    ASSERT_TRUE(Send());
    for (const auto& [id, text] : want) {
        EXPECT_NEAR(MyStrToFloatDef(DeviceValue(id), -1), MyStrToFloatDef(text, -2), 1e-5) << id;
        EXPECT_NEAR(MyStrToFloatDef(DeviceValue(id), -1), limit(id, "high"), 1e-5) << id;
    }
}

// A character the expert grid's editor drops as it is typed never leaves another number: a
// number row (decimal, whole, signed) takes a typed text as the same text handed whole, which the
// row's check reads as the window's reader does or refuses whole, naming the value that stays.
// A minus of another block ("\u22120,5", "\u20130,5", "\u221210"), a no-break space inside
// ("0,5\u00a05") and a unit ("5\u00b0") are no numbers there: never 0,5, 10, 0,55 or 5.
TEST_P(HostedPara, TheExpertGridTakesATypedTextAsTheSameTextHandedWhole)
{
    const QString minus = QString(QChar(0x2212)), dash = QString(QChar(0x2013)), nbsp = QString(QChar(0x00a0));
    const std::vector<QString> texts = {minus + Local("0,5", "0.5"), dash + Local("0,5", "0.5"),
                                        Local("0,5", "0.5") + nbsp + "5", QString::fromUtf8("5\u00b0"),
                                        minus + "10", QString::fromUtf8("10\u00b0C")};
    // Rundsteuerfrequenz (decimal), the DCF77 correction (signed whole), a current threshold in %.
    for (const uint32_t id : {301989888u, 4261413637u, 253165568u}) {
        const int row = GridRow(id);
        ASSERT_GE(row, 0) << id;
        const QString base = ToQ(para->FGrd->CellText(TNovaGrid::FColVal, row));
        for (const QString& text : texts) {
            SCOPED_TRACE(fmt::format("row {} \"{}\"", id, FromQ(text)));
            GridWhole(row, base);
            GridWhole(row, text);
            const std::string whole = Doc(id), wholeCell = para->FGrd->CellText(TNovaGrid::FColVal, row);
            GridWhole(row, base);
            ASSERT_EQ(para->FGrd->CellText(TNovaGrid::FColVal, row), FromQ(base));
            GridTyped(row, text);
            EXPECT_EQ(Doc(id), whole);
            EXPECT_EQ(para->FGrd->CellText(TNovaGrid::FColVal, row), wholeCell);
            const std::string hint = Hint();
            // Said whole, with the typed text and the value that goes, not one character at a time.
            EXPECT_EQ(hint.find("wird hier nicht angenommen"), std::string::npos) << hint;
            EXPECT_NE(hint.find("\"" + FromQ(text) + "\""), std::string::npos) << hint;
            EXPECT_NE(hint.find("ist keine Zahl"), std::string::npos) << hint;
            EXPECT_NE(hint.find(wholeCell + " gesetzt"), std::string::npos) << hint;
        }
    }
    // A name still loses such a character as it is typed, said at once.
    const int name = GridRow(4261413248u);
    ASSERT_GE(name, 0);
    GridTyped(name, QString::fromUtf8("Feld\u00b07"));
    EXPECT_EQ(Doc(4261413248u), "Feld7");
    EXPECT_NE(Hint().find("wird hier nicht angenommen"), std::string::npos) << Hint();
}

// The expert grid's messages name the value that stays or goes: a text that reads two ways names
// the row's value of the moment (changed in the grid before), and seven decimals on a current
// threshold in % name the value the device then gets.
TEST_P(HostedPara, TheExpertGridNamesTheValueThatStaysOrGoes)
{
    const int row = GridRow(301989888u);
    ASSERT_GE(row, 0);
    GridWhole(row, "150");
    ASSERT_EQ(Doc(301989888u), "150");
    GridWhole(row, Local("2.500", "2,500"));
    EXPECT_EQ(Doc(301989888u), "150");
    EXPECT_NE(Hint().find("Der Wert 150 bleibt."), std::string::npos) << Hint();
    const QString typed = Local("2,1234567", "2.1234567"), five = Local("2,12346", "2.12346");
    const uint32_t currents[] = {253165568u, 253231104u, 253296640u, 253362176u, 253427712u};
    for (uint32_t id : currents) {
        SCOPED_TRACE(id);
        const int r = GridRow(id);
        ASSERT_GE(r, 0);
        GridWhole(r, typed);
        EXPECT_NE(Hint().find(FromQ("wird als " + five + " übernommen")), std::string::npos) << Hint();
        EXPECT_EQ(Doc(id), "2.12346");
    }
    para->cbbVisibility->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return para->tabMenuParamSettings->isVisible(); }, 5000));
    ASSERT_TRUE(Send());
    for (uint32_t id : currents) EXPECT_EQ(DeviceValue(id), "2.12346") << id;
}

// A number the device's float holds only as 0 ("1e-320", below its smallest amount) is refused
// wherever a decimal is typed, the held value named, as "1e-400" is: never 0. The transformer
// factors and the nominal voltage, a decimal line field of a page, its expert-grid row.
TEST_P(HostedPara, ANumberTooSmallForTheDevicesFloatIsRefusedNeverZero)
{
    const std::string told = "ist kleiner als jeder Betrag außer 0, den das Gerät hält. Der Wert ";
    for (const char* name : {"edtUL1", "edtI2", "edtNennspannungLE"}) {
        for (const char* text : {"1e-320", "-1e-39"}) {
            SCOPED_TRACE(std::string(name) + " " + text);
            QLineEdit* e = E(name);
            ASSERT_TRUE(e);
            const QString before = e->text();
            TypeReturn(e, QString::fromLatin1(text));
            EXPECT_EQ(e->text(), before);
            EXPECT_NE(Hint().find(told + FromQ(before) + " bleibt."), std::string::npos) << Hint();
        }
    }
    Page("btnRundsteuer");
    QLineEdit* freq = E("edt_301989888");
    ASSERT_TRUE(freq);
    TypeReturn(freq, QStringLiteral("1e-320"));
    EXPECT_EQ(freq->text(), Local("183,3", "183.3"));
    EXPECT_EQ(Doc(301989888u), "183.3");
    EXPECT_NE(Hint().find(told + FromQ(Local("183,3", "183.3")) + " bleibt."), std::string::npos) << Hint();
    const int row = GridRow(301989888u);
    ASSERT_GE(row, 0);
    GridWhole(row, QStringLiteral("1e-320"));
    EXPECT_EQ(Doc(301989888u), "183.3");
    EXPECT_NE(Hint().find(told + FromQ(Local("183,3", "183.3")) + " bleibt."), std::string::npos) << Hint();
    para->cbbVisibility->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return para->tabMenuParamSettings->isVisible(); }, 5000));
    ASSERT_TRUE(Send());
    EXPECT_NE(MyStrToFloatDef(DeviceValue(235601920u), 0), 0);  // U L1's factor
    EXPECT_EQ(DeviceValue(301989888u), "183.3");
}

// A spin box that puts its held value back over a text it cannot take says so on every way the
// text can go, as on Return: an arrow key, PageUp and PageDown, the wheel, its step buttons'
// step (the context menu's "Step up" is the same step). The value held stays and is named.
TEST_P(HostedPara, ASpinBoxStepOverATextItCannotTakeSaysWhatStays)
{
    struct Form {
        const char* Name;
        std::function<void(QAbstractSpinBox*)> Step;
    };
    const auto key = [](Qt::Key k) { return [k](QAbstractSpinBox* b) { QTest::keyClick(b, k); }; };
    const auto wheel = [](int dy) {
        return [dy](QAbstractSpinBox* b) {
            const QPointF at(b->width() / 2.0, b->height() / 2.0);
            QWheelEvent e(at, b->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(b, &e);
        };
    };
    const std::vector<Form> forms = {
        {"Up", key(Qt::Key_Up)},          {"Down", key(Qt::Key_Down)},  {"PageUp", key(Qt::Key_PageUp)},
        {"PageDown", key(Qt::Key_PageDown)}, {"wheel up", wheel(120)}, {"wheel down", wheel(-120)},
        {"step button", [](QAbstractSpinBox* b) { b->stepUp(); }}};
    Page("btnGrundeinstellungen");
    auto* interval = para->lytBase->findChild<QAbstractSpinBox*>(QStringLiteral("spnbx_218169344"));
    ASSERT_TRUE(interval);
    for (QAbstractSpinBox* box : {interval, static_cast<QAbstractSpinBox*>(para->spnboxHarm)}) {
        if (box == para->spnboxHarm) Page("btnGrenzwerte");
        for (const Form& f : forms) {
            for (const QString& text : {QStringLiteral("1e"), QStringLiteral("abc"), Local("2,5", "2.5")}) {
                SCOPED_TRACE(FromQ(box->objectName()) + " " + f.Name + " \"" + FromQ(text) + "\"");
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, QStringLiteral("7"));
                QTest::keyClick(box, Qt::Key_Return);
                const QString held = box->text();
                para->HideHint();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, text);
                f.Step(box);
                SettleWindows(10);
                EXPECT_EQ(box->text(), held);
                const std::string hint = Hint();
                EXPECT_NE(hint.find("\"" + FromQ(text) + "\" wird verworfen. Der Wert " + FromQ(held) + " bleibt."),
                          std::string::npos) << hint;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locale, HostedPara, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "German" : "C"; });
