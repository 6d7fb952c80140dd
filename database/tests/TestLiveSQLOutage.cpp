// The SQL worker through an outage: the test server is stopped in the middle of a run and started
// again; every statement and text load queued before, during and after the outage reaches the
// database, or is counted as dropped. The one job in flight when the server went away may have been
// committed without its answer arriving; the worker cannot tell and sends it again, so that one job
// may stand twice. The worker's clock runs twenty times faster
// than real time, so its 30 s wait after the loss takes 1.5 s.
#include "support/MvSQLServers.h"
#include "MvSQLThread.h"

#include "MvGlobalInfo.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

using namespace mv;
using namespace mv::test;

namespace {

class TFastClock final : public TSQLWorkerClock {
public:
    static constexpr int64_t CFactor = 20;
    int64_t NowMs() override
    {
        return CFactor * std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    }
    void SleepMs(int64_t ms) override { std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / CFactor)); }
};

class LiveSQLOutage : public ::testing::TestWithParam<TSQLKind> {};

} // namespace

TEST_P(LiveSQLOutage, EveryJobReachesTheDatabaseOnceOrIsCountedAsDropped)
{
    const TSQLServer& srv = GetParam().server();
    MV_REQUIRE_SQL_SERVER(srv);
    EnsureApp();
    CreateSQLSyntax(GetParam().provider);
    FGlobal.UniLoad = true;
    const bool maria = std::string(GetParam().name) == "mariadb";
    const std::string tbl = "pa_u2c10m1_0001f";  // text loads need a data table name
    {
        TSQLTestConn t(srv);
        t.Exec("DROP TABLE IF EXISTS " + tbl);
        ASSERT_TRUE(t.Exec(fmt::format("CREATE TABLE {} (ID BIGINT, TimeStamp {}, I INT, U BIGINT)", tbl,
                                       maria ? "DATETIME" : "TIMESTAMP")))
            << t.LastError;
    }
    TMvManualLoop loop;
    TManaThread::TOptions o;
    o.Loop = &loop;
    o.Clock = std::make_shared<TFastClock>();
    auto w = std::make_unique<TManaThread>(2, SQLConLst(srv, GetParam().provider), o);
    w->SetSleepTime(2);
    std::vector<std::string> notices;
    w->SetOnSQLErr([&](void*, uint8_t, const std::string& info, uintptr_t, TMviKSQLInfo, uint16_t, uint32_t) {
        notices.push_back(info);
    });

    // jobs: a statement per number; every 25th number a text load of five rows instead
    int next = 1, expectedRows = 0;
    auto queue = [&](int n) {
        for (int k = 0; k < n; ++k, ++next) {
            if (next % 25 == 0) {
                std::string text;
                for (int r = 0; r < 5; ++r)
                    text += fmt::format("{}({},TS(20230101000000),{},0){}\n", r == 0 ? "INSERT INTO " + tbl + " VALUES" : "",
                                        next * 10 + r, next, r == 4 ? ";" : ",");
                w->AddItem(text, uint64_t(next), sqlViaUniLoadRAM, 0);
                expectedRows += 5;
            } else {
                w->AddItem(fmt::format("INSERT INTO {} VALUES ({}, '2023-01-01 00:00:00', {}, 1)", tbl, next * 10, next),
                           uint64_t(next), sqlDum, 0);
                expectedRows += 1;
            }
        }
    };
    auto pump = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            loop.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    queue(400);
    pump(150);  // a part of them has run
    std::thread outage([&] {
        ASSERT_TRUE(HaltSQLServer(srv));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(ResumeSQLServer(srv));
    });
    for (int i = 0; i < 10; ++i) {  // queued while the server goes down and is away
        queue(40);
        pump(150);
    }
    outage.join();
    queue(400);  // and after
    w->SetCloseFlag(true);
    for (int i = 0; i < 120000 && !w->Terminated(); ++i) pump(1);
    ASSERT_TRUE(w->Terminated());
    loop.RunPending();
    const uint32_t dropped = w->DroppedNum();
    w.reset();

    // the outage was met
    bool lost = false;
    for (const auto& n : notices) lost = lost || n.rfind("SQLERROR_LOST=", 0) == 0;
    EXPECT_TRUE(lost);
    for (const auto& n : notices)
        EXPECT_TRUE(n.rfind("SQLERROR_LOST=", 0) == 0 || n.rfind("SQLDisConnect_ERROR=", 0) == 0) << n;
    EXPECT_EQ(dropped, 0u);
    TSQLTestConn t(srv);
    ASSERT_TRUE(t.IsOpen()) << t.LastError;
    // none missing; at most the job in flight at the loss twice, and then whole
    EXPECT_EQ(t.Value(fmt::format("SELECT COUNT(DISTINCT I) FROM {}", tbl)), std::to_string(next - 1));
    const std::string twice = t.Value(fmt::format(
        "SELECT COUNT(*) FROM (SELECT I FROM {} GROUP BY I HAVING COUNT(*) <> CASE WHEN MOD(I,25)=0 THEN 5 ELSE 1 END) d",
        tbl));
    EXPECT_TRUE(twice == "0" || twice == "1") << twice;
    const int extra = std::stoi(t.Value("SELECT COUNT(*) FROM " + tbl)) - expectedRows;
    EXPECT_TRUE(twice == "0" ? extra == 0 : extra == 1 || extra == 5) << extra;
    if (twice == "1") {
        const std::string doubled = t.Value(fmt::format(
            "SELECT COUNT(*) FROM (SELECT I FROM {} GROUP BY I HAVING COUNT(*) = 2 * CASE WHEN MOD(I,25)=0 THEN 5 ELSE 1 END) d",
            tbl));
        EXPECT_EQ(doubled, "1");
    }
    FGlobal.UniLoad = false;
    SQLSyntax.reset();
}

// The outage must not reach the programs that share the servers of a ctest run.
INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLOutage, ::testing::ValuesIn(PrivateSQLKinds()),
                         [](const auto& info) { return std::string(info.param.name); });
