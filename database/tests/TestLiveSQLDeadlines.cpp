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

#include <future>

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
