// The mains-wiring picture panel: picture files by number, wiring and language, wiring
// answers, the write text with its restart line, the up-down range, INI and a screenshot.
#include "MviPanPict.h"
#include "PanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Builds the style the tests share: numbers 1 to 12, starting at 5. The pattern takes the number,
// the count of conductors and the language letter in that order, so number 5 with four conductors
// in German gives Anschl_5_4L_g plus the extension. An empty lcmd makes a panel without wiring.
TMviPictureStyle PictStyle(const std::string& dir, std::string lcmd = "mviLtr")
{
    TMviPictureStyle s;
    s.Po = {0, 0, 420, 240};
    s.ConvertMinMax("1..12");
    s.LCmd = std::move(lcmd);
    s.Dir = dir;
    s.Pict = "Anschl_%d_%dL_%s";
    s.CMD = {{0, "", ""}, "Schaltung", "mviTRD#", "mviTRD="};
    s.TRDVal = 5;
    return s;
}

} // namespace

TEST(MviPanPict, PictureFileByNumberWiringAndLanguage)
{
    mv::test::TestApp();
    mv::test::TempDir tmp;
    const std::string dir = tmp.dir.string() + "/";
    QImage img(200, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter(&img).drawText(img.rect(), Qt::AlignCenter, "Schaltung 5 / 4 Leiter");
    ASSERT_TRUE(img.save(QString::fromStdString(dir + "Anschl_5_4L_g.JPG"), "JPG"));
    // The language is global state, so the old value is kept here and put back at the end.
    const TLangu old = FGlobal.FLangu;
    FGlobal.FLangu = laGE;
    EXPECT_EQ(TMviPictureStyle().Min, 0);
    TMviPanPict p;
    p.SetPictureValues(PictStyle(dir));
    EXPECT_EQ(p.Style().Min, 1);
    EXPECT_EQ(p.Style().Max, 12);
    // The wiring starts at three conductors, while the only file on disk is the 4L one.
    EXPECT_EQ(p.PictureFile(5), dir + "Anschl_5_3L_g.JPG");
    EXPECT_EQ(p.LoadedFile(), "");  // no file for three conductors
    // Kind 1 carries the wiring and kind 0 the picture number. The wiring answer alone makes the
    // panel load the picture again.
    ASSERT_TRUE(p.SetValueByHdl("4", p.Handle, 1));
    EXPECT_EQ(p.GetMainsWire(), ma4Wire);
    EXPECT_EQ(p.LoadedFile(), dir + "Anschl_5_4L_g.JPG");
    FGlobal.FLangu = laEN;
    EXPECT_EQ(p.PictureFile(5), dir + "Anschl_5_4L_e.JPG");
    FGlobal.FLangu = laGE;
    p.resize(420, 240);
    p.show();
    ASSERT_TRUE(mv::test::SaveScreenshot(p, "panels_picture"));
    // The number before the ";" decides, and whatever is not 4 falls back to three conductors. The
    // "abc" row follows a four-wire one, so it proves a real change back and not just a kept
    // state.
    struct TCase {
        const char* answer;
        TMainsWire wire;
    } cases[] = {{"3", ma3Wire}, {"4;x", ma4Wire}, {"abc", ma3Wire}, {"5", ma3Wire}};
    for (const auto& c : cases) {
        p.SetValueByHdl(c.answer, p.Handle, 1);
        EXPECT_EQ(p.GetMainsWire(), c.wire) << c.answer;
    }
    // a pattern that cannot be filled: reported, no file
    mv::test::TPanelTestHost host;
    host.Add(p);
    TMviPictureStyle bad = PictStyle(dir);
    // Four placeholders are one more than the three values the panel supplies. The host is
    // attached before the style is set, because the load error is raised while setting it.
    bad.Pict = "%d_%d_%s_%s";
    TMviPanPict q;
    host.Add(q);
    q.SetPictureValues(bad);
    EXPECT_EQ(q.LoadedFile(), "");
    ASSERT_FALSE(host.Errors.empty());
    EXPECT_EQ(host.Errors[0].Text.rfind("%s LOAD: %s|EXCEPT|", 0), 0u);
    FGlobal.FLangu = old;
}

TEST(MviPanPict, WriteTextRestartsOnlyWithTheRestartLine)
{
    mv::test::TestApp();
    TMviPanPict p;
    mv::test::TPanelTestHost host;
    host.Add(p);
    p.SetPictureValues(PictStyle(""));
    p.Handle = 918;
    EXPECT_EQ(p.GetReadCmd(), "918;0;mviTRD#\r\n918;1;mviLtr#");
    // before any answer: number, wiring and the restart
    EXPECT_EQ(p.GetWriteCmd(false), "918;1;mviTRD=5\r\n918;0;mviLtr=3\r\n918;0;sysreset=0");
    EXPECT_EQ(host.SysResets, 1);
    p.SetValueByHdl("7", 918, 0);
    p.SetValueByHdl("4", 918, 1);
    // Both answers have come in and nothing was edited since, so there is nothing to write.
    EXPECT_EQ(p.GetWriteCmd(false), "");
    EXPECT_EQ(host.SysResets, 1);
    EXPECT_EQ(p.GetWriteCmd(true), "918;1;mviTRD=7\r\n918;0;mviLtr=4\r\n918;0;sysreset=0");
    EXPECT_EQ(host.SysResets, 2);
    p.WireCombo()->setCurrentIndex(0);
    p.ComboWireChange();
    // A changed wiring alone still writes the number line as well, but leaves out the restart.
    EXPECT_EQ(p.GetWriteCmd(false), "918;1;mviTRD=7\r\n918;0;mviLtr=3");
    EXPECT_EQ(host.SysResets, 2);  // a write without the restart line tells no restart
    // without wiring: one line, never a restart
    TMviPanPict n;
    host.Add(n);
    n.SetPictureValues(PictStyle("", ""));
    n.Handle = 919;
    EXPECT_EQ(n.GetReadCmd(), "919;0;mviTRD#");
    EXPECT_EQ(n.GetWriteCmd(true), "919;1;mviTRD=5");
    EXPECT_EQ(host.SysResets, 2);
    // The panel is not shown here, so the check asks whether the box would be visible once its
    // panel is.
    EXPECT_FALSE(n.WireCombo()->isVisibleTo(&n));
    // empty answer taken, nothing changes; range refused outside Min..Max
    EXPECT_TRUE(p.SetValueByHdl("", 918, 0));
    EXPECT_EQ(p.Position(), 7);
    // 13 and 0 lie just outside 1..12, while the limit 12 itself is allowed.
    EXPECT_FALSE(p.UpDownChangingEx(13));
    EXPECT_FALSE(p.UpDownChangingEx(0));
    EXPECT_TRUE(p.UpDownChangingEx(12));
    // INI: number and wiring
    TMvIniFile ini;
    p.WriteToIni(ini);
    EXPECT_EQ(ini.ReadInteger("DEFAULT", "Schaltung", -1), 7);
    // The INI holds the index of the wiring box, not the count of conductors: 0 stands for three
    // and 1 for four, whereas the command line above wrote 3.
    EXPECT_EQ(ini.ReadInteger("DEFAULT", "Schaltung_wire", -1), 0);
    ini.WriteInteger("DEFAULT", "Schaltung", 9);
    ini.WriteInteger("DEFAULT", "Schaltung_wire", 1);
    p.ReadFromIni(ini);
    EXPECT_EQ(p.Position(), 9);
    EXPECT_EQ(p.GetMainsWire(), ma4Wire);
    EXPECT_EQ(p.GetPrintStr(), "Schaltung            = 9");
    EXPECT_EQ(p.GeneHint(), "mviTRD# 1-12");
}
