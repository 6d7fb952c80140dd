// The device window base: connection set-up against the simulator, the commands it sends, the
// routing of answers, dialogs from other threads, the transfer bar and the window's life cycle.
#include "NovaBasic.h"

#include "DevSim.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvPeerProcess.h"
#include "MvQtText.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <thread>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// A derived window that records what reaches its virtual operations.
class TProbeForm : public TFormBasic {
public:
    using TFormBasic::TFormBasic;
    int ConnEstCalls = 0;
    bool ConnEstFlag = false;
    std::vector<std::string> RecList;
    int RecListCalls = 0;
    std::vector<std::string> ParaFiles;
    int ColourUpdates = 0;

    void ConnEst(TSender s, bool c) override
    {
        TFormBasic::ConnEst(s, c);
        ++ConnEstCalls;
        ConnEstFlag = c;
    }
    void RecOverView(const std::vector<std::string>& l) override
    {
        RecList = l;
        ++RecListCalls;
    }
    void ParaToTable(const std::string& fn) override { ParaFiles.push_back(fn); }
    void UpdateMIColor() override { ++ColourUpdates; }
};

struct Logged {
    std::vector<std::string> Lines;
    bool Has(const std::string& needle) const
    {
        for (const auto& l : Lines)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    int Count(const std::string& needle) const
    {
        int n = 0;
        for (const auto& l : Lines) n += l.find(needle) != std::string::npos;
        return n;
    }
};

struct Ends {
    int Calls = 0;
    bool Success = false, Auth = false;
};

struct NovaBasic : ::testing::Test {
    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novabasic"};
    Logged log;

    void SetUp() override
    {
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        MvSetMainLoop(nullptr);
        loop.reset();
    }

    std::unique_ptr<TProbeForm> NewForm(Ends* ends = nullptr)
    {
        auto f = std::make_unique<TProbeForm>();
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.Lines.push_back(s); };
        if (ends)
            f->ConnectThreadEnd = [ends](TSender, bool ok, bool auth) {
                ++ends->Calls;
                ends->Success = ok;
                ends->Auth = auth;
            };
        return f;
    }

    // The simulator serving the files below tmp/device; empty when it cannot start.
    std::unique_ptr<devsim::TDevSim> DeviceSim()
    {
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / "device").string();
        auto sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        if (!sim->Start(err)) {
            ADD_FAILURE() << err;
            sim.reset();
        }
        return sim;
    }

    // A window with an offline TCP unit: commands pass the connection test without a device.
    std::unique_ptr<TProbeForm> OfflineForm()
    {
        auto f = NewForm();
        f->SetComUnit(false, false, ipverV4);
        f->SetTCPCommUnit("", 5040, false, false, false, true, false, 0);
        return f;
    }
};

QMessageBox* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

int OpenBoxes()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) ++n;
    return n;
}

void Click(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

TEST_F(NovaBasic, TcpWindowConnectsToTheSimulator)
{
    test::PutFile(tmp.dir / "device/Recorder/b-2.bin", std::string(100, 'b'));
    test::PutFile(tmp.dir / "device/Recorder/A-1.bin", std::string(50, 'a'));
    auto sim = DeviceSim();
    ASSERT_TRUE(sim);

    Ends ends;
    auto f = NewForm(&ends);
    std::vector<uint32_t> versions;
    std::vector<bool> estCB;
    std::vector<std::string> work;
    f->XMLVersionCallback = [&](TSender, uint32_t v) { versions.push_back(v); };
    f->ConnEstCB = [&](bool c) { estCB.push_back(c); };
    f->WorkCallback = [&](TSender, const std::string&, bool start, bool clear) {
        work.push_back(start ? "start" : clear ? "clear" : "end");
    };
    f->SetUserVer("MorvaneLite test, tester");
    f->SetComUnit(false, false, ipverV4);
    f->FComUnit->DataDir = tmp.s() + "pc/";
    f->FComUnit->SetMessDBVersion(7);
    f->SetFrmCaption("Gerät");
    EXPECT_FALSE(f->PanelBack->isEnabled());
    ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, true, false, 0));

    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0 && f->ConnEstCalls > 0; }, 10000));
    EXPECT_EQ(ends.Calls, 1);
    EXPECT_TRUE(ends.Success);
    EXPECT_FALSE(ends.Auth);
    EXPECT_TRUE(f->ConnEstFlag);
    EXPECT_TRUE(f->PanelBack->isEnabled());
    EXPECT_FALSE(f->AniIndi->isEnabled());
    EXPECT_EQ(versions, std::vector<uint32_t>{7});
    EXPECT_EQ(estCB, std::vector<bool>{true});
    EXPECT_FALSE(f->imgSecure->pixmap().isNull());
    EXPECT_TRUE(f->lblCon->text().contains("127.0.0.1")) << f->lblCon->text().toStdString();
    EXPECT_TRUE(log.Has("Nova: DoConnect"));
    for (const auto& l : log.Lines) EXPECT_EQ(l.rfind("Nova: ", 0), 0u) << l;
    EXPECT_TRUE(f->windowTitle().startsWith("Gerät - V"));

    // Answers of the device reach the virtual operations; commands reach the device.
    f->RecUebClick(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->RecListCalls > 0; }, 5000));
    ASSERT_EQ(f->RecList.size(), 2u);
    EXPECT_NE(f->RecList[0].find("A-1.bin"), std::string::npos);
    EXPECT_NE(f->RecList[1].find("b-2.bin"), std::string::npos);
    f->ControlDevice(nullptr, BtnTop);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& c : sim->LuaCommands())
            if (c == "gpio.keyUp()") return true;
        return false;
    }, 5000));

    f->resize(875, 300);
    f->show();
    test::SettleWindows(50);
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaBasic_connected"));

    f->PrepareShutdown();
    EXPECT_FALSE(f->FComUnit->RequestClose);
}

TEST_F(NovaBasic, LostTcpLinkIsConnectedAgainOnAWorkerAndTheCommandIsAnswered)
{
    test::PutFile(tmp.dir / "device/Recorder/A-1.bin", std::string(50, 'a'));
    auto sim = DeviceSim();
    ASSERT_TRUE(sim);
    Ends ends;
    auto f = NewForm(&ends);
    f->SetComUnit(false, false, ipverV4);
    f->FComUnit->DataDir = tmp.s() + "pc/";
    ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, true, false, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0 && f->ConnEstCalls > 0; }, 10000));

    for (int round = 1; round <= 2; ++round) {
        sim->DropConnections();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->FComUnit->IsConnected(); }, 5000)) << round;
        // The click returns at once; the reconnect runs on a worker, the list follows the new session.
        f->RecUebClick(nullptr);
        EXPECT_TRUE(f->Connecting()) << round;
        EXPECT_TRUE(log.Has("Nova: Connecting"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->RecListCalls == round; }, 10000)) << round;
        ASSERT_EQ(f->RecList.size(), 1u);
        EXPECT_TRUE(f->ConnEstFlag);
    }
    EXPECT_EQ(f->ConnEstCalls, 3);
    // Each session puts the device's folder below the window's one, not below the last session's.
    EXPECT_EQ(f->FComUnit->DataDir, tmp.s() + "pc/" + std::to_string(sim->Config().SerialNr) + "/");
    EXPECT_EQ(ends.Calls, 1);  // reconnects are not first connects: the main program hears nothing
    EXPECT_FALSE(log.Has("EXCEPT_"));
    f->PrepareShutdown();
}

TEST_F(NovaBasic, RefusedTcpConnectionEndsOnceWithFailure)
{
    // A port that nobody listens on.
    devsim::TDevSim sim(devsim::TDevSimConfig{});
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    const uint16_t port = sim.Port();
    sim.Stop();

    Ends ends;
    auto f = NewForm(&ends);
    f->SetComUnit(false, false, ipverV4);
    f->SetTCPCommUnit("127.0.0.1", port, false, true, false, true, false, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0; }, 15000));
    test::SettleWindows(50);
    EXPECT_EQ(ends.Calls, 1);
    EXPECT_FALSE(ends.Success);
    EXPECT_FALSE(ends.Auth);
    EXPECT_TRUE(log.Has("Nova: Connect Error"));
    EXPECT_EQ(f->ConnEstCalls, 0);
    EXPECT_FALSE(f->PanelBack->isEnabled());
}

TEST_F(NovaBasic, WithoutConnectNoThreadRunsAndWorkEnds)
{
    Ends ends;
    auto f = NewForm(&ends);
    int ended = 0;
    f->WorkCallback = [&](TSender, const std::string&, bool start, bool clear) { ended += !start && !clear; };
    f->SetComUnit(false, false, ipverV4);
    f->SetTCPCommUnit("10.0.0.1", 5040, false, false, false, true, false, 0);
    test::SettleWindows(50);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ends.Calls, 0);
    EXPECT_FALSE(f->Connecting());
}

// A serial window on one end of a socat pseudo-terminal pair; `other` is the far end.
struct SerialWindow {
    std::unique_ptr<test::TPeerProcess> socat;
    std::string port;
    bool Start(const test::TempDir& tmp, const std::string& other)
    {
        port = tmp / "ttyNova";
        socat = std::make_unique<test::TPeerProcess>(
            std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + port, other}, tmp / "socat.log");
        return QTest::qWaitFor([&] { return fs::exists(port); }, 5000);
    }
};

TEST_F(NovaBasic, SerialWindowConnectsWhenTheDeviceAnswers)
{
    devsim::TDevSim sim(devsim::TDevSimConfig{});
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    SerialWindow line;
    ASSERT_TRUE(line.Start(tmp, "tcp:127.0.0.1:" + std::to_string(sim.Port())));

    Ends ends;
    auto f = NewForm(&ends);
    f->SetComUnit(true, false, ipverV4);
    ASSERT_NE(f->FRSComUnit, nullptr);
    EXPECT_EQ(f->FComUnit, f->FRSComUnit.get());
    f->FRSComUnit->SetComPortPath(line.port);
    f->SetSerialComUnit(0, true, false, true, false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0; }, 8000));
    EXPECT_TRUE(ends.Success);
    EXPECT_FALSE(ends.Auth);
    EXPECT_TRUE(log.Has("CCC_SESSION_STR_ADV"));
    EXPECT_TRUE(f->CheckConnection());
}

// A serial link cannot be closed to stop a file on its way (the port and the device's session
// stay): a cancel says that the file must still arrive and about how long (what is left of it at
// the port's 960 bytes a second), drops it when it comes, and the link serves the next request.
TEST_F(NovaBasic, ACancelOnASerialLinkTellsHowLongTheFileOnItsWayStillTakesAndTheLinkServesOn)
{
    const std::string name = "sync/1s-21001234-1700000600-002.log";
    test::PutFile(tmp.dir / "device" / "Recorder" / name, std::string(24000, 'r'));
    test::PutFile(tmp.dir / "device" / "Recorder" / "sync" / "1s-21001234-1700000000-001.log", "other");
    devsim::TDevSimConfig cfg;
    cfg.Folder = (tmp.dir / "device").string();
    cfg.FileBytesPerSecond = 4000;  // 6 s for the file
    devsim::TDevSim sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    SerialWindow line;
    ASSERT_TRUE(line.Start(tmp, "tcp:127.0.0.1:" + std::to_string(sim.Port())));
    Ends ends;
    auto f = NewForm(&ends);
    f->SetComUnit(true, false, ipverV4);
    f->FRSComUnit->SetComPortPath(line.port);
    f->SetSerialComUnit(0, true, false, true, false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0; }, 8000));
    ASSERT_TRUE(ends.Success);
    const fs::path pc = tmp.dir / "pc";
    fs::create_directories(pc);
    f->FComUnit->RecDir = pc.string() + "/";
    f->StartWork("Anfordern");
    f->RecClick(nullptr, name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->WorkCnt() > 0 && f->BarValue() > 2000; }, 8000)) << "the file never came";
    ASSERT_TRUE(f->TransferRunning());
    f->CancelTransfer();
    const std::string told = FromQ(f->LabSBar->text());
    const auto logged = [&] {
        std::string all;
        for (const auto& l : log.Lines) all += l + "\n";
        return all;
    };
    EXPECT_NE(told.find("muss über die serielle Verbindung noch ankommen: noch etwa "), std::string::npos)
        << "[" << told << "]\n" << logged();
    EXPECT_NE(told.find(" bei 960 Byte/s). Danach ist die Verbindung wieder frei."), std::string::npos) << told;
    // about what is left: at most the whole file at 960 bytes a second, at least a second
    const size_t at = told.find("noch etwa ");
    const int secs = at == std::string::npos ? 0 : std::atoi(told.c_str() + at + 10);
    EXPECT_GE(secs, 1) << told;
    EXPECT_LE(secs, 24000 / 960 + 1) << told;
    EXPECT_FALSE(f->TransferRunning()) << "still waited for";
    // The file arrives and is dropped; the list asked for next comes behind it.
    f->RecUebClick(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->RecListCalls > 0; }, 20000));
    EXPECT_EQ(f->RecList.size(), 2u);
    // and the word that it is still on its way has gone with it, its tooltip too
    EXPECT_EQ(FromQ(f->LabSBar->text()), "");
    EXPECT_EQ(FromQ(f->LabSBar->toolTip()).find("noch ankommen"), std::string::npos) << FromQ(f->LabSBar->toolTip());
    std::vector<std::string> stored;
    for (const auto& e : fs::recursive_directory_iterator(pc)) stored.push_back(e.path().string());
    EXPECT_TRUE(stored.empty()) << stored.front();
}

TEST_F(NovaBasic, SilentSerialDeviceIsDisconnectedAndReported)
{
    SerialWindow line;
    ASSERT_TRUE(line.Start(tmp, "pty,raw,echo=0,link=" + (tmp / "ttyNobody")));
    Ends ends;
    auto f = NewForm(&ends);
    f->SetComUnit(true, false, ipverV4);
    f->FRSComUnit->SetComPortPath(line.port);
    f->SetSerialComUnit(0, true, false, true, false, false);
    QTest::qWait(4000);
    EXPECT_EQ(ends.Calls, 0);  // 2 s to the session step, 0.5 s, then up to 3 s of waiting
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.Calls > 0; }, 5000));
    EXPECT_FALSE(ends.Success);
    EXPECT_FALSE(ends.Auth);
    EXPECT_TRUE(log.Has("Do Disconnect"));
    EXPECT_FALSE(f->FRSComUnit->IsConnected());
}

TEST_F(NovaBasic, ConnEstFalseDisablesThePanelAndStillReports)
{
    auto f = OfflineForm();
    std::vector<bool> est;
    int versions = 0;
    f->ConnEstCB = [&](bool c) { est.push_back(c); };
    f->XMLVersionCallback = [&](TSender, uint32_t) { ++versions; };
    f->ConnEst(nullptr, true);
    EXPECT_TRUE(f->PanelBack->isEnabled());
    f->ConnEst(nullptr, false);
    EXPECT_FALSE(f->PanelBack->isEnabled());
    EXPECT_EQ(est, (std::vector<bool>{true, false}));
    EXPECT_EQ(versions, 2);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(NovaBasic, CommandsCarryTheirNumbers)
{
    auto f = OfflineForm();
    EXPECT_TRUE(f->CheckConnection());
    struct Case {
        std::function<void(TFormBasic&)> Op;
        std::string Logged;
    };
    const std::vector<Case> cases = {
        {[](TFormBasic& w) { w.RecUebClick(nullptr); }, "CCC_READOUT_REC_LS CMD: 5 Priv: 0 ExtCmd: 0"},
        {[](TFormBasic& w) { w.RecClick(nullptr, "r"); }, "CCC_READOUT_REC_RD CMD: 5 Priv: 0 ExtCmd: 1"},
        {[](TFormBasic& w) { w.RecClick(nullptr, "r", 0); }, "CCC_READOUT_REC_RD CMD: 5 Priv: 0 ExtCmd: 1 Pos: 0"},
        {[](TFormBasic& w) { w.RecDel(nullptr, "r"); }, "CCC_READOUT_REC_RM CMD: 5 Priv: 0 ExtCmd: 2"},
        {[](TFormBasic& w) { w.RecDelAll(nullptr); }, "CCC_READOUT_REC_RMALL CMD: 5 Priv: 0 ExtCmd: 3"},
        {[](TFormBasic& w) { w.EvtUebClick(nullptr); }, "CCC_READOUT_EVT_LS CMD: 5 Priv: 0 ExtCmd: 10"},
        {[](TFormBasic& w) { w.EvtClick(nullptr, "e"); }, "CCC_READOUT_EVT_RD CMD: 5 Priv: 0 ExtCmd: 11"},
        {[](TFormBasic& w) { w.EvtClick(nullptr, "e", 77); }, "CCC_READOUT_EVT_RD CMD: 5 Priv: 0 ExtCmd: 11 Pos: 77"},
        {[](TFormBasic& w) { w.EvtDel(nullptr, "e"); }, "CCC_READOUT_EVT_RM CMD: 5 Priv: 0 ExtCmd: 12"},
        {[](TFormBasic& w) { w.EvtDelAll(nullptr); }, "CCC_READOUT_EVT_RMALL CMD: 5 Priv: 0 ExtCmd: 13"},
        {[](TFormBasic& w) { w.GetNewDisplayImage(nullptr); }, "CCC_READOUT_DISP_RD CMD: 5 Priv: 0 ExtCmd: 21"},
        {[](TFormBasic& w) { w.GetPara(nullptr); }, "CCC_SETUP_RD_ALL CMD: 3 Priv: 0 ExtCmd: 1"},
        {[](TFormBasic& w) { w.StartStream(nullptr, tc_osc_dta_t); },
         "CCC_STREAM_START CMD: 4 Priv: 0 ExtCmd: 1 ID: 150994943"},
        {[](TFormBasic& w) { w.StartStream(nullptr, tc_mvInputHdl_stream_t); },
         "CCC_STREAM_START CMD: 4 Priv: 0 ExtCmd: 1 ID: 10000000"},
        {[](TFormBasic& w) { w.ControlDevice(nullptr, BtnEnter); }, "CCC_LUA_COMMAND CMD: 6 Priv: 1 ExtCmd: 0"},
    };
    for (const auto& c : cases) {
        log.Lines.clear();
        c.Op(*f);
        EXPECT_EQ(log.Count("Liste -> Kommando hinzugefügt: "), 1) << c.Logged;
        EXPECT_TRUE(log.Has("Liste -> Kommando hinzugefügt: " + c.Logged)) << c.Logged;
    }
    const std::vector<std::string> keys = {"gpio.keyLeft()", "gpio.keyRight()", "gpio.keyUp()", "gpio.keyDown()",
                                           "gpio.keyEnter()"};
    for (int b = 0; b < 5; ++b) EXPECT_EQ(TFormBasic::ControlDeviceLua(static_cast<TBtnControlDevice>(b)), keys[b]);
}

TEST_F(NovaBasic, StopStreamOnlyWhileConnectedAndOnce)
{
    auto f = OfflineForm();
    f->StartStream(nullptr, tc_t_1);
    EXPECT_TRUE(f->StreamRunning());
    log.Lines.clear();
    f->StopStream(nullptr);  // the offline unit is not connected: nothing, the flag stays
    EXPECT_TRUE(f->StreamRunning());
    EXPECT_FALSE(log.Has("CCC_STREAM_STOP"));
}

TEST_F(NovaBasic, CommandsAreDroppedSilentlyWithoutConnection)
{
    auto bare = NewForm();
    bare->RecUebClick(nullptr);  // no unit at all
    EXPECT_FALSE(log.Has("Liste"));

    // A device that cannot be reached: one reconnect attempt, then the command is dropped.
    devsim::TDevSim sim(devsim::TDevSimConfig{});
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    const uint16_t port = sim.Port();
    sim.Stop();
    auto f = NewForm();
    f->SetComUnit(false, false, ipverV4);
    f->SetTCPCommUnit("127.0.0.1", port, false, false, false, true, false, 0);
    log.Lines.clear();
    f->RecUebClick(nullptr);
    EXPECT_TRUE(log.Has("Nova: Connecting"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Connecting(); }, 15000));
    test::SettleWindows(50);
    EXPECT_TRUE(log.Has("Nova: EXCEPT_Cannot connect"));
    EXPECT_FALSE(log.Has("Liste"));
    EXPECT_EQ(OpenBoxes(), 0);
}

TEST_F(NovaBasic, SetupListAsksForTheUserManagementNode)
{
    auto f = OfflineForm();
    const fs::path fn = tmp.dir / "list.xml";
    test::PutFile(fn, "<root><system><node name=\"mvStation\"><node name=\"apps\"><x name=\"mvAppl\"/></node></node>"
            "</system></root>");
    log.Lines.clear();
    f->CallBackXML(nullptr, fn.string(), 0);
    EXPECT_TRUE(log.Has("Liste -> Kommando hinzugefügt: CCC_SETUP_RD_ONE CMD: 3 Priv: 0 ExtCmd: 2"));
    ASSERT_FALSE(f->FComUnit->SendList().empty());
    EXPECT_EQ(f->FComUnit->SendList().back().txt, "mvStation/apps/usrMan");

    // Without a "system" ancestor or without an application node: nothing is asked.
    for (const char* xml : {"<root><a name=\"x\"><b name=\"mvAppl\"/></a></root>", "<system><a name=\"q\"/></system>"}) {
        test::PutFile(fn, xml);
        log.Lines.clear();
        f->CallBackXML(nullptr, fn.string(), 0);
        EXPECT_FALSE(log.Has("CCC_SETUP_RD_ONE")) << xml;
    }
    f->CallBackXML(nullptr, "para.xml", 1);
    EXPECT_EQ(f->ParaFiles, std::vector<std::string>{"para.xml"});
}

TEST_F(NovaBasic, ListsAreReadAsTextAndSorted)
{
    auto f = OfflineForm();
    // a listing is read on a thread of its own and shown on the loop
    auto list = [&f](const std::string& text) {
        const int before = f->RecListCalls;
        f->FileRecOverView(nullptr, std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->RecListCalls > before; }, 10000));
        return f->RecList;
    };
    EXPECT_TRUE(list({}).empty());
    EXPECT_EQ(f->RecListCalls, 1);
    // 0xC4 is Ä in Windows-1252
    EXPECT_EQ(list("b;1;2\r\n\xC4rger;1;2\nA;1;2\r"), (std::vector<std::string>{"A;1;2", "b;1;2", "Ärger;1;2"}));
    EXPECT_EQ(list(std::string("\xFF\xFE", 2) + std::string("z\0\n\0Y\0", 6)), (std::vector<std::string>{"Y", "z"}));
    EXPECT_EQ(list("c\rb\r\na\n\rd"), (std::vector<std::string>{"", "a", "b", "c", "d"}));
    // case folded before comparing ("[" and "_" lie between the capitals and the small letters),
    // names equal but for case keep their order, a letter beyond ASCII by its Unicode order
    EXPECT_EQ(list("ba;1\nb_x;1\n\xC4;1\nB[;1\n\xE4\x32;1\na;1\nA;1\n"),
              (std::vector<std::string>{"a;1", "A;1", "B[;1", "b_x;1", "ba;1", "\u00e42;1", "\u00c4;1"}));
    // names alike in their first 16 bytes are ordered by the rest the same way, a letter beyond
    // ASCII there too
    EXPECT_EQ(list("sync/10min-0001-b;1\nsync/10min-0001-A;1\nsync/10min-0001-a;1\nsync/10min-0001;1\n"
                   "sync/10min-0001-\xC4;1\nsync/10min-0001-_;1\nsync/10min-0000-z;1\nSYNC/10MIN-0001-B;1\n"
                   "sync/10min-0001\n"),
              (std::vector<std::string>{"sync/10min-0000-z;1", "sync/10min-0001", "sync/10min-0001-_;1",
                                        "sync/10min-0001-A;1", "sync/10min-0001-a;1", "sync/10min-0001-b;1",
                                        "SYNC/10MIN-0001-B;1", "sync/10min-0001-\u00c4;1", "sync/10min-0001;1"}));
    // names alike but for case keep the listing's order also in a list long enough that the sort
    // moves lines across it (a short one is sorted by insertion, which keeps ties anyway)
    {
        const std::string names[3] = {"rec/osc-1-1700000000;1;2", "sync/10min-0000001-1700000000-0.bin;1;2", "zzzzzz"};
        std::string text;
        std::vector<std::string> alike[3];
        for (unsigned i = 0; i < 3000; ++i) {
            std::string line = names[(i * 7) % 3];
            // one of 64 spellings: the letters among the first six bytes that the bits name are capitals
            for (size_t c = 0; c < 6; ++c)
                if ((((i * 37) >> c) & 1u) != 0 && std::islower(static_cast<unsigned char>(line[c])))
                    line[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[c])));
            text += line + "\n";
            alike[(i * 7) % 3].push_back(line);
        }
        std::vector<std::string> want;
        for (const auto& a : alike) want.insert(want.end(), a.begin(), a.end());
        EXPECT_EQ(list(text), want);
    }
    // a newer listing replaces one still being read: only the newer one is shown
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "sync/10min-" + std::to_string(i) + "-1-0.bin;1;2\n";
    const int before = f->RecListCalls;
    f->FileRecOverView(nullptr, std::vector<uint8_t>(big.begin(), big.end()));
    EXPECT_EQ(list("x;1\n"), std::vector<std::string>{"x;1"});
    QCoreApplication::processEvents();
    EXPECT_EQ(f->RecListCalls, before + 1);
    // a window that goes while a listing is read waits for the thread and shows nothing
    f->FileRecOverView(nullptr, std::vector<uint8_t>(big.begin(), big.end()));
    f.reset();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Dialogs and logging

TEST_F(NovaBasic, MessageFromAWorkerIsStarredLoggedAndCounted)
{
    auto f = NewForm();
    std::vector<bool> counter;
    f->CntDlgBoxes = [&](bool up) { counter.push_back(up); };
    TModalResult got = mrNone;
    std::thread worker([&] {
        f->DisplayMessage("Achtung", mtWarning, [&](TSender, TModalResult r) { got = r; }, mbOK, mbOK);
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 5000));
    QMessageBox* box = OpenBox();
    EXPECT_EQ(box->text(), "Achtung*");
    EXPECT_EQ(log.Lines, std::vector<std::string>{"Nova: Show Message*: Achtung*"});
    EXPECT_EQ(counter, std::vector<bool>{true});
    Click(box, "OK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return got != mrNone; }, 2000));
    EXPECT_EQ(got, mrOk);
    EXPECT_EQ(counter, (std::vector<bool>{true, false}));

    // On the user-interface thread: no star, the dialog opens after the current event.
    log.Lines.clear();
    f->DisplayMessage("Hallo", mtInformation, nullptr, mbOK, mbOK);
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_EQ(log.Lines, std::vector<std::string>{"Nova: Show Message: Hallo"});
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 2000));
    EXPECT_EQ(OpenBox()->text(), "Hallo");
    Click(OpenBox(), "OK");
}

TEST_F(NovaBasic, ConnectionMessageNamesTheDeviceAndResetAsksFirst)
{
    auto f = OfflineForm();
    f->ColArr[0] = 0xFF123456;
    f->MenuItemResetColsClick(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 2000));
    QMessageBox* box = OpenBox();
    // A question keeps its own mark: no colon after it.
    EXPECT_TRUE(box->text().startsWith("Wollen sie die Farben wirklich auf die Standardwerte zurücksetzen?\r\n\r\n"))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(" 5040 - ")) << box->text().toStdString();
    Click(box, "Nein");
    test::SettleWindows(20);
    EXPECT_EQ(f->ColArr[0], 0xFF123456u);
    EXPECT_EQ(f->ColourUpdates, 0);
    f->ResetColCB(nullptr, mrYes);
    EXPECT_EQ(f->ColArr, TColArr);
    EXPECT_EQ(f->ColourUpdates, 1);
    // The colon leads to the device's line; after a sentence's own mark it would stand stray.
    for (const auto& [text, head] : std::vector<std::pair<std::string, QString>>{
             {"Update abgeschlossen!", QString::fromUtf8("Update abgeschlossen!\r\n\r\n")},
             {"Fertig.", QStringLiteral("Fertig.\r\n\r\n")},
             {"Übertragung abgeschlossen", QString::fromUtf8("Übertragung abgeschlossen:\r\n\r\n")},
             // below a message, the device's own words: the colon would end them
             {"Nicht erfolgreich!\nDas Gerät meldet: image refused",
              QString::fromUtf8("Nicht erfolgreich!\nDas Gerät meldet: image refused\r\n\r\n")}}) {
        f->DisplayConnMessage(text, mtInformation, nullptr, mbOK, mbOK);
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 2000));
        EXPECT_TRUE(OpenBox()->text().startsWith(head)) << OpenBox()->text().toStdString();
        Click(OpenBox(), "OK");
        test::SettleWindows(20);
    }

    // Without a unit nothing is shown.
    auto bare = NewForm();
    bare->DisplayConnMessage("x", mtError, nullptr, mbOK, mbOK);
    test::SettleWindows(20);
    EXPECT_EQ(OpenBoxes(), 0);
}

// ---------------------------------------------------------------------------------------------
// Progress

TEST_F(NovaBasic, TransferBarFollowsTheUnitsWork)
{
    auto f = OfflineForm();
    std::vector<TProgressRecord> prog;
    f->SetProg = [&](TSender, const TProgressRecord& r) { prog.push_back(r); };

    EXPECT_TRUE(f->ProgressBar1->isHidden()) << "a bar in an idle window";
    f->ComUnitOnWorkBegin(nullptr, wmRead, 500);
    // (shown once the transfer lasts, as a file's does)
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->ProgressBar1->isHidden(); }, 2000)) << "no bar while a transfer runs";
    EXPECT_EQ(f->BarMax(), 500);
    EXPECT_EQ(f->BarValue(), 6);
    EXPECT_EQ(f->ProgressBar1->value(), 6);
    EXPECT_EQ(f->txtProgress->text(), "0%");
    ASSERT_EQ(prog.size(), 1u);
    EXPECT_TRUE(prog[0].start);
    EXPECT_EQ(prog[0].Max, 500u);

    f->ComUnitOnWork(nullptr, wmRead, 250);
    EXPECT_EQ(f->txtProgress->text(), "50%");
    EXPECT_EQ(f->BarValue(), 250);
    ASSERT_EQ(prog.size(), 2u);
    EXPECT_EQ(prog[1].Progress, 250u);

    // 503 of 500 rounds to 101 %: nothing shown, but the watchdog is refreshed.
    f->FComUnit->SetTransferInProgressTime(TMvTime{});
    f->ComUnitOnWork(nullptr, wmRead, 503);
    EXPECT_EQ(f->txtProgress->text(), "50%");
    EXPECT_EQ(prog.size(), 2u);
    EXPECT_FALSE(f->FComUnit->CheckTransferTimeout());

    // A second, smaller transfer while the bar stands at 300 is not counted; its end still is.
    f->ComUnitOnWork(nullptr, wmRead, 300);
    f->ComUnitOnWorkBegin(nullptr, wmRead, 100);
    EXPECT_EQ(f->WorkCnt(), 1);
    EXPECT_EQ(f->BarMax(), 500);
    f->ComUnitOnWorkEnd(nullptr, wmRead);
    f->ComUnitOnWorkEnd(nullptr, wmRead);
    EXPECT_EQ(f->WorkCnt(), 0) << "a count below none";
    EXPECT_EQ(f->txtProgress->text(), "");
    EXPECT_TRUE(prog.back().stop);
    EXPECT_TRUE(f->ProgressBar1->isHidden()) << "the bar stays after the transfer";

    // A new transfer starts at 0 % and shows the bar again; the link shutting down under it ends
    // it with nothing left standing.
    f->ComUnitOnWorkBegin(nullptr, wmRead, 400);
    EXPECT_EQ(f->txtProgress->text(), "0%");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->ProgressBar1->isHidden(); }, 2000));
    f->ComUnitOnWork(nullptr, wmRead, 100);
    EXPECT_EQ(f->txtProgress->text(), "25%");
    f->FComUnit->ShutDown();
    f->ComUnitOnWorkEnd(nullptr, wmRead);
    EXPECT_TRUE(f->ProgressBar1->isHidden()) << "a bar left by the link's shutdown";
    EXPECT_EQ(f->txtProgress->text(), "");
    EXPECT_EQ(f->ProgressBar1->value(), f->ProgressBar1->minimum());

    // Frames read at once (a value stream's, every second) show no bar that comes and goes; a
    // transfer that lasts after them shows it once.
    f = OfflineForm();
    struct TShows : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ShowToParent) ++Count;
            return false;
        }
    } shows;
    f->ProgressBar1->installEventFilter(&shows);
    for (int k = 0; k < 3; ++k) {
        f->ComUnitOnWorkBegin(nullptr, wmRead, 300);
        f->ComUnitOnWork(nullptr, wmRead, 300);
        f->ComUnitOnWorkEnd(nullptr, wmRead);
        QTest::qWait(150);
    }
    f->ComUnitOnWorkBegin(nullptr, wmRead, 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->ProgressBar1->isHidden(); }, 2000));
    EXPECT_EQ(shows.Count, 1) << "the bar came and went with the frames read at once";
    f->ProgressBar1->removeEventFilter(&shows);

    // A lost link (the unit clears the window's work) takes the bar of its transfer away.
    f = OfflineForm();
    f->ComUnitOnWorkBegin(nullptr, wmRead, 400);
    f->ComUnitOnWork(nullptr, wmRead, 100);
    f->ClearWork();
    EXPECT_TRUE(f->ProgressBar1->isHidden()) << "a bar left by the lost link";
    EXPECT_EQ(f->txtProgress->text(), "");

    // From another thread the events arrive queued, in order.
    f = OfflineForm();
    std::thread t([&] {
        f->ComUnitOnWorkBegin(nullptr, wmRead, 1000);
        f->ComUnitOnWork(nullptr, wmRead, 125);
    });
    t.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->txtProgress->text() == "12%"; }, 2000))
        << f->txtProgress->text().toStdString();  // 12.5 rounds to the even 12
}

TEST_F(NovaBasic, CountedJobReportsItsSteps)
{
    auto f = NewForm();
    std::vector<std::string> texts;
    std::vector<TProgressRecord> prog;
    f->SetGlobalProg = [&](TSender, bool on, const std::string& t) { texts.push_back((on ? "+" : "-") + t); };
    f->SetProg = [&](TSender, const TProgressRecord& r) { prog.push_back(r); };
    f->FGesamtCount = 3;
    f->SynchStartProgress();
    for (int i = 0; i < 3; ++i) f->SynchSendProgress();
    f->SynchStoppProgress();
    EXPECT_EQ(texts, (std::vector<std::string>{"+", "+1 / 3", "+2 / 3", "+3 / 3", "-"}));
    ASSERT_EQ(prog.size(), 5u);
    EXPECT_TRUE(prog.front().start);
    EXPECT_EQ(prog.front().Max, 3u);
    EXPECT_TRUE(prog.back().stop);
    EXPECT_EQ(prog.back().Progress, 3u);
    EXPECT_EQ(f->FCnt, 0u);
}

// ---------------------------------------------------------------------------------------------
// Life cycle and small helpers

TEST_F(NovaBasic, WindowWithoutUnitIsDestroyedWithAllSteps)
{
    auto f = NewForm();
    f->PrepareShutdown();
    EXPECT_EQ(log.Lines, std::vector<std::string>{"Nova: PrepareShutdown"});
    log.Lines.clear();
    f->FormDestroy();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"Nova: End: 0 TProbeForm", "Nova: End: 1 TProbeForm",
                                                   "Nova: End: 2 TProbeForm", "Nova: End: 3 TProbeForm",
                                                   "Nova: End: 4 TProbeForm", "Nova: End: 5 TProbeForm",
                                                   "Nova: End: 6 TProbeForm", "Nova: End: 7 TProbeForm",
                                                   "Nova: End:TProbeForm"}));
    log.Lines.clear();
    f->LogCallBack(nullptr, "after");
    f.reset();
    EXPECT_TRUE(log.Lines.empty());
}

TEST_F(NovaBasic, ContentMovedIntoAHostGoesWithTheWindow)
{
    QWidget host;
    auto f = NewForm();
    QPointer<QWidget> content = f->lytBase;
    content->setParent(&host);
    f.reset();
    EXPECT_TRUE(content.isNull());
    EXPECT_TRUE(host.children().isEmpty());
}

// While a transfer runs in a narrow window the bar gives way to the texts beside it, down to a
// width that still holds its percentage; in a wide one it has its full width.
TEST_F(NovaBasic, TheTransferBarNarrowsInANarrowWindow)
{
    QWidget host;
    auto f = OfflineForm();
    f->lytBase->setParent(&host);
    f->lytBase->setGeometry(0, 0, 1100, 605);
    host.resize(1100, 605);
    host.show();
    f->ComUnitOnWorkBegin(nullptr, wmRead, 1000);
    f->LabSBar->setText(QStringLiteral("Datei 10min-21001234-1700000000-000.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->ProgressBar1->isVisible(); }, 2000));
    EXPECT_EQ(f->ProgressBar1->width(), 241);
    for (const int wide : {913, 800, 500, 400}) {
        SCOPED_TRACE(wide);
        host.resize(wide, 605);
        f->lytBase->setGeometry(0, 0, wide, 605);
        test::SettleWindows(20);
        EXPECT_LT(f->ProgressBar1->width(), 241) << "the bar keeps its width and cuts the texts";
        EXPECT_GE(f->ProgressBar1->width(), f->ProgressBar1->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8);
        if (wide >= 500) {
            EXPECT_GE(f->LabSBar->width(), 120);
        }
        EXPECT_LE(f->LabSBar->geometry().right(), f->StatBar->width());
    }
    EXPECT_TRUE(test::SaveScreenshot(host, "NovaBasic_TransferBarNarrow"));
}

// A long status text (a file's whole path) is cut at the window's edge: it never makes the
// window's content wider than the host, which would push the window's right side out of sight.
TEST_F(NovaBasic, ALongStatusTextDoesNotWidenTheWindow)
{
    QWidget host;
    auto f = NewForm();
    f->lytBase->setParent(&host);
    host.resize(913, 605);
    f->lytBase->setGeometry(host.rect());
    host.show();
    const int least = f->lytBase->minimumSizeHint().width();
    f->LabSBar->setText(QString::fromStdString("/home/user/.local/share/Morvane/Data/tmp/21001234/" +
                                               std::string(300, 'x') + "/setup.xml"));
    test::SettleWindows(20);
    EXPECT_EQ(f->lytBase->minimumSizeHint().width(), least);
    EXPECT_LE(f->LabSBar->geometry().right(), f->StatBar->width());
    EXPECT_TRUE(test::SaveScreenshot(host, "NovaBasic_LongStatusText"));
}

TEST_F(NovaBasic, SmallHelpers)
{
    TMGNovaRec r;
    r.SrcID = 17039415;
    EXPECT_EQ(r.getVecIdx(), 4);
    EXPECT_EQ(r.getHrmNum(), 0);
    EXPECT_EQ(TFormBasic::CheckEmpty("empty"), "");
    EXPECT_EQ(TFormBasic::CheckEmpty(" EMPTY"), " EMPTY");

    auto f = NewForm();
    TMGNovaRec n;
    n.SQLTyp = 9;
    EXPECT_FALSE(f->GetMGNovaPtr(nullptr, 42, n));
    EXPECT_EQ(n.Short, "EMPTY");
    EXPECT_EQ(n.SrcID, 0u);
    EXPECT_EQ(n.SQLTyp, 0);
    f->OnGetMessPtr = [](void*, uint32_t id, TMessRec& m) {
        m.Short = "u1";
        m.Unt = "V";
        return id == 42;
    };
    EXPECT_TRUE(f->GetMGNovaPtr(nullptr, 42, n));
    EXPECT_EQ(n.Short, "u1");
    EXPECT_EQ(n.SrcID, 42u);

    pugi::xml_document doc;
    doc.load_string("<l><i>Eins</i><i/><i>drei</i></l>");
    EXPECT_TRUE(TFormBasic::GetAndCheckList(doc.child("l"), "DREI"));
    EXPECT_TRUE(TFormBasic::GetAndCheckList(doc.child("l"), "empty"));
    EXPECT_FALSE(TFormBasic::GetAndCheckList(doc.child("l"), "zwei"));
    pugi::xml_node child;
    std::string value;
    EXPECT_TRUE(TFormBasic::GetAndCheckValue(doc.child("l").first_child(), child, value));
    EXPECT_EQ(value, "Eins");
    EXPECT_FALSE(TFormBasic::GetAndCheckValue(doc.child("none"), child, value));
    EXPECT_FALSE(child);

    TFormatSettings fs = UserFormatSettings();
    const std::string date = FormatDateTime(fs.ShortDateFormat, EncodeDate(2023, 10, 27), fs);
    EXPECT_EQ(TFormBasic::AppVersionText(5, 3, 8700), "V5.3 " + date);
    // The day count is the fourth number of the program's version, as the main program writes it.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("5.3.2.8700"));
    EXPECT_EQ(TFormBasic::GetAppVersionStr(), "V5.3 " + date);
    QCoreApplication::setApplicationVersion(before);

    f->txtZoomPosClick();
    EXPECT_EQ(f->tbZoom->value(), 11);
    f->tbZoom->setValue(1);
    f->txtZoomNegClick();
    EXPECT_EQ(f->tbZoom->value(), 1);
    EXPECT_EQ(f->GetPaintBoxFromMenu(f.get()), nullptr);
}
