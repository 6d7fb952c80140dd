// A file sent to the device's scratchpad over SSH (the way a firmware image takes over SSH) on a
// slow link: the SSH server lies behind a relay that passes the program's bytes slowly. A link
// that still carries bytes never ends the upload, however long a single write waits; one that
// takes nothing at all any more ends as a lost link within a bounded time.
#include "LinkHarness.h"
#include "MvHostilePeer.h"
#include "MvPeerProcess.h"
#include "MvSshdLeftovers.h"

#include "MvLoopbackPeer.h"
#include "MvTestSupport.h"
#include "SSHUnit.h"
#include "SshComUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

const std::string CSlowSshUser = "mvtest";
const std::string CSlowSshPass = "Geheim-4711";

std::string SlowSshToolsDir() { return fs::weakly_canonical(fs::path(MV_TEST_DATA) / ".." / ".." / "..").string(); }

struct SshSlowLink : ::testing::Test {
    TMvManualLoop loop;
    TempDir tmp{"mvsshslow"};
    TWindowLog win;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TPeerProcess> sshd;
    std::unique_ptr<THostilePeer> relay;
    std::unique_ptr<TTCPComUnit> unit;
    uint16_t sshPort = 0;
    // The write progress the unit reported, in order, with the time it came after the file's send.
    std::vector<std::pair<int64_t, std::chrono::steady_clock::duration>> progress;
    std::chrono::steady_clock::time_point sendStart;

    void SetUp() override
    {
        if (getuid() != 0) GTEST_SKIP() << "the test SSH server logs a test user in by password: needs root";
        MvSetMainLoop(&loop);
        fs::create_directories(tmp.dir / "ini");
        fs::create_directories(tmp.dir / "sshd");
        fs::create_directories(tmp.dir / "pc");
        TDevSimConfig cfg = SimConfig();
        cfg.Folder = (tmp.dir / "device").string();
        fs::create_directories(cfg.Folder);
        cfg.User = CSlowSshUser;
        cfg.Password = CSlowSshPass;
        sim = std::make_unique<TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        const fs::path calls = tmp.dir / "sshd" / "calls.txt";
        std::ofstream{calls};
        fs::permissions(calls, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        std::ofstream(tmp.dir / "sshd" / "stub.lua")
            << "return { rights = { [\"lua.user.ticketGet\"] = false }, calls = \"" << calls.string() << "\" }\n";
        sshPort = FreeLoopbackPort();
        sshd = std::make_unique<TPeerProcess>(
            std::vector<std::string>{SlowSshToolsDir() + "/sshd-peer.sh", (tmp.dir / "sshd").string(),
                                     std::to_string(sshPort), std::to_string(sim->Port()), CSlowSshUser, CSlowSshPass},
            (tmp.dir / "sshd.log").string());
        ASSERT_TRUE(WaitListening(sshPort)) << Slurp(tmp.dir / "sshd.log");
        EXPECT_TRUE(TSshdLeftovers::RecordLives(fs::path(TSshdLeftovers(CSlowSshUser).RecordDir()) /
                                                std::to_string(sshd->Pid())));
    }
    void TearDown() override
    {
        unit.reset();
        relay.reset();
        sshd.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    // Connects through a relay that passes `rate` bytes a second of the program's bytes for the
    // first `seconds` of the connection (0: all along), and waits for the session's start.
    void ConnectThroughRelay(int rate, int seconds)
    {
        relay = std::make_unique<THostilePeer>(std::vector<std::string>{
            "proxy", "-t", std::to_string(sshPort), "-r", std::to_string(rate), "-d", std::to_string(seconds)});
        ASSERT_NE(relay->Port(), 0);
        unit = std::make_unique<TTCPComUnit>(loop, true);
        BindWindow(*unit, win);
        unit->DisplayConnMessage = [this](const std::string& text, TMsgDlgType type, TThreadedMessageCallBack cb,
                                          TMsgDlgButtons, TMsgDlgBtn) {
            if (type == mtConfirmation) {
                if (cb) cb(nullptr, mrOk);  // the relay's new host key
                return;
            }
            win.Messages.push_back(text);
        };
        ASSERT_NE(unit->ReadThread(), nullptr);
        unit->ReadThread()->SetWork([this](TSender, TWorkMode mode, int64_t count) {
            if (mode == wmWrite) progress.emplace_back(count, std::chrono::steady_clock::now() - sendStart);
        });
        unit->IniFolder = (tmp.dir / "ini").string();
        unit->SetSSHUserPass(CSlowSshUser, CSlowSshPass);
        unit->SetIPAndPort("127.0.0.1", relay->Port());
        unit->SetSSHChannelTarget("127.0.0.1", sim->Port());
        std::atomic<bool> done{false};
        std::thread t([&] {
            unit->DoConnect();
            done = true;
        });
        Pump(loop, [&] { return done.load(); }, 1, 30000);
        t.join();
        loop.RunPending();
        ASSERT_TRUE(unit->IsConnected()) << Joined(win.Log);
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 30000)) << Joined(win.Log);
        ASSERT_TRUE(win.ConnDoneOk);
    }
    // A file of `size` bytes no packing makes smaller, written to the device's scratchpad.
    std::string SendImage(size_t size, int& written)
    {
        std::mt19937 rnd(139);
        std::string image(size, '\0');
        for (char& ch : image) ch = static_cast<char>(rnd());
        const fs::path local = tmp.dir / "pc" / "image.tgz";
        test::PutFile(local, image);
        unit->SendCCCIFileNext = [&written](TSender, bool) { ++written; };
        progress.clear();
        sendStart = std::chrono::steady_clock::now();
        unit->SendCommandCCCIFile("CCC_SCRATCH_PAD_WR", 7, 0, 2, "image.tgz", local.string());
        return image;
    }
    std::string DeviceImage() const { return Slurp(tmp.dir / "device" / "scratchpad" / "image.tgz"); }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};

} // namespace

// 4 MB through a link that passes 50 kB/s for its first 40 s: the program's buffers (the SSH
// channel's window, the socket's) stand full far longer than five seconds, yet bytes flow all
// along; the file arrives whole, and the progress counts the bytes the link took (not
// those handed to the SSH library, which takes the channel's window of some 2 MB at once).
TEST_F(SshSlowLink, AnImageGoesWholeThroughASlowLinkAndItsProgressCountsTheBytesTaken)
{
    constexpr int rate = 50000;
    ConnectThroughRelay(rate, 40);
    int written = 0;
    const std::string image = SendImage(4000000, written);
    ASSERT_TRUE(Pump(loop, [&] { return written > 0 || !win.Messages.empty(); }, 1, 110000))
        << Joined(win.Messages) << Joined(win.Log);
    EXPECT_TRUE(win.Messages.empty()) << Joined(win.Messages) << Joined(win.Log);
    EXPECT_EQ(DeviceImage() == image, true) << DeviceImage().size() << " of " << image.size() << " bytes\n"
                                            << Joined(win.Log);
    EXPECT_TRUE(unit->IsConnected());
    // The progress told: many steps between none and all, never backwards, and never ahead of
    // what the relay passed so far and its own and the system's buffers on loopback can hold.
    int between = 0;
    std::string ahead;
    for (size_t i = 0; i < progress.size(); ++i) {
        const auto [count, at] = progress[i];
        if (count > 0 && count < static_cast<int64_t>(image.size())) ++between;
        if (i > 0 && count < progress[i - 1].first) ADD_FAILURE() << "backwards at " << i << ": " << count;
        const double seconds = std::chrono::duration<double>(at).count();
        if (seconds < 35 && count > static_cast<int64_t>(rate * seconds) + 512 * 1024 && ahead.empty())
            ahead = std::to_string(count) + " bytes told after " + std::to_string(seconds) + " s";
    }
    EXPECT_EQ(ahead, "");
    EXPECT_GE(between, 10) << progress.size();
}

// The relay stops passing bytes in the middle of the file: the write ends within a bounded time,
// told as a lost link once, and the device has no whole file.
TEST_F(SshSlowLink, ALinkThatTakesNothingMoreEndsTheUploadAsALostLink)
{
    ConnectThroughRelay(50000, 0);
    int written = 0;
    const std::string image = SendImage(3000000, written);
    // a few seconds of the slow link first: its pauses are what a stall is measured against
    Pump(loop, [] { return false; }, 1, 4000);
    ASSERT_EQ(written, 0);
    ASSERT_TRUE(relay->Freeze());
    const auto frozen = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump(loop, [&] { return win.MessageCount(SLinkLost) > 0; }, 1, 90000)) << Joined(win.Log);
    EXPECT_LT(std::chrono::steady_clock::now() - frozen, std::chrono::seconds(70));
    Pump(loop, [] { return false; }, 1, 1000);
    EXPECT_EQ(win.MessageCount(SLinkLost), 1) << Joined(win.Messages);
    EXPECT_TRUE(win.Logged("Write stalled")) << Joined(win.Log);
    EXPECT_EQ(written, 0);
    EXPECT_LT(DeviceImage().size(), image.size());
}

// Closing the link while a write waits on a frozen one (the window's Home, then the window going)
// ends the write at once, not after a stall's time, and is no lost link.
TEST_F(SshSlowLink, ClosingTheLinkEndsAWriteWaitingOnAFrozenLinkAtOnce)
{
    ConnectThroughRelay(50000, 0);
    auto* ssh = dynamic_cast<TIdReadThreadTCPSSH*>(unit->ReadThread());
    ASSERT_NE(ssh, nullptr);
    ssh->Link().SetWriteStallBaseMs(60000);  // a stall's time far past what this test waits
    int written = 0;
    SendImage(3000000, written);
    Pump(loop, [] { return false; }, 1, 2000);
    ASSERT_TRUE(relay->Freeze());
    Pump(loop, [] { return false; }, 1, 1000);
    const auto closing = std::chrono::steady_clock::now();
    unit->DoDisconnect(false);
    ASSERT_TRUE(Pump(loop, [&] { return ssh->Terminated() || !unit->IsConnected(); }, 1, 30000));
    unit.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(15));
    EXPECT_EQ(win.MessageCount(SLinkLost), 0) << Joined(win.Messages);
    EXPECT_FALSE(win.Logged("Write stalled"));
}
