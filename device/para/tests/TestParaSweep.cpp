// The rule of the parameter window's values, case by case: a value is taken as shown, or refused
// or corrected in place with a message that shows the value that goes, and the device holds what
// the page shows. (The sweep of every field, typed where users type, runs through the main window:
// app/tests/sweep.)
#include "ParaWindowFixture.h"

#include "ParaHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <fmt/format.h>

using namespace mv;
using namespace mv::paratest;

// ---------------------------------------------------------------------------------------------
// The rule's cases one by one: each value is taken as shown, or corrected in place with a message
// that shows the value that goes, and the device holds what the page shows.

namespace {

struct ParaValueRule : ParaWindow {
    // The value the simulator holds for the ID.
    std::string DeviceValue(uint32_t id)
    {
        pugi::xml_document dev;
        EXPECT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
        return GetNodeValue(dev, fmt::format("//*[@id='{}']/value", id).c_str());
    }
    size_t toldMark = 0;
    // What the window said since the last time asked: its hint line and any box.
    std::vector<std::string> Told()
    {
        std::vector<std::string> told = TakeBoxes(false);
        for (size_t i = toldMark; i < log.size(); ++i)
            if (log[i].find("Para hint: ") != std::string::npos) told.push_back(log[i]);
        toldMark = log.size();
        return told;
    }
    // Typed key by key and committed with Return; the messages said meanwhile.
    std::vector<std::string> TypeReturn(const char* name, const QString& text)
    {
        Told();
        QLineEdit* e = W<QLineEdit>(name);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &release);
        }
        QTest::keyClick(e, Qt::Key_Return);
        return Told();
    }
    void Page(const char* button)
    {
        W<QToolButton>(button)->click();
        Told();
    }
};

} // namespace

TEST_F(ParaValueRule, CurrentThresholdsInAmpereAnswerWhatIsNoNumberAsInPercent)
{
    Open(0);
    Page("btnOszilloskopRekorder");
    ASSERT_TRUE(W<QRadioButton>("rbAmpOszi")->isChecked());
    for (const char* typed : {"", "abc", "\xD9\xA5"}) {
        SCOPED_TRACE(typed);
        Enter("edt_253165568", "3");
        const auto told = TypeReturn("edt_253165568", QString::fromUtf8(typed));
        // The default of 50 % at a nominal current of 5 A, as the field and the message show.
        EXPECT_EQ(Text("edt_253165568"), "2,5");
        EXPECT_EQ(Text("edt0_253165568"), "2,5") << "the other page's field follows";
        EXPECT_TRUE(Contains(told, "Der Parameter wird auf den Wert 2,5 gesetzt")) << (told.empty() ? "" : told[0]);
        EXPECT_EQ(DocValue(253165568u), "50");
    }
}

TEST_F(ParaValueRule, RecorderLengthsInMsAreWholeNumbersClampedOrShownAsTheDeviceHoldsThem)
{
    struct Case {
        const char* Field;
        uint32_t ID;
        const char* Typed;
        const char* Shown;    // what the field shows and what goes
        const char* Stored;   // in the device's unit
        const char* Told;     // a part of the message
    };
    const std::string digits(300, '9');
    const Case cases[] = {
        // oscilloscope: samples at 10240 per second
        {"edt_268566528", 268566528u, "2,5", "50", "512", "wird auf den Wert 50 gesetzt"},
        {"edt_268566528", 268566528u, "", "50", "512", "wird auf den Wert 50 gesetzt"},
        {"edt_268566528", 268566528u, "abc", "50", "512", "wird auf den Wert 50 gesetzt"},
        {"edt_268566528", 268566528u, "\xD9\xA5", "50", "512", "wird auf den Wert 50 gesetzt"},
        {"edt_268500992", 268500992u, digits.c_str(), "102400", "1048576",
         "wird auf den Wert 102400 gesetzt"},
        // TRMS: half periods of 50 Hz, 10 ms each
        {"edt_285212672", 285212672u, "-1", "0", "0", "wird auf den Wert 0 gesetzt"},
        {"edt_285212672", 285212672u, "505", "500", "50", "wird als 500 übernommen"},
        {"edt_285278208", 285278208u, "1005", "1000", "100", "wird als 1000 übernommen"},
        {"edt_285278208", 285278208u, "10005", "10000", "1000", "wird als 10000 übernommen"},
        {"edt_285343744", 285343744u, "99999999999", "1000000", "100000", "wird auf den Wert 1000000 gesetzt"},
    };
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " \"" + c.Typed + "\"");
        Page(std::string(c.Field) < "edt_27" ? "btnOszilloskopRekorder" : "btnTRMSRekorder");
        const auto told = TypeReturn(c.Field, QString::fromUtf8(c.Typed));
        EXPECT_EQ(Text(c.Field), c.Shown);
        EXPECT_EQ(DocValue(c.ID), c.Stored);
        EXPECT_TRUE(Contains(told, c.Told)) << (told.empty() ? "no message" : told.back());
        if (std::string(c.Typed) == "505") Shot("para_value_as_kept");
    }
    // What the last ones showed is what the device takes and a new window shows.
    log.clear();
    toldMark = 0;
    Send();
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
    EXPECT_EQ(DeviceValue(285278208u), "1000");
    EXPECT_EQ(DeviceValue(285343744u), "100000");
    TakeBoxes(false);
    f.reset();
    OpenWindow(0);
    EXPECT_EQ(Text("edt_285278208"), "10000");
    EXPECT_EQ(Text("edt_285343744"), "1000000");
    EXPECT_EQ(Text("edt_268500992"), "102400");
}

TEST_F(ParaValueRule, MoreThanFiveDecimalsShowTheFiveThatGo)
{
    Open(0);
    struct Case {
        const char* Button;
        const char* Field;
        uint32_t ID;
        const char* Typed;
        const char* Shown;
        const char* Stored;
    };
    const Case cases[] = {
        {"btnRundsteuer", "edt_302055424", 302055424u, "2,1234567", "2,12346", "2.12346"},
        {"btnGrenzwerte", "edt_219152384", 219152384u, "10.0000049", "10", "10"},
        // 2,12346 A of 5 A nominal: the percent of the shown current, not of the typed one
        {"btnOszilloskopRekorder", "edt_253165568", 253165568u, "2,1234567", "2,12346", "42.4692"},
        {"btnRCM", "edt_336265216", 336265216u, "0,1234567", "0,12346", "0.12346"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        Page(c.Button);
        const auto told = TypeReturn(c.Field, QString::fromUtf8(c.Typed));
        EXPECT_EQ(Text(c.Field), c.Shown);
        EXPECT_EQ(DocValue(c.ID), c.Stored);
        EXPECT_TRUE(Contains(told, std::string("wird als ") + c.Shown + " übernommen"))
            << (told.empty() ? "no message" : told.back());
    }
    // The transformer factors, which the page keeps apart from the device's form.
    Page("btnGrundeinstellungen");
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f.get());
    // A text the box cannot read is refused whole at the commit, never key by key ("12a" is not 12).
    const std::string interval = DocValue(218169344u);
    QTest::mouseClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::LeftButton);
    QTest::keyClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::Key_A, Qt::ControlModifier);
    Told();
    QTest::keyClicks(W<QDoubleSpinBox>("spnbx_218169344"), QStringLiteral("12a"));
    const auto typingTold = Told();
    EXPECT_TRUE(typingTold.empty()) << "a key refused on its own: " << typingTold.back();
    QTest::keyClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::Key_Return);
    Shot("para_spin_refused_whole");
    const auto keyTold = Told();
    EXPECT_TRUE(Contains(keyTold, "Die Eingabe \"12a\" wird verworfen. Der Wert " + interval + " bleibt."))
        << (keyTold.empty() ? "no message" : keyTold.back());
    EXPECT_EQ(DocValue(218169344u), interval);
    const auto told = TypeReturn("edtI1", QStringLiteral("2,1234567"));
    EXPECT_EQ(Text("edtI1"), "2,12346");
    EXPECT_TRUE(Contains(told, "wird als 2,12346 übernommen")) << (told.empty() ? "no message" : told.back());
}

// Typed the user's way: the factor and then the click on "Senden", without Return.
TEST_F(ParaValueRule, ATransformerFactorBeyondTheFloatRangeNeverGoesAsZero)
{
    const std::string digits(300, '9');
    for (const char* typed : {"1e39", digits.c_str(), "abc"}) {
        SCOPED_TRACE(typed);
        Open(0);
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        QLineEdit* e = W<QLineEdit>("edtUL1");
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QString::fromLatin1(typed));
        log.clear();
        toldMark = 0;
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        test::SettleWindows(50);
        EXPECT_FALSE(Logged("Sending Para")) << "the correction is seen before anything goes";
        const auto told = Told();
        EXPECT_NE(Text("edtUL1"), "0");
        EXPECT_TRUE(Contains(told, Text("edtUL1"))) << (told.empty() ? "no message" : told.back());
        // Sent now as shown, or refused whole: never the factor 0.
        log.clear();
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        test::SettleWindows(300);
        TakeBoxes(false);
        EXPECT_NE(DeviceValue(235470848u), "0");
        EXPECT_NE(DeviceValue(235601920u), "0");
        f.reset();
        sim.reset();
    }
}

// A value that the check corrects when the click on "Senden" commits it stops the send: the user
// sees the correction first, and the next click sends what the page shows.
TEST_F(ParaValueRule, ACorrectionAtTheClickOnSendenStopsTheSend)
{
    struct Case {
        const char* Button;
        int Method;  // the time source to show, -1 none
        const char* Field;
        uint32_t ID;
        const char* Typed;
        const char* Shown;
        const char* Stored;
    };
    const std::string longName(40, 'A'), kept(32, 'A');
    const Case cases[] = {
        {"btnZeiteinstellungen", 7, "edt_4261413659", 4261413659u, "0", "1", "1"},
        {"btnZeiteinstellungen", 7, "edt_4261413660", 4261413660u, "70000", "65535", "65535"},
        {"btnZeiteinstellungen", 7, "edt_4261413655", 4261413655u, "10,0,0,5", "0.0.0.0", "0.0.0.0"},
        {"btnOszilloskopRekorder", -1, "edt_268697600", 268697600u, "99", "1024", "1024"},
        // at the sample rate of 1024 the case before sent: the default of 1024 samples is 1 s
        {"btnOszilloskopRekorder", -1, "edt_268435456", 268435456u, "abc", "1000", "1024"},
        {"btnTRMSRekorder", -1, "edt_285278208", 285278208u, "1005", "1000", "100"},
        {"btnGrundeinstellungen", -1, "edt_4261413256", 4261413256u, longName.c_str(), kept.c_str(), kept.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        Open(0);
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        Page(c.Button);
        if (c.Method >= 0) W<QComboBox>("CmbBox_4261413634")->setCurrentIndex(c.Method);
        QLineEdit* e = W<QLineEdit>(c.Field);
        ASSERT_NE(e, nullptr);
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QString::fromLatin1(c.Typed));
        log.clear();
        toldMark = 0;
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        test::SettleWindows(50);
        EXPECT_FALSE(Logged("Sending Para")) << "stopped by the correction";
        const auto told = Told();
        EXPECT_FALSE(told.empty());
        EXPECT_EQ(Text(c.Field), c.Shown);
        EXPECT_EQ(DocValue(c.ID), c.Stored);
        log.clear();
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 10000));
        TakeBoxes(false);
        EXPECT_EQ(DeviceValue(c.ID), c.Stored);
        f.reset();
        sim.reset();
    }
}

// What the field shows after an undo is what goes: the harmonic limit of order 5 (held 6) typed
// 4 and committed, then taken back with Ctrl+Z and sent with the click on "Senden".
TEST_F(ParaValueRule, AnUndoAfterACommitSendsWhatTheFieldShows)
{
    Open(0);
    Page("btnGrenzwerte");
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    W<QSpinBox>("spnboxHarm")->setValue(5);
    QLineEdit* e = W<QLineEdit>("edtharmonicLimit");
    const std::string held = Text("edtharmonicLimit");
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QStringLiteral("4"));
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text("edtharmonicLimit"), held);
    log.clear();
    QTest::mouseClick(f->btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 10000));
    TakeBoxes(false);
    f.reset();
    OpenWindow(0);
    Page("btnGrenzwerte");
    W<QSpinBox>("spnboxHarm")->setValue(5);
    EXPECT_EQ(Text("edtharmonicLimit"), held);
}

// The interval box reads the whole text as a reader of the window reads it, or refuses it whole: a
// point in "2.5" is no group mark of 25 in a German window, "1e3" is one thousand; a pasted text
// with a line end inside is refused, one with the line end at its end is taken without it. Left by Return and by the click on "Senden".
TEST_F(ParaValueRule, TheIntervalBoxRefusesWhatItWouldReadOtherwiseThanShown)
{
    struct Case {
        const char* Text;
        bool Paste;
        const char* Shown;
    };
    // (no Shown: refused, the value held stays)
    // "1e3" is one thousand, never the 13 its digits leave; "0x10" and "5 V" are no number at all.
    const Case cases[] = {{"2.5", false, nullptr},  {"9\n00", true, nullptr}, {"900\n", true, "900"},
                          {"1.200", false, "1200"}, {"1e3", false, "1000"},   {"0x10", false, nullptr},
                          {"5 V", false, nullptr}};
    for (const bool byReturn : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Text) + (byReturn ? " Return" : " Senden"));
            Open(0);
            f->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
            auto* spin = W<QDoubleSpinBox>("spnbx_218169344");
            const std::string held = spin->text().toStdString();
            const std::string shown = c.Shown ? c.Shown : held;
            QTest::mouseClick(spin, Qt::LeftButton);
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            if (c.Paste) {
                QApplication::clipboard()->setText(QString::fromLatin1(c.Text));
                QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(spin, QString::fromLatin1(c.Text));
            }
            log.clear();
            toldMark = 0;
            if (byReturn)
                QTest::keyClick(spin, Qt::Key_Return);
            else
                QTest::mouseClick(f->btnSend, Qt::LeftButton);
            const auto told = Told();
            EXPECT_EQ(spin->text().toStdString(), shown);
            if (!c.Shown) {
                EXPECT_TRUE(Contains(told, "Der Wert " + held + " bleibt")) << (told.empty() ? "no message" : told.back());
            }
            if (!Logged("Sending Para")) QTest::mouseClick(f->btnSend, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 10000));
            TakeBoxes(false);
            EXPECT_EQ(DeviceValue(218169344u), shown);
            f.reset();
            sim.reset();
        }
    }
}
