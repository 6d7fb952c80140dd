// The class setup panels: the byte-exact write and read sequences of the measurement, recorder
// and event classes, the channel map, the direct actions of the class menu, the memory lines,
// profiles, and a screenshot of each panel.
#include "MviPanClsEvent.h"
#include "MviPanClsValue.h"
#include "PanelTestHost.h"

#include "MviClassConvert.h"
#include "MviClassReader.h"
#include "MviFSpinEdit.h"
#include "MviGridWidgets.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvUiMisc.h"
#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"
#include "MvTblName.h"
#include "SysVisuTable.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <fmt/format.h>
#include <QToolButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace mv;

namespace {

const std::string kCrLf = "\r\n";

// The style colours the grids and labels paint with.
void PanClsStyle()
{
    mv::test::TestApp();
    // The global style is created once per run: two colours still at 0 count as not yet created,
    // and later fixtures keep what the first one set up.
    if (FGlobal.StyleBackCol == 0 && FGlobal.StylePenCol == 0) FGlobal.Create();
}

// Looks up the quantities the fixtures use. IDs 5 and 13 share the symbol U1 on purpose, which the
// test of repeated symbols needs. False for any other ID is what turns a channel row into "Off"
// and makes a profile entry be skipped.
bool PanClsDictionary(void*, uint32_t ID, TVirtuVer, TMessRec& rec)
{
    switch (ID) {
    case 5: rec.Syno = "U1"; rec.Design = "Spannung L1"; rec.Unt = "V"; rec.ValTyp = vtFloat32; return true;
    case 7: rec.Syno = "F"; rec.Design = "Frequenz"; rec.Unt = "Hz"; rec.ValTyp = vtFloat32; return true;
    case 9: rec.Syno = "U2"; rec.Design = "Spannung L2"; rec.Unt = "V"; rec.ValTyp = vtFloat32; return true;
    case 12: rec.Syno = "P"; rec.Design = "Wirkleistung"; rec.Unt = "kW"; rec.ValTyp = vtFloat32; return true;
    case 13: rec.Syno = "U1"; rec.Design = "Spannung L1 Mittel"; rec.Unt = "V"; rec.ValTyp = vtFloat64; return true;
    default: return false;
    }
}

// A page with a quantity table registered with the panel's channel list, and a host.
struct TPanClsFixture {
    mv::test::TempDir dir{"panclsvalue"};
    std::string ini = dir / "mess.ini";
    QWidget page;
    mv::test::TPanelTestHost host;
    TMviGridMGIDModel ids;
    // Owned by the page as its Qt child, so the fixture never deletes it.
    TMviPanClsValue* p = nullptr;

    // The order matters: the INI file must exist and the dictionary be set before SetSection loads
    // the quantities. The section lists 5, 7, 9 and 12, so these stand in table rows 1 to 4, and
    // the tests address them by those row numbers.
    explicit TPanClsFixture(TMviValueStyle st = Style10m(), TVirtuVer vv = mviU3)
    {
        PanClsStyle();
        mv::test::WriteFile(ini, "[MGID]\n5=\n7=\n9=\n12=\n");
        page.resize(900, 200);
        p = new TMviPanClsValue(&page);
        host.Add(*p);
        p->Handle = 500;
        p->TabPage = &page;
        p->SetVirtuVer(vv);
        ids.IniNam = ini;
        ids.OnGetMessPtr = PanClsDictionary;
        ids.ChnList = &p->ChnLst();
        p->ChnLst().AddNewPtr(static_cast<TMviGridsModel*>(&ids));
        ids.SetSection("MGID");
        p->SetListValues(st);
        p->SetMemory(64 * 1024);
    }
    // The style of class number 3 with four channel rows and a block size from 0 to 5000. VarLen
    // adds the third read line, whose answer comes back as kind 4; a style without it reads no
    // interval.
    static TMviValueStyle Style10m()
    {
        TMviValueStyle s;
        s.Cls = mv_10m_1;
        s.ChNum = 4;
        s.rgFrom = 0;
        s.rgTo = 5000;
        s.VarLen = "mviIntLen#";
        return s;
    }
    // The device's configuration and channel map, as the host hands them.
    void Answer(const std::string& config, const std::string& map)
    {
        // Kind 1 carries four lines: block size, channel count, mode and running flag. It goes
        // first because the count it brings limits how many channels are taken from the map that
        // follows as kind 2.
        EXPECT_TRUE(p->SetValueByHdl(config, p->Handle, 1));
        EXPECT_TRUE(p->SetValueByHdl(map, p->Handle, 2));
    }
    std::string LastError() const { return host.Errors.empty() ? std::string() : host.Errors.back().Text; }
};

// A trigger table of one column, handle 800, read from the device.
void PanClsTrigger(TMviGridCols& trig)
{
    TMviGridColStyle tc = CMviGridColStyle();
    tc.Basic.Typ = ceInte;
    tc.Basic.Val = "0";
    tc.CMD.RC = "mviTrg#";
    tc.CMD.WC = "mviTrg %s=%s";  // a column's write pattern takes the rows and the value
    trig.Model().Handle = 800;
    trig.Model().SetSpaltenFormat({tc}, -1);
    trig.Model().FromStat = true;
    trig.Refresh();
}

// The read lines expected of the fixture's panel. The second field is the kind under which each
// answer returns: 1 configuration, 2 channel map, 4 interval. The last line has no line end, so a
// caller that expects one adds it.
std::string ReadLines10m()
{
    return "500;1;mviBSize# 3,mviChNum# 3,mviBMode# 3,mviRunRec# 3\r\n500;2;FREAD mviM.3 0 *\r\n500;4;mviIntLen#";
}

} // namespace

TEST(MviPanClsValue, ReadLinesAndAnswersByKind)
{
    mv::test::TestApp();
    TPanClsFixture f;
    EXPECT_EQ(f.p->GetReadCmd(), ReadLines10m());
    EXPECT_EQ(f.p->MvClsID(), 3);
    // only the panel's own handle is taken
    EXPECT_FALSE(f.p->SetValueByHdl("1", 501, 3));
    EXPECT_FALSE(f.p->RunRec());
    // Kind 3 carries the running flag alone, and blanks around it are ignored.
    EXPECT_TRUE(f.p->SetValueByHdl(" 1 ", 500, 3));
    EXPECT_TRUE(f.p->RunRec());
    EXPECT_TRUE(f.p->SetValueByHdl("", 500, 1));
    // The map is read in groups of four hex digits: 0001 is the map handle, then 0005 and 0007 are
    // the quantities of the first two rows. The 0 in the fourth configuration line also clears the
    // running flag that was set just before.
    f.Answer("120\r\n2\r\n1\r\n0\r\n", "000100050007");
    EXPECT_EQ(f.p->BSize(), 120);
    EXPECT_EQ(f.p->ChNum(), 2);
    EXPECT_EQ(f.p->FType(), 1);
    EXPECT_FALSE(f.p->RunRec());
    EXPECT_EQ(f.p->SpinBSize()->ValInt(), 120);
    EXPECT_EQ(f.p->ComboFType()->currentIndex(), 1);
    EXPECT_EQ(f.p->RowText(0), "[5]: U1/Spannung L1 [Float32]");
    EXPECT_EQ(f.p->RowText(1), "[7]: F/Frequenz [Float32]");
    EXPECT_EQ(f.p->RowText(2), "[0]: Off");
    // Cells takes the column first, then the row. Row 0 is the heading, which names the class and
    // the channel count, so the first channel stands in row 1.
    EXPECT_EQ(f.p->ValGrid()->Model().Cells(0, 1), "CHN_1");
    EXPECT_EQ(f.p->ValGrid()->Model().Cells(0, 0), "[" + GeneClsShortName(mv_10m_1, CMvHardware[mviU3]) + "] ChNum=2");
    EXPECT_FALSE(f.p->ChnChanged());
    // the print string lists only assigned channels
    EXPECT_EQ(f.p->GetPrintStr(), "[" + GeneClsShortName(mv_10m_1, CMvHardware[mviU3]) +
                                      "]\r\nChNum=2\r\nBSize=120\r\nCHN_1=[5]: U1/Spannung L1 [Float32]\r\nCHN_2=[7]: F/Frequenz [Float32]");
    // non-numbers fall back to the defaults
    EXPECT_TRUE(f.p->SetValueByHdl("x\r\ny", 500, 1));
    // Both lines are no numbers, so block size and channel count go to 0; the values 120 and 2
    // from the earlier answer are not kept.
    EXPECT_EQ(f.p->BSize(), 0);
    EXPECT_EQ(f.p->ChNum(), 0);
}

TEST(MviPanClsValue, ChannelRowsWrittenForcedAsTheMapStands)
{
    // The rows show the map as it came, but the write stops early. In the first case 0001 0005
    // 0007 0000 0009 gives the rows 5, 7, 0, 9. Lines go out for indexes 0 and 1 only and ChNum is
    // 2, so the 9 is shown but not sent.
    mv::test::TestApp();
    struct TCase {
        const char* map;
        const char* rows;  // IDs of the four rows
        std::string lines;
    } cases[] = {
        // [5], [7], off, [9]: the map ends at the first off row
        {"00010005000700000009", "5,7,0,9",
         "500;0;mviCHMAP 3 0=5\r\n500;0;mviCHMAP 3 1=7\r\n500;0;mviBMode 3=0\r\n500;0;mviRunSrc 3=0\r\n"
         "500;0;mviChNum 3=2\r\n500;0;mviBSize 3=100\r\n"},
        // [5], [5]: a repeated quantity ends it
        {"000100050005", "5,5,0,0",
         "500;0;mviCHMAP 3 0=5\r\n500;0;mviBMode 3=0\r\n500;0;mviRunSrc 3=0\r\n500;0;mviChNum 3=1\r\n"
         "500;0;mviBSize 3=100\r\n"},
        // no channel: block size 0 and no ChNum line
        {"0001", "0,0,0,0", "500;0;mviBMode 3=0\r\n500;0;mviRunSrc 3=0\r\n500;0;mviBSize 3=0\r\n"},
    };
    for (const auto& c : cases) {
        TPanClsFixture f;
        // The configuration claims four channels, so the count does not shorten the map and the
        // end of the list is decided by the rows alone.
        f.Answer("100\r\n4\r\n0\r\n0", c.map);
        std::string ids;
        // ChannelRowID gets the number back out of the row text: "[7]: F/Frequenz [Float32]" gives
        // 7 and "[0]: Off" gives 0.
        for (int j = 0; j < 4; ++j) ids += (j ? "," : "") + std::to_string(ChannelRowID(f.p->RowText(j)));
        EXPECT_EQ(ids, c.rows) << c.map;
        QSignalSpy spy(f.p, &TMviPanel::MainMessage);
        // A forced write sends everything, changed or not, including the mviRunSrc line that the
        // unforced writes of the next test lack. It has no read lines and ends with an empty line.
        EXPECT_EQ(f.p->GetWriteCmd(true), "500;0;SysOpen\r\n500;0;mviBOpen# 3\r\n" + c.lines + "500;0;mviBClose\r\n\r\n")
            << c.map;
        // Messages to the main window are posted, so the event loop has to run before the count;
        // without it a count of 0 would prove nothing.
        QApplication::processEvents();
        EXPECT_EQ(spy.count(), 0) << "a forced write posts nothing";
    }
}

TEST(MviPanClsValue, UnforcedWritesOnlyChangesAndReadsBack)
{
    mv::test::TestApp();
    TPanClsFixture f;
    f.Answer("100\r\n2\r\n0\r\n1", "000100050007");
    EXPECT_EQ(f.p->GetWriteCmd(false), "");
    // The host joins the message pattern and its arguments with "|", so the "%s" stays visible
    // here and the class name follows it.
    EXPECT_EQ(f.LastError(), "%s -> No Changes|" + GeneClsShortName(mv_10m_1, CMvHardware[mviU3]));
    const std::string head = "500;0;SysOpen\r\n500;0;mviBOpen# 3\r\n";
    // After an unforced write the class's read lines follow the closing line, so the panel gets
    // back what the device really holds.
    const std::string tail = "500;0;mviBClose\r\n" + ReadLines10m() + kCrLf;
    // block size only; the host's main window hears of it
    QSignalSpy spy(f.p, &TMviPanel::MainMessage);
    f.p->SpinBSize()->SetValInt(200);
    // The channel count is still 2, yet its line goes out with the block size. The mode line is
    // missing because the mode has not changed.
    EXPECT_EQ(f.p->GetWriteCmd(false), head + "500;0;mviChNum 3=2\r\n500;0;mviBSize 3=200\r\n" + tail);
    QApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toUInt(), 1033u);
    EXPECT_EQ(spy.at(0).at(3).toLongLong(), static_cast<qint64>(mv_10m_1));
    // mode and a new channel: only the new channel's map line
    f.p->ComboFType()->setCurrentIndex(1);
    // Column 1 of table row 3 is the mark of quantity 9. The blank key toggles it as a user would,
    // and the channel list hears of it and puts the quantity into the first free row, index 2.
    f.ids.SetCurrent(1, 3);  // row of ID 9
    f.ids.KeyPress(' ');
    EXPECT_EQ(f.p->RowText(2), "[9]: U2/Spannung L2 [Float32]");
    EXPECT_TRUE(f.p->ChnChanged());
    // The rows 0 and 1 match the device's map and are left out. The requests have not been run, so
    // nothing was read back, and the block size 200 still counts as a change against the device's
    // 100.
    EXPECT_EQ(f.p->GetWriteCmd(false), head + "500;0;mviCHMAP 3 2=9\r\n500;0;mviBMode 3=1\r\n500;0;mviChNum 3=3\r\n"
                                              "500;0;mviBSize 3=200\r\n" + tail);
    // the channels anew from the quantity table's marks (menu tag 0), in ID order
    f.ids.SetCells(1, 2, "0");  // ID 7 unmarked without the list hearing of it
    // The marks are now at 5, 9 and 12, but SetCells changes only the cells, so the channel rows
    // still show 5, 7 and 9 until the menu action rebuilds them.
    f.ids.SetCells(1, 4, "1");  // ID 12
    f.p->MenuPanClick(cmSetChannels);
    EXPECT_EQ(f.p->RowText(0), "[5]: U1/Spannung L1 [Float32]");
    EXPECT_EQ(f.p->RowText(1), "[9]: U2/Spannung L2 [Float32]");
    EXPECT_EQ(f.p->RowText(2), "[12]: P/Wirkleistung [Float32]");
    EXPECT_EQ(f.p->RowText(3), "[0]: Off");
    // all channels off (menu tag 1): block size 0, no ChNum line
    f.p->MenuPanClick(cmClearChannels);
    // Without channels the command carries block size 0 although the field still holds 200. The
    // mode line stays because the mode still differs from the device's.
    EXPECT_EQ(f.p->GetWriteCmd(false), head + "500;0;mviBMode 3=1\r\n500;0;mviBSize 3=0\r\n" + tail);
}

TEST(MviPanClsValue, OnOffClassWritesItsFixedSizes)
{
    mv::test::TestApp();
    TMviValueStyle s = TPanClsFixture::Style10m();
    // With rgVar off the field is a list of two entries, and ValInt is the entry's index, not a
    // size. Entry 0 (OFF) writes rgFrom, here 7, and entry 1 (ON) writes rgTo, here 1000. The
    // unusual lower size shows that OFF is not simply written as 0.
    s.rgVar = false;
    s.rgFrom = 7;
    s.rgTo = 1000;
    TPanClsFixture f(s);
    f.Answer("0\r\n1\r\n0\r\n0", "00010005");
    EXPECT_EQ(f.p->SpinBSize()->text().toStdString(), "OFF");
    f.p->SpinBSize()->SetValInt(1);
    EXPECT_NE(f.p->GetWriteCmd(true).find("500;0;mviBSize 3=1000\r\n"), std::string::npos);
    f.p->SpinBSize()->SetValInt(0);
    EXPECT_NE(f.p->GetWriteCmd(true).find("500;0;mviBSize 3=7\r\n"), std::string::npos);
    // an active class reads ON
    f.Answer("1000\r\n1\r\n0\r\n0", "00010005");
    // The way back: a reported size of 1000 selects entry 1, whose text names the size.
    EXPECT_EQ(f.p->SpinBSize()->ValInt(), 1);
    EXPECT_EQ(f.p->SpinBSize()->text().toStdString(), "ON (1000 Pkt)");
}

// The block size typed into the strip is what the memory line counts and what is sent; a size
// beyond the limits is refused where it was typed; the up-down steps from what the field shows
// and shows the list's entries of an on/off class.
TEST(MviPanClsValue, TypedBlockSizeIsSentAndTheUpDownFollowsTheField)
{
    mv::test::TestApp();
    TPanClsFixture f;
    // The page has to be shown, because a child label counts as visible only when its parents are,
    // and the refusal label is checked for that below.
    f.page.show();
    f.Answer("1000\r\n3\r\n0\r\n0", "0001000500070009");
    TMviFSpinEdit* spin = f.p->SpinBSize();
    EXPECT_TRUE(spin->toolTip().isEmpty()) << spin->toolTip().toStdString();
    EXPECT_EQ(f.p->GetWriteCmd(false), "");
    ASSERT_FALSE(f.host.Errors.empty());
    EXPECT_EQ(f.host.Errors.back().ClassName, "TMviPanClsValue") << "named as the user knows it";
    // The line is kept before typing to show that it changes with the keys alone, before Return
    // commits anything.
    const std::string before = f.p->MemoryLine();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "250");
    EXPECT_EQ(spin->ValInt(), 250);
    EXPECT_NE(f.p->MemoryLine(), before);
    // With three channels a point takes 26 bytes, so 250 points need 6500; the memory test below
    // gets 26000 for 1000 points.
    EXPECT_EQ(f.p->CalculateMemory(), 6500);
    EXPECT_NE(f.p->GetWriteCmd(false).find("500;0;mviBSize 3=250\r\n"), std::string::npos);
    // the up-down steps from the typed value
    ASSERT_TRUE(spin->UpDownCtl()->Step(+1));
    EXPECT_EQ(spin->text().toStdString(), "260");
    EXPECT_EQ(spin->ValInt(), 260);

    // Return commits 260, which makes it the size a refused entry goes back to.
    QTest::keyClick(spin, Qt::Key_Return);
    spin->selectAll();
    QTest::keyClicks(spin, "9999");
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(spin->text().toStdString(), "260") << "refused, back to the size held before";
    EXPECT_EQ(spin->ValInt(), 260);
    ASSERT_TRUE(spin->RefusalLabel());
    EXPECT_TRUE(spin->RefusalLabel()->isVisible());
    EXPECT_EQ(spin->RefusalLabel()->text().toStdString(), "Der Wert 9999 liegt nicht zwischen 0 und 5000. Es bleibt 260.");
    EXPECT_TRUE(mv::test::SaveScreenshot(f.page, "panels_cls_typed_size"));

    // Here rgFrom stays 0, so OFF writes 0. The device's 1000 puts the field on entry 1, and a
    // step down must lead to entry 0.
    TMviValueStyle s = TPanClsFixture::Style10m();
    s.rgVar = false;
    s.rgTo = 1000;
    TPanClsFixture g(s);
    g.Answer("1000\r\n1\r\n0\r\n0", "00010005");
    spin = g.p->SpinBSize();
    EXPECT_EQ(spin->text().toStdString(), "ON (1000 Pkt)");
    ASSERT_TRUE(spin->UpDownCtl()->Step(-1)) << "the up-down stands where the device's ON put it";
    EXPECT_EQ(spin->text().toStdString(), "OFF");
    EXPECT_EQ(spin->ValInt(), 0);
    EXPECT_NE(g.p->GetWriteCmd(false).find("500;0;mviBSize 3=0\r\n"), std::string::npos);
    ASSERT_TRUE(spin->UpDownCtl()->Step(+1));
    EXPECT_EQ(spin->text().toStdString(), "ON (1000 Pkt)");
    EXPECT_EQ(spin->ValInt(), 1);
}

// The block size reads a typed number as the parameter fields do: the window's group mark between
// groups of three groups ("2.000" is two thousand in a German window), its decimal mark there
// reads two ways and is refused naming both, a lead "0" never groups ("0.500" is no whole
// number), and the field shows and sends the number that goes.
TEST(MviPanClsValue, TypedBlockSizeReadsGroupMarksAsEveryFieldDoes)
{
    mv::test::TestApp();
    // A typed text is first read as a number and then held against the limits, which gives
    // different refusals. "9.999" in a German window is 9999 and fails the range, while "2.5" in a
    // C window has too few digits behind the mark for a group and is refused as no whole number.
    struct {
        bool German;
        const char* Typed;
        int32_t Size;          // -1: refused, the size held (250) stays
        const char* Refusal;   // part of the refusal
    } cases[] = {
        {true, "2.000", 2000, ""},
        {false, "2,000", 2000, ""},
        // the window's decimal mark before three digits: two, or two thousand
        {true, "2,000", -1, "\"2,000\" lässt sich zweifach lesen: als 2000 (Tausendertrennzeichen) oder als 2 "
                            "(Dezimalzeichen)"},
        {false, "2.000", -1, "\"2.000\" lässt sich zweifach lesen: als 2000 (Tausendertrennzeichen) oder als 2 "
                             "(Dezimalzeichen)"},
        {true, "0.500", -1, "\"0.500\" ist keine ganze Zahl zwischen 0 und 5000."},
        {false, "2.5", -1, "\"2.5\" ist keine ganze Zahl zwischen 0 und 5000."},
        {true, "9.999", -1, "Der Wert 9999 liegt nicht zwischen 0 und 5000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.German ? "German " : "C ") + c.Typed);
        // The default locale is set before the fixture is built, since a QLocale made earlier
        // keeps the default it started with.
        QLocale::setDefault(c.German ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        TPanClsFixture f;
        f.page.show();
        f.Answer("1000\r\n3\r\n0\r\n0", "0001000500070009");
        TMviFSpinEdit* spin = f.p->SpinBSize();
        spin->setFocus();
        spin->selectAll();
        // 250 is committed first, so a refused entry has a known size to go back to that differs
        // from the 1000 of the device.
        QTest::keyClicks(spin, QStringLiteral("250"));
        QTest::keyClick(spin, Qt::Key_Return);
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(c.Typed));
        QTest::keyClick(spin, Qt::Key_Return);
        const int32_t size = c.Size < 0 ? 250 : c.Size;
        EXPECT_EQ(spin->ValInt(), size);
        EXPECT_EQ(spin->text().toStdString(), std::to_string(size));
        // The command must carry the same number as the field: 2000 for a grouped entry, and 250
        // after a refusal.
        EXPECT_NE(f.p->GetWriteCmd(false).find(fmt::format("500;0;mviBSize 3={}\r\n", size)), std::string::npos);
        if (c.Size < 0) {
            ASSERT_TRUE(spin->RefusalLabel());
            EXPECT_NE(spin->RefusalLabel()->text().toStdString().find(c.Refusal), std::string::npos)
                << spin->RefusalLabel()->text().toStdString();
        } else {
            // After an accepted entry the label may be missing altogether or exist hidden; both
            // count as no refusal.
            EXPECT_TRUE(!spin->RefusalLabel() || !spin->RefusalLabel()->isVisible());
        }
    }
    // The default locale is shared by the whole process, so it goes back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(MviPanClsValue, IntervalAnswersByClass)
{
    mv::test::TestApp();
    // The class's own interval in milliseconds; the table holds it in seconds. It is the value an
    // unusable answer falls back to.
    const int64_t own10m = static_cast<int64_t>(CMvTmBase[mv_10m_1] * 1000);
    // The unit of the answer depends on the class: 15 gives 900000 ms for mv_nm_1, a factor of
    // 60000, while 20 gives 20000 ms for mv_3s_1, a factor of 1000. Zero, negative and too large
    // answers give the class's own interval, but a text without a number does not: "abc" ends at
    // 6000.
    struct TCase {
        TDataClass cls;
        const char* answer;
        int64_t ms;
    } cases[] = {{mv_10m_1, "6", 600000},  {mv_nm_1, "15", 900000},   {mv_3s_1, "20", 20000},
                 {mv_ns_1, " 2 ", 2000},   {mv_10m_1, "0", own10m},   {mv_10m_1, "-4", own10m},
                 {mv_10m_1, "9000", own10m}, {mv_nm_1, "0", static_cast<int64_t>(CMvTmBase[mv_nm_1] * 1000)},
                 {mv_10m_1, "abc", 6000}};
    for (const auto& c : cases) {
        TMviValueStyle s = TPanClsFixture::Style10m();
        s.Cls = c.cls;
        TPanClsFixture f(s, mviI4);
        EXPECT_TRUE(f.p->SetValueByHdl(c.answer, 500, 4));
        EXPECT_EQ(f.p->CycPhr(), c.ms) << c.answer;
        EXPECT_EQ(f.p->CycTxt(), MyFormat(SIntervalLength, MilliSecToDuration(static_cast<uint64_t>(c.ms)))) << c.answer;
    }
}

TEST(MviPanClsValue, HexMapKeepsTheDeviceChannelCount)
{
    mv::test::TestApp();
    TPanClsFixture f;
    // The same map may come with a line break after each group. The configuration says one
    // channel, so 0005 is taken and 0007 is ignored although the map lists it.
    f.Answer("100\r\n1\r\n0\r\n0", "0001\r\n0005\r\n0007\r\n0000");
    EXPECT_EQ(f.p->MapHandle(), 1);
    EXPECT_EQ(f.p->RowText(0), "[5]: U1/Spannung L1 [Float32]");
    for (int j = 1; j < 4; ++j) EXPECT_EQ(f.p->RowText(j), "[0]: Off") << j;
    // VglVal keeps what the device reported, as the base for finding changes; unused rows hold 0.
    EXPECT_EQ(f.p->VglVal(), (std::vector<int32_t>{5, 0, 0, 0}));
    EXPECT_EQ(f.p->ChnLst().Count(), 1);
    // a quantity no table knows shows off
    f.Answer("100\r\n2\r\n0\r\n0", "000100050063");
    EXPECT_EQ(f.p->RowText(1), "[0]: Off");
    EXPECT_EQ(f.p->VglVal()[1], 99);
}

TEST(MviPanClsValue, MemoryLineOfThreeChannels)
{
    mv::test::TestApp();
    TPanClsFixture f;
    f.Answer("1000\r\n3\r\n0\r\n0", "0001000500070009");
    // 1000 points at 26 bytes. The line shows 26000 / 1024 cut down to 25 kByte, and the duration
    // is 1000 points of 600000 ms each.
    EXPECT_EQ(f.p->CalculateMemory(), 26000);
    EXPECT_EQ(f.p->MemoryLine(),
              MyFormat(SMemAvail, 25, 64, MilliSecToDuration(1000ull * 600000ull), std::string()));
    EXPECT_EQ(f.p->MemoryLine().rfind("Speicher: Erforderlich=25 kByte Verfügbar=64 kByte [Dauer=", 0), 0u);
    const TShortClsRec r = f.p->GetShortClsRec();
    EXPECT_EQ(r.Cls, mv_10m_1);
    EXPECT_EQ(r.Size, 26000u);
    EXPECT_EQ(r.BSize, 1000);
    EXPECT_EQ(r.ChNum, 3);
    // a need above the free memory is shown in the warning colour
    f.p->SetMemory(16 * 1024);
    auto* mem = f.p->Strip()->findChild<QLabel*>("memoryLine");
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->palette().color(QPalette::WindowText), ToQColor(FGlobal.GetColorChange(true)));
    f.p->SetMemory(64 * 1024);
    EXPECT_EQ(mem->palette().color(QPalette::WindowText), ToQColor(FGlobal.GetColorChange(false)));
}

TEST(MviPanClsValue, ProfilesSkipOffRowsAndUnknownQuantities)
{
    mv::test::TestApp();
    TPanClsFixture f;
    f.Answer("300\r\n2\r\n1\r\n0", "000100050007");
    const std::string file = f.dir / "profile.mvi";
    f.p->OnGetFileSaveDlg = [&](TSender, const TFileExtSet& kinds, TFileExt def, const std::string&) -> std::string {
        EXPECT_TRUE(kinds.Test(fiMvi) && kinds.Test(fiTXT));
        EXPECT_EQ(def, fiMvi);
        return file;
    };
    f.p->MenuPanClick(cmSaveProfile);
    const TMvIniFile saved(file);
    const std::string sect = GeneClsShortName(mv_10m_1, CMvHardware[mviU3]);
    // Rows that are off get no key: four rows exist, but only the two assigned ones are saved,
    // after block size and mode.
    EXPECT_EQ(saved.ReadSection(sect), (std::vector<std::string>{"BSIZE", "FTYPE", "CHN_1", "CHN_2"}));
    EXPECT_EQ(saved.ReadString(sect, "BSIZE", ""), "300");
    EXPECT_EQ(saved.ReadString(sect, "FTYPE", ""), "1");
    // a profile whose first quantity no table knows
    TMvIniFile other(file);
    // CHN_1 now names an unknown quantity while CHN_2 still names 7. On loading, 7 has to move up
    // into the first row, so no gap is left that would end the channel list early.
    other.WriteString(sect, "CHN_1", "[99]: X/Unbekannt [Float32]");
    other.WriteString(sect, "BSIZE", "40");
    ASSERT_TRUE(other.UpdateFile());
    // The second fixture makes the same folder anew, so the profile is held in memory meanwhile
    // and written back afterwards.
    const std::string profile = mv::test::Slurp(file);
    TPanClsFixture g;  // the same temporary folder, made afresh
    mv::test::WriteFile(file, profile);
    int dialogs = 0;
    g.p->OnGetFileOpenDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) -> std::string {
        ++dialogs;
        // The first call returns an empty name, which stands for a cancelled dialog and must leave
        // the panel unchanged; the second call returns the profile.
        return dialogs == 1 ? std::string() : file;
    };
    g.p->MenuPanClick(cmLoadProfile);  // the dialog was cancelled
    EXPECT_EQ(g.p->SpinBSize()->ValInt(), 0);
    g.p->MenuPanClick(cmLoadProfile);
    EXPECT_EQ(g.p->SpinBSize()->ValInt(), 40);
    EXPECT_EQ(g.p->ComboFType()->currentIndex(), 1);
    EXPECT_EQ(g.p->RowText(0), "[7]: F/Frequenz [Float32]");
    EXPECT_EQ(g.p->RowText(1), "[0]: Off");
    EXPECT_EQ(g.p->ChnLst().Count(), 1);
    // a profile that cannot be written is reported
    f.p->OnGetFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) -> std::string {
        // The folder does not exist, so the save fails and has to end in an error message.
        return f.dir / "no-such-dir/x.mvi";
    };
    f.p->MenuPanClick(cmSaveProfile);
    EXPECT_NE(f.LastError().find("kann nicht gespeichert werden"), std::string::npos);
    // on a disk with room for the bytes but no free file slots: the slots are named
    mv::test::TSmallDisk disk(1 << 20, "profileslots", 16);
    // Where the small disk cannot be set up, the test is skipped with the reason. This part stands
    // last so that the checks before it have run by then.
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    disk.FillSlots();
    f.p->OnGetFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) -> std::string {
        return disk.s() + "x.mvi";
    };
    f.p->MenuPanClick(cmSaveProfile);
    EXPECT_NE(f.LastError().find("alle Dateieinträge sind belegt"), std::string::npos) << f.LastError();
}

TEST(MviPanClsSetup, DirectActionsOfTheClassMenu)
{
    mv::test::TestApp();
    TPanClsFixture f;
    f.Answer("100\r\n2\r\n0\r\n0", "000100050007");
    const std::string longName(CMvClassLongName[mv_10m_1]);
    // start while stopped: 1, and the question says "Start"
    f.host.DialogAnswers = {true};
    f.p->MenuPanClick(cmRunRec);
    // A direct action goes straight out as a request, without the open and close lines of a class
    // write.
    ASSERT_EQ(f.host.Requests.size(), 1u);
    EXPECT_EQ(f.host.Requests[0], "500;3;mviRunRec 3=1,mviRunRec# 3");
    EXPECT_EQ(f.host.Questions.back(), "Start" + AreYouSureText());
    // the LED changes only with the answer
    EXPECT_EQ(f.p->Led()->palette().color(QPalette::Window), ToQColor(f.p->GetLEDColor(false)));
    // Write and read-back share one line, and the host looks answers up by the full payload, so
    // the key has to contain both commands.
    f.host.Answers["mviRunRec 3=1,mviRunRec# 3"] = "1";
    f.host.RunRequests();
    EXPECT_EQ(f.p->Led()->palette().color(QPalette::Window), QColor(0, 255, 0));
    // The answer has set the state to running, so the same menu entry now asks to stop and writes
    // 0.
    f.host.DialogAnswers = {true};
    f.p->MenuPanClick(cmRunRec);
    EXPECT_EQ(f.host.Requests.back(), "500;3;mviRunRec 3=0,mviRunRec# 3");
    EXPECT_EQ(f.host.Questions.back(), "Stopp" + AreYouSureText());
    // clearing: the literal command with the class number
    QApplication::processEvents();
    f.host.Requests.clear();
    // Two answers for two clicks: the first No must send nothing, the following Yes sends one
    // request.
    f.host.DialogAnswers = {false, true};
    f.p->MenuPanClick(cmClearData);
    EXPECT_TRUE(f.host.Requests.empty());
    f.p->MenuPanClick(cmClearData);
    ASSERT_EQ(f.host.Requests.size(), 1u);
    EXPECT_EQ(f.host.Requests[0], "500;0;SysOpen\r\n500;0;MviBRESET# 3");
    EXPECT_EQ(f.host.Questions.back(), MyFormat(SMemClear, longName) + AreYouSureText());
    // deactivating: four lines with block size 0, then the class's read lines
    f.host.DialogAnswers = {true};
    // Messages still waiting from the earlier actions are delivered before the spy exists, so the
    // single one counted later belongs to the deactivation.
    QApplication::processEvents();
    QSignalSpy spy(f.p, &TMviPanel::MainMessage);
    f.p->MenuPanClick(cmDeactivate);
    // The request for clearing is still in the queue, so the deactivation is the second entry.
    ASSERT_EQ(f.host.Requests.size(), 2u);
    EXPECT_EQ(f.host.Requests[1], "500;0;SysOpen\r\n500;0;mviBOpen# 3\r\n500;0;mviBSize 3=0\r\n500;0;mviBClose\r\n" +
                                      ReadLines10m());
    EXPECT_EQ(f.host.Questions.back(), "Datenklasse '" + longName + "' wird deaktiviert!" + AreYouSureText());
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    // without the page nothing is sent, the question is still asked
    f.p->TabSheet = 0;
    f.host.Requests.clear();
    // Two answers are queued but one is used: the deactivation asks its question, and the send
    // button asks nothing. The answer left over shows this.
    f.host.DialogAnswers = {true, true};
    f.p->MenuPanClick(cmDeactivate);
    f.p->SendBtnClick();
    EXPECT_TRUE(f.host.Requests.empty());
    EXPECT_EQ(f.host.DialogAnswers.size(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST(MviPanClsSetup, StripLabelsMenuStateAndOffline)
{
    mv::test::TestApp();
    // The label depends on the class: mv_RecA_1 and mv_RecS_2 count records, while mv_RecC_1
    // counts points as the measurement class does.
    struct TCase {
        TDataClass cls;
        const char* label;
    } cases[] = {{mv_RecA_1, "Anzahl Schriebe"}, {mv_10m_1, "Aufzeichnungs-Punkte"}, {mv_RecS_2, "Anzahl Schriebe"},
                 {mv_RecC_1, "Aufzeichnungs-Punkte"}};
    for (const auto& c : cases) {
        TMviValueStyle s = TPanClsFixture::Style10m();
        s.Cls = c.cls;
        TPanClsFixture f(s);
        EXPECT_EQ(f.p->LabBSize()->text().toStdString(), c.label);
    }
    TPanClsFixture f;
    EXPECT_TRUE(f.p->SendButton()->isEnabled());
    // A menu tag is also the position of its action in the menu. The separator at position 3
    // counts as one of the ten, so adding or moving an entry shifts the tags behind it.
    const auto enabled = [&](int tag) { return f.p->Menu()->actions().at(tag)->isEnabled(); };
    ASSERT_EQ(f.p->Menu()->actions().size(), 10);
    EXPECT_TRUE(f.p->Menu()->actions().at(3)->isSeparator());
    // Starting and clearing depend on the block size the device reports and not on the channels: 0
    // disables both, and 10 enables them although the channel count is still 0.
    f.Answer("0\r\n0\r\n0\r\n0", "0001");
    EXPECT_FALSE(enabled(cmRunRec));
    EXPECT_FALSE(enabled(cmClearData));
    f.Answer("10\r\n0\r\n0\r\n0", "0001");
    EXPECT_TRUE(enabled(cmRunRec));
    EXPECT_TRUE(enabled(cmClearData));
    // a pending block size shows in the change colour
    f.p->SpinBSize()->SetValInt(20);
    EXPECT_EQ(f.p->LabBSize()->palette().color(QPalette::WindowText), ToQColor(FGlobal.GetColorChange(true)));
    QWidget page;
    auto* off = new TMviPanClsValue(&page);
    off->Offline = true;
    off->SetListValues(TPanClsFixture::Style10m());
    EXPECT_FALSE(off->SendButton()->isEnabled());
}

TEST(MviPanClsValue, CopiedListsNameRepeatedSymbols)
{
    mv::test::TestApp();
    TPanClsFixture f;
    std::string copied, message, dup;
    f.p->OnCopyText = [&](const std::string& t) { copied = t; };
    f.p->OnMessage = [&](const std::string& m) { message = m; };
    // Called directly, the function hands repeated symbols to the caller and shows no message;
    // called from the menu, as below, it reports them through OnMessage.
    f.p->CopyAllTables(&dup);
    EXPECT_EQ(copied, f.ids.DataAsText() + "\r\n");
    EXPECT_EQ(dup, "");
    EXPECT_EQ(message, "");
    // a second quantity with the symbol U1
    mv::test::WriteFile(f.ini, "[MGID]\n5=\n7=\n13=\n");
    // The section is loaded again to pick up the new file. The quantities 5 and 13 both have the
    // symbol U1, which makes it a duplicate.
    f.ids.SetSection("MGID");
    f.p->MenuPanClick(cmCopyLists);
    EXPECT_NE(message.find("Duplicate Symbols:\r\n"), std::string::npos);
    EXPECT_NE(message.find("U1"), std::string::npos);
    // the menu button, send button and menu take the host's images by index
    std::vector<QIcon> icons(80);
    QPixmap pm(8, 8);
    pm.fill(Qt::blue);
    icons[47] = QIcon(pm);
    icons[74] = QIcon(pm);
    f.p->SetImage(&icons);
    EXPECT_FALSE(f.p->SendButton()->icon().isNull());
    EXPECT_TRUE(f.p->MenuButton()->icon().isNull());
    EXPECT_FALSE(f.p->Menu()->actions().at(cmRunRec)->icon().isNull());
    EXPECT_EQ(f.p->MvMainVer(), CMvMainVer[mviU3]);
}

TEST(MviPanClsSetup, ModuleNames)
{
    // Letters, digits, "_" and "-" pass. The refused characters would change the command text a
    // name is put into: ";" separates the fields of a line, "," the commands of a payload, a line
    // break the lines, and "%" starts a format field. The empty name and letters outside ASCII are
    // refused too.
    struct TCase {
        const char* name;
        bool ok;
    } cases[] = {{"Relais_1", true}, {"AB-cd09", true}, {"", false},        {"a b", false},  {"x;y", false},
                 {"x=y", false},     {"a\r\nb", false}, {"Modul%d", false}, {"Größe", false}, {"a,b", false}};
    for (const auto& c : cases) EXPECT_EQ(IsPanelModuleName(c.name), c.ok) << c.name;
}

namespace {

// A page with the three tables of a recorder class: the measurand table one level down.
struct TRecFixture {
    mv::test::TempDir dir{"panclsrec"};
    std::string ini = dir / "mess.ini";
    QWidget page;
    mv::test::TPanelTestHost host;
    TMviGridMGID* ids = nullptr;
    TMviGridRows* rows = nullptr;
    TMviGridCols* trig = nullptr;
    TMviPanClsRecABS* p = nullptr;

    // Without tables only the panel is built, which tests its fallback. The measurand and
    // parameter tables sit in a frame of their own, so the panel's search has to go below the
    // direct children of the page, while the trigger table lies on the page itself.
    TRecFixture(TDataClass cls, bool recC, bool tables = true)
    {
        PanClsStyle();
        mv::test::WriteFile(ini, "[MGID]\n5=\n7=\n9=\n12=\n");
        page.resize(900, 400);
        auto* lay = new QVBoxLayout(&page);
        p = recC ? new TMviPanClsRecC(&page) : new TMviPanClsRecABS(&page);
        lay->addWidget(p);
        if (tables) {
            auto* sub = new QFrame(&page);
            auto* subLay = new QHBoxLayout(sub);
            ids = new TMviGridMGID(sub);
            subLay->addWidget(ids);
            rows = new TMviGridRows(sub);
            subLay->addWidget(rows);
            trig = new TMviGridCols(&page);
            lay->addWidget(sub, 1);
            lay->addWidget(trig, 1);
            ids->Model().IniNam = ini;
            ids->Model().OnGetMessPtr = PanClsDictionary;
            ids->Model().SetSection("MGID");
            ids->Refresh();
            // With spc set the row becomes a special one: its lines go out with kind 2 and are
            // written inside the class's open and close lines instead of after them.
            auto row = [](const char* cap, const char* val, const char* rc, const char* wc, bool spc) {
                TMviGridRowStyle r;
                r.CMD.CapHin.Cap = cap;
                r.Basic.Val = val;
                r.Basic.Typ = ceInte;
                r.CMD.RC = rc;
                r.CMD.WC = wc;
                r.SpcCmd = spc;
                return r;
            };
            rows->Model().Handle = 700;
            // The tests use these rows by number: row 1 is the number of values, row 2 the number
            // for class C, and row 3 the special row.
            rows->Model().SetZeilenFormat({row("Werte", "100", "mviRecLen#", "mviRecLen=", false),
                                           row("Werte C", "50", "mviRecLenC#", "mviRecLenC=", false),
                                           row("Vorlauf", "1", "mviPre#", "mviPre=", true)});
            rows->Model().FromStat = true;
            rows->Refresh();
            PanClsTrigger(*trig);
        }
        host.Add(*p);
        p->Handle = 500;
        p->TabPage = &page;
        p->SetVirtuVer(mviU3);
        TMviValueStyle s;
        s.Cls = cls;
        s.ChNum = 4;
        s.rgTo = 5000;
        p->SetListValues(s);
    }
    void Mark(int row, const char* v) { ids->Model().SetCells(1, row, v); }
    // Row 0 is the heading, so the marks start at row 1. "1010" means that the quantities 5 and 9
    // are marked.
    std::string Marks() const
    {
        std::string m;
        for (int r = 1; r < ids->Model().RowCount(); ++r) m += ids->Model().Cells(1, r);
        return m;
    }
};

} // namespace

TEST(MviPanClsRec, TablesFoundAndMemoryOfRecordA)
{
    mv::test::TestApp();
    TRecFixture f(mv_RecA_1, false);
    EXPECT_EQ(f.p->MGIDTbl(), f.ids);
    EXPECT_EQ(f.p->AddiTbl(), f.rows);
    EXPECT_EQ(TMviPanClsSetup::FindColTbl(&f.page), f.trig);
    // A recorder class takes its channels from the marks of the measurand table, so its own
    // channel grid is hidden and the two channel actions of the menu are disabled.
    EXPECT_FALSE(f.p->ValGrid()->isVisibleTo(&f.page));
    EXPECT_FALSE(f.p->Menu()->actions().at(cmSetChannels)->isEnabled());
    EXPECT_FALSE(f.p->Menu()->actions().at(cmClearChannels)->isEnabled());
    f.Mark(1, "1");
    f.Mark(2, "1");
    f.Mark(4, "1");
    f.p->SpinBSize()->SetValInt(10);
    // Ten records of 1228 bytes each. 12280 / 1024 is just under 12 and is cut down to 11 in the
    // line below; the free memory is 0 because this fixture sets none.
    EXPECT_EQ(f.p->CalculateMemory(), 12280);
    EXPECT_EQ(f.p->MemoryLine(), "Speicher: Erforderlich=11 kByte Verfügbar=0 kByte");
    // The duration of one record: the class's time base in milliseconds times the 100 values of
    // the first parameter row.
    EXPECT_EQ(f.p->CalculateTime(), MilliSecToDuration(static_cast<uint64_t>(CMvTmBase[mv_RecA_1] * 1000) * 100));
    // the read lines: configuration and map, no interval
    EXPECT_EQ(f.p->GetReadCmd(), "500;1;mviBSize# 6,mviChNum# 6,mviBMode# 6,mviRunRec# 6\r\n500;2;FREAD mviM.6 0 *");
    // without tables: 27 bytes per record
    TRecFixture g(mv_RecA_1, false, false);
    g.p->SpinBSize()->SetValInt(10);
    EXPECT_EQ(g.p->CalculateMemory(), 270);
    // Without tables there are no further lines to write, so only the class's read lines remain.
    EXPECT_EQ(g.p->GetWriteAdd(false), g.p->GetReadCmd());
}

TEST(MviPanClsRec, RecordCMapsShiftedQuantities)
{
    mv::test::TestApp();
    TRecFixture f(mv_RecC_1, true);
    f.Mark(4, "1");
    EXPECT_TRUE(f.p->SetValueByHdl("10\r\n1\r\n0\r\n0", 500, 1));
    // 640 = 5 x 128 marks the row of quantity 5; every other mark is reset, the last one too
    EXPECT_TRUE(f.p->SetValueByHdl("00010280", 500, 2));
    EXPECT_EQ(f.Marks(), "1000");
    EXPECT_EQ(f.p->VglVal(), (std::vector<int32_t>{1, 0, 0, 0}));
    int32_t change = 0, num = 0;
    // The marks agree with the device's map, so nothing is written, but num still counts the one
    // marked quantity, which the channel count needs.
    EXPECT_EQ(f.p->GetChannelStr(change, num, false), "");
    EXPECT_EQ(num, 1);
    EXPECT_EQ(f.p->GetChannelStr(change, num, true), "500;0;mviCHMAP 8 0=640\r\n");
    f.Mark(3, "1");
    // Quantity 9 goes out as 9 x 128 = 1152. One new mark sends both map lines again, unlike the
    // measurement class, which sends only the new one.
    EXPECT_EQ(f.p->GetChannelStr(change, num, false), "500;0;mviCHMAP 8 0=640\r\n500;0;mviCHMAP 8 1=1152\r\n");
    EXPECT_EQ(change, 2);
    EXPECT_EQ(num, 2);
    f.p->SpinBSize()->SetValInt(10);
    // Two marked quantities, the 50 values of the second parameter row, and 4 bytes for each
    // value. The block size of 10 does not enter this figure.
    EXPECT_EQ(f.p->CalculateMemo(), 2 * 50 * 4);
    EXPECT_EQ(f.p->CalculateTime(), "");
}

TEST(MviPanClsRec, RecordWriteSequenceWithSpecialRowsAndTables)
{
    mv::test::TestApp();
    TRecFixture f(mv_RecA_1, false);
    EXPECT_TRUE(f.p->SetValueByHdl("10\r\n2\r\n0\r\n0", 500, 1));
    EXPECT_TRUE(f.p->SetValueByHdl("000100050009", 500, 2));
    EXPECT_EQ(f.Marks(), "1010");
    // After this call the marks just read no longer count as changes by the user, so the unforced
    // write below has nothing to send.
    f.ids->Model().SetDefaultTbl();
    EXPECT_EQ(f.p->GetWriteCmd(false), "");
    // a special row changed: its line stands before BClose, its read-back at the end
    f.rows->Model().SetCells(1, 3, "4");
    const std::string read = f.p->GetReadCmd();
    // No map lines appear because the marks are unchanged, while channel count and block size go
    // along with the special row. Its line carries the table's handle 700, so the answer finds the
    // table and not the panel.
    EXPECT_EQ(f.p->GetWriteCmd(false), "500;0;SysOpen\r\n500;0;mviBOpen# 6\r\n500;0;mviChNum 6=2\r\n"
                                       "500;0;mviBSize 6=10\r\n700;2;mviPre=4\r\n500;0;mviBClose\r\n" +
                                           read + "\r\n700;2;mviPre#\r\n");
    // the further lines: class reads, then the special reads with the table's read-back
    EXPECT_EQ(f.p->GetWriteAdd(false), read + "\r\n700;2;mviPre#\r\n\r\n" + f.rows->Model().GetReadCmd());
    // forced: no read lines, the special reads still
    const std::string forced = f.p->GetWriteAdd(true);
    // The forced text must hold neither the class's read lines nor the table's ordinary ones.
    EXPECT_EQ(forced.find("500;1;"), std::string::npos);
    EXPECT_EQ(forced.find("700;0;mviRecLen#"), std::string::npos);
    EXPECT_NE(forced.find("700;2;mviPre#"), std::string::npos);
    // a changed trigger row and parameter row go out with their read-backs
    f.rows->Model().SetCells(1, 3, "1");
    f.trig->Model().SetCells(1, 1, "3");
    f.rows->Model().SetCells(1, 1, "120");
    // The table texts are taken from the tables themselves, so this test checks how the panel
    // joins them: class reads, then the trigger lines with their read-back, then the parameter
    // lines with theirs.
    const std::string trigWrite = f.trig->Model().GetWriteCmd(false);
    const std::string rowsWrite = f.rows->Model().GetWriteCmd(false);
    ASSERT_NE(trigWrite, "");
    EXPECT_NE(rowsWrite.find("700;0;mviRecLen=120\r\n"), std::string::npos);
    EXPECT_EQ(f.p->GetWriteAdd(false), read + "\r\n" + trigWrite + "\r\n800;0;mviTrg#\r\n\r\n" + rowsWrite + "\r\n" +
                                           f.rows->Model().GetReadCmd());
}

TEST(MviPanClsRec, ProfileKeepsMarksAndTables)
{
    mv::test::TestApp();
    TRecFixture f(mv_RecB_1, false);
    f.Mark(2, "1");
    f.Mark(3, "1");
    f.p->SpinBSize()->SetValInt(33);
    TMvIniFile mi;
    f.p->WriteToIni(mi);
    const std::string sect = GeneClsShortName(mv_RecB_1, CMvHardware[mviU3]);
    // Marks are stored by table row, V2 for row 2, and an unmarked row gets no key at all.
    EXPECT_EQ(mi.ReadString(sect, "V2", ""), "1");
    EXPECT_EQ(mi.ReadString(sect, "V3", ""), "1");
    EXPECT_FALSE(mi.ValueExists(sect, "V1"));
    EXPECT_EQ(mi.ReadString(sect, "BSIZE", ""), "33");
    TRecFixture g(mv_RecB_1, false);
    // This mark is not in the profile. Loading has to remove it, so that the result is "0110" and
    // not a mix of old and new marks.
    g.Mark(1, "1");
    g.p->ReadFromIni(mi);
    EXPECT_EQ(g.Marks(), "0110");
    EXPECT_EQ(g.p->SpinBSize()->ValInt(), 33);
}

namespace {

struct TEvtFixture {
    QWidget page;
    mv::test::TPanelTestHost host;
    TMviGridCols* trig = nullptr;
    TMviPanClsEvent* p = nullptr;

    // Builds the event panel with a trigger table and no measurand table. The class number in its
    // commands is 9, and its answers come under handle 600.
    TEvtFixture()
    {
        PanClsStyle();
        page.resize(900, 200);
        auto* lay = new QVBoxLayout(&page);
        p = new TMviPanClsEvent(&page);
        lay->addWidget(p);
        trig = new TMviGridCols(&page);
        lay->addWidget(trig, 1);
        PanClsTrigger(*trig);
        host.Add(*p);
        p->Handle = 600;
        p->TabPage = &page;
        p->SetVirtuVer(mviU3);
        TMviEventStyle s;
        s.rgTo = 2000;
        p->SetListValues(s);
    }
};

} // namespace

TEST(MviPanClsEvent, WriteSequenceAndNoChanges)
{
    mv::test::TestApp();
    TEvtFixture f;
    // An event class has no channel map, so the configuration line is the whole read command.
    const std::string read = "600;1;mviBSize# 9,mviChNum# 9,mviBMode# 9,mviRunRec# 9";
    EXPECT_EQ(f.p->GetReadCmd(), read);
    EXPECT_TRUE(f.p->SetValueByHdl("100\r\n1\r\n0\r\n1", 600, 1));
    EXPECT_TRUE(f.p->RunRec());
    EXPECT_EQ(f.p->SpinBSize()->ValInt(), 100);
    const std::string head = "600;0;SysOpen\r\n600;0;mviBOpen# 9\r\n600;0;mviChNum 9=1\r\n";
    // The forced sequence ends with the closing line, without a line end and without read lines.
    EXPECT_EQ(f.p->GetWriteCmd(true), head + "600;0;mviBMode 9=0\r\n600;0;mviBSize 9=100\r\n600;0;mviBClose");
    // nothing changed, no trigger change: the send button sends nothing
    f.p->SendBtnClick();
    EXPECT_TRUE(f.host.Requests.empty());
    EXPECT_EQ(f.host.Errors.back().Text, "%s -> No Changes|" + GeneClsShortName(mv_Evt_1, CMvHardware[mviU3]));
    // a changed trigger table alone: its lines and read-back
    f.trig->Model().SetCells(1, 1, "2");
    // Row number and value fill the two %s of the trigger's write pattern, so the value 2 in row 1
    // becomes "mviTrg 1=2".
    const std::string trigWrite = f.trig->Model().GetWriteCmd(false);
    ASSERT_EQ(trigWrite.rfind("800;0;mviTrg 1=2\r\n", 0), 0u) << trigWrite;
    f.p->SendBtnClick();
    ASSERT_EQ(f.host.Requests.size(), 1u);
    // The class itself has no changes, so its part is empty and the request begins with the line
    // break that would separate it from the trigger lines.
    EXPECT_EQ(f.host.Requests[0], "\r\n" + trigWrite + "\r\n800;0;mviTrg#\r\n");
    // block size and mode
    f.p->SpinBSize()->SetValInt(500);
    // The mode line is missing until the mode differs from the device's; after the next change it
    // stands before the block size.
    EXPECT_EQ(f.p->GetWriteCmd(false), head + "600;0;mviBSize 9=500\r\n600;0;mviBClose\r\n" + read);
    f.p->ComboFType()->setCurrentIndex(1);
    EXPECT_EQ(f.p->GetWriteCmd(false), head + "600;0;mviBMode 9=1\r\n600;0;mviBSize 9=500\r\n600;0;mviBClose\r\n" + read);
    // an empty configuration answer still counts: block size and mode 0
    EXPECT_TRUE(f.p->SetValueByHdl("", 600, 1));
    EXPECT_EQ(f.p->BSize(), 0);
    EXPECT_FALSE(f.p->SetValueByHdl("", 601, 1));
}

TEST(MviPanClsEvent, MemoryAndMenu)
{
    mv::test::TestApp();
    TEvtFixture f;
    f.p->SetMemory(64 * 1024);
    f.p->SpinBSize()->SetValInt(500);
    // 16 bytes for each of the 500 events. 8000 / 1024 is cut down to 7 kByte, and the duration
    // stays empty while its brackets remain.
    EXPECT_EQ(f.p->CalculateMemory(), 8000);
    EXPECT_EQ(f.p->MemoryLine(), "Speicher: Erforderlich=7 kByte Verfügbar=64 kByte [Dauer=] ");
    const auto enabled = [&](int tag) { return f.p->Menu()->actions().at(tag)->isEnabled(); };
    EXPECT_TRUE(f.p->SetValueByHdl("0\r\n1\r\n0\r\n0", 600, 1));
    EXPECT_FALSE(enabled(cmRunRec));
    EXPECT_FALSE(enabled(cmClearData));
    EXPECT_TRUE(enabled(cmCopyLists));
    f.p->MenuPanClick(cmCopyLists);
    // The event panel has no channels, so this action must neither send nor ask anything.
    f.p->MenuPanClick(cmSetChannels);
    EXPECT_TRUE(f.host.Requests.empty());
    EXPECT_TRUE(f.host.Questions.empty());
    EXPECT_TRUE(f.p->SetValueByHdl("300\r\n1\r\n1\r\n0", 600, 1));
    EXPECT_TRUE(enabled(cmRunRec));
    EXPECT_EQ(f.p->GeneHint(), std::string(CMvClassLongName[mv_Evt_1]) + ";" +
                                   GeneClsShortName(mv_Evt_1, CMvHardware[mviU3]) + "; CH:300/1");
    TMvIniFile mi;
    // The profile takes what the fields show and not what the device reported, so 700 is saved
    // where the device had 300. The mode 1 comes from the last answer.
    f.p->SpinBSize()->SetValInt(700);
    f.p->WriteToIni(mi);
    TEvtFixture g;
    g.p->ReadFromIni(mi);
    EXPECT_EQ(g.p->SpinBSize()->ValInt(), 700);
    EXPECT_EQ(g.p->ComboFType()->currentIndex(), 1);
}

TEST(MviPanClsScreens, EachClassPanel)
{
    mv::test::TestApp();
    {
        TPanClsFixture f;
        f.Answer("1000\r\n3\r\n0\r\n1", "0001000500070009");
        // The value differs from the 1000 of the device, so the picture shows a change not yet
        // sent.
        f.p->SpinBSize()->SetValInt(1200);
        // This page has no layout, so the panel gets its place by hand; the other two fixtures
        // have one.
        f.p->setGeometry(0, 0, 900, 200);
        f.page.show();
        QApplication::processEvents();
        EXPECT_TRUE(mv::test::SaveScreenshot(f.page, "panels_cls_value"));
    }
    {
        TRecFixture f(mv_RecA_1, false);
        f.p->SetMemory(8 * 1024);
        f.Mark(1, "1");
        f.Mark(3, "1");
        f.p->SpinBSize()->SetValInt(10);
        f.p->CalculateMemory();
        f.page.show();
        QApplication::processEvents();
        EXPECT_TRUE(mv::test::SaveScreenshot(f.page, "panels_cls_reca"));
    }
    {
        TEvtFixture f;
        f.p->SetMemory(64 * 1024);
        f.p->SetValueByHdl("500\r\n1\r\n1\r\n1", 600, 1);
        f.page.show();
        QApplication::processEvents();
        EXPECT_TRUE(mv::test::SaveScreenshot(f.page, "panels_cls_event"));
    }
}

// Every spin field of the class panels, typed as a user types: a table of values (a normal value,
// each end of the range and one past it, decimals with comma and point, empty, letters, 300
// digits, a non-ASCII digit, more than five decimals, spaces around, a paste with a line end at
// its end and one inside), committed by Return and by a click into another field of the window.
// Each case ends with the value taken as shown and written so, or refused where it was typed with
// a message beside the field that stays after the click and shows the value held before, which is
// what is written.
TEST(MviPanClsSweep, EverySpinFieldTakesATypedSizeAsShownOrRefusesIt)
{
    mv::test::TestApp();
    TPanClsFixture value;
    value.Answer("1000\r\n3\r\n0\r\n0", "0001000500070009");
    // This field shows list entries instead of numbers, so a typed size is judged against the
    // texts OFF and ON.
    TMviValueStyle onOff = TPanClsFixture::Style10m();
    onOff.rgVar = false;
    onOff.rgTo = 1000;
    TPanClsFixture list(onOff);
    list.Answer("1000\r\n3\r\n0\r\n0", "0001000500070009");
    TRecFixture rec(mv_RecA_1, false);
    rec.Mark(1, "1");
    rec.Mark(3, "1");
    TEvtFixture evt;
    struct TPanel {
        const char* Name;
        QWidget* Page;
        // The writes are forced so that the block size appears in the command even when it equals
        // the device's value.
        std::function<std::string()> Write;
    };
    const TPanel panels[] = {
        {"measurement class", &value.page, [&] { return value.p->GetWriteCmd(true); }},
        {"measurement class ON/OFF", &list.page, [&] { return list.p->GetWriteCmd(true); }},
        {"record class", &rec.page, [&] { return rec.p->GetWriteCmd(true); }},
        {"event class", &evt.page, [&] { return evt.p->GetWriteCmd(true); }},
    };
    // The size the write command carries.
    const auto written = [](const std::string& cmd) {
        // The blank in the search text matters: it finds "mviBSize 3=250" and passes over the read
        // command "mviBSize# 3". The result is the text between "=" and the line end, here "250";
        // "none" means that no size was written.
        const size_t at = cmd.find("BSize ");
        if (at == std::string::npos) return std::string("none");
        const size_t eq = cmd.find('=', at), end = cmd.find('\r', at);
        return cmd.substr(eq + 1, end - eq - 1);
    };
    struct TCount {
        int Cases = 0, Taken = 0, Refused = 0;
    };
    std::map<std::string, TCount> counts;
    int fields = 0;
    std::string faults;
    for (const TPanel& pn : panels) {
        // Another field of the window, where the mouse leaves the spin field for.
        auto* other = new QLineEdit(pn.Page);
        other->setObjectName(QStringLiteral("otherField"));
        other->move(0, pn.Page->height() - 30);
        pn.Page->show();
        pn.Page->activateWindow();
        (void)QTest::qWaitForWindowActive(pn.Page);
        for (TMviFSpinEdit* spin : pn.Page->findChildren<TMviFSpinEdit*>()) {
            ++fields;
            const TMviUpDownState& u = spin->Model().UpDown();
            const bool isList = !spin->Model().ValLst().empty();
            // The normal value lies a third of the way into the range: 1666 for limits of 0 and
            // 5000, and 666 for 0 and 2000. The max keeps the upper end from falling below the
            // lower one.
            const int lo = u.Min, hi = std::max(u.Min, u.Max), normal = lo + (hi - lo) / 3;
            const std::string n = std::to_string(normal);
            struct TValue {
                std::string Text;
                bool Paste;
            };
            const TValue values[] = {
                {n, false}, {std::to_string(lo), false}, {std::to_string(hi), false},
                {std::to_string(lo - 1), false}, {std::to_string(hi + 1), false}, {n + ",5", false},
                {n + ".5", false}, {"", false}, {"abc", false}, {std::string(300, '9'), false},
                {"\xD9\xA5", false}, {n + ",1234567", false}, {" " + n + " ", false}, {n + "\n", true},
                {n.substr(0, 1) + "\n" + n.substr(1), true}};
            for (const char* way : {"Return", "mouse"}) {
                for (const TValue& v : values) {
                    const std::string& typed = v.Text;
                    // Read anew for every value, since each accepted entry becomes the one a later
                    // refusal has to restore.
                    const std::string before = spin->text().toStdString();
                    QTest::mouseClick(spin, Qt::LeftButton);
                    spin->setFocus();
                    // Everything is selected first, so that the new text replaces the old one
                    // instead of being added to it.
                    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
                    if (typed.empty()) {
                        QTest::keyClick(spin, Qt::Key_Delete);
                    } else if (v.Paste) {
                        // Text with line ends goes through the clipboard, because a typed Return
                        // would commit the field in the middle of the text.
                        QApplication::clipboard()->setText(QString::fromStdString(typed));
                        QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
                    } else {
                        mv::test::TypeKeys(spin, QString::fromStdString(typed));
                    }
                    if (std::string(way) == "Return")
                        QTest::keyClick(spin, Qt::Key_Return);
                    else
                        QTest::mouseClick(other, Qt::LeftButton);
                    // The windows settle first, so that the text put back and the message beside
                    // the field are there before they are read.
                    mv::test::SettleWindows(1);
                    const std::string shown = spin->text().toStdString();
                    const QLabel* msg = spin->RefusalLabel();
                    const std::string told = msg && msg->isVisible() ? msg->text().toStdString() : std::string();
                    // What the shown text writes: the number itself, or the list entry's size.
                    std::string want = shown;
                    // A list field shows words, so the expected size comes from the chosen entry:
                    // the lower limit for entry 0, and otherwise the 1000 set as rgTo above.
                    if (isList) want = spin->ValInt() == 0 ? std::to_string(lo) : "1000";
                    const std::string goes = written(pn.Write());
                    TCount& c = counts[way];
                    ++c.Cases;
                    std::string fault;
                    // The order of the checks decides the outcome. Field and command must agree
                    // first. A text equal to the trimmed input then counts as taken, so " 1666 "
                    // passes as 1666. Otherwise the old text must be back, with a visible message
                    // that contains it, and only that counts as refused.
                    if (goes != want)
                        fault = "shows \"" + shown + "\", writes " + goes;
                    else if (QString::fromStdString(shown) == QString::fromStdString(typed).trimmed())
                        ++c.Taken;
                    else if (shown != before)
                        fault = "shows \"" + shown + "\" without being typed so";
                    else if (told.empty() || told.find(before) == std::string::npos)
                        fault = "refused without a message that shows \"" + before + "\"";
                    else
                        ++c.Refused;
                    // Faults are collected instead of ending the loop, so one run names every
                    // failing combination. The typed text is cut to 12 characters because of the
                    // 300 digits.
                    if (!fault.empty())
                        faults += std::string(pn.Name) + " [" + way + "] typed \"" + typed.substr(0, 12) +
                                  "\": " + fault + "\n";
                }
            }
        }
    }
    mv::test::SaveScreenshot(evt.page, QStringLiteral("panels_spin_refused_by_mouse"));
    for (const auto& [way, c] : counts)
        std::printf("panel sweep by %s: %d fields, %d cases, %d taken, %d refused\n", way.c_str(), fields, c.Cases,
                    c.Taken, c.Refused);
    // One spin field for each of the four panels. Without this check a search that found no field
    // would let the sweep pass with nothing tested.
    EXPECT_EQ(fields, 4);
    EXPECT_TRUE(faults.empty()) << faults;
}
