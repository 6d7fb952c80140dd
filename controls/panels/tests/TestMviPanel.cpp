// The device command lines, the answer contract by handle and the panel base's conventions
// (INI names, print lines, hints, metadata look-up, the factory's controls).
#include "MviPanel.h"
#include "MviPanelAlign.h"
#include "MviParaWidgets.h"
#include "PanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// The smallest panel: one value read by RC and written by WC.
class TPanelProbe : public TMviPanel {
public:
    // Sect and Ident stay empty unless a test sets them, and the INI methods then use the name
    // DEFAULT for both.
    std::string RC = "mviUC1#", WC = "mviUC1=", Value, Sect, Ident;
    std::string GeneHint() const override { return FDevelop ? PanelDevHint("TPanelProbe", Sect, Ident) : "hint"; }
    // Has no change detection: the value is written on each call, and Force only drops the
    // read-back line.
    std::string GetWriteCmd(bool Force) override
    {
        return DevCmdLine(Handle, 1, WC + Value) + PanelReadTail(Force, GetReadCmd());
    }
    std::string GetReadCmd() override { return PanelReadLine(Handle, RC); }
    void WriteToIni(TMvIniFile& MI) const override { MI.WriteString(ParaIniName(Sect), ParaIniName(Ident), Value); }
    // The present Value is the default, so a missing entry keeps it, apart from characters outside
    // the filter.
    void ReadFromIni(const TMvIniFile& MI) override
    {
        Value = KeepCharSet(MI.ReadString(ParaIniName(Sect), ParaIniName(Ident), Value), CDefTxtFilter);
    }
    // Shows the answer contract: a foreign handle is refused before anything changes, otherwise
    // the text is taken and marked as coming from the device. The kind is ignored, as the probe
    // has a single value.
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t) override
    {
        if (H != Handle) return false;
        FromStat = true;
        Value = V;
        return true;
    }
    std::string GetValueByID(int32_t I) const override { return I == 5 ? Value : std::string(); }

protected:
    void CreateItems() override {}
};

} // namespace

TEST(MviPanelLines, GoldenLinesAndKinds)
{
    EXPECT_EQ(PanelReadLine(918, "mviUC1#"), "918;0;mviUC1#");
    // The index sits above the low 16 bits and the kind within them: 3 * 65536 + 4 = 196612.
    EXPECT_EQ(DevCmdLine(918, DevCmdKind(4, 3), "mvisgnl 1=1;mvirel 2=0"), "918;196612;mvisgnl 1=1;mvirel 2=0");
    TDevCmdLine l;
    ASSERT_TRUE(ParseDevCmdLine("918;196612;mvisgnl 1=1;mvirel 2=0", l));
    EXPECT_EQ(l.Handle, 918u);
    EXPECT_EQ(l.KindProper(), 4);
    EXPECT_EQ(l.Index(), 3);
    EXPECT_EQ(l.Payload, "mvisgnl 1=1;mvirel 2=0");  // only the first two ";" delimit
    // The largest 64-bit handle and 32-bit kind still fit. An empty payload is valid as long as
    // the second ";" is there.
    ASSERT_TRUE(ParseDevCmdLine("18446744073709551615;4294967295;", l));
    EXPECT_EQ(l.Handle, UINT64_MAX);
    EXPECT_EQ(l.Kind, UINT32_MAX);
    EXPECT_EQ(l.Payload, "");
    // The tail brings its own line break, so it can be appended directly to a write line.
    EXPECT_EQ(PanelReadTail(false, "918;0;a#"), "\r\n918;0;a#");
    EXPECT_EQ(PanelReadTail(true, "918;0;a#"), "");
}

// Handle and kind must be plain digits, without sign, blank or hex prefix, and a line break
// anywhere is refused, so a text of several lines has to be split first.
TEST(MviPanelLines, BadLinesAreRefusedAndLeaveTheRecord)
{
    const char* bad[] = {"",
                         "918",
                         "918;0",
                         ";0;a#",
                         "918;;a#",
                         "-1;0;a#",
                         "+1;0;a#",
                         " 918;0;a#",
                         "918;0x1;a#",
                         "918;4294967296;a#",          // kind beyond 32 bits
                         "18446744073709551616;0;a#",  // handle beyond 64 bits
                         "918;0;a#\r\n919;0;b#",
                         "918;0;a#\n",
                         "abc;0;a#"};
    for (const char* s : bad) {
        TDevCmdLine l;
        // The record is filled beforehand to prove that parsing stores nothing until the whole
        // line is valid. In "918;4294967296;a#" the handle is good, yet Handle must stay 5 because
        // the kind overflows.
        l.Handle = 5;
        l.Payload = "keep";
        EXPECT_FALSE(ParseDevCmdLine(s, l)) << s;
        EXPECT_EQ(l.Handle, 5u) << s;
        EXPECT_EQ(l.Payload, "keep") << s;
    }
}

TEST(MviPanelLines, TextsAndAnswersSplitAtCrLf)
{
    // Empty lines are dropped from command texts, while the trailing ";" of a payload stays.
    // Answers differ: there an empty part holds the place of its query.
    EXPECT_EQ(SplitDevCmdText("1;0;a#\r\n2;1;b=1;\r\n"), (std::vector<std::string>{"1;0;a#", "2;1;b=1;"}));
    EXPECT_EQ(SplitDevCmdText(""), std::vector<std::string>{});
    EXPECT_EQ(SplitDevCmdText("\r\n\r\n1;0;a#"), std::vector<std::string>{"1;0;a#"});
    // three comma-separated queries: three answers in command order, empty ones kept in place
    EXPECT_EQ(SplitDevAnswer("1\r\n\r\n3"), (std::vector<std::string>{"1", "", "3"}));
    // A lone line feed does not separate; only the CR LF pair does.
    EXPECT_EQ(SplitDevAnswer("a\nb"), std::vector<std::string>{"a\nb"});
}

TEST(MviPanelBase, AnswersRouteByHandleOnly)
{
    mv::test::TestApp();
    TPanelProbe a, b;
    // Handles already differ after construction, which routing relies on when several panels share
    // a host.
    EXPECT_NE(a.Handle, b.Handle);
    mv::test::TPanelTestHost host;
    host.Add(a);
    host.Add(b);
    host.Answers["mviUC1#"] = "230.5";
    // Different read commands give the two panels different answers, so a mix-up in routing would
    // show in the values.
    b.RC = "mviUC2#";
    host.Answers["mviUC2#"] = "231";
    host.ReadAll();
    EXPECT_EQ(a.Value, "230.5");
    EXPECT_EQ(b.Value, "231");
    EXPECT_TRUE(a.FromStat);
    // a foreign handle: False, nothing changes
    TPanelProbe c;
    // This panel is not attached to the host; it is called directly with the handle of another
    // one.
    EXPECT_FALSE(c.SetValueByHdl("9", a.Handle, 0));
    EXPECT_FALSE(c.FromStat);
    EXPECT_EQ(c.Value, "");
    // a malformed line reaches nobody
    EXPECT_EQ(host.Run(std::to_string(a.Handle) + "x;0;mviUC1#"), 0);
    EXPECT_EQ(host.BadLines.size(), 1u);
    EXPECT_EQ(a.Value, "230.5");
}

TEST(MviPanelBase, WriteTextsReadBackUnlessForced)
{
    mv::test::TestApp();
    TPanelProbe p;
    p.Handle = 918;
    p.Value = "3";
    // The write goes out as kind 1 and the read-back as kind 0, so the answer to the second line
    // returns the value the device really took.
    EXPECT_EQ(p.GetWriteCmd(false), "918;1;mviUC1=3\r\n918;0;mviUC1#");
    EXPECT_EQ(p.GetWriteCmd(true), "918;1;mviUC1=3");
}

TEST(MviPanelBase, IniPrintHintAndDesign)
{
    mv::test::TestApp();
    TPanelProbe p;
    p.Value = "x\x01y";
    TMvIniFile ini;
    p.WriteToIni(ini);
    // Writing stores the value as it is; the filter works only on the way in.
    EXPECT_EQ(ini.ReadString("DEFAULT", "DEFAULT", ""), "x\x01y");
    // Cleared so that the value checked next can only come from the INI and not from the default.
    p.Value.clear();
    p.ReadFromIni(ini);
    EXPECT_EQ(p.Value, "xy");  // control characters are dropped on reading
    EXPECT_EQ(ParaPrintLine("Ident", "v", false), "Ident                = v");
    EXPECT_EQ(ParaPrintLine("Ident", "v", true), "Ident\tv");
    EXPECT_EQ(p.GetMGDesign(17), "ERROR_17");
    p.OnGetMessPtr = [](void*, uint32_t id, TVirtuVer, TMessRec& r) {
        // The text is filled in for each id, but the return value decides: for 18 the function
        // returns false, so the panel falls back to ERROR_18 in spite of the filled text.
        r.Design = "U L1";
        return id == 17;
    };
    EXPECT_EQ(p.GetMGDesign(17), "U L1");
    EXPECT_EQ(p.GetMGDesign(18), "ERROR_18");
    p.Sect = "S";
    p.Ident = "I";
    // Switching the mode renews the tool tip, so section and ident have to be set before it.
    p.SetDevelop(true);
    EXPECT_EQ(p.toolTip().toStdString(), "TPanelProbe;S;I");
    p.SetDevelop(false);
    EXPECT_EQ(p.toolTip().toStdString(), "hint");
}

TEST(MviPanelBase, MainMessageIsQueued)
{
    mv::test::TestApp();
    struct TNotifier : TPanelProbe {
        void Post() { PostMainMessage(mv_RecA_1); }
    } p;
    p.MainHdl = 4711;
    QSignalSpy spy(&p, &TMviPanel::MainMessage);
    p.Post();
    EXPECT_EQ(spy.count(), 0);  // not inside the panel's own call
    // The signal arrives only when the event loop runs, which the spy does for up to two seconds.
    // Receivers are thus called after the panel has left its own method.
    ASSERT_TRUE(spy.wait(2000));
    // The signal carries the main handle first and the class last.
    EXPECT_EQ(spy[0][0].toULongLong(), 4711u);
    EXPECT_EQ(spy[0][1].toUInt(), 1033u);
    EXPECT_EQ(spy[0][2].toULongLong(), 0u);
    EXPECT_EQ(spy[0][3].toLongLong(), static_cast<qint64>(mv_RecA_1));
}

TEST(MviPanelFactory, SplitButtonAndPopupTags)
{
    mv::test::TestApp();
    TPanelProbe p;
    int clicked = -1;
    // The tag of an entry is its position in the list, with separators counted, and not the number
    // given with it: the separator is passed with -1 but carries 1.
    QMenu* m = p.CreatePopUpProper({{1, "Lesen", "h1"}, {-1, "-", ""}, {2, "Schreiben", "h3"}},
                                   [&](int tag) { clicked = tag; });
    ASSERT_EQ(m->actions().size(), 3);
    EXPECT_TRUE(m->actions()[1]->isSeparator());
    EXPECT_EQ(m->actions()[1]->data().toInt(), 1);
    EXPECT_EQ(m->actions()[2]->data().toInt(), 2);
    m->actions()[2]->trigger();
    EXPECT_EQ(clicked, 2);
    QToolButton* plain = p.CreateBtnProper(nullptr, "Start", -1, false, nullptr, nullptr);
    QToolButton* split = p.CreateBtnProper(nullptr, "Start", -1, false, m, nullptr);
    // A menu turns the button into a split one, which gets 40 pixels more for its arrow part.
    EXPECT_EQ(split->width() - plain->width(), 40);
    EXPECT_EQ(split->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_FALSE(p.CreateBtnProper(nullptr, "Start", -1, true, nullptr, nullptr)->isEnabled());
    // a caption from the host's texts stays empty without the look-up
    EXPECT_TRUE(p.CreateGrpBoxProper(nullptr, 50, false, 12)->title().isEmpty());
}

TEST(MviPanelFactory, DockingFormsAndTheirControls)
{
    mv::test::TestApp();
    TPanelProbe p;
    // Set before the controls are created, because their captions are looked up at creation.
    p.OnStrById = [](TSender, int32_t id) { return "Text " + std::to_string(id); };
    p.resize(400, 300);
    // docked in the panel: top strip, a splitter below it, a left box, the rest to a list
    QFrame* top = p.CreatePanelProp(&p, alTop, Qt::AlignRight, 40);
    // Docking follows the order of creation. The strip takes 40 of the 300 pixels in height and
    // the splitter 5, which leaves 255 from y = 45 on. The left box then takes 120 of the 400 in
    // width, so the list gets 280.
    TPanelSplitter* split = p.CreateSplitProper(&p, alTop, 40, nullptr);
    QGroupBox* left = p.CreateGrpBoxProper(&p, alLeft, 120, 7);
    QListWidget* list = p.CreateListBoxProper(nullptr, alClient, 0);
    int moved = 0;
    split->OnMoved = [&] { ++moved; };
    p.show();
    // The docked controls get their places during event handling, so the geometry is read only
    // after this.
    QApplication::processEvents();
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(split->geometry(), QRect(0, 40, 400, 5));
    EXPECT_EQ(left->geometry(), QRect(0, 45, 120, 255));
    EXPECT_EQ(left->title().toStdString(), "Text 7");
    EXPECT_EQ(list->geometry(), QRect(120, 45, 280, 255));
    // dragging the bar down widens the strip above it
    EXPECT_TRUE(split->MoveBy(20));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(top->height(), 60);
    EXPECT_EQ(list->geometry().top(), 65);
    // a panel without height gets one and a half times the default
    QWidget host;
    QFrame* plain = p.CreatePanelProp(&host, alBottom, Qt::AlignLeft, 0);
    // A fresh frame supplies the default height, so the test needs no fixed pixel number.
    QFrame probe(&host);
    EXPECT_EQ(plain->height(), probe.height() * 3 / 2);
    // the others
    TMvUpDown* ud = p.CreateUDProper(nullptr, nullptr, 0, 10, 2, 14, Qt::Vertical);
    EXPECT_EQ(ud->Position(), 10);
    EXPECT_EQ(ud->Increment(), 2);
    EXPECT_EQ(ud->width(), 2 * TMvUpDown().width());
    QPushButton* bb = p.CreateBitBtnProper(nullptr, 3, 5, 6, nullptr);
    EXPECT_EQ(bb->text().toStdString(), "Text 3");
    EXPECT_EQ(bb->pos(), QPoint(5, 6));
    TPanelShape* lamp = p.CreateShapeProper(&host, 12);
    EXPECT_EQ(lamp->toolTip().toStdString(), "Status recording");
    QGroupBox* radios = p.CreateRadGrpProper(nullptr, alNone, 30, 90, 4);
    EXPECT_EQ(radios->geometry().left(), 30);
    EXPECT_EQ(radios->width(), 90);
    EXPECT_EQ(radios->title().toStdString(), "Text 4");
    QScrollArea* box = p.CreateScrollBox(&host, alNone, 10, 70);
    // The scroll box belongs to the panel, although another widget was passed in.
    EXPECT_EQ(box->parentWidget(), &p);
    TMviTabControl* tabs = p.CreateTabCtrlProper({"Eins", "Zwei"}, tpTop, nullptr);
    // The tab control comes up disabled here, so its user has to enable it.
    EXPECT_FALSE(tabs->isEnabled());
    EXPECT_EQ(tabs->TabCount(), 2);
    EXPECT_EQ(tabs->TabCaption(1), "Zwei");
    p.hide();
}
