// The visualisation window against the simulator: each display fed by the device's stream, the
// value panel's texts, the records it refuses (wrong length, unknown record version, a sample
// rate of 0), the oscillogram's sample times, the binary inputs by firmware, the device display
// with its keys, and the value texts and layouts apart from the window.
#include "NovaVisu.h"
#include "ViewTestBoxes.h"
#include "NovaVisuDecode.h"

#include "DevSim.h"
#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvFMPaintBoxVecDiag.h"
#include "MvNovaStructClasses.h"
#include "MvQtEventLoop.h"
#include "MvGermanUser.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"
#include "support/ViewSim.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

using namespace mv;
using namespace mv::MvFMPaintBox;

namespace visutest {

// ---------------------------------------------------------------------------------------------
// Texts and layouts

TEST(VisuDecode, PanelValueTextsScaleOnlyWhileTheQuotientExceedsOne)
{
    struct Case {
        double V;
        const char* Unit;
        char Dec;
        const char* Want;
    } cases[] = {
        {230.4, "V", '.', "230.40 V"},   {1500, "W", '.', "1.50 kW"},     {1000, "W", '.', "1000.00 W"},
        {2500000, "W", '.', "2.50 MW"},  {-1500, "W", '.', "-1.50 kW"},   {5e12, "W", '.', "5000.00 GW"},
        {230.4, "V", ',', "230,40 V"},   {0, "A", '.', "0.00 A"},         {1000001, "VA", '.', "1.00 MVA"},
        {1000000, "VA", '.', "1000.00 kVA"},
        {std::nan(""), "V", '.', "n.A."}, {std::numeric_limits<double>::infinity(), "V", '.', "n.A."},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelValueText(c.V, c.Unit, c.Dec), c.Want) << c.V;
    EXPECT_EQ(PowerFactorText(0.9997, 1, '.'), "ind. 1.00 ");
    EXPECT_EQ(PowerFactorText(0.95, -1, '.'), "kap. 0.95 ");
    EXPECT_EQ(PowerFactorText(0.9997, 0, '.'), " 1.00 ");
}

TEST(VisuDecode, RecordLayoutsByVersionAndOscillogramArithmetic)
{
    EXPECT_EQ(SecRecLen(1), 2320u);
    EXPECT_EQ(SecRecLen(2), 2328u);
    EXPECT_EQ(Hrm150RecLen(0), 6052u);
    EXPECT_EQ(Hrm150RecLen(2), 6264u);
    // The current sub-record grows in the new layout: the powers behind it move.
    EXPECT_EQ(SecRecOffset(1, "p.l1_p"), 1892u);
    EXPECT_EQ(SecRecOffset(2, "p.l1_p"), 1896u);
    EXPECT_EQ(SecRecOffset(2, "i.iR"), 1172u + 160u);
    for (auto [ver, header, size] : {std::tuple{0, 40u, 44u}, {1, 60u, 44u}, {2, 60u, 48u}}) {
        const auto f = OsziForm(uint8_t(ver));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Header, header);
        EXPECT_EQ(f->SampleSize, size);
    }
    EXPECT_FALSE(OsziForm(3));
    // No 32-bit wrap: a huge count asks for a length no record has.
    EXPECT_EQ(OsziRecLen(*OsziForm(2), 0xFFFFFFFFu), 60ull + 0xFFFFFFFFull * 48ull);
    EXPECT_EQ(OsziSampleTime(40960, 0), 0);
    EXPECT_EQ(OsziSampleTime(40960, 1), 24414);
    EXPECT_EQ(OsziSampleTime(40960, 2), 48828);
    EXPECT_EQ(OsziSampleTime(40960, 4095), 99975586);
    float v = 0;
    const std::vector<uint8_t> three(3);
    EXPECT_FALSE(ReadRecFloat(three, 0, v));
    EXPECT_FALSE(ReadRecFloat(three, std::numeric_limits<uint64_t>::max(), v));
}

// ---------------------------------------------------------------------------------------------
// The window against the simulator

struct Visu : ::testing::Test {
    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novavisu"};
    std::vector<std::string> log;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFormVisu> f;

    void SetUp() override
    {
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
    }
    void TearDown() override
    {
        f.reset();
        // No message was left open (a refused stream command would show one).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w)) {
                ADD_FAILURE() << b->text().toStdString();
                delete b;
            }
        sim.reset();
        MvSetMainLoop(nullptr);
        loop.reset();
    }

    void Connect(uint32_t revision = 0x02020300)
    {
        sim = test::StartViewSim(tmp.s() + "device", revision);
        ASSERT_TRUE(sim);
        f = std::make_unique<TFormVisu>();
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        ASSERT_TRUE(test::ConnectView(*f, *sim, tmp.s() + "pc/", [&] { return f->PanelBack->isEnabled(); }));
    }
    QLineEdit* Edit(const char* name) const { return f->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    std::string Text(const char* name) const { return Edit(name)->text().toStdString(); }
    int Logged(const std::string& needle) const
    {
        int n = 0;
        for (const auto& l : log) n += l.find(needle) != std::string::npos;
        return n;
    }
    int Requests(uint8_t cmd, uint16_t ext) const
    {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == cmd && r.ExtCmd == ext;
        return n;
    }
    bool HasLua(const std::string& lua) const
    {
        for (const auto& l : sim->LuaCommands())
            if (l == lua) return true;
        return false;
    }
    // Hands the window a record as the unit would and lets it decode it.
    void Feed(const std::vector<uint8_t>& rec, uint32_t smplCnt = 0, uint32_t smplRate = 0)
    {
        TByteTransport& b = f->FComUnit->Bytes();
        b.FBytes = rec;
        b.SmplCnt = smplCnt;
        b.smplrte = smplRate;
        b.TS_Mess = tmStamp_t{1700000000, 0};
        f->UpdateGrid();
    }
    void SetVerNum(uint8_t ver)
    {
        TNovaFW fw = f->FComUnit->Rev();
        fw.VerNum = ver;
        f->FComUnit->SetRev(fw);
    }
};

TEST_F(Visu, ValuePanelShowsTheDevicesOneSecondValuesAndTheExampleRecord)
{
    Connect();
    EXPECT_TRUE(f->btnOsci->isVisible());
    EXPECT_TRUE(f->btnDisplay->isVisible());
    EXPECT_TRUE(!f->btnIR->isHidden() && f->btnIR->isChecked());
    EXPECT_FALSE(f->actMenuBack->isEnabled());
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Start"));

    QTest::mouseClick(f->btnPanel, Qt::LeftButton);
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmPanel);
    EXPECT_TRUE(f->actMenuBack->isEnabled());
    EXPECT_EQ(f->StrucInf().NovaDataObj, tc_t_1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("edtUL1").find(" V") != std::string::npos; }, 10000));
    // The simulator's system: about 230 V, 50 Hz, an inductive load, a residual current.
    EXPECT_NEAR(std::stod(Text("edtF")), 50.0, 0.05) << Text("edtF");
    EXPECT_NEAR(std::stod(Text("edtUL1")), 230.0, 3.0) << Text("edtUL1");
    EXPECT_NE(Text("edtU12").find(" V"), std::string::npos);
    EXPECT_NE(Text("edtPtotal").find(" kW"), std::string::npos) << Text("edtPtotal");
    EXPECT_EQ(Text("edtcosPH").substr(0, 5), "ind. ");
    EXPECT_NE(Text("edtIR"), "n.A.");
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Panel"));

    c_s_t_V2_2 r{};
    r.u.u1 = 230.4f;
    r.p.l1_p = 1500.0f;
    r.p.l2_p = 1000.0f;
    r.p.l1_cosphi = 0.9997f;
    r.p.l1_cosphi_y = 1.0f;
    r.p.l2_cosphi = 0.9997f;
    r.p.l2_cosphi_y = 0.0f;
    r.p.l3_cosphi = 0.8f;
    r.p.l3_cosphi_y = -1.0f;
    Feed(RecBytes(r));
    EXPECT_EQ(Text("edtUL1"), test::Shown("230.40 V"));
    EXPECT_EQ(Text("edtP1"), test::Shown("1.50 kW"));
    EXPECT_EQ(Text("edtP2"), test::Shown("1000.00 W"));
    EXPECT_EQ(Text("edtcosPHL1"), test::Shown("ind. 1.00 "));
    EXPECT_EQ(Text("edtcosPHL2"), test::Shown(" 1.00 "));
    EXPECT_EQ(Text("edtcosPHL3"), test::Shown("kap. 0.80 "));
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_PanelExample"));

    // Back: the start page, the stream stopped.
    f->actMenuBack->trigger();
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmStart);
    EXPECT_FALSE(f->actMenuBack->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->FComUnit->StreamRec().Active; }, 5000));
}

TEST_F(Visu, RecordsOfTheWrongLengthOrAnUnknownVersionAreDropped)
{
    Connect(0x02010200);
    ASSERT_EQ(f->FComUnit->Rev().VerNum, 1);
    EXPECT_TRUE(f->btnIR->isHidden());
    QTest::mouseClick(f->btnPanel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("edtUL1").find(" V") != std::string::npos; }, 10000));
    EXPECT_EQ(Text("edtIR"), "n.A.");  // the old layout has no residual current

    const std::string before = Text("edtUL1");
    std::vector<uint8_t> rec(2328, 0);
    Feed(rec);
    EXPECT_EQ(Logged("PANEL: 2328<>2320"), 1);
    EXPECT_EQ(Text("edtUL1"), before);

    // A record version above the known ones: one line, nothing decoded, even at a known length.
    SetVerNum(3);
    rec.resize(2328);
    Feed(rec);
    EXPECT_EQ(Logged("record version 3 unknown"), 1);
    EXPECT_EQ(Text("edtUL1"), before);
}

TEST_F(Visu, BinaryInputsJoinTheOneSecondStreamFromFirmware020102)
{
    for (auto [revision, binary] : {std::pair{0x020101FFu, false}, std::pair{0x02010200u, true}}) {
        SCOPED_TRACE(revision);
        Connect(revision);
        QTest::mouseClick(f->btnPanel, Qt::LeftButton);
        EXPECT_EQ(f->FComUnit->StreamRec().WithBinary, binary);
        EXPECT_EQ(f->grpBinary->isVisible(), binary);
        // Not a KE device: only inputs 1 and 2 are shown.
        EXPECT_TRUE(f->cirBI[1]->isVisible() == binary);
        EXPECT_FALSE(f->cirBI[2]->isVisible());
        if (binary) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return f->cirBI[0]->Fill() != 0xFF000000 && f->cirBI[7]->Fill() != 0xFF000000; }, 10000));
            for (TVisuCircle* c : f->cirBI)
                EXPECT_TRUE(c->Fill() == TFormVisu::CBinOn || c->Fill() == TFormVisu::CBinOff);
            EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_PanelBinary"));
        }
        f.reset();
        sim.reset();
    }
    // More states than lamps, and fewer states than the count says: nothing beyond either.
    Connect();
    f->SetBinary(nullptr, 20, std::vector<uint8_t>(3, 1));
    EXPECT_EQ(f->cirBI[2]->Fill(), TFormVisu::CBinOn);
    EXPECT_EQ(f->cirBI[3]->Fill(), 0xFF000000u);
}

// A stalled stream is restarted as the unit's timer does it: the window's data object comes
// back with the binary inputs beside it, and the values go on.
TEST_F(Visu, StreamRestartBringsBackTheValuesAndTheBinaryInputs)
{
    Connect();
    QTest::mouseClick(f->btnPanel, Qt::LeftButton);
    TComUnit& u = *f->FComUnit;
    ASSERT_TRUE(QTest::qWaitFor([&] { return u.StreamRec().BinaryHdl > 1; }, 10000));
    // each value block's second (binary blocks leave the value bytes as they were)
    std::set<uint32_t> valueSecs;
    int binaryBlocks = 0;
    const auto grid = u.UpdateGrid;
    u.UpdateGrid = [&, grid](TSender s) {
        const TBytes& b = u.Bytes().FBytes;
        uint32_t id = 0, soc = 0;
        if (ReadRec(TByteSpan(b), id) && id == CDataObj[tc_t_1] && ReadRec(TByteSpan(b), soc, 4)) valueSecs.insert(soc);
        grid(s);
    };
    const auto bin = u.BinInCB;
    u.BinInCB = [&, bin](TSender s, uint32_t n, const std::vector<uint8_t>& st) {
        ++binaryBlocks;
        bin(s, n, st);
    };
    EXPECT_EQ(u.StreamRec().ObjID, CDataObj[tc_t_1]);
    const int starts = Requests(4, 1);
    u.StreamErrorsSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(4, 1) == starts + 2; }, 10000)) << "value and binary stream";
    valueSecs.clear();
    binaryBlocks = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueSecs.size() >= 2 && binaryBlocks > 0; }, 10000))
        << valueSecs.size() << " value blocks, " << binaryBlocks << " binary blocks";
    EXPECT_EQ(u.StreamRec().ObjID, CDataObj[tc_t_1]);
    EXPECT_TRUE(u.StreamRec().WithBinary);
    EXPECT_GT(u.StreamRec().BinaryHdl, 1u);
    EXPECT_NE(u.StreamRec().ObjHdl, u.StreamRec().BinaryHdl);
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_PanelRestarted"));
}

// The window on a virtual clock against the simulator: the watchdog's seconds pass in no time.
struct VisuClock : ::testing::Test {
    TMvManualLoop loop;
    test::TempDir tmp{"novavisuclock"};
    std::vector<std::string> log;
    int restarts = 0;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFormVisu> f;

    void SetUp() override
    {
        test::TestApp();
        MvSetMainLoop(&loop);
    }
    void TearDown() override
    {
        Close();
        MvSetMainLoop(nullptr);
    }
    void Close()
    {
        if (f) f->PrepareShutdown();
        Pump([] { return false; }, 20);
        f.reset();
        sim.reset();
    }
    // Runs the loop and the application in 100 ms steps of virtual time.
    bool Pump(const std::function<bool()>& done, int steps = 300)
    {
        for (int i = 0; i < steps; ++i) {
            loop.RunPending();
            QCoreApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.Advance(100);
        }
        return done();
    }
    int Logged(const std::string& needle) const
    {
        int n = 0;
        for (const auto& l : log) n += l.find(needle) != std::string::npos;
        return n;
    }
    int Requests(uint8_t cmd, uint16_t ext) const
    {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == cmd && r.ExtCmd == ext;
        return n;
    }
    void Connect(uint32_t revision)
    {
        sim = test::StartViewSim(tmp.s() + "device", revision);
        ASSERT_TRUE(sim);
        f = std::make_unique<TFormVisu>(nullptr, &loop);
        f->OnLogCallBack = [this](TSender, const std::string& s) {
            log.push_back(s);
            restarts += s.find("Trying to restart Stream") != std::string::npos;
        };
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = tmp.s() + "pc/";
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, true, false, 0));
        ASSERT_TRUE(Pump([&] { return f->PanelBack->isEnabled(); }));
        f->resize(1200, 760);
        f->show();
    }
    std::string Text(const char* name) const
    {
        return f->findChild<QLineEdit*>(QString::fromLatin1(name))->text().toStdString();
    }
};

// A value block that stops inside its first 20 bytes, or never comes, leaves the unit no transfer
// to time: the window's watchdog gives the answer up and restarts the stream, and the values go on.
// On newer firmware the binary inputs' blocks keep coming beside the stalled value stream, as fast
// as the device answers: they keep neither the watchdog quiet nor the stalled values shown.
TEST_F(VisuClock, AValueBlockThatStallsOrNeverComesRestartsTheStreamBesideTheBinaryInputsToo)
{
    struct TCase {
        uint32_t Revision;
        size_t Cut;
    } cases[] = {{0x020101FF, 10}, {0x020101FF, 0}, {0x02020300, 0}};
    for (const TCase& c : cases) {
        const bool binary = c.Revision > 0x020101FF;
        SCOPED_TRACE(testing::Message() << (binary ? "with binary inputs" : "plain") << ", cut " << c.Cut);
        log.clear();
        Connect(c.Revision);
        QTest::mouseClick(f->btnPanel, Qt::LeftButton);
        TComUnit& u = *f->FComUnit;
        ASSERT_TRUE(Pump([&] {
            return u.StreamRec().ObjHdl > 1 && (!binary || u.StreamRec().BinaryHdl > 1) &&
                   Text("edtUL1").find(" V") != std::string::npos;
        }));
        EXPECT_TRUE(f->WatchdogRunning());
        // the blocks handed on from here, and those between the stall and the restart
        int valueBlocks = 0, valueWhileStalled = 0, binaryWhileStalled = 0;
        bool armed = false;
        const auto grid = u.UpdateGrid;
        u.UpdateGrid = [&, grid](TSender s) {
            const bool stalled = armed && restarts == 0;
            if (u.LastBlockBinary()) {
                binaryWhileStalled += stalled;
            } else {
                ++valueBlocks;
                valueWhileStalled += stalled;
            }
            grid(s);
        };
        restarts = 0;
        const int starts = Requests(4, 1);
        sim->CutNextValueBlock(c.Cut);
        // 3 s: the block the next request asks for has been cut off
        Pump([] { return false; }, 30);
        armed = true;
        const int before = valueBlocks;
        // 90 s of the device's time: the stream is restarted once and the values move on.
        Pump([] { return false; }, 900);
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(valueWhileStalled, 0);
        EXPECT_GE(valueBlocks - before, 20) << "value blocks after the stall";
        EXPECT_EQ(Requests(4, 1), starts + (binary ? 2 : 1)) << "one new start (and the binary inputs' with it)";
        EXPECT_EQ(Requests(4, 0xFFFF), binary ? 2 : 1) << "one stop";
        if (binary) {
            EXPECT_GT(binaryWhileStalled, 10) << "the binary inputs went on while the values stood";
            EXPECT_GT(u.StreamRec().BinaryHdl, 1u);
        }
        EXPECT_TRUE(test::SaveScreenshot(*f, QStringLiteral("Visu_PanelAfter%1Block%2")
                                                 .arg(c.Cut ? QStringLiteral("Stalled") : QStringLiteral("Missing"))
                                                 .arg(binary ? QStringLiteral("Binary") : QString())));
        // Back stops the watchdog with the stream.
        f->actMenuBack->trigger();
        EXPECT_FALSE(f->WatchdogRunning());
        Close();
    }
}

TEST_F(Visu, OscillogramAndSpectrumFromTheStream)
{
    Connect();
    f->ActOsci->trigger();
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmOszi);
    EXPECT_TRUE(f->LytColors->isVisible());
    TMvPaintBoxCrvTime* box = f->OsziBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->CrvNum(), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->MessCnt() == int(devsim::TDevSimValues::COsziSamples); }, 10000));
    EXPECT_FALSE(f->AutoScl());
    // 40960 samples a second.
    EXPECT_EQ(box->Samples().TS(1) - box->Samples().TS(0), 24414);
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Oszi"));

    // A span drawn with the mouse zooms in, and stays while new frames come.
    const int y = box->height() / 2;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() * 3 / 10, y));
    QTest::mouseMove(box, QPoint(box->width() * 6 / 10, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() * 6 / 10, y));
    ASSERT_TRUE(box->UserZoomed());
    const int32_t z1 = box->ZoomIdx1(), z2 = box->ZoomIdx2();
    EXPECT_GT(z1, 0);
    EXPECT_LT(z2, box->MessCnt() - 1);

    // 4096 samples at 40960 a second in the new layout.
    {
        const uint32_t n = 4096;
        std::vector<uint8_t> rec(60 + size_t(n) * 48, 0);
        for (uint32_t c = 0; c < n; ++c) {
            const float u1 = float(c);
            std::memcpy(rec.data() + 60 + size_t(c) * 48, &u1, 4);
        }
        Feed(rec, n, 40960);
        ASSERT_EQ(box->MessCnt(), int(n));
        EXPECT_EQ(box->ZoomIdx1(), z1);
        EXPECT_EQ(box->ZoomIdx2(), z2);
        EXPECT_EQ(box->ZoomTS1(), box->Samples().TS(size_t(z1)));
        EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_OsziZoomed"));
        // Drawn from right to left: all samples again.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() * 6 / 10, y));
        QTest::mouseMove(box, QPoint(box->width() * 3 / 10, y));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() * 3 / 10, y));
        EXPECT_FALSE(box->UserZoomed());
        EXPECT_EQ(box->ZoomIdx1(), 0);
        Feed(rec, n, 40960);
        EXPECT_EQ(box->ZoomIdx1(), 0);
        EXPECT_EQ(box->ZoomIdx2(), int32_t(n) - 1);
        const int64_t t0 = TMvTimeProgs::TStoLinear(tmStamp_t{1700000000, 0});
        EXPECT_EQ(box->Samples().TS(0) - t0, 0);
        EXPECT_EQ(box->Samples().TS(1) - t0, 24414);
        EXPECT_EQ(box->Samples().TS(2) - t0, 48828);
        EXPECT_EQ(box->Samples().Value(0, 7), 7.0f);
        // A record one byte short, a sample rate of 0: the box stays empty.
        rec.pop_back();
        Feed(rec, n, 40960);
        EXPECT_EQ(box->MessCnt(), 0);
        rec.push_back(0);
        Feed(rec, n, 0);
        EXPECT_EQ(box->MessCnt(), 0);
        EXPECT_EQ(Logged("OSZI: sample rate 0"), 1);
    }

    // Only U1 and I1 pressed: two curves; back, then the spectrum with the same channels.
    for (QPushButton* b : f->ColorButtons)
        if (b != f->ColorButtons[0] && b != f->ColorButtons[7]) b->click();
    EXPECT_EQ(box->CrvNum(), 2);
    EXPECT_EQ(f->OsziArrNumbers(), (std::vector<int32_t>{0, 7}));
    f->actMenuBack->trigger();
    EXPECT_FALSE(f->OsziBox());
    f->actFFT->trigger();
    EXPECT_FALSE(f->OsziBox());
    TMvPaintBoxCrvFFT* fft = f->FFTBox();
    ASSERT_TRUE(fft);
    EXPECT_EQ(fft->CrvNum(), 2);
    EXPECT_TRUE(f->lytTrackZoom->isVisible());
    EXPECT_EQ(f->txtZoomPerc->text(), QStringLiteral("0%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fft->HasSpectrum(); }, 10000));
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Spectrum"));
    // In this narrow window the connection text gives way to the zoom bar instead of lying under it.
    ASSERT_FALSE(f->lblCon->text().isEmpty());
    EXPECT_LE(f->lblCon->geometry().right(), f->lytTrackZoom->geometry().left()) << f->lblCon->text().toStdString();
    EXPECT_LE(f->lytTrackZoom->geometry().right(), f->StatBar->width());
    // The title's time is the device's, and says so: the status bar beside it tells the PC's.
    EXPECT_TRUE(QString::fromStdString(fft->ShownCaption()).endsWith(QString::fromUtf8(" Gerätezeit]"))) << fft->ShownCaption();
    // The zoom text follows the box and states the magnification applied (2 times a step).
    fft->FUpdateTrackBar(1);
    EXPECT_EQ(f->txtZoomPerc->text(), QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(1)));
    EXPECT_TRUE(f->txtZoomPerc->text().startsWith(QStringLiteral("-99")));
    fft->FUpdateTrackBar(20);
    EXPECT_EQ(f->txtZoomPerc->text(), QStringLiteral("+102300%"));
    EXPECT_EQ(f->tbZoom->value(), 20);
    // The user's own steps (a key on the bar, a click on "-" or "+") zoom and show their percentage.
    f->tbZoom->setFocus();
    QTest::keyClick(f->tbZoom, Qt::Key_Left);
    EXPECT_EQ(fft->ScaleVal(), 19);
    EXPECT_EQ(f->txtZoomPerc->text(), QStringLiteral("+51100%"));
    QTest::mouseClick(f->txtZoomNeg, Qt::LeftButton);
    QTest::mouseClick(f->txtZoomNeg, Qt::LeftButton);
    EXPECT_EQ(fft->ScaleVal(), 17);
    EXPECT_EQ(f->txtZoomPerc->text(), QStringLiteral("+12700%"));
    QTest::mouseClick(f->txtZoomPos, Qt::LeftButton);
    EXPECT_EQ(f->txtZoomPerc->text(), QStringLiteral("+25500%"));
    for (int step = 1; step <= 20; ++step) {  // every step's text stands whole
        const QString text = QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(step));
        EXPECT_GE(f->txtZoomPerc->contentsRect().width(), f->txtZoomPerc->fontMetrics().horizontalAdvance(text))
            << text.toStdString();
    }
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_SpectrumZoomed"));
}

TEST_F(Visu, HarmonicsBandsPhasorsAndLoadFlowFromTheStream)
{
    Connect();
    struct Case {
        QAction* TFormVisu::*Act;
        const char* Shot;
    };
    for (const Case& c : {Case{&TFormVisu::ActHrmULE, "Visu_HrmULE"}, Case{&TFormVisu::ActIHrmIL, "Visu_IHrmIL"},
                          Case{&TFormVisu::ActFrqBandULL, "Visu_FrqBandULL"}}) {
        SCOPED_TRACE(c.Shot);
        ((*f).*c.Act)->trigger();
        TMvPaintBoxHarm* box = f->HrmBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->NovaDisp(), f->StrucInf().NovaDisp);
        // The record's time stamp comes with its values.
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->TSStart().soc != 0; }, 10000));
        EXPECT_GT(box->HrmMaxScl(), 0.0f);
        if (box->NovaDisp() == sdHrmULE) {
            // The info box starts at the fundamental: the line-to-earth voltage in volts.
            const std::string info = box->InfoText();
            const size_t at = info.find("U1E=");
            ASSERT_NE(at, std::string::npos) << info;
            EXPECT_NEAR(std::stod(info.substr(at + 4)), 230, 5) << info;
            EXPECT_NE(info.find(" V\r\n", at), std::string::npos) << info;
        }
        std::vector<std::string> sl;
        EXPECT_TRUE(box->CopyToClip(sl));
        EXPECT_TRUE(test::SaveScreenshot(*f, c.Shot));
        f->actMenuBack->trigger();
        EXPECT_FALSE(f->HrmBox());
    }

    f->ActVector->trigger();
    TMvPaintBoxVecDiag* vec = f->VectBox();
    ASSERT_TRUE(vec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vec->MagAngle(vpU1E).Magn > 200; }, 10000));
    EXPECT_NEAR(vec->MagAngle(vpU2E).Angle, -120.3, 0.01);
    EXPECT_GT(vec->MagAngle(vpI1).Magn, 5.0f);
    EXPECT_EQ(vec->MagAngle(vpI0).Magn, 0.0f);  // the neutral current's phasor is never set
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Vector"));
    f->actMenuBack->trigger();

    f->ActLoadFlow->trigger();
    TMvPaintBoxLoadFlow* lf = f->LoadBox();
    ASSERT_TRUE(lf);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lf->BasicAngle()[0] > 10; }, 10000));
    EXPECT_NEAR(lf->BasicAngle()[0], 18.0, 4.5);
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_LoadFlow"));

    // A display action while another display is shown does nothing.
    f->ActPanel->trigger();
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmZeiger);
}

TEST_F(Visu, DeviceDisplayLoopsAndItsKeysSendLua)
{
    Connect();
    // On the start page the arrow keys do nothing.
    int key = Qt::Key_Left;
    QChar ch;
    f->NewOnKeyDown(f.get(), key, ch, {});
    QTest::mouseClick(f->btnDisplay, Qt::LeftButton);
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmDisp);
    EXPECT_TRUE(f->DisplayActive());
    // One request, its answer, half a second, the next request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(5, 33) >= 3; }, 10000));
    // The simulator sends no picture of its display: the field says so instead of staying black.
    EXPECT_EQ(f->imgDisp->text().toStdString(), SVisuNoDisplay);

    QTest::mouseClick(f->rctnglLeft, Qt::LeftButton);
    EXPECT_EQ(f->LabSBar->text().toStdString(), "Taste ◀ an das Gerät gesendet");
    for (int k : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) {
        key = k;
        f->NewOnKeyDown(f.get(), key, ch, {});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->LuaCommands().size() >= 6; }, 10000));
    for (const char* lua : {"gpio.keyLeft()", "gpio.keyUp()", "gpio.keyRight()", "gpio.keyDown()", "gpio.keyEnter()"})
        EXPECT_TRUE(HasLua(lua)) << lua;
    int lefts = 0;
    for (const auto& l : sim->LuaCommands()) lefts += l == "gpio.keyLeft()";
    EXPECT_EQ(lefts, 1);
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Display"));

    f->actMenuBack->trigger();
    EXPECT_FALSE(f->DisplayActive());
    EXPECT_EQ(f->TabCtrlStream->currentWidget(), f->TabItmStart);

    QTest::mouseClick(f->btnTrigger, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasLua("mv.triggerRec()"); }, 10000));
    // The device's answer is told in the status bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->LabSBar->text().startsWith(QString::fromUtf8("Software Trigger ausgelöst")); },
                                10000))
        << f->LabSBar->text().toStdString();
    EXPECT_TRUE(f->LabSBar->text().endsWith(QStringLiteral(" PC-Zeit)"))) << f->LabSBar->text().toStdString();
    EXPECT_TRUE(test::SaveScreenshot(*f, "Visu_Trigger"));
    // A refusal is a message with the device's words.
    f->TriggerAnswered(false, "not allowed\n");
    EXPECT_TRUE(f->LabSBar->text().startsWith(QStringLiteral("Software Trigger abgelehnt")));
    EXPECT_EQ(test::AnswerMessageBox("OK"), "Das Gerät hat den Software Trigger abgelehnt:\r\n\r\nnot allowed");
}

} // namespace visutest
