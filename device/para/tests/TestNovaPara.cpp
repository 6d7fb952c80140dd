// The parameter window against the simulator: reading the set, the pages and their conversions,
// the tree and the grid, sending with a deselected module, the device's ACK and NAK, and the
// value read back from the device.
#include "ParaWindowFixture.h"

#include "DevSim.h"
#include "MvMessClass.h"
#include "MvQtEventLoop.h"
#include "MvNewFile.h"
#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"
#include "NovaParaChanged.h"
#include "NovaParaSelect.h"
#include "NovaParaTimeFrames.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

using namespace mv;
namespace fs = std::filesystem;

using namespace mv::paratest;

// ---------------------------------------------------------------------------------------------
// Basic view

TEST_F(ParaWindow, ReadsTheSetPackedAndFillsThePages)
{
    Open(0);
    EXPECT_TRUE(f->FComUnit->UseTGZ()) << "header version 4 or higher asks for tar.gz";
    EXPECT_TRUE(Logged("Connection Done From Para"));
    EXPECT_EQ(f->windowTitle().toStdString().rfind("Geräte-Parametrierung @ 127.0.0.1:", 0), 0u);
    EXPECT_FALSE(f->lytAdvanced->isVisible());
    EXPECT_TRUE(f->tabMenuParamSettings->isVisible());
    EXPECT_TRUE(f->actSend->isEnabled());

    EXPECT_EQ(Text("edt_4261413248"), "Umspannwerk");
    // 50 % of 5 A shown in A with the user's separator; 1024 samples at 10240/s; 100 half periods at 50 Hz.
    EXPECT_EQ(Text("edt_253165568"), "2,5");
    EXPECT_EQ(Text("edt0_253165568"), "2,5");
    EXPECT_EQ(Text("edt_268435456"), "100");
    EXPECT_EQ(Text("edt_285212672"), "1000");
    EXPECT_EQ(Text("edtUL1"), "1");
    EXPECT_EQ(Text("edtNennspannungLE"), "230");
    EXPECT_EQ(Text("edtNennspannungLL"), "398,372");
    EXPECT_EQ(Text("edtBADPri"), "300");
    EXPECT_EQ(W<QLabel>("lblNennStromValOsci")->text().toStdString(), "% of Nominal Current( 5A )");
    EXPECT_TRUE(W<QRadioButton>("rdbtn_4261414656")->isChecked());
    EXPECT_TRUE(f->ChangeList().empty()) << "binding writes nothing new";
    EXPECT_TRUE(f->AfterStartup());

    const char* pages[] = {"btnGrundeinstellungen", "btnGrenzwerte", "btnOszilloskopRekorder", "btnTRMSRekorder",
                           "btnRundsteuer", "btnZeiteinstellungen", "btnRCM"};
    for (int i = 0; i < 7; ++i) {
        if (i == 6) W<QToolButton>(pages[i])->show();
        W<QToolButton>(pages[i])->click();
        EXPECT_EQ(f->tabMenuParamSettings->currentIndex(), i);
        test::SettleWindows(20);
        Shot((std::string("para_page_") + std::to_string(i)).c_str());
    }
    // The active page's button keeps it.
    W<QToolButton>("btnRCM")->click();
    EXPECT_TRUE(W<QToolButton>("btnRCM")->isChecked());
    EXPECT_EQ(f->tabMenuParamSettings->currentIndex(), 6);
}

// Names sent to the device reach the station's tile once the device has taken them, through the
// callback by which the device's identity reaches it; a refused send tells the tile nothing.
TEST_F(ParaWindow, SentNamesReachTheTile)
{
    Open(0);
    struct TNames {
        uint32_t SN;
        std::string Plant, Field, Device;
    };
    std::vector<TNames> told;
    f->FComUnit->OnComNewSNCallBack = [&](TSender, uint32_t sn, TDevType, const std::string& a, const std::string& b,
                                          const std::string& c) { told.push_back({sn, a, b, c}); };
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    Enter("edt_4261413248", "UW-Sued");
    Enter("edt_4261413255", "Abgang_7");
    Send();
    ASSERT_TRUE(Logged("Para: Upload Done - succ True"));
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413255']/value"), "Abgang_7");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].SN, f->FComUnit->SN());
    EXPECT_EQ(told[0].Plant, "UW-Sued");
    EXPECT_EQ(told[0].Field, "Abgang_7");
    EXPECT_EQ(told[0].Device, GetNodeValue(dev, "//*[@id='4261413256']/value"));
}

TEST_F(ParaWindow, PageConversionsWriteTheDocumentUnits)
{
    Open(0);
    Enter("edt_253165568", "2,5");
    EXPECT_EQ(DocValue(253165568u), "50");
    Enter("edt_253165568", "3");
    EXPECT_EQ(DocValue(253165568u), "60");
    EXPECT_EQ(Text("edt0_253165568"), "3") << "the other page's control follows";
    Enter("edt_268435456", "500");
    EXPECT_EQ(DocValue(268435456u), "5120");
    Enter("edt_285212672", "200");
    EXPECT_EQ(DocValue(285212672u), "20");
    // Back to the value as read: no change entry is left.
    Enter("edt_253165568", "2,5");
    EXPECT_EQ(f->ChangeList().count("253165568" + std::to_string(4261412882u)), 0u);
    EXPECT_EQ(f->ChangeList().size(), 2u);

    // Showing percent instead of ampere.
    W<QRadioButton>("rbPercTRMS")->setChecked(true);
    EXPECT_TRUE(W<QRadioButton>("rbPercOszi")->isChecked());
    EXPECT_EQ(Text("edt_253165568"), "50");

    // Out of range: the message in the shown unit, the corrected value stored.
    Enter("edt_268435456", "200000");
    EXPECT_NE(f->lblParaHint->text().toStdString().find("Maximaler Wert: 102400"), std::string::npos);
    EXPECT_EQ(DocValue(268435456u), "1048576");
    EXPECT_EQ(Text("edt_268435456"), "102400");
}

TEST_F(ParaWindow, NetworkFormSwitchAndTransformerWriteBack)
{
    Open(0);
    W<QRadioButton>("rdbtn_4261414658")->setChecked(true);
    EXPECT_EQ(DocValue(235143168u), "2");
    EXPECT_EQ(Text("edtNennspannungLL"), "100");
    EXPECT_TRUE(W<QLineEdit>("edtNennspannungLL")->isEnabled());
    EXPECT_FALSE(W<QLineEdit>("edtNennspannungLE")->isEnabled());
    EXPECT_EQ(W<QComboBox>("CmbBox_234946560")->currentIndex(), 4);
    EXPECT_EQ(DocValue(234946560u), "4");
    W<QRadioButton>("rdbtn_4261414656")->setChecked(true);
    EXPECT_EQ(Text("edtNennspannungLE"), "230");
    EXPECT_EQ(Text("edtNennspannungLL"), "398,372");
    EXPECT_EQ(W<QComboBox>("CmbBox_234946560")->currentIndex(), 0);
    // The filtered list offers the entries named "1" only and writes that entry's value.
    EXPECT_EQ(W<QComboBox>("CmbBox_234881024")->count(), 1);
    EXPECT_EQ(DocValue(234881024u), "1");

    // A plausible block: a 100:1 voltage transformer on a 20 kV network.
    Enter("edtUL1", "100");
    Enter("edtUL2", "100");
    Enter("edtUL3", "100");
    Enter("edtUL4", "50");
    Enter("edtNennspannungLE", "11547");
    EXPECT_TRUE(f->WriteWandler());
    EXPECT_EQ(DocValue(235470848u), "100");
    EXPECT_EQ(DocValue(235602688u), "0.5");
    EXPECT_EQ(Text("edtUL4"), "50");

    // Three values out of range in one write-back: one message.
    Enter("edtUL1", "5000000");
    Enter("edtI1", "5000000");
    log.clear();
    EXPECT_FALSE(f->WriteWandler());
    EXPECT_EQ(LoggedCount("Error for"), 1);
    EXPECT_EQ(LoggedCount("Bitte prüfen Sie die Nennspannung"), 1);
    W<QToolButton>("btnGrenzwerte")->click();
    EXPECT_EQ(f->tabMenuParamSettings->currentIndex(), 0) << "the page stays while the block is implausible";
    EXPECT_FALSE(W<QToolButton>("btnGrenzwerte")->isChecked());
    Shot("para_transformer");
}

// A refused transformer block writes nothing, so the next send starts from the values the page
// shows; a scale taken at its limit is sent only with a secondary voltage in its own range; and
// read back from the device, the page shows what it showed before the send.
TEST_F(ParaWindow, TransformerBlockReachesTheDeviceAsShownOrNotAtAll)
{
    const uint32_t scale = 218300416u, secondary = 235667456u, ratio = 235470848u, corrL2 = 235602176u;
    const auto device = [&](uint32_t id) {
        pugi::xml_document dev;
        EXPECT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
        return GetNodeValue(dev, fmt::format("//*[@id='{}']/value", id).c_str());
    };
    // The send stops with the one message; neither the document nor the device changes.
    const auto refused = [&](const char* what, const char* scaleHeld, const char* secondaryHeld) {
        SCOPED_TRACE(what);
        log.clear();
        const std::string before = test::Slurp(Device() / "setup.xml");
        f->actSend->trigger();
        test::SettleWindows(50);
        EXPECT_EQ(LoggedCount("Bitte prüfen Sie die Nennspannung"), 1);
        EXPECT_FALSE(Logged("Sending Para"));
        TakeBoxes(false);
        EXPECT_TRUE(test::Slurp(Device() / "setup.xml") == before) << "the device holds what it held";
        EXPECT_EQ(DocValue(scale), scaleHeld);
        EXPECT_EQ(DocValue(secondary), secondaryHeld);
        EXPECT_EQ(DocValue(ratio), "1");
        EXPECT_EQ(DocValue(corrL2), "1");
    };
    const auto sendAndReadBack = [&] {
        log.clear();
        Send();
        EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
        TakeBoxes(false);
        f.reset();
        sim.reset();
        Open(0);
    };
    Open(0);
    Enter("edtUL1", "100");
    refused("a factor the nominal voltage cannot follow", "100", "230");
    Enter("edtUL1", "1e39");
    refused("a factor beyond the number range", "100", "230");
    for (const char* e : {"edtUL1", "edtUL2", "edtUL3", "edtUL4"}) Enter(e, "0");
    refused("no ratio", "100", "230");
    for (const char* e : {"edtUL1", "edtUL2", "edtUL3", "edtUL4"}) Enter(e, "1");
    EXPECT_EQ(Text("edtNennspannungLE"), "230");
    sendAndReadBack();
    EXPECT_EQ(device(scale), "100");
    EXPECT_EQ(device(secondary), "230");
    EXPECT_EQ(device(ratio), "1");
    EXPECT_EQ(device(corrL2), "1");
    EXPECT_EQ(Text("edtUL1"), "1");
    EXPECT_EQ(Text("edtNennspannungLE"), "230");

    // 575 V needs a scale of 250 %: taken as 200 % with a secondary of 287.5 V, and read back
    // as 575 V.
    Enter("edtNennspannungLE", "575");
    sendAndReadBack();
    EXPECT_EQ(device(scale), "200");
    EXPECT_EQ(device(secondary), "287.5");
    EXPECT_EQ(Text("edtNennspannungLE"), "575");
    EXPECT_EQ(Text("edtUL1"), "1");
    // 5000 V would need a secondary beyond its 500 V at 200 %: refused whole.
    Enter("edtNennspannungLE", "5000");
    refused("a secondary beyond its range", "200", "287.5");
    Shot("para_transformer_refused");
}

// ---------------------------------------------------------------------------------------------
// Expert view, tree and grid

// A window narrower than the tree's width and the names and values lends the grid from the
// tree; the widths the user gave are what the window hands back when it closes, also those of
// the limit columns that the expert view hides.
TEST_F(ParaWindow, NamesAndValuesStayInSightAndClosingKeepsTheWidthsTheUserGave)
{
    Open(1);
    TFrmParaSettings saved;
    int writes = 0;
    f->FWriteSettings = [&](TSender, const TFrmParaSettings& s) {
        saved = s;
        ++writes;
    };
    // As the main program hosts it: the content in the host's client area, as wide as the host.
    QWidget host;
    f->lytBase->setParent(&host);
    f->lytBase->show();
    host.show();
    const auto hostSize = [&](QSize size) {
        host.resize(size);
        f->lytBase->setGeometry(host.rect());
        test::SettleWindows(30);
    };
    hostSize(QSize(1360, 760));
    f->ClickTVI(TreeItem("Grundeinstellungen"));
    test::SettleWindows(20);
    TNovaGrid& g = *f->FGrd;
    ASSERT_GT(g.RowCount(), 0);
    const auto valuesShown = [&] { return g.viewport()->width() - g.columnViewportPosition(1); };
    EXPECT_GE(valuesShown(), g.columnWidth(1));
    EXPECT_EQ(f->Splitter1->sizes().value(0), 400);
    for (const QSize size : {QSize(1000, 600), QSize(913, 605), QSize(900, 600), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        hostSize(size);
        if (size.width() == 913) {  // the program's first size: the buttons on the right are whole
            const QRect right(f->frmdvrtscrlbxright->mapTo(&host, QPoint(0, 0)), f->frmdvrtscrlbxright->size());
            EXPECT_TRUE(host.rect().contains(right)) << right.x() << "+" << right.width();
        }
        EXPECT_GE(valuesShown(), std::min(g.columnWidth(1), 100)) << "the values are in sight";
        EXPECT_GE(f->TreeViewOpti->width(), f->TreeViewOpti->minimumWidth());
        EXPECT_GE(f->TreeViewOpti->viewport()->width(), static_cast<QAbstractItemView*>(f->TreeViewOpti)->sizeHintForColumn(0))
            << "the tree's names are whole";
        if (size.width() == 800) {
            // A long path in the status bar is cut with "…" and keeps a gap to the address beside it.
            f->LabSBar->setText(QStringLiteral("/tmp/novasim/Vorlagen/Umspannwerk Nord/Abgang 3/Parametersatz_21001234.xml"));
            test::SettleWindows(20);
            const QImage bar = f->LabSBar->grab().toImage();
            int inkAtEnd = 0, ink = 0;
            for (int y = 0; y < bar.height(); ++y)
                for (int x = 0; x < bar.width(); ++x) {
                    const bool dark = bar.pixelColor(x, y).lightness() < 128;
                    ink += dark;
                    inkAtEnd += dark && x >= bar.width() - 8;
                }
            EXPECT_GT(ink, 0);
            EXPECT_EQ(inkAtEnd, 0) << "the path does not run into the address";
            EXPECT_TRUE(test::SaveScreenshot(host, "para_expert_narrow_window"));
        }
    }
    // Room again: the tree has its width back.
    hostSize(QSize(1360, 760));
    EXPECT_EQ(f->Splitter1->sizes().value(0), 400);
    EXPECT_GE(valuesShown(), g.columnWidth(1));
    EXPECT_TRUE(test::SaveScreenshot(host, "para_expert_wide_window"));

    // The user narrows the tree; a narrow window lends from it and closing keeps the user's width.
    QSplitterHandle* handle = f->Splitter1->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(60, 0));
    QTest::mouseMove(handle, grip - QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(120, 0));
    test::SettleWindows(20);
    const int user = f->Splitter1->sizes().value(0);
    EXPECT_LT(user, 400);
    hostSize(QSize(700, 500));
    EXPECT_LT(f->TreeViewOpti->width(), user);
    // At 800x600 the user widens the tree past what the grid would lend: the next group keeps it.
    hostSize(QSize(800, 600));
    const int lent = f->Splitter1->sizes().value(0);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseMove(handle, grip + QPoint(100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(100, 0));
    test::SettleWindows(20);
    const int widened = f->Splitter1->sizes().value(0);
    EXPECT_GT(widened, lent);
    for (const char* group : {"Grenzwerte", "Grundeinstellungen"}) {
        f->ClickTVI(TreeItem(group));
        test::SettleWindows(20);
        EXPECT_EQ(f->Splitter1->sizes().value(0), widened) << group;
    }
    f->lytBase->setParent(f.get());
    f.reset();
    ASSERT_EQ(writes, 1);
    EXPECT_EQ(saved.LytWth, widened);
    EXPECT_EQ(saved.ParaVal, 300);
    EXPECT_EQ(saved.ParaMin, 300) << "a hidden column keeps its width";
    EXPECT_EQ(saved.ParaMax, 300);

    // Widths stored as 0 by an earlier program: the limit columns of the service view show.
    Open(2);
    TFrmParaSettings broken = saved;
    broken.ParaMin = broken.ParaMax = 0;
    f->SetSettings(broken);
    f->ClickTVI(TreeItem("Grundeinstellungen"));
    test::SettleWindows(20);
    EXPECT_FALSE(f->FGrd->isColumnHidden(3));
    EXPECT_EQ(f->FGrd->columnWidth(3), 300);
    EXPECT_EQ(f->FGrd->columnWidth(4), 300);
}

// Another view, or the set read again, builds the tree anew: it stays open where it was, keeps
// the group it showed, and shows that group's rows from the document now held, so an edit
// reaches that document.
TEST_F(ParaWindow, ANewTreeKeepsItsOpenBranchesAndShowsTheGroupFromTheDocumentHeld)
{
    Open(1);
    TXMLTreeViewItem* appl = TreeItem("Anwendung");
    ASSERT_TRUE(appl);
    if (!appl->isExpanded()) f->ClickTVI(appl);
    ASSERT_TRUE(appl->isExpanded());
    f->TreeViewOpti->setCurrentItem(TreeItem("Grenzwerte"));
    f->ClickTVI(TreeItem("Grenzwerte"));
    ASSERT_GT(f->FGrd->RowCount(), 0);
    const uint32_t first = f->FGrd->Row(0).ID;
    const auto check = [&](bool ids) {
        ASSERT_TRUE(TreeItem("Anwendung"));
        EXPECT_TRUE(TreeItem("Anwendung")->isExpanded());
        ASSERT_TRUE(f->TreeViewOpti->currentItem());
        EXPECT_EQ(f->TreeViewOpti->currentItem()->text(0).toStdString(), "Grenzwerte");
        ASSERT_GT(f->FGrd->RowCount(), 0);
        EXPECT_EQ(f->FGrd->Row(0).ID, first);
        const std::string prefix = fmt::format("({}/{:X}) ", first, first);
        EXPECT_EQ(f->FGrd->Row(0).RowCap.rfind(prefix, 0) == 0, ids) << f->FGrd->Row(0).RowCap;
    };
    f->SetNewVisibility(2);
    f->AfterVisibilityChange();
    check(true);
    f->SetNewVisibility(1);
    f->AfterVisibilityChange();
    check(false);
    Shot("para_expert_after_view_change");

    // The set read again (as after sending): an edit in the grid reaches the new document.
    f->ParaToTable(f->Fxffn());
    check(false);
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12"));
    EXPECT_EQ(DocValue(first), "12");
    EXPECT_EQ(f->ChangeList().size(), 1u);
}

// The tree at each level, and after the set changed under it (a level written into the set,
// another set loaded): a level change shows the set as it is now, never as it was read before.
TEST_F(ParaWindow, TreeShowsTheSetAsItIsNowAtEveryLevel)
{
    // 21: levels 1 and 2, a datapoint last; 22: a property without a level; 23 only a group,
    // 24 below it with a level that is no number; 25 and module 4261413829 at 2; module 12 at L12.
    const auto set = [](const char* l21, const char* l12) {
        return fmt::format(
            "<device><system><setup name=\"sys\"><swmodule id=\"11\">"
            "<group id=\"21\"><parameter id=\"101\"><visibility>{}</visibility><type>Integer</type></parameter>"
            "<datapoint id=\"102\"><visibility>2</visibility></datapoint></group>"
            "<group id=\"22\"><property id=\"103\"><value>x</value></property></group>"
            "<group id=\"23\"><group id=\"24\"><parameter id=\"104\"><visibility>x</visibility>"
            "<type>Integer</type></parameter></group></group>"
            "<group id=\"25\"><parameter id=\"105\"><visibility>2</visibility><type>Integer</type></parameter></group>"
            "</swmodule><swmodule id=\"4261413829\"><group id=\"26\"><parameter id=\"106\"><visibility>2</visibility>"
            "<type>Integer</type></parameter></group></swmodule>"
            "<swmodule id=\"12\"><group id=\"27\"><parameter id=\"107\"><visibility>{}</visibility>"
            "<type>Integer</type></parameter></group></swmodule></setup></system></device>",
            l21, l12);
    };
    // Each item as its depth, caption, click kind and tag; then the module list.
    const auto tree = [this] {
        std::vector<std::string> out;
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it) {
            int depth = 0;
            for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
            const auto* x = dynamic_cast<const TXMLTreeViewItem*>(*it);
            out.push_back(fmt::format("{}{} k{} t{}", std::string(size_t(depth) * 2, ' '), (*it)->text(0).toStdString(),
                                      x ? x->ClickType : -1, x ? x->Tag : -1));
        }
        for (const std::string& m : f->ModulList()) out.push_back(m);
        return out;
    };
    using TLines = std::vector<std::string>;
    const TLines at0 = {"11 (B) k0 t1", "  23 (17) k0 t1", "    24 (18) k1 t1", "11 (B)=1", "4261413829 (FE0003C5)=0",
                        "12 (C)=2"};
    const TLines at1 = {"11 (B) k0 t1", "  21 (15) k2 t1", "  23 (17) k0 t1", "    24 (18) k1 t1", "11 (B)=1",
                        "4261413829 (FE0003C5)=0", "12 (C)=2"};
    const TLines at2 = {"11 (B) k0 t1", "  21 (15) k2 t1", "  23 (17) k0 t1", "    24 (18) k1 t1",
                        "  25 (19) k1 t1", "4261413829 (FE0003C5) k0 t1", "  26 (1A) k1 t1", "11 (B)=1",
                        "4261413829 (FE0003C5)=1", "12 (C)=2"};
    const fs::path a = tmp.dir / "a.xml", b = tmp.dir / "b.xml";
    test::PutFile(a, set("1", "3"));
    test::PutFile(b, set("2", "0"));
    f = std::make_unique<TFormPara>();
    f->SetNewVisibility(1);
    f->SetisFirstStart(false);
    f->ParaToTable(a.string());
    for (const auto& [level, want] : {std::pair{0, &at0}, {2, &at2}, {1, &at1}, {0, &at0}, {2, &at2}}) {
        f->SetNewVisibility(level);
        EXPECT_EQ(tree(), *want) << "level " << level;
    }

    // A level written into the set: 25 shows at 1 from now on.
    f->SetNewVisibility(1);
    f->Fxf().Doc().select_node("//*[@id='105']/visibility").node().text().set("1");
    f->SetNewVisibility(0);
    f->SetNewVisibility(1);
    TLines now = at1;
    now.insert(now.begin() + 4, "  25 (19) k1 t1");
    EXPECT_EQ(tree(), now);

    // Another set: 21 only at 2, module 12 at every level.
    f->ParaToTable(b.string());
    f->SetNewVisibility(0);
    EXPECT_EQ(tree(), (TLines{"11 (B) k0 t1", "  23 (17) k0 t1", "    24 (18) k1 t1", "12 (C) k0 t1",
                              "  27 (1B) k1 t1", "11 (B)=1", "4261413829 (FE0003C5)=0", "12 (C)=1"}));
    f->SetNewVisibility(1);
    EXPECT_EQ(tree(), (TLines{"11 (B) k0 t1", "  23 (17) k0 t1", "    24 (18) k1 t1", "12 (C) k0 t1",
                              "  27 (1B) k1 t1", "11 (B)=1", "4261413829 (FE0003C5)=0", "12 (C)=1"}));
    f->show();
    f->resize(1000, 500);
    f->TreeViewOpti->expandAll();
    test::SettleWindows(20);
    Shot("para_tree_of_the_set_loaded_last");
}

TEST_F(ParaWindow, TreeAndGridEditMarksTheRowAndKeepsTheChange)
{
    Open(1);
    EXPECT_TRUE(f->lytAdvanced->isVisible());
    EXPECT_FALSE(f->tabMenuParamSettings->isVisible());
    ASSERT_EQ(f->TreeViewOpti->topLevelItemCount(), 2) << "the service module shows only in the service view";
    EXPECT_EQ(f->ModulList().size(), 3u);
    EXPECT_NE(std::find(f->ModulList().begin(), f->ModulList().end(), "Benutzerverwaltung=2"), f->ModulList().end());

    TXMLTreeViewItem* limits = TreeItem("Grenzwerte");
    ASSERT_NE(limits, nullptr);
    f->ClickTVI(limits);
    ASSERT_TRUE(f->FGrd->isVisible());
    ASSERT_EQ(f->FGrd->RowCount(), 50);
    EXPECT_TRUE(f->FGrd->isColumnHidden(3));
    EXPECT_EQ(f->FGrd->CellText(1, 0), "10");
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12,5"));
    EXPECT_EQ(DocValue(219152384u), "12.5");
    EXPECT_EQ(f->FGrd->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 204, 204));
    EXPECT_EQ(f->ChangeList().size(), 1u);
    Shot("para_grid_changed");

    // Out of range in the grid: the general message with the caption, in the hint line (a box
    // would take the focus from the next entry). Without a name in the dictionary the page's
    // caption of the parameter names it.
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("150"));
    EXPECT_TRUE(TakeBoxes(false).empty());
    EXPECT_NE(f->lblParaHint->text().toStdString().find(
                  "Der eingegebene Wert für Langsame Spannungsänderung, Grenzwert [%] liegt im ungültigen Bereich."),
              std::string::npos) << f->lblParaHint->text().toStdString();
    EXPECT_EQ(DocValue(219152384u), "100");

    // Service view (confirmed): limits shown, the service module too.
    f->SetNewVisibility(2);
    EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 3);
    f->ClickTVI(TreeItem("Netzwerk"));
    EXPECT_FALSE(f->FGrd->isColumnHidden(3));
    // The secret is masked and the GPS position keeps its mask.
    int secretRow = -1, gpsRow = -1;
    for (int i = 0; i < f->FGrd->RowCount(); ++i) {
        if (f->FGrd->Row(i).RowTyp == grtsecret) secretRow = i;
        if (f->FGrd->Row(i).ID == CGpsPosID) gpsRow = i;
    }
    ASSERT_GE(secretRow, 0);
    EXPECT_EQ(f->FGrd->CellText(1, secretRow), "******");
    EXPECT_EQ(f->FGrd->model()->index(secretRow, 1).data(Qt::EditRole).toString(), QString());
    ASSERT_GE(gpsRow, 0);
    f->FGrd->SetValue(1, gpsRow, "N91.1E11.1");
    EXPECT_EQ(GetNodeValue(FirstDescendant(f->Fxf().Find(CGpsPosID), "value")), "N49.45212000E11.07680000");
    EXPECT_NE(f->lblParaHint->text().toStdString().find("Die Eingegebenen GPS Koordinaten \"N91.1E11.1\" sind ungültig."),
              std::string::npos);
    Shot("para_tree_service");
}

// Parameters and choices are named by the dictionary, not by their IDs.
TEST_F(ParaWindow, ParametersAndChoicesShowTheirNames)
{
    Open();
    W<QToolButton>("btnZeiteinstellungen")->click();
    auto* method = W<QComboBox>("CmbBox_4261413634");
    ASSERT_EQ(method->count(), 8);
    const char* sources[] = {"Manuell", "DCF 77", "IEEE 1344", "IRIG-B Formate 0 bis 3", "IRIG-B Formate 4 bis 7",
                             "NMEA RMC", "NMEA ZDA", "NTP"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(method->itemText(i).toStdString(), sources[i]) << i;
    EXPECT_EQ(W<QComboBox>("CmbBox_4261413641")->currentText().toStdString(), "Ein");
    Shot("para_time_sources_named");

    f->SetNewVisibility(2);
    f->ClickTVI(TreeItem("Netzwerk"));
    std::map<uint32_t, std::string> caps;
    for (int i = 0; i < f->FGrd->RowCount(); ++i) caps[f->FGrd->Row(i).ID] = f->FGrd->Row(i).RowCap;
    const std::pair<uint32_t, const char*> named[] = {
        {4261413264u, "IP-Adresse"}, {4261413265u, "Subnetzmaske"}, {4261413254u, "GPS-Position"},
        {4278190467u, "IED-Name"}, {4278190468u, "ICD-Datei"}};
    for (const auto& [id, name] : named) {
        ASSERT_TRUE(caps.count(id)) << id;
        EXPECT_NE(caps[id].find(name), std::string::npos) << caps[id];
        EXPECT_EQ(caps[id].find(fmt::format("{} ({:X})", id, id)), std::string::npos) << caps[id];
    }
    f->ClickTVI(TreeItem("Grundeinstellungen"));
    bool sawFrequency = false, sawMethod = false;
    for (int i = 0; i < f->FGrd->RowCount(); ++i) {
        const TGridRow& r = f->FGrd->Row(i);
        if (r.ID == 218103808u) {
            sawFrequency = true;
            EXPECT_NE(r.RowCap.find("Nennfrequenz"), std::string::npos) << r.RowCap;
        }
        if (r.ID == 4261413634u) {
            sawMethod = true;
            ASSERT_EQ(r.List.size(), 8u);
            EXPECT_EQ(r.ChoiceText("0"), "Manuell");
            EXPECT_EQ(r.ChoiceText("7"), "NTP");
        }
    }
    EXPECT_TRUE(sawFrequency && sawMethod);
    // The parameters the pages name have that name, not their number.
    const std::pair<uint32_t, const char*> pageNamed[] = {
        {218169344u, "Intervall der Messwertaufzeichnung"}, {218234880u, "Unsymmetrieblindleistung"},
        {218365952u, "Flickerkurve"}, {4261413635u, "Signal"}, {4261413636u, "Verzögerung"},
        {4261413637u, "Korrektur"}};
    caps.clear();
    for (int i = 0; i < f->FGrd->RowCount(); ++i) caps[f->FGrd->Row(i).ID] = f->FGrd->Row(i).RowCap;
    for (const auto& [id, name] : pageNamed) {
        ASSERT_TRUE(caps.count(id)) << id;
        EXPECT_NE(caps[id].find(name), std::string::npos) << caps[id];
        EXPECT_EQ(caps[id].find(fmt::format("{} ({:X})", id, id)), std::string::npos) << caps[id];
    }
}

// "Schließen" asks before it discards changes that were neither sent nor saved as a template;
// with nothing changed, or everything sent or saved, it closes at once.
TEST_F(ParaWindow, ClosingAsksBeforeDiscardingChangesThatWereNeitherSentNorSaved)
{
    const std::string question =
        "Die Änderungen der Parameter wurden weder gesendet noch gespeichert.\r\n\r\nÄnderungen verwerfen und schließen?";
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        Open(level);
        int closes = 0;
        std::vector<std::string> asked;
        f->FClose = [&](TSender) { ++closes; };
        f->AskYesNo = [&](const std::string& q) {
            asked.push_back(q);
            return mrNo;
        };
        if (level > 0) f->ClickTVI(TreeItem("Grenzwerte"));
        // Modules and groups by the dictionary's designations, never by their raw IDs.
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
            EXPECT_FALSE(QRegularExpression("^\\d+ \\([0-9A-F]+\\)$").match((*it)->text(0)).hasMatch())
                << (*it)->text(0).toStdString();
        if (level == 2) { EXPECT_NE(TreeItem("Benutzerverwaltung"), nullptr); }
        f->btnClose->click();
        EXPECT_EQ(closes, 1) << "a set only looked at closes without a question";
        EXPECT_TRUE(asked.empty());
        TakeBoxes(false);
        f.reset();
        sim.reset();
    }

    Open(1);
    int closes = 0;
    std::vector<std::string> asked;
    TModalResult answer = mrNo;
    f->FClose = [&](TSender) { ++closes; };
    f->AskYesNo = [&](const std::string& q) {
        asked.push_back(q);
        return answer;
    };
    f->ClickTVI(TreeItem("Grenzwerte"));
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12,5"));
    ASSERT_TRUE(f->HasUnsavedChanges());
    // "Nein" (the default) keeps the window and the change.
    f->btnClose->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(f->btnClose->isEnabled());
    EXPECT_EQ(DocValue(219152384u), "12.5");

    // Saved as a template: nothing is lost by closing.
    const fs::path folder = tmp.dir / "own";
    fs::create_directories(folder);
    f->FComUnit->OwnTemplateFolder = folder.string() + "/";
    f->ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
        return (folder / "vorlage.xml").string();
    };
    f->ActExportExecute();
    ASSERT_TRUE(fs::exists(folder / "vorlage.xml"));
    EXPECT_FALSE(f->HasUnsavedChanges());

    // A change after the save asks again; "Ja" discards it and closes.
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("13"));
    answer = mrYes;
    f->btnClose->click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(closes, 1);

    // Sent to the device: nothing to ask.
    f->btnClose->setEnabled(true);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    Send();
    ASSERT_TRUE(Logged("Para: Upload Done - succ True"));
    TakeBoxes(false);
    f->btnClose->click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(closes, 2);
}

TEST_F(ParaWindow, GridClicksFlipListAndFill)
{
    Open(1);
    TXMLTreeViewItem* osc = TreeItem("Oszilloskop Rekorder");
    ASSERT_NE(osc, nullptr);
    f->ClickTVI(osc);
    int boolRow = -1;
    for (int i = 0; i < f->FGrd->RowCount(); ++i)
        if (f->FGrd->Row(i).RowTyp == grtBoolean && boolRow < 0) boolRow = i;
    ASSERT_GE(boolRow, 0);
    const uint32_t id = f->FGrd->Row(boolRow).ID;
    f->FGrd->ClickCell(1, boolRow, Qt::LeftButton, {});
    EXPECT_EQ(DocValue(id), "1");
    f->FGrd->ClickCell(1, boolRow, Qt::LeftButton, {});
    EXPECT_EQ(DocValue(id), "0");
    EXPECT_TRUE(f->ChangeList().empty());

    // A list row opens its choices; choosing writes the stored value.
    f->ClickTVI(TreeItem("Grundeinstellungen"));
    int listRow = -1;
    for (int i = 0; i < f->FGrd->RowCount(); ++i)
        if (f->FGrd->Row(i).ID == 218103808u) listRow = i;
    ASSERT_GE(listRow, 0);
    EXPECT_EQ(f->FGrd->CellText(1, listRow), "50");
    f->FGrd->ClickCell(1, listRow, Qt::LeftButton, f->mapToGlobal(QPoint(100, 100)));
    ASSERT_EQ(f->FGrd->Popup()->actions().size(), 2);
    f->FGrd->Popup()->actions()[1]->trigger();
    f->FGrd->Popup()->hide();
    EXPECT_EQ(DocValue(218103808u), "60");

    // Datapoints: "Füllen" from a row copies its value into every later row.
    f->ClickTVI(TreeItem("Frequenz und Spannungen"));
    ASSERT_EQ(f->FGrd->RowCount(), 8);
    f->FGrd->FillColumn(0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(TagInt(f->FGrd->Row(i).RowVal), 1) << i;
    f->FGrd->FillColumn(7);  // the last row: nothing
    Shot("para_grid_datapoints");
}

// ---------------------------------------------------------------------------------------------
// Sending

// The set is saved before it goes: on a full disk the file that was read stays as it was, nothing
// reaches the device, the edit stays for a later send, and the box names the cause.
TEST_F(ParaWindow, SendingOntoAFullDiskSendsNothingAndNamesTheCause)
{
    Open(1);
    f->ClickTVI(TreeItem("Grenzwerte"));
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12"));
    ASSERT_EQ(f->ChangeList().size(), 1u);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    const std::string before = test::Slurp(f->Fxffn());
    {
        test::TDoorRoom full(0);
        f->actSend->trigger();
    }
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((box = qobject_cast<QMessageBox*>(w))) return true;
        return false;
    }, 2000));
    const std::string text = box->text().toStdString();
    EXPECT_EQ(text.rfind("ACHTUNG: Parametrierung nicht erfolgreich!", 0), 0u) << text;
    EXPECT_NE(text.find("Die Datei " + f->Fxffn() + " kann nicht gespeichert werden: " + WriteFailureCause(ENOSPC)),
              std::string::npos)
        << text;
    test::SaveScreenshot(*box, QStringLiteral("para_send_full_disk"));
    TakeBoxes(false);
    EXPECT_EQ(test::Slurp(f->Fxffn()), before);
    EXPECT_FALSE(Logged("SendTo="));
    EXPECT_EQ(f->ChangeList().size(), 1u);
    EXPECT_TRUE(f->actSend->isEnabled());
}

TEST_F(ParaWindow, SendsWithoutTheDeselectedModuleAndReadsTheValueBack)
{
    Open(1);
    f->ClickTVI(TreeItem("Grenzwerte"));
    f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12"));
    ASSERT_EQ(f->ChangeList().size(), 1u);
    std::vector<std::string> shown;
    f->ShowSelect = [&](TFrmParaSelect& sel) {
        for (int i = 0; i < sel.lstSel->count(); ++i) {
            shown.push_back(sel.lstSel->item(i)->text().toStdString());
            if (sel.lstSel->item(i)->text() == QStringLiteral("Netzwerkeinstellungen"))
                sel.lstSel->item(i)->setCheckState(Qt::Unchecked);
        }
        sel.btnOk->click();
        return sel.result();
    };
    Send();
    EXPECT_EQ(shown, (std::vector<std::string>{"Netzwerkeinstellungen", "Anwendung"}));
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
    EXPECT_TRUE(Contains(TakeBoxes(), "Übertragung abgeschlossen"));
    EXPECT_EQ(f->btnSend->text().toStdString(), "Reload");
    EXPECT_TRUE(f->btnSend->isEnabled());
    EXPECT_FALSE(f->actSend->isEnabled());
    EXPECT_TRUE(f->ChangeList().empty());
    // The upload left the network module out: the device keeps its own, with its address; the
    // file that was read keeps it; the upload copy, which holds the secrets, is gone.
    const std::string upload = f->UploadFileName();
    EXPECT_NE(upload.find("_TempPara.XML"), std::string::npos);
    EXPECT_TRUE(Logged("SaveTo=" + upload));
    EXPECT_FALSE(fs::exists(upload));
    EXPECT_NE(test::Slurp(f->Fxffn()).find("4261413829"), std::string::npos);
    EXPECT_NE(std::find(sim->LastSetupEntries().begin(), sim->LastSetupEntries().end(), "setup.xml"),
              sim->LastSetupEntries().end());
    // The device holds the new value.
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='219152384']/value"), "12");
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413264']/value"), "192.168.1.100");
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4278190467']/value"), "NOVA01");
    Shot("para_sent");

    // Reload asks the main program.
    int reloads = 0;
    f->ReloadPara = [&](TSender) { ++reloads; };
    f->btnSend->click();
    EXPECT_EQ(reloads, 1);
}

TEST_F(ParaWindow, RefusedUploadKeepsTheChangesAndAnEmptySetIsNotSent)
{
    Open(0);
    Enter("edt_301989888", "200");
    ASSERT_EQ(f->ChangeList().size(), 1u);
    // The device cannot store the set: it answers with a NAK.
    fs::remove(Device() / "setup.xml");
    fs::create_directories(Device() / "setup.xml");
    Send();
    EXPECT_TRUE(Logged("Para: Upload Done - succ False"));
    EXPECT_TRUE(Contains(TakeBoxes(), "ACHTUNG: Parametrierung nicht erfolgreich!"));
    EXPECT_EQ(f->ChangeList().size(), 1u);
    EXPECT_EQ(f->btnSend->text().toStdString(), "Senden");
    EXPECT_TRUE(f->actSend->isEnabled());

    // Every module deselected: nothing is written or sent.
    f->SetNewVisibility(1);
    const size_t before = sim->Requests().size();
    f->ShowSelect = [&](TFrmParaSelect& sel) {
        for (int i = 0; i < sel.lstSel->count(); ++i) sel.lstSel->item(i)->setCheckState(Qt::Unchecked);
        sel.btnOk->click();
        return sel.result();
    };
    log.clear();
    f->actSend->trigger();
    test::SettleWindows(100);
    EXPECT_TRUE(Logged("no module selected"));
    EXPECT_FALSE(Logged("SendTo="));
    EXPECT_EQ(sim->Requests().size(), before);
}

// The upload copy cannot be written: the document is read again from its file, and the tree and
// the basic view's entries work on that one (not on the nodes of the document it replaced).
TEST_F(ParaWindow, UnwritableUploadCopyLeavesTreeAndEntriesOnTheReloadedDocument)
{
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        Open(level);
        f->ShowSelect = [](TFrmParaSelect& sel) {
            sel.btnOk->click();
            return sel.result();
        };
        fs::create_directories(f->UploadFileName());  // a folder where the copy should go
        f->actSend->trigger();
        EXPECT_TRUE(Logged("Cannot write " + f->UploadFileName()));
        EXPECT_TRUE(Contains(TakeBoxes(), "ACHTUNG: Parametrierung nicht erfolgreich!"));
        EXPECT_FALSE(Logged("SendTo="));
        if (level == 0) {
            Enter("edt_301989888", "200");
            EXPECT_EQ(DocValue(301989888u), "200");
        } else {
            TXMLTreeViewItem* limits = TreeItem("Grenzwerte");
            ASSERT_NE(limits, nullptr);
            f->ClickTVI(limits);
            ASSERT_EQ(f->FGrd->RowCount(), 50);
            EXPECT_EQ(f->FGrd->CellText(1, 0), "10");
            f->FGrd->model()->setData(f->FGrd->model()->index(0, 1), QStringLiteral("12,5"));
            EXPECT_EQ(DocValue(219152384u), "12.5");
        }
        fs::remove(f->UploadFileName());
        f.reset();
        sim.reset();
        log.clear();
    }
}

// While the device takes the upload, the tree holds nodes of the document the window replaced:
// neither a key nor a click reaches it until the answer has rebuilt it.
TEST_F(ParaWindow, TreeTakesNoInputWhileTheUploadRuns)
{
    Open(1);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    TXMLTreeViewItem* limits = TreeItem("Grenzwerte");
    ASSERT_NE(limits, nullptr);
    f->TreeViewOpti->setCurrentItem(limits);
    f->actSend->trigger();
    ASSERT_TRUE(Logged("SendTo="));
    ASSERT_FALSE(Logged("Para: Upload Done"));
    EXPECT_FALSE(f->TreeViewOpti->isEnabled());
    QTest::keyClick(f->TreeViewOpti, Qt::Key_Return);
    QTest::mouseClick(f->TreeViewOpti->viewport(), Qt::LeftButton, {},
                      f->TreeViewOpti->visualItemRect(f->TreeViewOpti->currentItem()).center());
    EXPECT_FALSE(f->FGrd->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Para: Upload Done - succ True"); }, 10000));
    TakeBoxes();
    EXPECT_TRUE(f->TreeViewOpti->isEnabled());
    limits = TreeItem("Grenzwerte");
    ASSERT_NE(limits, nullptr);
    f->TreeViewOpti->setCurrentItem(limits);
    QTest::keyClick(f->TreeViewOpti, Qt::Key_Return);
    EXPECT_TRUE(f->FGrd->isVisible());
    EXPECT_EQ(f->FGrd->RowCount(), 50);
}

TEST_F(ParaWindow, FailedLoadKeepsDocumentAndName)
{
    Open(1);
    const std::string name = f->Fxffn();
    // Broken, and nested a hundred thousand groups deep.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<group id='1'>";
    for (int i = 0; i < 100000; ++i) deep += "</group>";
    for (const auto& [file, text, logged] :
         {std::tuple<std::string, std::string, std::string>{"broken.xml", "<device><unclosed>", "XML read error: "},
          {"deep.xml", "<device>" + deep + "</device>", "XML read error: Parameter set nested deeper than 256 levels"}}) {
        SCOPED_TRACE(file);
        const fs::path bad = tmp.dir / file;
        test::PutFile(bad, text);
        f->ParaToTable(bad.string());
        EXPECT_TRUE(Logged(logged));
        EXPECT_EQ(f->Fxffn(), name);
        EXPECT_FALSE(f->Fxf().Empty());
        EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Time zone and device clock

TEST_F(ParaWindow, TimeZoneFromTheDatabaseAndTheDeviceClock)
{
    Open(0);
    W<QToolButton>("btnZeiteinstellungen")->click();
    ASSERT_FALSE(f->TimeZonesList().empty());
    // The device's Central European rule selects a zone with it.
    const int sel = f->cbbZeitzone->currentIndex();
    ASSERT_GE(sel, 0);
    EXPECT_EQ(f->TimeZonesList()[size_t(sel)].Settings.Bias, -60);
    EXPECT_EQ(f->TimeZonesList()[size_t(sel)].Settings.Standarddate.Month, 10);
    EXPECT_EQ(W<QComboBox>("CmbBox_4261413641")->currentText(), "Ein");

    int tokyo = -1;
    for (size_t i = 0; i < f->TimeZonesList().size(); ++i)
        if (f->TimeZonesList()[i].Name == "Asia/Tokyo") tokyo = int(i);
    ASSERT_GE(tokyo, 0);
    f->cbbZeitzone->setCurrentIndex(tokyo);
    EXPECT_EQ(DocValue(4261413641u), "0");
    EXPECT_EQ(DocValue(4261413639u), "9");
    EXPECT_EQ(DocValue(4261413638u), "0");
    EXPECT_EQ(DocValue(4261413642u), "0");
    EXPECT_EQ(DocValue(4261413647u), "0");
    EXPECT_EQ(W<QComboBox>("CmbBox_4261413641")->currentText(), "Aus");
    Shot("para_page_time");

    // From firmware 2.2 on one command sets date and time; the simulator's Lua runs it.
    W<QComboBox>("CmbBox_4261413634")->setCurrentIndex(0);  // the manual clock
    ASSERT_NE(f->btnSendPCTime, nullptr);
    f->btnSendPCTime->click();
    EXPECT_FALSE(f->btnSendPCTime->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& c : sim->Calls())
            if (c.Module == "uti" && c.Func == "setDateTime") return true;
        return false;
    }, 5000));
    for (const auto& c : sim->Calls())
        if (c.Func == "setDateTime") {
            ASSERT_EQ(c.Args.size(), 1u);
            EXPECT_EQ(c.Args[0].size(), 19u) << c.Args[0];
        }

    // The zone reaches the device with the set.
    Send();
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413639']/value"), "9");
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413641']/value"), "0");
}

TEST_F(ParaWindow, TimeSourceFramesAndTheDeviceClockStream)
{
    Open(0);
    auto starts = [&] {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == 4 && r.ExtCmd == 1;
        return n;
    };
    auto stops = [&] {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == 4 && r.ExtCmd == 0xFFFF;
        return n;
    };
    W<QToolButton>("btnZeiteinstellungen")->click();
    // The demo device takes its time by NTP from the set's two servers: in the basic view the page
    // opens on them, and no clock stream runs.
    ASSERT_NE(f->ActiveTimeFrame(), nullptr);
    EXPECT_EQ(f->ActiveTimeFrame()->objectName(), "timeControlframeNTP");
    EXPECT_EQ(f->Visibility(), 0);
    for (const auto& [id, text] : {std::pair{"edt_4261413655", "192.168.1.1"}, {"edt_4261413656", "192.168.1.2"}}) {
        EXPECT_TRUE(W<QLineEdit>(id)->isVisible()) << id;
        EXPECT_EQ(Text(id), text);
    }
    Shot("para_time_basic_ntp");
    test::SettleWindows(100);
    EXPECT_EQ(starts(), 0);
    auto* method = W<QComboBox>("CmbBox_4261413634");
    method->setCurrentIndex(0);
    // The manual method: the frame, the stream of the device clock, the busy indicator until
    // the second packet.
    ASSERT_NE(f->ActiveTimeFrame(), nullptr);
    EXPECT_EQ(f->ActiveTimeFrame()->objectName(), "timeControlframeMANUAL");
    EXPECT_TRUE(f->StreamActive());
    EXPECT_TRUE(f->btnSendPCTime->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 1; }, 5000));
    auto* busy = f->findChild<QWidget*>(QStringLiteral("andctrTime"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isEnabled());
    auto* devDate = W<QLineEdit>("edtDeviceDate");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !devDate->text().isEmpty(); }, 8000));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(W<QLineEdit>("edtDeviceTime")->text().size(), 8);
    EXPECT_EQ(W<QLineEdit>("edtPCDate")->text(), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    Shot("para_time_manual");
    // A packet of another length changes nothing.
    const QString shown = W<QLineEdit>("edtDeviceTime")->text();
    f->FComUnit->Bytes().FBytes.assign(12, 0);
    f->UpdateGrid();
    EXPECT_EQ(W<QLineEdit>("edtDeviceTime")->text(), shown);

    // Another method: its frame with the bound values, the stream stops, the method is written.
    method->setCurrentIndex(7);
    EXPECT_EQ(f->ActiveTimeFrame()->objectName(), "timeControlframeNTP");
    EXPECT_EQ(DocValue(4261413634u), "7");
    EXPECT_EQ(Text("edt_4261413655"), "192.168.1.1");
    EXPECT_EQ(Text("edt_4261413659"), "123");
    EXPECT_FALSE(W<QWidget>("timeControlframeMANUAL")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops() == 1; }, 5000));
    Shot("para_time_ntp");
    // A port out of range goes back to its limit; an address is checked as one.
    Enter("edt_4261413660", "70000");
    EXPECT_EQ(DocValue(4261413660u), "65535");
    TakeBoxes();
    for (int i : {1, 5}) {
        method->setCurrentIndex(i);
        EXPECT_EQ(DocValue(4261413634u), std::to_string(i));
    }
    EXPECT_EQ(f->ActiveTimeFrame()->objectName(), "timeControlframeNMEARMC");
    EXPECT_EQ(W<QComboBox>("CmbBox_4261413664")->currentText(), "4800");
    Shot("para_time_nmea");
    method->setCurrentIndex(1);
    EXPECT_EQ(f->ActiveTimeFrame()->objectName(), "timeControlframeDCF77");
    EXPECT_EQ(W<QLineEdit>("edtAnschluss")->text(), "COM2");
    Shot("para_time_dcf77");

    // Back to the manual method through the box: the stream runs again; leaving the page stops it.
    method->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 2; }, 5000));
    W<QToolButton>("btnGrundeinstellungen")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops() == 2; }, 5000));
    // Returning by the page button does not start it again (the frame exists already).
    W<QToolButton>("btnZeiteinstellungen")->click();
    test::SettleWindows(100);
    EXPECT_EQ(starts(), 2);
}

// ---------------------------------------------------------------------------------------------
// Import of a parameter file

namespace {

// The device's set with some values changed, as a template file.
std::string ImportFile(const fs::path& folder, const fs::path& device,
                       std::initializer_list<std::pair<uint32_t, const char*>> changes)
{
    pugi::xml_document d;
    EXPECT_TRUE(d.load_file((device / "setup.xml").c_str()));
    for (const auto& [id, v] : changes)
        EXPECT_TRUE(SetNodeValue(d, fmt::format("//*[@id='{}']/value", id).c_str(), v)) << id;
    fs::create_directories(folder);
    const fs::path fn = folder / "import.xml";
    EXPECT_TRUE(d.save_file(fn.c_str()));
    return fn.string();
}

const TChangeListRec* ChangeOf(const TChangeList& list, const std::string& id)
{
    for (const auto& [key, rec] : list)
        if (rec.ID == id) return &rec;
    return nullptr;
}

} // namespace

TEST_F(ParaWindow, ImportComparesOffersAndWritesTheChosenValues)
{
    Open(0);
    ASSERT_TRUE(f->actImport->isEnabled());
    Enter("edt_4261413248", "UW2");  // the user's own edit comes first
    ASSERT_EQ(DocValue(4261413248u), "UW2");
    const std::string fn = ImportFile(tmp.dir / "vorlagen", Device(),
                                      {{219152384u, "12.5"},          // float of the limits page
                                       {4261413248u, "UW3"},          // edited before
                                       {4261413255u, ""},             // becomes empty
                                       {218169344u, "9000"},          // above its range
                                       {4261413264u, "10.0.0.5"},     // network module: unchecked
                                       {4261413266u, "geheim123"}});  // service secret
    f->ChooseImportFile = [&](const std::string&) { return fn; };
    std::vector<std::string> texts;
    bool editingLocked = false;
    f->ShowChanged = [&](TFrmParaChanged& dlg) {
        editingLocked = !f->PanelBack->isEnabled() && f->JobRunning();
        dlg.TreeView1->expandAll();
        for (QTreeWidgetItemIterator it(dlg.TreeView1); *it; ++it) {
            const std::string t = (*it)->text(0).toStdString();
            texts.push_back(t);
            if (t.find("10.0.0.5") != std::string::npos) { EXPECT_EQ((*it)->checkState(0), Qt::Unchecked); }
            if (t.find("****") != std::string::npos) {
                EXPECT_FALSE((*it)->flags() & Qt::ItemIsEnabled);
                EXPECT_EQ((*it)->checkState(0), Qt::Unchecked) << "the network module's service value starts unchecked";
            }
        }
        dlg.show();
        test::SaveScreenshot(dlg, QStringLiteral("para_import_compare"));
        dlg.btnOK->click();
        return dlg.result();
    };
    W<QPushButton>("btnTemplOwn")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty() && !f->JobRunning(); }, 10000));
    EXPECT_TRUE(editingLocked);
    EXPECT_TRUE(f->PanelBack->isEnabled());
    EXPECT_EQ(f->FComUnit->OwnTemplateFolder, (tmp.dir / "vorlagen").string() + "/");
    EXPECT_TRUE(Contains(texts, ": 12.5 [10]"));
    EXPECT_TRUE(Contains(texts, ": UW3 [UW2]"));
    EXPECT_TRUE(Contains(texts, ":  [Feld1]"));
    EXPECT_TRUE(Contains(texts, "(Standard) - "));
    EXPECT_FALSE(Contains(texts, "geheim123"));
    const auto boxes = TakeBoxes();
    ASSERT_TRUE(Contains(boxes, "hatten ungültige Werte und wurden auf ihren Defaultwert zurückgesetzt"));
    EXPECT_TRUE(Contains(boxes, " = 600 [9000 - min: 1 / max: 7200]"));
    EXPECT_FALSE(Contains(boxes, "Keine geänderten Daten gefunden"));

    EXPECT_EQ(DocValue(219152384u), "12.5");
    EXPECT_EQ(DocValue(4261413248u), "UW3");
    EXPECT_EQ(DocValue(4261413255u), "");
    EXPECT_EQ(DocValue(218169344u), "600");
    EXPECT_EQ(DocValue(4261413264u), "192.168.1.100");
    EXPECT_EQ(DocValue(4261413266u), "devsim");  // the network module's service secret is not taken over unasked
    EXPECT_TRUE(Logged("No Import: Key "));
    EXPECT_TRUE(Logged("Import Update Key "));
    // The change list keeps the value from before the first change.
    ASSERT_NE(ChangeOf(f->ChangeList(), "4261413248"), nullptr);
    EXPECT_EQ(ChangeOf(f->ChangeList(), "4261413248")->OriVal, "Umspannwerk");
    ASSERT_NE(ChangeOf(f->ChangeList(), "219152384"), nullptr);
    EXPECT_EQ(ChangeOf(f->ChangeList(), "219152384")->OriVal, "10");
    // The pages show the set.
    EXPECT_EQ(Text("edt_219152384"), "12,5");
    EXPECT_EQ(Text("edt_4261413248"), "UW3");

    // The values reach the device.
    Send();
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='219152384']/value"), "12.5");
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413248']/value"), "UW3");
}

TEST_F(ParaWindow, ImportWithoutDifferencesFailuresAndNothingChosen)
{
    Open(0);
    struct Case {
        const char* name;
        std::string file;  // "" cancels the file dialog
        bool uncheckAll;
        const char* message;  // expected box text, nullptr none
    };
    const std::string same = ImportFile(tmp.dir / "same", Device(), {});
    const std::string changed = ImportFile(tmp.dir / "changed", Device(), {{219152384u, "12.5"}, {4261413248u, "UW3"}});
    test::PutFile(tmp.dir / "broken.xml", "<device><system>");
    std::string dup = test::Slurp(same);
    const size_t p = dup.find("<parameter id=\"4261413248\">");
    ASSERT_NE(p, std::string::npos);
    const size_t e = dup.find("</parameter>", p) + strlen("</parameter>");
    dup.insert(e, dup.substr(p, e - p));
    test::PutFile(tmp.dir / "dup.xml", dup);
    const Case cases[] = {
        {"identical", same, false, "Keine geänderten Daten gefunden"},
        {"cancelled", "", false, nullptr},
        {"broken", (tmp.dir / "broken.xml").string(), false, "Der Import ist fehlgeschlagen"},
        {"duplicate key", (tmp.dir / "dup.xml").string(), false, "Doppelter Schlüssel"},
        {"missing", (tmp.dir / "fehlt.xml").string(), false, "Der Import ist fehlgeschlagen"},
        {"nothing chosen", changed, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        f->ChooseImportFile = [&](const std::string&) { return c.file; };
        int shown = 0;
        f->ShowChanged = [&](TFrmParaChanged& dlg) {
            ++shown;
            if (c.uncheckAll)
                for (int i = 0; i < dlg.TreeView1->topLevelItemCount(); ++i)
                    dlg.TreeView1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            dlg.btnOK->click();
            return dlg.result();
        };
        f->actImportDefault->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->JobRunning(); }, 10000));
        if (!c.file.empty()) { ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Log After"); }, 10000)); }
        const auto boxes = TakeBoxes(c.message != nullptr);
        if (c.message) {
            EXPECT_TRUE(Contains(boxes, c.message));
            if (std::string(c.message) != "Keine geänderten Daten gefunden") {
                EXPECT_FALSE(Contains(boxes, "Keine geänderten Daten gefunden"));
            }
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(shown, c.uncheckAll ? 1 : 0);
        if (c.uncheckAll) { EXPECT_EQ(LoggedCount("No Import: Key "), 2); }
        EXPECT_TRUE(f->ChangeList().empty());
        EXPECT_EQ(DocValue(219152384u), "10");
        EXPECT_TRUE(f->PanelBack->isEnabled());
    }
}

// ---------------------------------------------------------------------------------------------
// Exports and counters

TEST_F(ParaWindow, TemplateAndChangeExportFiles)
{
    Open(0);
    const fs::path folder = tmp.dir / "own";
    fs::create_directories(folder);
    f->FComUnit->OwnTemplateFolder = folder.string() + "/";
    std::vector<std::string> names;
    std::string target;
    f->ChooseSaveFile = [&](const std::string& dir, const std::string& name, const std::string&) {
        names.push_back(name);
        EXPECT_EQ(dir, folder.string() + "/");
        return target.empty() ? std::string() : target;
    };
    std::vector<std::string> questions;
    TModalResult answer = mrNo;
    f->AskYesNo = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };

    // Template: the name from the device's names and today's date; secrets stay out.
    target = (folder / "vorlage.xml").string();
    f->ActExportExecute();
    ASSERT_EQ(names.size(), 1u);
    char date[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%y%m%d", std::localtime(&now));
    EXPECT_EQ(names[0], fmt::format("Nova_{}_{}_{}_{}.xml", f->FComUnit->Device(), "Umspannwerk Nord", "Abgang 3", date));
    pugi::xml_document t;
    ASSERT_TRUE(t.load_file(target.c_str()));
    EXPECT_EQ(GetNodeValue(t, "//*[@id='4261413248']/value"), "Umspannwerk");
    EXPECT_FALSE(t.select_node("//*[@id='4261413266']"));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(Logged("Exporting Para " + target));

    // Over an existing file: asked first; No writes nothing, Yes overwrites.
    Enter("edt_4261413248", "UW2");
    f->ActExportExecute();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Die Datei " + target + " existstiert bereits - soll diese überschrieben werden?");
    ASSERT_TRUE(t.load_file(target.c_str()));
    EXPECT_EQ(GetNodeValue(t, "//*[@id='4261413248']/value"), "Umspannwerk");
    answer = mrYes;
    f->ActExportExecute();
    ASSERT_TRUE(t.load_file(target.c_str()));
    EXPECT_EQ(GetNodeValue(t, "//*[@id='4261413248']/value"), "UW2");

    // Change export: the edited parameter with its chain of elements, for any device.
    names.clear();
    target = (folder / "delta.xml").string();
    f->actExportChangedExecute();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ChangeExport_" + std::string(date) + "_", 0), 0u);
    EXPECT_EQ(names[0].size(), std::string("ChangeExport_yymmdd_hhnnss.xml").size());
    pugi::xml_document c;
    ASSERT_TRUE(c.load_file(target.c_str()));
    EXPECT_EQ(std::string(c.child("device").attribute("name").value()), "anyDevice");
    EXPECT_EQ(c.select_nodes("//parameter").size(), 1u);
    EXPECT_EQ(c.select_nodes("//group").size(), 1u);
    EXPECT_EQ(c.select_nodes("//swmodule").size(), 1u);
    EXPECT_EQ(std::string(c.select_node("//swmodule").node().attribute("id").value()), "4261412865");
    EXPECT_EQ(std::string(c.select_node("//setup").node().attribute("name").value()), "sys");
    EXPECT_EQ(GetNodeValue(c, "//parameter[@id='4261413248']/value"), "UW2");
    EXPECT_EQ(GetNodeValue(c, "//parameter[@id='4261413248']/default"), "");
    EXPECT_TRUE(c.select_node("//parameter[@id='4261413248']/range"));
    EXPECT_EQ(f->FComUnit->OwnTemplateFolder, folder.string() + "/");
}

TEST_F(ParaWindow, ChangeExportWithoutChangesAndTheCsvList)
{
    Open(0);
    int asked = 0;
    f->ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
        ++asked;
        return (tmp.dir / "nie.xml").string();
    };
    f->actExportChangedExecute();
    EXPECT_TRUE(Contains(TakeBoxes(), "Keine Änderungen"));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(fs::exists(tmp.dir / "nie.xml"));

    Enter("edt_219152384", "12,5");
    // A text that a spreadsheet would run (the page's key filter keeps it out, a file need not).
    ASSERT_TRUE(SetNodeValue(f->Fxf().Doc(), "//*[@id='4261413256']/value", "=1+2"));
    ASSERT_EQ(DocValue(219152384u), "12.5");
    std::vector<std::string> opened;
    f->OpenWithDesktop = [&](const std::string& fn) { opened.push_back(fn); };
    std::vector<std::string> offered;
    bool deselect = false;
    f->ShowSelect = [&](TFrmParaSelect& sel) {
        offered.clear();
        for (int i = 0; i < sel.lstSel->count(); ++i) {
            offered.push_back(sel.lstSel->item(i)->text().toStdString());
            if (deselect && i == 0) sel.lstSel->item(i)->setCheckState(Qt::Unchecked);
        }
        sel.btnOk->click();
        return sel.result();
    };
    f->ActExportParaExecute();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], f->CsvFileName());
    EXPECT_EQ(opened[0], f->FComUnit->TmpDir + fmt::format("para_{}.csv", f->FComUnit->SN()));
    EXPECT_EQ(offered.size(), 3u);  // the three modules
    EXPECT_EQ(fs::status(opened[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string csv = test::Slurp(opened[0]);
    EXPECT_NE(csv.find(";12,5\r\n"), std::string::npos);
    EXPECT_NE(csv.find(";'=1+2\r\n"), std::string::npos);
    EXPECT_NE(csv.find(";****\r\n"), std::string::npos);
    EXPECT_EQ(csv.find("devsim"), std::string::npos);
    EXPECT_NE(csv.find(";192.168.1.100\r\n"), std::string::npos);
    EXPECT_EQ(csv.find("4278190084"), std::string::npos);  // the recording points stay out
    EXPECT_EQ(csv.find("4278190096"), std::string::npos);
    EXPECT_NE(csv.find("\r\nIntervall der Messwertaufzeichnung;600\r\n"), std::string::npos);
    EXPECT_EQ(csv.find("218169344"), std::string::npos);

    // The list is there from before: asked by name, "Nein" keeps it as it was and opens nothing.
    std::vector<std::string> questions;
    TModalResult answer = mrNo;
    f->AskYesNo = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };
    deselect = true;
    f->ActExportParaExecute();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Die Datei " + opened[0] + " existstiert bereits - soll diese überschrieben werden?");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(test::Slurp(opened[0]), csv);
    // "Ja": the first module (network) deselected, none of its lines.
    answer = mrYes;
    f->ActExportParaExecute();
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_EQ(opened.size(), 2u);
    csv = test::Slurp(opened.back());
    EXPECT_EQ(csv.find(";192.168.1.100\r\n"), std::string::npos);
    EXPECT_NE(csv.find(";12,5\r\n"), std::string::npos);
}

TEST_F(ParaWindow, CountsTheRecordingPointsOfAGroup)
{
    Open(1);
    TXMLTreeViewItem* target = nullptr;
    for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
        if (auto* x = dynamic_cast<TXMLTreeViewItem*>(*it); x && x->Tag == 4 && !target) target = x;
    ASSERT_NE(target, nullptr);
    f->TreeViewOpti->scrollToItem(target);
    const QRect r = f->TreeViewOpti->visualItemRect(target);
    QTest::mouseClick(f->TreeViewOpti->viewport(), Qt::RightButton, {}, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->pmAufzeichnungspunkte->isVisible(); }, 2000));
    f->pmAufzeichnungspunkte->hide();
    f->actCountAufzeichnungspunkte->trigger();
    EXPECT_TRUE(Contains(TakeBoxes(), "Items: 3"));
}

// Only the groups below the recording points' group offer the count: a group that shows exactly
// four parameters is not taken for one, and a group shows when one of its parameters is visible.
TEST_F(ParaWindow, OnlyMarkedGroupsOfferTheCount)
{
    std::string x = "<device><system><setup name=\"sys\"><swmodule id=\"4000000000\">";
    const int shown[] = {4, 1, 0, 5};  // parameters visible at level 1 in each group, after one hidden
    for (int g = 0; g < 4; ++g) {
        x += fmt::format("<group id=\"{}\">", 4100000000u + g);
        x += "<parameter id=\"1\"><visibility>2</visibility><type>Integer</type><value>0</value></parameter>";
        for (int p = 0; p < shown[g]; ++p)
            x += fmt::format("<parameter id=\"{}\"><visibility>1</visibility><type>Integer</type><value>0</value>"
                             "</parameter>", 10 * g + p + 2);
        x += "</group>";
    }
    x += "</swmodule></setup></system></device>";
    const fs::path fn = tmp.dir / "four.xml";
    test::PutFile(fn, x);
    f = std::make_unique<TFormPara>();
    f->SetNewVisibility(1);
    f->SetisFirstStart(false);
    f->ParaToTable(fn.string());
    int groups = 0;
    for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it) {
        auto* item = dynamic_cast<TXMLTreeViewItem*>(*it);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->Tag, 4) << item->text(0).toStdString();
        groups += item->ID != 0;
    }
    EXPECT_EQ(groups, 3);  // the group without a visible parameter is left out
}

// ---------------------------------------------------------------------------------------------
// Reset to defaults

TEST_F(ParaWindow, ResetAsksThenSetsTheDefaultsAndReachesTheDevice)
{
    Open(0);
    Enter("edt_219152384", "12,5");  // an edit whose original is the default
    ASSERT_EQ(DocValue(219152384u), "12.5");
    ASSERT_TRUE(SetNodeValue(f->Fxf().Doc(), "//*[@id='4261413264']/value", "10.0.0.5"));  // network module
    std::vector<std::string> questions;
    TModalResult answer = mrNo;
    f->AskYesNo = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };
    f->btnReset->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("Netzwerkeinstellungen"), std::string::npos);
    // One story: nothing reaches the device before sending; sent, the defaults stop the recording.
    EXPECT_NE(questions[0].find("An das Gerät geht davon nichts, bis Sie den Parametersatz senden."), std::string::npos);
    EXPECT_NE(questions[0].find("Sind die Standardwerte gesendet, muss das Gerät neu parametriert werden"), std::string::npos);
    EXPECT_EQ(questions[0].find("nicht direkt an das Gerät gesendet"), std::string::npos);
    EXPECT_FALSE(f->JobRunning());
    EXPECT_EQ(DocValue(4261413639u), "1");

    answer = mrYes;
    f->btnReset->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Reset done"); }, 10000));
    // Said once the values stand, with what is still to do.
    EXPECT_TRUE(Contains(TakeBoxes(), "Das Gerät erhält sie erst, wenn Sie den Parametersatz senden."));
    EXPECT_FALSE(f->JobRunning());
    EXPECT_TRUE(f->PanelBack->isEnabled());
    EXPECT_EQ(DocValue(219152384u), "10");
    EXPECT_EQ(DocValue(4261413639u), "0");       // time zone hours, default 0
    EXPECT_EQ(DocValue(4261413264u), "10.0.0.5");  // the network settings stay
    EXPECT_EQ(ChangeOf(f->ChangeList(), "219152384"), nullptr);
    ASSERT_NE(ChangeOf(f->ChangeList(), "4261413639"), nullptr);
    EXPECT_EQ(ChangeOf(f->ChangeList(), "4261413639")->OriVal, "1");
    EXPECT_EQ(Text("edt_219152384"), "10");

    Send();
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413639']/value"), "0");
    EXPECT_EQ(GetNodeValue(dev, "//*[@id='219152384']/value"), "10");
}

// A device name with a dash reaches the simulator and comes back as it was meant, whichever dash
// the keyboard or the clipboard gave: a typographic one (en dash, non-breaking hyphen, minus sign)
// was dropped by the check of the text, so "Nova–Sim" went out as "NovaSim" under a range message.
TEST_F(ParaWindow, ADeviceNameWithADashIsSentAndReadBackUnchanged)
{
    struct Case {
        const char* Name;
        const char* Dash;
        bool Typed;
    };
    const std::vector<Case> cases = {
        {"hyphen-minus typed", "-", true},        {"hyphen-minus pasted", "-", false},
        {"en dash typed", "\xe2\x80\x93", true},  {"en dash pasted", "\xe2\x80\x93", false},
        {"non-breaking hyphen pasted", "\xe2\x80\x91", false},
        {"minus sign pasted", "\xe2\x88\x92", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string want = "Nova-Sim-" + std::to_string(++n);
        Open(0);
        QLineEdit* e = W<QLineEdit>("edt_4261413256");
        ASSERT_TRUE(e);
        e->setFocus();
        e->selectAll();
        const QString dash = QString::fromUtf8(c.Dash), rest = QStringLiteral("Sim-") + QString::number(n);
        if (c.Typed) {
            QTest::keyClicks(e, QStringLiteral("Nova"));
            // as a keyboard layout sends it (QTest types Latin-1 only)
            QKeyEvent press(QEvent::KeyPress, dash == QLatin1String("-") ? Qt::Key_Minus : Qt::Key_unknown,
                            Qt::NoModifier, dash);
            QApplication::sendEvent(e, &press);
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, dash);
            QApplication::sendEvent(e, &release);
            QTest::keyClicks(e, rest);
        } else {
            e->insert(QStringLiteral("Nova") + dash + rest);
        }
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_TRUE(TakeBoxes(false).empty());
        EXPECT_EQ(Text("edt_4261413256"), want);
        EXPECT_EQ(DocValue(4261413256u), want);
        if (n == 3) Shot("para_device_name_dash");
        Send();
        EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
        TakeBoxes(false);
        pugi::xml_document dev;
        ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
        EXPECT_EQ(GetNodeValue(dev, "//*[@id='4261413256']/value"), want);
        // read back from the device: the same name, and nothing to send
        f.reset();
        sim.reset();
        log.clear();
        Open(0);
        EXPECT_EQ(Text("edt_4261413256"), want);
        EXPECT_EQ(DocValue(4261413256u), want);
        EXPECT_TRUE(f->ChangeList().empty());
        EXPECT_FALSE(f->HasUnsavedChanges());
        f.reset();
        sim.reset();
        log.clear();
    }
}

// A refused character is said beside the fields while the keystrokes after it still reach the
// field that has the focus: the rest of the name and the value typed into the next field.
TEST_F(ParaWindow, ARefusedNameCharacterLosesNoKeystroke)
{
    Open(0);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    QLineEdit* name = W<QLineEdit>("edt_4261413256");
    QLabel* hint = W<QLabel>("lblDesignationHint");
    ASSERT_TRUE(name && hint);
    // said in red letters; no red while it says nothing
    const auto said = [&] {
        const QImage img = hint->grab().toImage();
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            }
        return hint->isVisible() && red > 20;
    };
    EXPECT_FALSE(said());
    // as small as the program's window may be: the page is longer than its view, nothing to spare
    f->resize(800, 600);
    test::SettleWindows(50);
    QLineEdit* le = W<QLineEdit>("edtNennspannungLE");
    ASSERT_TRUE(le);
    const QPoint below = le->mapTo(f.get(), QPoint());
    name->setFocus();
    name->selectAll();
    // typed where the focus is, as a keyboard types
    const auto type = [](const QString& text) {
        for (const QChar c : text) {
            QWidget* at = QApplication::focusWidget();
            ASSERT_TRUE(at);
            mv::test::TypeChar(at, c);
        }
    };
    type(QStringLiteral("Nova"));
    type(QString::fromUtf8("ü"));
    type(QStringLiteral("Sim"));
    EXPECT_TRUE(TakeBoxes(false).empty());
    EXPECT_TRUE(said());
    EXPECT_EQ(hint->text().toStdString(),
              "Es sind nur die Zeichen \"a\" bis \"Z\", die Ziffern \"0\" bis \"9\" sowie \"_\" und \"-\" zugelassen.");
    Shot("para_name_refused_character");
    test::SettleWindows(50);
    EXPECT_EQ(le->mapTo(f.get(), QPoint()), below) << "the note has its room: the fields below do not move";
    EXPECT_EQ(Text("edt_4261413256"), "NovaSim");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(DocValue(4261413256u), "NovaSim");

    le->setFocus();
    EXPECT_FALSE(said()) << "the note goes with the field's focus";
    le->selectAll();
    type(QStringLiteral("231"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Text("edtNennspannungLE"), "231");
    EXPECT_EQ(Text("edtNennspannungLL"), "400,104");
}

// ---------------------------------------------------------------------------------------------
// The IEC 61850 capability file

namespace {

std::string Scl(const char* ied, const char* id, const char* version = "2007", const char* revision = "B")
{
    return fmt::format("<?xml version=\"1.0\"?><SCL><Header id=\"{1}\" version=\"{2}\" revision=\"{3}\"/>"
                       "<Communication><SubNetwork name=\"W1\"><ConnectedAP iedName=\"{0}\" apName=\"S1\"/>"
                       "</SubNetwork></Communication><IED name=\"{0}\" originalSclVersion=\"{2}\" "
                       "originalSclRevision=\"{3}\"/></SCL>",
                       ied, id, version, revision);
}

} // namespace

// A set that did not open leaves no folder for the ICD file: the import is not offered, and
// triggered all the same it writes nothing, least of all into the program's working folder.
TEST_F(ParaWindow, WithoutASetTheIcdImportWritesNothing)
{
    f = std::make_unique<TFormPara>();
    f->SetMessClass(dict.get());
    f->SetNewVisibility(1);
    f->ParaToTable((tmp.dir / "missing.xml").string());
    TakeBoxes(false);
    EXPECT_FALSE(f->actICDLoad->isVisible());
    EXPECT_FALSE(f->actICDSave->isVisible());
    const fs::path lib = tmp.dir / "icd";
    test::PutFile(lib / "other.icd", Scl("NOVA02", "other-icd"));
    f->ChooseImportFile = [&](const std::string&) { return (lib / "other.icd").string(); };
    const fs::path work = tmp.dir / "work";
    fs::create_directories(work);
    const fs::path was = fs::current_path();
    fs::current_path(work);
    f->actICDLoad->trigger();
    fs::current_path(was);
    TakeBoxes(false);
    EXPECT_TRUE(fs::is_empty(work)) << "the ICD file went into the working folder";
    EXPECT_TRUE(f->FComUnit == nullptr || f->FComUnit->ICDFile.empty());
}

TEST_F(ParaWindow, IcdImportExportAndRename)
{
    test::PutFile(Device() / "setupfiles" / "nova.icd", Scl("NOVA01", "nova-icd"));
    Open(1);
    ASSERT_FALSE(f->FComUnit->ICDFile.empty());
    EXPECT_TRUE(f->actICDLoad->isVisible());
    const fs::path lib = tmp.dir / "icd";
    test::PutFile(lib / "other.icd", Scl("NOVA02", "other-icd", "2007", "C"));
    test::PutFile(lib / "case.icd", Scl("nova02", "other-icd", "2007", "C"));
    test::PutFile(lib / "back.icd", Scl("NOVA01", "other-icd", "2007", "C"));
    test::PutFile(lib / "broken.icd", "<SCL><Header");
    std::string chosen;
    f->ChooseImportFile = [&](const std::string&) { return chosen; };
    const fs::path beside = fs::u8path(f->Fxffn()).parent_path();

    chosen = (lib / "other.icd").string();
    f->actICDLoad->trigger();
    EXPECT_EQ(f->FComUnit->ICDFile, (beside / "other.icd").string());
    EXPECT_EQ(test::Slurp(beside / "other.icd"), test::Slurp(lib / "other.icd"));
    EXPECT_EQ(f->FComUnit->OwnTemplateFolder, lib.string() + "/");
    const std::pair<uint32_t, const char*> want[] = {{4278190467u, "NOVA02"}, {4278190468u, "other.icd"},
                                                     {4278190469u, "2007"},   {4278190470u, "C"},
                                                     {4278190471u, "2007"},   {4278190472u, "C"},
                                                     {4278190473u, "other-icd"}};
    for (const auto& [id, v] : want) EXPECT_EQ(DocValue(id), v) << id;
    const size_t changes = f->ChangeList().size();
    EXPECT_EQ(changes, 5u);  // the versions stayed
    ASSERT_NE(ChangeOf(f->ChangeList(), "4278190467"), nullptr);
    EXPECT_EQ(ChangeOf(f->ChangeList(), "4278190467")->OriVal, "NOVA01");

    // The same file again, and a name differing in case only: nothing changes.
    f->actICDLoad->trigger();
    chosen = (lib / "case.icd").string();
    f->actICDLoad->trigger();
    EXPECT_EQ(DocValue(4278190467u), "NOVA02");
    EXPECT_EQ(f->ChangeList().size(), changes);
    // The old name back: its change entry goes.
    chosen = (lib / "back.icd").string();
    f->actICDLoad->trigger();
    EXPECT_EQ(DocValue(4278190467u), "NOVA01");
    EXPECT_EQ(ChangeOf(f->ChangeList(), "4278190467"), nullptr);
    // Not readable: said, nothing changes.
    chosen = (lib / "broken.icd").string();
    f->actICDLoad->trigger();
    EXPECT_TRUE(Contains(TakeBoxes(), "Ungülige ICD Datei"));
    EXPECT_TRUE(Logged("Error ICD File: "));
    EXPECT_EQ(f->FComUnit->ICDFile, (beside / "back.icd").string());

    // An edit of the IED name renames the IED and the access point in the file.
    ASSERT_TRUE(f->FGrd->ICDCallBack);
    f->FGrd->ICDCallBack("NOVA09");
    pugi::xml_document scl;
    ASSERT_TRUE(scl.load_file((beside / "back.icd").c_str()));
    EXPECT_EQ(std::string(scl.child("SCL").child("IED").attribute("name").value()), "NOVA09");
    EXPECT_EQ(std::string(scl.select_node("//ConnectedAP").node().attribute("iedName").value()), "NOVA09");

    // Export onto an existing file asks first; No leaves it.
    const fs::path out = tmp.dir / "export" / "copy.icd";
    test::PutFile(out, "alt");
    std::string saveName;
    f->ChooseSaveFile = [&](const std::string&, const std::string& name, const std::string&) {
        saveName = name;
        return out.string();
    };
    std::vector<std::string> questions;
    TModalResult answer = mrNo;
    f->AskYesNo = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };
    f->actICDSave->trigger();
    EXPECT_EQ(saveName, "back.icd");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(test::Slurp(out), "alt");
    answer = mrYes;
    f->actICDSave->trigger();
    EXPECT_EQ(test::Slurp(out), test::Slurp(beside / "back.icd"));

    // A link planted at the chosen name is replaced by the copy (after the question), never
    // written through: the file it points to stays as it was.
    const fs::path victim = tmp.dir / "victim";
    test::PutFile(victim, "precious");
    fs::remove(out);
    fs::create_symlink(victim, out);
    MV_LINK_OF_ANOTHER_USER(out);
    f->actICDSave->trigger();
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(test::Slurp(out), test::Slurp(beside / "back.icd"));
    EXPECT_EQ(test::Slurp(victim), "precious");

    // An ICD file that no longer loads, or none at all: the edit of the IED name is refused, so
    // the set and the file never name different IEDs; the hint line says why and what helps.
    TakeBoxes(false);
    test::PutFile(beside / "back.icd", "<SCL><IED");
    EXPECT_FALSE(f->FGrd->ICDCallBack("NOVA10"));
    EXPECT_TRUE(TakeBoxes(false).empty());
    EXPECT_TRUE(f->lblParaHint->text().contains(QStringLiteral("\"back.icd\" des Geräts lässt sich nicht lesen")))
        << f->lblParaHint->text().toStdString();
    EXPECT_TRUE(Logged("Error ICD File: "));
    f->FComUnit->ICDFile.clear();
    EXPECT_FALSE(f->FGrd->ICDCallBack("NOVA10"));
    EXPECT_TRUE(TakeBoxes(false).empty());
    EXPECT_TRUE(f->lblParaHint->text().contains(QStringLiteral("keine ICD-Datei geladen")));
    EXPECT_TRUE(Logged("Error ICD File: none"));
}

// ---------------------------------------------------------------------------------------------
// Entries as the user types them: told in place, nothing lost, nothing changed out of sight

namespace {

// Types `text` where the focus is, as a keyboard does (QTest types ASCII only).
void TypeHere(const QString& text)
{
    for (const QChar c : text) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        if (c == QLatin1Char('\t')) {
            QTest::keyClick(at, Qt::Key_Tab);
            continue;
        }
        mv::test::TypeChar(at, c);
    }
}

} // namespace

// A value out of range, then Tab and more typing: the range message shows in the hint line below
// the pages, names the field by its caption, and takes no focus, so the next field gets every
// keystroke. On every page that has fields of its own.
TEST_F(ParaWindow, ACorrectionIsToldInTheHintLineAndTypingGoesOnInTheNextField)
{
    // Named as the dictionary names them, or else as the page does.
    Open(0);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    QLabel* hint = f->lblParaHint;
    ASSERT_TRUE(hint);
    struct Case {
        const char* Page;
        const char* Field;
        const char* Typed;
        const char* Caption;
        const char* Kept;     // what the field shows after the correction
        uint32_t ID;
        const char* Stored;   // what the document holds
        const char* Next;     // the field the Tab leads to
    };
    const Case cases[] = {
        {"btnGrundeinstellungen", "edt_4261413248", "Umspannwerk-Nord-mit-einem-langen-Namen", "Anlage",
         "Umspannwerk-Nord-mit-einem-lange", 4261413248u, "Umspannwerk-Nord-mit-einem-lange", "edt_4261413255"},
        {"btnGrenzwerte", "edt_219152384", "999", "Langsame Spannungsänderung, Grenzwert [%]", "100", 219152384u, "100",
         "spnboxHarm"},
        {"btnOszilloskopRekorder", "edt_268566528", "200000", "Oszilloskop-Rekorder Vorgeschichte", "102400",
         268566528u, "1048576", "edt_268435456"},
        {"btnTRMSRekorder", "edt_285343744", "9999999", "TRMS-Rekorder Vorgeschichte", "1000000", 285343744u,
         "100000", "edt_285212672"},
        {"btnRundsteuer", "edt_301989888", "99999", "Rundsteuerfrequenz", "3000", 301989888u, "3000",
         "edt_302055424"},
        {"btnRCM", "edt_335806464", "99999", "Differenzstrom-Warnschwelle", "300", 335806464u,
         "100", "edt_335872000"},
        {"btnZeiteinstellungen", "edt_4261413659", "99999", "NTP-Port 1", "65535", 4261413659u, "65535", "edt_4261413656"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        W<QToolButton>(c.Page)->show();
        W<QToolButton>(c.Page)->click();
        EXPECT_FALSE(hint->isVisible()) << "a new page starts without the last page's hint";
        if (std::string(c.Page) == "btnZeiteinstellungen") W<QComboBox>("CmbBox_4261413634")->setCurrentIndex(7);  // NTP
        QLineEdit* e = W<QLineEdit>(c.Field);
        ASSERT_TRUE(e);
        e->setFocus();
        e->selectAll();
        TypeHere(QString::fromUtf8(c.Typed) + QStringLiteral("\t"));
        // typing goes on at once, in the next field
        QWidget* next = f->findChild<QWidget*>(QString::fromLatin1(c.Next));
        ASSERT_TRUE(next);
        EXPECT_EQ(QApplication::focusWidget(), next);
        if (auto* ne = qobject_cast<QLineEdit*>(next)) {
            const QString before = ne->text();
            TypeHere(QStringLiteral("7"));
            EXPECT_EQ(ne->text().toStdString(), "7");
            ne->setText(before);  // not to be taken when the focus leaves
            ne->setModified(false);
        }
        EXPECT_TRUE(TakeBoxes(false).empty()) << "no box stands before the field";
        EXPECT_TRUE(hint->isVisible());
        const std::string said = hint->text().toStdString();
        EXPECT_NE(said.find(fmt::format("Der eingegebene Wert für {} liegt im ungültigen Bereich.", c.Caption)),
                  std::string::npos) << said;
        Shot(fmt::format("para_hint_{}", c.Field).c_str());
        EXPECT_NE(said.find(fmt::format("Der Parameter wird auf den Wert {} gesetzt!", c.Kept)), std::string::npos)
            << said;
        EXPECT_EQ(said.find(fmt::format("({:X})", c.ID)), std::string::npos) << "no raw ID: " << said;
        EXPECT_EQ(Text(c.Field), c.Kept);
        EXPECT_EQ(DocValue(c.ID), c.Stored);
        if (std::string(c.Field) == "edt_219152384") {
            Shot("para_hint_range");
            // the issue's own keys: "5" selects the harmonic order, Tab, "3" is its limit
            TypeHere(QStringLiteral("5\t3"));
            EXPECT_EQ(f->spnboxHarm->value(), 5);
            EXPECT_EQ(f->edtharmonicLimit->text().toStdString(), "3");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(DocValue(219414528u + 3 * 256u), "3");
        }
        // typing into the named field again takes the hint away
        e->setFocus();
        e->selectAll();
        TypeHere(QStringLiteral("1"));
        EXPECT_FALSE(hint->isVisible());
        e->setText(QString::fromUtf8(c.Kept));
        e->setModified(false);
    }
}

// Inconsistent recorder lengths are a warning of the send, in an information box with an OK
// button; typing them says nothing in between.
TEST_F(ParaWindow, InconsistentRecorderLengthsAreToldAtTheSend)
{
    Open(0);
    W<QToolButton>("btnOszilloskopRekorder")->click();
    Enter("edt_268435456", "50");  // as long as the pre-history: consistent
    EXPECT_FALSE(f->lblParaHint->isVisible());
    Enter("edt_268435456", "10");
    EXPECT_TRUE(TakeBoxes(false).empty());
    EXPECT_FALSE(f->lblParaHint->isVisible());
    EXPECT_EQ(DocValue(268435456u), "102") << "the values stay written";
    Send();
    EXPECT_TRUE(Contains(TakeBoxes(), "Störschrieblänge"));
    EXPECT_TRUE(Logged("Para: Upload Done - succ True"));
}

// The scale cannot go below its range: a low primary voltage or a large factor moves the
// secondary nominal voltage instead. The page says beside the transformer block what will go,
// and that is what reaches the device.
TEST_F(ParaWindow, TheTransformerBlockSaysWhichScaleAndSecondaryVoltageGo)
{
    const uint32_t scale = 218300416u, secondary = 235667456u;
    Open(0);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    QLabel* said = W<QLabel>("lblWandlerSend");
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->text().toStdString(), "Das Gerät erhält beim Senden: Skalierung 100 %, sekundäre Nennspannung 230 V.");
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Scale;
        const char* Secondary;
    };
    const Case cases[] = {{"edtNennspannungLE", "114", "50", "228"}, {"edtNennspannungLE", "230", "100", "230"},
                          {"edtUL1", "2,5", "50", "184"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        Enter(c.Field, c.Typed);
        const std::string text = said->text().toStdString();
        EXPECT_NE(text.find(fmt::format("Skalierung {} %, sekundäre Nennspannung {} V.", c.Scale, c.Secondary)),
                  std::string::npos) << text;
        const bool clamped = std::string(c.Scale) != "100";
        EXPECT_EQ(text.find("ändert sich von 230 V auf") != std::string::npos, clamped) << text;
    }
    Shot("para_transformer_what_goes");
    Send();
    ASSERT_TRUE(Logged("Para: Upload Done - succ True"));
    pugi::xml_document dev;
    ASSERT_TRUE(dev.load_file((Device() / "setup.xml").c_str()));
    EXPECT_EQ(GetNodeValue(dev, fmt::format("//*[@id='{}']/value", scale).c_str()), "50");
    EXPECT_EQ(GetNodeValue(dev, fmt::format("//*[@id='{}']/value", secondary).c_str()), "184");
}

// A device that keeps no daylight-saving switch-over shows a zone without one: Darwin chosen,
// sent and read again stays Darwin (Adelaide, of the same offset, switches).
TEST_F(ParaWindow, AZoneWithoutSwitchOverComesBackAsItself)
{
    Open(0);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    W<QToolButton>("btnZeiteinstellungen")->click();
    const int darwin = f->cbbZeitzone->findText(QStringLiteral("(UTC+09:30) Australia/Darwin"));
    ASSERT_GE(darwin, 0);
    f->cbbZeitzone->setCurrentIndex(darwin);
    EXPECT_EQ(DocValue(4261413641u), "0");
    Send();
    ASSERT_TRUE(Logged("Para: Upload Done - succ True"));
    TakeBoxes();
    f.reset();
    sim.reset();
    Open(0);
    W<QToolButton>("btnZeiteinstellungen")->click();
    EXPECT_EQ(f->cbbZeitzone->currentText().toStdString(), "(UTC+09:30) Australia/Darwin");
    Shot("para_time_zone_darwin");
}

// RCM thresholds are kept in percent of the primary IRN: a typed 250 mA shows as 250 again,
// not as the milliamperes of the rounded percent.
TEST_F(ParaWindow, RcmThresholdsKeepTheTypedMilliamperes)
{
    Open(0);
    W<QToolButton>("btnRCM")->show();
    W<QToolButton>("btnRCM")->click();
    ASSERT_EQ(Text("edtBADPri"), "300");
    const std::pair<const char*, const char*> typed[] = {
        {"edt_335806464", "250"}, {"edt_335872000", "299,9"}, {"edt_336199680", "1000"}, {"edt_335806464", "100,1234"}};
    for (const auto& [field, value] : typed) {
        SCOPED_TRACE(field);
        Enter(field, value);
        EXPECT_EQ(Text(field), value);
    }
    // Every threshold shown anew (the primary IRN is filled again) keeps what was typed.
    Enter("edt_336265216", "1");
    EXPECT_EQ(Text("edt_335806464"), "100,1234");
    EXPECT_EQ(Text("edt_335872000"), "299,9");
    EXPECT_EQ(Text("edt_336199680"), "1000");
    EXPECT_EQ(DocValue(335872000u), "99.96667");
    EXPECT_TRUE(TakeBoxes(false).empty());
}

// Where a step of the percent is a third of a mA (a rated current of 3336334 mA), a threshold
// shows what the held percent gives, not the whole mA nearest to it: 1112112 is not held.
TEST_F(ParaWindow, RcmThresholdsShowWhatTheHeldPercentGives)
{
    Open(0);
    W<QToolButton>("btnRCM")->show();
    W<QToolButton>("btnRCM")->click();
    Enter("edt_335609856", "333,5");
    Enter("edtBADPri", "3336334");
    const double a = MyStrToFloatDef(Text("edtBADPri"), 0);
    ASSERT_GT(a, 1e6) << "a rated current whose percent steps are coarser than a mA";
    for (const char* typed : {"1112111,5", "1110856,1234567", "250"}) {
        SCOPED_TRACE(typed);
        Enter("edt_335806464", typed);
        const double held = MyStrToFloatDef(DocValue(335806464u), 0) * a / 100;
        EXPECT_NEAR(MyStrToFloatDef(Text("edt_335806464"), 0), held, a * 0.5e-7)
            << Text("edt_335806464") << " shown, " << held << " held";
    }
    TakeBoxes(false);
}

// The expert grid drops a typed character outside the blank to "z", as before, and now says so;
// a key that types nothing (Delete) still works in the editor.
TEST_F(ParaWindow, TheExpertGridSaysWhichCharacterItDrops)
{
    // (the IED name is kept in the ICD file too)
    test::PutFile(Device() / "setupfiles" / "nova.icd", Scl("NOVA01", "nova-icd"));
    Open(2);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->ClickTVI(TreeItem("Netzwerk"));
    int gpsRow = -1, iedRow = -1;
    for (int i = 0; i < f->FGrd->RowCount(); ++i) {
        if (f->FGrd->Row(i).ID == CGpsPosID) gpsRow = i;
        if (f->FGrd->Row(i).ID == CIedNameID) iedRow = i;
    }
    ASSERT_GE(gpsRow, 0);
    ASSERT_GE(iedRow, 0);
    const auto typeInto = [&](int row, const QString& text, bool home = false) {
        const QModelIndex idx = f->FGrd->model()->index(row, 1);
        f->FGrd->setCurrentIndex(idx);
        f->FGrd->edit(idx);
        QLineEdit* ed = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            ed = f->FGrd->viewport()->findChild<QLineEdit*>();
            return ed && ed->isVisible();
        }, 2000));
        ed->setFocus();
        ed->selectAll();
        TypeHere(text);
        if (home) {
            QTest::keyClick(ed, Qt::Key_Home);
            QTest::keyClick(ed, Qt::Key_Delete);
        }
        QTest::keyClick(ed, Qt::Key_Return);
        test::SettleWindows(20);  // the view takes the entry on its next turn
    };
    typeInto(gpsRow, QString::fromUtf8("N49.1°E11.1"));
    EXPECT_EQ(GetNodeValue(FirstDescendant(f->Fxf().Find(CGpsPosID), "value")), "N49.1E11.1");
    EXPECT_NE(f->lblParaHint->text().toStdString().find("Das Zeichen \"°\" wird hier nicht angenommen"),
              std::string::npos) << f->lblParaHint->text().toStdString();
    Shot("para_grid_refused_character");
    typeInto(iedRow, QString::fromUtf8("XNÖVA"), true);
    EXPECT_EQ(GetNodeValue(FirstDescendant(f->Fxf().Find(CIedNameID), "value")), "NVA");
    EXPECT_NE(f->lblParaHint->text().toStdString().find("Das Zeichen \"Ö\" wird hier nicht angenommen"),
              std::string::npos) << f->lblParaHint->text().toStdString();
    EXPECT_TRUE(TakeBoxes(false).empty());
}

// After a successful send the connection is closed and "Senden" reads "Reload": until then no
// field of the pages, the time frames or the grid takes input, and the hint line says why.
TEST_F(ParaWindow, AfterASuccessfulSendNothingTakesInputUntilReload)
{
    Open(0);
    f->ShowSelect = [](TFrmParaSelect& sel) {
        sel.btnOk->click();
        return sel.result();
    };
    Enter("edt_219152384", "12");
    Send();
    ASSERT_TRUE(Logged("Para: Upload Done - succ True"));
    EXPECT_TRUE(Contains(TakeBoxes(), "Übertragung abgeschlossen"));
    EXPECT_EQ(f->btnSend->text().toStdString(), "Reload");
    EXPECT_TRUE(f->SentLocked());
    EXPECT_TRUE(f->lblParaHint->isVisible());
    // said without a pronoun a reader could take for the polite "Sie"
    EXPECT_EQ(f->lblParaHint->text().toStdString(),
              "Die Parameter sind übertragen und die Verbindung ist beendet: Änderungen sind erst wieder möglich, "
              "nachdem \"Reload\" die Parameter neu gelesen hat.");
    W<QToolButton>("btnZeiteinstellungen")->click();  // its frame is made now, after the send
    W<QToolButton>("btnGrenzwerte")->click();
    const auto noInput = [&] {
        int fields = 0;
        for (QWidget* w : f->tabMenuParamSettings->findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            if (name.rfind("rbPerc", 0) == 0 || name.rfind("rbAmp", 0) == 0 || name == "spnboxHarm") continue;
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                EXPECT_TRUE(e->isReadOnly() || !e->isEnabled()) << name;
                ++fields;
            } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
                EXPECT_TRUE(s->isReadOnly()) << name;
            } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) {
                EXPECT_FALSE(w->isEnabled()) << name;
            }
        }
        return fields;
    };
    EXPECT_GT(noInput(), 30);
    Enter("edt_219152384", "15");
    EXPECT_EQ(Text("edt_219152384"), "12");
    // another harmonic order can still be looked at
    f->spnboxHarm->setValue(5);
    EXPECT_EQ(f->edtharmonicLimit->text().toStdString(), f->GetSpecialVal(219414528u + 3 * 256u, f->SettingsDict().at(219414528u + 3 * 256u).GR));
    EXPECT_EQ(DocValue(219152384u), "12");
    EXPECT_FALSE(f->HasUnsavedChanges());
    EXPECT_FALSE(f->btnReset->isEnabled());
    EXPECT_TRUE(f->lblParaHint->isVisible()) << "the note stays on every page";
    Shot("para_sent_locked");
    // The expert view shows the set, and takes nothing either.
    f->SetNewVisibility(1);
    f->ClickTVI(TreeItem("Grenzwerte"));
    ASSERT_EQ(f->FGrd->RowCount(), 50);
    EXPECT_FALSE(f->FGrd->model()->flags(f->FGrd->model()->index(0, 1)) & Qt::ItemIsEditable);
    f->FGrd->SetValue(1, 0, "20");
    EXPECT_EQ(DocValue(219152384u), "12");
    EXPECT_TRUE(f->ChangeList().empty());
    f->SetNewVisibility(0);
    EXPECT_GT(noInput(), 30) << "the pages bound anew stay locked";
}
