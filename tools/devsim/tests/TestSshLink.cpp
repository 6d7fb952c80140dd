// The SSH link against a real OpenSSH server (tools/sshd-peer.sh) on loopback whose commands
// run in a Lua stub of the device shell and whose forwarding reaches the simulator (or a raw
// peer of the test): host keys, both logins of the session start, a refused password, Lua
// commands (and one the link's end cuts off) and the NTP reply through the channel.
#include "LinkHarness.h"
#include "MvPeerProcess.h"
#include "MvSshdLeftovers.h"

#include "MvLoopbackPeer.h"
#include "MvTestSupport.h"
#include "NtpTunnel.h"
#include "SSHUnit.h"
#include "SshComUnit.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

const std::string CUser = "mvtest";
const std::string CPass = "Geheim-4711";

std::string ToolsDir() { return fs::weakly_canonical(fs::path(MV_TEST_DATA) / ".." / ".." / "..").string(); }

struct SshLink : ::testing::Test {
    TMvManualLoop loop;
    TempDir tmp{"mvssh"};
    TWindowLog win;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TPeerProcess> sshd;
    std::unique_ptr<TTCPComUnit> unit;
    uint16_t sshPort = 0;
    uint16_t forwardPort = 0;
    TModalResult keyAnswer = mrOk;  // the user's answer to a host-key question
    bool dialogService = true;
    std::vector<std::string> questions;

    void SetUp() override
    {
        if (getuid() != 0) GTEST_SKIP() << "the test SSH server logs a test user in by password: needs root";
        MvSetMainLoop(&loop);
        fs::create_directories(tmp.dir / "ini");
        fs::create_directories(tmp.dir / "sshd");
    }
    void TearDown() override
    {
        unit.reset();
        sshd.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    void StartSim(bool ticketRight, const std::string& simPassword, const std::string& simTicket)
    {
        TDevSimConfig cfg = SimConfig();
        cfg.User = CUser;
        cfg.Password = simPassword;
        cfg.Ticket = simTicket;
        sim = std::make_unique<TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        forwardPort = sim->Port();
        WriteStub(ticketRight, "T-4711");
    }
    // `resetDrops`: the soft reset ends the link before its command has ended.
    void WriteStub(bool ticketRight, const std::string& ticket, bool resetDrops = false)
    {
        // The shell runs as the test user: the record of calls must be writable for it.
        const fs::path calls = tmp.dir / "sshd" / "calls.txt";
        std::ofstream{calls};
        fs::permissions(calls, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
        std::ofstream(tmp.dir / "sshd" / "stub.lua")
            << "return { rights = { [\"lua.user.ticketGet\"] = " << (ticketRight ? "true" : "false")
            << " }, ticket = \"" << ticket << "\", calls = \"" << (tmp.dir / "sshd" / "calls.txt").string()
            << "\", resetDrops = " << (resetDrops ? "true" : "false") << " }\n";
    }
    void StartSshd()
    {
        sshPort = FreeLoopbackPort();
        sshd = std::make_unique<TPeerProcess>(
            std::vector<std::string>{ToolsDir() + "/sshd-peer.sh", (tmp.dir / "sshd").string(), std::to_string(sshPort),
                                     std::to_string(forwardPort), CUser, CPass},
            (tmp.dir / "sshd.log").string());
        ASSERT_TRUE(WaitListening(sshPort)) << Slurp(tmp.dir / "sshd.log");
        // The server is on record, so that its folder under /run is not removed under it.
        EXPECT_TRUE(TSshdLeftovers::RecordLives(fs::path(TSshdLeftovers(CUser).RecordDir()) / std::to_string(sshd->Pid())));
    }
    void RestartSshdWithNewKey()
    {
        sshd.reset();
        fs::remove(tmp.dir / "sshd" / "host_ecdsa");
        fs::remove(tmp.dir / "sshd" / "host_ecdsa.pub");
        const uint16_t keep = sshPort;
        sshd = std::make_unique<TPeerProcess>(
            std::vector<std::string>{ToolsDir() + "/sshd-peer.sh", (tmp.dir / "sshd").string(), std::to_string(keep),
                                     std::to_string(forwardPort), CUser, CPass},
            (tmp.dir / "sshd.log").string());
        ASSERT_TRUE(WaitListening(keep)) << Slurp(tmp.dir / "sshd.log");
    }
    // A new window's unit, connected on a worker thread while the test runs the loop.
    bool Connect(const std::string& password = CPass)
    {
        unit.reset();
        unit = std::make_unique<TTCPComUnit>(loop, true);
        BindWindow(*unit, win);
        unit->DisplayConnMessage = nullptr;
        if (dialogService)
            unit->DisplayConnMessage = [this](const std::string& text, TMsgDlgType type, TThreadedMessageCallBack cb,
                                              TMsgDlgButtons, TMsgDlgBtn) {
                if (type == mtConfirmation) {
                    questions.push_back(text);
                    if (cb) cb(nullptr, keyAnswer);
                    return;
                }
                win.Messages.push_back(text);
            };
        unit->IniFolder = (tmp.dir / "ini").string();
        unit->SetSSHUserPass(CUser, password);
        unit->SetIPAndPort("127.0.0.1", sshPort);
        unit->SetSSHChannelTarget("127.0.0.1", forwardPort);
        return ConnectAgain();
    }
    // The unit's connect on a worker thread, as the window runs it (first connect or reconnect).
    bool ConnectAgain()
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            unit->DoConnect();
            done = true;
        });
        Pump(loop, [&] { return done.load(); }, 1, 30000);
        t.join();
        loop.RunPending();
        return unit->IsConnected();
    }
    std::string HashFile() const { return Slurp(tmp.dir / "ini" / "Hash"); }
    std::string Calls() const { return Slurp(tmp.dir / "sshd" / "calls.txt"); }
    // ssh-keygen's fingerprint of the server key in the store's notation.
    std::string KeyFingerprint(const std::string& kind)
    {
        const std::string out = (tmp.dir / "fp.txt").string();
        const std::string cmd = "ssh-keygen -l -E " + kind + " -f " + (tmp.dir / "sshd" / "host_ecdsa.pub").string() +
                                " > " + out;
        if (std::system(cmd.c_str()) != 0) return {};
        std::string text = Slurp(out);
        std::smatch m;
        if (!std::regex_search(text, m, std::regex(kind == "md5" ? "MD5:([0-9a-f:]+)" : "SHA256:([A-Za-z0-9+/]+)")))
            return {};
        std::string fp = m[1];
        for (char& c : fp) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return fp;
    }
};

bool HasSha256Entry(const std::string& file, uint16_t port)
{
    return std::regex_search(file, std::regex("127\\.0\\.0\\.1:" + std::to_string(port) +
                                              "=([0-9A-F]{2}:){31}[0-9A-F]{2}\r\n"));
}

} // namespace

// What a starter of test servers removes afterwards: sshd's folder goes once no recorded server
// lives, whatever other processes named sshd run (a server's ended sessions, one started
// elsewhere); a live record keeps it, a record whose process id now names another process not.
TEST(SshdLeftovers, PrivilegeFolderGoesByTheServersRecordsNotByProcessNames)
{
    TempDir tmp{"mvsshdleft"};
    const fs::path run = tmp.dir / "run";
    fs::create_directories(run);
    fs::copy_file("/bin/sleep", tmp.dir / "sshd");
    TPeerProcess named({(tmp.dir / "sshd").string(), "60"}, (tmp.dir / "named.log").string());
    TSshdLeftovers left("mvnosuchuser", run.string(), (tmp.dir / "lock").string());
    left.Capture();
    // Made by the script: the folder and the records of two servers and of an id reused since.
    fs::create_directories(left.PrivSepDir());
    fs::create_directories(left.RecordDir());
    auto record = [&](pid_t pid, unsigned long long start) {
        std::ofstream(fs::path(left.RecordDir()) / std::to_string(pid)) << start << "\n";
    };
    TPeerProcess server({"sleep", "60"}, (tmp.dir / "server.log").string());
    TPeerProcess ended({"sleep", "60"}, (tmp.dir / "ended.log").string());
    record(server.Pid(), TSshdLeftovers::StartTicks(server.Pid()));
    record(ended.Pid(), TSshdLeftovers::StartTicks(ended.Pid()));
    record(named.Pid(), TSshdLeftovers::StartTicks(named.Pid()) + 1);
    ended.Stop();
    left.RemoveMade();
    EXPECT_TRUE(fs::exists(left.PrivSepDir()));
    auto records = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(left.RecordDir(), ec))
            names.push_back(e.path().filename().string());
        return names;
    };
    EXPECT_EQ(records(), std::vector<std::string>{std::to_string(server.Pid())});
    server.Stop();
    left.RemoveMade();
    EXPECT_TRUE(named.Running());
    EXPECT_FALSE(fs::exists(left.PrivSepDir()));
    EXPECT_FALSE(fs::exists(left.RecordDir()));
    EXPECT_FALSE(fs::exists(tmp.dir / "lock"));
}

// The server script keeps its lock where only root can write: a link another user plants in /tmp
// at the lock's old name is not followed (the file it names keeps its content) and holds up no
// server.
TEST_F(SshLink, ServerScriptFollowsNoLinkPlantedInTmp)
{
    const fs::path planted = "/tmp/morvane-sshd-peer.lock";
    const fs::path aside = tmp.dir / "lock-found";
    std::error_code ec;
    const bool found = fs::exists(fs::symlink_status(planted, ec));
    if (found) fs::rename(planted, aside, ec);
    const fs::path victim = tmp.dir / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, planted);
    StartSim(true, "anders", "T-4711");
    StartSshd();
    fs::remove(planted, ec);
    if (found) fs::rename(aside, planted, ec);
    EXPECT_EQ(Slurp(victim), "keep me");
    ASSERT_TRUE(Connect());
}

TEST_F(SshLink, NewKeyIsAskedAndStoredAsSha256AndAnUnchangedKeyAsksNothing)
{
    StartSim(true, "anders", "T-4711");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("nicht bekannt"), std::string::npos);
    EXPECT_NE(questions[0].find("\r\n\r\nDieser ist auf dem Prüfzertifikat"), std::string::npos);
    // Both forms, so the user can compare with whichever the device's certificate shows; the
    // store keeps SHA-256 only.
    const std::string md5 = KeyFingerprint("md5");
    ASSERT_EQ(md5.size(), 47u);
    EXPECT_NE(questions[0].find("\r\nMD5: " + md5 + "\r\n"), std::string::npos) << questions[0];
    EXPECT_TRUE(std::regex_search(questions[0], std::regex("\r\n\r\nSHA-256: ([0-9A-F]{2}:){31}[0-9A-F]{2}\r\n")))
        << questions[0];
    EXPECT_TRUE(HasSha256Entry(HashFile(), sshPort)) << HashFile();
    EXPECT_EQ(HashFile().find(md5), std::string::npos);
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 20000));
    EXPECT_TRUE(win.ConnDoneOk);

    questions.clear();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(questions.empty());
}

TEST_F(SshLink, StoredMd5EntryIsHonouredAndRewrittenAsSha256)
{
    StartSim(true, "anders", "T-4711");
    StartSshd();
    const std::string md5 = KeyFingerprint("md5");
    ASSERT_EQ(md5.size(), 47u);
    // Another host first: its line must survive the rewrite.
    std::ofstream(tmp.dir / "ini" / "Hash", std::ios::binary)
        << "10.0.0.9:22=00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
        << "127.0.0.1:" << sshPort << "=" << md5 << "\r\n";
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(questions.empty());
    const std::string file = HashFile();
    EXPECT_TRUE(HasSha256Entry(file, sshPort)) << file;
    EXPECT_NE(file.find("10.0.0.9:22=00:11"), std::string::npos);
    EXPECT_EQ(file.find(md5), std::string::npos);
}

TEST_F(SshLink, ChangedKeyIsRefusedUnlessTheUserConfirms)
{
    StartSim(true, "anders", "T-4711");
    StartSshd();
    ASSERT_TRUE(Connect());
    const std::string first = HashFile();
    RestartSshdWithNewKey();

    questions.clear();
    keyAnswer = mrCancel;
    EXPECT_FALSE(Connect());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("hat sich geändert"), std::string::npos);
    EXPECT_EQ(HashFile(), first);

    // Without anyone to ask, the link fails closed.
    dialogService = false;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(HashFile(), first);

    dialogService = true;
    keyAnswer = mrOk;
    questions.clear();
    EXPECT_TRUE(Connect());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_NE(HashFile(), first);
    EXPECT_TRUE(HasSha256Entry(HashFile(), sshPort));
}

TEST_F(SshLink, UserWithTheTicketRightStartsTheSessionWithTheTicket)
{
    // The simulator takes no password here: only the ticket can open the session.
    StartSim(true, "nicht-das-ssh-passwort", "T-4711");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 20000));
    EXPECT_TRUE(win.ConnDoneOk);
    EXPECT_EQ(win.SN, sim->Config().SerialNr);
    EXPECT_NE(Calls().find("user.ticketGet()"), std::string::npos);
    for (const auto& l : win.Log) EXPECT_EQ(l.find("T-4711"), std::string::npos) << "ticket logged: " << l;
}

TEST_F(SshLink, UserWithoutTheTicketRightStartsTheSessionWithThePassword)
{
    StartSim(false, CPass, "kein-ticket");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 20000));
    EXPECT_TRUE(win.ConnDoneOk);
    EXPECT_EQ(Calls().find("user.ticketGet()"), std::string::npos);
    EXPECT_NE(Calls().find("user.authorized(lua.user.ticketGet)"), std::string::npos);
    for (const auto& l : win.Log) EXPECT_EQ(l.find(CPass), std::string::npos) << "password logged: " << l;
}

TEST_F(SshLink, WrongPasswordIsReportedOnce)
{
    StartSim(true, CPass, "T-4711");
    StartSshd();
    EXPECT_FALSE(Connect("falsch"));
    EXPECT_TRUE(unit->AuthError());
    PumpFor(loop, 2000);
    EXPECT_EQ(win.MessageCount("Authentifizierung fehlgeschlagen"), 1);
    EXPECT_EQ(win.MessageCount("Verbindungsabbruch"), 0);
    EXPECT_EQ(win.ConnDone, 0);
}

TEST_F(SshLink, LuaCommandsRunInTheShellAndEndWithTheEndMark)
{
    StartSim(true, "anders", "T-4711");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 20000));

    std::vector<std::string> answers;
    auto run = [&](const std::string& lua) {
        const size_t before = answers.size();
        unit->TmpLUACallBack = [&](const std::string& text) { answers.push_back(text); };
        unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, lua, true);
        return Pump(loop, [&] { return answers.size() > before; }, 1, 20000);
    };
    ASSERT_TRUE(run("print('eins') print('zwei')"));
    EXPECT_EQ(answers.back(), "eins\nzwei\n");
    ASSERT_TRUE(run("log.print('Hallo')"));
    EXPECT_EQ(answers.back(), "");
    EXPECT_NE(Calls().find("log.print(Hallo)"), std::string::npos);
    // Output longer than one read arrives whole, then the end.
    ASSERT_TRUE(run("print(string.rep('x', 20000))"));
    EXPECT_EQ(answers.back(), std::string(20000, 'x') + "\n");
    EXPECT_TRUE(win.Logged("done: True"));

    // The device ends its CCCI connection: the link is lost, reported once.
    sim->DropConnections();
    ASSERT_TRUE(Pump(loop, [&] { return win.MessageCount("Verbindungsabbruch") > 0; }, 1, 10000));
    PumpFor(loop, 1000);
    EXPECT_EQ(win.MessageCount("Verbindungsabbruch"), 1);
    EXPECT_FALSE(unit->IsConnected());
}

// The client alone, which alone reads the link here: a command that the link's end cut off
// ends without the end mark of a whole answer.
TEST_F(SshLink, TheClientGivesACommandCutOffByTheLinksEndNoEndMark)
{
    StartSim(false, CPass, "kein-ticket");
    WriteStub(false, "", true);
    StartSshd();
    TSSHUnit l;
    l.SetHost("127.0.0.1");
    l.SetPort(sshPort);
    l.SetUsername(CUser);
    l.SetPassword(CPass);
    l.SetWithChannel(false);
    l.SetHashFile((tmp.dir / "ini" / "Hash").string());
    l.OnFingerprint = [](TSSHUnit*, const std::string&, TFingerprintState, TConnectHashAction& a) { a = chaIgnore; };
    ASSERT_TRUE(l.Connect());
    size_t sent = 0;
    ASSERT_TRUE(l.WriteTerminal("uti.softreset()", sent));
    bool endMark = false;
    for (int i = 0; i < 1000 && !l.ShellReadDone(); ++i) {
        std::string t;
        l.ReadTerminal(t, false);
        endMark = endMark || t == TSSHUnit::CEndMark;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(l.ShellReadDone());
    EXPECT_FALSE(endMark);
    EXPECT_FALSE(l.isConnected());
    EXPECT_NE(Calls().find("uti.softreset()"), std::string::npos);
}

// The same in the unit: no answer (an empty one would read as success), and the next link's
// commands wait for none.
TEST_F(SshLink, ACommandCutOffByTheLinksEndIsNoAnswerAndTheNextLinkWaitsForNone)
{
    StartSim(false, CPass, "kein-ticket");
    WriteStub(false, "", true);
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone == 1; }, 1, 20000));
    int answers = 0;
    unit->TmpLUACallBack = [&](const std::string&) { ++answers; };
    unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "uti.softreset()", true);
    ASSERT_TRUE(Pump(loop, [&] { return win.MessageCount("Verbindungsabbruch") == 1; }, 1, 10000));
    EXPECT_NE(Calls().find("uti.softreset()"), std::string::npos);
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(ConnectAgain());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone == 2; }, 1, 20000));
    int lists = 0;
    unit->RecOverview = [&](TSender, const TBytes&) { ++lists; };
    unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    ASSERT_TRUE(Pump(loop, [&] { return lists == 1; }, 1, 20000));
    EXPECT_EQ(answers, 0);
}

TEST_F(SshLink, NtpRequestIsAnsweredThroughTheChannel)
{
    TRawPeer device;
    forwardPort = device.Port();
    WriteStub(false, "");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_NE(device.Accept(10000), 0);
    ASSERT_TRUE(Pump(loop, [&] { return device.Readable(); }, 1, 10000));
    // The password start frame arrives first.
    const TBytes start = device.ReadFrame();
    ASSERT_EQ(start.size(), 160u);

    ccc_head_t h{};
    h.Cmd = 9;
    h.Priv = 1;
    h.ExtCmd = 2;
    h.Ver = 5;
    h.devSN = 21001234;
    h.size = 68;
    TBytes req = RecBytes(h);
    TNtpPacket pkt{};
    pkt[0] = 0x23;
    for (int i = 0; i < 8; ++i) pkt[40 + i] = uint8_t(0xA0 + i);
    req.insert(req.end(), pkt.begin(), pkt.end());
    device.Write(req);
    ASSERT_TRUE(Pump(loop, [&] { return device.Readable(); }, 1, 10000));
    const TBytes reply = device.ReadFrame();
    ASSERT_EQ(reply.size(), 68u);
    ccc_head_t r{};
    ASSERT_TRUE(ReadRec(TByteSpan(reply), r));
    EXPECT_EQ(+r.Cmd, 9);
    EXPECT_EQ(+r.Priv, 1);
    EXPECT_EQ(+r.ExtCmd, 3);
    EXPECT_EQ(+r.devSN, 21001234u);
    EXPECT_TRUE(std::equal(reply.begin() + 44, reply.begin() + 52, pkt.begin() + 40));
}

TEST_F(SshLink, LinkConnectsAgainAsksForAChangedKeyAnswersAndReportsTheNextLossToo)
{
    StartSim(false, CPass, "kein-ticket");
    StartSshd();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone == 1; }, 1, 20000));
    int lists = 0;
    unit->RecOverview = [&](TSender, const TBytes&) { ++lists; };
    for (int round = 1; round <= 2; ++round) {
        sim->DropConnections();
        ASSERT_TRUE(Pump(loop, [&] { return win.MessageCount("Verbindungsabbruch") == round; }, 1, 10000)) << round;
        EXPECT_FALSE(unit->IsConnected());
        // The device came back with a new key: the reconnect asks, as the first connect does.
        if (round == 2) RestartSshdWithNewKey();
        questions.clear();
        ASSERT_TRUE(ConnectAgain()) << round;  // the same unit
        EXPECT_EQ(questions.size(), round == 2 ? 1u : 0u);
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone == round + 1; }, 1, 20000)) << round;
        unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
        ASSERT_TRUE(Pump(loop, [&] { return lists == round; }, 1, 20000)) << round;
    }
    EXPECT_TRUE(HasSha256Entry(HashFile(), sshPort));
}

TEST_F(SshLink, UnreadableStoreRefusesAndAKeyThatCannotBeStoredIsTold)
{
    StartSim(false, CPass, "kein-ticket");
    StartSshd();
    const std::string hash = (tmp.dir / "ini" / "Hash").string();
    auto toldAbout = [&](const std::string& needle) {
        for (const auto& m : win.Messages)
            if (m.find(needle) != std::string::npos && m.find(hash) != std::string::npos) return true;
        return false;
    };

    // Stored keys that cannot be read are not "none": nobody is asked, the link is refused.
    fs::create_directories(hash);
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(questions.empty());
    loop.RunPending();
    EXPECT_TRUE(toldAbout("kann nicht gelesen werden")) << ::testing::PrintToString(win.Messages);
    fs::remove(hash);

    // The store's lock cannot be taken, so the accepted key cannot be stored: the link goes on
    // and the user hears that the question will come again.
    fs::remove(hash + ".lock");
    fs::create_directories(hash + ".lock");
    win.Messages.clear();
    EXPECT_TRUE(Connect());
    EXPECT_EQ(questions.size(), 1u);
    loop.RunPending();
    EXPECT_TRUE(toldAbout("nicht gespeichert werden")) << ::testing::PrintToString(win.Messages);
    EXPECT_FALSE(fs::exists(hash));
}
