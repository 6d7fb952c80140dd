// The FTP client against a real vsftpd on loopback: paths, sizes, resume and refusals.
#include "MvFtpClient.h"

#include "MvFtpTestServer.h"
#include "MvHostilePeer.h"
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <atomic>
#include <future>
#include <thread>
#include <memory>
#include <random>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

std::string Pattern(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// One server for the suite: starting vsftpd takes a moment.
struct FtpClient : ::testing::Test {
    static inline std::unique_ptr<TFtpTestServer> server;
    TFtpTestServer& srv = *server;
    TempDir tmp;
    TFtpClient ftp;

    static void SetUpTestSuite() { server = std::make_unique<TFtpTestServer>(std::vector<std::string>{"up"}); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        if (srv.Skipped()) GTEST_SKIP() << srv.Why();
        ASSERT_TRUE(srv.Ok()) << srv.Why();
        ftp.Settings().Host = "127.0.0.1";
        ftp.Settings().Port = srv.Port();
        fs::create_directories(srv.Root() / "data" / "ccci");
    }
    void Serve(const std::string& rel, const std::string& bytes) { WriteFile(srv.Root() / rel, bytes); }
};

} // namespace

TEST(FtpUrl, DevicePathsStartAtTheServersRoot)
{
    TFtpClient c({"10.0.0.7", 2121});
    struct {
        const char* Path;
        const char* Url;
    } cases[] = {
        {"/ramdrive0/ccci/setup.gz", "ftp://10.0.0.7:2121/%2Framdrive0/ccci/setup.gz"},
        {"flashdrive0/data/ccci/scratchpad/xml-versions.txt",
         "ftp://10.0.0.7:2121/%2Fflashdrive0/data/ccci/scratchpad/xml-versions.txt"},
        {"/a b/#1?.bin", "ftp://10.0.0.7:2121/%2Fa%20b/%231%3F.bin"},
        {"/x\r\nDELE y", ""},  // a line end would start another FTP command
        {"/x\ty", ""},
        {"", ""},
        {"/data/../../etc/passwd", ""},  // climbs out of the device's folder
        {"..", ""},
        {"/data/ccci/..", ""},
        {"/data/..x/a..b", "ftp://10.0.0.7:2121/%2Fdata/..x/a..b"},
    };
    for (const auto& tc : cases) EXPECT_EQ(c.UrlOf(tc.Path), tc.Url) << tc.Path;
}

TEST_F(FtpClient, GetIntoMemoryAndFileChecksTheSize)
{
    const std::string data = Pattern(300000, 1);
    Serve("data/ccci/rec.bin", data);
    EXPECT_EQ(ftp.Size("/data/ccci/rec.bin"), 300000);

    std::vector<uint8_t> mem;
    ASSERT_TRUE(ftp.Get("data/ccci/rec.bin", mem)) << ftp.LastError();
    EXPECT_EQ(std::string(mem.begin(), mem.end()), data);

    // A full read replaces what stands locally, longer or not.
    const std::string local = tmp / "rec.bin";
    WriteFile(local, std::string(500000, 'x'));
    ASSERT_TRUE(ftp.Get("/data/ccci/rec.bin", local, false)) << ftp.LastError();
    EXPECT_EQ(Slurp(local), data);

    // Larger than allowed in memory: refused before the transfer.
    ftp.Settings().MaxMemoryBytes = 1000;
    EXPECT_FALSE(ftp.Get("data/ccci/rec.bin", mem));
    EXPECT_NE(ftp.LastError().find("too large"), std::string::npos);
}

TEST_F(FtpClient, ResumeContinuesFromTheLocalLength)
{
    const std::string data = Pattern(1 << 20, 2);
    Serve("data/ccci/big.bin", data);
    const std::string local = tmp / "big.bin";
    struct {
        const char* Name;
        std::string Before;
    } cases[] = {
        {"half there", data.substr(0, data.size() / 2)},
        {"nothing there", ""},
        {"complete", data},
        {"longer than the server's file", data + "tail"},  // not a start of it: fetched anew
    };
    for (const auto& tc : cases) {
        if (tc.Before.empty())
            fs::remove(local);
        else
            WriteFile(local, tc.Before);
        int64_t moved = 0;
        ftp.OnWork = [&](int64_t n) { moved = n; };
        ASSERT_TRUE(ftp.Get("/data/ccci/big.bin", local, true)) << tc.Name << ": " << ftp.LastError();
        EXPECT_EQ(Slurp(local), data) << tc.Name;
        if (std::string(tc.Name) == "half there") {
            EXPECT_EQ(moved, int64_t(data.size() / 2));
        }
    }
}

// A full disk under a whole download and under a resume: the local file stays a start of the
// server's file (the old one whole, or the resumed part with whole pieces), and the reason names
// the user's file and the cause, never the hidden new file.
TEST_F(FtpClient, AFullDiskKeepsTheLocalFileAndSaysWhy)
{
    const std::string data = Pattern(300 << 10, 5);
    Serve("data/ccci/full.bin", data);
    const std::string local = tmp / "full.bin";
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume" : "whole download");
        const std::string before = resume ? data.substr(0, 1000) : std::string("old file");
        WriteFile(local, before);
        {
            TDoorRoom full(100 << 10);
            EXPECT_FALSE(ftp.Get("/data/ccci/full.bin", local, resume));
        }
        const std::string now = Slurp(local);
        if (resume)
            EXPECT_TRUE(now.size() >= before.size() && data.starts_with(now)) << now.size();
        else
            EXPECT_EQ(now, before);
        EXPECT_NE(ftp.LastError().find(WriteFailureCause(ENOSPC)), std::string::npos) << ftp.LastError();
        EXPECT_NE(ftp.LastError().find(local), std::string::npos) << ftp.LastError();
        EXPECT_EQ(ftp.LastError().find(".mvtmp-"), std::string::npos) << ftp.LastError();
        for (const auto& e : fs::directory_iterator(tmp.dir))
            EXPECT_EQ(e.path().filename().string().find(".mvtmp-"), std::string::npos) << e.path();
        // room again: the next try completes it
        ASSERT_TRUE(ftp.Get("/data/ccci/full.bin", local, resume)) << ftp.LastError();
        EXPECT_EQ(Slurp(local), data);
    }
}

TEST_F(FtpClient, PutReplacesAndIsCheckedOnTheServer)
{
    const std::string local = tmp / "setup.gz";
    WriteFile(local, Pattern(70000, 3));
    ASSERT_TRUE(ftp.Put(local, "/up")) << ftp.LastError();
    EXPECT_EQ(Slurp(srv.Root() / "up" / "setup.gz"), Slurp(local));
    WriteFile(local, "short");
    ASSERT_TRUE(ftp.Put(local, "/up/")) << ftp.LastError();
    EXPECT_EQ(Slurp(srv.Root() / "up" / "setup.gz"), "short");
}

TEST_F(FtpClient, FailuresAnswerFalseWithAReason)
{
    std::vector<uint8_t> mem;
    const std::string local = tmp / "x.bin";
    EXPECT_EQ(ftp.Size("/data/ccci/missing.bin"), -1);
    EXPECT_FALSE(ftp.Get("/data/ccci/missing.bin", mem));
    EXPECT_FALSE(ftp.LastError().empty());
    EXPECT_FALSE(ftp.Get("/data/ccci/missing.bin", local, false));
    // The served top is read-only for anonymous users.
    WriteFile(local, "x");
    EXPECT_FALSE(ftp.Put(local, "/data"));
    EXPECT_FALSE(fs::exists(srv.Root() / "data" / "x.bin"));
    EXPECT_FALSE(ftp.Put(tmp / "none.bin", "/up"));

    TFtpClient closed({"127.0.0.1", 1});
    EXPECT_FALSE(closed.Get("/a", mem));
    EXPECT_FALSE(closed.LastError().empty());
}

namespace {

// The bytes the hostile FTP peer serves for a file of n bytes.
std::string PeerBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// A download from an FTP peer of tools/hostile-peer.py; false when it did not end within
// `limit` (the peer is stopped then, so it can end).
bool GetEnds(TFtpClient& c, THostilePeer& peer, const std::string& local, bool resume, bool& ok,
             std::chrono::seconds limit = std::chrono::seconds(120))
{
    c.Settings().Host = "127.0.0.1";
    c.Settings().Port = peer.Port();
    auto done = std::async(std::launch::async, [&] { ok = c.Get("/data/ccci/rec.bin", local, resume); });
    if (done.wait_for(limit) == std::future_status::ready) return true;
    peer.Stop();
    done.wait();
    return false;
}

bool OnlyFileIn(const fs::path& dir, const std::string& name)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename() == name ? 1 : 100;
    return n == 1;
}

} // namespace

TEST(FtpPeers, DrippingDataConnectionEndsByMinimumSpeedOrDeadline)
{
    struct {
        const char* Name;
        long MinBytesPerS, SpeedWindowS, DeadlineBaseS;
    } cases[] = {
        {"too slow over the window", 100, 2, 600},
        // a window longer than the test: the deadline from the size (2 s + 200 B at 100 B/s)
        {"over the deadline", 100, 600, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TempDir tmp;
        THostilePeer peer({"ftp", "drip", "-s", "200", "-i", "0.5"});
        ASSERT_NE(peer.Port(), 0);
        TFtpClient c;
        c.Settings().MinBytesPerS = tc.MinBytesPerS;
        c.Settings().SpeedWindowS = tc.SpeedWindowS;
        c.Settings().DeadlineBaseS = tc.DeadlineBaseS;
        bool ok = true;
        EXPECT_TRUE(GetEnds(c, peer, tmp / "rec.bin", false, ok)) << "a byte every 0.5 s kept the transfer going";
        EXPECT_FALSE(ok);
        EXPECT_FALSE(c.LastError().empty());
        EXPECT_FALSE(fs::exists(tmp / "rec.bin"));
    }
}

TEST(FtpPeers, FailedOrShortDownloadKeepsWhatIsOnDisk)
{
    const std::string old = Pattern(1000, 9);
    struct {
        const char* Name;
        const char* Mode;
        bool Resume;
        std::string Before;  // the local file before; empty: none
        bool Ok;
        std::string After;
    } cases[] = {
        {"server closes early", "short", false, old, false, old},
        {"too slow", "drip", false, old, false, old},
        {"whole file", "whole", false, old, true, PeerBytes(1000)},
        {"resume answered with size 0", "size0", true, old.substr(0, 10), false, old.substr(0, 10)},
        {"resume of a short transfer keeps the start", "short", true, PeerBytes(100), false,
         PeerBytes(100) + PeerBytes(1000).substr(100, 450)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TempDir tmp;
        const std::string local = tmp / "rec.bin";
        if (!tc.Before.empty()) WriteFile(local, tc.Before);
        THostilePeer peer({"ftp", tc.Mode, "-s", "1000", "-i", "0.5"});
        ASSERT_NE(peer.Port(), 0);
        TFtpClient c;
        c.Settings().MinBytesPerS = 100;
        c.Settings().SpeedWindowS = 2;
        bool ok = !tc.Ok;
        ASSERT_TRUE(GetEnds(c, peer, local, tc.Resume, ok));
        EXPECT_EQ(ok, tc.Ok) << c.LastError();
        EXPECT_EQ(Slurp(local), tc.After);
        EXPECT_TRUE(OnlyFileIn(tmp.dir, "rec.bin")) << "a temporary file was left behind";
    }
}

// An upload to a server that takes 50,000 bytes a second is given up within about a second by
// `Abort` from another thread (with the file's end already in the socket's buffers too), and
// `Delete` then takes the part it left.
TEST(FtpSlowServer, AnUploadIsGivenUpAtOnceAndWhatItLeftIsDeleted)
{
    TFtpTestServer slow({"up"}, "slow", 50000);
    if (slow.Skipped()) GTEST_SKIP() << slow.Why();
    ASSERT_TRUE(slow.Ok()) << slow.Why();
    TempDir tmp;
    const std::string local = tmp / "image.tgz";
    WriteFile(local, Pattern(1000000, 9));  // some 20 s at the server's rate
    {
        TFtpClient ftp;
        ftp.Settings().Host = "127.0.0.1";
        ftp.Settings().Port = slow.Port();
        std::atomic<int64_t> moved{0};
        ftp.OnWork = [&](int64_t n) { moved = n; };
        auto put = std::async(std::launch::async, [&] { return ftp.Put(local, "/up"); });
        const auto t0 = std::chrono::steady_clock::now();
        while (moved < 100000 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(moved, 100000) << "the upload never began";
        const auto t1 = std::chrono::steady_clock::now();
        ftp.Abort();
        ASSERT_EQ(put.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the upload ran on";
        EXPECT_FALSE(put.get());
        EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(3));
        EXPECT_TRUE(ftp.Delete("/up/image.tgz")) << ftp.LastError();
        EXPECT_FALSE(fs::exists(slow.Root() / "up" / "image.tgz"));
    }
    TFtpClient ftp;
    ftp.Settings().Host = "127.0.0.1";
    ftp.Settings().Port = slow.Port();
    EXPECT_FALSE(ftp.Delete("/up/none.tgz"));
    EXPECT_FALSE(ftp.LastError().empty());
    EXPECT_FALSE(ftp.Delete("/up/a\r\nDELE b"));
}
