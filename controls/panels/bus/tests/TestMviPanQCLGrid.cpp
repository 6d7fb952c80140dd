// The command-list panel: step and run-all over comment rows, the answers by list and row,
// the program lists through the device and the INI image, files, menu entries, profile mode,
// and a screenshot.
#include "MviPanQCLGrid.h"
#include "BusPanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MviTabCtrl.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <fstream>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Holds one command-list panel at station B2 on a test host. File names in the first argument
// switch it to profile mode, and the second makes it offline. The host is declared first, so that
// it outlives the panel.
struct TQCLFixture {
    test::TBusTestHost host;
    std::unique_ptr<TMviPanQCLGrid> p;
    explicit TQCLFixture(const std::string& profiles = "", bool offline = false)
    {
        test::TestApp();
        test::BusPanelLightStyle();
        p = std::make_unique<TMviPanQCLGrid>();
        host.AddBus(*p);
        // Keeps the tests silent; the menu test puts a counter here instead.
        p->OnBeep = [] {};
        p->Offline = offline;
        p->StatKenn = KennToNr("B2");
        TMviPanBasicStyle st;
        st.Po = {0, 0, 700, 500};
        st.CMD.CapHin.Hin = "QCL";
        // Four titles meet three table columns: "x" gets no column of its own, so "Befehl" heads
        // column 1 and "Status" column 2.
        st.TabTitle = "Nr;x;Befehl;Status";
        st.TabWidth = "1;8;2";
        st.FN = profiles;
        p->SetMviPanInfoValue(st, 0, 0);
    }
    // The tag holds the table row in its upper 16 bits and the list number in the lower ones. Row
    // 5 of the command list (list 0) is 5 << 16, while a plain 2 means the P list as a whole.
    // Answers bring the same tag back, and it decides which row or list they fill.
    std::string Line(uint32_t tag, std::string_view cmd) const { return DevCmdLine(p->Handle, tag, cmd); }
    void Fill(const std::vector<std::string>& rows)
    {
        test::TempDir d("qclfill");
        const std::string fn = d / "list.qcl";
        std::ofstream f(fn, std::ios::binary);
        for (const auto& r : rows) f << r << "\r\n";
        // Closed by hand, so that the buffered text is in the file before the panel reads it. The
        // temporary folder lives until the end of the function.
        f.close();
        p->FillFromFile(fn);
    }
};

void WriteLines(const std::string& fn, const std::string& text)
{
    // Binary mode keeps line ends and single bytes exactly as given.
    std::ofstream f(fn, std::ios::binary);
    f << text;
}

} // namespace

TEST(MviPanQCLGrid, StepSkipsCommentsAndRunAllAdvancesPerAnswer)
{
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    EXPECT_EQ(p.Cell(1, 0), "Befehl");
    EXPECT_EQ(p.Cell(2, 0), "Status");
    f.Fill({"ver#", "  ", "station#", "# comment", "  #second", "dirs##", "setlanl#"});
    // The blank line is dropped: rows 3 and 4 are the comments.
    ASSERT_EQ(p.RowCount(), 7);
    EXPECT_EQ(p.Cell(0, 6), "6");
    EXPECT_EQ(p.SelectedRow(), 1);
    // A step from comment row 3 passes over rows 3 and 4, sends row 5 and then selects row 6.
    p.SelectRow(3);
    p.Button(5)->click();  // "Schritt"
    ASSERT_EQ(f.host.StatRequests.size(), 1u);
    EXPECT_EQ(f.host.StatRequests[0].Text, f.Line(5u << 16, "dirs##"));
    EXPECT_EQ(f.host.StatRequests[0].Stat, KennToNr("B2"));
    EXPECT_EQ(p.SelectedRow(), 6);
    EXPECT_TRUE(p.Memo()->toPlainText().endsWith("# B2: dirs##"));

    // Run all from row 1: one line per offered answer, also answers for other panels.
    f.host.StatRequests.clear();
    p.SelectRow(1);
    p.Button(4)->click();  // "Alle"
    EXPECT_TRUE(p.Running());
    // A run sends one line and then waits for an answer before it sends the next.
    ASSERT_EQ(f.host.StatRequests.size(), 1u);
    EXPECT_EQ(f.host.StatRequests[0].Text, f.Line(1u << 16, "ver#"));
    EXPECT_TRUE(p.SetValueByHdl("1.65\r\nbuild 7", p.Handle, 1u << 16));
    EXPECT_EQ(p.Cell(2, 1), "OK");
    EXPECT_TRUE(p.Memo()->toPlainText().endsWith("1.65\nbuild 7\n# B2: station#"));
    // The foreign answer is refused, yet it still moves the run on: it is what sends "dirs##" from
    // row 5. The empty answer after it sends row 6, so three answers lead to four lines in all.
    EXPECT_FALSE(p.SetValueByHdl("other", p.Handle + 1, 0));
    EXPECT_TRUE(p.SetValueByHdl("", p.Handle, 3u << 16));  // an empty answer: no OK, the run goes on
    EXPECT_EQ(p.Cell(2, 3), "");
    std::vector<std::string> sent;
    for (const auto& r : f.host.StatRequests) sent.push_back(r.Text);
    EXPECT_EQ(sent, (std::vector<std::string>{f.Line(1u << 16, "ver#"), f.Line(2u << 16, "station#"),
                                             f.Line(5u << 16, "dirs##"), f.Line(6u << 16, "setlanl#")}));
    // The run ends once its last line has gone out; the answer to that line is not awaited.
    EXPECT_FALSE(p.Running());
    // "Stopp" ends a run.
    p.SelectRow(1);
    p.RunAll();
    p.Button(3)->click();
    // Counted after the stop, so that a late answer to row 1 must not add a request.
    const size_t n = f.host.StatRequests.size();
    p.SetValueByHdl("x", p.Handle, 1u << 16);
    EXPECT_EQ(f.host.StatRequests.size(), n);
}

TEST(MviPanQCLGrid, LastRowCommentEndsTheRunAndEnterSteps)
{
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    f.Fill({"a#", "#end"});
    p.SelectRow(2);
    // The run starts on a comment with nothing after it. It must end at once, as no answer would
    // ever come to end it.
    p.RunAll();
    EXPECT_TRUE(f.host.StatRequests.empty());
    EXPECT_FALSE(p.Running());
    // The released Enter key steps, also without a request sink (only the log).
    p.OnReqData = nullptr;
    p.SelectRow(1);
    QTest::keyRelease(p.Grid(), Qt::Key_Return);
    EXPECT_TRUE(p.Memo()->toPlainText().endsWith("# B2: a#"));
    // The selection moves to the next row even if that is a comment; comments are passed over when
    // the next step is made.
    EXPECT_EQ(p.SelectedRow(), 2);
}

TEST(MviPanQCLGrid, FilesAreCutToTheTableAndSetupFilesToTheirSection)
{
    test::TempDir d("qclfiles");
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    std::string big;
    for (int i = 0; i < 600; ++i) big += "cmd" + std::to_string(i) + "#\r\n";
    WriteLines(d / "big.QCL", big);
    p.FillFromFile(d / "big.QCL");
    // The header counts as one of the 500 rows, so 499 commands fit, cmd0 to cmd498, and the other
    // 101 are dropped.
    EXPECT_EQ(p.RowCount(), 500);
    EXPECT_EQ(p.Cell(1, 499), "cmd498#");
    // Another kind: the [BasicSetup] section only (the name ignoring case).
    WriteLines(d / "setup.ini", "[Other]\nx=1\n[basicsetup]\nmviUC1=230\n\nmviIC1=5\n[Next]\ny=2\n");
    p.FillFromFile(d / "setup.ini");
    // The header and two settings: the blank line inside the section is dropped, and "y=2" belongs
    // to the next section.
    ASSERT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.Cell(1, 1), "mviUC1=230");
    EXPECT_EQ(p.Cell(1, 2), "mviIC1=5");
    // Without the section no line: one row that keeps its text.
    WriteLines(d / "none.ini", "[Other]\nx=1\n");
    p.FillFromFile(d / "none.ini");
    EXPECT_EQ(p.RowCount(), 2);
    EXPECT_EQ(p.Cell(1, 1), "mviUC1=230");
    // A missing file changes nothing; Windows-1252 text is read.
    p.FillFromFile(d / "missing.qcl");
    EXPECT_EQ(p.Cell(1, 1), "mviUC1=230");
    // The literal is split because "C" is a hex digit and would otherwise become part of the
    // escape. Byte B0 is the degree sign in Windows-1252 and C2 B0 in UTF-8.
    WriteLines(d / "ansi.txt", "temp=20\xb0" "C\r\n");
    p.FillFromFile(d / "ansi.txt");
    EXPECT_EQ(p.Cell(1, 1), "temp=20\xc2\xb0" "C");

    // Loading and saving through the host's dialogs; the parent group box shows the name.
    std::string answer = d / "big.QCL";
    p.OnFileOpenDlg = p.OnFileSaveDlg = [&](TSender, const TFileExtSet& k, TFileExt def, const std::string& nm) {
        EXPECT_TRUE(k.Contains(fiQCL) && k.Contains(fiTXT));
        EXPECT_EQ(def, fiQCL);
        EXPECT_EQ(nm, "");
        return answer;
    };
    QGroupBox box;
    p.setParent(&box);
    p.Button(2)->click();
    EXPECT_EQ(p.RowCount(), 500);
    EXPECT_EQ(box.title().toStdString(), answer);
    answer = d / "log.txt";
    p.Button(1)->click();
    std::ifstream in(answer, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved log ends every text block with a line break, the last one included.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), p.Memo()->document()->blockCount());
    answer = "";
    p.Button(2)->click();  // cancelled
    // The title is still the name of the saved log: saving sets it too, and a cancelled dialog
    // leaves it alone.
    EXPECT_EQ(box.title().toStdString(), d / "log.txt");
    // The box would delete the panel as its child, and the fixture would then delete it again. The
    // box is destroyed first, so the panel must be detached here.
    p.setParent(nullptr);
}

TEST(MviPanQCLGrid, ProgramListsFromTheDeviceAndThroughTheIni)
{
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    EXPECT_EQ(p.GetReadCmd(),
              f.Line(1, "hlist *") + "\r\n" + f.Line(2, "plist *") + "\r\n" + f.Line(3, "qlist *"));
    EXPECT_EQ(p.GetWriteCmd(false), "");
    // The tabs stay locked until a program list has arrived.
    EXPECT_FALSE(p.TabCtrl()->isEnabled());
    f.Fill({"ver#"});
    // Tagged 2 while tab 0 shows: the P list fills, the table stays.
    EXPECT_TRUE(p.SetValueByHdl("P0='P3,b 0..5=0'\r\nP1='0,als a1b'", p.Handle, 2));
    EXPECT_TRUE(p.TabCtrl()->isEnabled());
    EXPECT_EQ(p.Cell(1, 1), "ver#");
    EXPECT_EQ(p.List(2).size(), 2u);
    p.SetValueByHdl("H0='tm'", p.Handle, 1);
    // Tab 2 shows the P list; the QCL lines are kept for tab 0.
    p.TabCtrl()->SetTabIndex(2);
    EXPECT_EQ(p.ShownList(), 2);
    ASSERT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.Cell(1, 2), "P1='0,als a1b'");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p.Button(i)->isEnabled());
    EXPECT_EQ(p.List(0), std::vector<std::string>{"ver#"});
    // Tab 3 with an empty device list: one row "EMPTY".
    p.TabCtrl()->SetTabIndex(3);
    ASSERT_EQ(p.RowCount(), 2);
    EXPECT_EQ(p.Cell(1, 1), "EMPTY");

    // "Programme löschen" on tab 1 with three rows.
    p.SetValueByHdl("H0='a'\r\nH1='b'\r\nH2='c'", p.Handle, 1);
    p.TabCtrl()->SetTabIndex(1);
    p.MenuClick(1);
    EXPECT_EQ(p.Cell(1, 1), "H0 = ''");
    EXPECT_EQ(p.Cell(1, 3), "H2 = ''");

    // Through the INI image: the table's rows replace the shown list first.
    TMvIniFile ini;
    // An old entry that must be gone afterwards: writing replaces the whole section and does not
    // merge into it.
    ini.WriteString("PLIST", "OLD", "1");
    p.WriteToIni(ini);
    // The table shows "H0 = ''" with blanks around the sign, while the section holds the name and
    // value without them.
    EXPECT_EQ(ini.ReadSectionValues("HLIST"), (std::vector<std::string>{"H0=''", "H1=''", "H2=''"}));
    EXPECT_EQ(ini.ReadSectionValues("PLIST"), (std::vector<std::string>{"P0='P3,b 0..5=0'", "P1='0,als a1b'"}));
    EXPECT_TRUE(ini.ReadSectionValues("QLIST").empty());  // "EMPTY" is no program line
    TQCLFixture g;
    // No device has answered this second panel, so its tabs are unlocked by hand. The P tab is
    // chosen before reading, which shows that the visible table is refreshed as well.
    g.p->TabCtrl()->setEnabled(true);
    g.p->TabCtrl()->SetTabIndex(2);
    g.p->ReadFromIni(ini);
    ASSERT_EQ(g.p->RowCount(), 3);
    EXPECT_EQ(g.p->Cell(1, 1), "P0='P3,b 0..5=0'");
    EXPECT_EQ(g.p->List(1).size(), 3u);
}

TEST(MviPanQCLGrid, MenuEntriesEditTheTable)
{
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    f.Fill({"a#", "b#", "c#"});
    ASSERT_EQ(p.PopGrid()->actions().size(), 8);
    EXPECT_TRUE(p.PopGrid()->actions()[5]->isSeparator());
    p.SelectRow(2);
    p.MenuClick(2);
    EXPECT_EQ(QApplication::clipboard()->text(), "b#");
    p.MenuClick(4);  // a new empty line at row 2
    // The header, three commands and the new line. "b#" moves down to row 3, and the row numbers
    // are written anew.
    EXPECT_EQ(p.RowCount(), 5);
    EXPECT_EQ(p.Cell(1, 2), "");
    EXPECT_EQ(p.Cell(1, 3), "b#");
    EXPECT_EQ(p.Cell(0, 4), "4");
    p.MenuClick(3);
    EXPECT_EQ(p.Cell(1, 2), "b#");
    // Pasting replaces the whole table with the trimmed lines, and the final line end adds no
    // extra row. Pasted rows are numbered "2:", whereas an appended row gets a plain "3".
    QApplication::clipboard()->setText(" x1#\r\n  x2# \r\n");
    p.MenuClick(7);
    ASSERT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.Cell(0, 2), "2:");
    EXPECT_EQ(p.Cell(1, 2), "x2#");
    p.AppendRow();
    EXPECT_EQ(p.RowCount(), 4);
    EXPECT_EQ(p.Cell(0, 3), "3");
    int beeps = 0;
    p.OnBeep = [&] { ++beeps; };
    // Entry 5 is the separator's place in the menu, so there is nothing to do but beep.
    p.MenuClick(5);
    EXPECT_EQ(beeps, 1);
    // "Tabelle speichern": column 1 of the rows, without the header.
    test::TempDir d("qcltable");
    p.OnFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) { return d / "t.qcl"; };
    p.MenuClick(6);
    std::ifstream in(d / "t.qcl", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The blank line at the end is the row appended above; empty rows are saved too.
    EXPECT_EQ(saved, "x1#\r\nx2#\r\n\r\n");
}

TEST(MviPanQCLGrid, ProfileModeHandsTheChosenFileAsWriteLines)
{
    test::TempDir d("qclprofile");
    const std::string keep = FSubDir[sdDataPrg];
    // Profile names are looked up in this global folder, so it points to the temporary one until
    // the panel is gone and is put back afterwards.
    FSubDir[sdDataPrg] = d.dir.string() + "/";
    WriteLines(d / "P1.QCL", "mviUC1=230\r\n# note\r\n");
    WriteLines(d / "P2.QCL", "mviUC1=400\r\n");
    {
        TQCLFixture f("P1.QCL;P2.QCL");
        TMviPanQCLGrid& p = *f.p;
        ASSERT_TRUE(p.ProfileMode());
        EXPECT_FALSE(p.Memo()->isVisibleTo(&p));
        EXPECT_EQ(p.TabCtrl()->TabCount(), 1);
        ASSERT_EQ(p.Profiles()->buttons().size(), 2);
        EXPECT_TRUE(p.Profiles()->button(0)->isChecked());
        // The first profile is chosen from the start. Unlike in a run, comment rows are handed
        // over too, each row under its own tag, and here the last line also ends with a line
        // break.
        EXPECT_EQ(p.GetWriteCmd(false), f.Line(1u << 16, "mviUC1=230") + "\r\n" + f.Line(2u << 16, "# note") + "\r\n");
        p.Profiles()->button(1)->click();
        EXPECT_EQ(p.GetWriteCmd(true), f.Line(1u << 16, "mviUC1=400") + "\r\n");
    }
    FSubDir[sdDataPrg] = keep;
    // Offline, stepping is disabled, but a file can still be loaded.
    TQCLFixture off("", true);
    EXPECT_FALSE(off.p->Button(5)->isEnabled());
    EXPECT_TRUE(off.p->Button(2)->isEnabled());
}

TEST(MviPanQCLGrid, Screenshot)
{
    TQCLFixture f;
    TMviPanQCLGrid& p = *f.p;
    p.resize(720, 520);
    p.show();
    f.Fill({"# Spannungen lesen", "mviUC1#", "mviUC2#", "ver#", "station#"});
    p.SelectRow(1);
    // The run passes over the comment in row 1 and sends row 2. The two answers mark rows 2 and 3
    // as OK and leave the run waiting on row 4, so the picture shows a run in progress.
    p.RunAll();
    p.SetValueByHdl("230.1", p.Handle, 2u << 16);
    p.SetValueByHdl("229.8", p.Handle, 3u << 16);
    p.ResizePanel();
    EXPECT_TRUE(test::SaveScreenshot(p, "panels_bus_qcl"));
}
