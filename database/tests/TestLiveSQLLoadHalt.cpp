// The bulk loader when its server ends the connection in the middle of a load: the load ends with
// an error soon, on MariaDB as on PostgreSQL; and a load that is slow but keeps going (rows handed
// on at a walking pace, for longer than the connection's wait limit) is not taken for a stopped
// server.
#include "support/MvSQLServers.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"

#include "MvHostilePeer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace mv;
using namespace mv::test;

using namespace std::chrono_literals;

namespace {

constexpr const char* CHaltTbl = "mv_load_halt";

} // namespace

// Outside the file's unnamed namespace: the tests derive from it.
class LiveSQLLoadHalt : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(Server());
        EnsureApp();
        TSQLTestConn t(Server());
        t.Exec(fmt::format("DROP TABLE IF EXISTS {}", CHaltTbl));
        ASSERT_TRUE(t.Exec(fmt::format("CREATE TABLE {} (I BIGINT, S VARCHAR(200))", CHaltTbl))) << t.LastError;
    }
    const TSQLServer& Server() const { return GetParam().server(); }

    // A load on its own thread that puts rows until stop, each row after `pause`; its error text
    // (empty: it went through) when it ends.
    std::future<std::string> StartLoad(TSQLConn& conn, std::atomic<bool>& stop, std::atomic<int64_t>& rows,
                                       std::chrono::microseconds pause)
    {
        return std::async(std::launch::async, [&conn, &stop, &rows, pause] {
            TSQLBulkLoader loader(conn);
            loader.TableName = CHaltTbl;
            const std::string text(150, 'x');
            loader.OnPutData = [&](TDALoader& d) {
                for (int32_t r = 1; !stop; ++r) {
                    TLoadValue v;
                    v.Kind = ldInt;
                    v.Int = r;
                    d.PutColumnData(0, r, v);
                    v.Kind = ldString;
                    v.Str = text;
                    d.PutColumnData(1, r, v);
                    rows = r;
                    if (pause.count() > 0) std::this_thread::sleep_for(pause);
                }
            };
            try {
                loader.Load();
            } catch (const std::exception& e) {
                return std::string(e.what()[0] ? e.what() : "(no text)");
            }
            return std::string();
        });
    }
};

TEST_P(LiveSQLLoadHalt, ServerThatClosedItsSideDuringALoadEndsItSoon)
{
    // the server behind a proxy that, mid-load, closes its side towards us and reads no more: as a
    // server does that stops while its connection thread still holds the socket
    THostilePeer proxy({"proxy", "-t", std::to_string(Server().Port)});
    ASSERT_NE(proxy.Port(), 0);
    TSQLServer viaProxy = Server();
    viaProxy.Host = "127.0.0.1";
    viaProxy.Port = proxy.Port();
    TSQLConn conn("load_halfclosed");
    ASSERT_TRUE(conn.Open(SQLParams(viaProxy, GetParam().provider))) << conn.LastError();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> rows{0};
    auto load = StartLoad(conn, stop, rows, 0us);
    // well into the load: several chunks sent
    for (int i = 0; i < 1200 && rows < 100000; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_GE(rows.load(), 100000) << "the load did not start";
    ASSERT_TRUE(proxy.HalfClose());
    const auto closed = std::chrono::steady_clock::now();
    const bool ended = load.wait_for(90s) == std::future_status::ready;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    stop = true;
    if (!ended) proxy.Stop();  // frees the load
    EXPECT_TRUE(ended) << "the load did not end within 90 s";
    EXPECT_NE(load.get(), "");
    // the library's own limit for one wait is 300 s
    EXPECT_LT(took, 10.0);
}

// The same for a prepared text loaded as it stands.
TEST_P(LiveSQLLoadHalt, ServerThatClosedItsSideDuringARowTextLoadEndsItSoon)
{
    THostilePeer proxy({"proxy", "-t", std::to_string(Server().Port)});
    ASSERT_NE(proxy.Port(), 0);
    TSQLServer viaProxy = Server();
    viaProxy.Host = "127.0.0.1";
    viaProxy.Port = proxy.Port();
    TSQLConn conn("rowtext_halfclosed");
    ASSERT_TRUE(conn.Open(SQLParams(viaProxy, GetParam().provider))) << conn.LastError();
    std::string text;
    const std::string value(150, 'x');
    for (int32_t r = 1; text.size() < (64u << 20); ++r) text += fmt::format("{}\t{}\n", r, value);
    auto load = std::async(std::launch::async, [&] {
        try {
            TSQLBulkLoader::LoadRowText(conn, CHaltTbl, text);
        } catch (const std::exception& e) {
            return std::string(e.what()[0] ? e.what() : "(no text)");
        }
        return std::string();
    });
    ASSERT_EQ(load.wait_for(200ms), std::future_status::timeout) << "the load ended before the server closed";
    ASSERT_TRUE(proxy.HalfClose());
    const auto closed = std::chrono::steady_clock::now();
    const bool ended = load.wait_for(90s) == std::future_status::ready;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    if (!ended) proxy.Stop();
    EXPECT_TRUE(ended) << "the load did not end within 90 s";
    EXPECT_NE(load.get(), "");
    EXPECT_LT(took, 10.0);
}

TEST_P(LiveSQLLoadHalt, SlowLoadThatKeepsGoingIsNotCut)
{
    TSQLConn conn("load_slow");
    // a short wait limit: the slow load takes several of them
    conn.SetDeadlines({30000, 2000});
    ASSERT_TRUE(conn.Open(SQLParams(Server(), GetParam().provider))) << conn.LastError();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> rows{0};
    // a chunk of rows (1 MB) about every 2.5 s, four of them
    auto load = StartLoad(conn, stop, rows, 400us);
    std::this_thread::sleep_for(10s);
    stop = true;
    ASSERT_EQ(load.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(load.get(), "");
    EXPECT_EQ(TSQLTestConn(Server()).Value(fmt::format("SELECT COUNT(*) FROM {}", CHaltTbl)), std::to_string(rows.load()));
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLLoadHalt, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& info) { return std::string(info.param.name); });
