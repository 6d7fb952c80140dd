// Commissioning a new device against a real OpenSSH server on loopback (tools/sshd-peer.sh)
// whose Lua shell keeps the device's user database, with the simulator behind its channel for
// the parameter set: the first login, the accounts, the machine key, the RADIUS servers, the
// undo after a failure, the host key of the ident file; and the wizard's pages.
#include "LiteTestApp.h"

#include "DPAPIunit.h"
#include "DevSim.h"
#include "FrmSSHInit.h"
#include "FrmWizard.h"
#include "M2MKey.h"
#include "MvLoopbackPeer.h"
#include "MvPeerProcess.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "SSHInitRules.h"
#include "SSHUnit.h"
#include "TcpComUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

const std::string CSSHInitText = "MvTest03";  // the tests' own fixed text
const std::string CSSHInitSerial = "21001234";

std::string SSHInitToolsDir()
{
    return (fs::path(MV_TEST_DATA).parent_path().parent_path().parent_path() / "tools").string();
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        QCoreApplication::processEvents();
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

// Message boxes as the user sees them: each is recorded and closed with its first button.
struct TSSHInitBoxes {
    std::vector<std::string> Texts;
    void Answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                Texts.push_back(b->text().toStdString());
                b->buttons().first()->click();
            }
    }
    bool Has(const std::string& part) const
    {
        for (const auto& t : Texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// The server key in the notation of the known-hosts store.
std::string SSHInitKeyFingerprint(const fs::path& pub, const fs::path& scratch)
{
    const std::string out = (scratch / "fp.txt").string();
    if (std::system(("ssh-keygen -l -E sha256 -f " + pub.string() + " > " + out).c_str()) != 0) return {};
    std::smatch m;
    const std::string text = Slurp(out);
    if (!std::regex_search(text, m, std::regex("SHA256:([A-Za-z0-9+/]+)"))) return {};
    return TSSHUnit::NormalizeFingerprint("SHA256:" + m[1].str());
}

struct SSHInit : ::testing::Test {
    TempDir tmp{"mvsshinit"};
    std::string user, pass;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TPeerProcess> sshd;
    uint16_t sshPort = 0;
    std::unique_ptr<TFormAddDevice> w;
    std::vector<std::string> log;
    TSSHInitBoxes boxes;
    std::string fingerprint;
    bool printRight = true;  // the login's right "lua.user.print"
    std::string dropAdd;      // the account whose creation ends the link unanswered
    bool resetDrops = false;  // the soft reset ends the link before its answer

    void SetUp() override
    {
        if (getuid() != 0) GTEST_SKIP() << "the test SSH server logs a test user in by password: needs root";
        LiteTestApp();
        ASSERT_TRUE(DeriveFirstLogin(CSSHInitText, CSSHInitSerial, user, pass));
        // A system account of that name must start with a letter: the tests' text is chosen so.
        ASSERT_TRUE(user[0] >= 'a' && user[0] <= 'f') << user;
        SetProtectKeyFile((tmp.dir / "protect.key").string());
        for (const char* d : {"dev", "sshd", "ini", "tmp", "data"}) fs::create_directories(tmp.dir / d);
    }
    void TearDown() override
    {
        boxes.Answer();
        w.reset();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(t)) delete t;
        sshd.reset();
        sim.reset();
        SetProtectKeyFile("");
    }
    void WorldWritable(const fs::path& p, const std::string& content)
    {
        std::ofstream(p) << content;
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    // The device: simulator (parameter set) and sshd (logins and Lua), firmware `rev`.
    void StartDevice(uint32_t rev = 0x02060000, const std::string& radius2 = "0.0.0.0", const std::string& failAdd = "",
                     bool radiusOk = true, const std::string& users = "return { users = {}, deleted = {} }\n")
    {
        std::ofstream(tmp.dir / "dev" / "setup.xml") << devsim::NewDeviceSetupXml(radius2);
        devsim::TDevSimConfig cfg;
        cfg.Revision = rev;
        cfg.User = user;
        cfg.Password = pass;
        cfg.Folder = (tmp.dir / "dev").string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        const fs::path s = tmp.dir / "sshd";
        WorldWritable(s / "users.lua", users);
        WorldWritable(s / "calls.txt", "");
        std::ofstream(s / "stub.lua") << "return { rights = { [\"lua.user.ticketGet\"] = false, [\"lua.user.print\"] = " << (printRight ? "true" : "false") << " }, users = \""
                                       << (s / "users.lua").string() << "\", calls = \"" << (s / "calls.txt").string()
                                       << "\", authkeys = \"" << (s / "authorized_keys").string() << "\", failAdd = \"" << failAdd
                                       << "\", radius = " << (radiusOk ? "true" : "false") << ", dropAdd = \"" << dropAdd
                                       << "\", resetDrops = " << (resetDrops ? "true" : "false") << " }\n";
        sshPort = FreeLoopbackPort();
        sshd = std::make_unique<TPeerProcess>(
            std::vector<std::string>{SSHInitToolsDir() + "/sshd-peer.sh", s.string(), std::to_string(sshPort),
                                     std::to_string(sim->Port()), user, pass},
            (tmp.dir / "sshd.log").string());
        ASSERT_TRUE(WaitListening(sshPort)) << Slurp(tmp.dir / "sshd.log");
        // Keys the device authorises land where sshd reads them.
        WorldWritable(s / "authorized_keys", "");
        fingerprint = SSHInitKeyFingerprint(s / "host_ecdsa.pub", tmp.dir);
        ASSERT_FALSE(fingerprint.empty());
    }
    // The command-line commissioning run up to the accounts page.
    void OpenDirect(const std::string& fp = {}, bool expectConnected = true)
    {
        w = std::make_unique<TFormAddDevice>(nullptr);
        w->SetFirstLoginText(CSSHInitText);
        w->SetTmpDir((tmp.dir / "tmp").string() + "/");
        w->SetDataDir((tmp.dir / "data").string() + "/");
        w->SetIniDir((tmp.dir / "ini").string() + "/");
        w->SetOnLogCallBack([this](TSender, const std::string& s) { log.push_back(s); });
        w->SetIPVer(ipverV4);
        w->Setip("127.0.0.1");
        w->Setport(std::to_string(sshPort));
        w->SetIsDirect(true);
        w->Setfingerprint(fp.empty() ? fingerprint : fp);
        const uint16_t simPort = sim->Port();
        w->OnComUnitReady = [simPort](TComUnit& u) {
            if (auto* t = dynamic_cast<TTCPComUnit*>(&u)) t->SetSSHChannelTarget("127.0.0.1", simPort);
        };
        w->resize(760, 520);
        w->InitUserPass(CSSHInitSerial);
        if (expectConnected) { ASSERT_TRUE(WaitUntil([&] { return w->pnlNext->isEnabled(); }, 30000)) << LogText(); }
    }
    TformSSHInit& F() { return *w->SSHInitForm(); }
    std::string LogText() const
    {
        std::string s;
        for (const auto& l : log) s += l + "\n";
        return s;
    }
    std::string Calls() const { return Slurp(tmp.dir / "sshd" / "calls.txt"); }
    std::string Users() const { return Slurp(tmp.dir / "sshd" / "users.lua"); }
    void Fill(QLineEdit* name, QLineEdit* p, QLineEdit* c, const char* n, const char* pw)
    {
        name->setText(QString::fromUtf8(n));
        p->setText(QString::fromUtf8(pw));
        c->setText(QString::fromUtf8(pw));
    }
    void FillAll(const char* m2mPass = "M2m-Pass1")
    {
        Fill(F().edtAdminName, F().edtAdminPass, F().edtAdminPassConf, "admin01", "Ab1\"x\\yz9");
        Fill(F().edtOperName, F().edtOperPass, F().edtOperPassConf, "oper001", "Op3r\xC3\xA4tor!");
        Fill(F().edtUserName, F().edtUserPass, F().edtUserPassConf, "user001", "Us3r-pass");
        F().edtM2MPass->setText(QString::fromUtf8(m2mPass));
        F().edtm2mPassConf->setText(QString::fromUtf8(m2mPass));
    }
    // Next, then the boxes answered until `done`.
    bool NextUntil(const std::function<bool()>& done, int ms = 20000)
    {
        w->pnlNext->click();
        return WaitUntil([&] {
            boxes.Answer();
            return done();
        }, ms);
    }
    // Whether the machine key of `files` (opened in memory) logs in to the server.
    bool KeyLogsIn(const TM2MKeyFiles& files)
    {
        std::string priv;
        if (!LoadM2MPrivateKey(files.PrivateFile(), priv)) return false;
        TSSHUnit keyLogin;
        keyLogin.SetHost("127.0.0.1");
        keyLogin.SetPort(sshPort);
        keyLogin.SetUsername(user);
        keyLogin.SetKeyAuth({}, priv);
        keyLogin.SetWithChannel(false);
        keyLogin.SetExpectedFingerprint(fingerprint);
        const bool ok = keyLogin.Connect();
        keyLogin.DisconnectAll();
        return ok;
    }
    // Logs in with the password and runs a command; its output (empty when refused).
    std::string TryLogin(const std::string& u, const std::string& p)
    {
        TSSHUnit l;
        l.SetHost("127.0.0.1");
        l.SetPort(sshPort);
        l.SetUsername(u);
        l.SetPassword(p);
        l.SetWithChannel(false);
        l.SetExpectedFingerprint(fingerprint);
        if (!l.Connect()) return "<no login>";
        size_t sent = 0;
        if (!l.WriteTerminal("print('alive')", sent)) return "<no command>";
        std::string out;
        for (int i = 0; i < 500; ++i) {
            std::string t;
            l.ReadTerminal(t, false);
            if (t == TSSHUnit::CEndMark) break;
            out += t;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        l.DisconnectAll();
        return out;
    }
};

} // namespace

TEST_F(SSHInit, CommandLineCommissioningCreatesTheAccountsAndTheKeyThenRemovesTheFirstLogin)
{
    StartDevice();
    OpenDirect();
    EXPECT_TRUE(w->HasFirstLogin());
    EXPECT_EQ(F().PassRec().passLength, 8);
    EXPECT_EQ(F().PassRec().classCount, 3);
    EXPECT_TRUE(F().chkbxCreatem2m->isChecked());
    FillAll();
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("SSHInit_1_Accounts")));
    ASSERT_TRUE(NextUntil([&] { return w->result() == QDialog::Accepted && !w->isVisible(); })) << LogText();
    EXPECT_EQ(w->ReadExitCode(), 1u);
    EXPECT_TRUE(boxes.Has("Benutzer erfolgreich erstellt."));
    const std::string users = Users();
    // The accounts with their roles; the pasted quote and backslash arrive exactly.
    EXPECT_NE(users.find(R"(["admin01"] = { id = 1, role = "administrator", pass = "Ab1\"x\\yz9")"), std::string::npos)
        << users;
    // The umlaut of a password is stored as the UTF-8 bytes an SSH login sends, not as 8-bit text.
    EXPECT_NE(users.find("[\"oper001\"] = { id = 2, role = \"operator\", pass = \"Op3r\xC3\xA4tor!\""), std::string::npos) << users;
    EXPECT_NE(users.find(R"(["user001"] = { id = 3, role = "user")"), std::string::npos) << users;
    EXPECT_NE(users.find(R"(["Morvane"] = { id = 4, role = "morvane-m2m", pass = "M2m-Pass1")"), std::string::npos);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("ssh.addAuthKey(ecdsa-sha2-nistp256,Morvane)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("user.del(" + user + ")\nuti.softreset()"), std::string::npos) << calls;
    // The first login is gone: trying it gets nothing done.
    EXPECT_EQ(TryLogin(user, pass).find("alive"), std::string::npos);
    // No secret reached the run log.
    const std::string logText = LogText();
    for (const std::string& secret : {pass, std::string("Ab1\"x"), std::string("Op3r\xC3\xA4tor"), std::string("M2m-Pass1")})
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret;
    // The machine key: sealed on disk, and it logs in to the server.
    TM2MKeyFiles files;
    ASSERT_TRUE(M2MKeyFiles((tmp.dir / "ini").string(), "127.0.0.1", sshPort, files));
    EXPECT_EQ(Slurp(files.PrivateFile()).find("PRIVATE KEY"), std::string::npos);
    EXPECT_TRUE(KeyLogsIn(files));
    // No copy of the parameter set (it may hold RADIUS keys) stays in the temporary folder.
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "tmp"))
        EXPECT_FALSE(e.is_regular_file() && e.path().string().find("etup") != std::string::npos) << e.path();
}

TEST_F(SSHInit, InputsThatBreakARuleAreReportedAndMarkedAndNothingIsSent)
{
    StartDevice();
    OpenDirect();
    const struct {
        const char *name, *pw, *conf;
        const char* message;
        int marked;  // 0 name, 1 password, 2 confirmation
    } cases[] = {
        {"abcd", "Ab1cdefg", "Ab1cdefg", SNameRule, 0},
        {"abcdefghijklmnopqrstuvwxy", "Ab1cdefg", "Ab1cdefg", SNameRule, 0},
        {"ad-min", "Ab1cdefg", "Ab1cdefg", SNameRule, 0},
        {"J\xC3\xA4ger1", "Ab1cdefg", "Ab1cdefg", SNameRule, 0},
        {"admin01", "abcdefgh", "abcdefgh", SPassRule, 1},
        {"admin01", "Ab1cdef", "Ab1cdef", SPassRule, 1},
        {"admin01", "Ab1cdefg", "Ab1cdefG", SConfirmRule, 2},
        {"abcd", "Ab1cdefg", "Ab1cdefG", SNameRule, 0},  // the confirmation is not tested: its mark goes
    };
    for (const auto& c : cases) {
        FillAll();
        F().edtAdminName->setText(QString::fromUtf8(c.name));
        F().edtAdminPass->setText(QString::fromUtf8(c.pw));
        F().edtAdminPassConf->setText(QString::fromUtf8(c.conf));
        boxes.Texts.clear();
        ASSERT_TRUE(NextUntil([&] { return !boxes.Texts.empty(); }, 5000)) << c.name;
        EXPECT_NE(boxes.Texts[0].find(c.message), std::string::npos) << boxes.Texts[0];
        QLineEdit* row[] = {F().edtAdminName, F().edtAdminPass, F().edtAdminPassConf};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(TformSSHInit::Marked(row[i]), i == c.marked) << c.name << " " << i;
        EXPECT_EQ(w->ReadExitCode(), 0u);
        EXPECT_TRUE(w->pnlNext->isEnabled());
    }
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("SSHInit_2_Refused")));
    EXPECT_EQ(Calls().find("user.add"), std::string::npos);
    // A typed quote is refused with a message; the edit keeps its text.
    F().edtAdminPass->setText(QStringLiteral("abc"));
    boxes.Texts.clear();
    QTest::keyClicks(F().edtAdminPass, QStringLiteral("\""));
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return !boxes.Texts.empty(); }, 3000));
    EXPECT_NE(boxes.Texts[0].find("Zeichen ist nicht zul"), std::string::npos);
    EXPECT_EQ(F().edtAdminPass->text(), QStringLiteral("abc"));
}

TEST_F(SSHInit, AFailedAccountUndoesOnlyWhatThisRunCreatedAndExitsZero)
{
    StartDevice(0x02060000, "0.0.0.0", "user001");
    OpenDirect();
    FillAll();
    ASSERT_TRUE(NextUntil([&] { return boxes.Has("Fehler beim erstellen der Nutzer"); })) << LogText();
    EXPECT_TRUE(WaitUntil([&] { return Calls().find("user.del(oper001)") != std::string::npos; }, 10000));
    EXPECT_EQ(w->ReadExitCode(), 0u);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("user.del(admin01)\nuser.del(oper001)"), std::string::npos) << calls;
    // The account that was not created is not deleted, nor is anything created after it.
    EXPECT_EQ(calls.find("user.del(user001)"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("user.add(Morvane"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("softreset"), std::string::npos);
    EXPECT_TRUE(w->pnlNext->isEnabled());
    EXPECT_TRUE(w->pnlAbort->isEnabled());
    EXPECT_FALSE(w->pnlOK->isEnabled());
    // The first login still works for another try.
    EXPECT_NE(TryLogin(user, pass).find("alive"), std::string::npos);
}

// The device resets on the last command and its link ends before any answer: that end is the
// success the command asked for, with its own message and no report of a lost link.
TEST_F(SSHInit, ADeviceThatResetsBeforeAnsweringFinishesTheCommissioning)
{
    resetDrops = true;
    StartDevice();
    OpenDirect();
    FillAll();
    ASSERT_TRUE(NextUntil([&] { return w->result() == QDialog::Accepted && !w->isVisible(); })) << LogText();
    EXPECT_EQ(w->ReadExitCode(), 1u);
    EXPECT_TRUE(boxes.Has("Benutzer erfolgreich erstellt."));
    EXPECT_FALSE(boxes.Has("Verbindungsabbruch"));
    EXPECT_FALSE(boxes.Has("Fehler"));
    EXPECT_TRUE(w->pnlOK->isEnabled());
    EXPECT_FALSE(w->pnlNext->isEnabled());
    EXPECT_FALSE(F().FComUnit->TmpLUACallBack);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("user.del(" + user + ")\nuti.softreset()"), std::string::npos) << calls;
    EXPECT_NE(Users().find(R"(["Morvane"] = { id = 4)"), std::string::npos);
}

// The link ends while the accounts are being created: a failed commissioning, told and undone
// over a new connection, and the wizard can go on.
TEST_F(SSHInit, ALinkLostBeforeTheLastCommandFailsTheCommissioningAndUndoesIt)
{
    dropAdd = "oper001";
    StartDevice();
    OpenDirect();
    FillAll();
    ASSERT_TRUE(NextUntil([&] { return boxes.Has("Fehler beim erstellen der Nutzer"); })) << Calls();
    EXPECT_TRUE(boxes.Has("Verbindungsabbruch"));
    EXPECT_EQ(w->ReadExitCode(), 0u);
    EXPECT_TRUE(w->pnlNext->isEnabled());
    EXPECT_TRUE(w->pnlAbort->isEnabled());
    EXPECT_FALSE(w->pnlOK->isEnabled());
    // The account created before the loss is deleted again; nothing after it was sent.
    ASSERT_TRUE(WaitUntil([&] { return Calls().find("user.del(admin01)") != std::string::npos; }, 20000))
        << Calls();
    const std::string calls = Calls();
    EXPECT_EQ(calls.find("user.add(user001"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("softreset"), std::string::npos) << calls;
    EXPECT_EQ(Users().find(R"(["admin01"] = { id)"), std::string::npos) << Users();
    // The log sink is back: a line logged now reaches it.
    const size_t before = log.size();
    EXPECT_TRUE(WaitUntil([&] { return !F().FComUnit->TmpLUACallBack; }, 10000));
    F().LogCallBack(&F(), "after the loss");
    EXPECT_GT(log.size(), before);
}

TEST_F(SSHInit, RadiusServersMustBeSetAndTestedBeforeTheAccountsAndAreWrittenToTheDevice)
{
    StartDevice(0x02060000, "10.0.0.2");
    OpenDirect();
    ASSERT_FALSE(F().cbRadius->isHidden());
    // The device's own server 2 must be tested although nothing was typed.
    EXPECT_EQ(F().RadiusChanged(), (std::array<bool, 4>{false, true, false, false}));
    F().cbRadius->setCurrentIndex(3);
    EXPECT_EQ(F().tcRadius->currentWidget(), F().tiRadius[0]);
    ASSERT_TRUE(NextUntil([&] { return boxes.Has("Radius Server 1 muss parametriert werden"); }, 5000));
    F().edtRadiusIP[0]->setText(QStringLiteral("10.0.0.1"));
    F().edtRadiusSecret[0]->setText(QStringLiteral("s\"e\\cret"));
    EXPECT_EQ(F().RadiusChanged(), (std::array<bool, 4>{true, true, false, false}));
    ASSERT_TRUE(NextUntil([&] { return boxes.Has("Alle parametrierten Radius Server"); }, 5000));
    EXPECT_EQ(F().tcRadius->currentWidget(), F().tiRadius[1]);  // the last waiting one
    // Clearing server 3's address leaves it without a duty.
    F().edtRadiusIP[2]->setText(QStringLiteral("10.0.0.3"));
    EXPECT_TRUE(F().RadiusChanged()[2]);
    F().edtRadiusIP[2]->setText(QString());
    EXPECT_FALSE(F().RadiusChanged()[2]);
    EXPECT_EQ(F().tcRadius->tabBar()->tabTextColor(2), QColor::fromRgba(0xFF000000));
    for (int n : {0, 1}) {
        F().btnRadiusTest[static_cast<size_t>(n)]->click();
        EXPECT_EQ(F().tcRadius->currentWidget(), F().tiTestRadius);
        F().edtRadiusUser->setText(QStringLiteral("tester"));
        F().edtRadiusPass->setText(QStringLiteral("Tpw1"));
        boxes.Texts.clear();
        F().btnRadTst->click();
        ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return boxes.Has("Der Test war erfolgreich!"); }, 10000)) << n;
        EXPECT_EQ(F().tcRadius->currentWidget(), F().tiRadius[static_cast<size_t>(n)]);
        EXPECT_EQ(F().tcRadius->tabBar()->tabTextColor(n), QColor::fromRgba(0xFF008000));
    }
    EXPECT_NE(Calls().find("ips.radius.test(10.0.0.1,1812,8,tester,4)"), std::string::npos) << Calls();
    EXPECT_NE(Calls().find("ips.radius.test(10.0.0.2,1812,0,tester,4)"), std::string::npos) << Calls();
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("SSHInit_3_Radius")));
    // The first Next leads to the accounts, the second creates them and writes the servers.
    ASSERT_TRUE(NextUntil([&] { return F().tcRadius->currentWidget() == F().tiAllUser; }, 5000));
    EXPECT_FALSE(F().edtOperName->isHidden());
    FillAll();
    ASSERT_TRUE(NextUntil([&] { return w->ReadExitCode() == 1u && !w->isVisible(); }, 30000)) << LogText();
    const std::string set = Slurp(tmp.dir / "dev" / "setup.xml");
    EXPECT_NE(set.find("<value>10.0.0.1</value>"), std::string::npos);
    EXPECT_NE(set.find("<value>s\"e\\cret</value>"), std::string::npos);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(set.c_str()));
    EXPECT_EQ(ParaValueText(doc, CRadiusModeId), "3");
    EXPECT_EQ(LogText().find("cret"), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "tmp"))
        EXPECT_FALSE(e.is_regular_file()) << e.path();
}

TEST_F(SSHInit, OlderFirmwareHidesTheRadiusChoice)
{
    StartDevice(0x02020100);
    OpenDirect();
    EXPECT_TRUE(F().cbRadius->isHidden());
    EXPECT_EQ(F().tcRadius->currentWidget(), F().tiAllUser);
    EXPECT_FALSE(F().tcRadius->tabBar()->isVisibleTo(&F()));
}

TEST_F(SSHInit, AHostKeyOtherThanTheIdentFilesIsRefusedWithoutAsking)
{
    StartDevice();
    std::string wrong = fingerprint;
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    OpenDirect(wrong, false);
    EXPECT_FALSE(WaitUntil([&] { boxes.Answer(); return w->pnlNext->isEnabled(); }, 3000));
    for (const auto& t : boxes.Texts) EXPECT_EQ(t.find("Fingerabdruck:"), std::string::npos) << t;
    EXPECT_EQ(Slurp(tmp.dir / "ini" / "Hash").find(std::to_string(sshPort)), std::string::npos);
    EXPECT_EQ(Calls().find("user."), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// User administration

namespace {

std::string AdminUsers(const std::string& extra = {})
{
    return "return { users = {\n"
           "  [\"admin01\"] = { id = 1, role = \"administrator\", pass = \"x\", descr = \"\", locked = false, fails = 0 },\n"
           "  [\"user001\"] = { id = 3, role = \"user\", pass = \"x\", descr = \"\", locked = true, fails = 7 },\n" +
           extra + "}, deleted = {} }\n";
}

// The administration form connected as the host connects it, on its user list.
std::unique_ptr<TformSSHInit> OpenUserAdmin(SSHInit& t, bool direct, int& closed)
{
    auto f = std::make_unique<TformSSHInit>(nullptr);
    f->Close = [&closed](TformSSHInit*) { ++closed; };
    f->SetDirectMode(direct);
    f->ShowUserAdmin();
    f->SetComUnit(false, true, ipverV4);
    f->FComUnit->TmpDir = (t.tmp.dir / "tmp").string() + "/";
    f->FComUnit->IniFolder = (t.tmp.dir / "ini").string() + "/";
    f->OnLogCallBack = [&t](TSender, const std::string& s) { t.log.push_back(s); };
    auto* tcp = dynamic_cast<TTCPComUnit*>(f->FComUnit);
    if (!tcp) return nullptr;
    tcp->SetSSHChannelTarget("127.0.0.1", t.sim->Port());
    tcp->SetSSHExpectedFingerprint(t.fingerprint);
    f->FComUnit->SetSSHUserPass(t.user, t.pass);
    f->resize(760, 460);
    if (!f->SetTCPCommUnit("127.0.0.1", t.sshPort, false, true, false, true, false, 0)) return nullptr;
    return f;
}

int UserRow(const TformSSHInit& f, const std::string& name)
{
    for (size_t i = 0; i < f.UserList().size(); ++i)
        if (f.UserList()[i].UserName == name) return static_cast<int>(i);
    return -1;
}

} // namespace

// The list: the last administrator is kept, and a machine user's key goes with it only from the
// firmware that can remove it.
TEST_F(SSHInit, TheUserListKeepsTheLastAdministratorAndRemovesAMachineKeyFromFirmware260)
{
    const std::string users =
        AdminUsers("  [\"Morvane\"] = { id = 2, role = \"morvane-m2m\", pass = \"x\", descr = \"\", locked = false, fails = 0 },\n");
    for (uint32_t rev : {0x02060000u, 0x02050000u}) {
        SCOPED_TRACE(rev);
        sshd.reset();
        sim.reset();
        StartDevice(rev, "0.0.0.0", "", true, users);
        int closed = 0;
        auto f = OpenUserAdmin(*this, false, closed);
        ASSERT_TRUE(f);
        ASSERT_TRUE(WaitUntil([&] { return f->grdUser->rowCount() == 3; }, 30000)) << LogText();
        EXPECT_EQ(f->UserList()[2].LoginFails, 7);
        EXPECT_EQ(f->grdUser->item(2, 3)->text(), QStringLiteral("Deaktiviert"));
        EXPECT_EQ(f->grdUser->item(1, 3)->text(), QStringLiteral("Aktiv"));
        EXPECT_EQ(f->grdUser->item(2, 2)->foreground().color(), QColor::fromRgba(0xFFFF0000));  // 7 >= 5
        EXPECT_EQ(f->grdUser->item(0, 2)->foreground().color(), QColor(Qt::black));
        EXPECT_FALSE(f->grdUser->item(0, 4)->icon().isNull());
        EXPECT_FALSE(f->grdUser->item(0, 5)->icon().isNull());
        // Outside the command line no machine user is offered.
        EXPECT_TRUE(f->btnAddM2Muser->isHidden());
        if (rev == 0x02060000u) { EXPECT_TRUE(SaveScreenshot(*f, QStringLiteral("SSHInit_4_UserList"))); }
        f->DeleteUser(0);
        ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return boxes.Has("mindestens ein Administrator"); }, 5000));
        EXPECT_EQ(Calls().find("user.del"), std::string::npos);
        f->DeleteUser(UserRow(*f, "Morvane"));
        // "Ja" is the first button.
        ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return f->grdUser->rowCount() == 2; }, 10000));
        EXPECT_TRUE(boxes.Has("Nutzer Morvane wirklich"));
        EXPECT_EQ(Users().find("[\"Morvane\"] = { id"), std::string::npos) << Users();
        EXPECT_EQ(Calls().find("ssh.rmAuthKey(Morvane)") != std::string::npos, rev >= 0x02060000u) << Calls();
        EXPECT_EQ(closed, 0);
        f->btnClose->click();
        EXPECT_EQ(closed, 1);
        boxes.Texts.clear();
        f.reset();
    }
}

// The page of one user: editing (failed logins reset, comment, lock), adding with the name and
// password rules, a role that matches no entry, and from the command line the machine user with
// its key, which logs in, and the renewal of that key.
TEST_F(SSHInit, TheUserPageEditsAddsAndRenewsTheMachineKey)
{
    StartDevice(0x02060000, "0.0.0.0", "", true,
                AdminUsers("  [\"guest01\"] = { id = 4, role = \"guest\", pass = \"x\", descr = \"\", locked = false, fails = 0 },\n"));
    int closed = 0;
    auto f = OpenUserAdmin(*this, true, closed);
    ASSERT_TRUE(f);
    ASSERT_TRUE(WaitUntil([&] { return f->grdUser->rowCount() == 3; }, 30000)) << LogText();
    ASSERT_FALSE(f->btnAddM2Muser->isHidden());

    // Editing user001: locked, 7 failed logins.
    f->EditUser(UserRow(*f, "user001"));
    EXPECT_EQ(f->TCInit->currentWidget(), f->tiEditSpecUser);
    EXPECT_EQ(f->EditTag(), 0);
    EXPECT_FALSE(f->edtUserEdt->isEnabled());
    EXPECT_TRUE(f->cbLocked->isChecked());
    EXPECT_TRUE(f->cbLocked->isEnabled());
    EXPECT_EQ(f->edtLoginTrys->text(), QStringLiteral("7"));
    EXPECT_TRUE(f->btnResetLoginTrys->isEnabled());
    EXPECT_EQ(f->cbRole->currentText(), QStringLiteral("user"));
    EXPECT_TRUE(f->lytM2MCert->isHidden());
    EXPECT_TRUE(SaveScreenshot(*f, QStringLiteral("SSHInit_5_EditUser")));
    f->btnResetLoginTrys->click();
    // A save while the reset is out does nothing.
    f->btnSaveUserEdit->click();
    // The user's details are read again.
    ASSERT_TRUE(WaitUntil([&] { return f->UserList()[1].LoginFails == 0; }, 10000));
    EXPECT_EQ(Calls().find("user.mod(user001,user,"), std::string::npos) << Calls();
    EXPECT_FALSE(f->btnResetLoginTrys->isEnabled());
    EXPECT_EQ(f->edtLoginTrys->text(), QStringLiteral("0"));
    EXPECT_NE(Users().find(R"(["user001"] = { id = 3, role = "user", pass = "x", descr = "", locked = true, fails = 0 })"),
              std::string::npos) << Users();
    // A pasted quote in the comment arrives exactly; no new password keeps the old one.
    f->edtComment->setText(QStringLiteral("Lager \"Nord\""));
    f->cbLocked->setChecked(false);
    f->btnSaveUserEdit->click();
    const std::string edited =
        R"(["user001"] = { id = 3, role = "user", pass = "x", descr = "Lager \"Nord\"", locked = false, fails = 0 })";
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return Users().find(edited) != std::string::npos; }, 10000)) << Users();
    // The list is read again.
    ASSERT_TRUE(WaitUntil([&] { return f->grdUser->rowCount() == 3 && f->grdUser->item(1, 3) &&
                                       f->grdUser->item(1, 3)->text() == QStringLiteral("Aktiv"); }, 10000));
    EXPECT_EQ(f->TCInit->currentWidget(), f->tiEditUser);

    // A role that matches no entry: nothing is selected and saving is refused.
    f->EditUser(UserRow(*f, "guest01"));
    EXPECT_EQ(f->cbRole->currentIndex(), -1);
    boxes.Texts.clear();
    f->btnSaveUserEdit->click();
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return !boxes.Texts.empty(); }, 3000));
    EXPECT_EQ(f->TCInit->currentWidget(), f->tiEditSpecUser);
    EXPECT_EQ(Calls().find("user.mod(guest01"), std::string::npos);
    f->btnAboprtUser->click();
    EXPECT_EQ(f->TCInit->currentWidget(), f->tiEditUser);

    // Adding: the name and password rules refuse before anything is sent.
    f->btnAddUser->click();
    EXPECT_EQ(f->EditTag(), 1);
    EXPECT_TRUE(f->edtUserEdt->isEnabled());
    EXPECT_EQ(f->cbRole->currentText(), QStringLiteral("user"));
    const struct {
        const char *name, *pw, *conf, *message;
    } refused[] = {{"abcd", "Op3rator!", "Op3rator!", SNameRule},
                   {"oper002", "kurz", "kurz", SPassRule},
                   {"oper002", "Op3rator!", "Op3rator?", SConfirmRule}};
    for (const auto& c : refused) {
        f->edtUserEdt->setText(QString::fromUtf8(c.name));
        f->edtUserPW->setText(QString::fromUtf8(c.pw));
        f->edtUserPWConfirm->setText(QString::fromUtf8(c.conf));
        boxes.Texts.clear();
        f->btnSaveUserEdit->click();
        ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return !boxes.Texts.empty(); }, 3000)) << c.name;
        EXPECT_NE(boxes.Texts[0].find(c.message), std::string::npos) << boxes.Texts[0];
    }
    EXPECT_EQ(Calls().find("user.add"), std::string::npos);
    f->edtUserPWConfirm->setText(QStringLiteral("Op3rator!"));
    f->cbRole->setCurrentIndex(1);
    f->btnSaveUserEdit->click();
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return f->grdUser->rowCount() == 4; }, 10000)) << LogText();
    EXPECT_NE(Users().find(R"(["oper002"] = { id = 5, role = "operator", pass = "Op3rator!", descr = "", locked = false)"),
              std::string::npos) << Users();

    // The machine user with its key; afterwards it is not offered again.
    f->btnAddM2Muser->click();
    EXPECT_EQ(f->EditTag(), 2);
    EXPECT_EQ(f->edtUserEdt->text(), QStringLiteral("Morvane"));
    EXPECT_FALSE(f->edtUserEdt->isEnabled());
    EXPECT_EQ(f->cbRole->count(), 1);
    EXPECT_FALSE(f->cbRole->isEnabled());
    f->edtUserPW->setText(QStringLiteral("M2m-Pass1"));
    f->edtUserPWConfirm->setText(QStringLiteral("M2m-Pass1"));
    f->btnSaveUserEdit->click();
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return f->grdUser->rowCount() == 5 && f->btnAddM2Muser->isHidden(); }, 10000))
        << LogText();
    EXPECT_NE(Users().find(R"(["Morvane"] = { id = 6, role = "morvane-m2m")"), std::string::npos) << Users();
    EXPECT_NE(Calls().find("ssh.addAuthKey(ecdsa-sha2-nistp256,Morvane)"), std::string::npos) << Calls();
    TM2MKeyFiles files;
    ASSERT_TRUE(M2MKeyFiles((tmp.dir / "ini").string(), "127.0.0.1", sshPort, files));
    EXPECT_TRUE(KeyLogsIn(files));

    // Its page shows the key row; a new pair replaces the old one and logs in.
    f->EditUser(UserRow(*f, "Morvane"));
    EXPECT_FALSE(f->lytM2MCert->isHidden());
    EXPECT_FALSE(f->btnResetM2MCert->isHidden());
    EXPECT_FALSE(f->cbRole->isEnabled());
    EXPECT_TRUE(SaveScreenshot(*f, QStringLiteral("SSHInit_6_MachineUser")));
    const std::string oldPub = Slurp(files.PublicFile());
    boxes.Texts.clear();
    f->btnResetM2MCert->click();
    ASSERT_TRUE(WaitUntil([&] { boxes.Answer(); return boxes.Has("erfolgreich erneuert"); }, 10000)) << LogText();
    EXPECT_TRUE(f->btnResetM2MCert->isEnabled());
    EXPECT_NE(Slurp(files.PublicFile()), oldPub);
    EXPECT_NE(Calls().find("uti.err2ascii(0)"), std::string::npos) << Calls();
    EXPECT_TRUE(KeyLogsIn(files));
    // No password reached the run log.
    for (const char* secret : {"Op3rator", "M2m-Pass1"}) EXPECT_EQ(LogText().find(secret), std::string::npos) << secret;
    EXPECT_EQ(closed, 0);
}

// "Benutzer bearbeiten" of an SSH tile: the user list hosted in the service tab with the user's
// own login, "Schließen" back to the tiles; a login without the right to read users gets the
// device's refusal and the tiles again, without any user command.
TEST_F(SSHInit, TheTileMenuOpensTheUserListAndARefusedRightClosesIt)
{
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        printRight = granted;
        sshd.reset();
        sim.reset();
        StartDevice(0x02060000, "0.0.0.0", "", true, AdminUsers());
        auto main = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(sshPort), "<ConType>1</ConType>"), true,
                          {"-user", user, "-pass", pass});
        const uint16_t simPort = sim->Port();
        main->FOnComUnitReady = [this, simPort](TComUnit& u) {
            if (auto* t = dynamic_cast<TTCPComUnit*>(&u)) {
                t->SetSSHChannelTarget("127.0.0.1", simPort);
                t->SetSSHExpectedFingerprint(fingerprint);
            }
        };
        main->FActivePanel = main->FStatList.at(0);
        main->PrepareTileMenu();
        ASSERT_TRUE(main->actEdtUser->isVisible() && main->actEdtUser->isEnabled());
        main->actEdtUser->trigger();
        auto* editor = qobject_cast<TformSSHInit*>(main->FFormSSHInit);
        ASSERT_TRUE(editor);
        EXPECT_EQ(main->FActiveForm, editor);
        EXPECT_EQ(main->tbcMenu->currentWidget(), main->tbtmFlash);
        EXPECT_FALSE(editor->DirectMode());
        auto backOnTiles = [&] { return !main->FActiveForm && main->ScrollBox1->isVisible(); };
        if (granted) {
            ASSERT_TRUE(WaitUntil([&] { return editor->grdUser->rowCount() == 2; }, 30000));
            EXPECT_TRUE(SaveScreenshot(*main, QStringLiteral("SSHInit_7_HostedUserList")));
            editor->btnClose->click();
            EXPECT_TRUE(WaitUntil(backOnTiles, 10000));
            EXPECT_NE(Calls().find("user.list"), std::string::npos);
        } else {
            EXPECT_TRUE(WaitUntil([&] { boxes.Answer(); return backOnTiles(); }, 30000));
            EXPECT_EQ(Calls().find("user.list"), std::string::npos);
        }
        main.reset();
        boxes.Answer();
    }
}

// ---------------------------------------------------------------------------------------------
// The wizard's pages without a device

namespace {

struct Wizard : ::testing::Test {
    std::unique_ptr<TFormAddDevice> w;
    void SetUp() override
    {
        LiteTestApp();
        w = std::make_unique<TFormAddDevice>(nullptr);
        w->ListSerialPorts = [](std::vector<std::pair<std::string, std::string>>& l) {
            l = {{"COM3", "MVI-KA Nova"}, {"COM7", "MVI-KA Nova"}};
        };
        w->resize(640, 460);
    }
    void TearDown() override { w.reset(); }
    QWidget* Page() const { return w->tcAddDevice->currentWidget(); }
};

} // namespace

TEST_F(Wizard, OfflineTileUsbAndModePaths)
{
    EXPECT_FALSE(w->pnlBack->isEnabled());
    EXPECT_FALSE(w->pnlOK->isEnabled());
    EXPECT_TRUE(w->rbVeltris->isHidden());
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("Wizard_1_DevSel")));
    w->rbNovaDN->setChecked(true);
    w->pnlNext->click();
    ASSERT_EQ(Page(), w->tiSelectKind);
    w->rbOfflineDevice->setChecked(true);
    EXPECT_TRUE(w->pnlOK->isEnabled());
    EXPECT_FALSE(w->pnlNext->isEnabled());
    w->pnlOK->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->ip(), "");
    EXPECT_EQ(w->port(), "0");
    EXPECT_EQ(w->ConType(), ctSSH);
    EXPECT_EQ(w->DevType(), devtypNovaKE);

    // USB: compatibility mode, then COM7.
    w = std::make_unique<TFormAddDevice>(nullptr);
    w->ListSerialPorts = [](std::vector<std::pair<std::string, std::string>>& l) {
        l = {{"COM3", "MVI-KA Nova"}, {"COM7", "MVI-KA Nova"}};
    };
    w->pnlNext->click();  // kind
    w->pnlNext->click();  // mode
    ASSERT_EQ(Page(), w->tiNovaMode);
    w->rbSecureMode->setChecked(true);
    w->pnlNext->click();
    EXPECT_FALSE(w->rbUSB->isEnabled());
    EXPECT_TRUE(w->rbTCPIP->isChecked());
    EXPECT_EQ(w->edtPort->text(), QStringLiteral("22"));
    w->pnlBack->click();
    w->rbKombMode->setChecked(true);
    w->pnlNext->click();
    EXPECT_TRUE(w->rbUSB->isEnabled());
    EXPECT_EQ(w->edtPort->text(), QStringLiteral("5040"));
    w->rbUSB->setChecked(true);
    w->pnlNext->click();
    ASSERT_EQ(Page(), w->tiUSB);
    // Nothing selected: OK only beeps.
    w->pnlOK->click();
    EXPECT_EQ(Page(), w->tiUSB);
    w->cbbSerial->setCurrentIndex(1);
    // A refresh keeps the selected port.
    w->btnComRefresh->click();
    EXPECT_EQ(w->cbbSerial->currentIndex(), 1);
    EXPECT_EQ(w->cbbSerial->currentText(), QStringLiteral("MVI-KA Nova (COM7)"));
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("Wizard_2_USB")));
    w->pnlOK->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->ip(), "USB");
    EXPECT_EQ(w->port(), "7");
    EXPECT_TRUE(w->IsSerial());
    EXPECT_EQ(w->ConType(), ctCCCI);
}

TEST_F(Wizard, TheIdentFilePathDerivesTheLoginAndBackClearsTheFingerprint)
{
    TempDir tmp{"mvwizard"};
    const fs::path kdx = tmp.dir / "21001234.kdx";
    std::ofstream(kdx) << "Address: 127.0.0.1:1\r\nECDSA FingerPrint: 256 SHA256:" << std::string(43, 'A') << "\r\n";
    w->SetFirstLoginText(CSSHInitText);
    w->rbFinalize->setChecked(true);
    w->pnlNext->click();  // kind
    w->pnlNext->click();  // security set-up
    ASSERT_EQ(Page(), w->tiSecEinrichten);
    EXPECT_EQ(w->edtPort->text(), QStringLiteral("22"));
    w->rbUseIdentFile->setChecked(true);
    w->pnlNext->click();
    ASSERT_EQ(Page(), w->tiIdentFile);
    w->pnlNext->click();  // nothing loaded: stays
    EXPECT_EQ(Page(), w->tiIdentFile);
    EXPECT_FALSE(w->LoadIdentFile((tmp.dir / "missing.kdx").string()));
    ASSERT_TRUE(w->LoadIdentFile(kdx.string())) << Slurp(kdx) << kdx;
    EXPECT_EQ(w->edtItendSerial->text(), QStringLiteral("21001234"));
    EXPECT_EQ(w->edtIdentPort->text(), QStringLiteral("1"));
    EXPECT_TRUE(SaveScreenshot(*w, QStringLiteral("Wizard_3_Ident")));
    w->Setfingerprint("x");
    w->pnlBack->click();
    EXPECT_EQ(w->fingerprint(), "");
    w->pnlNext->click();
    w->pnlNext->click();
    ASSERT_TRUE(WaitUntil([&] { return Page() == w->tiGenUser; }, 2000));
    EXPECT_TRUE(w->HasFirstLogin());
    EXPECT_EQ(w->SerialNr(), "21001234");
    EXPECT_EQ(w->fingerprint(), "SHA256:" + std::string(43, 'A'));
    EXPECT_EQ(w->pbMain->maximum(), 4);
    // Back on the last page keeps the page and lowers only the progress (the failed connection
    // to port 1 runs the same step).
    const int before = w->pbMain->value();
    w->btnBackClick();
    EXPECT_EQ(Page(), w->tiGenUser);
    EXPECT_EQ(w->pbMain->value(), std::max(before - 1, 0));
}

// The "-SSHInit" line: the wizard opens on its last page over the hidden main window, with the
// first login from the settings file's text, and its exit code ends the program.
TEST_F(Wizard, TheSSHInitLineRunsTheWizardAndTheProgramEndsWithItsExitCode)
{
    w.reset();
    TempDir tmp{"mvsshinitline"};
    const fs::path settings = tmp.dir / "direct";
    fs::create_directories(settings);
    WriteFile(settings / "MorvaneLite.xml",
              "<?xml version=\"1.0\"?><MvSettings><FirstLoginText>" + CSSHInitText + "</FirstLoginText></MvSettings>");
    const uint16_t deadPort = FreeLoopbackPort();
    TFormAddDevice* seen = nullptr;
    bool lastPage = false, backHidden = false, login = false;
    QTimer driver;
    driver.callOnTimeout([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* wz = qobject_cast<TFormAddDevice*>(t); wz && wz->isVisible() && !seen) {
                seen = wz;
                lastPage = wz->tcAddDevice->currentWidget() == wz->tiGenUser;
                backHidden = wz->pnlBack->isHidden();
                login = wz->HasFirstLogin();
                EXPECT_TRUE(SaveScreenshot(*wz, QStringLiteral("Wizard_4_SSHInitLine")));
                wz->pnlAbort->click();
            }
    });
    driver.start(20);
    auto main = Start(tmp, {}, false,
                      {"-SSHInit", "-IP", "127.0.0.1", "-Port", std::to_string(deadPort), "-Mode", "1", "-SN",
                       CSSHInitSerial, "-settings", settings.string(), "-FP", "SHA256:" + std::string(43, 'A')});
    QPointer<TFrmMain> guard(main.get());
    EXPECT_TRUE(WaitUntil([&] { return seen && !main->isVisible(); }, 20000));
    driver.stop();
    EXPECT_TRUE(lastPage);
    EXPECT_TRUE(backHidden);
    EXPECT_TRUE(login);
    EXPECT_EQ(TFrmMain::ProcessExitCode(), 0);
}
