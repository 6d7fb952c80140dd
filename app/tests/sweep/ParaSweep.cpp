// Every field of the parameter window's basic view, typed where users type: the main window with a
// station on the simulator, the parameter window opened from the tile. A table of values per field
// (a normal value, each end of the range and one past it, decimals with comma and point, empty,
// letters, 300 digits, a non-ASCII digit, more than five decimals, spaces around, a sign, an
// exponent, group marks, a minus zero, a lone decimal mark at either end, pastes with and without a
// line end, an undo after a commit), each field left its own way: Return, Tab, a click into the next
// field, the click on "Senden", "Home", the main window's close box. A page's fields take one column
// in one pass, sent once and read back in a window opened anew from the tile. Each case ends as
// taken as shown, or refused or corrected in place with a message that shows the value that goes;
// an edit is never dropped without the question. The window runs in a German and in a C locale.
#include "DevSim.h"
#include "FrmMain.h"
#include "LiteStation.h"
#include "LiteTestApp.h"
#include "NovaPara.h"
#include "ParaHelper.h"
#include "CredStore.h"
#include "DPAPIunit.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

enum TSweepKind { skNumber, skWhole, skText, skIp };

struct TSweepRange {
    TSweepKind Kind = skNumber;
    double Lo = 0, Hi = 1000;
};

struct TSweepCase {
    std::string Pass, Field, Column, Commit, Typed, Before, AtCommit, Shown, Final, Sent, Message, Outcome;
    bool InPlace = false;
    bool Asked = false;   // the question before the window closes
    bool Closed = false;  // the window closed at this case's commit
};

// The columns of the table: the values typed (or pasted) into every field of a page.
enum TSweepColumn {
    scNormal, scMin, scMax, scBelow, scAbove, scComma, scPoint, scEmpty, scLetters, scDigits, scNonAscii,
    scSevenDecimals, scSpaces, scPlus, scExponent, scGroupPoint, scGroupComma, scMinusZero, scLeadingMark,
    scTrailingMark, scOtherMark, scPaste, scPasteLineEnd, scPasteLineEndInside, scUndo, scUndoOtherWay, scColumnCount
};
const char* const CSweepColumns[scColumnCount] = {
    "normal", "min", "max", "below", "above", "comma", "point", "empty", "abc", "300 digits", "non-ASCII digit",
    "seven decimals", "spaces around", "+5", "1e2", "1.000", "1,000", "-0", ",5", "5,", "2.5 or 2,5 (the other mark)",
    "paste", "paste with a line end", "paste with a line end inside", "Ctrl+Z after a commit",
    "Ctrl+Z after a commit (the next way)"};

bool IsPaste(int column) { return column == scPaste || column == scPasteLineEnd || column == scPasteLineEndInside; }

// The ways a field is left.
const char* const CWayReturn = "Return";
const char* const CWayTab = "Tab";
const char* const CWayClick = "click";
const char* const CWaySend = "Senden";
const char* const CWayHome = "Home";
const char* const CWayCloseBox = "close box";

struct TSweepPass {
    const char* Name;
    const char* Button;
    int TimeMethod;                               // -1: the page has no time source frames
    std::function<bool(const QString&)> Takes;    // the fields of the page this pass types
};

// The fields of one page as the passes split them: the transformer factors of each kind apart, so
// that a factor the nominal voltage cannot follow stops only its own kind's send.
bool SweepFactorU(const QString& n) { return n.startsWith(QLatin1String("edtUL")); }
bool SweepFactorI(const QString& n) { return n.startsWith(QLatin1String("edtI")) && n.size() == 5; }
bool SweepAll(const QString&) { return true; }

const TSweepPass CSweepPasses[] = {
    {"Grundeinstellungen", "btnGrundeinstellungen", -1,
     [](const QString& n) { return !SweepFactorU(n) && !SweepFactorI(n); }},
    {"Spannungswandlerfaktor", "btnGrundeinstellungen", -1, SweepFactorU},
    {"Stromwandlerfaktor", "btnGrundeinstellungen", -1, SweepFactorI},
    {"Grenzwerte", "btnGrenzwerte", -1, SweepAll},
    {"Oszilloskop Rekorder", "btnOszilloskopRekorder", -1, SweepAll},
    {"TRMS Rekorder", "btnTRMSRekorder", -1, SweepAll},
    {"Rundsteuer", "btnRundsteuer", -1, SweepAll},
    {"Zeit NTP", "btnZeiteinstellungen", 7, SweepAll},
    {"Zeit DCF77", "btnZeiteinstellungen", 1, SweepAll},
    {"RCM", "btnRCM", -1, SweepAll},
};

// Answers every message box as soon as it shows (the modal ones from inside their own loop): a
// question with `answer`, anything else with its only button; the texts are kept.
struct TBoxAnswer {
    std::vector<std::string> Texts;
    int Questions = 0;
    QString Answer;
    QTimer Timer;
    explicit TBoxAnswer(QString answer) : Answer(std::move(answer))
    {
        Timer.setInterval(10);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    QAbstractButton* pick = nullptr;
                    for (QAbstractButton* k : b->buttons()) {
                        if (k->text() == Answer) pick = k;
                        if (!pick && b->buttons().size() == 1) pick = k;
                    }
                    // A question this answerer has no answer for is left to another.
                    if (!pick) continue;
                    Texts.push_back(FromQ(b->text()));
                    if (b->buttons().size() > 1) ++Questions;
                    pick->click();
                }
        });
        Timer.start();
    }
};

struct ParaSweepHosted : ::testing::Test {
    TempDir tmp{"parasweep"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFrmMain> w;
    TFormPara* f = nullptr;  // the parameter window the main window hosts now
    std::vector<std::string> log;
    size_t logMark = 0;
    std::vector<TSweepCase> cases;
    char decimal = ',';

    void SetUp() override
    {
        LiteTestApp();
        SetProtectKeyFile(tmp / "protect.key");
        SetCredentialFile(tmp / "credentials.dat");
    }
    void TearDown() override
    {
        {
            TBoxAnswer yes(QStringLiteral("Ja"));
            w.reset();
        }
        sim.reset();
        QLocale::setDefault(QLocale::c());
        SetCredentialFile("");
        SetProtectKeyFile("");
    }

    // The main window on a station of the simulator, in the locale given.
    void Start(const QLocale& locale)
    {
        QLocale::setDefault(locale);
        decimal = locale.decimalPoint().isEmpty() ? ',' : locale.decimalPoint().at(0).toLatin1();
        fs::create_directories(tmp.dir / "device");
        PutFile(tmp.dir / "device" / "setup.xml", devsim::DemoSetupXml());
        fs::create_directories(tmp.dir / "prog/INI");
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / "device").string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        w = test::Start(tmp, Station("21001234", "127.0.0.1", std::to_string(sim->Port())));
        ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 20000));
    }
    static inline bool shot = false;  // one picture of the hosted window per program

    void Activate()
    {
        if (QApplication::activeWindow() == w.get()) return;
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w.get(), 1000);
    }

    // The tile's parameter button, and the set read from the device.
    void OpenPara()
    {
        f = nullptr;
        Activate();
        QTest::mouseClick(w->FStatList.at(0)->lytPara, Qt::LeftButton);
        f = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
        ASSERT_TRUE(f);
        ASSERT_TRUE(WaitFor([&] {
            return f == w->FFmxParaFrm && !f->Fxf().Empty() && f->PanelBack->isEnabled() && w->tbcMenu->isEnabled() &&
                   w->Fworkcount == 0;
        }, 20000)) << Slurp(w->FLogFileName);
        if (!shot) {
            QTest::qWait(100);
            SaveScreenshot(*w, QStringLiteral("ParaSweepHosted"));
            shot = true;
        }
        // What the window logs goes on into the run log as before.
        auto host = f->OnLogCallBack;
        f->OnLogCallBack = [this, host](TSender s, const std::string& text) {
            log.push_back(text);
            if (host) host(s, text);
        };
        Activate();
    }

    bool Logged(const std::string& needle) const
    {
        for (const auto& l : log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    template <class T> T* W(const char* name) const { return f->lytBase->findChild<T*>(QString::fromLatin1(name)); }

    static bool NoBox()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) return false;
        return true;
    }

    // The window closed through the main window's way back and the tile page back, with whatever
    // question there is answered "Ja".
    void ClosePara()
    {
        TBoxAnswer yes(QStringLiteral("Ja"));
        // A box still open (the send's answer) is answered first.
        QTest::qWait(20);
        (void)WaitFor(NoBox, 2000);
        Activate();
        (void)WaitFor([&] { return w->actCloseFrame->isEnabled() && w->Fworkcount == 0; }, 5000);
        w->actCloseFrame->trigger();
        ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000)) << [&] {
            // What the main window and the parameter window said meanwhile, for the reader.
            std::string out;
            std::istringstream in(Slurp(w->FLogFileName));
            for (std::string l; std::getline(in, l);)
                if (l.find("Main:") != std::string::npos || l.find("Para hint") != std::string::npos ||
                    l.find("Show Message") != std::string::npos)
                    out += l + "\n";
            for (const std::string& t : yes.Texts) out += "box: " + t + "\n";
            return out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        }();
        f = nullptr;
    }

    std::string DocText(uint32_t id, const char* what)
    {
        return GetNodeValue(FirstDescendant(f->Fxf().Find(id), what));
    }
    double DocNum(uint32_t id) { return MyStrToFloatDef(DocText(id, "value"), 0); }

    static uint32_t FieldID(const QWidget* e)
    {
        const QString n = e->objectName();
        const int p = n.indexOf(QLatin1Char('_'));
        return p < 0 ? e->property("Tag").toUInt() : n.mid(p + 1).toUInt();
    }

    // A number as the window's user writes it: the window's decimal mark, at most five decimals.
    std::string Num(double v) const
    {
        std::string s = fmt::format("{:.5f}", v);
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        if (s == "-0") s = "0";
        for (char& c : s)
            if (c == '.') c = decimal;
        return s;
    }

    // The number a reader of the window reads in a text (group marks included), if it is one.
    bool Read(const std::string& text, double& v) const
    {
        bool ok = false;
        v = QLocale().toDouble(QString::fromStdString(text).trimmed(), &ok);
        return ok;
    }

    // Both texts read as the same number in the window's locale (where a text is no number there,
    // with either decimal mark), or are the same text.
    bool Same(const std::string& a, const std::string& b) const
    {
        double x = 0, y = 0;
        const auto near = [&] { return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)}); };
        if (Read(a, x) && Read(b, y)) return near();
        const auto either = [](const std::string& t, double& v) {
            return ParseFloatText(t, ',', v) || ParseFloatText(t, '.', v);
        };
        if (either(a, x) && either(b, y)) return near();
        return QString::fromStdString(a).trimmed() == QString::fromStdString(b).trimmed();
    }

    // The message names the value: as written, or as the same number written otherwise.
    bool Names(const std::string& message, const std::string& value) const
    {
        if (value.empty()) return true;
        if (message.find(value) != std::string::npos) return true;
        std::string other = value;
        for (char& c : other) c = c == ',' ? '.' : c == '.' ? ',' : c;
        return message.find(other) != std::string::npos;
    }

    // The field's range in the unit it shows, from the set as it stands now.
    TSweepRange Range(QWidget* e)
    {
        const QString n = e->objectName();
        if (n.startsWith(QLatin1String("edtUL")) || n.startsWith(QLatin1String("edtI"))) return {skNumber, 0.001, 1000000};
        if (n.startsWith(QLatin1String("edtNennspannung"))) {
            const double sec = DocNum(235667456u) * DocNum(235470848u);
            return {skNumber, sec * 0.5, sec * 2};
        }
        if (n == QLatin1String("edtBADPri")) return {skNumber, 6 * DocNum(335609856u), 30000 * DocNum(335609856u)};
        const uint32_t id = FieldID(e);
        const pugi::xml_node el = f->Fxf().Find(id);
        if (!el) return {};
        const std::string type = DocText(id, "type");
        const double lo = MyStrToFloatDef(DocText(id, "low"), 0), hi = MyStrToFloatDef(DocText(id, "high"), 1000);
        if (type == "Text") return {skText, lo, hi};
        if (type == "ip-address") return {skIp, 0, 0};
        double k = 1;
        auto* amp = W<QAbstractButton>("rbAmpOszi");
        if (id >= 253165568u && id <= 253427712u && amp && amp->isChecked())
            k = DocNum(235536384u) * DocNum(235732992u) / 100;
        else if (id == 268435456u || id == 268500992u || id == 268566528u)
            k = 1000 / DocNum(268697600u);
        else if (id == 285212672u || id == 285278208u || id == 285343744u)
            k = 1000 / (2 * DocNum(218103808u));
        else if (id == 335806464u || id == 335872000u || id == 336199680u)
            k = MyStrToFloatDef(FromQ(W<QLineEdit>("edtBADPri")->text()), 0) / 100;
        const bool ms = id == 268435456u || id == 268500992u || id == 268566528u || id == 285212672u ||
                        id == 285278208u || id == 285343744u;
        return {type != "Float" || ms ? skWhole : skNumber, std::ceil(lo * k * 1e5) / 1e5,
                std::floor(hi * k * 1e5) / 1e5};
    }

    std::string Value(const TSweepRange& r, int column) const
    {
        if (r.Kind == skText) {
            const int lo = static_cast<int>(r.Lo), hi = static_cast<int>(r.Hi);
            switch (column) {
            case scNormal: return "Sweep";
            case scMin: return std::string(static_cast<size_t>(lo), 'Z');
            case scMax: return std::string(static_cast<size_t>(hi), 'A');
            case scBelow: return std::string(static_cast<size_t>(std::max(lo - 1, 0)), 'Y');
            case scAbove: return std::string(static_cast<size_t>(hi + 1), 'B');
            case scSpaces: return " Sweep ";
            case scPaste: return "Sweep";
            case scPasteLineEnd: return "Sweep\n";
            case scPasteLineEndInside: return "Sw\neep";
            default: break;
            }
        } else if (r.Kind == skIp) {
            switch (column) {
            case scNormal: return "10.0.0.5";
            case scMin: return "0.0.0.0";
            case scMax: return "255.255.255.255";
            case scBelow: return "-1.0.0.0";
            case scAbove: return "256.0.0.0";
            case scComma: return "10,0,0,5";
            case scPoint: return "10.5";
            case scSpaces: return " 10.0.0.5 ";
            case scPaste: return "10.0.0.5";
            case scPasteLineEnd: return "10.0.0.5\n";
            case scPasteLineEndInside: return "10.0.\n0.5";
            default: break;
            }
        }
        double normal = r.Lo + (r.Hi - r.Lo) / 3;
        normal = r.Hi - r.Lo >= 10 ? std::round(normal) : std::round(normal * 10) / 10;
        const std::string whole = fmt::format("{}", static_cast<long long>(std::floor(normal)));
        const std::string n = Num(normal);
        switch (column) {
        case scNormal: return n;
        case scMin: return Num(r.Lo);
        case scMax: return Num(r.Hi);
        case scBelow: return Num(r.Lo - 1);
        case scAbove: return Num(r.Hi + 1);
        case scComma: return whole + ",5";
        case scPoint: return whole + ".5";
        case scEmpty: return "";
        case scLetters: return "abc";
        case scDigits: return std::string(300, '9');
        // A digit of another script; one the test fonts have, so that no font fallback is looked up
        // (fontconfig keeps what a failed lookup found, which the leak check reports).
        case scNonAscii: return "\xD9\xA5";  // ARABIC-INDIC DIGIT FIVE
        case scSevenDecimals: return whole + decimal + "1234567";
        case scSpaces: return " " + n + " ";
        case scPlus: return "+" + whole;
        case scExponent: return "1e2";
        case scGroupPoint: return "1.000";
        case scGroupComma: return "1,000";
        case scMinusZero: return "-0";
        case scLeadingMark: return std::string(1, decimal) + "5";
        case scTrailingMark: return whole + decimal;
        // The mark that is not the window's decimal mark, in a small number: a reader takes it for
        // a misplaced group mark.
        case scOtherMark: return std::string("2") + (decimal == ',' ? '.' : ',') + "5";
        case scPaste: return n;
        case scPasteLineEnd: return n + "\n";
        case scPasteLineEndInside: return n.size() > 1 ? n.substr(0, 1) + "\n" + n.substr(1) : n + "\n0";
        default: return n;  // scUndo*: the value typed and committed before the undo
        }
    }

    static QLineEdit* LineOf(QWidget* e)
    {
        if (auto* le = qobject_cast<QLineEdit*>(e)) return le;
        return e->findChild<QLineEdit*>();
    }
    static std::string Shown(QWidget* e) { return LineOf(e)->text().toStdString(); }

    // What the user was told since the mark: boxes, messages, hints beside the fields, tooltips.
    std::string Told(bool& inPlace)
    {
        QTest::qWait(1);
        std::string told;
        // A box is closed as its button closes it: the main window counts the boxes open.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible()) {
                told += b->text().toStdString() + "\n";
                if (b->buttons().size() == 1)
                    b->buttons().front()->click();
                else
                    b->done(QMessageBox::Cancel);
            }
        for (size_t i = logMark; i < log.size(); ++i)
            if (log[i].find("Show Message") != std::string::npos || log[i].find("Para hint") != std::string::npos)
                told += log[i] + "\n";
        logMark = log.size();
        // A key refused as it is typed: the field shows what stays.
        inPlace = told.find("wird nicht übernommen") != std::string::npos;
        if (f) {
            if (QLabel* l = W<QLabel>("lblDesignationHint"); l && l->isVisible() && !l->text().isEmpty()) {
                told += l->text().toStdString() + "\n";
                inPlace = true;
            }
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
        for (QWidget* e : page->findChildren<QWidget*>()) {
            if (!e->isVisible() || !e->isEnabled() || !pass.Takes(e->objectName())) continue;
            if (auto* le = qobject_cast<QLineEdit*>(e)) {
                if (le->isReadOnly() || qobject_cast<QAbstractSpinBox*>(le->parentWidget())) continue;
                out.push_back(le);
            } else if (auto* s = qobject_cast<QAbstractSpinBox*>(e)) {
                if (s->isReadOnly() || s->objectName() == QLatin1String("spnboxHarm")) continue;
                out.push_back(s);
            }
        }
        return out;
    }

    void ToPage(const TSweepPass& pass)
    {
        Activate();
        auto* button = W<QToolButton>(pass.Button);
        ASSERT_TRUE(button) << pass.Button;
        QTest::mouseClick(button, Qt::LeftButton);
        if (pass.TimeMethod >= 0) {
            auto* method = W<QComboBox>("CmbBox_4261413634");
            ASSERT_NE(method, nullptr);
            method->setCurrentIndex(pass.TimeMethod);
        }
        QTest::qWait(5);
        bool inPlace = false;
        (void)Told(inPlace);
    }

    // Types (or pastes) the case's text into the field that has the focus.
    void Enter(QWidget* keys, const std::string& text, bool paste)
    {
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) {
            QTest::keyClick(keys, Qt::Key_Delete);
        } else if (paste) {
            QApplication::clipboard()->setText(QString::fromStdString(text));
            QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
        } else {
            TypeKeys(keys, QString::fromStdString(text));
        }
    }

    // "Home" or the close box over the window with the case's edit in it: the question is answered
    // "Nein", which keeps the window and the edit.
    void LeaveByClosing(TSweepCase& c, bool home)
    {
        (void)WaitFor(NoBox, 2000);
        TBoxAnswer no(QStringLiteral("Nein"));
        // "Home": the main window's way back to the tiles (its tab bar gives way to the window's
        // own buttons while the parameter window shows, its action stays).
        // The close box: the window system's close request to the main window's window.
        if (home)
            w->actCloseFrame->trigger();
        else
            w->windowHandle()->close();
        // The question and a refusal come before the call returns; a close agreed to goes on after
        // it, the way back disabled meanwhile.
        if (!w->actCloseFrame->isEnabled()) (void)WaitFor([&] { return !w->FActiveForm; }, 10000);
        QTest::qWait(1);
        c.Asked = no.Questions > 0;
        for (const std::string& t : no.Texts) c.Message += t + "\n";
        if (!w->FActiveForm) {
            // Gone with the edit: the tile page is back (after a close box, the program stays).
            c.Closed = true;
            ASSERT_TRUE(WaitFor([&] { return w->ScrollBox1->isVisible(); }, 10000));
            f = nullptr;
        }
    }

    void Column(const TSweepPass& pass, int column);
    void Run(int pass, int column);
};

// One column of the table typed into every field of the pass, sent, and read back.
void ParaSweepHosted::Column(const TSweepPass& pass, int column)
{
    if (!f) {
        ASSERT_NO_FATAL_FAILURE(OpenPara());
        ASSERT_NO_FATAL_FAILURE(ToPage(pass));
    }
    std::vector<QWidget*> fields = Fields(pass);
    ASSERT_FALSE(fields.empty()) << pass.Name;
    const size_t n = fields.size();
    // The fields in the order typed: from the column's lead on, so that each field meets each way.
    std::vector<size_t> order;
    for (size_t k = 0; k < n; ++k) order.push_back((static_cast<size_t>(column) + k) % n);
    const bool undo = column == scUndo || column == scUndoOtherWay;
    std::vector<TSweepCase> now(n);
    logMark = log.size();
    const auto finish = [&](size_t i) {
        bool inPlace = false;
        now[i].Message += Told(inPlace);
        now[i].InPlace = now[i].InPlace || inPlace;
        if (f) now[i].Shown = Shown(fields[i]);
    };
    const char* const middle[] = {CWayReturn, CWayTab, CWayClick};
    size_t prevClick = n;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        TSweepCase& c = now[i];
        c.Pass = pass.Name;
        c.Field = fields[i]->objectName().toStdString();
        c.Column = CSweepColumns[column];
        // The lead is left by closing: "Home" or the close box, each in every other column; the
        // last by the click on "Senden"; the others by Return, Tab or a click into the next.
        c.Commit = k == 0 ? (column % 2 == 0 ? CWayHome : CWayCloseBox)
                   : k + 1 == n ? CWaySend
                                : middle[(k + static_cast<size_t>(column)) % 3];
        c.Typed = Value(Range(fields[i]), column);
        c.Before = Shown(fields[i]);
        Activate();
        QTest::mouseClick(fields[i], Qt::LeftButton, {}, QPoint(8, fields[i]->height() / 2));
        if (prevClick < n) {
            finish(prevClick);
            prevClick = n;
        }
        // The keys go where a user's go: to the field that has the focus (a spin box hands them on
        // to its edit).
        QWidget* keys = fields[i];
        keys->setFocus();
        if (undo) {
            // A value committed with Return, then taken back: what the field shows now is the case.
            Enter(keys, c.Typed, false);
            QTest::keyClick(keys, Qt::Key_Return);
            QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
            c.Typed = Shown(fields[i]);
        } else {
            Enter(keys, c.Typed, IsPaste(column));
        }
        // What was said while typing (a refused key) belongs to this case.
        finish(i);
        c.AtCommit = Shown(fields[i]);
        if (c.Commit == CWayReturn) {
            QTest::keyClick(keys, Qt::Key_Return);
            finish(i);
        } else if (c.Commit == CWayTab) {
            QTest::keyClick(keys, Qt::Key_Tab);
            finish(i);
        } else if (c.Commit == CWayClick) {
            prevClick = i;
        } else if (c.Commit == CWayHome || c.Commit == CWayCloseBox) {
            ASSERT_NO_FATAL_FAILURE(LeaveByClosing(c, c.Commit == CWayHome));
            if (c.Closed) {
                // A window anew for the fields still to come.
                ASSERT_NO_FATAL_FAILURE(OpenPara());
                ASSERT_NO_FATAL_FAILURE(ToPage(pass));
                fields = Fields(pass);
                ASSERT_EQ(fields.size(), n) << pass.Name;
                c.Shown = "(closed)";
                logMark = log.size();
            } else {
                finish(i);
            }
        }
    }
    // The click on "Senden"; a send that the click's own correction stopped is clicked again.
    const size_t last = order.back();
    log.clear();
    logMark = 0;
    Activate();
    std::string sendTold;
    bool sentAtOnce = false;
    {
        TBoxAnswer ok(QStringLiteral("OK"));
        QTest::mouseClick(f->btnSend, Qt::LeftButton);
        sentAtOnce = Logged("Sending Para");
        if (now[last].Commit == CWaySend) finish(last);
        if (!sentAtOnce) {
            bool inPlace = false;
            sendTold = Told(inPlace);
            log.clear();
            logMark = 0;
            QTest::mouseClick(f->btnSend, Qt::LeftButton);
        }
        for (size_t i = 0; i < n; ++i) now[i].Final = Shown(fields[i]);
        const bool sent =
            Logged("Sending Para") && WaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 10000);
        if (!sent) {
            bool inPlace = false;
            sendTold += Told(inPlace);
        }
        for (const std::string& t : ok.Texts)
            if (!sent) sendTold += t + "\n";
        ASSERT_NO_FATAL_FAILURE(ClosePara());
        ASSERT_NO_FATAL_FAILURE(OpenPara());
        ASSERT_NO_FATAL_FAILURE(ToPage(pass));
        const std::vector<QWidget*> again = Fields(pass);
        ASSERT_EQ(again.size(), n) << pass.Name;
        for (size_t i = 0; i < n; ++i) now[i].Sent = Shown(again[i]);
        for (size_t i = 0; i < n; ++i) {
            TSweepCase& c = now[i];
            const bool lineEnd = c.Shown.find_first_of("\r\n") != std::string::npos ||
                                 c.Final.find_first_of("\r\n") != std::string::npos;
            if (c.Closed) {
                // Closed without a word: right only where there was nothing to keep.
                c.Outcome = Same(c.Typed, c.Before) || c.Asked ? "taken"
                                                               : "FAULT: the edit was dropped without the question";
                continue;
            }
            if (!sent) {
                // The send as a whole was stopped: said, and nothing went.
                c.Outcome = sendTold.empty() ? "FAULT: the send was stopped without a word" : "refused";
                c.Message += sendTold;
                continue;
            }
            if (lineEnd) {
                c.Outcome = "FAULT: the field keeps a line end";
            } else if (!Same(c.Final, c.Sent)) {
                c.Outcome = "FAULT: the page showed \"" + c.Final + "\", the device holds \"" + c.Sent + "\"";
            } else if (Same(c.Typed, c.Shown)) {
                c.Outcome = "taken";
            } else if (c.Message.empty()) {
                c.Outcome = "FAULT: shown as \"" + c.Shown + "\" without a word";
            } else if (!c.InPlace && !Names(c.Message, c.Shown)) {
                c.Outcome = "FAULT: the message does not show the value \"" + c.Shown + "\" that goes";
            } else if (c.Commit == CWaySend && sentAtOnce && !Same(c.Shown, c.AtCommit)) {
                c.Outcome = "FAULT: corrected at the click on \"Senden\" and sent at once, unseen";
            } else {
                c.Outcome = Same(c.Shown, c.Before) ? "refused" : "corrected";
            }
        }
    }
    cases.insert(cases.end(), now.begin(), now.end());
}

// One column of the table on one page's fields: typed, sent, read back, and each case judged.
void ParaSweepHosted::Run(int pass, int column)
{
    const TSweepPass& p = CSweepPasses[pass];
    SCOPED_TRACE(std::string(p.Name) + " / " + CSweepColumns[column]);
    ASSERT_NO_FATAL_FAILURE(OpenPara());
    ASSERT_NO_FATAL_FAILURE(ToPage(p));
    ASSERT_NO_FATAL_FAILURE(Column(p, column));

    std::map<std::string, std::map<std::string, int>> byWay;
    int faults = 0;
    std::string report, table;
    for (const TSweepCase& c : cases) {
        const bool fault = c.Outcome.rfind("FAULT", 0) == 0;
        ++byWay[c.Commit][fault ? "fault" : c.Outcome];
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
    const std::string loc = decimal == ',' ? "de" : "c";
    // The column's table, for the reader of a failure.
    const fs::path dir = fs::path("test-artifacts") / "para_sweep_hosted";
    fs::create_directories(dir);
    PutFile(dir / fmt::format("{}_{:02}_{:02}.tsv", loc, pass, column), table);
    for (const auto& entry : byWay) {
        const std::map<std::string, int>& counts = entry.second;
        const auto count = [&counts](const char* k) {
            const auto it = counts.find(k);
            return it == counts.end() ? 0 : it->second;
        };
        std::printf("sweep %s %s / %s by %s: %d taken, %d corrected, %d refused, %d faults\n", loc.c_str(), p.Name,
                    CSweepColumns[column], entry.first.c_str(), count("taken"), count("corrected"), count("refused"),
                    count("fault"));
    }
    EXPECT_EQ(faults, 0) << report;
}

struct ParaSweepDe : ParaSweepHosted {
    void SetUp() override
    {
        ParaSweepHosted::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(QLocale(QLocale::German, QLocale::Germany)));
    }
};
struct ParaSweepC : ParaSweepHosted {
    void SetUp() override
    {
        ParaSweepHosted::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(QLocale::c()));
    }
};

} // namespace

// Two suites per page and locale (so that they run beside each other), a case per column.
#define MV_SWEEP_PAGE(Base, Suite, pass)                                                              \
    using Suite##Typed = Base;                                                                        \
    TEST_F(Suite##Typed, Normal) { Run(pass, scNormal); }                                             \
    TEST_F(Suite##Typed, Min) { Run(pass, scMin); }                                                   \
    TEST_F(Suite##Typed, Max) { Run(pass, scMax); }                                                   \
    TEST_F(Suite##Typed, BelowMin) { Run(pass, scBelow); }                                            \
    TEST_F(Suite##Typed, AboveMax) { Run(pass, scAbove); }                                            \
    TEST_F(Suite##Typed, DecimalComma) { Run(pass, scComma); }                                        \
    TEST_F(Suite##Typed, DecimalPoint) { Run(pass, scPoint); }                                        \
    TEST_F(Suite##Typed, Empty) { Run(pass, scEmpty); }                                               \
    TEST_F(Suite##Typed, Letters) { Run(pass, scLetters); }                                           \
    TEST_F(Suite##Typed, ThreeHundredDigits) { Run(pass, scDigits); }                                 \
    TEST_F(Suite##Typed, NonAsciiDigit) { Run(pass, scNonAscii); }                                    \
    TEST_F(Suite##Typed, SevenDecimals) { Run(pass, scSevenDecimals); }                               \
    TEST_F(Suite##Typed, SpacesAround) { Run(pass, scSpaces); }                                       \
    using Suite##Written = Base;                                                                      \
    TEST_F(Suite##Written, PlusSign) { Run(pass, scPlus); }                                           \
    TEST_F(Suite##Written, Exponent) { Run(pass, scExponent); }                                       \
    TEST_F(Suite##Written, GroupPoint) { Run(pass, scGroupPoint); }                                   \
    TEST_F(Suite##Written, GroupComma) { Run(pass, scGroupComma); }                                   \
    TEST_F(Suite##Written, MinusZero) { Run(pass, scMinusZero); }                                     \
    TEST_F(Suite##Written, LeadingDecimalMark) { Run(pass, scLeadingMark); }                          \
    TEST_F(Suite##Written, TrailingDecimalMark) { Run(pass, scTrailingMark); }                        \
    TEST_F(Suite##Written, OtherMark) { Run(pass, scOtherMark); }                                     \
    TEST_F(Suite##Written, Paste) { Run(pass, scPaste); }                                             \
    TEST_F(Suite##Written, PasteWithLineEnd) { Run(pass, scPasteLineEnd); }                           \
    TEST_F(Suite##Written, PasteWithLineEndInside) { Run(pass, scPasteLineEndInside); }               \
    TEST_F(Suite##Written, UndoAfterCommit) { Run(pass, scUndo); }                                    \
    TEST_F(Suite##Written, UndoAfterCommitOtherWay) { Run(pass, scUndoOtherWay); }

MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeGrund, 0)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeUFactors, 1)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeIFactors, 2)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeGrenzwerte, 3)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeOszi, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTRMS, 5)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeRundsteuer, 6)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTimeNTP, 7)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTimeDCF77, 8)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeRCM, 9)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCGrund, 0)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCUFactors, 1)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCIFactors, 2)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCGrenzwerte, 3)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCOszi, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTRMS, 5)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCRundsteuer, 6)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTimeNTP, 7)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTimeDCF77, 8)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCRCM, 9)

#undef MV_SWEEP_PAGE
