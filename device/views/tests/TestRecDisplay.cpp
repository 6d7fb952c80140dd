// Showing a record file: an interval record fetched from the simulator becomes curves of the
// ticked quantities (colours, units, times, markers, scale and stack); event and binary-input
// files fill their tables; files without records or unreadable ones show an empty side.
#include "NovaOnline.h"

#include "DevSim.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecData.h"
#include "MvFMPaintBoxCrv.h"
#include "MvGermanUser.h"
#include "MvMessClass.h"
#include "MvOpenFile.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"
#include "NovaGridModel.h"
#include "NovaRCMData.h"
#include "MvFMPaintBoxHarm.h"
#include "MvPaintRecorder.h"
#include "ViewTestBoxes.h"
#include "support/RecFileWriter.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// The view's protected state, for the checks.
class TProbeLayout : public TFormOnline {
public:
    using TFormOnline::TFormOnline;
    using TFormLayout::FRecMemSize;
    using TFormLayout::FRecStream;
};

// A 10-minute file with residual currents and voltage harmonics of order 1..50 (line-to-line ones
// for a 3-wire net, device netz 2); harmonic `order` of conductor 1 is (7 j) mod n in record j.
// limits: 0 the writer's own, 1 those of EN 50160, 2 none (all harmonic limits 0)
TBytes ReportFile(size_t n, uint32_t netz, uint32_t order, int limits = 0)
{
    rectest::TRecFileLayout layout;
    if (limits == 1) {
        rectest::SetENLimits(layout);
        rectest::SetENHarmonicLimits(layout);
    } else if (limits == 2) {
        layout.Thn.assign(49, 0.0f);
    }
    layout.Netz = netz;
    layout.Knu = 1;
    layout.Ucn = 100;
    layout.CtxTime = {1700000000, 0};
    layout.Knir = 1;
    layout.Irn = 0.1f;
    layout.Irw = 30;
    layout.Ira = 45;
    auto dps = rectest::NovaDataPoints(mv_10m_1, 2);
    // the class's own harmonic point would be a second "u1h3"
    std::erase_if(dps, [](const rectest::TDp& d) { return (d.ID >> 24) == 0x02; });
    dps.push_back({0x01090011, 4, "iR"});
    dps.push_back({0x01090012, 4, "iRR"});
    std::vector<uint32_t> orders;
    for (uint32_t h = 1; h <= 50; ++h) orders.push_back(h);
    const auto hrm = rectest::NovaHarmonicPoints(orders, netz == 2, false);
    const size_t first = dps.size();
    dps.insert(dps.end(), hrm.begin(), hrm.end());
    std::vector<tmStamp_t> stamps;
    for (size_t j = 0; j < n; ++j) stamps.push_back(tmStamp_t{1700000000 + static_cast<uint32_t>(j) * 600, 0});
    return rectest::WriteIntervalFile(layout, dps, stamps, [=](size_t k, size_t j) -> float {
        if (k == first + order - 1) return static_cast<float>((7 * j) % n);
        if (k >= first) return 0.5f;
        return k == first - 2 ? 0.01f : k == first - 1 ? 0.002f : rectest::DpValue(k, j);
    });
}

std::vector<tmStamp_t> TenMinuteStamps(size_t n)
{
    std::vector<tmStamp_t> v;
    for (size_t j = 0; j < n; ++j) v.push_back(tmStamp_t{1700000000 + static_cast<uint32_t>(j) * 600, 0});
    return v;
}

struct RecDisplay : ::testing::Test {
    static inline TMessClass* FNova = nullptr;
    static void SetUpTestSuite() { FNova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release(); }
    static void TearDownTestSuite()
    {
        delete FNova;
        FNova = nullptr;
    }

    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"recdisplay"};
    std::vector<std::string> log;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TProbeLayout> f;

    void SetUp() override
    {
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
    }
    void TearDown() override
    {
        f.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
        loop.reset();
    }
    void MakeView()
    {
        f = std::make_unique<TProbeLayout>();
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->SetMessClass(static_cast<TMessClassNova*>(FNova));
        f->OnGetMessPtr = [](void*, uint32_t id, mv::TMessRec& r) { return FNova->GetMessRec(id, r); };
        f->resize(1106, 600);
        f->show();
    }
    // The view connected to a simulator whose device holds `files` below its record folder.
    void Connect(const std::vector<std::pair<std::string, TBytes>>& files)
    {
        const fs::path dev = tmp.dir / "device";
        fs::create_directories(dev / "Event");
        for (const auto& [name, bytes] : files) test::PutFile(dev / "Recorder" / name, std::string(bytes.begin(), bytes.end()));
        devsim::TDevSimConfig cfg;
        cfg.Folder = dev.string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        MakeView();
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = tmp.s() + "pc/";
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, true, false, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->FRecTreeView != nullptr; }, 10000));
    }
    void Click(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    }
    TRecTreeViewItem* FileItem(const std::string& name) const
    {
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); r && r->HelpKeyword == name) return r;
        return nullptr;
    }
    QString Cell(int c, int r) const { return f->GridDataModel->data(f->GridDataModel->index(r, c), Qt::DisplayRole).toString(); }
    QStringList Headers() const
    {
        QStringList h;
        for (int c = 0; c < f->GridDataModel->columnCount(); ++c) h << f->GridDataModel->Header(c);
        return h;
    }
    // Index of a quantity in the file's data points.
    int DpIndex(uint32_t id) const
    {
        for (size_t i = 0; i < f->RecDataLst().size(); ++i)
            if (f->RecDataLst()[i].SrcID == id) return static_cast<int>(i);
        return -1;
    }
    // Every entry shown in a tree is whole: beside its check box and picture its text fits.
    static void ExpectWholeEntries(QTreeWidget* tree)
    {
        const QFontMetrics fm(tree->font());
        const int box = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        int seen = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QRect r = tree->visualItemRect(*it);
            if (r.isEmpty()) continue;  // inside a closed node
            ++seen;
            EXPECT_LE(fm.horizontalAdvance((*it)->text(0)) + tree->iconSize().width() + box, r.width())
                << (*it)->text(0).toStdString();
        }
        EXPECT_GT(seen, 0);
    }
    QTreeWidgetItem* QuantityItem(int tag) const
    {
        for (QTreeWidgetItemIterator it(f->tvSelect); *it; ++it)
            if ((*it)->childCount() == 0 && static_cast<TTreeViewItem*>(*it)->Tag == tag) return *it;
        return nullptr;
    }
};

// One record file as the reader hands it over.
struct TRecFileRead {
    TBytes stream;
    std::vector<TTblStrc> dps;
    std::vector<TVecIdxStruct> vecs;
    std::vector<std::string> doubles;
    int32_t recSize = 0;
    uint32_t rate = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    int64_t tsMin = 0, tsMax = 0;
    envMan_usrDat_t usr{};
    bool Read(const fs::path& fn, const std::string& clsWord, TReadResult* res = nullptr)
    {
        return AnalyseRecData(fn.string(), NovaClsFromNam(clsWord), stream, dps, vecs, doubles, TGetNovaPtr{}, recSize,
                              rate, ctx, tz, tsMin, tsMax, usr, res);
    }
};
} // namespace

TEST_F(RecDisplay, DownloadedIntervalRecordShowsTickedQuantitiesAsCurvesWithMarkers)
{
    rectest::TRecFileLayout layout;  // a 10-minute file of a device at UTC+1
    const auto dps = rectest::NovaDataPoints(mv_10m_1, 2);
    const TBytes file = rectest::WriteIntervalFile(layout, dps, TenMinuteStamps(6));
    const std::string name = "sync/10min-123-1700000000-0.bin";
    Connect({{name, file}});

    Click(f->TreeViewOpti, f->FRecTreeView);
    // A class node gets its files when it opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->ClassNode("10min TRMS") != nullptr; }, 10000));
    f->ClassNode("10min TRMS")->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileItem(name) != nullptr; }, 10000));
    Click(f->TreeViewOpti, FileItem(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->tvSelect->topLevelItemCount() > 0; }, 10000));
    EXPECT_TRUE(fs::exists(tmp.dir / "pc" / "21001234" / "Recorder" / "10min-123-1700000000-0.bin"));
    EXPECT_EQ(f->RecCount(), 6u);
    EXPECT_FALSE(f->GridData->isVisible());
    EXPECT_TRUE(f->tvSelect->isVisible());

    // Groups only for real vector groups; the time stamp and status make none.
    for (int g = 0; g < f->tvSelect->topLevelItemCount(); ++g) {
        QTreeWidgetItem* grp = f->tvSelect->topLevelItem(g);
        EXPECT_GT(grp->childCount(), 0) << grp->text(0).toStdString();
        for (int q = 0; q < grp->childCount(); ++q) {
            const int tag = static_cast<TTreeViewItem*>(grp->child(q))->Tag;
            EXPECT_NE(f->RecDataLst()[static_cast<size_t>(tag)].SrcID, rectest::CIdTime);
        }
    }

    // Two quantities of the first group, ticked by a click on their texts.
    QTreeWidgetItem* grp = f->tvSelect->topLevelItem(0);
    grp->setExpanded(true);
    ASSERT_GE(grp->childCount(), 2);
    QTreeWidgetItem* q0 = grp->child(0);
    QTreeWidgetItem* q1 = grp->child(1);
    Click(f->tvSelect, q0);
    Click(f->tvSelect, q1);
    EXPECT_EQ(q0->checkState(0), Qt::Checked);
    EXPECT_EQ(q1->checkState(0), Qt::Checked);
    ASSERT_EQ(f->PaintLst().size(), 2u);
    auto* box = f->CrvTimeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(box->CrvNum(), 2);
    for (int c = 0; c < 2; ++c) {
        const int tag = static_cast<TTreeViewItem*>(f->PaintLst()[static_cast<size_t>(c)])->Tag;
        const TTblStrc& dp = f->RecDataLst()[static_cast<size_t>(tag)];
        SCOPED_TRACE(dp.Short);
        EXPECT_EQ(box->YRec(c).FUnt, dp.Unt);
        EXPECT_EQ(box->YRec(c).FColor, f->ColArr[static_cast<size_t>(tag) % 11]);
        EXPECT_EQ(f->PaintLst()[static_cast<size_t>(c)]->foreground(0).color().rgba(), f->ColArr[static_cast<size_t>(tag) % 11]);
        ASSERT_EQ(box->Samples().Count(), 6u);
        for (size_t j = 0; j < 6; ++j) {
            EXPECT_FLOAT_EQ(box->Samples().Value(static_cast<size_t>(c), j), rectest::DpValue(static_cast<size_t>(tag), j));
            // Local time of the device: UTC+1.
            EXPECT_EQ(box->Samples().TS(j), (1700000000 + 3600 + 600 * static_cast<int64_t>(j)) * CNanoPerSec);
        }
    }
    // Ticking the rest of the group ticks the group; unticking one clears it.
    const int n = grp->childCount();
    for (int q = 2; q < n; ++q) Click(f->tvSelect, grp->child(q));
    EXPECT_EQ(grp->checkState(0), Qt::Checked);
    EXPECT_EQ(box->CrvNum(), n);
    Click(f->tvSelect, grp->child(n - 1));
    EXPECT_EQ(grp->checkState(0), Qt::Unchecked);
    EXPECT_EQ(box->CrvNum(), n - 1);
    Click(f->tvSelect, grp->child(n - 1));
    EXPECT_EQ(grp->checkState(0), Qt::Checked);
    for (int q = 2; q < n; ++q) Click(f->tvSelect, grp->child(q));
    ASSERT_EQ(box->CrvNum(), 2);

    // Markers at samples 1 and 3 give the values and their difference.
    test::SettleWindows(50);
    (void)box->Picture();
    const float x1 = box->Samples().XX(1), x3 = box->Samples().XX(3);
    const int y = static_cast<int>(box->CrvRect().center().y());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(static_cast<int>(x1) - 1, y));
    f->actMarker1->trigger();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(static_cast<int>(x3) + 1, y));
    f->actMarker2->trigger();
    ASSERT_EQ(f->MarkerList().size(), 2u);
    const int tag0 = static_cast<TTreeViewItem*>(q0)->Tag;
    EXPECT_FLOAT_EQ(f->MarkerList()[0].M1, rectest::DpValue(static_cast<size_t>(tag0), 1));
    EXPECT_FLOAT_EQ(f->MarkerList()[0].M2, rectest::DpValue(static_cast<size_t>(tag0), 3));
    EXPECT_FLOAT_EQ(f->MarkerList()[0].Dif, f->MarkerList()[0].M1 - f->MarkerList()[0].M2);
    EXPECT_EQ(f->grdMarkerModel->Header(3).toStdString(), NanoSecToDuration(1200 * CNanoPerSec));
    EXPECT_EQ(f->tbcSettings->currentWidget(), f->tbtmMarker);
    EXPECT_EQ(f->grdMarkerModel->rowCount(), 2);
    EXPECT_EQ(f->grdMarkerModel->data(f->grdMarkerModel->index(0, 0), Qt::DisplayRole).toString().toStdString(),
              f->MarkerList()[0].Name);
    test::SaveScreenshot(*f, QStringLiteral("RecDisplay_IntervalCurves"));
    // The marker times in the header are shown whole, and so are the entries of both trees.
    {
        const QFontMetrics fm(f->grdMarker->horizontalHeader()->font());
        for (int c = 1; c < f->grdMarkerModel->columnCount(); ++c)
            EXPECT_LE(fm.horizontalAdvance(f->grdMarkerModel->Header(c)), f->grdMarker->columnWidth(c))
                << f->grdMarkerModel->Header(c).toStdString();
    }
    f->tbcSettings->setCurrentWidget(f->tbtmTV);
    QApplication::processEvents();
    ExpectWholeEntries(f->TreeViewOpti);
    ExpectWholeEntries(f->tvSelect);

    // Scale: the region of a press fills the controls; a region set by hand stays.
    f->ActScale->trigger();
    EXPECT_EQ(f->tbcSettings->currentWidget(), f->tbtmScale);
    EXPECT_FALSE(f->edtScaleMax->text().isEmpty());
    f->edtScaleMin->setText(QStringLiteral("-5"));
    f->edtScaleMax->setText(QStringLiteral("500"));
    f->btnSetScale->click();
    (void)box->Picture();
    MvFMPaintBox::TPropertyRect reg;
    ASSERT_TRUE(box->GetSclRegion(reg));
    EXPECT_DOUBLE_EQ(reg.Min, -5);
    EXPECT_DOUBLE_EQ(reg.Max, 500);
    // A stacked group is named by its designation, not by its word.
    EXPECT_FALSE(reg.Title.empty());
    EXPECT_NE(reg.Title, reg.Sym);
    EXPECT_EQ(reg.Title, TMessClass::Create<TMessClass>(MV_MAPPINGDB_FILE, mviU2, laDE)->FindGroupTxt(reg.Sym));
    EXPECT_EQ(f->lblScaleType->text().toStdString(), reg.Title);
    // Stack: three modes in turn; without stacking the scale controls are off.
    const auto before = box->Stack();
    f->ActStack->trigger();
    f->ActStack->trigger();
    EXPECT_EQ(static_cast<int>(box->Stack()), (static_cast<int>(before) + 2) % 3);
    EXPECT_EQ(f->grdpnlyt1->isEnabled(), box->Stack() != MvFMPaintBox::stNot);
    EXPECT_TRUE(f->ActScale->isVisible() && f->ActStack->isVisible() && f->ActCopyData->isVisible());

    // Unticking everything drops the box.
    for (QTreeWidgetItem* q : {q0, q1}) Click(f->tvSelect, q);
    EXPECT_TRUE(f->PaintLst().empty());
    EXPECT_EQ(f->CrvTimeBox(), nullptr);
}

TEST_F(RecDisplay, SingleGroupFileIsDrawnAtOnceAndCopiedAsText)
{
    // The binary-input class of an oscillogram has one group; any single-group file will do: the
    // currents (index 3 of class 1; the harmonics' index 3 of class 2 is a group of its own).
    rectest::TRecFileLayout layout;
    std::vector<rectest::TDp> dps = {{rectest::CIdTime, 8, "TIME"}, {rectest::CIdStatus, 4, "STATUS"}};
    for (const auto& d : rectest::NovaDataPoints(mv_10m_1, 2))
        if (d.ID != rectest::CIdTime && d.ID != rectest::CIdStatus && (d.ID | 0xFFFFu) == 0x0103FFFFu) dps.push_back(d);
    ASSERT_GT(dps.size(), 3u);
    const fs::path fn = tmp.dir / "10min-1-1700000000-0.log";
    rectest::WriteFile(fn.string(), rectest::WriteIntervalFile(layout, dps, TenMinuteStamps(4)));
    MakeView();
    f->RecToTable(fn.string());
    ASSERT_EQ(f->tvSelect->topLevelItemCount(), 1);
    EXPECT_EQ(f->tvSelect->topLevelItem(0)->checkState(0), Qt::Checked);
    ASSERT_NE(f->CrvTimeBox(), nullptr);
    EXPECT_EQ(f->CrvTimeBox()->CrvNum(), static_cast<int>(dps.size()) - 2);
    std::vector<std::string> lines;
    ASSERT_TRUE(f->CrvTimeBox()->CopyToClip(lines));
    EXPECT_EQ(lines.size(), 5u);  // the head and four records
}

TEST_F(RecDisplay, EventFileFillsTheSixColumnTable)
{
    using namespace rectest;
    TRecFileLayout ctx;
    ctx.Knu = 1;
    ctx.Ucn = 100;
    const tmStamp_t t{1700000200, 0};
    const std::vector<TEvtFrameDesc> frames = {
        {CEvtCtxFrame, ContextBytes(ctx)},
        {0x01040023, EvtStop(0x01040023, t, 7, 150.25f, 9, 0.75f, 1)},
        {0x01040021, EvtStart(0x01040021, t, 0, 207.0f, 4)},
        {0x01040037, EvtTmp(0x01040037, t, 2, 1)},
        {0x01040039, EvtTmp(0x01040039, t, 1, 0)},
        {0x0104002F, EvtRvc(0x0104002F, t, 1, 12.5f, 3.5f, 2.25f, 1.5f, 2)},
    };
    const fs::path fn = tmp.dir / "12345678-1700000000-000.log";
    WriteFile(fn.string(), WriteEventFile(TRecFileLayout{.UsrTag = ""}, frames));
    MakeView();
    f->EvtToTable(fn.string());
    EXPECT_TRUE(f->GridData->isVisible());
    EXPECT_EQ(Headers(), QStringList({"Ereignis(se)", "Zeit", "Maxwert", "Einheit", "Harmonische", "Dauer [s]"}));
    ASSERT_EQ(f->GridDataModel->rowCount(), 4) << "the dip start is listed at level 2 only";
    // Dip L1, RCM, temperature, RVC in the file's order.
    EXPECT_TRUE(Cell(0, 0).endsWith(" L1")) << Cell(0, 0).toStdString();  // the conductor as users name it
    // (shown numbers in the user's format)
    EXPECT_EQ(Cell(2, 0).toStdString(), test::Shown("150.2500"));
    EXPECT_EQ(Cell(5, 0).toStdString(), test::Shown("0.7500"));
    EXPECT_EQ(Cell(4, 0), "--");
    EXPECT_EQ(Cell(0, 1), "Verletzung RCM Alarmschwelle");
    EXPECT_EQ(Cell(2, 1), "--");
    EXPECT_EQ(Cell(0, 2), "Verletzung untere Temperaturschwelle");
    EXPECT_EQ(Cell(1, 1).toStdString(), TMvTimeProgs::NovaTS_to_StrMilSec(tmStamp_t{1700000200 + 3600, 0}));
    EXPECT_EQ(Cell(3, 3), "[V]");
    EXPECT_NE(Cell(2, 3), "--");
    // A unit or nothing: never empty brackets.
    for (int r = 0; r < f->GridDataModel->rowCount(); ++r) EXPECT_NE(Cell(3, r), "[]") << r;
    // Copy: the headers, then the rows, tab separated, CR LF between them.
    const QStringList lines = f->GridText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Ereignis(se)\tZeit\tMaxwert\tEinheit\tHarmonische\tDauer [s]");
    EXPECT_EQ(lines[2].section('\t', 0, 0), "Verletzung RCM Alarmschwelle");
    test::SaveScreenshot(*f, QStringLiteral("RecDisplay_Events"));

    // Column widths survive the next file.
    f->GridData->setColumnWidth(0, 333);
    f->SetVisibility(2);
    f->EvtToTable(fn.string());
    EXPECT_EQ(f->OnOfflineEinstellungen().Ereignis, 333);
    EXPECT_EQ(f->GridData->columnWidth(0), 333);
    EXPECT_GE(f->GridDataModel->rowCount(), 5);
}

TEST_F(RecDisplay, BinaryInputFileFillsItsTable)
{
    rectest::TRecFileLayout s;
    s.UsrTag = "BinIn";
    const std::vector<rectest::TDp> dps = {{0x01050101, 0, "BIN1"}, {0x01050102, 0, "BIN2"}, {0x01050103, 1, "DATA"}};
    const fs::path fn = tmp.dir / "BinIn-12345678-1700000000-000.log";
    rectest::WriteFile(fn.string(), rectest::WriteAsyncFile(s, dps, {{{1700000010, 0}, 0x05}, {{1700000020, 0}, 0x02}}));
    MakeView();
    f->AsyncToTable(fn.string());
    ASSERT_EQ(f->GridDataModel->columnCount(), 3);
    EXPECT_EQ(f->GridDataModel->Header(0), "Zeit");
    EXPECT_EQ(f->GridData->columnWidth(0), 200);
    EXPECT_EQ(f->GridData->columnWidth(1), 50);
    ASSERT_EQ(f->GridDataModel->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0).toStdString(), TMvTimeProgs::NovaTS_to_StrMilSec(tmStamp_t{1700000010 + 3600, 0}));
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(2, 0), "0");
    EXPECT_EQ(Cell(1, 1), "0");
    EXPECT_EQ(Cell(2, 1), "1");
    test::SaveScreenshot(*f, QStringLiteral("RecDisplay_BinaryInputs"));
}

TEST_F(RecDisplay, FilesWithoutRecordsOrUnreadableShowAnEmptySide)
{
    MakeView();
    // No records at all: an empty table that says so; nothing divided by a record count.
    rectest::TRecFileLayout layout;
    const fs::path none = tmp.dir / "10min-1-1700000000-0.log";
    rectest::WriteFile(none.string(), rectest::WriteIntervalFile(layout, rectest::NovaDataPoints(mv_10m_1, 2), {}));
    f->RecToTable(none.string());
    EXPECT_EQ(f->RecCount(), 0u);
    EXPECT_TRUE(f->GridData->isVisible());
    EXPECT_EQ(f->GridDataModel->rowCount(), 1);
    EXPECT_TRUE(Cell(0, 0).contains(QStringLiteral("keine Datensätze"))) << Cell(0, 0).toStdString();
    f->PaintGraph();
    EXPECT_EQ(f->CrvTimeBox(), nullptr);

    // Not a record file: no quantities, the table side stays.
    const fs::path junk = tmp.dir / "10min-2-1700000000-0.log";
    test::PutFile(junk, std::string(3000, 'x'));
    f->RecToTable(junk.string());
    EXPECT_EQ(f->tvSelect->topLevelItemCount(), 0);
    EXPECT_EQ(f->CrvTimeBox(), nullptr);
    EXPECT_TRUE(f->GridData->isVisible());
    EXPECT_EQ(Cell(0, 0).toStdString(), "Die Datei 10min-2-1700000000-0.log kann nicht gelesen werden.")
        << "a record with nothing to show says so";
    // An event file cut short and an empty binary-input file leave empty tables.
    f->EvtToTable(junk.string());
    EXPECT_EQ(f->GridDataModel->rowCount(), 0);
    const fs::path empty = tmp.dir / "BinIn-1-1700000000-0.log";
    test::PutFile(empty, std::string());
    f->AsyncToTable(empty.string());
    EXPECT_EQ(f->GridDataModel->rowCount(), 0);
}

namespace {
// Fills and answers the RCM dialog once it shows.
struct TRcmDialogAnswer {
    QString Seen;
    QTimer Timer;
    explicit TRcmDialogAnswer(bool ok)
    {
        QObject::connect(&Timer, &QTimer::timeout, [this, ok] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TRCMData*>(w); d && d->isVisible()) {
                    Timer.stop();
                    Seen = d->edtUser->text() + "|" + d->edtComment->text() + "|" + d->edtDate->text();
                    d->edtComment->setText(QStringLiteral("Abnahme Feld 3"));
                    d->cbxFCM->setChecked(true);
                    ASSERT_TRUE(d->btnAbort && d->btnAbort->isVisible());
                    EXPECT_EQ(d->btnAbort->text(), QStringLiteral("Abbrechen"));
                    test::SaveScreenshot(*d, QStringLiteral("RcmDialog"));
                    (ok ? d->btnOk : d->btnAbort)->click();
                }
        });
        Timer.start(20);
    }
};
} // namespace

TEST_F(RecDisplay, TenMinuteRecordOffersTheReportsWhichWriteTheirPdfs)
{
    const std::string name = "sync/10min-21001234-1700000000-000.log";
    Connect({{name, ReportFile(48, 0, 3)}});
    f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    const fs::path out = tmp.dir / "pc" / "tmp";
    fs::create_directories(out);
    f->FComUnit->TmpDir = out.string() + "/";
    Click(f->TreeViewOpti, f->FRecTreeView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->ClassNode("10min TRMS") != nullptr; }, 10000));
    f->ClassNode("10min TRMS")->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileItem(name) != nullptr; }, 10000));
    Click(f->TreeViewOpti, FileItem(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->tvSelect->topLevelItemCount() > 0; }, 10000));
    for (QAction* a : {f->actReport, f->actRCMReport, f->ActRepHrmsSpannung, f->ActRepFrqBndStrom})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    const fs::path local = tmp.dir / "pc" / "21001234" / "Recorder" / "10min-21001234-1700000000-000.log";
    EXPECT_EQ(fs::path(f->RepFN()), local) << "the whole path";

    {
        test::TReportPreviewExporter exporter;
        f->actReport->trigger();
        EXPECT_EQ(exporter.Shown, 1) << ::testing::PrintToString(log);
    }
    const fs::path pdf = out / "10min-21001234-1700000000-000.PDF";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(test::ToolOutput("pdftotext", {QString::fromStdString(pdf.string()), "-"}).contains("Auswertung nach EN 50160"));
    fs::remove(pdf);

    // RCM: the last user and comment are offered, the new ones kept
    std::pair<std::string, std::string> stored;
    f->GetRCMMeta = [](std::string& u, std::string& c) {
        u = "Erika Muster";
        c = "alt";
    };
    f->SetRCMMeta = [&](const std::string& u, const std::string& c) { stored = {u, c}; };
    {
        TRcmDialogAnswer answer(false);
        f->actRCMReport->trigger();
        EXPECT_TRUE(answer.Seen.startsWith("Erika Muster|alt|")) << answer.Seen.toStdString();
    }
    EXPECT_TRUE(stored.first.empty()) << "closed without Ok: nothing kept, no report";
    EXPECT_FALSE(fs::exists(pdf));
    {
        TRcmDialogAnswer answer(true);
        test::TReportPreviewExporter exporter;
        f->actRCMReport->trigger();
        EXPECT_EQ(exporter.Shown, 1);
    }
    EXPECT_EQ(stored, (std::pair<std::string, std::string>{"Erika Muster", "Abnahme Feld 3"}));
    const fs::path rcmPdf = out / "10min-21001234-1700000000-000_RCM.PDF";
    ASSERT_TRUE(fs::exists(rcmPdf));
    const QString text = test::ToolOutput("pdftotext", {QString::fromStdString(rcmPdf.string()), "-"});
    EXPECT_TRUE(text.contains("Fehler-/Reststromauswertung") && text.contains("Abnahme Feld 3")) << text.toStdString();

    // without the library nothing is shown; the log says why
    f->SetReportLib((tmp.dir / "none.so").string());
    log.clear();
    f->actReport->trigger();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("Report: report library not loaded") != std::string::npos; }));
}

// A saved EN report says at once where its PDF lies, and offers its folder; the viewer starts beside
// the message. An opener that searches long for a viewer (or waits until the viewer ends) and then
// finds none holds nothing back and adds no message later.
TEST_F(RecDisplay, ASavedReportSaysAtOnceWhereItLiesWhileTheViewerStarts)
{
    MakeView();
    const fs::path file = tmp.dir / "10min-21001234-1700000000-011.log";
    rectest::WriteFile(file.string(), ReportFile(40, 0, 3));
    f->RecToTable(file.string());
    f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    f->SetComUnit(false, false, ipverV4);
    const fs::path out = tmp.dir / "out";
    fs::create_directories(out);
    f->FComUnit->TmpDir = out.string() + "/";
    const fs::path pdf = out / "10min-21001234-1700000000-011.PDF";
    // The desktop's opener: takes its time, then finds no program (as xdg-open's 3).
    const test::TTestOpener opener(tmp.dir.string());
    DesktopOpener() = opener.Program();
    TDesktopFileOpener::Install();
    const auto boxes = [] {
        std::vector<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) out.push_back(b);
        return out;
    };
    {
        test::TReportPreviewExporter exporter;
        f->actReport->trigger();
        EXPECT_EQ(exporter.Shown, 1) << ::testing::PrintToString(log);
    }
    ASSERT_TRUE(fs::exists(pdf));
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u) << "said when the report was saved";
    QMessageBox* box = boxes()[0];
    EXPECT_EQ(FromQ(box->text()), "Der Bericht ist gespeichert.\r\nEr liegt hier:\r\n" + pdf.string() +
                                      "\r\n\r\nDen Ordner öffnen?");
    EXPECT_TRUE(test::SaveScreenshot(*box, "RecDisplay_ReportSavedHere"));
    ASSERT_TRUE(opener.Asked()) << "the viewer is started";
    EXPECT_EQ(opener.AskedFor(), pdf.string());
    // The opener's late end is no news.
    ASSERT_TRUE(opener.EndAndSettle());
    EXPECT_EQ(boxes().size(), 1u);
    box->done(QMessageBox::No);
    TDesktopFileOpener::Uninstall();
    DesktopOpener() = "xdg-open";
}

TEST_F(RecDisplay, HarmonicStatisticsOfATenMinuteFile)
{
    MakeView();
    struct Case {
        uint32_t netz;  // as the device writes it
        TNovaDisp kind;
        bool norm;
    };
    for (const Case c : {Case{0, sdHrmULE, true}, Case{2, sdHrmULL, true}}) {
        const fs::path file = tmp.dir / fmt::format("10min-1-1700000000-{}.log", c.netz);
        rectest::WriteFile(file.string(), ReportFile(40, c.netz, 3));
        f->RecToTable(file.string());
        log.clear();
        f->ActRepHrmsSpannung->trigger();
        auto* box = f->HarmBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->NovaDisp(), c.kind) << "3-wire nets show the line-to-line harmonics";
        std::vector<std::string> sl;
        ASSERT_TRUE(box->CopyToClip(sl));
        // 40 records: the 95 % value is the 39th smallest (index 38), the maximum the 40th
        const auto row = [&](const std::string& head) {
            for (const auto& l : sl)
                if (l.rfind(head, 0) == 0) return l;
            return std::string();
        };
        const auto cells = [](const std::string& l) {
            std::vector<std::string> v;
            size_t a = 0;
            for (size_t b; (b = l.find('\t', a)) != std::string::npos; a = b + 1) v.push_back(l.substr(a, b - a));
            v.push_back(l.substr(a));
            return v;
        };
        const auto p95 = cells(row("L1 (95%)")), mx = cells(row("L1 (Max)"));
        ASSERT_GT(p95.size(), 4u);
        EXPECT_EQ(p95[1 + 3], "38") << row("L1 (95%)");
        EXPECT_EQ(mx[1 + 3], "39");
        EXPECT_EQ(p95[1 + 5], test::Shown("0.5"));
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("ENHarmonics=") != std::string::npos; }));
        test::SaveScreenshot(*f, QStringLiteral("RecDisplay_HarmonicStatistics%1").arg(c.netz));
    }
    // the current harmonics are not in the file: an empty box
    f->ActRepHrmsStrom->trigger();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("Valid_Symbols=0") != std::string::npos; }));

    // a file without records: a message, nothing counted
    const fs::path none = tmp.dir / "10min-1-1700000000-9.log";
    rectest::WriteFile(none.string(), ReportFile(0, 0, 3));
    EXPECT_FALSE(f->GeneENCompleteRep(none.string(), sdHrmULE));
    EXPECT_NE(test::AnswerMessageBox("OK").find("keine Datensätze"), std::string::npos);
}

// Each of the six statistics is titled by what was asked; a kind the file holds nothing of says so
// in place of bars, with no date.
TEST_F(RecDisplay, EachStatisticNamesWhatWasAskedAndSaysWhenTheFileHasNothingOfIt)
{
    MakeView();
    const fs::path file = tmp.dir / "10min-1-1700000000-5.log";
    rectest::WriteFile(file.string(), ReportFile(40, 0, 3));
    f->RecToTable(file.string());
    struct Case {
        QAction* Act;
        TNovaDisp Kind;
        bool Data;
    };
    const Case cases[] = {{f->ActRepHrmsSpannung, sdHrmULE, true},     {f->ActRepHrmsStrom, sdHrmIL, false},
                          {f->ActRepIntHrmsSpannung, sdIHrmULE, false}, {f->actRepIntHrmsStrom, sdIHrmIL, false},
                          {f->ActRepFrqBndSpannung, sdFrqBandULE, false}, {f->ActRepFrqBndStrom, sdFrqBandIL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NovaDispName(c.Kind)));
        c.Act->trigger();
        auto* box = f->HarmBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->NovaDisp(), c.Kind);
        const std::string caption = box->GetCaption();
        EXPECT_EQ(caption.rfind(std::string(NovaDispName(c.Kind)), 0), 0u) << caption;
        EXPECT_EQ(caption.find("1970"), std::string::npos) << caption;
        EXPECT_EQ(caption.find('[') != std::string::npos, c.Data) << caption;
        TMvPaintRecorder dev(QSize(900, 480));
        box->PaintOn(dev, QSizeF(900, 480));
        EXPECT_EQ(dev.FindText(QStringLiteral("Keine Daten")) != nullptr, !c.Data);
        if (c.Kind == sdHrmIL) test::SaveScreenshot(*f, QStringLiteral("RecDisplay_StatisticWithoutData"));
    }
}

// The statistics view and the EN report of one file judge the harmonics by the same limits: the
// ones the file carries (order 30: 0.5 %, not the 0.2 % of the default table), the default
// table for a file without them.
TEST_F(RecDisplay, TheStatisticsAndTheEnReportOfOneFileTakeTheFilesHarmonicLimits)
{
    MakeView();
    const fs::path file = tmp.dir / "10min-21001234-1700000000-007.log";
    rectest::WriteFile(file.string(), ReportFile(40, 0, 3, 1));
    f->RecToTable(file.string());
    f->ActRepHrmsSpannung->trigger();
    auto* box = f->HarmBox();
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->NoData());
    EXPECT_FLOAT_EQ(box->HrmLim()[30], 0.5f);
    EXPECT_FLOAT_EQ(box->HrmLim()[29], 1.5f);
    EXPECT_FLOAT_EQ(box->HrmLim()[5], 6.0f);
    EXPECT_FLOAT_EQ(box->HrmLim()[0], 8.0f) << "the THD limit of the file";
    test::SaveScreenshot(*f, QStringLiteral("RecDisplay_StatisticFileLimits"));

    f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    f->SetComUnit(false, false, ipverV4);
    const fs::path out = tmp.dir / "out";
    fs::create_directories(out);
    f->FComUnit->TmpDir = out.string();
    {
        test::TReportPreviewExporter exporter;
        f->actReport->trigger();
        EXPECT_EQ(exporter.Shown, 1) << ::testing::PrintToString(log);
    }
    const QString text = test::ToolOutput(
        "pdftotext", {"-layout", QString::fromStdString((out / "10min-21001234-1700000000-007.PDF").string()), "-"});
    // the harmonics table's row of order h starts with h and its limit
    for (const auto& [h, lim] : {std::pair{30, 0.5f}, {29, 1.5f}, {5, 6.0f}}) {
        const QRegularExpression row(QStringLiteral("(^|\\n)\\s*%1\\s+([0-9.,]+)").arg(h));
        const auto m = row.match(text);
        ASSERT_TRUE(m.hasMatch()) << h << "\n" << text.toStdString();
        const float shown = float(test::ShownNumber(m.captured(2).toStdString()));
        EXPECT_FLOAT_EQ(shown, box->HrmLim()[static_cast<size_t>(h)]) << h;
        EXPECT_FLOAT_EQ(shown, lim) << h;
    }

    // without limits in the file: the default table
    const fs::path bare = tmp.dir / "10min-21001234-1700000000-008.log";
    rectest::WriteFile(bare.string(), ReportFile(40, 0, 3, 2));
    f->RecToTable(bare.string());
    f->ActRepHrmsSpannung->trigger();
    EXPECT_FLOAT_EQ(f->HarmBox()->HrmLim()[30], CDefHrms[30]);
}

// Every demo record is a file of its kind with the simulator's station, and the 10-minute files
// carry what the reports judge by: the EN harmonic limits and both residual currents.
TEST_F(RecDisplay, SimulatorDemoRecordsAreFilesOfTheirKind)
{
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles(tmp.s() + "demo", err)) << err;
    int tenMin = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "demo" / "Recorder")) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        const std::string clsWord = name.substr(0, name.find('-'));
        if (clsWord == "BinIn") continue;  // an asynchronous file, read by its own reader
        TReadResult res;
        TRecFileRead rf;
        ASSERT_TRUE(rf.Read(e.path(), clsWord, &res)) << res.Text;
        const auto& stream = rf.stream;
        const auto& dps = rf.dps;
        const int32_t recSize = rf.recSize;
        const auto& ctx = rf.ctx;
        const auto& usr = rf.usr;
        EXPECT_GT(recSize, 0);
        EXPECT_FALSE(stream.empty()) << "a record with something to show";
        EXPECT_STREQ(usr.plant, devsim::CDemoPlantName);
        if (clsWord != "10min") continue;
        ++tenMin;
        const auto has = [&](const char* s) {
            return std::count_if(dps.begin(), dps.end(), [&](const TTblStrc& d) { return SameTextAZ(d.Short, s); });
        };
        EXPECT_EQ(has("iR"), 1);
        EXPECT_EQ(has("iRR"), 1);
        for (const auto& [h, limit] : {std::pair{2, 2.0f}, {3, 5.0f}, {5, 6.0f}, {7, 5.0f}, {11, 3.5f}, {25, 1.5f}})
            EXPECT_EQ(ctx.thn[h - 2], limit) << "harmonic " << h;
    }
    EXPECT_EQ(tenMin, 2);
}

// Every quantity of the simulator's demo records reads as its unit suggests (50 Hz, 230 V to earth,
// 400 V between lines, a THD of a few %, flicker below 1 ...), the oscillogram's line-to-line
// voltage is one, and every file names the device as the simulator does.
TEST_F(RecDisplay, SimulatorDemoQuantitiesArePlausibleForTheirUnitsAndTheDeviceHasOneName)
{
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles(tmp.s() + "demo", err)) << err;
    const std::string device = devsim::CDemoDeviceName;
    struct TRange {
        double Lo, Hi;
    };
    // by unit and symbol: the range a value of a low-voltage feeder keeps to
    const auto rangeOf = [](const std::string& unit, const std::string& sym, bool osc) -> std::optional<TRange> {
        const std::string s = MessLowerCase(sym);
        const bool ll = s.rfind("u12", 0) == 0 || s.rfind("u23", 0) == 0 || s.rfind("u31", 0) == 0;
        if (unit == "Hz") return TRange{49.5, 50.5};
        if (unit == "V" && s.rfind("us", 0) == 0) return TRange{0, 20};
        if (unit == "V" && osc) return ll ? TRange{-600, 600} : TRange{-350, 350};
        if (unit == "V") return ll ? TRange{270, 440} : TRange{150, 260};  // dips to 70 % included
        if (unit == "%") return TRange{0, 8};
        if (unit.empty() && (s.rfind("pst", 0) == 0 || s.rfind("plt", 0) == 0 || s.rfind("pinst", 0) == 0))
            return TRange{0, 2};
        if (unit == "A" && (s == "ir" || s == "irr")) return osc ? TRange{-0.1, 0.1} : TRange{0, 0.1};
        if (unit == "A") return osc ? TRange{-400, 400} : TRange{0, 400};
        if (unit == "W") return TRange{0, 300000};
        if (unit == "Wh") return TRange{0, 1e9};
        if (unit == "°C") return TRange{-20, 80};
        return std::nullopt;
    };
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "demo" / "Recorder")) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        const std::string clsWord = name.substr(0, name.find('-'));
        if (clsWord == "BinIn") continue;
        SCOPED_TRACE(name);
        TRecFileRead rf;
        ASSERT_TRUE(rf.Read(e.path(), clsWord));
        const auto& stream = rf.stream;
        const auto& dps = rf.dps;
        const int32_t recSize = rf.recSize;
        const auto& usr = rf.usr;
        ++files;
        EXPECT_EQ(std::string(usr.deviceName), device);
        const bool osc = clsWord == "Osc";
        const size_t n = stream.size() / static_cast<size_t>(recSize);
        std::map<std::string, std::vector<double>> series;
        for (const TTblStrc& dp : dps) {
            if (MessLowerCase(dp.Short) == "time" || MessLowerCase(dp.Short) == "status" || dp.Len < 4) continue;
            // the quantity as the shipped dictionary knows it: its symbol and unit
            mv::TMessRec mr;
            if (!FNova->GetMessRec(dp.SrcID, mr)) {
                // the residual and fault current the reports read go by their own symbols
                ASSERT_TRUE(SameTextAZ(dp.Short, "iR") || SameTextAZ(dp.Short, "iRR")) << dp.Short << std::hex << dp.SrcID;
                mr.Short = MessLowerCase(dp.Short);
                mr.Unt = "A";
            }
            const auto range = rangeOf(mr.Unt, mr.Short, osc);
            EXPECT_TRUE(range.has_value()) << dp.Short << " " << mr.Short << " [" << mr.Unt << "] has no plausible range here";
            if (!range) continue;
            for (size_t r = 0; r < n; ++r) {
                TByteSpan rec;
                ASSERT_TRUE(GetRecBytes(stream, recSize, r, rec));
                double v = 0;
                if (dp.Len == 8) {
                    ASSERT_TRUE(ReadRec(rec, v, static_cast<size_t>(dp.Offs)));
                } else {
                    float fv = 0;
                    ASSERT_TRUE(ReadRec(rec, fv, static_cast<size_t>(dp.Offs)));
                    v = fv;
                }
                series[mr.Short].push_back(v);
                if (v < range->Lo || v > range->Hi) {
                    ADD_FAILURE() << dp.Short << " [" << mr.Unt << "] record " << r << ": " << v << " outside "
                                  << range->Lo << ".." << range->Hi;
                    break;
                }
            }
        }
        if (osc) {
            // a line-to-line voltage: the difference of two voltages to earth, 30 degrees ahead of L1-E
            const auto& u1 = series["u1"];
            const auto& u12 = series["u12"];
            ASSERT_EQ(u1.size(), u12.size());
            ASSERT_FALSE(u1.empty());
            double peak1 = 0, peak12 = 0, diff = 0;
            for (size_t i = 0; i < u1.size(); ++i) {
                peak1 = std::max(peak1, std::abs(u1[i]));
                peak12 = std::max(peak12, std::abs(u12[i]));
                diff = std::max(diff, std::abs(u1[i] - u12[i]));
            }
            EXPECT_NEAR(peak12 / peak1, std::sqrt(3.0), 0.02);
            EXPECT_GT(diff, 100.0) << "L1-L2 is not L1-E";
        }
    }
    EXPECT_GE(files, 9);
    // the device's own setup names it so as well
    const std::string setup = test::Slurp((tmp.dir / "demo" / "setup.xml").string());
    EXPECT_NE(setup.find(">" + device + "<"), std::string::npos);
}

namespace {

// A number of the table as the user's format shows it ("180,5" for a German user), whole: NaN for a
// text that is none, or that has the other format's decimal sign, so that a check on it fails.
double RecDisplayShownValue(const QString& cell)
{
    const QChar sep = QChar::fromLatin1(UserFormatSettings().DecimalSeparator);
    if (cell.contains(sep == u'.' ? u',' : u'.')) return std::nan("");
    bool ok = false;
    const double v = QString(cell).replace(sep, u'.').toDouble(&ok);
    return ok ? v : std::nan("");
}

} // namespace

// Each dip the demo's event files report shows in the recording of its moment: L1 down to the
// reported value for the reported time, ending when the event says; the other phases stay.
TEST_F(RecDisplay, SimulatorDemoDipsShowInTheRecordingsOfTheirMoment)
{
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles(tmp.s() + "demo", err)) << err;
    struct TDip {
        double End;  // seconds of the local day
        double Min, Dur;
    };
    const auto dayTime = [](const QString& text) {  // "... hh:nn:ss.zzz"
        const QStringList hms = text.section(' ', -1).split(':');
        return hms.size() == 3 ? hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble() : -1.0;
    };
    std::vector<TDip> recorded;
    for (const auto& e : fs::directory_iterator(tmp.dir / "demo" / "Recorder" / "rec")) {
        const std::string name = e.path().filename().string();
        const std::string clsWord = name.substr(0, name.find('-'));
        SCOPED_TRACE(name);
        TRecFileRead rf;
        ASSERT_TRUE(rf.Read(e.path(), clsWord));
        const bool rms = clsWord == "Hp";  // half-period RMS values, else instantaneous ones
        ASSERT_GT(rf.rate, 0u);
        std::map<std::string, std::vector<double>> u;
        for (const TTblStrc& dp : rf.dps) {
            mv::TMessRec mr;
            if (dp.Len != 4 || !FNova->GetMessRec(dp.SrcID, mr)) continue;
            const std::string sym = MessLowerCase(mr.Short);
            if (sym != "u1" && sym != "u2" && sym != "u3") continue;
            for (size_t r = 0; r < rf.stream.size() / static_cast<size_t>(rf.recSize); ++r) {
                TByteSpan rec;
                float v = 0;
                ASSERT_TRUE(GetRecBytes(rf.stream, rf.recSize, r, rec) && ReadRec(rec, v, static_cast<size_t>(dp.Offs)));
                u[sym].push_back(v);
            }
        }
        ASSERT_EQ(u.size(), 3u);
        // the RMS value of each sample: as recorded, or the sine's amplitude where the sine is high
        const auto level = [&](const std::string& sym, size_t j) -> std::optional<double> {
            if (rms) return u[sym][j];
            const int ph = sym[1] - '1';
            const double sn = std::sin(2 * M_PI * 50.0 * static_cast<double>(j) / rf.rate - 2 * M_PI / 3 * ph);
            if (std::abs(sn) < 0.5) return std::nullopt;
            return u[sym][j] / sn / std::sqrt(2.0);
        };
        std::optional<size_t> first, last;
        double lowest = 1e9, others = 1e9;
        for (size_t j = 0; j < u["u1"].size(); ++j) {
            if (const auto l = level("u1", j); l && *l < 0.9 * 230) {
                if (!first) first = j;
                last = j;
                lowest = std::min(lowest, *l);
            }
            for (const char* o : {"u2", "u3"})
                if (const auto l = level(o, j)) others = std::min(others, *l);
        }
        ASSERT_TRUE(first.has_value()) << "a recording of a dip shows one";
        EXPECT_GT(others, 0.95 * 230) << "L2 and L3 stay";
        const double start = std::stod(name.substr(name.find('-', name.find('-') + 1) + 1));
        const double end = static_cast<double>(*last + 1) / rf.rate;
        recorded.push_back({std::fmod(start + 3600 + end, 86400.0), lowest, end - static_cast<double>(*first) / rf.rate});
    }
    ASSERT_EQ(recorded.size(), 2u);
    MakeView();
    std::vector<TDip> reported;
    for (const auto& e : fs::directory_iterator(tmp.dir / "demo" / "Event")) {
        f->EvtToTable(e.path().string());
        for (int r = 0; r < f->GridDataModel->rowCount(); ++r)
            if (Cell(0, r).startsWith(QStringLiteral("Spannungseinbruch")))
                reported.push_back({dayTime(Cell(1, r)), RecDisplayShownValue(Cell(2, r)), RecDisplayShownValue(Cell(5, r))});
    }
    for (const TDip& d : recorded) {
        SCOPED_TRACE(fmt::format("recorded dip to {:.1f} V for {:.3f} s ending at {:.3f}", d.Min, d.Dur, d.End));
        const auto it = std::find_if(reported.begin(), reported.end(), [&](const TDip& r) { return std::abs(r.End - d.End) < 0.005; });
        ASSERT_NE(it, reported.end()) << "an event at the end of the dip";
        EXPECT_NEAR(it->Min, d.Min, 1.0);
        EXPECT_NEAR(it->Dur, d.Dur, 0.005);
    }
}

TEST_F(RecDisplay, SimulatorDemoRecordGivesAnEnReport)
{
    MakeView();
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles(tmp.s() + "demo", err)) << err;
    const fs::path file = tmp.dir / "demo" / "Recorder" / "sync" / "10min-21001234-1700000000-000.log";
    f->RecToTable(file.string());
    ASSERT_TRUE(f->actReport->isVisible());
    EXPECT_TRUE(f->actRCMReport->isVisible()) << "the RCM report can be tried on the demo too";
    f->SetReportLib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    f->SetComUnit(false, false, ipverV4);
    const fs::path out = tmp.dir / "out";
    fs::create_directories(out);
    f->FComUnit->TmpDir = out.string();
    {
        test::TReportPreviewExporter exporter;
        f->actReport->trigger();
        EXPECT_EQ(exporter.Shown, 1) << ::testing::PrintToString(log);
    }
    const QString pdf = QString::fromStdString((out / "10min-21001234-1700000000-000.PDF").string());
    const QString text = test::ToolOutput("pdftotext", {"-layout", pdf, "-"});
    for (const char* s : {"Auswertung nach EN 50160", devsim::CDemoPlantName, "141 (144)", "230 V"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    const QString art = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(art);
    EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "70", "-png", "-f", "1", "-l", "1", pdf, art + "/DemoENReport"}), 0);
}

// The voltage-harmonics statistics of the simulator's 10-minute file open with the info box on the
// first order drawn (the file's values and limit in percent, not the fundamental's 0 V), and a
// conductor the file does not carry reads as missing, not as a measured 0.
TEST_F(RecDisplay, DemoHarmonicStatisticsInfoBoxShowsADrawnOrderAndNoInventedZeros)
{
    MakeView();
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles(tmp.s() + "demo", err)) << err;
    const fs::path file = tmp.dir / "demo" / "Recorder" / "sync" / "10min-21001234-1700000000-000.log";
    f->RecToTable(file.string());
    f->ActRepHrmsSpannung->trigger();
    auto* box = f->HarmBox();
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->NoData());
    EXPECT_EQ(box->HrmActIdx(), 2);
    const std::string info = box->InfoText();
    EXPECT_EQ(info.rfind(test::Shown("Index: 2\r\nLIMIT=2 %\r\nL1(95%)=0.1"), 0), 0u) << info;
    EXPECT_EQ(info.find(" V"), std::string::npos) << info;
    EXPECT_EQ(info.find("=0 %"), std::string::npos) << info;
    EXPECT_NE(info.find("L0(95%)=NaN"), std::string::npos) << "no neutral harmonics in the file\n" << info;
    TMvPaintRecorder dev(QSize(1100, 500));
    box->PaintOn(dev, QSizeF(1100, 500));
    EXPECT_NE(dev.FindText(QStringLiteral("LIMIT=2 %")), nullptr);
    EXPECT_EQ(dev.FindText(QStringLiteral("LIMIT=0 V")), nullptr);
    test::SaveScreenshot(*f, QStringLiteral("RecDisplay_DemoHarmonicStatistics"));

    // order 26 is judged by the file's 0.2 %: its bars stand at their share of that limit
    EXPECT_FLOAT_EQ(box->HrmLim()[26], 0.2f);
    // a click on the fundamental still shows it
    box->SetHrmActIdx(1);
    EXPECT_EQ(box->InfoText().rfind("Index: 1\r\n", 0), 0u);
}
