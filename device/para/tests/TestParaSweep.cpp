// Every field of the parameter window's basic view, typed as a user types: a table of values per
// field (a normal value, each end of the range and one past it, decimals with comma and point,
// empty, letters, 300 digits, a non-ASCII digit, more than five decimals), committed by Return or
// by leaving the field with a click (the last one by the click on "Senden"), sent to the
// simulator and read back in a window opened anew. Each case ends as taken as shown, or refused
// or corrected in place with a message that shows the value that goes; nothing else.
#include "ParaWindowFixture.h"

#include "ParaHelper.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace mv;
using namespace mv::paratest;

namespace {

enum TSweepKind { skNumber, skWhole, skText, skIp };

struct TSweepRange {
    TSweepKind Kind = skNumber;
    double Lo = 0, Hi = 1000;
};

struct TSweepCase {
    std::string Pass, Field, Column, Commit, Typed, Before, Shown, Final, Sent, Message, Outcome;
    bool InPlace = false;
};

constexpr int CSweepColumnCount = 12;
const char* const CSweepColumns[CSweepColumnCount] = {
    "normal", "min", "max", "below", "above", "comma", "point", "empty", "abc", "300 digits", "non-ASCII digit",
    "seven decimals"};

// A number as a German user writes it: comma, at most five decimals.
std::string SweepNum(double v)
{
    std::string s = fmt::format("{:.5f}", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Both texts read as the same number (comma or point), or are the same text.
bool SweepSame(const std::string& a, const std::string& b)
{
    double x = 0, y = 0;
    const bool nx = ParseFloatText(a, ',', x) || ParseFloatText(a, '.', x);
    const bool ny = ParseFloatText(b, ',', y) || ParseFloatText(b, '.', y);
    if (nx && ny) return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    return QString::fromStdString(a).trimmed() == QString::fromStdString(b).trimmed();
}

// The message names the value: as written, or as the same number written otherwise.
bool SweepNames(const std::string& message, const std::string& value)
{
    if (value.empty()) return true;
    if (message.find(value) != std::string::npos) return true;
    std::string other = value;
    for (char& c : other) c = c == ',' ? '.' : c == '.' ? ',' : c;
    return message.find(other) != std::string::npos;
}

struct TSweepPass {
    const char* Name;
    const char* Button;
    int TimeMethod;                               // -1: the page has no time source frames
    std::function<bool(const QString&)> Takes;    // the fields of the page this pass types
};

struct ParaSweep : ParaWindow {
    std::vector<TSweepCase> cases;
    void Run(int pass, int column);
    size_t logMark = 0;

    std::string DocText(uint32_t id, const char* what)
    {
        return GetNodeValue(FirstDescendant(f->Fxf().Find(id), what));
    }
    double DocNum(uint32_t id) { return MyStrToFloatDef(DocText(id, "value"), 0); }

    static uint32_t FieldID(const QWidget* w)
    {
        const QString n = w->objectName();
        const int p = n.indexOf(QLatin1Char('_'));
        return p < 0 ? w->property("Tag").toUInt() : n.mid(p + 1).toUInt();
    }

    // The field's range in the unit it shows, from the set as it stands now.
    TSweepRange Range(QWidget* w)
    {
        const QString n = w->objectName();
        if (n.startsWith(QLatin1String("edtUL")) || n.startsWith(QLatin1String("edtI")))
            return {skNumber, 0.001, 1000000};
        if (n.startsWith(QLatin1String("edtNennspannung"))) {
            const double sec = DocNum(235667456u) * DocNum(235470848u);
            return {skNumber, sec * 0.5, sec * 2};
        }
        if (n == QLatin1String("edtBADPri")) return {skNumber, 6 * DocNum(335609856u), 30000 * DocNum(335609856u)};
        const uint32_t id = FieldID(w);
        const pugi::xml_node el = f->Fxf().Find(id);
        if (!el) return {};
        const std::string type = DocText(id, "type");
        const double lo = MyStrToFloatDef(DocText(id, "low"), 0), hi = MyStrToFloatDef(DocText(id, "high"), 1000);
        if (type == "Text") return {skText, lo, hi};
        if (type == "ip-address") return {skIp, 0, 0};
        double k = 1;
        if (id >= 253165568u && id <= 253427712u && W<QRadioButton>("rbAmpOszi")->isChecked())
            k = DocNum(235536384u) * DocNum(235732992u) / 100;
        else if (id == 268435456u || id == 268500992u || id == 268566528u)
            k = 1000 / DocNum(268697600u);
        else if (id == 285212672u || id == 285278208u || id == 285343744u)
            k = 1000 / (2 * DocNum(218103808u));
        else if (id == 335806464u || id == 335872000u || id == 336199680u)
            k = MyStrToFloatDef(Text("edtBADPri"), 0) / 100;
        const bool ms = id == 268435456u || id == 268500992u || id == 268566528u || id == 285212672u ||
                        id == 285278208u || id == 285343744u;
        return {type != "Float" || ms ? skWhole : skNumber, std::ceil(lo * k * 1e5) / 1e5,
                std::floor(hi * k * 1e5) / 1e5};
    }

    static std::string Value(const TSweepRange& r, int column)
    {
        if (r.Kind == skText) {
            const int lo = static_cast<int>(r.Lo), hi = static_cast<int>(r.Hi);
            switch (column) {
            case 0: return "Sweep";
            case 1: return std::string(static_cast<size_t>(lo), 'Z');
            case 2: return std::string(static_cast<size_t>(hi), 'A');
            case 3: return std::string(static_cast<size_t>(std::max(lo - 1, 0)), 'Y');
            case 4: return std::string(static_cast<size_t>(hi + 1), 'B');
            default: break;
            }
        } else if (r.Kind == skIp) {
            switch (column) {
            case 0: return "10.0.0.5";
            case 1: return "0.0.0.0";
            case 2: return "255.255.255.255";
            case 3: return "-1.0.0.0";
            case 4: return "256.0.0.0";
            case 5: return "10,0,0,5";
            case 6: return "10.5";
            default: break;
            }
        }
        double normal = r.Lo + (r.Hi - r.Lo) / 3;
        normal = r.Hi - r.Lo >= 10 ? std::round(normal) : std::round(normal * 10) / 10;
        const std::string whole = fmt::format("{}", static_cast<long long>(std::floor(normal)));
        switch (column) {
        case 0: return SweepNum(normal);
        case 1: return SweepNum(r.Lo);
        case 2: return SweepNum(r.Hi);
        case 3: return SweepNum(r.Lo - 1);
        case 4: return SweepNum(r.Hi + 1);
        case 5: return whole + ",5";
        case 6: return whole + ".5";
        case 7: return "";
        case 8: return "abc";
        case 9: return std::string(300, '9');
        // A digit of another script; one the test fonts have, so that no font fallback is looked up
        // (fontconfig keeps what a failed lookup found, which the leak check reports).
        case 10: return "\xD9\xA5";  // ARABIC-INDIC DIGIT FIVE
        default: return whole + ",1234567";
        }
    }

    static QLineEdit* LineOf(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
        return w->findChild<QLineEdit*>();
    }


    void Activate()
    {
        if (QApplication::activeWindow() == f.get()) return;
        f->activateWindow();
        (void)QTest::qWaitForWindowActive(f.get(), 1000);
    }

    // What the user was told since the mark: boxes, messages, hints beside the fields, tooltips.
    std::string Told(bool& inPlace)
    {
        QTest::qWait(1);
        std::string told;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w)) {
                told += b->text().toStdString() + "\n";
                delete b;
            }
        for (size_t i = logMark; i < log.size(); ++i)
            if (log[i].find("Show Message") != std::string::npos || log[i].find("Para hint") != std::string::npos)
                told += log[i] + "\n";
        logMark = log.size();
        inPlace = false;
        // A key refused as it is typed: the field itself shows what stays.
        if (QLabel* l = W<QLabel>("lblDesignationHint"); l && l->isVisible() && !l->text().isEmpty()) {
            told += l->text().toStdString() + "\n";
            inPlace = true;
        }
        if (QToolTip::isVisible()) {
            told += QToolTip::text().toStdString() + "\n";
            inPlace = true;
            QToolTip::hideText();
        }
        Activate();
        return told;
    }

    std::vector<QWidget*> Fields(const TSweepPass& pass)
    {
        std::vector<QWidget*> out;
        QWidget* page = f->tabMenuParamSettings->currentWidget();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || !pass.Takes(w->objectName())) continue;
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                if (e->isReadOnly() || qobject_cast<QAbstractSpinBox*>(e->parentWidget())) continue;
                out.push_back(e);
            } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
                if (s->isReadOnly() || s->objectName() == QLatin1String("spnboxHarm")) continue;
                out.push_back(s);
            }
        }
        return out;
    }

    static std::string Shown(QWidget* w) { return LineOf(w)->text().toStdString(); }

    void ToPage(const TSweepPass& pass)
    {
        Activate();
        QTest::mouseClick(W<QToolButton>(pass.Button), Qt::LeftButton);
        TakeBoxes(false);
        if (pass.TimeMethod >= 0) {
            auto* method = W<QComboBox>("CmbBox_4261413634");
            ASSERT_NE(method, nullptr);
            method->setCurrentIndex(pass.TimeMethod);
        }
        QTest::qWait(5);
    }

    // One column of the table typed into every field of the pass, sent, and read back.
    void Column(const TSweepPass& pass, int column)
    {
        // The window the last column was read back in takes this column.
        if (!f) {
            OpenWindow(0);
            ToPage(pass);
        }
        const std::vector<QWidget*> fields = Fields(pass);
        ASSERT_FALSE(fields.empty()) << pass.Name;
        std::vector<TSweepCase> now;
        logMark = log.size();
        const auto finish = [&](size_t i) {
            bool inPlace = false;
            now[i].Message += Told(inPlace);
            now[i].InPlace = now[i].InPlace || inPlace;
            now[i].Shown = Shown(fields[i]);
        };
        for (size_t i = 0; i < fields.size(); ++i) {
            QWidget* w = fields[i];
            TSweepCase c;
            c.Pass = pass.Name;
            c.Field = w->objectName().toStdString();
            c.Column = CSweepColumns[column];
            c.Typed = Value(Range(w), column);
            c.Before = Shown(w);
            // Return on every other field; the rest is left by the click into the next field
            // (the last one by the click on "Senden").
            const bool byReturn = (i + static_cast<size_t>(column)) % 2 == 0;
            c.Commit = byReturn ? "Return" : i + 1 < fields.size() ? "click" : "Senden";
            now.push_back(c);
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
            if (i > 0 && now[i - 1].Commit == "click") finish(i - 1);
            // The keys go where a user's go: to the field that has the focus (a spin box hands
            // them on to its edit).
            QWidget* keys = w;
            keys->setFocus();
            QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            if (c.Typed.empty())
                QTest::keyClick(keys, Qt::Key_Delete);
            else
                mv::test::TypeKeys(keys, QString::fromStdString(c.Typed));
            // What was said while typing (a refused key) belongs to this case.
            bool inPlace = false;
            now[i].Message += Told(inPlace);
            now[i].InPlace = inPlace;
            if (byReturn) {
                QTest::keyClick(keys, Qt::Key_Return);
                finish(i);
            }
        }
        // The click on "Senden"; a send that the click's own correction stopped is clicked again.
        log.clear();
        logMark = 0;
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        if (now.back().Commit == "Senden") finish(now.size() - 1);
        std::string sendTold;
        if (!Logged("Sending Para")) {
            bool inPlace = false;
            sendTold = Told(inPlace);
            log.clear();
            logMark = 0;
            QTest::mouseClick(f->btnSend, Qt::LeftButton);
        }
        for (size_t i = 0; i < fields.size(); ++i) now[i].Final = Shown(fields[i]);
        const bool sent =
            Logged("Sending Para") && QTest::qWaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 5000);
        if (!sent) {
            bool inPlace = false;
            sendTold += Told(inPlace);
        }
        TakeBoxes(false);
        f.reset();
        OpenWindow(0);
        ToPage(pass);
        const std::vector<QWidget*> again = Fields(pass);
        ASSERT_EQ(again.size(), fields.size()) << pass.Name;
        for (size_t i = 0; i < again.size(); ++i) now[i].Sent = Shown(again[i]);
        for (TSweepCase& c : now) {
            if (!sent) {
                // The send as a whole was stopped: said, and nothing went.
                c.Outcome = sendTold.empty() ? "FAULT: the send was stopped without a word" : "refused";
                c.Message += sendTold;
                continue;
            }
            if (!SweepSame(c.Final, c.Sent)) {
                c.Outcome = "FAULT: the page showed \"" + c.Final + "\", the device holds \"" + c.Sent + "\"";
            } else if (SweepSame(c.Typed, c.Shown)) {
                c.Outcome = "taken";
            } else if (c.Message.empty()) {
                c.Outcome = "FAULT: shown as \"" + c.Shown + "\" without a word";
            } else if (!c.InPlace && !SweepNames(c.Message, c.Shown)) {
                c.Outcome = "FAULT: the message does not show the value \"" + c.Shown + "\" that goes";
            } else {
                c.Outcome = SweepSame(c.Shown, c.Before) ? "refused" : "corrected";
            }
        }
        cases.insert(cases.end(), now.begin(), now.end());
    }
};

// The fields of one page as the passes split them: the transformer factors of each kind apart, so
// that a factor the nominal voltage cannot follow stops only its own kind's send.
bool SweepFactorU(const QString& n) { return n.startsWith(QLatin1String("edtUL")); }
bool SweepFactorI(const QString& n) { return n.startsWith(QLatin1String("edtI")) && n.size() == 5; }

} // namespace

namespace {

const TSweepPass CSweepPasses[] = {
    {"Grundeinstellungen", "btnGrundeinstellungen", -1,
     [](const QString& n) { return !SweepFactorU(n) && !SweepFactorI(n); }},
    {"Spannungswandlerfaktor", "btnGrundeinstellungen", -1, SweepFactorU},
    {"Stromwandlerfaktor", "btnGrundeinstellungen", -1, SweepFactorI},
    {"Grenzwerte", "btnGrenzwerte", -1, [](const QString&) { return true; }},
    {"Oszilloskop Rekorder", "btnOszilloskopRekorder", -1, [](const QString&) { return true; }},
    {"TRMS Rekorder", "btnTRMSRekorder", -1, [](const QString&) { return true; }},
    {"Rundsteuer", "btnRundsteuer", -1, [](const QString&) { return true; }},
    {"Zeit NTP", "btnZeiteinstellungen", 7, [](const QString&) { return true; }},
    {"Zeit DCF77", "btnZeiteinstellungen", 1, [](const QString&) { return true; }},
    {"RCM", "btnRCM", -1, [](const QString&) { return true; }},
};

} // namespace

// One column of the table on one page's fields: typed, sent, read back, and each case judged.
void ParaSweep::Run(int pass, int column)
{
    const TSweepPass& p = CSweepPasses[pass];
    SCOPED_TRACE(std::string(p.Name) + " / " + CSweepColumns[column]);
    Open(0);
    ToPage(p);
    ASSERT_NO_FATAL_FAILURE(Column(p, column));
    f.reset();

    std::map<std::string, int> outcome;
    int faults = 0;
    std::string report, table;
    for (const TSweepCase& c : cases) {
        const bool fault = c.Outcome.rfind("FAULT", 0) == 0;
        ++outcome[fault ? "fault" : c.Outcome];
        if (fault) {
            ++faults;
            const std::string typed =
                c.Typed.size() > 40 ? c.Typed.substr(0, 12) + "...(" + std::to_string(c.Typed.size()) + ")" : c.Typed;
            report += fmt::format("{} {} [{}, {}] typed \"{}\": {}\n", c.Pass, c.Field, c.Column, c.Commit, typed,
                                  c.Outcome);
        }
        table += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", c.Pass, c.Field, c.Column, c.Commit,
                             c.Typed.substr(0, 40), c.Shown.substr(0, 40), c.Final.substr(0, 40), c.Sent.substr(0, 40),
                             c.Outcome, QString::fromStdString(c.Message).simplified().left(200).toStdString());
    }
    // The column's table, for the reader of a failure.
    const fs::path dir = fs::path("test-artifacts") / "para_sweep";
    fs::create_directories(dir);
    test::PutFile(dir / fmt::format("{:02}_{:02}.tsv", pass, column), table);
    std::printf("sweep %s / %s: %zu cases, %d taken, %d corrected, %d refused, %d faults\n", p.Name,
                CSweepColumns[column], cases.size(), outcome["taken"], outcome["corrected"], outcome["refused"], faults);
    EXPECT_EQ(faults, 0) << report;
}

// A suite per page (so that the pages run beside each other), a case per column of the table.
#define MV_SWEEP_PAGE(Suite, pass)                                                                     \
    using Suite = ParaSweep;                                                                           \
    TEST_F(Suite, Normal) { Run(pass, 0); }                                                            \
    TEST_F(Suite, Min) { Run(pass, 1); }                                                               \
    TEST_F(Suite, Max) { Run(pass, 2); }                                                               \
    TEST_F(Suite, BelowMin) { Run(pass, 3); }                                                          \
    TEST_F(Suite, AboveMax) { Run(pass, 4); }                                                          \
    TEST_F(Suite, DecimalComma) { Run(pass, 5); }                                                      \
    TEST_F(Suite, DecimalPoint) { Run(pass, 6); }                                                      \
    TEST_F(Suite, Empty) { Run(pass, 7); }                                                             \
    TEST_F(Suite, Letters) { Run(pass, 8); }                                                           \
    TEST_F(Suite, ThreeHundredDigits) { Run(pass, 9); }                                                \
    TEST_F(Suite, NonAsciiDigit) { Run(pass, 10); }                                                    \
    TEST_F(Suite, SevenDecimals) { Run(pass, 11); }

MV_SWEEP_PAGE(ParaSweepGrund, 0)
MV_SWEEP_PAGE(ParaSweepUFactors, 1)
MV_SWEEP_PAGE(ParaSweepIFactors, 2)
MV_SWEEP_PAGE(ParaSweepGrenzwerte, 3)
MV_SWEEP_PAGE(ParaSweepOszi, 4)
MV_SWEEP_PAGE(ParaSweepTRMS, 5)
MV_SWEEP_PAGE(ParaSweepRundsteuer, 6)
MV_SWEEP_PAGE(ParaSweepTimeNTP, 7)
MV_SWEEP_PAGE(ParaSweepTimeDCF77, 8)
MV_SWEEP_PAGE(ParaSweepRCM, 9)

#undef MV_SWEEP_PAGE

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
        {"btnOszilloskopRekorder", "edt_253165568", 253165568u, "2,1234567", "2,12346", "42.46913"},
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
    QTest::mouseClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::LeftButton);
    QTest::keyClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(W<QDoubleSpinBox>("spnbx_218169344"), QStringLiteral("12a"));
    Shot("para_spin_refused_key");
    const auto keyTold = Told();
    EXPECT_TRUE(Contains(keyTold, "Das Zeichen \"a\" wird nicht übernommen; das Feld zeigt 12."))
        << (keyTold.empty() ? "no message" : keyTold.back());
    QTest::keyClick(W<QDoubleSpinBox>("spnbx_218169344"), Qt::Key_Return);
    EXPECT_EQ(DocValue(218169344u), "12");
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
        QTest::qWait(50);
        EXPECT_FALSE(Logged("Sending Para")) << "the correction is seen before anything goes";
        const auto told = Told();
        EXPECT_NE(Text("edtUL1"), "0");
        EXPECT_TRUE(Contains(told, Text("edtUL1"))) << (told.empty() ? "no message" : told.back());
        // Sent now as shown, or refused whole: never the factor 0.
        log.clear();
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        QTest::qWait(300);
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
        QTest::qWait(50);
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
