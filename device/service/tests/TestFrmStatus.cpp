// The status window against the simulator, on a virtual clock: the status cycle and every
// page filled from the device's own status script, a device that has no status, the Veltris
// console-only window, the Lua console, the device log by both paths, captures started, listed,
// downloaded and deleted, and the test certificate. Screenshots of each page.
#include "FrmStatus.h"
#include "MvQtText.h"

#include "DevSim.h"
#include "MvQtTestSupport.h"
#include "ServiceTestLoop.h"
#include "MvTestSupport.h"
#include "MvSmallDisk.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <filesystem>

using namespace mv;
namespace fs = std::filesystem;

namespace {

class TStatusUrls : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    void Open(const QUrl& u) { Urls.push_back(u); }
};

// Holds the simulated device at the next request whose text holds a marker ("(7/0/1)"), until the
// test lets it go: the test acts while that request waits for its answer.
struct TDeviceGate {
    std::mutex m;
    std::condition_variable cv;
    std::string marker;
    int pass = 0;  // matching requests let through first
    bool held = false, released = false;
    void Arm(std::string mark, int letPass = 0)
    {
        std::lock_guard<std::mutex> g(m);
        marker = std::move(mark), pass = letPass, held = false, released = false;
    }
    void Hook(const std::string& text)
    {
        std::unique_lock<std::mutex> g(m);
        if (marker.empty() || text.find(marker) == std::string::npos || pass-- > 0) return;
        marker.clear();
        held = true;
        cv.wait_for(g, std::chrono::seconds(10), [&] { return released; });
    }
    bool Held()
    {
        std::lock_guard<std::mutex> g(m);
        return held;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(m);
            released = true;
        }
        cv.notify_all();
    }
};

struct FrmStatusTest : ::testing::Test {
    TMvManualLoop loop;
    test::TempDir tmp{"frmstatus"};
    std::unique_ptr<devsim::TDevSim> sim;
    TfrmStatus* f = nullptr;
    std::vector<std::string> log;
    TStatusUrls urls;
    std::vector<std::pair<std::string, std::string>> asked;  // save questions: folder, name
    std::string saveTo;                                      // the answer to them
    std::vector<std::string> shownFolders;

    void SetUp() override
    {
        test::TestApp();
        MvSetMainLoop(&loop);
        QDesktopServices::setUrlHandler("file", &urls, "Open");
    }
    void TearDown() override
    {
        test::ServiceClose(f, loop, 20);
        sim.reset();
        QDesktopServices::unsetUrlHandler("file");
        MvSetMainLoop(nullptr);
    }
    bool Pump(const std::function<bool()>& done, int turns = 3000) { return test::ServicePump(loop, done, turns); }
    devsim::TDevSimConfig Config() const
    {
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / "dev").string();
        fs::create_directories(tmp.dir / "dev" / "scratchpad");
        return cfg;
    }
    void Open(devsim::TDevSimConfig cfg)
    {
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        f = new TfrmStatus(nullptr, &loop);
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->AskSavePath = [this](const std::string& folder, const std::string& name) {
            asked.emplace_back(folder, name);
            return saveTo;
        };
        f->ShowFolder = [this](const std::string& folder) { shownFolders.push_back(folder); };
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = (tmp.dir / "pc").string() + "/";
        fs::create_directories(tmp.dir / "tmp");
        f->FComUnit->TmpDir = (tmp.dir / "tmp").string() + "/";
        f->resize(1100, 720);
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, false, false, 0));
        ASSERT_TRUE(Pump([&] { return f->ConnSucces() && f->PanelBack->isEnabled(); }));
    }
    bool Logged(const std::string& part) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    size_t LuaSent(const std::string& cmd) const
    {
        const auto v = sim->LuaCommands();
        return static_cast<size_t>(std::count(v.begin(), v.end(), cmd));
    }
    std::vector<devsim::TDevSimRequest> RequestsOf(uint8_t cmd, uint16_t ext) const
    {
        std::vector<devsim::TDevSimRequest> out;
        for (const auto& r : sim->Requests())
            if (r.Cmd == cmd && r.ExtCmd == ext) out.push_back(r);
        return out;
    }
    void Show(QPushButton* b)
    {
        b->click();
        ASSERT_TRUE(Pump([&] { return f->MenuEnabled() && b->isChecked(); }));
    }
    bool Idle() const
    {
        return f->MenuEnabled() && f->FComUnit->CountSendLst() == 0 && !f->FComUnit->WaitForAnswer();
    }
    void Shot(const char* name) { EXPECT_TRUE(test::SaveScreenshot(*f, QString::fromLatin1(name))); }
    // The message box on the screen, waited for; none after `turns`.
    QMessageBox* ShownBox(int turns = 3000)
    {
        QMessageBox* box = nullptr;
        Pump([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            return box != nullptr;
        }, turns);
        return box;
    }
    static void Answer(QMessageBox* box, const char* caption)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(caption)) b->click();
    }
    // No text of a page's rows is cut: each fits its field beside the field's frame and indent.
    static void ExpectWholeTexts(QWidget* page)
    {
        int rows = 0;
        for (TStatusRows* r : page->findChildren<TStatusRows*>())
            for (size_t i = 0; i < r->Count(); ++i)
                for (bool value : {false, true}) {
                    // the stamp that paints the field, set up as the row's field
                    QLabel* l = r->Stamp(i, value);
                    if (l->text().isEmpty()) continue;
                    ++rows;
                    const int room = l->contentsRect().width() - std::max(0, l->indent());
                    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room) << l->text().toStdString();
                }
        EXPECT_GT(rows, 0);
    }
    // Rows of a page: their name and value texts, in creation order.
    static std::vector<std::string> EditTexts(QWidget* w)
    {
        std::vector<std::string> out;
        for (TStatusRows* r : w->findChildren<TStatusRows*>())
            for (size_t i = 0; i < r->Count(); ++i) {
                out.push_back(r->NameText(i).toStdString());
                out.push_back(r->ValueText(i).toStdString());
            }
        return out;
    }
};

} // namespace

TEST_F(FrmStatusTest, StatusCycleFillsThePagesFromTheDevicesScript)
{
    auto cfg = Config();
    cfg.TimeSet.tz.sngHour = 2;  // UTC+1
    const uint32_t soc = 1765702800;  // 2025-12-14 09:00:00 UTC
    cfg.Status = devsim::DevSimStatus(cfg, soc);
    cfg.Status.push_back({"modbus.ip.x", "10.1.1.1"});
    cfg.Status.push_back({"iec104.Client2", "hidden"});
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    // script written, run, result read
    EXPECT_EQ(RequestsOf(7, 2).size(), 1u);
    EXPECT_EQ(LuaSent("dofile\"/mnt/flashdrive0/data/ccci/scratchpad/status.lua\" "), 1u);
    EXPECT_TRUE(Logged("SendTo=" + f->ScriptFN()));
    EXPECT_EQ(f->ValList().Value("plant"), "Umspannwerk Nord");

    TFrameMain& m = *f->FFrameMain;
    EXPECT_EQ(m.edtTime->text(), QStringLiteral("2025-12-14 10:00:00"));
    EXPECT_EQ(m.edtFirmware->text(), QStringLiteral("2.2.3"));
    EXPECT_EQ(m.edtSerial->text(), QStringLiteral("21001234"));
    EXPECT_EQ(m.edtArtikelNum->text(), QStringLiteral("50100"));
    EXPECT_EQ(m.edtLaufzeit->text().toStdString(), MilliSecToDuration(93784000));
    // each bar fills with the share its label names
    EXPECT_EQ(m.pbSystem->value(), 68);
    EXPECT_EQ(m.lblSystemText->text(), QStringLiteral("68% frei"));
    EXPECT_EQ(m.pbSDKarte->value(), 73);
    EXPECT_EQ(m.lblSDKarteText->text(), QStringLiteral("73% frei"));
    Shot("FrmStatus_1_Uebersicht");

    Show(f->btnCCCI);
    auto ccci = EditTexts(f->FFrameCCCI);
    // network first, sorted: address, dhcp, gateway, netmask; then the connections
    const std::vector<std::string> wantNet = {"address", "192.168.1.100", "dhcp", "off", "gateway", "192.168.1.1",
                                              "netmask", "255.255.255.0"};
    ASSERT_GE(ccci.size(), wantNet.size());
    EXPECT_EQ(std::vector<std::string>(ccci.begin(), ccci.begin() + 8), wantNet);
    EXPECT_NE(std::find(ccci.begin(), ccci.end(), "ccciWorker.1.peer"), ccci.end());
    Shot("FrmStatus_2_CCCI");
    ExpectWholeTexts(f->FFrameCCCI);

    Show(f->btnSpeicher);
    EXPECT_EQ(f->FFrameDrives->txtFlashTotalVal->text(), QStringLiteral("1024"));
    EXPECT_EQ(f->FFrameDrives->txtSDTotalVal->text(), QStringLiteral("30436"));
    EXPECT_FALSE(f->FFrameDrives->grpboxSD->isHidden());
    Shot("FrmStatus_3_Speicher");

    Show(f->btnSystem);
    auto sys = EditTexts(f->FFrameSystem->grpboxSysLoad);
    EXPECT_EQ(sys, (std::vector<std::string>{"dsp", "80%", "cpu", "12%", "net", "3%"}));
    Shot("FrmStatus_4_System");

    Show(f->btnScade);
    auto groups = f->FFrameModbus->findChildren<QGroupBox*>();
    std::vector<std::string> titles;
    for (auto* g : groups) titles.push_back(g->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Modbus", "IEC 60870-5-104", "IEC IEC61850 "}));
    auto mod = EditTexts(f->FFrameModbus);
    EXPECT_NE(std::find(mod.begin(), mod.end(), "ip.x"), mod.end());
    EXPECT_EQ(std::find(mod.begin(), mod.end(), "hidden"), mod.end());
    EXPECT_EQ(std::count(mod.begin(), mod.end(), "Client1"), 2);
    auto net = EditTexts(f->FFrameCCCI);
    EXPECT_EQ(std::find(net.begin(), net.end(), "10.1.1.1"), net.end());
    Shot("FrmStatus_5_SCADA");
    ExpectWholeTexts(f->FFrameModbus);

    Show(f->btnZeitsynch);
    const auto& t = f->FFrameNTP->FLstTime;
    EXPECT_EQ(t.at("quality"), "3500000");  // an NTP source's quality stays a number
    EXPECT_EQ(t.at("Zeitzone"), "1");
    EXPECT_EQ(t.at("Sommerzeit"), "False");
    auto ntp = EditTexts(f->FFrameNTP);
    EXPECT_NE(std::find(ntp.begin(), ntp.end(), "14.12.2025 09:00:00"), ntp.end());  // utc.soc as UTC
    // each server's address is named as its parameter is
    for (const char* want : {"NTP-Server 1", "192.168.1.1", "NTP-Server 2", "192.168.1.2"})
        EXPECT_NE(std::find(ntp.begin(), ntp.end(), want), ntp.end()) << want;
    EXPECT_EQ(std::find(ntp.begin(), ntp.end(), "server"), ntp.end());
    std::vector<std::string> ntpTitles;
    for (auto* g : f->FFrameNTP->findChildren<QGroupBox*>()) ntpTitles.push_back(g->title().toStdString());
    EXPECT_EQ(ntpTitles, (std::vector<std::string>{"Details", "NTP 1", "NTP 2"}));
    Shot("FrmStatus_6_Zeitsynchronisation");

    // a second click during a switch is ignored
    f->btnUebersicht->click();
    f->btnCCCI->click();
    ASSERT_TRUE(Pump([&] { return f->MenuEnabled(); }));
    EXPECT_EQ(f->ActiveFrame(), f->FFrameMain);
    EXPECT_TRUE(f->btnUebersicht->isChecked());
    EXPECT_FALSE(f->btnCCCI->isChecked());
}

// A result shown while a page is on the screen redraws what changed on it: rows, fields and
// rings stand as a fresh drawing of the window shows them.
TEST_F(FrmStatusTest, AResultShownInPlaceLeavesNothingOld)
{
    auto cfg = Config();
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    f->show();
    std::string text;
    const auto line = [&](const std::string& k, const std::string& v) { text += fmt::format("{:<35}{}\r\n", k, v); };
    const auto result = [&](int n) {
        text.clear();
        line("plant", fmt::format("Werk {}", n));
        line("upTime", std::to_string(1000 * n));
        for (const char* d : {"flashdrive0", "ramdrive0", "sd0"}) {
            line(fmt::format("{}.total", d), "1048576000");
            line(fmt::format("{}.used", d), std::to_string(104857600 * n));
            line(fmt::format("{}.free", d), std::to_string(1048576000 - 104857600 * n));
            line(fmt::format("{}.bad", d), "0");
        }
        for (int i = 0; i < 10 * n; ++i) line(fmt::format("ccciWorker.{}.peer", i), fmt::format("10.0.{}.{}", n, i));
        for (int i = 0; i < 3 * n; ++i) line(fmt::format("sysLoad.task{}", i), std::to_string(7 * i % 100));
        f->ShowStatusText(text);
    };
    for (QPushButton* b : {f->btnUebersicht, f->btnCCCI, f->btnSpeicher, f->btnSystem}) {
        Show(b);
        for (int n : {2, 7, 1}) {
            result(n);
            EXPECT_EQ(test::StalePixels(*f, b->objectName() + QStringLiteral("_%1").arg(n)), 0) << n;
        }
    }
}

TEST_F(FrmStatusTest, ResultWithoutCardTimeOrNumbers)
{
    struct TCase {
        std::vector<std::pair<std::string, std::string>> Status;
        const char* SdLabel;
        bool SdShown;
        const char* FlashLabel;
        const char* Logged;
    } cases[] = {
        // no SD card: group hidden, bar 0, label "N/A"; no time keys: "Sommerzeit" False
        {{{"sd0", "N/A"}, {"flashdrive0.total", "0"}, {"flashdrive0.free", "5"}, {"flashdrive0.used", "0"},
          {"flashdrive0.bad", "0"}, {"ramdrive0.total", "1"}, {"ramdrive0.used", "1"}, {"ramdrive0.free", "0"},
          {"ramdrive0.bad", "0"}},
         "N/A", false, "0% frei", nullptr},
        // a byte count that is no number: logged, the window goes on
        {{{"sd0.total", "x"}, {"sd0.used", "1"}, {"sd0.free", "1"}, {"sd0.bad", "0"}}, "x%", true, "x%",
         "'x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SdLabel);
        auto cfg = Config();
        cfg.Status = c.Status;
        Open(cfg);
        ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
        EXPECT_EQ(f->FFrameMain->lblSDKarteText->text(), QString::fromLatin1(c.SdLabel));
        EXPECT_EQ(f->FFrameMain->pbSDKarte->value(), 0);
        EXPECT_EQ(f->FFrameMain->lblSystemText->text(), QString::fromLatin1(c.FlashLabel));
        EXPECT_EQ(f->FFrameDrives->grpboxSD->isHidden(), !c.SdShown);
        EXPECT_EQ(f->FFrameMain->edtTime->text(), QString());
        if (c.Logged) { EXPECT_TRUE(Logged(c.Logged)); }
        else EXPECT_EQ(f->FFrameNTP->FLstTime.at("Sommerzeit"), "False");
        test::ServiceClose(f, loop, 20);
        sim.reset();
        log.clear();
    }
}

TEST_F(FrmStatusTest, DeviceWithoutStatusLeavesNoOldResultAndFreesTheMenu)
{
    auto cfg = Config();
    cfg.HasStat = false;
    // an earlier run's result still lies in the scratchpad
    test::PutFile(tmp.dir / "dev" / "scratchpad" / "stat.txt", "plant                              Alt\r\n");
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return Logged("File not found: "); }));
    EXPECT_TRUE(f->MenuEnabled());
    EXPECT_EQ(f->ActiveFrame(), nullptr);
    EXPECT_EQ(f->ValList().Count(), 0u);
    // a refresh finds none again and frees the menu again
    log.clear();
    f->refreshView();
    EXPECT_FALSE(f->MenuEnabled());
    ASSERT_TRUE(Pump([&] { return Logged("File not found: "); }));
    EXPECT_TRUE(f->MenuEnabled());
    EXPECT_EQ(f->FFrameMain->edtAnlage->text(), QString());
}

TEST_F(FrmStatusTest, VeltrisShowsOnlyTheConsole)
{
    auto cfg = Config();
    cfg.ArticleNr = 54000;
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameLUA && f->MenuEnabled(); }));
    for (QPushButton* b : {f->btnUebersicht, f->btnCCCI, f->btnSpeicher, f->btnSystem, f->btnScade, f->btnZeitsynch,
                           f->btnPCAP})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_FALSE(f->btnLUA->isHidden());
    EXPECT_TRUE(RequestsOf(7, 2).empty());
    f->refreshView();
    Pump([] { return false; }, 5);
    EXPECT_TRUE(RequestsOf(7, 2).empty());
    Shot("FrmStatus_7_Veltris");
}

TEST_F(FrmStatusTest, ConsoleEchoesTheCommandAndTheOutput)
{
    Open(Config());
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    Show(f->btnLUA);
    TFrameLUA& lua = *f->FFrameLUA;
    lua.edtCommand->setText(QStringLiteral("print('eins') print('<b>zwei</b>')"));
    lua.btnSend->click();
    EXPECT_FALSE(lua.btnSend->isEnabled());
    ASSERT_TRUE(Pump([&] { return lua.btnSend->isEnabled(); }));
    EXPECT_EQ(lua.mmoOutput->toPlainText(), QStringLiteral("\nSend: print('eins') print('<b>zwei</b>')\neins\n<b>zwei</b>\n"));
    EXPECT_TRUE(Logged("Lua command: print('eins')"));
    // a ready-made command, sent by Enter
    lua.cbbCommands->setCurrentIndex(2);
    lua.cbbCommandsChange();
    EXPECT_EQ(lua.edtCommand->text(), QStringLiteral("ips.ftpOpen()"));
    QTest::keyClick(lua.edtCommand, Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return LuaSent("ips.ftpOpen()") == 1 && lua.btnSend->isEnabled(); }));
    Shot("FrmStatus_8_LUA");
    // a refresh while the console is shown keeps it and its end handler
    f->refreshView();
    ASSERT_TRUE(Pump([&] { return f->MenuEnabled(); }));
    EXPECT_EQ(f->ActiveFrame(), f->FFrameLUA);
    lua.edtCommand->setText(QStringLiteral("print(3)"));
    lua.btnSend->click();
    ASSERT_TRUE(Pump([&] { return lua.btnSend->isEnabled(); }));
    EXPECT_TRUE(lua.mmoOutput->toPlainText().endsWith(QStringLiteral("Send: print(3)\n3\n")));
    // output while another page is active is logged, not put into the console
    Show(f->btnUebersicht);
    const QString before = lua.mmoOutput->toPlainText();
    f->FComUnit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "print('elsewhere')", true);
    ASSERT_TRUE(Pump([&] { return Logged("elsewhere"); }));
    EXPECT_EQ(lua.mmoOutput->toPlainText(), before);
}

// A command that printed nothing says so, and a command that restarts the device is sent only
// after "Ja" ("Nein", the default, sends nothing and echoes nothing).
TEST_F(FrmStatusTest, ConsoleSaysWhenNothingCameBackAndAsksBeforeARestart)
{
    Open(Config());
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    Show(f->btnLUA);
    TFrameLUA& lua = *f->FFrameLUA;
    lua.edtCommand->setText(QStringLiteral("return 1+1"));
    lua.btnSend->click();
    ASSERT_TRUE(Pump([&] { return lua.btnSend->isEnabled(); }));
    EXPECT_TRUE(lua.mmoOutput->toPlainText().endsWith(QStringLiteral("Send: return 1+1\n(keine Ausgabe; ein Wert erscheint nur mit print, z. B. print(1+1))\n")))
        << FromQ(lua.mmoOutput->toPlainText());
    lua.edtCommand->setText(QStringLiteral("print(1+1)"));
    lua.btnSend->click();
    ASSERT_TRUE(Pump([&] { return lua.btnSend->isEnabled(); }));
    EXPECT_TRUE(lua.mmoOutput->toPlainText().endsWith(QStringLiteral("Send: print(1+1)\n2\n"))) << FromQ(lua.mmoOutput->toPlainText());

    struct Case {
        int Entry;           // of the ready-made list, or -1 for the typed text
        const char* Typed;
        const char* Sent;
    };
    for (const Case& c : {Case{7, "", "uti.softreset()"}, Case{8, "", "omap.reset()"}, Case{-1, " uti.softreset ( )", " uti.softreset ( )"},
                          Case{-1, "u=uti u.softreset()", "u=uti u.softreset()"}}) {
        SCOPED_TRACE(c.Sent);
        if (c.Entry >= 0) {
            lua.cbbCommands->setCurrentIndex(c.Entry);
            lua.cbbCommandsChange();
        } else {
            lua.edtCommand->setText(QString::fromUtf8(c.Typed));
        }
        const QString before = lua.mmoOutput->toPlainText();
        QTest::keyClick(lua.edtCommand, Qt::Key_Return);
        QMessageBox* box = ShownBox(300);
        ASSERT_TRUE(box);
        EXPECT_NE(FromQ(box->text()).find("startet das Gerät neu"), std::string::npos);
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Nein"));
        if (c.Entry == 7) Shot("FrmStatus_8_LUA_RestartQuestion");
        Answer(box, "Nein");
        Pump([] { return false; }, 20);
        EXPECT_EQ(LuaSent(c.Sent), 0u);
        EXPECT_EQ(lua.mmoOutput->toPlainText(), before);
        EXPECT_TRUE(lua.btnSend->isEnabled());
        lua.btnSend->click();
        box = ShownBox(300);
        ASSERT_TRUE(box);
        Answer(box, "Ja");
        ASSERT_TRUE(Pump([&] { return LuaSent(c.Sent) == 1; }));
        EXPECT_TRUE(lua.mmoOutput->toPlainText().contains(QStringLiteral("Send: ") + QString::fromUtf8(c.Sent)));
        ASSERT_TRUE(Pump([&] { return lua.btnSend->isEnabled(); }));
    }
    // The restart is told by its name in the code, however it is reached; not by a text or a comment.
    const std::pair<const char*, bool> commands[] = {
        {"u=uti u.softreset()", true},           {"local r = omap.reset; r()", true},
        {"uti[\"softreset\"]()", true},           {"uti [ 'SoftReset' ] ()", true},
        {"uti[ [[softreset]] ]()", true},        {"uti:softreset()", true},
        {"print('reset')", false},               {"print(\"uti.softreset()\")", false},
        {"-- uti.softreset()\nprint(1)", false}, {"--[[ omap.reset() ]] print(2)", false},
        {"print([[uti.softreset()]])", false},   {"resets = 1", false},
        {"mv.getEvtOscHpCnt()", false},          {"print(\"a\\\"\") uti.softreset()", true},
    };
    for (const auto& [cmd, restarts] : commands) EXPECT_EQ(LuaCommandRestartsDevice(QString::fromUtf8(cmd)), restarts) << cmd;
}

TEST(PcapFilter, AddressesAreIPv4IPv6OrMac)
{
    for (const char* ok : {"10.0.0.7", "255.255.255.255", "192.168.1.0/24", "fe80::1", "2001:db8:0:0:0:0:0:1",
                           "::1", "2001:db8::/32", "00:1A:2b:3C:4d:5E", "00-1a-2b-3c-4d-5e"})
        EXPECT_TRUE(PcapFilterAddressValid(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"999.1.1", "1.2.3", "256.1.1.1", "1.2.3.4/33", "1.2.3.4.5", "abc", "1:::2", "1::2::3",
                            "12345::1", "1:2:3:4:5:6:7:8:9", "00:1A:2b:3C:4d"})
        EXPECT_FALSE(PcapFilterAddressValid(QString::fromLatin1(bad))) << bad;
}

// Each Lua answer reaches the command that asked for it: a console command still answering when
// the capture list is asked for neither fills nor ends that list, and of two listings in a row
// the list shows the newest once.
TEST_F(FrmStatusTest, EachLuaAnswerReachesTheCommandThatAskedForIt)
{
    Open(Config());
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    for (const char* n : {"capA.pcap", "capB.pcap"}) test::PutFile(tmp.dir / "dev" / "data" / n, "pcap");
    Show(f->btnLUA);
    TFrameLUA& lua = *f->FFrameLUA;
    TFramePCAP& p = *f->FFramePCAP;
    const auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < p.ListView1->count(); ++i)
            out.push_back(p.ListView1->item(i)->data(Qt::UserRole).toString().toStdString());
        return out;
    };
    const std::vector<std::string> both = {"capA.pcap", "capB.pcap"};
    lua.edtCommand->setText(QStringLiteral("for i = 1, 40 do print('file zeile ' .. i) end"));
    lua.btnSend->click();
    f->GetPCAPListing();  // queued behind the console's command
    ASSERT_TRUE(Pump([&] { return LuaSent(CPcapListCommand) == 1 && lua.btnSend->isEnabled() && Idle(); }));
    ASSERT_TRUE(Pump([&] { return names() == both; }, 300)) << fmt::format("{}", fmt::join(names(), ", "));
    EXPECT_TRUE(lua.mmoOutput->toPlainText().contains(QStringLiteral("file zeile 40\n")));

    f->GetPCAPListing();
    f->GetPCAPListing();
    ASSERT_TRUE(Pump([&] { return LuaSent(CPcapListCommand) == 3 && Idle(); }));
    ASSERT_TRUE(Pump([&] { return names() == both; }, 300)) << fmt::format("{}", fmt::join(names(), ", "));
}

TEST_F(FrmStatusTest, DeviceLogByFlushOnOldDevicesAndByReadoutOtherwise)
{
    struct TCase {
        uint16_t Ver;
        bool Flush;
    } cases[] = {{3, true}, {2, true}, {4, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ver);
        auto cfg = Config();
        cfg.AnswerVer = c.Ver;  // 0: the session's (4 on plain TCP)
        Open(cfg);
        ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
        EXPECT_EQ(f->FComUnit->header().Ver, c.Ver ? c.Ver : 4);
        f->FComUnit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "log.print('zeile eins')", true);
        QPushButton logBtn(QStringLiteral("Logfile"));
        urls.Urls.clear();
        f->GetLog(&logBtn);
        EXPECT_FALSE(logBtn.isEnabled());
        ASSERT_TRUE(Pump([&] { return !urls.Urls.empty(); }));
        const fs::path dlog = tmp.dir / "tmp" / "Dlog.log";
        EXPECT_EQ(urls.Urls.back().toLocalFile().toStdString(), dlog.string());
        EXPECT_NE(test::Slurp(dlog).find("zeile eins"), std::string::npos);
        // The button is enabled again once the log is there.
        EXPECT_TRUE(logBtn.isEnabled());
        EXPECT_EQ(LuaSent("uti.flushLog()"), c.Flush ? 1u : 0u);
        EXPECT_EQ(RequestsOf(5, 34).size(), c.Flush ? 0u : 1u);
        test::ServiceClose(f, loop, 20);
        sim.reset();
        fs::remove(dlog);
    }
}

// The device log and the status share the device's scratchpad on older firmware: a "Logfile" click
// during a status refresh, or a refresh during the log's download, at each step of the other's
// run, still gives the user the log as the log and the status on the pages.
TEST_F(FrmStatusTest, LogAndStatusRefreshNeverTakeEachOthersFile)
{
    struct TMoment {
        const char* Name;
        bool RefreshFirst;  // the refresh runs and the log is asked for; otherwise the other way
        const char* Held;   // the moment: the device holds the first one's request of this kind
        int Pass;           // after letting this many of them through
    } moments[] = {
        {"log while the script is written", true, "(7/0/2)", 0},
        {"log while the script runs", true, "(6/1/0)", 0},
        {"log while the result is read", true, "(7/0/1)", 0},
        {"refresh while the log is flushed", false, "(6/1/0)", 0},
        {"refresh while the log is copied", false, "(6/1/0)", 1},
        {"refresh while the log is read", false, "(7/0/1)", 0},
    };
    // the device's threads may outlive a failed case's body
    const auto gate = std::make_shared<TDeviceGate>();
    const fs::path dlog = tmp.dir / "tmp" / "Dlog.log";
    for (const auto& m : moments) {
        SCOPED_TRACE(m.Name);
        auto cfg = Config();
        cfg.AnswerVer = 3;
        cfg.Log = [gate](const std::string& text) { gate->Hook(text); };
        Open(cfg);
        // the host's buttons, bound as the main program binds them
        QPushButton logBtn(QStringLiteral("Logfile")), refresh(QStringLiteral("Refresh"));
        QObject::connect(&logBtn, &QPushButton::clicked, f, [&] { f->GetLog(&logBtn); });
        QObject::connect(&refresh, &QPushButton::clicked, f, [&] { f->refreshView(); });
        f->SetRefreshButton(&refresh);
        ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && Idle(); }));
        f->FComUnit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "log.print('zeile eins')", true);
        ASSERT_TRUE(Pump([&] { return Idle(); }));
        gate->Arm(m.Held, m.Pass);
        urls.Urls.clear();
        fs::remove(dlog);
        QPushButton& first = m.RefreshFirst ? refresh : logBtn;
        QPushButton& second = m.RefreshFirst ? logBtn : refresh;
        first.click();
        // the user's click while the device holds the other's request
        ASSERT_TRUE(Pump([&] { return gate->Held(); }, 600));
        EXPECT_TRUE(second.isEnabled());
        second.click();
        gate->Release();
        EXPECT_TRUE(Pump([&] { return !urls.Urls.empty() && f->MenuEnabled() && Idle(); }, 600));
        EXPECT_EQ(urls.Urls.size(), 1u);
        if (!urls.Urls.empty()) {
            EXPECT_EQ(urls.Urls.back().toLocalFile().toStdString(), dlog.string());
        }
        const std::string saved = test::Slurp(dlog);
        EXPECT_NE(saved.find("zeile eins"), std::string::npos) << saved.substr(0, 200);
        EXPECT_EQ(saved.find("Umspannwerk Nord"), std::string::npos) << saved.substr(0, 200);
        // the pages show the status, not the log
        EXPECT_EQ(f->ValList().Value("plant"), "Umspannwerk Nord");
        EXPECT_EQ(f->FFrameMain->edtAnlage->text(), QStringLiteral("Umspannwerk Nord"));
        EXPECT_EQ(f->ActiveFrame(), f->FFrameMain);
        EXPECT_TRUE(logBtn.isEnabled());
        EXPECT_TRUE(refresh.isEnabled());
        if (&m == &moments[2]) Shot("FrmStatus_LogDuringRefresh");
        f->SetRefreshButton(nullptr);
        test::ServiceClose(f, loop, 20);
        sim.reset();
    }
}

// The test certificate comes through the scratchpad too: asked for at each step of a status
// refresh, or a refresh asked for while it comes, the user saves the certificate and the pages
// show the status.
TEST_F(FrmStatusTest, TestCertificateAndStatusRefreshNeverTakeEachOthersFile)
{
    struct TMoment {
        const char* Name;
        bool RefreshFirst;
        const char* Held;  // the moment: the device holds the first one's request of this kind
    } moments[] = {
        {"certificate while the script is written", true, "(7/0/2)"},
        {"certificate while the script runs", true, "(6/1/0)"},
        {"certificate while the result is read", true, "(7/0/1)"},
        {"refresh while the certificate is read", false, "(7/0/1)"},
        {"certificate while the status after a Lua command is read", true, "(7/0/1)"},
    };
    // the device's threads may outlive a failed case's body
    const auto gate = std::make_shared<TDeviceGate>();
    for (const auto& m : moments) {
        SCOPED_TRACE(m.Name);
        auto cfg = Config();
        cfg.ArticleNr = 5010203;
        cfg.Log = [gate](const std::string& text) { gate->Hook(text); };
        const fs::path cert = tmp.dir / "dev" / "scratchpad" / "Testcertificate" / "21001234-501.0203.pdf";
        fs::create_directories(cert.parent_path());
        test::PutFile(cert, "%PDF-1.4 test");
        Open(cfg);
        QPushButton certBtn(QStringLiteral("Test Certificate")), refresh(QStringLiteral("Refresh"));
        QObject::connect(&certBtn, &QPushButton::clicked, f, [&] { f->GetTestCert(); });
        QObject::connect(&refresh, &QPushButton::clicked, f, [&] { f->refreshView(); });
        f->SetRefreshButton(&refresh);
        ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && Idle(); }));
        fs::create_directories(tmp.dir / "out");
        saveTo = (tmp.dir / "out" / "cert.pdf").string();
        fs::remove(saveTo);
        asked.clear();
        gate->Arm(m.Held);
        QPushButton& first = m.RefreshFirst ? refresh : certBtn;
        QPushButton& second = m.RefreshFirst ? certBtn : refresh;
        // a Lua command's end on a status page fetches the status too
        if (&m == &moments[4])
            f->FComUnit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "log.print('zeile eins')", true);
        else
            first.click();
        ASSERT_TRUE(Pump([&] { return gate->Held(); }, 600));
        EXPECT_TRUE(second.isEnabled());
        second.click();
        gate->Release();
        EXPECT_TRUE(Pump([&] { return !asked.empty() && f->MenuEnabled() && Idle(); }, 600));
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(test::Slurp(saveTo), "%PDF-1.4 test");
        EXPECT_EQ(f->ValList().Value("plant"), "Umspannwerk Nord");
        EXPECT_EQ(f->FFrameMain->edtAnlage->text(), QStringLiteral("Umspannwerk Nord"));
        EXPECT_TRUE(refresh.isEnabled());
        f->SetRefreshButton(nullptr);
        test::ServiceClose(f, loop, 20);
        sim.reset();
    }
}

// A capture comes through the scratchpad as well: its download asked for at each step of a status
// refresh, or a refresh asked for while it comes, the user saves the capture and the pages show the
// status.
TEST_F(FrmStatusTest, CaptureDownloadAndStatusRefreshNeverTakeEachOthersFile)
{
    struct TMoment {
        const char* Name;
        bool RefreshFirst;
        const char* Held;
    } moments[] = {
        {"capture while the script is written", true, "(7/0/2)"},
        {"capture while the script runs", true, "(6/1/0)"},
        {"capture while the result is read", true, "(7/0/1)"},
        {"refresh while the capture is copied", false, "(6/1/0)"},
        {"refresh while the capture is read", false, "(7/0/1)"},
    };
    const auto gate = std::make_shared<TDeviceGate>();
    for (const auto& m : moments) {
        SCOPED_TRACE(m.Name);
        auto cfg = Config();
        cfg.Log = [gate](const std::string& text) { gate->Hook(text); };
        test::PutFile(tmp.dir / "dev" / "data" / "cap1.pcap", std::string(3000, 'c'));
        Open(cfg);
        QPushButton refresh(QStringLiteral("Refresh"));
        QObject::connect(&refresh, &QPushButton::clicked, f, [&] { f->refreshView(); });
        f->SetRefreshButton(&refresh);
        ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && Idle(); }));
        Show(f->btnPCAP);
        TFramePCAP& p = *f->FFramePCAP;
        ASSERT_TRUE(Pump([&] { return p.ListView1->count() == 1 && Idle(); }));
        const auto download = [&] {
            p.DetailButton(0)->click();
            p.PopupMenu1->hide();
            p.miDownloadPCAP->trigger();
        };
        saveTo = (tmp.dir / "saved.pcap").string();
        fs::remove(saveTo);
        asked.clear();
        gate->Arm(m.Held);
        if (m.RefreshFirst)
            refresh.click();
        else
            download();
        ASSERT_TRUE(Pump([&] { return gate->Held(); }, 600));
        if (m.RefreshFirst)
            download();
        else
            refresh.click();
        gate->Release();
        EXPECT_TRUE(Pump([&] { return !asked.empty() && fs::exists(saveTo) && refresh.isEnabled() && Idle(); }, 600));
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(test::Slurp(saveTo), std::string(3000, 'c'));
        EXPECT_EQ(f->ValList().Value("plant"), "Umspannwerk Nord");
        f->SetRefreshButton(nullptr);
        test::ServiceClose(f, loop, 20);
        sim.reset();
    }
}

TEST_F(FrmStatusTest, CaptureIsStartedListedDownloadedAndDeleted)
{
    Open(Config());
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    Show(f->btnPCAP);
    TFramePCAP& p = *f->FFramePCAP;
    EXPECT_EQ(p.ListView1->count(), 0);
    EXPECT_TRUE(p.edtFinalCommand->text().startsWith(QStringLiteral("ips.pcapStart(\"emac\", \"/mnt/flashdrive0/data/")));
    EXPECT_TRUE(p.edtFinalCommand->text().endsWith(QStringLiteral(".pcap\", \"1h\")")));
    // filters and a name of the user's
    p.cboxFilter->setCurrentIndex(1);
    p.edtFilter->setText(QStringLiteral("10.0.0.7"));
    p.btnAddFilter->click();
    p.cboxFilter->setCurrentIndex(3);
    p.btnAddFilter->click();
    p.edtFilter->clear();
    p.btnAddFilter->click();  // empty: nothing added
    EXPECT_EQ(p.lboxFilter->count(), 2);
    // A mistyped address is refused with a message, not added to capture nothing.
    p.edtFilter->setText(QStringLiteral("999.1.1"));
    p.btnAddFilter->click();
    EXPECT_EQ(p.lboxFilter->count(), 2);
    QMessageBox* refusal = ShownBox(300);
    ASSERT_TRUE(refusal);
    EXPECT_NE(FromQ(refusal->text()).find("\"999.1.1\" ist keine Adresse"), std::string::npos);
    Answer(refusal, "OK");
    p.edtFilter->clear();
    p.edtFilename->setText(QStringLiteral("cap1.pcap"));
    p.cboxDuration->setCurrentIndex(1);
    p.sboxDuraPakets->setValue(250);
    EXPECT_EQ(p.edtFinalCommand->text(),
              QStringLiteral(R"(ips.pcapStart("emac", "/mnt/flashdrive0/data/cap1.pcap", 250, "src@10.0.0.7", "10.0.0.7"))"));
    p.btnSend->click();
    ASSERT_TRUE(Pump([&] { return fs::exists(tmp.dir / "dev" / "data" / "cap1.pcap"); }));
    // names that would leave the folder are not sent
    for (const char* bad : {"a\"b.pcap", "../x.pcap"}) {
        p.edtFilename->setText(QString::fromLatin1(bad));
        p.GenText();
        EXPECT_EQ(p.edtFinalCommand->text(), QString()) << bad;
        EXPECT_FALSE(p.btnSend->isEnabled()) << bad;
    }
    p.edtFilename->setText(QStringLiteral("cap2.pcap"));
    p.GenText();
    p.btnSend->click();
    ASSERT_TRUE(Pump([&] { return fs::exists(tmp.dir / "dev" / "data" / "cap2.pcap"); }));

    // each finished start runs a status refresh (the page leaves the end handler as it is)
    ASSERT_TRUE(Pump([&] { return Idle(); }));
    Show(f->btnUebersicht);
    Show(f->btnPCAP);
    ASSERT_TRUE(Pump([&] { return p.ListView1->count() == 2 && Idle(); }));
    EXPECT_EQ(p.ListView1->item(0)->data(Qt::UserRole).toString(), QStringLiteral("cap1.pcap"));
    Shot("FrmStatus_9_PCAP");

    // a click beside the detail button opens no menu
    p.ListView1ItemClickEx(p.ListView1->item(0), false);
    EXPECT_EQ(p.RememberedItem(), nullptr);
    p.DetailButton(0)->click();
    ASSERT_EQ(p.RememberedItem(), p.ListView1->item(0));
    p.PopupMenu1->hide();
    saveTo = (tmp.dir / "saved.pcap").string();
    p.miDownloadPCAP->trigger();
    ASSERT_TRUE(Pump([&] { return Logged("After Safe"); }));
    EXPECT_TRUE(Logged("PCAP Saved to " + saveTo));
    EXPECT_EQ(test::Slurp(saveTo), test::Slurp(tmp.dir / "dev" / "data" / "cap1.pcap"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, "cap1.pcap");
    // the scratchpad copy is removed
    ASSERT_TRUE(Pump([&] { return RequestsOf(7, 3).size() == 1 && !fs::exists(tmp.dir / "dev" / "scratchpad" / "cap1.pcap"); }));
    EXPECT_TRUE(fs::exists(tmp.dir / "dev" / "data" / "cap1.pcap"));  // the capture stays

    // saved onto the temporary file itself: nothing copied, no "Saved to"
    log.clear();
    saveTo = (tmp.dir / "tmp" / "cap1.pcap").string();
    p.miDownloadPCAP->trigger();
    ASSERT_TRUE(Pump([&] { return Logged("After Safe"); }));
    EXPECT_FALSE(Logged("Saved to"));

    // Deleting a capture asks first, naming it, with "Nein" as the default: that keeps it.
    p.DetailButton(1)->click();
    p.PopupMenu1->hide();
    p.miDeletePCAP->trigger();
    QMessageBox* box = ShownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(FromQ(box->text()), "Diese Datei wird auf dem Gerät endgültig gelöscht:\r\n\r\ncap2.pcap\r\n\r\nLöschen?");
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Nein"));
    EXPECT_TRUE(test::SaveScreenshot(*box, QStringLiteral("FrmStatus_9_PCAP_DeleteQuestion")));
    Answer(box, "Nein");
    Pump([] { return false; }, 20);
    EXPECT_EQ(LuaSent(R"(fs.rm("/mnt/flashdrive0/data/cap2.pcap"))"), 0u);
    EXPECT_TRUE(fs::exists(tmp.dir / "dev" / "data" / "cap2.pcap"));
    p.miDeletePCAP->trigger();
    box = ShownBox();
    ASSERT_TRUE(box);
    Answer(box, "Ja");
    ASSERT_TRUE(Pump([&] { return !fs::exists(tmp.dir / "dev" / "data" / "cap2.pcap") && p.ListView1->count() == 1; }));
    EXPECT_EQ(LuaSent(R"(fs.rm("/mnt/flashdrive0/data/cap2.pcap"))"), 1u);

    // a device name that could leave the temporary folder is refused
    const size_t sent = sim->LuaCommands().size();
    f->PCAPFileInteract(PCAPDownload, "../evil.pcap");
    f->PCAPFileInteract(PCAPDelete, "a\"b");
    Pump([] { return false; }, 5);
    EXPECT_EQ(sim->LuaCommands().size(), sent);
    EXPECT_TRUE(Logged("Capture file name refused: ../evil.pcap"));
}

// The device lists a capture's file from its start on, so only the page knows that it still runs:
// a timed capture says until when, and no longer once that time has passed.
TEST_F(FrmStatusTest, StartedCaptureShowsThatItRunsUntilItsEnd)
{
    Open(Config());
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    Show(f->btnPCAP);
    TFramePCAP& p = *f->FFramePCAP;
    const auto detail = [&](const QString& name) {
        for (int i = 0; i < p.ListView1->count(); ++i)
            if (p.ListView1->item(i)->data(Qt::UserRole).toString() == name)
                return p.ListView1->item(i)->data(Qt::UserRole + 1).toString();
        return QString();
    };
    p.nboxHours->setValue(0);
    p.nboxMinutes->setValue(1);
    p.edtFilename->setText(QStringLiteral("run.pcap"));
    p.btnSend->click();
    ASSERT_TRUE(Pump([&] { return fs::exists(tmp.dir / "dev" / "data" / "run.pcap"); }));
    p.cboxDuration->setCurrentIndex(1);
    p.sboxDuraPakets->setValue(250);
    p.edtFilename->setText(QStringLiteral("pkt.pcap"));
    p.btnSend->click();
    ASSERT_TRUE(Pump([&] { return fs::exists(tmp.dir / "dev" / "data" / "pkt.pcap"); }));
    ASSERT_TRUE(Pump([&] { return Idle(); }));
    Show(f->btnUebersicht);
    Show(f->btnPCAP);
    ASSERT_TRUE(Pump([&] { return p.ListView1->count() == 2 && Idle(); }));
    EXPECT_TRUE(p.CaptureRunning("run.pcap"));
    EXPECT_FALSE(p.CaptureRunning("pkt.pcap"));  // its end is the device's to know
    // the size stays the device's
    EXPECT_TRUE(detail(QStringLiteral("run.pcap")).startsWith(QStringLiteral("100.0B - "))) << FromQ(detail(QStringLiteral("run.pcap")));
    EXPECT_TRUE(detail(QStringLiteral("run.pcap")).contains(QStringLiteral(" - läuft bis "))) << FromQ(detail(QStringLiteral("run.pcap")));
    EXPECT_TRUE(detail(QStringLiteral("pkt.pcap")).contains(QStringLiteral("endet nach 250 Paketen"))) << FromQ(detail(QStringLiteral("pkt.pcap")));
    f->show();  // the rows' buttons are placed once the list is laid out on the screen
    test::SettleWindows(200);
    Shot("FrmStatus_9_PCAP_Running");
    // the filter's address is shown whole
    EXPECT_GE(p.edtFilter->width(), p.edtFilter->fontMetrics().horizontalAdvance(p.edtFilter->text()) + 8);
    EXPECT_LT(p.edtFilter->geometry().right(), p.btnAddFilter->geometry().left());
    // each row's texts are whole, beside its button and inside the list
    for (int i = 0; i < p.ListView1->count(); ++i) {
        QWidget* row = p.ListView1->itemWidget(p.ListView1->item(i));
        ASSERT_NE(row, nullptr);
        const auto* text = row->findChild<QLabel*>(QStringLiteral("lblDetail"));
        ASSERT_NE(text, nullptr);
        const QRect shown = text->geometry();
        EXPECT_LT(shown.right(), p.DetailButton(i)->geometry().left()) << FromQ(text->text());
        EXPECT_LE(row->mapTo(p.ListView1->viewport(), shown.topRight()).x(), p.ListView1->viewport()->width());
        if (text->wordWrap())
            EXPECT_GE(shown.height(), text->heightForWidth(shown.width())) << FromQ(text->text());
        else
            EXPECT_GE(shown.width(), text->fontMetrics().horizontalAdvance(text->text())) << FromQ(text->text());
    }
    // Closing names the running capture (closing does not stop it); "Nein" keeps the window.
    std::string question;
    const auto closeAnswering = [&](const char* caption) {
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    question = FromQ(b->text());
                    EXPECT_TRUE(test::SaveScreenshot(*b, QStringLiteral("FrmStatus_9_PCAP_CloseQuestion")));
                    Answer(b, caption);
                }
        });
        t.start(20);
        return f->CanCloseQuery();
    };
    EXPECT_FALSE(closeAnswering("Nein"));
    EXPECT_NE(question.find("Auf dem Gerät läuft noch ein Mitschnitt:\r\n\r\nrun.pcap - läuft bis "), std::string::npos)
        << question;
    EXPECT_EQ(question.find("pkt.pcap"), std::string::npos) << question;
    EXPECT_TRUE(closeAnswering("Ja"));
    // past its minute the next listing no longer calls it running
    ASSERT_TRUE(Pump([&] { return !p.CaptureRunning("run.pcap"); }, 200));
    Show(f->btnUebersicht);
    Show(f->btnPCAP);
    ASSERT_TRUE(Pump([&] { return p.ListView1->count() == 2 && Idle(); }));
    EXPECT_FALSE(detail(QStringLiteral("run.pcap")).contains(QStringLiteral("läuft"))) << FromQ(detail(QStringLiteral("run.pcap")));
    question.clear();
    EXPECT_TRUE(closeAnswering("Nein"));  // nothing runs: closed without a question
    EXPECT_EQ(question, "");
}

TEST_F(FrmStatusTest, TestCertificateOfASevenDigitArticleIsFetchedAndShown)
{
    auto cfg = Config();
    cfg.ArticleNr = 5010203;
    const fs::path cert = tmp.dir / "dev" / "scratchpad" / "Testcertificate" / "21001234-501.0203.pdf";
    fs::create_directories(cert.parent_path());
    test::PutFile(cert, "%PDF-1.4 test");
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    fs::create_directories(tmp.dir / "out");
    saveTo = (tmp.dir / "out" / "cert.pdf").string();
    f->GetTestCert();
    ASSERT_TRUE(Pump([&] { return Logged("After Safe"); }));
    EXPECT_TRUE(Logged("Before Safe"));
    EXPECT_TRUE(Logged("Test Certifacte Saved to " + saveTo));
    EXPECT_EQ(test::Slurp(saveTo), "%PDF-1.4 test");
    ASSERT_EQ(shownFolders.size(), 1u);
    EXPECT_EQ(shownFolders[0], (tmp.dir / "out").string());
    EXPECT_TRUE(fs::exists(cert));  // stays on the device
    EXPECT_TRUE(RequestsOf(7, 3).empty());
}

// A temporary folder on a full disk: the status cycle's script, or the status it fetches, cannot be
// written; the window says so with the cause instead of leaving its pages empty.
TEST_F(FrmStatusTest, AFullDiskIsSaidInsteadOfEmptyPages)
{
    const long long script = static_cast<long long>(std::strlen(CStatusScript));
    for (const long long room : {0LL, script}) {
        SCOPED_TRACE(room);
        {
            test::TDoorRoom full(room);
            Open(Config());
            QMessageBox* box = ShownBox();
            ASSERT_TRUE(box);
            const std::string text = FromQ(box->text());
            EXPECT_NE(text.find(WriteFailureCause(ENOSPC)), std::string::npos) << text;
            EXPECT_NE(text.find(room == 0 ? CStatusFN : "21001234_status.txt"), std::string::npos) << text;
            EXPECT_EQ(text.find(".mvtmp-"), std::string::npos) << text;
            if (room == 0) {
                EXPECT_TRUE(test::SaveScreenshot(*box, "FrmStatus_FullDisk"));
            }
            delete box;
        }
        test::ServiceClose(f, loop, 20);
        sim.reset();
    }
}

// A device without a test certificate says so: the button does not just beep.
TEST_F(FrmStatusTest, AMissingTestCertificateIsSaidOnTheScreen)
{
    auto cfg = Config();
    cfg.ArticleNr = 5010203;
    Open(cfg);
    ASSERT_TRUE(Pump([&] { return f->ActiveFrame() == f->FFrameMain && f->MenuEnabled(); }));
    QMessageBox* box = nullptr;
    f->GetTestCert();
    ASSERT_TRUE(Pump([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().contains(QString::fromUtf8("Prüfzertifikat"))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("Testcertificate/21001234-501.0203.pdf"))) << box->text().toStdString();
    EXPECT_TRUE(test::SaveScreenshot(*box, "FrmStatus_NoTestCertificate"));
    delete box;
    EXPECT_TRUE(shownFolders.empty());
    EXPECT_FALSE(f->FComUnit->ScratchPadCallBack);
}

// Used from twelve to three o'clock in blue, the rest in gray; a total of 0 leaves the picture.
TEST(FrmStatusRing, SegmentsStartAtTwelveAndGoClockwise)
{
    test::TestApp();
    QImage bmp(400, 400, QImage::Format_ARGB32_Premultiplied);
    bmp.fill(Qt::transparent);
    TFrameDrives::PaintRing(bmp, 1000, 250, 0, 750);
    const auto near = [&](int x, int y, QRgb want) {
        const QColor c = bmp.pixelColor(x, y);
        const QColor w = QColor::fromRgba(want);
        return std::abs(c.red() - w.red()) < 40 && std::abs(c.green() - w.green()) < 40 &&
               std::abs(c.blue() - w.blue()) < 40 && c.alpha() > 200;
    };
    // points on the ring's middle circle (radius 180), by clock position
    const auto at = [](double hour) {
        const double a = hour / 12.0 * 2 * M_PI;
        return QPoint(static_cast<int>(200 + 180 * std::sin(a)), static_cast<int>(200 - 180 * std::cos(a)));
    };
    for (double h : {0.5, 1.5, 2.5}) EXPECT_TRUE(near(at(h).x(), at(h).y(), 0xFFADD8E6)) << h;
    for (double h : {3.5, 6.0, 9.0, 11.5}) EXPECT_TRUE(near(at(h).x(), at(h).y(), 0xFF808080)) << h;
    EXPECT_EQ(qAlpha(bmp.pixel(200, 200)), 0);
    const QImage before = bmp;
    TFrameDrives::PaintRing(bmp, 0, 1, 1, 1);
    EXPECT_EQ(bmp, before);
}

// The drives page paints its rings when shown: each result's figures reach the picture, also
// those that came while the page was hidden; a total of 0 leaves the last picture.
TEST(FrmStatusRing, TheShownRingFollowsTheLastResult)
{
    test::TestApp();
    TFrameDrives page(nullptr);
    page.resize(713, 596);
    const auto figures = [&](const char* total, const char* used, const char* free) {
        page.txtFlashTotalVal->setText(QString::fromLatin1(total));
        page.txtFlashUsedVal->setText(QString::fromLatin1(used));
        page.txtFlashFreeVal->setText(QString::fromLatin1(free));
        page.txtFlashBadVal->setText(QStringLiteral("0"));
        page.PrepareBitmaps();
    };
    // blue at half past four when used reaches past it, gray when not
    const auto usedAtHalfPastFour = [&] {
        const QImage img = page.pbArcFlash->grab().toImage();
        const double a = 4.5 / 12.0 * 2 * M_PI;
        const QColor c = img.pixelColor(QPoint(static_cast<int>(50 + 45 * std::sin(a) * img.width() / 100.0),
                                               static_cast<int>(50 - 45 * std::cos(a) * img.height() / 100.0)));
        EXPECT_GT(c.alpha(), 200);
        return c.blue() - c.red() > 30;
    };
    figures("1000", "250", "750");
    page.show();
    EXPECT_FALSE(usedAtHalfPastFour());
    page.hide();
    figures("1000", "750", "250");
    figures("1000", "600", "400");
    page.show();
    EXPECT_TRUE(usedAtHalfPastFour());
    figures("0", "250", "750");
    EXPECT_TRUE(usedAtHalfPastFour());
    figures("1000", "250", "750");
    EXPECT_FALSE(usedAtHalfPastFour());
}

// The rows share one text store: each row gives back its own name and value, UTF-8 and blanks
// included, a trimmed value without its blanks.
TEST(FrmStatusRows, EachRowKeepsItsTexts)
{
    test::TestApp();
    QWidget box;
    box.resize(400, 300);
    TStatusRows rows(&box);
    TStatusRowLook trim;
    trim.TrimValue = true;
    struct TCase {
        std::string Name, Value;
        bool Trim;
        std::string Shown;
    } cases[] = {
        {"address", "192.168.1.50", false, "192.168.1.50"},
        {"Gerätename", "Zähler Süd", false, "Zähler Süd"},
        {"empty", "", false, ""},
        {"client", "  connected 10.0.0.1 ", true, "connected 10.0.0.1"},
        {"blanks", "   ", true, ""},
        {"kept", "  as given ", false, "  as given "},
        {"", "nameless", true, "nameless"},
        {"Größe", " 5 µs\t", true, "5 µs"},
    };
    for (const auto& c : cases) rows.Add(c.Name, c.Value, c.Trim ? trim : TStatusRowLook{});
    rows.Add(QStringLiteral("load"), QStringLiteral(" 12% "), TStatusRowLook{100, 150, true, 12, true});
    ASSERT_EQ(rows.Count(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rows.NameText(i).toStdString(), cases[i].Name) << i;
        EXPECT_EQ(rows.ValueText(i).toStdString(), cases[i].Shown) << i;
    }
    EXPECT_EQ(rows.NameText(std::size(cases)), QStringLiteral("load"));
    EXPECT_EQ(rows.ValueText(std::size(cases)), QStringLiteral(" 12% "));  // a bar's text is not trimmed
}

// Name fields are as wide as the page's font needs: measured again when the font changes.
TEST(FrmStatusRows, NameFieldsFollowThePagesFont)
{
    test::TestApp();
    TFrameCCCI page(nullptr);
    page.resize(679, 495);
    const auto groupWidth = [&] {
        page.ClearForm();
        page.CCCILst.Add("ccciWorker.1.peer.with.a.rather.long.name=10.0.0.1");
        page.SetData();
        const auto groups = page.findChildren<QGroupBox*>();
        EXPECT_EQ(groups.size(), 1);
        return groups.empty() ? 0 : groups.front()->width();
    };
    const int w = groupWidth();
    EXPECT_EQ(groupWidth(), w);
    QFont big = page.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    page.setFont(big);
    EXPECT_GT(groupWidth(), w + 100);
}

#include "TestFrmStatus.moc"

// The menu takes clicks while the connection's first status cycle runs: the console chosen while
// the script runs still gets the status on the pages, and its own commands' ends afterwards.
TEST_F(FrmStatusTest, ConsoleChosenDuringTheFirstStatusStillGetsTheStatus)
{
    // the device holds the script's run until the user has clicked (the gate outlives the test's
    // body: the device's threads end after it)
    struct TGate {
        std::mutex m;
        std::condition_variable cv;
        bool written = false, arrived = false, clicked = false;
    };
    const auto gate = std::make_shared<TGate>();
    auto cfg = Config();
    cfg.Log = [gate](const std::string& text) {
        std::unique_lock<std::mutex> g(gate->m);
        if (text.find("(7/0/2)") != std::string::npos) gate->written = true;
        if (!gate->written || gate->arrived || text.find("(6/1/0)") == std::string::npos) return;
        gate->arrived = true;
        gate->cv.wait_for(g, std::chrono::seconds(10), [&] { return gate->clicked; });
    };
    Open(cfg);
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> g(gate->m);
        return gate->arrived;
    }, 600));
    EXPECT_TRUE(f->btnLUA->isEnabled());
    f->btnLUA->click();
    {
        std::lock_guard<std::mutex> g(gate->m);
        gate->clicked = true;
    }
    gate->cv.notify_all();
    EXPECT_TRUE(Pump([&] { return f->ValList().Value("plant") == "Umspannwerk Nord" && Idle(); }, 600));
    EXPECT_EQ(f->FFrameMain->edtAnlage->text(), QStringLiteral("Umspannwerk Nord"));
    EXPECT_EQ(f->ActiveFrame(), f->FFrameLUA);
    EXPECT_TRUE(f->btnLUA->isChecked());
    TFrameLUA& lua = *f->FFrameLUA;
    lua.edtCommand->setText(QStringLiteral("print('antwort')"));
    lua.btnSend->click();
    EXPECT_TRUE(Pump([&] { return lua.btnSend->isEnabled() && Idle(); }, 600));
    EXPECT_TRUE(lua.mmoOutput->toPlainText().contains(QStringLiteral("antwort")));
    Shot("FrmStatus_ConsoleDuringFirstStatus");
}
