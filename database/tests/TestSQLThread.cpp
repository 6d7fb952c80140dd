// The SQL worker on a fake clock and a fake database: the queue, the pacing and back-off rules,
// the notices, a lost connection with the queue kept, closing while the server stays away, an
// exception in a job, the file store's pieces in one transaction, and the texts of its notices.
#include "MvSQLThread.h"

#include "MvGlobalProgInfo.h"

#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

using namespace mv;
using namespace mv::test;

namespace {

// The bound of a test's wait for the worker thread: only reached when something is wrong.
std::chrono::steady_clock::time_point SQLThreadPatience()
{
    // The bound runs on the real clock, since the virtual one may stand still while the worker is
    // held and would then never end a wait.
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
}


// Virtual milliseconds: they pass only when the worker pauses or a fake statement takes time.
// While held, the worker's pauses wait (in real time) for the release.
class TFakeClock final : public TSQLWorkerClock {
public:
    // Read and advanced from both the worker's thread and the test's, which is why the counter is
    // atomic and needs no lock here.
    int64_t NowMs() override { return FNow; }
    void SleepMs(int64_t ms) override
    {
        {
            std::unique_lock<std::mutex> l(FM);
            // A held pause blocks here before any time is added, so virtual time stands still
            // until the release. The predicate also covers a release that came before the wait
            // began.
            FCv.wait(l, [&] { return !FHeld; });
        }
        // The pause adds exactly the requested milliseconds, so tests can compare gaps between
        // statements to the millisecond.
        FNow += ms;
        // A virtual pause costs almost no real time; yielding gives the test thread a chance to
        // run beside an idling worker.
        std::this_thread::yield();
    }
    void Advance(int64_t ms) { FNow += ms; }
    void Hold(bool on)
    {
        {
            std::lock_guard<std::mutex> l(FM);
            FHeld = on;
        }
        FCv.notify_all();
    }

private:
    std::atomic<int64_t> FNow{5000000};
    std::mutex FM;
    std::condition_variable FCv;
    bool FHeld = false;
};

// Both times are virtual. Start equals End unless the statement was a WAIT, so the gap from one
// End to the next Start is purely the worker's own pausing.
struct TExec {
    std::string Sql;
    int64_t Start, End;
};

// The fake server: statements are recorded with their virtual start and end. "WAIT n" takes n ms,
// "FAIL" is refused, "THROW" raises a plain exception, "CHECK" asks Check on the worker's thread;
// a statement named in DropAt loses the connection the first time it runs.
struct TFakeServer {
    // Guards Log and Opens, which the worker writes while tests read. The plain fields below are
    // not covered: tests set them before queueing the job that makes the worker read them.
    std::mutex M;
    std::vector<TExec> Log;
    std::atomic<bool> Down{false};
    std::string DropAt;
    // the server is back at once after the drop: the worker's own wait is all that keeps it away
    // (set from the test thread after the drop, the server raced the worker's virtual 30 s)
    bool BackAfterDrop = false;
    std::string FailBlob;  // a blob statement holding this fails
    int Opens = 0;
    std::function<void()> Check;
    // Hands out a copy made under the lock, so a test can compare the list while the worker goes
    // on adding to it.
    std::vector<std::string> Sqls()
    {
        std::lock_guard<std::mutex> g(M);
        std::vector<std::string> r;
        for (const auto& e : Log) r.push_back(e.Sql);
        return r;
    }
    // nth counts from 0 and goes down only on a matching text, because the comparison comes first.
    // If nothing matches, both times are -1.
    TExec Find(const std::string& sql, int nth = 0)
    {
        std::lock_guard<std::mutex> g(M);
        for (const auto& e : Log)
            if (e.Sql == sql && nth-- == 0) return e;
        return {"", -1, -1};
    }
};

class TFakeDB final : public TSQLWorkerDB {
public:
    TFakeDB(std::shared_ptr<TFakeServer> s, TFakeClock& c) : S(std::move(s)), C(c) {}
    void Open() override
    {
        // While the server is down an attempt to connect throws and leaves FOpen as it was, so the
        // worker has to try again later.
        if (S->Down) throw ESQLServerError("Can't connect to server", 2003);
        FOpen = true;
        std::lock_guard<std::mutex> g(S->M);
        ++S->Opens;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() override { return FOpen; }
    // Needs both this connection and the server: after a drop FOpen is false, so BackAfterDrop
    // alone does not revive it and a new Open is required.
    bool Alive() override { return FOpen && !S->Down; }
    void ExecSQL(const std::string& sql) override
    {
        if (!Alive()) throw ESQLServerError("server has gone away", 2006);
        const int64_t start = C.NowMs();
        // The number ends at the first character that is no digit, so "WAIT 59999 CHECK" takes
        // 59999 ms. Time passes before the cases below, so Check already sees the later clock.
        if (sql.rfind("WAIT ", 0) == 0) C.Advance(std::stoll(sql.substr(5)));
        if (sql == S->DropAt) {
            // Cleared so that the same statement succeeds when it is run again after the
            // reconnect. The dropped attempt is not logged, so the log shows the statement once.
            S->DropAt.clear();
            S->Down = !S->BackAfterDrop;
            FOpen = false;  // a lost connection stays lost, even where the server is back
            throw ESQLServerError("Lost connection to server during query", 2013);
        }
        // A plain runtime_error, not an ESQLServerError, takes the worker's path for exceptions
        // that do not come from the server.
        if (sql == "THROW") throw std::runtime_error("boom");
        // Matches anywhere in the text, also inside a quoted value. The message repeats the whole
        // statement, which lets a test see whether the worker passes that text on.
        if (sql.find("FAIL") != std::string::npos)
            throw ESQLServerError("You have an error in your SQL syntax near '" + sql + "'", 1064);
        if (sql.find("CHECK") != std::string::npos && S->Check) S->Check();
        // Reached only by statements that succeeded: refused, dropped and throwing ones never
        // enter the log, so tests must leave them out of their counts.
        std::lock_guard<std::mutex> g(S->M);
        S->Log.push_back({sql, start, C.NowMs()});
    }
    void ExecBlob(const std::string& sql, const std::string& param, const std::string& bytes) override
    {
        // Checked before ExecSQL, so a refused piece leaves no entry in the log.
        if (!S->FailBlob.empty() && sql.find(S->FailBlob) != std::string::npos)
            throw ESQLServerError("blob refused", 1406);
        // The size stands in for the content, as in "INSERT MappingDB00 anna :Context=800000", so
        // the log shows how a file was cut.
        ExecSQL(sql + " :" + param + "=" + std::to_string(bytes.size()));
    }
    // The transaction steps go through ExecSQL so that they appear in the log in order and fail on
    // a lost connection like any other statement.
    void StartTransaction() override { ExecSQL("BEGIN"); }
    void Commit() override { ExecSQL("COMMIT"); }
    void Rollback() override { ExecSQL("ROLLBACK"); }
    // With no loader, a bulk load job must end in an error notice;
    // ExceptionInAJobIsReportedAndTheWorkerGoesOn relies on this.
    TDALoader* Loader() override { return nullptr; }

private:
    std::shared_ptr<TFakeServer> S;
    TFakeClock& C;
    bool FOpen = false;
};

struct TNotices {
    std::vector<std::string> Err, Delay, Status;
    std::vector<uint32_t> LifeTicks;
    // Filled together with Err, so the same index in both belongs to one notice.
    std::vector<std::tuple<uintptr_t, TMviKSQLInfo, uint16_t>> ErrJob;
};

class SQLThread : public ::testing::Test {
protected:
    // Holding the clock before the worker is built makes its first pause block, so a test can
    // queue several jobs and set options before time moves. Pass false where the worker may idle
    // freely.
    void Start(bool hold = true)
    {
        if (hold) Clock->Hold(true);
        TManaThread::TOptions o;
        o.Loop = &Loop;
        o.Clock = Clock;
        // The server is captured by shared pointer, so a worker keeps its own even after a test
        // puts a new one into the fixture. The clock is a bare pointer and must outlive the
        // worker's connection.
        o.NewDB = [s = Server, c = Clock.get()] { return std::make_unique<TFakeDB>(s, *c); };
        // These two builders replace the real SQL with short texts naming the file, the type or
        // the user, which the log can be compared with.
        o.Blob.FileDelete = [](const std::string& fn, TBlobType bt) { return "DELETE " + fn + " " + GetBlobTypeNam(bt); };
        o.Blob.Insert = [](const std::string& fn, const std::string& prg, const std::string& usr, TBlobType) {
            return "INSERT " + fn + " " + usr;
        };
        // The index 3 comes back as the "_3" in the notice texts, such as SQLEXCEPT_3 and
        // STATUS_3.
        W = std::make_unique<TManaThread>(3, TStringList(), o);
        W->SetOnSQLErr([this](void*, uint8_t idx, const std::string& info, uintptr_t hdl, TMviKSQLInfo typ, uint16_t i,
                              uint32_t delay) {
            EXPECT_EQ(idx, 3);
            // Checked for each error notice of every test that uses this fixture, not just in one
            // of them.
            EXPECT_EQ(delay, 0u);
            N.Err.push_back(info);
            N.ErrJob.emplace_back(hdl, typ, i);
        });
        W->SetOnSQLDelay([this](void*, uint8_t, const std::string& info) { N.Delay.push_back(info); });
        W->SetOnStatusInfo([this](void*, uint8_t, int32_t, const std::string& info) { N.Status.push_back(info); });
        W->SetOnSQLLifeSign([this](void*, uint8_t, int32_t, int32_t, uint32_t ticks) { N.LifeTicks.push_back(ticks); });
    }
    void Add(const std::string& sql, uint64_t hdl = 0, uint16_t idx = 0) { W->AddItem(sql, hdl, sqlDum, idx); }
    // Waits (real time) until the fake server has run n statements and the queue is empty.
    void WaitDone(size_t n)
    {
        // n counts from the start of the server's log, not from the last call: after a first wait
        // for 6, four more statements need WaitDone(10). The empty queue is checked too, since
        // jobs may still wait when the log is long enough.
        for (const auto end = SQLThreadPatience(); std::chrono::steady_clock::now() < end;) {
            if (Server->Sqls().size() >= n && W->CmdLstCnt() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_GE(Server->Sqls().size(), n);
        Loop.RunPending();
    }
    // Delivers notices until pred holds (real time, bounded).
    void WaitFor(const std::function<bool()>& pred)
    {
        for (const auto end = SQLThreadPatience(); !pred() && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Loop.RunPending();
        }
        // One more delivery after pred holds picks up notices that came in late, so that tests
        // expecting an exact number also see surplus ones.
        Loop.RunPending();
    }
    void TearDown() override
    {
        // The release must come before the worker is destroyed, as a held pause would keep its
        // thread blocked in SleepMs. The last RunPending then delivers what was posted during
        // closing, while N still exists.
        Clock->Hold(false);
        W.reset();
        Loop.RunPending();
    }

    TMvManualLoop Loop;
    std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
    std::shared_ptr<TFakeServer> Server = std::make_shared<TFakeServer>();
    std::unique_ptr<TManaThread> W;
    TNotices N;
};

} // namespace

TEST(SQLThreadQueue, AddTakeAndHandles)
{
    TStrThrLst q;
    // An empty statement is refused with a null pointer and the queue stays as it was.
    EXPECT_EQ(q.AddItem("", 1, sqlDum, 1), nullptr);
    EXPECT_EQ(q.LstCount(), 0);
    uint64_t h = 77;
    TMviKSQLInfo t = sqlToDesktop;
    uint16_t i = 9;
    // Taking from an empty queue gives an empty text and leaves the three output arguments
    // untouched, so the text is what tells the caller that there was no job.
    EXPECT_EQ(q.GetTopItm(h, t, i), "");
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(t, sqlToDesktop);
    EXPECT_EQ(i, 9);
    ASSERT_NE(q.AddItem("a", 5, sqlViaUniLoad, 2), nullptr);
    q.AddItem("b", 6, sqlDum, 3);
    q.AddItem("c", 7, sqlDum, 4);
    // True means that no queued item has this handle: 5 is still waiting, 8 was never added.
    EXPECT_FALSE(q.LstChkHdl(5));
    EXPECT_TRUE(q.LstChkHdl(8));
    EXPECT_EQ(q.GetTopItm(h, t, i), "a");
    EXPECT_EQ(h, 5u);
    EXPECT_EQ(t, sqlViaUniLoad);
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(q.LstChkHdl(5));  // taken, even while it would still run
    // The index counts from 0 among the items still queued. With "a" taken the list is b, c, so
    // this removes "c" and leaves "b" on top.
    q.AtFree(1);
    EXPECT_EQ(q.LstCount(), 1);
    EXPECT_EQ(q.GetTopItm(h, t, i), "b");
    q.AddItem("d", 1, sqlDum, 1);
    q.ClearItems();
    EXPECT_EQ(q.LstCount(), 0);
}

TEST_F(SQLThread, SleepTimeIsClamped)
{
    Start(false);
    // Values outside 2 to 200 are moved to the nearer limit instead of being refused.
    W->SetSleepTime(1);
    EXPECT_EQ(W->SleepTime(), 2);
    W->SetSleepTime(500);
    EXPECT_EQ(W->SleepTime(), 200);
}

TEST_F(SQLThread, PauseFollowsTheSmoothedDuration)
{
    Start();
    // before the sleep time is set the pause is 10 ms whatever the jobs take
    Add("WAIT 500");
    Add("A");
    Clock->Hold(false);
    WaitDone(2);
    EXPECT_EQ(Server->Find("A").Start - Server->Find("WAIT 500").End, 10);
    EXPECT_EQ(W->CmdDura(), 53);  // round(0.9 x 10 + 0.1 x 500) = 59, then A: round(0.9 x 59) = 53

    // sleep time 10: pause between 10 and 30 by the smoothed duration
    Clock->Hold(true);
    // Set while the clock is held, so that both of the next jobs run under the new sleep time.
    W->SetSleepTime(10);
    Add("WAIT 1000");  // 0.9 x 53 + 100 = 147.7: pause 30
    Add("B");          // 0.9 x 148 = 133.2: 133
    Clock->Hold(false);
    WaitDone(4);
    EXPECT_EQ(Server->Find("B").Start - Server->Find("WAIT 1000").End, 30);
    EXPECT_EQ(W->CmdDura(), 133);
}

TEST_F(SQLThread, PauseOfTwentyFiveAndThirty)
{
    Start();
    W->SetSleepTime(10);
    Add("WAIT 160");  // 0.9 x 10 + 16 = 25
    Add("A");         // 22.5 -> 22
    // The smoothed value of 48 lies above three times the sleep time, so the pause is cut to 30;
    // the 25 after the first job lies within the limits and is used as it is.
    Add("WAIT 282");  // 19.8 + 28.2 = 48
    Add("B");
    Clock->Hold(false);
    WaitDone(4);
    EXPECT_EQ(Server->Find("A").Start - Server->Find("WAIT 160").End, 25);
    EXPECT_EQ(Server->Find("B").Start - Server->Find("WAIT 282").End, 30);
}

TEST_F(SQLThread, SlowStatementIsReportedAsDelayed)
{
    Start();
    W->SetSleepTime(10);
    // The limit is exclusive: with a pause of 10 ms, 60 ms raises no notice and 61 ms does.
    Add("WAIT 60");  // six pause units: not yet
    Add("WAIT 61");
    Clock->Hold(false);
    WaitDone(2);
    WaitFor([&] { return W->CmdLstCnt() == 0 && !N.Delay.empty(); });
    ASSERT_EQ(N.Delay.size(), 1u);
    // Only the start of the text is compared. All=1 although two jobs ran, because the slow second
    // one is not yet counted when its notice is made.
    EXPECT_EQ(N.Delay[0].rfind("STATUS_3: Lst=0 All=1 Dump=0 Load=0 RAM=0 SQLERROR=0 DELAY=10/", 0), 0u) << N.Delay[0];
}

TEST_F(SQLThread, ErrorTextNamesTheJobWithTheStatementMadeSafe)
{
    Start();
    Add("SELECT FAIL 'x'/y", 42, 7);
    Clock->Hold(false);
    for (const auto end = SQLThreadPatience(); N.Err.empty() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Loop.RunPending();
    }
    ASSERT_EQ(N.Err.size(), 1u);
    // The server's message keeps its quotes, while in the statement after the arrow each quote and
    // slash becomes an underscore: 'x'/y turns into _x__y.
    EXPECT_EQ(N.Err[0], "SQLEXCEPT_3: Num=1 ExecSQL You have an error in your SQL syntax near 'SELECT FAIL 'x'/y' "
                        "-> SELECT FAIL _x__y");
    EXPECT_EQ(N.ErrJob[0], std::make_tuple(uintptr_t(42), sqlDum, uint16_t(7)));
    EXPECT_EQ(W->CmdErrCnt(), 1u);
    EXPECT_EQ(W->LastErr(), N.Err[0]);
}

TEST_F(SQLThread, ErrorHoldsTheNextJobBackHalfASecondUnlessClosing)
{
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        // A fresh server gives each round an empty log; otherwise Find would return the first
        // round's entries.
        Server = std::make_shared<TFakeServer>();
        Start();
        Add("WAIT 0");
        Add("FAIL");
        Add("A");
        // Closing does not discard the queue while the server is reachable: all three jobs are
        // still run.
        if (closing) W->SetCloseFlag(true);
        Clock->Hold(false);
        // Two, not three, because the refused FAIL is not logged.
        WaitDone(2);
        const int64_t failAt = Server->Find("WAIT 0").End + 10;  // the failing job follows one pause
        const int64_t gap = Server->Find("A").Start - failAt;
        if (closing) {
            // Here A starts 10 ms after WAIT 0 ended, so just the one pause lies between them and
            // the error adds nothing.
            EXPECT_EQ(gap, 0);
        } else {
            EXPECT_GT(gap, 500);
            // The wait must exceed 500 ms but may overshoot it by no more than one 10 ms pause.
            EXPECT_LE(gap, 510);
        }
        // Called by hand to end this round's worker before the next Start. The framework calls it
        // once more after the test, which then finds W already empty.
        TearDown();
    }
}

TEST_F(SQLThread, LostConnectionKeepsTheQueueAndRunsItInOrderAfterTheReconnect)
{
    Start();
    Server->DropAt = "B";
    for (const char* s : {"A", "B", "C", "D"}) Add(s);
    Clock->Hold(false);
    // the worker waits for the server; jobs queued during the outage wait with the others
    for (const auto end = SQLThreadPatience(); N.Err.size() < 2 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Loop.RunPending();
    }
    ASSERT_GE(N.Err.size(), 2u);
    EXPECT_EQ(N.Err[0], "SQLERROR_LOST=Execute Numb=1");
    // LstCnt=3 covers B, C and D: the job that was running when the connection broke is back in
    // the queue.
    EXPECT_EQ(N.Err[1], "SQLDisConnect_ERROR=Execute Numb=1 LstCnt=3");
    Add("E");
    EXPECT_EQ(W->CmdLstCnt(), 4);
    const int64_t lostAt = Clock->NowMs();
    Server->Down = false;
    WaitDone(5);
    // B comes before C although its first run failed, and E, queued during the outage, comes last.
    EXPECT_EQ(Server->Sqls(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    // Also fails if B never ran, as Find then gives a start of -1.
    EXPECT_GE(Server->Find("B").Start - lostAt, 0);
    EXPECT_EQ(W->DroppedNum(), 0u);
    // A lost connection is reported but not counted as a job error, since the job is run again.
    EXPECT_EQ(W->CmdErrCnt(), 0u);
}

TEST_F(SQLThread, ReconnectWaitsThirtySeconds)
{
    Start();
    Server->DropAt = "B";
    Server->BackAfterDrop = true;  // back at once: the worker still waits its 30 s
    Add("A");
    Add("B");
    Clock->Hold(false);
    WaitFor([&] { return N.Err.size() >= 2; });
    WaitDone(2);
    const int64_t gap = Server->Find("B").Start - Server->Find("A").End;
    // The upper limit leaves room for the ordinary pauses around the 30 s wait; the dropped
    // attempt itself takes no virtual time.
    EXPECT_GE(gap, 30000);
    EXPECT_LT(gap, 30100);
}

TEST_F(SQLThread, ClosingWhileTheServerStaysAwayDropsAndCountsTheJobs)
{
    Start();
    Server->DropAt = "B";
    for (const char* s : {"A", "B", "C"}) Add(s);
    Clock->Hold(false);
    for (const auto end = SQLThreadPatience(); N.Err.size() < 2 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Loop.RunPending();
    }
    // Set only after both loss notices have arrived, so the worker is already cut off from the
    // server when it is told to close.
    W->SetCloseFlag(true);
    for (const auto end = SQLThreadPatience(); !W->Terminated() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(W->Terminated());
    Loop.RunPending();
    // The interrupted B counts as dropped along with C, which never started. The final notice
    // shows the same 2, with LstCnt=0 because the queue has been emptied by then.
    EXPECT_EQ(W->DroppedNum(), 2u);
    ASSERT_FALSE(N.Err.empty());
    EXPECT_EQ(N.Err.back(), "SQLDisConnect_ERROR=Execute Numb=1 LstCnt=0 Dropped=2");
    EXPECT_EQ(Server->Sqls(), std::vector<std::string>{"A"});
}

TEST_F(SQLThread, ExceptionInAJobIsReportedAndTheWorkerGoesOn)
{
    Start();
    Add("THROW");
    Add("A");
    W->AddItem("/no/such/folder/dump.sql", 1, sqlViaUniDumpAbort, 1);
    W->AddItem("/no/such/folder/x.sql", 1, sqlViaUniLoad, 1);  // this worker has no loader
    Add("B");
    Clock->Hold(false);
    // Only A and B reach the log; the three jobs between and before them end in notices.
    WaitDone(2);
    WaitFor([&] { return N.Err.size() >= 3; });
    ASSERT_EQ(N.Err.size(), 3u);
    // A plain exception is labelled with the job's kind, here Dum, where a server error on a
    // statement is labelled ExecSQL.
    EXPECT_EQ(N.Err[0], "SQLEXCEPT_3: Num=1 Dum boom -> THROW");
    EXPECT_EQ(N.Err[1], "SQLEXCEPT_3: Num=2 ViaUniDumpAbort cannot open /no/such/folder/dump.sql -> "
                        "_no_such_folder_dump.sql");
    // The load job shows just the file name, while the dump job above shows its full path with the
    // slashes replaced.
    EXPECT_EQ(N.Err[2], "SQLEXCEPT_3: Num=3 UNILOAD no bulk loader on this worker -> x.sql");
    EXPECT_EQ(Server->Sqls(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SQLThread, StatusAfterTheTwentiethJobThenEveryFifty)
{
    Start();
    // 121 jobs reach the notices at 20, 70 and 120 and stay short of a fourth at 170. In each
    // notice Lst and All add up to 121.
    for (int i = 0; i < 121; ++i) Add("S" + std::to_string(i));
    Clock->Hold(false);
    WaitDone(121);
    WaitFor([&] { return N.Status.size() >= 3; });
    ASSERT_EQ(N.Status.size(), 3u);
    EXPECT_EQ(N.Status[0].rfind("STATUS_3: Lst=101 All=20 ", 0), 0u) << N.Status[0];
    EXPECT_EQ(N.Status[1].rfind("STATUS_3: Lst=51 All=70 ", 0), 0u) << N.Status[1];
    EXPECT_EQ(N.Status[2].rfind("STATUS_3: Lst=1 All=120 ", 0), 0u) << N.Status[2];
}

TEST_F(SQLThread, LifeSignOnceAMinuteWhileIdle)
{
    // Not held: the idle worker runs through its virtual pauses without real waiting, so several
    // virtual minutes take little real time.
    Start(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (N.LifeTicks.size() < 3 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Loop.RunPending();
    }
    ASSERT_GE(N.LifeTicks.size(), 3u);
    for (size_t i = 1; i < N.LifeTicks.size(); ++i) {
        EXPECT_GT(N.LifeTicks[i] - N.LifeTicks[i - 1], 60000u);
        // The sign is due once more than 60000 ms have passed and is noticed at the next 10 ms
        // pause, so at most 60010.
        EXPECT_LE(N.LifeTicks[i] - N.LifeTicks[i - 1], 60010u);
    }
}

TEST_F(SQLThread, StillActiveForSixtySecondsAfterAJobStarts)
{
    std::vector<bool> seen;
    // Runs on the worker's thread, before its statement is logged. Once WaitDone has seen two log
    // entries, both answers are in the vector and can be read here.
    Server->Check = [&] { seen.push_back(W->IsStillActive()); };
    Start();
    Add("WAIT 59999 CHECK");
    // The limit is exclusive: 59999 ms after its start a job still counts as active, at 60000 ms
    // it no longer does.
    Add("WAIT 60000 CHECK");
    Clock->Hold(false);
    WaitDone(2);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(SQLThread, FileStorePiecesInOneTransaction)
{
    TempDir tmp;
    const std::string fn = tmp / "MappingDB.db.gz";
    // 1700000 bytes are cut into pieces of 800000, 800000 and 100000, numbered 00 to 02.
    WriteFile(fn, std::string(1700000, 'x'));
    FGlobal.AppNam = "MvTest";
    const std::string winUsr = GetWinUsr(FGlobal);
    Start();
    // The text before the semicolon is the user. It is stored with the first piece only; the later
    // ones carry the Windows user.
    W->AddItem("anna;" + fn, 1, sqlToDesktop, 1);
    Clock->Hold(false);
    WaitDone(6);
    EXPECT_EQ(Server->Sqls(), (std::vector<std::string>{"BEGIN", "DELETE MappingDB GZ",
                                                         "INSERT MappingDB00 anna :Context=800000",
                                                         "INSERT MappingDB01 " + winUsr + " :Context=800000",
                                                         "INSERT MappingDB02 " + winUsr + " :Context=100000",
                                                         "COMMIT"}));
    // a failing piece: nothing is removed, the stored file stays as it was
    Clock->Hold(true);
    Server->FailBlob = "MappingDB01";
    W->AddItem("anna;" + fn, 1, sqlToDesktop, 1);
    Clock->Hold(false);
    // Six entries from the first run plus BEGIN, DELETE, the first piece and ROLLBACK. The refused
    // second piece is not logged, and the third is never tried.
    WaitDone(10);
    WaitFor([&] { return !N.Err.empty(); });
    const auto all = Server->Sqls();
    // Skips the six entries of the first, successful run.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 6, all.end()),
              (std::vector<std::string>{"BEGIN", "DELETE MappingDB GZ", "INSERT MappingDB00 anna :Context=800000",
                                        "ROLLBACK"}));
    ASSERT_EQ(N.Err.size(), 1u);
    EXPECT_NE(N.Err[0].find("ExecSQL blob refused"), std::string::npos) << N.Err[0];
}

TEST(SQLThreadTexts, PasswordStatementsAreShownByKindOnly)
{
    EXPECT_EQ(SQLLogText("UPDATE users SET username='a',password='0cc1' WHERE id='1'", 250),
              "UPDATE on users (statement not shown)");
    // The column name is recognised in capitals as well.
    EXPECT_EQ(SQLLogText("INSERT INTO users (USERNAME, PASSWORD) VALUES ('a','secret')", 250),
              "INSERT on users (statement not shown)");
    EXPECT_EQ(SQLLogText("SELECT * FROM mvusersetup", 250), "SELECT * FROM mvusersetup");
    const std::string longSql = "SELECT " + std::string(300, 'a');
    // Other statements are shown as they are but cut to the given length, here 250 of 307
    // characters.
    EXPECT_EQ(SQLLogText(longSql, 250), longSql.substr(0, 250));
}

TEST_F(SQLThread, FailedPasswordStatementLeavesNoSecretInTheNotice)
{
    Start();
    // The value contains FAIL, so the fake server refuses the statement and quotes all of it,
    // secret included, in its message.
    Add("UPDATE users SET password='FAIL-secret' WHERE id='1'");
    Clock->Hold(false);
    for (const auto end = SQLThreadPatience(); N.Err.empty() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Loop.RunPending();
    }
    ASSERT_EQ(N.Err.size(), 1u);
    // Hiding the statement alone would not be enough, as the server's text repeats it; the notice
    // therefore gives just the error number.
    EXPECT_EQ(N.Err[0], "SQLEXCEPT_3: Num=1 ExecSQL server error 1064 -> UPDATE on users (statement not shown)");
}

TEST_F(SQLThread, CmdFileLines)
{
    TempDir tmp;
    Start(false);
    const std::string fn = tmp / "cmd.txt";
    W->WriteToCmdFile(fn, "eins");
    W->WriteToCmdFile(fn, "zw\xc3\xb6lf");
    // Each call appends one line ending in CR LF. The two UTF-8 bytes of the umlaut are written as
    // the single byte F6.
    EXPECT_EQ(Slurp(fn), "eins\r\nzw\xf6lf\r\n");
}

// The command file grows through the append door: a link planted at its name (to another file,
// or dangling) is refused, the file it points to stays as it was and a dangling one's is never made.
TEST_F(SQLThread, CmdFileIsNeverAppendedThroughALink)
{
    TempDir tmp;
    Start(false);
    const std::string victim = tmp / "victim", missing = tmp / "missing";
    WriteFile(victim, "precious");
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        const std::string fn = tmp / (dangling ? "d.txt" : "l.txt");
        std::filesystem::create_symlink(dangling ? missing : victim, fn);
        W->WriteToCmdFile(fn, "eins");
        // The link must still be there: replacing it with a regular file would also have spared
        // the target, but is not what is expected.
        EXPECT_TRUE(std::filesystem::is_symlink(fn));
        EXPECT_EQ(Slurp(victim), "precious");
        // symlink_status does not follow links, so this finds anything created under that name,
        // even another link.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    }
}
