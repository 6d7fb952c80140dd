// Time limits against servers that stop answering: one that accepts and never speaks, one that
// drips its greeting, and a real server behind a proxy that freezes in the middle of the work.
// Each wait is bounded by the test: when the code under test does not end by itself, the peer is
// stopped (which frees it) and the test fails.
#include "support/MvSQLServers.h"
#include "MvSQLConn.h"
#include "MvSQLThread.h"

#include "MvGlobalInfo.h"
#include "MvHostilePeer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mv;
using namespace mv::test;

namespace {

using namespace std::chrono_literals;

// Runs `f` on its own thread; true when it ended within `limit`. Otherwise the peer is stopped,
// so the call can end, and the answer is false.
bool EndsWithin(const std::function<void()>& f, THostilePeer& peer, std::chrono::seconds limit)
{
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(limit) == std::future_status::ready) return true;
    peer.Stop();
    done.wait();
    return false;
}

TSQLConnection PeerParams(const char* provider, uint16_t port, int tag)
{
    TSQLConnection p;
    p.ProviderName = provider;
    p.Server = "127.0.0.1";
    p.Port = port;
    p.Username = "mvuser";
    p.Password = "Secret-Word";
    p.Database = "mv";
    p.Tag = tag;
    return p;
}

} // namespace

TEST(LiveSQLDeadlines, ServerThatNeverAnswersEndsTheOpen)
{
    EnsureApp();
    struct {
        const char* Provider;
        int Tag;
        const char* Peer;
    } cases[] = {
        {"MySQL", 0, "greet-silent"},  // greets, then leaves the login unanswered
        {"MySQL", 0, "silent"},
        {"MySQL", 1, "silent"},
        {"PostgreSQL", 0, "silent"},
        {"PostgreSQL", 1, "silent"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(fmt::format("{} tag {} {}", tc.Provider, tc.Tag, tc.Peer));
        THostilePeer peer({tc.Peer});
        ASSERT_NE(peer.Port(), 0);
        bool opened = true;
        std::string err;
        const bool ended = EndsWithin(
            [&] {
                TSQLConn c(fmt::format("silent_{}_{}", tc.Provider, tc.Tag));
                c.SetDeadlines({2000, 2000});
                opened = c.Open(PeerParams(tc.Provider, peer.Port(), tc.Tag));
                err = c.LastError();
            },
            peer, 120s);
        EXPECT_TRUE(ended) << "the open waited for good";
        EXPECT_FALSE(opened);
        EXPECT_FALSE(err.empty());
    }
}

// A server that logs the client in and then answers nothing: the driver's own first statements
// (the character set, the encoding) fall under the open's deadline, not the read time-out.
TEST(LiveSQLDeadlines, ServerSilentAfterTheLoginEndsTheOpenAtItsDeadline)
{
    EnsureApp();
    struct {
        const char* Provider;
        const char* Peer;
    } cases[] = {{"MySQL", "login-silent"}, {"PostgreSQL", "pg-login-silent"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Provider);
        THostilePeer peer({tc.Peer});
        ASSERT_NE(peer.Port(), 0);
        bool opened = true;
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        const bool ended = EndsWithin(
            [&] {
                TSQLConn c(fmt::format("loginsilent_{}", tc.Provider));
                c.SetDeadlines({1000, 60000});
                opened = c.Open(PeerParams(tc.Provider, peer.Port(), 0));
                err = c.LastError();
            },
            peer, 20s);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(ended) << "the open waited beyond its deadline";
        EXPECT_LT(took, 10s) << "the open took the read time-out";
        EXPECT_FALSE(opened);
        EXPECT_NE(err.find("not opened within 1000 ms"), std::string::npos) << err;
    }
}

TEST(LiveSQLDeadlines, DrippedGreetingEndsTheTLSCheck)
{
    EnsureApp();
    // a byte a second never trips a limit per read of 3 s; the whole greeting may take 3 s
    THostilePeer peer({"drip-greeting", "-i", "1"});
    ASSERT_NE(peer.Port(), 0);
    std::string err, pem;
    bool ok = true;
    const bool ended = EndsWithin(
        [&] { ok = ProbeSQLServerTLS("mysql", "127.0.0.1", peer.Port(), TSQLTLSHandler{}, pem, err, 3000); }, peer,
        120s);
    EXPECT_TRUE(ended) << "the greeting was waited for byte by byte";
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("in time"), std::string::npos) << err;

    // the connection's own deadline reaches the check
    THostilePeer peer2({"drip-greeting", "-i", "1"});
    bool opened = true;
    const bool ended2 = EndsWithin(
        [&] {
            TSQLConn c("drip");
            c.SetDeadlines({3000, 3000});
            opened = c.Open(PeerParams("MySQL", peer2.Port(), 1));
            err = c.LastError();
        },
        peer2, 120s);
    EXPECT_TRUE(ended2);
    EXPECT_FALSE(opened);
    EXPECT_NE(err.find("in time"), std::string::npos) << err;
}

// Every way the TLS check can end short of a handshake, each with its own reason. A wait that
// ends a fraction of a millisecond before the deadline must not read as a closed connection:
// the late cases run again with short deadlines, where that fraction is a large part of the wait.
TEST(LiveSQLDeadlines, TheTLSCheckNamesWhyItEnded)
{
    EnsureApp();
    struct {
        const char* Kind;
        std::vector<std::string> Peer;
        const char* Why;
        bool Late;
    } cases[] = {
        {"mysql", {"silent"}, "the server's greeting did not arrive in time", true},
        {"mysql", {"drip-greeting", "-i", "1"}, "the server's greeting did not arrive in time", true},
        {"mysql", {"hang-up"}, "no greeting from the server", false},
        {"mysql", {"greet-silent"}, "the server does not offer TLS", false},
        {"mysql", {"tls-silent"}, "the TLS handshake did not end in time", true},
        {"postgres", {"silent"}, "the server did not answer the TLS request in time", true},
        {"postgres", {"hang-up"}, "the server did not answer the TLS request", false},
        {"postgres", {"pg-login-silent"}, "the server does not offer TLS", false},
    };
    // a pinned certificate and no CA file: the system's CA store, slow to read, is not read for each try
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSQLTLSHandler pinned;
    pinned.CAFile = dir.filePath("none.pem").toStdString();
    pinned.PinnedSHA256 = std::string(64, 'a');
    for (const auto& tc : cases) {
        SCOPED_TRACE(fmt::format("{} {}", tc.Kind, tc.Peer[0]));
        THostilePeer peer(tc.Peer);
        ASSERT_NE(peer.Port(), 0);
        std::vector<int32_t> limits{1000};
        if (tc.Late)
            for (int32_t ms = 5; ms < 45; ++ms) limits.push_back(ms);
        for (const int32_t ms : limits) {
            std::string pem, err;
            bool ok = true;
            const bool ended = EndsWithin(
                [&] { ok = ProbeSQLServerTLS(tc.Kind, "127.0.0.1", peer.Port(), pinned, pem, err, ms); },
                peer, 60s);
            ASSERT_TRUE(ended) << ms << " ms";
            EXPECT_FALSE(ok);
            if (ms == 1000)
                ASSERT_EQ(err, tc.Why);
            else  // a short deadline may end an earlier step (the connect, the greeting), but late
                ASSERT_TRUE(err.find("in time") != std::string::npos || err.find("timed out") != std::string::npos)
                    << ms << " ms: " << err;
        }
    }
}

namespace {

class LiveSQLFrozen : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        const TSQLServer& srv = GetParam().server();
        MV_REQUIRE_SQL_SERVER(srv);
        EnsureApp();
        CreateSQLSyntax(GetParam().provider);
        FGlobal.UniLoad = false;
        TSQLTestConn t(srv);
        t.Exec("DROP TABLE IF EXISTS mv_frozen");
        ASSERT_TRUE(t.Exec("CREATE TABLE mv_frozen (I INT)")) << t.LastError;
        proxy = std::make_unique<THostilePeer>(std::vector<std::string>{"proxy", "-t", std::to_string(srv.Port)});
        ASSERT_NE(proxy->Port(), 0);
    }
    void TearDown() override { SQLSyntax.reset(); }

    // A worker on the server behind the proxy, its notices collected.
    std::unique_ptr<TManaThread> Worker(TSQLDeadlines d, int32_t closeWaitMs)
    {
        TSQLServer viaProxy = GetParam().server();
        viaProxy.Host = "127.0.0.1";
        viaProxy.Port = proxy->Port();
        TManaThread::TOptions o;
        o.Loop = &loop;
        o.Deadlines = d;
        o.CloseWaitMs = closeWaitMs;
        auto w = std::make_unique<TManaThread>(3, SQLConLst(viaProxy, GetParam().provider), o);
        w->SetSleepTime(2);
        w->SetOnSQLErr([this](void*, uint8_t, const std::string& info, uintptr_t, TMviKSQLInfo, uint16_t, uint32_t) {
            std::lock_guard<std::mutex> g(lock);
            notices.push_back(info);
        });
        return w;
    }
    // Runs the notices until `done` or `limit` passed.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            loop.RunPending();
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        loop.RunPending();
        return done();
    }
    bool Noticed(const std::string& part)
    {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& n : notices)
            if (n.find(part) != std::string::npos) return true;
        return false;
    }
    std::string AllNotices()
    {
        std::lock_guard<std::mutex> g(lock);
        std::string r;
        for (const auto& n : notices) r += n + "\n";
        return r;
    }

    std::unique_ptr<THostilePeer> proxy;
    TMvManualLoop loop;
    std::mutex lock;
    std::vector<std::string> notices;
};

} // namespace

TEST_P(LiveSQLFrozen, StatementWithoutAnswerCountsAsLostConnection)
{
    auto w = Worker({20000, 1500}, 60000);
    w->AddItem("INSERT INTO mv_frozen VALUES (1)", 1, sqlDum, 0);
    ASSERT_TRUE(RunUntil([&] { return w->GetLstCount() == 0 && !w->CanClose(); }, 60s));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(proxy->Freeze());
    w->AddItem("INSERT INTO mv_frozen VALUES (2)", 2, sqlDum, 0);
    const bool lost = RunUntil([&] { return Noticed("LOST=Execute") && Noticed("DisConnect"); }, 120s);
    if (!lost) proxy->Stop();
    EXPECT_TRUE(lost) << "no notice of the frozen server:\n" << AllNotices();
    // the job waits for the server to come back, like one met by a lost connection
    EXPECT_EQ(w->GetLstCount(), 1);
    EXPECT_TRUE(Noticed("DisConnect")) << AllNotices();
    proxy->Stop();
    w->SetCloseFlag(true);
    EXPECT_TRUE(RunUntil([&] { return w->Terminated(); }, 120s));
}

TEST_P(LiveSQLFrozen, CloseRequestEndsAWorkerStuckOnAFrozenServer)
{
    // the read time-out is long: only the close request may end the wait
    auto w = Worker({20000, 120000}, 500);
    w->AddItem("INSERT INTO mv_frozen VALUES (1)", 1, sqlDum, 0);
    ASSERT_TRUE(RunUntil([&] { return w->GetLstCount() == 0; }, 60s));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(proxy->Freeze());
    for (int i = 0; i < 5; ++i) w->AddItem(fmt::format("INSERT INTO mv_frozen VALUES ({})", 10 + i), 10 + i, sqlDum, 0);
    ASSERT_TRUE(RunUntil([&] { return w->GetLstCount() == 4; }, 60s));
    std::this_thread::sleep_for(300ms);
    w->SetCloseFlag(true);
    const bool ended = RunUntil([&] { return w->Terminated(); }, 120s);
    if (!ended) proxy->Stop();
    EXPECT_TRUE(ended) << "the close request was not heard:\n" << AllNotices();
    ASSERT_TRUE(RunUntil([&] { return w->Terminated(); }, 120s));
    // the five jobs are dropped and counted, and said so
    EXPECT_EQ(w->DroppedNum(), 5u);
    EXPECT_TRUE(Noticed("Dropped=5")) << AllNotices();
    EXPECT_TRUE(Noticed("LOST=Execute")) << AllNotices();
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLFrozen, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A proxy to a real server that fails each connection at a random moment: it passes a random
// number of bytes (none, part of the greeting, part of the login, part of the driver's first
// statements, all) and then either closes both sides or stops passing anything on while it keeps
// both open (a server that went silent), or passes everything.
class TFailingProxy {
public:
    TFailingProxy(int targetPort, uint32_t seed) : FTarget(targetPort), FRandom(seed)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        FPort = ntohs(a.sin_port);
        FAccept = std::thread([this] { Accept(); });
    }
    ~TFailingProxy()
    {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        if (FAccept.joinable()) FAccept.join();
        for (auto& t : FPairs) t.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }

private:
    void Accept()
    {
        for (;;) {
            const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 || FStop) {
                if (c >= 0) ::close(c);
                return;
            }
            // what this connection does: pass all, or fail after so many bytes by closing or going silent
            const int how = static_cast<int>(FRandom() % 3);
            const size_t after = FRandom() % 1500;
            FPairs.emplace_back([this, c, how, after] { Pass(c, how, after); });
        }
    }
    void Pass(int c, int how, size_t after)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FTarget));
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (s >= 0) ::close(s);
            ::close(c);
            return;
        }
        size_t passed = 0;
        bool silent = false;
        char buf[4096];
        while (!FStop) {
            pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (silent) {
                // read and drop: the peer sees a server that takes everything and answers nothing
                for (auto& q : p)
                    if (q.revents && ::read(q.fd, buf, sizeof buf) <= 0) goto done;
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) goto done;
                size_t give = static_cast<size_t>(n);
                if (how != 0 && passed + give > after) give = after > passed ? after - passed : 0;
                if (give > 0 && ::send(p[1 - i].fd, buf, give, MSG_NOSIGNAL) != static_cast<ssize_t>(give)) goto done;
                passed += give;
                if (give < static_cast<size_t>(n)) {
                    if (how == 1) goto done;
                    silent = true;
                }
            }
        }
    done:
        ::close(s);
        ::close(c);
    }

    int FTarget;
    std::mt19937 FRandom;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAccept;
    std::vector<std::thread> FPairs;
};

} // namespace

// Opens against servers that fail at random moments of the open, from three threads at once (so
// that descriptor numbers are freed and taken again all the time): every open ends by its
// deadline, opened or with a reason, and an opened connection answers or fails cleanly. The
// sanitizer build runs it too.
TEST_P(LiveSQLFrozen, RepeatedOpensAgainstAServerFailingAtRandomMoments)
{
    proxy->Stop();
    TFailingProxy failing(GetParam().server().Port, 20261215u);
    ASSERT_NE(failing.Port(), 0);
    TSQLServer viaProxy = GetParam().server();
    viaProxy.Port = failing.Port();
    const TSQLConnection params = SQLParams(viaProxy, GetParam().provider);
    constexpr int COpens = 25;
    std::atomic<int> opened{0}, failed{0}, late{0};
    std::mutex lock;
    std::string unreasoned;
    auto run = [&](int thread) {
        for (int i = 0; i < COpens; ++i) {
            TSQLConn c(fmt::format("random_{}_{}_{}", GetParam().name, thread, i));
            c.SetDeadlines({1000, 2000});
            const auto start = std::chrono::steady_clock::now();
            const bool ok = c.Open(params);
            if (std::chrono::steady_clock::now() - start > 5s) ++late;
            if (ok) {
                ++opened;
                // MariaDB's working limit for a wait holds after the open (libpq has none)
                if (GetParam().name == std::string("mariadb")) {
                    const auto asked = std::chrono::steady_clock::now();
                    QSqlQuery q(c.Db());
                    q.exec("SELECT 1");
                    if (std::chrono::steady_clock::now() - asked > 10s) ++late;
                }
            } else {
                ++failed;
                if (c.LastError().empty()) {
                    std::lock_guard<std::mutex> g(lock);
                    unreasoned = "an open failed without a reason";
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back(run, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(late.load(), 0) << "opens that outlived their deadline";
    EXPECT_EQ(opened + failed, 3 * COpens);
    EXPECT_GT(failed.load(), 0);
    EXPECT_TRUE(unreasoned.empty()) << unreasoned;
}
