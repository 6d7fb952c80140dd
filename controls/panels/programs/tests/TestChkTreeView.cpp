// The check-box tree: propagation of checks (partly checked groups), single choice, clicks and
// the space bar, the fuzzy search, collecting and selecting by key, measure trees of a table
// with the quantity cap, and the grouping of real COMTRADE configurations and CSV files, with an
// unreadable file skipped while every other file stays.
#include "ChkTreeView.h"

#include "MvGermanUser.h"

#include "SysVisuTable.h"
#include "SysVisuUtils.h"

#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvQtTestSupport.h"
#include "MvStrLists.h"
#include "MvTestSupport.h"

#include <QTest>

#include <filesystem>
#include <sys/stat.h>
#include <fstream>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// root > group > three leaves, plus a second group with one leaf; every node with a box.
struct SmallTree {
    TChkTreeView tree;
    TTreeNode *root, *grp, *a, *b, *c, *grp2, *d;
    SmallTree()
    {
        tree.InitHandling(nullptr, {}, {}, nullptr);
        root = tree.AddNode(nullptr, "Tabelle", 0);
        grp = tree.AddNode(root, "Spannungen", 0);
        a = tree.AddNode(grp, "URMS1 [V] - Spannung L1", 1);
        b = tree.AddNode(grp, "URMS2 [V] - Spannung L2", 2);
        c = tree.AddNode(grp, "URMS3 [V] - Spannung L3", 3);
        grp2 = tree.AddNode(root, "Ströme", 0);
        d = tree.AddNode(grp2, "IRMS1 [A] - Strom L1", 4);
        for (TTreeNode* n : tree.AllNodes()) tree.SetStateIndex(n, 1);
        root->setExpanded(true);
        grp->setExpanded(true);
        grp2->setExpanded(true);
    }
    std::string States() const
    {
        std::string s;
        for (TTreeNode* n : tree.AllNodes()) s += std::to_string(TChkTreeView::StateIndex(n));
        return s;
    }
};

std::string ChkTreeDump(const TChkTreeView& t)
{
    std::string s;
    for (TTreeNode* n : t.AllNodes()) {
        int lvl = 0;
        for (TTreeNode* p = n->parent(); p; p = p->parent()) ++lvl;
        s += std::string(size_t(lvl) * 2, ' ') + TChkTreeView::NodeText(n) + "\n";
    }
    return s;
}

std::string ComtradeDir() { return std::string(MV_SHARED_TESTDATA) + "/comtrade/"; }

// A copy of the real 2013 ASCII sample with another sampling rate and trigger time.
void PutComtradeVariant(const std::string& fn, const std::string& rate, const std::string& start)
{
    std::string cfg = mv::test::Slurp(ComtradeDir() + "p2013_sample_ascii.cfg");
    const size_t p = cfg.find("1200,40");
    ASSERT_NE(p, std::string::npos);
    cfg.replace(p, 7, rate + ",40");
    const size_t q = cfg.find("12/01/2011,05:55:30.075011");
    ASSERT_NE(q, std::string::npos);
    cfg.replace(q, 26, start);
    mv::test::WriteFile(fn, cfg);
}

} // namespace

TEST(ChkTreeView, ChecksPropagateToGroupsAndChildren)
{
    mv::test::TestApp();
    SmallTree t;
    t.tree.ToggleNode(t.a);
    EXPECT_EQ(t.States(), "5521111");  // root, grp, a, b, c, grp2, d
    t.tree.ToggleNode(t.b);
    t.tree.ToggleNode(t.c);
    EXPECT_EQ(t.States(), "5222211");
    t.tree.ToggleNode(t.d);
    EXPECT_EQ(t.States(), "2222222");
    // A partly checked group is unchecked with all its descendants.
    t.tree.ToggleNode(t.c);
    EXPECT_EQ(t.States(), "5522122");
    t.tree.ToggleNode(t.grp);
    EXPECT_EQ(t.States(), "5111122");
    // A group toggled on checks its leaves; leaves without a box get none.
    t.tree.SetStateIndex(t.b, -1);
    t.tree.ToggleNode(t.grp);
    EXPECT_EQ(t.States(), "2220222");
    EXPECT_EQ(t.tree.CountSelected(), 3);
    // States 3 and 4 are left alone; no toggling before InitHandling.
    t.tree.SetStateIndex(t.d, 3);
    t.tree.ToggleNode(t.d);
    EXPECT_EQ(TChkTreeView::StateIndex(t.d), 3);
    TChkTreeView fresh;
    TTreeNode* n = fresh.AddNode(nullptr, "x", 1);
    fresh.SetStateIndex(n, 1);
    fresh.ToggleNode(n);
    EXPECT_EQ(TChkTreeView::StateIndex(n), 1);
}

// A group's state follows its children also after leaves went and came between toggles: the
// counts a toggle keeps per group are dropped when rows are removed or inserted.
TEST(ChkTreeView, GroupStateAfterLeavesRemovedAndAdded)
{
    mv::test::TestApp();
    SmallTree t;
    for (TTreeNode* n : {t.a, t.b, t.c}) t.tree.ToggleNode(n);
    EXPECT_EQ(t.States(), "5222211");
    delete t.c;  // a checked leaf goes
    TTreeNode* e = t.tree.AddNode(t.grp, "UE [V] - neu", 9);
    t.tree.SetStateIndex(e, 2);
    t.tree.ToggleNode(t.a);
    EXPECT_EQ(t.States(), "5512211");  // root, grp, a, b, e, grp2, d
    t.tree.ToggleNode(t.a);
    t.tree.ToggleNode(t.d);
    EXPECT_EQ(t.States(), "2222222");
    // the whole tree built anew: nothing of the old counts is left
    t.tree.clear();
    TTreeNode* root = t.tree.AddNode(nullptr, "t1", 0);
    TTreeNode* grp = t.tree.AddNode(root, "Gruppe", 0);
    TTreeNode* x = t.tree.AddNode(grp, "X", 1);
    TTreeNode* y = t.tree.AddNode(grp, "Y", 2);
    for (TTreeNode* n : {root, grp, x, y}) t.tree.SetStateIndex(n, 1);
    t.tree.ToggleNode(x);
    EXPECT_EQ(TChkTreeView::StateIndex(grp), 5);
    EXPECT_EQ(TChkTreeView::StateIndex(root), 5);
    t.tree.ToggleNode(y);
    EXPECT_EQ(TChkTreeView::StateIndex(grp), 2);
    EXPECT_EQ(TChkTreeView::StateIndex(root), 2);
}

TEST(ChkTreeView, SingleChoiceKeepsOneLeaf)
{
    mv::test::TestApp();
    SmallTree t;
    t.tree.SetSingleStat(true);
    t.tree.SetBoxes();
    EXPECT_EQ(t.States(), "-1-1111-11");
    t.tree.ToggleNode(t.b);
    t.tree.ToggleNode(t.d);
    EXPECT_EQ(t.States(), "-1-1111-12");
    EXPECT_EQ(t.tree.SelectNode(), t.d);
    EXPECT_EQ(t.tree.GetSingleItem(), t.d);
    t.tree.ToggleNode(t.grp);  // a group unchecks every leaf
    EXPECT_EQ(t.tree.CountSelected(), 0);
}

TEST(ChkTreeView, ClickOnTheBoxAndSpaceToggle)
{
    mv::test::TestApp();
    SmallTree t;
    int notes = 0;
    t.tree.OnNotifyChange = [&notes](TSender) { ++notes; };
    t.tree.resize(360, 220);
    t.tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
    const QRect box = t.tree.StateImageRect(t.b);
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(TChkTreeView::StateIndex(t.b), 2);
    EXPECT_EQ(t.b->checkState(0), Qt::Checked);  // what is drawn
    EXPECT_EQ(TChkTreeView::StateIndex(t.grp), 5);
    EXPECT_EQ(t.grp->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(notes, 1);
    // A click on the text selects without toggling.
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.tree.visualItemRect(t.a).center() + QPoint(60, 0));
    EXPECT_EQ(TChkTreeView::StateIndex(t.a), 1);
    EXPECT_EQ(t.tree.currentItem(), t.a);
    QTest::keyClick(&t.tree, Qt::Key_Space);
    EXPECT_EQ(TChkTreeView::StateIndex(t.a), 2);
    EXPECT_EQ(notes, 2);
    mv::test::SaveScreenshot(t.tree, "chktree_partly_checked");
}

TEST(ChkTreeView, SearchExactThenNearestContaining)
{
    mv::test::TestApp();
    TChkTreeView tree;
    tree.InitHandling(nullptr, {}, {}, nullptr);
    TTreeNode* root = tree.AddNode(nullptr, "Tabelle", 0);
    TTreeNode* urms = tree.AddNode(root, "URMS [V] - Spannung", 1);
    TTreeNode* xurm = tree.AddNode(root, "xurm1 [V] - Spannung", 2);
    tree.AddNode(root, "urn [V] - nah, aber ohne urm", 3);
    for (TTreeNode* n : tree.AllNodes()) tree.SetStateIndex(n, 1);
    tree.SetStateIndex(xurm, 2);

    // Exact key (case ignored): unchecks the rest and checks the match.
    EXPECT_EQ(tree.SearchFor("urms", false, ' '), urms);
    EXPECT_EQ(TChkTreeView::StateIndex(urms), 2);
    EXPECT_EQ(TChkTreeView::StateIndex(xurm), 1);
    EXPECT_EQ(tree.currentItem(), urms);
    // Nearest among the keys that contain the text, although "urn" is closer.
    EXPECT_EQ(tree.SearchFor("urm", false, ' '), xurm);
    EXPECT_EQ(tree.currentItem(), xurm);
    // Nothing contains it: the nearest of all.
    EXPECT_EQ(tree.SearchFor("urk", false, ' ')->text(0).left(3), "urn");
    // Groups only with All.
    EXPECT_EQ(tree.SearchFor("tabelle", false, ' ')->text(0).left(3), "URM");
    EXPECT_EQ(tree.SearchFor("tabelle", true, ' '), root);
    TChkTreeView empty;
    EXPECT_EQ(empty.SearchFor("x", true, ' '), nullptr);
}

TEST(ChkTreeView, CollectSelectAndRemove)
{
    mv::test::TestApp();
    SmallTree t;
    TTreeNode* none = t.tree.AddNode(t.grp2, "LEER - ohne Daten", 0);
    t.tree.SetStateIndex(none, 1);
    TStringList sel;
    sel.Add("urms2");
    sel.Add("IRMS1");
    sel.Add("leer");
    t.tree.SelectItems(sel, ' ');
    EXPECT_EQ(TChkTreeView::StateIndex(t.b), 2);
    EXPECT_EQ(TChkTreeView::StateIndex(t.d), 2);
    EXPECT_EQ(TChkTreeView::StateIndex(t.grp), 5);
    TObjStrList got;
    EXPECT_EQ(t.tree.CollectItems(got, ' '), 2);  // a checked leaf with Data 0 carries no item
    EXPECT_EQ(got[0], "urms2");
    EXPECT_EQ(got.Objects(0), 2u);
    EXPECT_EQ(got[1], "irms1");

    t.tree.ResetTree();
    EXPECT_EQ(t.tree.CountSelected(), 0);
    t.tree.SelectItem("URMS3", ' ');
    t.tree.SelectItem("nichts", ' ');
    EXPECT_EQ(t.tree.GetSingleItem(), t.c);
    t.tree.SelectGrpSubGrp("ströme", "irms1 [a] - strom l1");
    EXPECT_EQ(t.tree.GetSingleItem(), t.d);
    EXPECT_EQ(t.tree.CountSelected(), 1);
    EXPECT_EQ(TChkTreeView::GetBasicTreeNode(t.d), t.root);

    t.tree.RemoveEmpty();
    EXPECT_EQ(t.grp2->childCount(), 1);
    t.tree.CollapseTree();
    EXPECT_FALSE(t.grp->isExpanded());
}

TEST(ChkTreeView, MeasureTreeOfTablesAndTheQuantityCap)
{
    mv::test::TestApp();
    auto mc = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE);
    TTblRec tbl;
    auto sym = [&tbl](std::string s, TMvValGrp g, uint8_t h, TMvFldType ft = sfFlt, bool sele = true) {
        TSymRec r;
        r.SymSQL = s;
        r.Syno = s;
        r.Unt[0] = "V";
        r.Desig = "Größe " + s;
        r.ValGrp = g;
        r.HrmNum = h;
        r.FldTyp = ft;
        r.Sele = sele;
        tbl.FAllSym.push_back(r);
    };
    sym("ts", valunknown, 0, sfSys);
    sym("u1h5", valhrmuo, 5);
    sym("u1", valule, 0);
    sym("u1h3", valhrmuo, 3);
    sym("u2", valule, 0);
    sym("u2h3", valhrmuo, 3);
    sym("fb1", valfbandu, 1);
    sym("i1", valil, 0, sfFlt, false);
    sym("f", valfrq, 0);

    TChkTreeView tree;
    tree.InitHandling(nullptr, {}, {}, nullptr);
    tree.GeneQuantTree(*mc, &tbl, false, false, 0);
    const std::string dump = ChkTreeDump(tree);
    EXPECT_EQ(dump.substr(0, 3), "t1.") << dump;
    EXPECT_NE(dump.find("Numb=7\n"), std::string::npos) << dump;  // not selected i1, system ts left out
    EXPECT_NE(dump.find("  Frequenzen\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("      Ordnungszahl 3\n        u1h3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("        u2h3"), std::string::npos) << dump;
    EXPECT_LT(dump.find("Ordnungszahl 3"), dump.find("Ordnungszahl 5")) << dump;
    EXPECT_NE(dump.find(test::Shown("      2.1 kHz\n        fb1")), std::string::npos) << dump;
    EXPECT_EQ(dump.find("i1"), std::string::npos) << dump;
    EXPECT_EQ(TChkTreeView::NodeData(tree.topLevelItem(0)), reinterpret_cast<uintptr_t>(&tbl));

    // Selecting by symbol list writes the selection into the table.
    TStringList want;
    for (const char* s : {"u1", "u2", "u1h3", "u2h3", "f"}) want.Add(s);
    EXPECT_EQ(tree.SelectMesures(want, tbl), 5);
    EXPECT_FALSE(tbl.FAllSym[1].Sele);  // u1h5
    EXPECT_TRUE(tbl.FAllSym[3].Sele);
    const std::string clip = tree.CopyTreeItemsText(tbl);
    EXPECT_NE(clip.find("u1h3=1\r\n"), std::string::npos) << clip;
    EXPECT_NE(clip.find("u1h5=0\r\n"), std::string::npos) << clip;

    // Collecting stops at the cap.
    const int32_t oldCap = FGlobal.MaxCurve;
    FGlobal.MaxCurve = 3;
    TObjStrList got;
    EXPECT_EQ(tree.CollectMesures(tree.topLevelItem(0), got, tbl), 3);
    FGlobal.MaxCurve = 0;
    EXPECT_EQ(tree.CollectMesures(tree.topLevelItem(0), got, tbl), 5);
    FGlobal.MaxCurve = oldCap;
    EXPECT_EQ(got[0], "f");

    // A second table goes below the first; a third build with index 0 clears.
    TTblRec tbl2;
    tbl2.FAllSym = tbl.FAllSym;
    tree.GeneQuantTree(*mc, &tbl2, true, false, 1);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(1)->text(0).left(3), "t2.");
    EXPECT_EQ(tree.topLevelItem(1)->data(0, Qt::UserRole + 4).toInt(), 1);
    EXPECT_TRUE(tree.topLevelItem(1)->text(0).endsWith("Numb=8"));

    tree.GeneGroupTree(*mc);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Gruppe");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 5);
    EXPECT_EQ(tree.CountSelected(), 1);
    EXPECT_EQ(tree.GetSingleItem()->text(0).left(4), "frq=");
}

TEST(ChkTreeView, ComtradeFilesGroupByRecordingSet)
{
    mv::test::TestApp();
    mv::test::TempDir tmp;
    const std::string dir = tmp.dir.string() + "/";
    for (const char* f : {"p2013_sample_ascii.cfg", "p2013_sample_bin.cfg", "p2013_sample_iso8859-1.cfg",
                          "p2013_sample_ascii_utf-8.cfg", "p2013_sample_sub_char.cfg", "sample_1999_bin.cfg"})
        std::filesystem::copy_file(ComtradeDir() + f, dir + f);
    PutComtradeVariant(dir + "v6400.cfg", "6400", "12/01/2011,05:55:31.000000");
    PutComtradeVariant(dir + "v6403.cfg", "6403", "12/01/2011,05:55:32.000000");
    PutComtradeVariant(dir + "v6406.cfg", "6406", "12/01/2011,05:55:33.000000");
    PutComtradeVariant(dir + "v12800.cfg", "12800", "12/01/2011,05:55:31.500000");
    PutComtradeVariant(dir + "v50.cfg", "50", "12/01/2011,05:55:34.000000");
    mv::test::WriteFile(dir + "short.cfg", "a,b\n1,1A,0D\n");
    std::filesystem::create_directory(dir + "folder.cfg");

    TStringList files;
    for (const char* f : {"p2013_sample_ascii.cfg", "missing.cfg", "p2013_sample_bin.cfg", "folder.cfg",
                          "v6400.cfg", "short.cfg", "sample_1999_bin.cfg", "v6403.cfg", "v50.cfg",
                          "p2013_sample_iso8859-1.cfg", "p2013_sample_ascii_utf-8.cfg", "p2013_sample_sub_char.cfg"})
        files.Add(f);
    TChkTreeView tree;
    tree.InitHandling(nullptr, {}, {}, nullptr);
    std::vector<std::string> errors;
    tree.OnImportError = [&errors](const std::string& t) { errors.push_back(t); };
    std::vector<int32_t> progress;
    tree.OnProgessChange = [&progress](TSender, int32_t pos, int32_t max) {
        EXPECT_EQ(max, 12);
        progress.push_back(pos);
    };
    TTreeNode* root = tree.AnalyseComtrade(dir, files, true);
    const std::string dump = ChkTreeDump(tree);
    ASSERT_EQ(root, tree.topLevelItem(0));
    EXPECT_EQ(TChkTreeView::NodeText(root), "Comtrade");
    // Two unreadable files are reported and skipped; the short one is left out silently.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(tree.ContradeLst().size(), 9u) << dump;
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 2, 4, 6, 7, 8, 9, 10, 11}));

    // 6400 and 6403 Hz share a group.
    auto groupOf = [&tree](const std::string& file) -> TTreeNode* {
        for (TTreeNode* n : tree.AllNodes())
            if (n->childCount() == 0 && TChkTreeView::NodeText(n).find("[" + file + "]") != std::string::npos)
                return n->parent();
        return nullptr;
    };
    ASSERT_NE(groupOf("v6400.cfg"), nullptr) << dump;
    EXPECT_EQ(groupOf("v6400.cfg"), groupOf("v6403.cfg"));
    // The real samples of one device and channel set stay together; the Portuguese station name
    // of the ISO 8859-1 file is read right.
    EXPECT_EQ(groupOf("p2013_sample_ascii.cfg"), groupOf("p2013_sample_sub_char.cfg"));
    EXPECT_NE(dump.find("Oscilgrafo: Estação de Medição - Channels: 4a/4d"), std::string::npos) << dump;
    EXPECT_EQ(TChkTreeView::NodeText(groupOf("v6400.cfg")), "IED123: SMARTSTATION - Channels: 4a/4d");
    for (TTreeNode* n : tree.AllNodes()) {
        if (n->childCount() != 0) continue;
        const bool slow = TChkTreeView::NodeText(n).find("[v50.cfg]") != std::string::npos;
        EXPECT_EQ(n->data(0, Qt::UserRole + 2).toInt(), slow ? 3 : 2) << TChkTreeView::NodeText(n);
        EXPECT_EQ(TChkTreeView::StateIndex(n), 1);
    }
    const std::string leaf = TChkTreeView::NodeText(groupOf("v6400.cfg")->child(0));
    EXPECT_NE(leaf.find("IED123: "), std::string::npos) << leaf;
    EXPECT_NE(leaf.find("kHz"), std::string::npos) << leaf;

    tree.resize(640, 420);
    mv::test::SaveScreenshot(tree, "chktree_comtrade");
    tree.OnProgessChange = nullptr;

    // 6400 and 6406 Hz: two groups. The rate is no sort key: start times that put the rates in
    // the order 6400, 12800, 6400 give three groups.
    TStringList pair;
    pair.Add("v6406.cfg");
    pair.Add("v6400.cfg");
    tree.AnalyseComtrade(dir, pair, true);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2) << ChkTreeDump(tree);
    TStringList three;
    three.Add("v6403.cfg");
    three.Add("v12800.cfg");
    three.Add("v6400.cfg");
    tree.AnalyseComtrade(dir, three, true);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 3) << ChkTreeDump(tree);

    // Single choice: groups without boxes; an empty list leaves the root.
    tree.AnalyseComtrade(dir, files, false);
    EXPECT_TRUE(tree.SingleStat());
    EXPECT_EQ(TChkTreeView::StateIndex(groupOf("v6400.cfg")), -1);
    TStringList none;
    tree.AnalyseComtrade(dir, none, true);
    EXPECT_EQ(tree.AllNodes().size(), 1u);
}

TEST(ChkTreeView, CsvFilesGroupByHeader)
{
    mv::test::TestApp();
    mv::test::TempDir tmp;
    const std::string dir = tmp.dir.string() + "/";
    const std::string header = "Zeit;U1;U2;U3;I1;I2;I3";
    mv::test::WriteFile(dir + "a.csv", "x\r\n" + header + "\r\n01.01.2024 00:00;230;231;229;1;2;3\r\n");
    mv::test::WriteFile(dir + "b.csv", "\"Zeit\";\"U1\";\"U2\";\"U3\";\"I1\";\"I2\";\"I3\"\n01.01.2024 00:10;230,1;231;229;1;2;3\n");
    mv::test::WriteFile(dir + "c.csv", "Datum,Zeit,Leistung,Energie\n2024-01-01,00:00,1.5,2.5\n");
    mv::test::WriteFile(dir + "short.csv", header + "\n");
    mv::test::WriteFile(dir + "ansi.csv", "Zeit;Str\xf6me L1;Str\xf6me L2\n01.01.2024 00:00;1;2;3;4\n");
    std::filesystem::create_directory(dir + "ordner.csv");

    TStringList files;
    for (const char* f : {"c.csv", "a.csv", "missing.csv", "short.csv", "ordner.csv", "b.csv", "ansi.csv"}) files.Add(f);
    TChkTreeView tree;
    tree.InitHandling(nullptr, {}, {}, nullptr);
    tree.SetSingleStat(true);
    std::vector<std::string> errors;
    tree.OnImportError = [&errors](const std::string& t) { errors.push_back(t); };
    TTreeNode* root = tree.AnalyseCSVFiles(dir, files);
    EXPECT_FALSE(tree.SingleStat());
    EXPECT_EQ(TChkTreeView::NodeText(root), "CSV");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("missing.csv"), std::string::npos);
    EXPECT_NE(errors[1].find("ordner.csv"), std::string::npos);
    const std::string dump = ChkTreeDump(tree);
    EXPECT_EQ(dump, "CSV\n"
                    "  Datum,Zeit,Leistung,Energie\n"
                    "    c.csv\n"
                    "  Zeit;Ströme L1;Ströme L2\n"
                    "    ansi.csv\n"
                    "  Zeit;U1;U2;U3;I1;I2;I3\n"
                    "    a.csv\n"
                    "    b.csv\n");
    // Comma flag of the data line: "," in the data line gives 0 (b.csv's "230,1" came second).
    EXPECT_EQ(TChkTreeView::NodeData(root->child(0)), 0u);
    EXPECT_EQ(TChkTreeView::NodeData(root->child(1)), 1u);
    EXPECT_EQ(TChkTreeView::NodeData(root->child(2)), 1u);
    EXPECT_EQ(TChkTreeView::NodeData(root->child(2)->child(1)), 2u);  // b.csv: third readable file

    std::string fst, sec;
    EXPECT_THROW(TChkTreeView::AnalyseCSVFile(dir + "missing.csv", fst, sec), std::runtime_error);
    EXPECT_FALSE(TChkTreeView::AnalyseCSVFile(dir + "short.csv", fst, sec));
    EXPECT_EQ(fst, header);

    tree.resize(420, 260);
    mv::test::SaveScreenshot(tree, "chktree_csv");
}

// A FIFO, a link to a device and a file without line breaks, each named "*.csv", are refused with
// a message and without waiting or reading on; a link to a regular CSV file is read.
TEST(ChkTreeView, CsvNamesOfFifosDevicesAndEndlessLinesAreRefused)
{
    mv::test::TestApp();
    mv::test::TempDir tmp;
    const std::string dir = tmp.dir.string() + "/";
    mv::test::WriteFile(dir + "a.csv", "Zeit;U1;U2;U3;I1;I2;I3\n01.01.2024 00:00;230;231;229;1;2;3\n");
    ASSERT_EQ(::mkfifo((dir + "fifo.csv").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "zero.csv");
    std::filesystem::create_symlink(dir + "a.csv", dir + "link.csv");
    mv::test::WriteFile(dir + "long.csv", std::string(3u << 20, 'x'));
    TStringList files;
    for (const char* f : {"fifo.csv", "zero.csv", "long.csv", "link.csv"}) files.Add(f);
    TChkTreeView tree;
    tree.InitHandling(nullptr, {}, {}, nullptr);
    std::vector<std::string> errors;
    tree.OnImportError = [&errors](const std::string& t) { errors.push_back(t); };
    tree.AnalyseCSVFiles(dir, files);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("not a regular file: " + dir + "fifo.csv"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("not a regular file: " + dir + "zero.csv"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("no two lines in the first 1048576 bytes"), std::string::npos) << errors[2];
    EXPECT_EQ(ChkTreeDump(tree), "CSV\n  Zeit;U1;U2;U3;I1;I2;I3\n    link.csv\n");
}

TEST(ChkTreeView, InitWidthAndReportExpansion)
{
    mv::test::TestApp();
    QWidget host;
    host.resize(900, 400);
    SmallTree t;
    t.tree.resize(120, 200);
    t.tree.InitHandling(&host, {}, {}, nullptr);
    EXPECT_EQ(t.tree.parentWidget(), &host);
    EXPECT_EQ(t.tree.width(), 300);  // the smaller of 3 x 120 and 900 / 3
    EXPECT_TRUE(t.tree.CanToggle());

    // Deeper groups close; in single-choice mode the checked leaf is shown.
    TTreeNode* deep = t.tree.AddNode(t.d, "tief", 9);
    t.d->setExpanded(true);
    t.tree.SetSingleStat(true);
    t.tree.ToggleNode(deep);
    t.grp->setExpanded(false);
    t.grp2->setExpanded(false);
    t.tree.ExpandReport();
    EXPECT_TRUE(t.root->isExpanded());
    EXPECT_TRUE(t.grp2->isExpanded());  // parent of a shown node
    EXPECT_TRUE(t.d->isExpanded());     // the checked leaf's parent is opened to show it
    EXPECT_FALSE(t.grp->isExpanded());
}
