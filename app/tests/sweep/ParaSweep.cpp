// Every field of the parameter window's basic view, typed where users type: the main window with a
// station on the simulator, the parameter window opened from the tile. A table of values per field,
// generated: a normal value, each end of the range and one past it, decimals with comma and point,
// empty, letters, long texts, digits and signs of other scripts, more than five decimals, spaces
// and units around, signs, exponents in and out of range, the forms a reader may take two ways (a
// lead 0, exactly three decimals, two groups, both marks, each with either mark and sign), pastes
// with tabs and line ends inside and at the end, an undo after a commit; and columns that change
// the view or open a second station's window between the typing and the send. Each field is left
// its own way: Return, Tab, a click into the next field, the click on "Senden", "Home", the main
// window's close box. A page's fields take one column in one pass, sent once; what the device holds
// is read from the simulator's stored set. Each case is judged by `SweepJudge`: taken as shown,
// refused or corrected in place with a message that names the value that goes, or the send stopped
// by the field's own message; an edit is never dropped without the question. The window runs in a
// German and in a C locale.
#include "DevSim.h"
#include "SweepJudge.h"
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
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QWindow>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct TSweepCase {
    std::string Pass, Field, Column, Commit, Typed, Message, Outcome, Why;
    TSweepFacts Facts;
    bool Fault = false;
};

// The old hand-made columns, kept as they were; the generated ones follow them.
enum TSweepColumnOld {
    scNormal, scMin, scMax, scBelow, scAbove, scComma, scPoint, scEmpty, scLetters, scDigits, scNonAscii,
    scSevenDecimals, scSpaces, scPlus, scExponent, scGroupPoint, scGroupComma, scMinusZero, scLeadingMark,
    scTrailingMark, scOtherMark, scPaste, scPasteLineEnd, scPasteLineEndInside, scUndo, scUndoOtherWay, scOldCount
};
const char* const CSweepOldNames[scOldCount] = {
    "normal", "min", "max", "below", "above", "comma", "point", "empty", "abc", "300 digits", "non-ASCII digit",
    "seven decimals", "spaces around", "+5", "1e2", "1.000", "1,000", "-0", ",5", "5,", "2.5 or 2,5 (the other mark)",
    "paste", "paste with a line end", "paste with a line end inside", "Ctrl+Z after a commit",
    "Ctrl+Z after a commit (the next way)"};
const char* const CSweepOldIds[scOldCount] = {
    "Normal", "Min", "Max", "BelowMin", "AboveMax", "DecimalComma", "DecimalPoint", "Empty", "Letters",
    "ThreeHundredDigits", "NonAsciiDigit", "SevenDecimals", "SpacesAround", "PlusSign", "Exponent", "GroupPoint",
    "GroupComma", "MinusZero", "LeadingDecimalMark", "TrailingDecimalMark", "OtherMark", "Paste", "PasteWithLineEnd",
    "PasteWithLineEndInside", "UndoAfterCommit", "UndoAfterCommitOtherWay"};

enum TSweepKind { skNumber, skWhole, skText, skIp };

struct TSweepRange {
    TSweepKind Kind = skNumber;
    double Lo = 0, Hi = 1000;
};

// What a column types into a field of this range, in a window of this decimal mark, the field
// showing its value in `unit`.
struct TSweepTyping {
    const TSweepRange& R;
    char Decimal;
    std::string Unit;
};

// A number as the window's user writes it: the window's decimal mark, at most five decimals.
std::string SweepNum(double v, char decimal)
{
    std::string s = fmt::format("{:.5f}", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    for (char& c : s)
        if (c == '.') c = decimal;
    return s;
}

// The normal value of a field: a third into its range, as its kind writes it.
std::string SweepNormal(const TSweepTyping& t)
{
    if (t.R.Kind == skText) return "Feld7";
    if (t.R.Kind == skIp) return "10.0.0.5";
    double normal = t.R.Lo + (t.R.Hi - t.R.Lo) / 3;
    normal = t.R.Hi - t.R.Lo >= 10 ? std::round(normal) : std::round(normal * 10) / 10;
    return SweepNum(normal, t.Decimal);
}

// What is done between the typing and the send.
enum class TSweepBetween { None, View, Station };

struct TSweepColumn {
    std::string Id;    // the test's name
    std::string Name;  // the table's
    std::function<std::string(const TSweepTyping&)> Text;
    int Old = -1;  // one of the old columns: its text comes from `Value`
    bool Paste = false, Undo = false;
    TSweepBetween Between = TSweepBetween::None;
};

// Digits of another script (ARABIC-INDIC, which the test fonts have) for the ASCII ones.
std::string SweepArabicDigits(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c >= '0' && c <= '9' ? std::string("\xD9") + static_cast<char>('\xA0' + (c - '0')) : std::string(1, c);
    return out;
}

std::vector<TSweepColumn> SweepColumns()
{
    std::vector<TSweepColumn> out;
    for (int i = 0; i < scOldCount; ++i) {
        TSweepColumn c{CSweepOldIds[i], CSweepOldNames[i], {}, i};
        c.Paste = i == scPaste || i == scPasteLineEnd || i == scPasteLineEndInside;
        c.Undo = i == scUndo || i == scUndoOtherWay;
        out.push_back(std::move(c));
    }
    // The forms a reader may take two ways, with either mark and each sign, whatever the window's
    // mark: a lead 0, exactly three decimals, two groups, both marks.
    const struct {
        const char* Id;
        const char* Form;  // m: the mark, o: the other mark
    } forms[] = {{"LeadZero", "0m500"},      {"ThreeDecimals", "2m500"}, {"ThreeDecimalsTwoLead", "12m125"},
                 {"TwoGroups", "1m000m000"}, {"BothMarks", "1o000m5"}};
    const std::pair<const char*, char> marks[] = {{"Point", '.'}, {"Comma", ','}};
    const std::pair<const char*, const char*> signs[] = {{"", ""}, {"Plus", "+"}, {"Minus", "-"}};
    for (const auto& form : forms)
        for (const auto& [markId, mark] : marks)
            for (const auto& [signId, sign] : signs) {
                std::string text = sign;
                for (const char* p = form.Form; *p; ++p)
                    text += *p == 'm' ? mark : *p == 'o' ? (mark == '.' ? ',' : '.') : *p;
                out.push_back({std::string(form.Id) + markId + signId, text, [text](const TSweepTyping&) { return text; }});
            }
    // Pastes with tabs and line ends, inside and at the end, of the field's normal value.
    const std::pair<const char*, std::function<std::string(const std::string&)>> pastes[] = {
        {"PasteTabAtEnd", [](const std::string& n) { return n + "\t"; }},
        {"PasteCrLfAtEnd", [](const std::string& n) { return n + "\r\n"; }},
        {"PasteTabInside", [](const std::string& n) { return n.substr(0, 1) + "\t" + n.substr(1); }},
        {"PasteBlankAndLineEndAround", [](const std::string& n) { return " " + n + "\n"; }},
        {"PasteTwoLines", [](const std::string& n) { return n + "\n" + n + "\n"; }},
    };
    for (const auto& [id, make] : pastes) {
        TSweepColumn c{id, id, [make = make](const TSweepTyping& t) { return make(SweepNormal(t)); }};
        c.Paste = true;
        out.push_back(std::move(c));
    }
    // Very long texts, pasted.
    out.push_back({"PasteTenThousandDigits", "10000 digits", [](const TSweepTyping&) { return std::string(10000, '9'); }});
    out.back().Paste = true;
    out.push_back({"PasteLongDecimals", "5000 decimals", [](const TSweepTyping& t) {
                       return "0" + std::string(1, t.Decimal) + std::string(5000, '0') + "1";
                   }});
    out.back().Paste = true;
    // Digits and signs outside ASCII.
    out.push_back({"ArabicDigits", "the normal value in Arabic-Indic digits",
                   [](const TSweepTyping& t) { return SweepArabicDigits(SweepNormal(t)); }});
    out.push_back({"ArabicDecimals", "Arabic-Indic digits with the window's mark", [](const TSweepTyping& t) {
                       return SweepArabicDigits("2" + std::string(1, t.Decimal) + "5");
                   }});
    out.push_back({"MinusSign", "U+2212 before the normal value",
                   [](const TSweepTyping& t) { return "\xE2\x88\x92" + SweepNormal(t); }});
    // Spaces and units after a number.
    out.push_back({"BlanksAfter", "blanks after", [](const TSweepTyping& t) { return SweepNormal(t) + "   "; }});
    out.push_back({"UnitAfter", "the field's unit after", [](const TSweepTyping& t) {
                       return SweepNormal(t) + " " + (t.Unit.empty() ? std::string("V") : t.Unit);
                   }});
    out.push_back({"UnitGlued", "the field's unit glued", [](const TSweepTyping& t) {
                       return SweepNormal(t) + (t.Unit.empty() ? std::string("V") : t.Unit);
                   }});
    // Exponents beyond every field's range, within it and below the smallest number; forms no
    // reader takes (hexadecimal, another unit), which a box must refuse whole, never key by key.
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"ExponentHuge", "1e400"},
                                   {"ExponentHugeNegative", "-1e400"},
                                   {"ExponentTiny", "1e-400"},
                                   {"ExponentBelowFloat", "1e-320"},
                                   {"ExponentBeyondRange", "1e30"},
                                   {"ExponentLargestDoubles", "1e308"},
                                   {"ExponentThousand", "1e3"},
                                   {"Hexadecimal", "0x10"},
                                   {"VoltsAfter", "5 V"}})
        out.push_back({id, text, [text = std::string(text)](const TSweepTyping&) { return text; }});
    // The view changed ("Expertenansicht" and back), a second station's window opened, between the
    // typing (the last field still in its editor) and the send.
    const auto above = [](const TSweepTyping& t) {
        return t.R.Kind == skText || t.R.Kind == skIp ? SweepNormal(t) : SweepNum(t.R.Hi + 1, t.Decimal);
    };
    const auto lead0 = [](const TSweepTyping& t) { return "0" + std::string(1, t.Decimal == ',' ? '.' : ',') + "500"; };
    out.push_back({"ViewChangedAboveMax", "above, the view changed before the send", above});
    out.back().Between = TSweepBetween::View;
    out.push_back({"ViewChangedLeadZero", "0.500 (other mark), the view changed before the send", lead0});
    out.back().Between = TSweepBetween::View;
    out.push_back({"SecondStationAboveMax", "above, a second station's window before the send", above});
    out.back().Between = TSweepBetween::Station;
    out.push_back({"SecondStationNormal", "normal, a second station's window before the send", SweepNormal});
    out.back().Between = TSweepBetween::Station;
    return out;
}

const std::vector<TSweepColumn>& SweepTable()
{
    static const std::vector<TSweepColumn> table = SweepColumns();
    return table;
}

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

    std::string Num(double v) const { return SweepNum(v, decimal); }

    // The set the simulator stores, as it wrote it to its folder: each parameter's value by ID.
    std::map<uint32_t, std::string> Stored() const
    {
        std::map<uint32_t, std::string> out;
        pugi::xml_document doc;
        if (!doc.load_file((tmp.dir / "device" / "setup.xml").c_str())) return out;
        for (const pugi::xpath_node& n : doc.select_nodes("//parameter[@id]"))
            out[n.node().attribute("id").as_uint()] = n.node().child_value("value");
        return out;
    }

    // What the device holds for a field, in the unit the field shows it (C writing), and how far its
    // resolution lets it lie from what the page showed. Derived fields (the transformer factors,
    // the nominal voltage, the primary residual current) are formed from the stored parameters
    // they come from.
    struct TSweepHeld {
        std::string Text;
        double Tolerance = 1e-9;
    };
    TSweepHeld Held(const std::string& field, uint32_t id, const std::map<uint32_t, std::string>& set) const
    {
        const auto text = [&](uint32_t i) {
            const auto it = set.find(i);
            return it == set.end() ? std::string("(none)") : it->second;
        };
        const auto num = [&](uint32_t i) {
            double v = 0;
            return ParseFloatText(text(i), '.', v) ? v : std::nan("");
        };
        // a value the device keeps as a float lies within its precision
        const auto number = [](double v, double tol) {
            return TSweepHeld{fmt::format("{:.10g}", v), std::max(tol, 1.2e-7 * std::fabs(v))};
        };
        const QString n = QString::fromStdString(field);
        if (n.startsWith(QLatin1String("edtUL")) || (n.startsWith(QLatin1String("edtI")) && n.size() == 5)) {
            const bool u = n.startsWith(QLatin1String("edtUL"));
            const uint32_t k = n.right(1).toUInt() - 1;
            const double ratio = num(u ? 235470848u : 235536384u);
            // the correction factor is stored with five decimals
            return number(ratio * num((u ? 235601920u : 235602944u) + 256 * k), ratio * 0.5e-5 + 1e-5);
        }
        if (n.startsWith(QLatin1String("edtNennspannung"))) {
            const double base = num(235667456u) * num(218300416u) * num(235470848u) / 100;
            const bool ll = n.endsWith(QLatin1String("LL")) && text(235143168u) != "2";
            return number(ll ? base * std::sqrt(3.0) : base, num(235667456u) * num(235470848u) / 100 * 0.5e-5 + 1e-5);
        }
        if (n == QLatin1String("edtBADPri")) return number(num(335609856u) * num(335740928u) * 1000, 0.01);
        if (!id || !set.count(id)) return {"(none)", 0};
        const double v = num(id);
        if (std::isnan(v)) return {text(id), 0};
        // shown = stored * k; a stored whole number lies within half its step
        double k = 1, step = 0;
        auto* amp = f ? W<QAbstractButton>("rbAmpOszi") : nullptr;
        if (id >= 253165568u && id <= 253427712u && amp && amp->isChecked()) {
            k = num(235536384u) * num(235732992u) / 100;
        } else if (id == 268435456u || id == 268500992u || id == 268566528u) {
            k = 1000 / num(268697600u);
            step = 1;
        } else if (id == 285212672u || id == 285278208u || id == 285343744u) {
            k = 1000 / (2 * num(218103808u));
            step = 1;
        } else if (id == 335806464u || id == 335872000u || id == 336199680u) {
            k = num(335609856u) * num(335740928u) * 1000 / 100;
        }
        return number(v * k, std::max(step * k / 2, 0.5e-5 * k) + 1e-9);
    }

    // How the window's messages name a field: its caption, and its group's title with its label;
    // `labels`: the label alone.
    std::vector<std::string> Captions(QWidget* e, uint32_t id, std::vector<std::string>& labels) const
    {
        std::vector<std::string> out;
        // A caption of one word ("Gerät") is a word of many messages: it names the field only
        // where a message speaks of a field.
        if (const std::string caption = id ? f->FieldCaption(id) : std::string(); !caption.empty())
            (caption.find(' ') == std::string::npos ? labels : out).push_back(caption);
        auto* box = qobject_cast<QGroupBox*>(e->parentWidget());
        auto* form = box ? qobject_cast<QFormLayout*>(box->layout()) : nullptr;
        QWidget* label = form ? form->labelForField(e) : nullptr;
        if (box && label) {
            const QString text = qobject_cast<QLabel*>(label)->text();
            out.push_back(FromQ(box->title() + QLatin1Char(' ') + text));
            out.push_back(FromQ(box->title() + QStringLiteral(", ") + text));
            labels.push_back(FromQ(text));
        }
        if (e->objectName().startsWith(QLatin1String("edtNennspannung"))) {
            out.push_back(e->objectName().endsWith(QLatin1String("LL")) ? "Nennspannung LL" : "Nennspannung LE");
            out.push_back("Nennspannung");
        }
        return out;
    }

    // The unit the field shows its value in, from its label or its group's title ("[V]").
    static std::string Unit(QWidget* e)
    {
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(e->parentWidget())) {
            text = box->title();
            if (auto* form = qobject_cast<QFormLayout*>(box->layout()))
                if (auto* l = qobject_cast<QLabel*>(form->labelForField(e))) text = l->text() + QLatin1Char(' ') + text;
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]")).match(text);
        return m.hasMatch() ? FromQ(m.captured(1)) : std::string();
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

    // Something is painted on the widget: its picture holds more than one colour.
    static bool Painted(QWidget* w)
    {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return false;
        const QImage img = w->grab().toImage();
        const QRgb first = img.pixel(0, 0);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != first) return true;
        return false;
    }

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
        // The name note keeps its room while it says nothing: it counts only when its text is
        // painted.
        if (f) {
            if (QLabel* l = W<QLabel>("lblDesignationHint"); l && Painted(l)) {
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
        c.Facts.Asked = no.Questions > 0;
        for (const std::string& t : no.Texts) c.Message += t + "\n";
        if (!w->FActiveForm) {
            // Gone with the edit: the tile page is back (after a close box, the program stays).
            c.Facts.Closed = true;
            ASSERT_TRUE(WaitFor([&] { return w->ScrollBox1->isVisible(); }, 10000));
            f = nullptr;
        }
    }

    // "Expertenansicht" chosen and the basic view again, as a user picks them from the list (the
    // list takes the focus from the field first), then the page again.
    void ChangeView(const TSweepPass& pass)
    {
        TBoxAnswer ok(QStringLiteral("OK"));
        QComboBox* view = f->cbbVisibility;
        view->setFocus(Qt::MouseFocusReason);
        view->setCurrentIndex(1);
        QTest::qWait(20);
        (void)WaitFor([&] { return w->Fworkcount == 0; }, 5000);
        view->setFocus(Qt::MouseFocusReason);
        view->setCurrentIndex(0);
        QTest::qWait(20);
        (void)WaitFor([&] { return w->Fworkcount == 0; }, 5000);
        ASSERT_NO_FATAL_FAILURE(ToPageKeepingTold(pass));
        for (const std::string& t : ok.Texts) betweenTold += t + "\n";
    }

    void ToPageKeepingTold(const TSweepPass& pass)
    {
        Activate();
        auto* button = W<QToolButton>(pass.Button);
        ASSERT_TRUE(button) << pass.Button;
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(5);
    }

    // A second station on a second simulator, in a second main window of the program beside the
    // first: its parameter window opened from its tile and closed again. Its device must not
    // change.
    void SecondStation()
    {
        auto dir = std::make_unique<TempDir>("parasweep2");
        fs::create_directories(dir->dir / "device");
        PutFile(dir->dir / "device" / "setup.xml", devsim::DemoSetupXml());
        fs::create_directories(dir->dir / "prog/INI");
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", dir->dir / "prog/INI/MappingDB.db");
        devsim::TDevSimConfig cfg;
        cfg.Folder = (dir->dir / "device").string();
        cfg.SerialNr = 21005678;
        devsim::TDevSim sim2(cfg);
        std::string err;
        ASSERT_TRUE(sim2.Start(err)) << err;
        const std::string before = Slurp(dir->dir / "device" / "setup.xml");
        {
            auto w2 = test::Start(*dir, Station("21005678", "127.0.0.1", std::to_string(sim2.Port())));
            ASSERT_TRUE(WaitFor([&] { return w2->FActiveCheck == 0 && w2->FReadObjectPropsDone; }, 20000));
            w2->activateWindow();
            (void)QTest::qWaitForWindowActive(w2.get(), 1000);
            QTest::mouseClick(w2->FStatList.at(0)->lytPara, Qt::LeftButton);
            auto* f2 = dynamic_cast<TFormPara*>(w2->FFmxParaFrm);
            ASSERT_TRUE(f2);
            ASSERT_TRUE(WaitFor([&] {
                return f2 == w2->FFmxParaFrm && !f2->Fxf().Empty() && f2->PanelBack->isEnabled() && w2->Fworkcount == 0;
            }, 20000));
            TBoxAnswer yes(QStringLiteral("Ja"));
            w2->actCloseFrame->trigger();
            ASSERT_TRUE(WaitFor([&] { return !w2->FActiveForm; }, 10000));
            w2.reset();
        }
        sim2.Stop();
        EXPECT_EQ(Slurp(dir->dir / "device" / "setup.xml"), before) << "the second station's device changed";
        Activate();
    }

    std::string betweenTold;

    void Column(const TSweepPass& pass, const TSweepColumn& column, int index);
    void Run(int pass, int column);
};

// One column of the table typed into every field of the pass, sent, and read back.
void ParaSweepHosted::Column(const TSweepPass& pass, const TSweepColumn& column, int index)
{
    if (!f) {
        ASSERT_NO_FATAL_FAILURE(OpenPara());
        ASSERT_NO_FATAL_FAILURE(ToPage(pass));
    }
    std::vector<QWidget*> fields = Fields(pass);
    ASSERT_FALSE(fields.empty()) << pass.Name;
    const size_t n = fields.size();
    const std::map<uint32_t, std::string> storedBefore = Stored();
    // The fields in the order typed: from the column's lead on, so that each field meets each way.
    std::vector<size_t> order;
    for (size_t k = 0; k < n; ++k) order.push_back((static_cast<size_t>(index) + k) % n);
    std::vector<TSweepCase> now(n);
    std::vector<std::string> names(n);
    std::vector<uint32_t> ids(n);
    logMark = log.size();
    const auto finish = [&](size_t i) {
        bool inPlace = false;
        now[i].Message += Told(inPlace);
        now[i].Facts.InPlace = now[i].Facts.InPlace || inPlace;
        if (f) now[i].Facts.Shown = Shown(fields[i]);
    };
    const char* const middle[] = {CWayReturn, CWayTab, CWayClick};
    size_t prevClick = n;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        TSweepCase& c = now[i];
        TSweepFacts& x = c.Facts;
        c.Pass = pass.Name;
        c.Field = names[i] = fields[i]->objectName().toStdString();
        ids[i] = FieldID(fields[i]);
        c.Column = column.Name;
        // The lead is left by closing: "Home" or the close box, each in every other column; the
        // last by the click on "Senden"; the others by Return, Tab or a click into the next.
        c.Commit = k == 0 ? (index % 2 == 0 ? CWayHome : CWayCloseBox)
                   : k + 1 == n ? CWaySend
                                : middle[(k + static_cast<size_t>(index)) % 3];
        const TSweepRange range = Range(fields[i]);
        const TSweepTyping typing{range, decimal, Unit(fields[i])};
        c.Typed = column.Old >= 0 ? Value(range, column.Old) : column.Text(typing);
        x.Numeric = range.Kind == skNumber || range.Kind == skWhole;
        x.Whole = range.Kind == skWhole;
        if (range.Kind != skIp) {
            x.Lo = range.Lo;
            x.Hi = range.Hi;
        }
        // A transformer factor may be negative down to the ratio's limit (the window's range
        // message names both ends); the columns type from 0.001 on.
        if (SweepFactorU(fields[i]->objectName()) || SweepFactorI(fields[i]->objectName())) x.Lo = -range.Hi;
        // A nominal voltage has no range of its own (the columns type around the one the ratio
        // gives): the send judges it with the factors; only a float's bounds hold it.
        if (fields[i]->objectName().startsWith(QLatin1String("edtNennspannung"))) {
            x.Lo = -std::numeric_limits<float>::max();
            x.Hi = std::numeric_limits<float>::max();
        }
        x.Decimal = decimal;
        x.Unit = typing.Unit;
        x.Names = Captions(fields[i], ids[i], x.Labels);
        x.CommitBySend = c.Commit == CWaySend;
        x.Before = Shown(fields[i]);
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
        if (column.Undo) {
            // A value committed with Return, then taken back: what the field shows now is the case.
            Enter(keys, c.Typed, false);
            QTest::keyClick(keys, Qt::Key_Return);
            QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
            c.Typed = Shown(fields[i]);
        } else {
            Enter(keys, c.Typed, column.Paste);
        }
        x.Typed = c.Typed;
        // What was said while typing (a refused key) belongs to this case.
        finish(i);
        x.AtCommit = Shown(fields[i]);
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
            if (x.Closed) {
                // A window anew for the fields still to come.
                ASSERT_NO_FATAL_FAILURE(OpenPara());
                ASSERT_NO_FATAL_FAILURE(ToPage(pass));
                fields = Fields(pass);
                ASSERT_EQ(fields.size(), n) << pass.Name;
                x.Shown = "(closed)";
                logMark = log.size();
            } else {
                finish(i);
            }
        }
    }
    const size_t last = order.back();
    // Between the typing and the send (the last field still in its editor).
    betweenTold.clear();
    if (column.Between == TSweepBetween::View) {
        ASSERT_NO_FATAL_FAILURE(ChangeView(pass));
    } else if (column.Between == TSweepBetween::Station) {
        ASSERT_NO_FATAL_FAILURE(SecondStation());
    }
    if (column.Between != TSweepBetween::None) {
        // The page may have been built anew: its fields are found again by name.
        fields = Fields(pass);
        ASSERT_EQ(fields.size(), n) << pass.Name;
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(fields[i]->objectName().toStdString(), names[i]);
        bool inPlace = false;
        now[last].Message += betweenTold + Told(inPlace);
        // The field in its editor changed meanwhile: seen, if the hint line still says why.
        if (Painted(f->lblParaHint)) now[last].Facts.AtCommit = Shown(fields[last]);
    }
    // The click on "Senden"; a send that the click's own correction stopped is clicked again.
    log.clear();
    logMark = 0;
    Activate();
    std::string sendTold;
    bool sentAtOnce = false;
    TSweepSend send = TSweepSend::Done;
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
        for (size_t i = 0; i < n; ++i) now[i].Facts.Final = Shown(fields[i]);
        const bool began = Logged("Sending Para");
        const bool ended = began && WaitFor([&] { return Logged("Para: Upload Done"); }, 10000);
        send = !began ? TSweepSend::Stopped
               : !ended ? TSweepSend::Hung
               : Logged("Para: Upload Done - succ True") ? TSweepSend::Done
                                                          : TSweepSend::Stopped;
        if (send == TSweepSend::Stopped) {
            bool inPlace = false;
            sendTold += Told(inPlace);
            for (const std::string& t : ok.Texts) sendTold += t + "\n";
        }
        ASSERT_NO_FATAL_FAILURE(ClosePara());
    }
    // What the device holds now, from the simulator's own stored set.
    const std::map<uint32_t, std::string> storedAfter = Stored();
    ASSERT_NO_FATAL_FAILURE(OpenPara());
    ASSERT_NO_FATAL_FAILURE(ToPage(pass));
    std::string said = betweenTold + sendTold;
    for (const TSweepCase& c : now) said += c.Message;
    for (size_t i = 0; i < n; ++i) {
        TSweepCase& c = now[i];
        TSweepFacts& x = c.Facts;
        x.Message = c.Message;
        x.Later = said;
        x.SentAtOnce = sentAtOnce;
        x.Send = send;
        x.SendTold = sendTold;
        const TSweepHeld held = Held(names[i], ids[i], storedAfter), was = Held(names[i], ids[i], storedBefore);
        x.Device = held.Text;
        x.DeviceBefore = was.Text;
        // a whole-number field shows no finer than its unit
        x.Tolerance = std::max({held.Tolerance, was.Tolerance, x.Whole ? 0.5 : 0.0});
        if (!x.Numeric) {
            // a text parameter: its stored text as it is
            const auto it = storedAfter.find(ids[i]);
            const auto jt = storedBefore.find(ids[i]);
            x.Device = it == storedAfter.end() ? "(none)" : it->second;
            x.DeviceBefore = jt == storedBefore.end() ? "(none)" : jt->second;
        }
        if (x.Send == TSweepSend::Stopped) c.Message += sendTold;
        const TSweepJudgement j = SweepJudge(x);
        c.Outcome = SweepVerdictName(j.Verdict);
        c.Why = j.Why;
        c.Fault = SweepFault(j.Verdict);
    }
    cases.insert(cases.end(), now.begin(), now.end());
}

// One column of the table on one page's fields: typed, sent, read back, and each case judged.
void ParaSweepHosted::Run(int pass, int column)
{
    const TSweepPass& p = CSweepPasses[pass];
    const TSweepColumn& col = SweepTable().at(static_cast<size_t>(column));
    SCOPED_TRACE(std::string(p.Name) + " / " + col.Name);
    ASSERT_NO_FATAL_FAILURE(OpenPara());
    ASSERT_NO_FATAL_FAILURE(ToPage(p));
    ASSERT_NO_FATAL_FAILURE(Column(p, col, column));

    std::map<std::string, std::map<std::string, int>> byWay;
    int faults = 0;
    std::string report, table;
    // One line per case: tabs and line ends as blanks, long texts cut.
    const auto flat = [](std::string s) {
        for (char& ch : s)
            if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
        return s;
    };
    const auto cut = [&flat](const std::string& t) {
        return flat(t.size() > 40 ? t.substr(0, 12) + "...(" + std::to_string(t.size()) + ")" : t);
    };
    for (const TSweepCase& c : cases) {
        ++byWay[c.Commit][c.Fault ? "fault" : c.Outcome];
        const TSweepFacts& x = c.Facts;
        if (c.Fault) {
            ++faults;
            report += fmt::format("{} {} [{}, {}] typed \"{}\": {}: {}\n", c.Pass, c.Field, c.Column, c.Commit,
                                  cut(c.Typed), c.Outcome, flat(c.Why.size() > 300 ? c.Why.substr(0, 300) : c.Why));
        }
        table += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", c.Pass, c.Field, c.Column, c.Commit,
                             cut(c.Typed), cut(x.Shown), cut(x.Final), cut(x.Device), c.Outcome,
                             flat(c.Why.size() > 300 ? c.Why.substr(0, 300) : c.Why),
                             QString::fromStdString(c.Message).simplified().left(300).toStdString());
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
        std::printf("sweep %s %s / %s by %s: %d taken, %d corrected, %d refused, %d stopped send, %d not sent "
                    "(another field stopped the send), %d faults\n",
                    loc.c_str(), p.Name, col.Name.c_str(), entry.first.c_str(), count("taken"), count("corrected"),
                    count("refused"), count("stopped send"), count("not sent"), count("fault"));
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

std::string SweepColumnName(const ::testing::TestParamInfo<int>& info)
{
    return SweepTable().at(static_cast<size_t>(info.param)).Id;
}

// A page's columns in parts, a suite each, so that they run beside each other: four, eight for the
// pages of many fields (a half of one took four to six minutes with the sanitizers on a busy
// machine). The parts a page has not are empty.
int SweepFrom(int part, int parts)
{
    return static_cast<int>(SweepTable().size()) * std::min(part, parts) / parts;
}

} // namespace

// A suite per part of a page in a locale, a case per column.
#define MV_SWEEP_PART(Suite, Part, k, parts) \
    INSTANTIATE_TEST_SUITE_P(Part, Suite, ::testing::Range(SweepFrom(k, parts), SweepFrom(k + 1, parts)), SweepColumnName);
#define MV_SWEEP_PAGE(Base, Suite, pass, parts)                                                       \
    struct Suite : Base, ::testing::WithParamInterface<int> {};                                       \
    TEST_P(Suite, Column) { Run(pass, GetParam()); }                                                  \
    MV_SWEEP_PART(Suite, First, 0, parts)                                                             \
    MV_SWEEP_PART(Suite, Second, 1, parts)                                                            \
    MV_SWEEP_PART(Suite, Third, 2, parts)                                                             \
    MV_SWEEP_PART(Suite, Fourth, 3, parts)                                                            \
    MV_SWEEP_PART(Suite, Fifth, 4, parts)                                                             \
    MV_SWEEP_PART(Suite, Sixth, 5, parts)                                                             \
    MV_SWEEP_PART(Suite, Seventh, 6, parts)                                                           \
    MV_SWEEP_PART(Suite, Eighth, 7, parts)

MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeGrund, 0, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeUFactors, 1, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeIFactors, 2, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeGrenzwerte, 3, 8)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeOszi, 4, 8)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTRMS, 5, 8)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeRundsteuer, 6, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTimeNTP, 7, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeTimeDCF77, 8, 4)
MV_SWEEP_PAGE(ParaSweepDe, ParaSweepDeRCM, 9, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCGrund, 0, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCUFactors, 1, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCIFactors, 2, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCGrenzwerte, 3, 8)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCOszi, 4, 8)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTRMS, 5, 8)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCRundsteuer, 6, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTimeNTP, 7, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCTimeDCF77, 8, 4)
MV_SWEEP_PAGE(ParaSweepC, ParaSweepCRCM, 9, 4)

#undef MV_SWEEP_PAGE
#undef MV_SWEEP_PART
