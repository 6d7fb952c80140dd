#include <gtest/gtest.h>
#include "MvProgramLogForTest.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"
#include "UnitLogSlots.h"
#include "support/LogCrashRuns.h"
#include "MvSmallDisk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv;
namespace logcrash = mv::test::logcrash;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> r;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        r.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return r;
}

// The text of a log line after its time stamp.
std::string Body(const std::string& line)
{
    static const std::regex stamp(R"(^\d\d:\d\d:\d\d:\d\d\d: )");
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    return line.size() >= 14 ? line.substr(14) : std::string();
}

const TDateTime kFeb5 = EncodeDate(2026, 2, 5);  // day 36, week 6

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/mvlogtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
        test::EndProgramLogForTest();
        FGlobal.LogFile = true;
        FGlobal.Destroyed = false;
        FGlobal.LogWeek = false;
        FGlobal.IniNam.clear();
        FGlobal.AppNam = "DiVorived";
        FSavedLogDir = FSubDir[sdLog];
        FSubDir[sdLog] = FDir.string() + "/";
        FlogInfo = TLogInfoRec{};
        SetLogLimits(TLogLimits{});
    }
    void TearDown() override
    {
        test::EndProgramLogForTest();
        FGlobal.Destroyed = false;
        FlogInfo = TLogInfoRec{};
        SetLogLimits(TLogLimits{});
        FSubDir[sdLog] = FSavedLogDir;
        std::error_code ec;
        fs::remove_all(FDir, ec);
    }
    // Flushes the log by closing it, so the files can be read.
    void Finish()
    {
        CloseProgramLog();
        FGlobal.Destroyed = false;
    }
    fs::path Log(int n) const { return FDir / ("DiVorived_36_" + std::to_string(n) + ".Log"); }

    fs::path FDir;
    std::string FSavedLogDir;
};

} // namespace

TEST_F(LogTest, DayFileNamesAndDateLine)
{
    NameLogFilesForDay(kFeb5 + 0.75);
    EXPECT_EQ(FlogInfo.CurDay, kFeb5);
    EXPECT_EQ(FlogInfo.CurMonth, 2);
    EXPECT_EQ(FlogInfo.CurWeek, 6);
    EXPECT_EQ(FlogInfo.LogName, Log(1).string());
    EXPECT_EQ(FlogInfo.ErrName, (FDir / "DiVorived_02.ERR").string());
    EXPECT_EQ(FlogInfo.IPErrName, (FDir / "DiVorived_036.IP").string());

    WriteLogFile("first entry");
    Finish();
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(Body(lines[0]), std::regex(R"(\d\d/\d\d/\d\d\d\d - [A-Za-z]+day)"))) << lines[0];
    EXPECT_EQ(Body(lines[1]), "first entry");

    // The next run of the same day takes the next free number.
    WriteLogFile("second run");
    Finish();
    EXPECT_TRUE(fs::exists(Log(2)));
    EXPECT_EQ(Body(Lines(ReadAll(Log(2))).back()), "second run");

    // The week numbers the error file when asked; the INI name gives the base.
    FGlobal.LogWeek = true;
    FGlobal.IniNam = "/opt/suite/INI/Prog.Ini";
    NameLogFilesForDay(kFeb5);
    EXPECT_EQ(FlogInfo.ErrName, (FDir / "Prog_06.ERR").string());
    EXPECT_EQ(FlogInfo.LogName, (FDir / "Prog_36_1.Log").string());
}

TEST_F(LogTest, HundredFilesADayAtMost)
{
    NameLogFilesForDay(kFeb5);
    for (int n = 1; n <= 99; ++n) std::ofstream(Log(n)) << "x";
    EXPECT_EQ(GeneLogFileName("DiVorived"), Log(100).string());
    std::ofstream(Log(100)) << "old content";
    EXPECT_EQ(GeneLogFileName("DiVorived"), Log(100).string());
    WriteLogFile("overwrites");
    Finish();
    const std::string text = ReadAll(Log(100));
    EXPECT_EQ(text.find("old content"), std::string::npos);
    EXPECT_NE(text.find("overwrites"), std::string::npos);

    // A unit made for a file name empties it and starts with the date line.
    {
        TLogUnit unit(Log(100).string());
        ASSERT_TRUE(unit.IsOpen());
        unit.WriteLog("own unit");
    }
    const auto lines = Lines(ReadAll(Log(100)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[1]), "own unit");
    EXPECT_FALSE(TLogUnit((FDir / "missing" / "x.Log").string()).IsOpen());
}

TEST_F(LogTest, RollOverPastTheLimit)
{
    SetLogLimits(TLogLimits{200, 75000, 0xA00000});
    NameLogFilesForDay(kFeb5);
    const std::string entry(40, 'a');  // 56 bytes a line with stamp and CR LF
    for (int i = 0; i < 5; ++i) WriteLogFile(entry);
    Finish();

    const std::string first = ReadAll(Log(1));
    const auto lines1 = Lines(first);
    // Date line (14 + 23 + 2 bytes) and three entries pass 200 bytes; the fourth entry rolls over.
    ASSERT_EQ(lines1.size(), 5u);
    const std::string maxSize = Body(lines1.back());
    ASSERT_EQ(maxSize.rfind("MaxSize=", 0), 0u) << maxSize;
    const int64_t before = static_cast<int64_t>(first.size() - lines1.back().size() - 2);
    EXPECT_EQ(std::stoll(maxSize.substr(8)), before);
    EXPECT_GT(before, 200);

    const auto lines2 = Lines(ReadAll(Log(2)));
    ASSERT_EQ(lines2.size(), 3u);  // date line and the last two entries
    EXPECT_NE(Body(lines2[0]).find(" - "), std::string::npos);
    EXPECT_EQ(Body(lines2[1]), entry);
    EXPECT_EQ(Body(lines2[2]), entry);
    EXPECT_FALSE(fs::exists(Log(3)));
}

TEST_F(LogTest, WorkerLinesAreMarked)
{
    NameLogFilesForDay(kFeb5);
    WriteLogFile("from main");
    std::thread([] { WriteLogFile("from worker"); }).join();
    Finish();
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[1]), "from main");
    EXPECT_EQ(Body(lines[2]), "***from worker");
}

TEST_F(LogTest, FourThreadsLoseNothingAndKeepTheirOrder)
{
    SetLogLimits(TLogLimits{64 * 1024, 75000, 0xA00000});  // several roll-overs on the way
    NameLogFilesForDay(kFeb5);
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) WriteLogFile("T" + std::to_string(t) + " " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    Finish();

    std::vector<int> next(kThreads, 0);
    int files = 0;
    for (int n = 1; fs::exists(Log(n)); ++n) {
        ++files;
        const auto lines = Lines(ReadAll(Log(n)));
        for (size_t k = 1; k < lines.size(); ++k) {
            const std::string body = Body(lines[k]);
            if (body.rfind("MaxSize=", 0) == 0) continue;
            ASSERT_EQ(body.rfind("***T", 0), 0u) << body;
            const int t = body[4] - '0';
            ASSERT_TRUE(t >= 0 && t < kThreads) << body;
            EXPECT_EQ(std::stoi(body.substr(6)), next[t]) << "thread " << t << " out of order";
            next[t] = std::stoi(body.substr(6)) + 1;
        }
    }
    EXPECT_GT(files, 2);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

namespace {

// Milliseconds of the day of a line's stamp "hh:nn:ss:zzz".
int LogLineStampMs(const std::string& line)
{
    return ((std::stoi(line.substr(0, 2)) * 60 + std::stoi(line.substr(3, 2))) * 60 + std::stoi(line.substr(6, 2))) *
               1000 +
           std::stoi(line.substr(9, 3));
}

} // namespace

// Many times the file's buffer from four threads into one file: each thread's lines complete and in
// order, their stamps never going back (each thread reads its time before it waits for the others),
// and a flush of the open log hands over every line written so far.
TEST_F(LogTest, FourThreadsThroughManyBuffersKeepOrderAndStamps)
{
    NameLogFilesForDay(kFeb5);
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;  // some 75 bytes each: about fourteen buffers in all
    const std::string pad(48, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &pad] {
            for (int i = 0; i < kLines; ++i) WriteLogFile("T" + std::to_string(t) + " " + std::to_string(i) + pad);
        });
    for (auto& th : threads) th.join();
    WriteLogFile("last");
    ASSERT_NE(FGlobal.FLogCls, nullptr);
    FlushProgramLog();  // as after an exception: the file open, its lines on the disk

    const std::string text = ReadAll(Log(1));
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines + 1u);
    EXPECT_EQ(Body(lines.back()), "last");
    std::vector<int> next(kThreads, 0);
    int prev = LogLineStampMs(lines[1]);
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
        const int ms = LogLineStampMs(lines[k]);
        // the one step back allowed is midnight
        EXPECT_TRUE(ms >= prev || prev - ms > 12 * 3600 * 1000) << lines[k - 1] << " / " << lines[k];
        prev = ms;
        const std::string body = lines[k].substr(14);
        ASSERT_EQ(body.rfind("***T", 0), 0u) << body;
        const int t = body[4] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << body;
        ASSERT_EQ(body, "***T" + std::to_string(t) + " " + std::to_string(next[t]) + pad) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
    Finish();
    EXPECT_EQ(ReadAll(Log(1)), text);
}

// Two threads that take turns, each line written before the other thread is told to go on: the
// file holds them in turn however the lines fall into the file's buffers.
TEST_F(LogTest, ALineComesAfterTheLinesThatCausedIt)
{
    NameLogFilesForDay(kFeb5);
    constexpr int kTurns = 4000;  // some 30 bytes a line: several buffers
    std::atomic<int> turn{0};
    auto player = [&turn](int me) {
        for (int i = me; i < 2 * kTurns; i += 2) {
            for (int t = turn.load(); t != i; t = turn.load()) turn.wait(t);
            WriteLogFile("turn " + std::to_string(i));
            turn.store(i + 1);
            turn.notify_all();
        }
    };
    std::thread a(player, 0), b(player, 1);
    a.join();
    b.join();
    Finish();

    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 1u + 2 * kTurns);
    for (int i = 0; i < 2 * kTurns; ++i) ASSERT_EQ(Body(lines[size_t(i) + 1]), "***turn " + std::to_string(i));
}

// A reader of the open file (a user following it) sees all but the last buffer's worth of lines.
TEST_F(LogTest, LinesReachTheFileOnceABufferIsFull)
{
    NameLogFilesForDay(kFeb5);
    const std::string entry(60, 'x');
    size_t written = 0;
    for (int i = 0; i < 4000; ++i) {
        WriteLogFile(entry);
        written += 14 + entry.size() + 2;
    }
    const size_t onDisk = fs::file_size(Log(1));
    EXPECT_GE(onDisk + (64 + 4) * 1024, written) << "lines wait in more than one buffer";
    Finish();
    EXPECT_GT(fs::file_size(Log(1)), written);  // and the date line
}

// A program that ends without closing its log still leaves every line in the file, those of a
// worker that ended before it too.
TEST_F(LogTest, LinesWaitingAtTheProgramsEndAreWritten)
{
    NameLogFilesForDay(kFeb5);
    EXPECT_EXIT(
        {
            std::thread([] { WriteLogFile("from a worker"); }).join();
            WriteLogFile("last words");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[1]), "***from a worker");
    EXPECT_EQ(Body(lines[2]), "last words");
}

// A unit of its own keeps its lines in order across its buffer and hands them all over when it goes.
TEST_F(LogTest, OwnUnitWritesAllLinesInOrder)
{
    const fs::path file = FDir / "own.Log";
    std::string expected;
    int64_t size = 0;
    {
        TLogUnit unit(file.string());
        ASSERT_TRUE(unit.IsOpen());
        for (int i = 0; i < 5000; ++i) {
            const std::string line = "12:00:00:000: line " + std::to_string(i) + std::string(30, '.') + "\r\n";
            unit.WriteLine(line);
            expected += line;
        }
        size = unit.LogSize();
    }
    const std::string text = ReadAll(file);
    EXPECT_EQ(size, static_cast<int64_t>(text.size()));
    const size_t dateLine = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(dateLine), expected);
}

TEST_F(LogTest, SwitchedOffOrClosedWritesNothing)
{
    NameLogFilesForDay(kFeb5);
    FGlobal.LogFile = false;
    WriteLogFile("nothing");
    EXPECT_FALSE(fs::exists(Log(1)));
    EXPECT_EQ(FGlobal.FLogCls, nullptr);

    FGlobal.LogFile = true;
    WriteLogFile("written");
    CloseProgramLog();
    EXPECT_TRUE(FGlobal.Destroyed);
    EXPECT_EQ(FGlobal.FLogCls, nullptr);
    WriteLogFile("after close");
    WriteErrFile("after close");
    WriteIPErrFile("ip after close");  // the IP-error file still is written
    const std::string text = ReadAll(Log(1));
    EXPECT_NE(text.find("written"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_FALSE(fs::exists(FlogInfo.ErrName));
    EXPECT_EQ(ReadAll(FlogInfo.IPErrName), "ip after close\r\n");
}

TEST_F(LogTest, UnwritableFolderIsRetried)
{
    FSubDir[sdLog] = (FDir / "missing").string() + "/";
    NameLogFilesForDay(kFeb5);
    WriteLogFile("lost");
    EXPECT_EQ(FGlobal.FLogCls, nullptr);
    fs::create_directory(FDir / "missing");
    WriteLogFile("kept");
    Finish();
    const auto lines = Lines(ReadAll(FDir / "missing" / "DiVorived_36_1.Log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[1]), "kept");
}

TEST_F(LogTest, TextsAreWindows1252)
{
    NameLogFilesForDay(kFeb5);
    WriteLogFile("Ger\xc3\xa4t \xe2\x82\xac\r\nzweite Zeile");
    WriteErrFile("Fehler \xc3\xbc");
    Finish();
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[1]), "Ger\xe4t \x80");
    EXPECT_EQ(lines[2], "zweite Zeile");  // a line break in the text is written as it is
    EXPECT_EQ(ReadAll(FlogInfo.ErrName), "Fehler \xfc\r\n");
}

TEST_F(LogTest, ErrorLineCapSharedAndResetByDay)
{
    SetLogLimits(TLogLimits{0x500000, 5, 0xA00000});
    NameLogFilesForDay(kFeb5);
    for (int i = 0; i < 3; ++i) WriteErrFile("err " + std::to_string(i));
    for (int i = 0; i < 3; ++i) WriteIPErrFile("ip " + std::to_string(i));
    EXPECT_EQ(FlogInfo.ErrLines, 5);
    EXPECT_EQ(ReadAll(FlogInfo.ErrName), "err 0\r\nerr 1\r\nerr 2\r\n");
    EXPECT_EQ(ReadAll(FlogInfo.IPErrName), "ip 0\r\nip 1\r\n");

    NameLogFilesForDay(kFeb5 + 1);
    EXPECT_EQ(FlogInfo.ErrLines, 0);
    WriteErrFile("next day");
    EXPECT_EQ(FlogInfo.ErrLines, 1);
    EXPECT_EQ(ReadAll(FlogInfo.ErrName), "err 0\r\nerr 1\r\nerr 2\r\nnext day\r\n");  // same month's file
}

TEST_F(LogTest, ErrorLineCapHoldsUnderThreads)
{
    SetLogLimits(TLogLimits{0x500000, 1000, 0xA00000});
    NameLogFilesForDay(kFeb5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 400; ++i) (t % 2 ? WriteIPErrFile : WriteErrFile)("line");
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(FlogInfo.ErrLines, 1000);
    const size_t total = Lines(ReadAll(FlogInfo.ErrName)).size() + Lines(ReadAll(FlogInfo.IPErrName)).size();
    EXPECT_EQ(total, 1000u);
}

TEST_F(LogTest, LargeErrorFilesDeletedAtANewDay)
{
    SetLogLimits(TLogLimits{0x500000, 75000, 100});
    NameLogFilesForDay(kFeb5);
    std::ofstream(FlogInfo.ErrName) << std::string(101, 'e');
    const std::string ip = FlogInfo.IPErrName;
    std::ofstream(ip) << std::string(100, 'i');
    NameLogFilesForDay(kFeb5);
    EXPECT_FALSE(fs::exists(FlogInfo.ErrName));
    EXPECT_TRUE(fs::exists(ip));  // not larger than the limit

    // The real limit: 10 MiB.
    SetLogLimits(TLogLimits{});
    fs::resize_file(fs::path(ip), 0xA00001);
    NameLogFilesForDay(kFeb5);
    EXPECT_FALSE(fs::exists(ip));
}

TEST_F(LogTest, IniFileMasksSecrets)
{
    NameLogFilesForDay(kFeb5);
    const fs::path ini = FDir / "Morvane.Ini";
    std::ofstream(ini, std::ios::binary) << "[PROGRAM]\r\nFirmName=Stadtwerke\r\nPassAdmin=geheim123\r\n"
                                            "PassOper=\r\nSSHKeyFile=/k/id\r\nclient_secret = s3\r\n"
                                            "Passwort=x\r\nLogFile=1\r\n";
    IniFileToLogFile(ini.string());
    IniFileToLogFile((FDir / "none.ini").string());
    Finish();
    const std::string text = ReadAll(Log(1));
    const std::string expected = ">> START INI-FILE: " + ini.string() +
                                 " <<\r\n[PROGRAM]\r\nFirmName=Stadtwerke\r\nPassAdmin=********\r\n"
                                 "PassOper=********\r\nSSHKeyFile=********\r\nclient_secret =********\r\n"
                                 "Passwort=********\r\nLogFile=1\r\n>> END INI-FILE <<\r\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The folder's random name may hold a secret's letters: look for them outside the paths.
    std::string values = text;
    for (size_t at; (at = values.find(FDir.string())) != std::string::npos;) values.erase(at, FDir.string().size());
    for (const char* secret : {"geheim", "/k/id", "s3"}) EXPECT_EQ(values.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find(": NO_INI-FILE: " + (FDir / "none.ini").string() + "\r\n"), std::string::npos);
}

// --- on disk within a bounded time, whole after a crash

namespace {

using logcrash::kAsan;
using logcrash::TBusyShared;

// The file's text once `done` holds for it, polled; the last text read after a generous time
// (far more than the writer's period, far less than a TGate holds).
std::string WaitForFile(const fs::path& p, const std::function<bool(const std::string&)>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text = ReadAll(p);
    while (!done(text) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = ReadAll(p);
    }
    return text;
}

// Blocks the calling thread until released (or, in a child that failed to end, for long).
struct TGate {
    std::mutex M;
    std::condition_variable C;
    bool Open = false;
    void Release()
    {
        std::lock_guard l(M);
        Open = true;
        C.notify_all();
    }
    void Wait()
    {
        std::unique_lock l(M);
        C.wait_for(l, std::chrono::seconds(60), [this] { return Open; });
    }
};

[[gnu::noinline]] int Overflow(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth < 0) return 0;  // never: the stack ends first
    return Overflow(depth + 1) + frame[0];
}

// The processor's own fault, not the sanitizer's report of it.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int DivideByZero()
{
    volatile int zero = 0, one = 1;
    return one / zero;
}

enum class TCrash {
    Abort,
    SegvInWorker,
    StackOverflowInWorker,
    StackOverflowInAThreadThatNeverLogged,
    EscapedException,
    FpeInWorker,
    EndRequest,  // the signal of the case, sent to the process
};

struct TCrashCase {
    const char* Name;
    TCrash How;
    int Signal;           // the signal the process ends with when no sanitizer takes it first
    const char* Line;     // in the crash line
    bool AsanTakesIt;     // ASan's own handler follows ours and ends the process with status 1
};

// In a child process: the first line opens the log, two workers write kLines lines each and stay
// (their lines wait in their buffers), then the process crashes as `c` says.
void CrashingChild(const TCrashCase& c, int kLines, const std::function<void()>& beforeCrash = nullptr)
{
    mv::test::SignalsAsDefault();
    WriteLogFile("child starts");
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    TGate never;
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) WriteLogFile("T" + std::to_string(t) + " " + std::to_string(i));
            ready.fetch_add(1);
            if (t == 1) {
                while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                switch (c.How) {
                case TCrash::SegvInWorker: *static_cast<volatile int*>(nullptr) = 1; break;
                case TCrash::StackOverflowInWorker: Overflow(0); break;
                case TCrash::StackOverflowInAThreadThatNeverLogged: std::thread([] { Overflow(0); }).join(); break;
                case TCrash::EscapedException: throw std::runtime_error("kaputt im Thread");
                case TCrash::FpeInWorker: DivideByZero(); break;
                case TCrash::Abort:
                case TCrash::EndRequest: break;
                }
            }
            never.Wait();
        });
    while (ready.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (beforeCrash) beforeCrash();
    if (c.How == TCrash::Abort) std::abort();
    if (c.How == TCrash::EndRequest) ::kill(::getpid(), c.Signal);
    go = true;
    never.Wait();
    std::_Exit(3);  // not reached: the crash ends the process
}

} // namespace

// A line reaches the file within the writer's period while nothing else happens: the worker
// that wrote it neither ends nor writes again.
TEST_F(LogTest, AWorkersLineReachesTheFileWhileTheProgramIdles)
{
    NameLogFilesForDay(kFeb5);
    WriteLogFile("start");
    TGate gate;
    std::atomic<bool> written{false};
    std::thread worker([&] {
        WriteLogFile("from an idle worker");
        written = true;
        gate.Wait();
    });
    while (!written.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string text = WaitForFile(Log(1), [](const std::string& t) { return t.find("idle worker") != std::string::npos; });
    gate.Release();
    worker.join();
    EXPECT_NE(text.find(": ***from an idle worker\r\n"), std::string::npos) << text;
    Finish();
}

// Lines taken while the log was on reach the file when it is switched off before they were
// written; lines after the switch do not.
TEST_F(LogTest, SwitchingOffKeepsTheWaitingLines)
{
    NameLogFilesForDay(kFeb5);
    for (int i = 1; i <= 5; ++i) WriteLogFile("line " + std::to_string(i));
    FGlobal.LogFile = false;
    WriteLogFile("after the switch");
    Finish();
    FGlobal.LogFile = true;
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Body(lines[size_t(i)]), "line " + std::to_string(i));
}

// The "MaxSize=" line and the next file's date line carry the stamp of the line that moved the
// log, however late the lines are written: the stamps of the files never go back.
TEST_F(LogTest, RollOverLinesAreStampedInOrder)
{
    SetLogLimits(TLogLimits{200, 75000, 0xA00000});
    NameLogFilesForDay(kFeb5);
    const std::string entry(40, 'a');
    for (int i = 0; i < 5; ++i) WriteLogFile(entry);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the lines wait meanwhile
    Finish();
    std::vector<std::string> all;
    for (int n : {1, 2})
        for (const auto& l : Lines(ReadAll(Log(n)))) all.push_back(l);
    ASSERT_EQ(all.size(), 8u);  // as RollOverPastTheLimit: 5 + 3
    for (size_t k = 1; k < all.size(); ++k) {
        const int a = LogLineStampMs(all[k - 1]), b = LogLineStampMs(all[k]);
        EXPECT_TRUE(b >= a || a - b > 12 * 3600 * 1000) << all[k - 1] << " / " << all[k];
    }
}

// The log's cases of crashes and signals: child processes by the dozen (seconds each with the
// sanitizers), a suite of their own so that CTest can run them in parts beside each other.
class LogCrash : public LogTest {};

// A crash leaves every line of every thread in the file and then one line naming it; the
// process ends as it would have (by the signal, or through the sanitizer's own handler that was
// there before ours). So does a request to end that the program left to the system (SIGTERM,
// Ctrl-C, a hang-up), whichever thread takes it.
TEST_F(LogCrash, ACrashWritesEveryWaitingLineAndNamesItself)
{
    const TCrashCase cases[] = {
        {"abort", TCrash::Abort, SIGABRT, ": FATAL: signal SIGABRT", false},
        {"segv", TCrash::SegvInWorker, SIGSEGV, ": ***FATAL: signal SIGSEGV (invalid memory access) at address 0x0",
         true},
        {"stack overflow", TCrash::StackOverflowInWorker, SIGSEGV, ": ***FATAL: signal SIGSEGV", true},
        {"stack overflow in a thread that never logged", TCrash::StackOverflowInAThreadThatNeverLogged, SIGSEGV,
         ": ***FATAL: signal SIGSEGV", true},
        {"SIGTERM", TCrash::EndRequest, SIGTERM, "END: signal SIGTERM (end requested)", false},
        {"SIGINT", TCrash::EndRequest, SIGINT, "END: signal SIGINT (interrupted)", false},
        {"SIGHUP", TCrash::EndRequest, SIGHUP, "END: signal SIGHUP (hang-up)", false},
        {"exception", TCrash::EscapedException, SIGABRT, ": ***FATAL: std::terminate: kaputt im Thread", false},
        {"fpe", TCrash::FpeInWorker, SIGFPE, ": ***FATAL: signal SIGFPE (arithmetic error) at address 0x", true},
    };
    constexpr int kLines = 300;  // some 9 KiB: nothing reaches the file on its own but the first line
    for (const TCrashCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FlogInfo = TLogInfoRec{};
        for (const auto& e : fs::directory_iterator(FDir)) fs::remove(e.path());
        NameLogFilesForDay(kFeb5);
        const bool asan = kAsan && c.AsanTakesIt;
        const int sig = c.Signal;
        const auto endedAsItWould = [asan, sig](int status) {
            return asan ? WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3
                        : WIFSIGNALED(status) && WTERMSIG(status) == sig;
        };
        EXPECT_EXIT(CrashingChild(c, kLines), endedAsItWould, asan ? "AddressSanitizer" : "");
        const auto lines = Lines(ReadAll(Log(1)));
        ASSERT_GE(lines.size(), 2u + 2 * kLines + 1);
        EXPECT_EQ(Body(lines[1]), "child starts");
        int next[2] = {0, 0};
        for (size_t k = 2; k + 1 < lines.size(); ++k) {
            const std::string body = Body(lines[k]);
            ASSERT_EQ(body.rfind("***T", 0), 0u) << body;
            const int t = body[4] - '0';
            ASSERT_TRUE(t == 0 || t == 1) << body;
            ASSERT_EQ(body, "***T" + std::to_string(t) + " " + std::to_string(next[t]));
            ++next[t];
        }
        EXPECT_EQ(next[0], kLines);
        EXPECT_EQ(next[1], kLines);
        EXPECT_NE(lines.back().find(c.Line), std::string::npos) << lines.back();
    }
}

// Under load, a crash keeps every line written before it and its own line is whole and the last:
// a second signal while it is written (an abort on the crashing thread, a request to end the
// process) waits for it; after std::terminate nothing follows, however long the handler before
// ours takes; a signal sent to the log's writer thread alone (a fault's, or a request to end) ends
// the process the same way. Each case a few times beside a busy processor (the crash-log soak,
// bench/foundation/BenchLogCrash.cpp, runs them hundreds of times on a loaded machine).
TEST_F(LogCrash, ACrashUnderLoadIsWrittenWholeAndLast)
{
    constexpr int kRuns = 2;
    logcrash::TBusyProcessors busy(1);
    for (const logcrash::TBusyCase& c : logcrash::BusyCases()) {
        for (int r = 0; r < kRuns; ++r) {
            const std::string why = logcrash::RunBusyCase(c, FDir);
            EXPECT_EQ(why, "") << c.Name << ", run " << r;
            if (!why.empty()) break;  // a case's first failed run ends it
        }
    }
}

// The judge of the loaded crash runs: a cut last line fails a run, unless the sanitizer's handler
// (which lets the log go on after the crash's line until it ends the process) ended the process in
// the middle of a line after the crash's line; the crash's own line must be whole in every case.
TEST(LogCrashJudge, ACutLineFailsARunUnlessItFollowsTheCrashsLineUnderTheSanitizer)
{
    const auto busyCase = [](const std::string& name) -> const logcrash::TBusyCase& {
        for (const auto& c : logcrash::BusyCases())
            if (name == c.Name) return c;
        throw std::runtime_error("no case " + name);
    };
    const logcrash::TBusyCase& segv = busyCase("SIGSEGV to the log's writer thread");
    const logcrash::TBusyCase& abrt = busyCase("SIGABRT to the log's writer thread");
    const std::string head = "10:00:00.000: Log\r\n10:00:00.000: child starts\r\n";
    const std::string after = "10:00:00.002: ***T0 7";
    const struct {
        const logcrash::TBusyCase& Case;
        std::string Text;
        bool Cut;  // "the last line is cut" in the verdict
    } cases[] = {
        {segv, head + "10:00:00.001: ***FATAL: signal SIGSEGV (invalid memory access)\r\n", false},
        {segv, head + "10:00:00.001: ***FATAL: signal SIGSEGV (invalid memory access)", true},
        {segv, head + "10:00:00.001: ***FATAL: signal SIGSEGV (invalid memory access)\r\n" + after, !kAsan},
        {abrt, head + "10:00:00.001: ***FATAL: signal SIGABRT (abort)\r\n" + after, true},
        {abrt, head + "10:00:00.001: ***FATAL: signal SIGABRT (ab", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Case.Name) + ": " + c.Text.substr(head.size()));
        logcrash::TBusyShared sh{};
        const bool asan = kAsan && c.Case.AsanTakesIt;
        const int status = asan ? (1 << 8) : c.Case.Signal;
        const std::string why = logcrash::CheckBusyRun(c.Case, sh, status, c.Text);
        EXPECT_EQ(why.find("the last line is cut") != std::string::npos, c.Cut) << why;
        if (!c.Cut && c.Text.find(after) == std::string::npos) {
            EXPECT_EQ(why, "");
        }
    }
}

namespace {

// The slot of the calling thread (it has logged).
log_detail::TLogSlot* OwnSlot()
{
    for (log_detail::TLogSlot* s = log_detail::gSlots.load(); s; s = s->Next)
        if (s->InUse.load() && s->OwnerTid == static_cast<pid_t>(::gettid())) return s;
    return nullptr;
}

// In a child process: three workers fill their slots (the log's lock held, so no writer takes the
// lines) and stop holding them, as a thread the machine leaves without a processor in the middle of
// a line; the main thread aborts. The first of them goes on after 300 ms, while the crash is
// written, with a line that makes its slot larger.
[[noreturn]] void StalledOwnersChild()
{
    WriteLogFile("child starts");
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, resume{false};
    const std::string pad(480, '.');
    const auto worker = [&](const std::string& name, bool resumes) {
        WriteLogFile(name + " 0 " + pad);  // its slot
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 1; i < 600; ++i) WriteLogFile(name + " " + std::to_string(i) + " " + pad);
        log_detail::TLogSlot* slot = OwnSlot();
        if (!slot) std::_Exit(5);
        slot->lock();
        const size_t larger = slot->Lines.capacity() - slot->Lines.size() + 1;
        ready.fetch_add(1);
        while (!resumes || !resume.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        slot->unlock();
        WriteLogFile(name + " grows " + std::string(larger, 'x'));
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    // (the slot made last is the first the crash reads)
    std::vector<std::thread> threads;
    for (const char* name : {"C", "B", "A"}) {
        const int before = ready.load();
        threads.emplace_back(worker, std::string(name), name[0] == 'A');
        while (ready.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard noWriter(log_detail::gLogMutex);
    go.store(true);
    while (ready.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread([&resume] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        resume.store(true);
    }).detach();
    std::abort();
}

} // namespace

// Threads stopped in the middle of a line while a crash is written, one of them going on meanwhile
// and making its buffer larger: the crash reads none of their lines from a buffer given back, and
// keeps them all.
TEST_F(LogCrash, ACrashWithOwnersStoppedInTheirLinesKeepsThemAll)
{
    NameLogFilesForDay(kFeb5);
    EXPECT_EXIT(StalledOwnersChild(), ::testing::KilledBySignal(SIGABRT), "");
    const auto lines = Lines(ReadAll(Log(1)));
    ASSERT_EQ(lines.size(), 3u + 3 * 600u);
    EXPECT_EQ(Body(lines[1]), "child starts");
    std::map<std::string, int> next;
    for (size_t k = 2; k + 1 < lines.size(); ++k) {
        const std::string body = Body(lines[k]);
        const std::string name = body.substr(3, 1);
        ASSERT_EQ(body, "***" + name + " " + std::to_string(next[name]) + " " + std::string(480, '.'));
        ++next[name];
    }
    EXPECT_NE(lines.back().find(": FATAL: signal SIGABRT (abort)"), std::string::npos) << lines.back();
}

namespace {

// In a child process: one worker logs long lines at full speed, so it is the log's writer most of
// its time; every other thread holds `sig`, so a `sig` sent to the process finds that worker,
// wherever it is, writing lines or not. Written[0] tells how many lines it had written whole.
[[noreturn]] void WriterTakesTheSignalChild(int sig, TBusyShared& sh)
{
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_BLOCK, &one, nullptr);  // this thread, and the log's writer thread it starts
    WriteLogFile("child starts");
    std::thread([&sh, one] {
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        const std::string pad(1000, 'x');
        for (int i = 0;; ++i) {
            WriteLogFile("T0 " + std::to_string(i) + " " + pad);
            if (!sh.Crashing.load()) sh.Written[0].store(i + 1);
        }
    }).detach();
    while (sh.Written[0].load() < 1000) std::this_thread::yield();
    sh.Crashing.store(true);
    ::kill(::getpid(), sig);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

// A signal sent to the process that lands on the thread writing the log (in the middle of handing
// its lines to the file, or between two of them) writes every line once: none twice, none lost,
// and the line naming the signal last. Many runs, as the signal lands anywhere in the writer's work.
TEST_F(LogCrash, ASignalThatFindsTheWriterAtWorkDoublesNoLine)
{
    struct TCase {
        const char* Name;
        int Signal;
        const char* Line;
        bool AsanTakesIt;
    } const cases[] = {
        {"SIGABRT", SIGABRT, "***FATAL: signal SIGABRT (abort)", false},
        {"SIGSEGV sent", SIGSEGV, "***FATAL: signal SIGSEGV (invalid memory access)", true},
        {"SIGTERM", SIGTERM, "***END: signal SIGTERM (end requested)", false},
        {"SIGHUP", SIGHUP, "***END: signal SIGHUP (hang-up)", false},
    };
    constexpr int kRuns = 12;
    SetLogLimits(TLogLimits{int64_t(1) << 40, 75000, 0xA00000});
    auto* sh = static_cast<TBusyShared*>(
        ::mmap(nullptr, sizeof(TBusyShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(sh, MAP_FAILED);
    const auto run = [&](const TCase& c) {
        new (sh) TBusyShared{};
        FlogInfo = TLogInfoRec{};
        for (const auto& e : fs::directory_iterator(FDir)) fs::remove_all(e.path());
        NameLogFilesForDay(kFeb5);
        const bool asan = kAsan && c.AsanTakesIt;
        const int sig = c.Signal;
        const auto endedAsItWould = [asan, sig](int status) {
            return asan ? WIFEXITED(status) && WEXITSTATUS(status) != 0 : WIFSIGNALED(status) && WTERMSIG(status) == sig;
        };
        EXPECT_EXIT(WriterTakesTheSignalChild(c.Signal, *sh), endedAsItWould, asan ? "AddressSanitizer" : "");
        const std::string text = ReadAll(Log(1));
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line is whole";
        const auto lines = Lines(text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Body(lines[1]), "child starts");
        int next = 0;
        for (size_t k = 2; k + 1 < lines.size(); ++k, ++next) {
            ASSERT_TRUE(lines[k].size() > 14 && lines[k].compare(12, 2, ": ") == 0) << lines[k].substr(0, 80);
            const std::string head = "***T0 " + std::to_string(next) + " ";
            ASSERT_EQ(lines[k].compare(14, head.size(), head), 0)
                << "line " << k << " of " << lines.size() << ": " << lines[k].substr(0, 80);
        }
        EXPECT_GE(next, sh->Written[0].load()) << "lines lost";
        EXPECT_NE(lines.back().find(c.Line), std::string::npos) << lines.back().substr(0, 200);
    };
    const auto failures = [] {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    for (const TCase& c : cases) {
        const int before = failures();
        for (int r = 0; r < kRuns && failures() == before; ++r) {  // a case's first failed run ends it
            SCOPED_TRACE(std::string(c.Name) + ", run " + std::to_string(r));
            run(c);
        }
    }
    ::munmap(sh, sizeof(TBusyShared));
}

namespace {

// Where the log's writer is stopped (log_detail::gLogWriterPause) in a child process: the stage, and
// whether it stays there, as a write that waits for a frozen disk, or crashes there itself.
enum class TWriterStop { Stays, Crashes };
std::atomic<int> gStopStage{-1};
std::atomic<bool> gStopped{false};
TWriterStop gStopHow = TWriterStop::Stays;

void StopTheLogWriter(int stage)
{
    if (stage != gStopStage.load() || gStopped.exchange(true)) return;
    if (gStopHow == TWriterStop::Crashes) std::abort();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The local time of day of the system time `ms`, in milliseconds.
int64_t LocalDayMs(int64_t ms)
{
    const time_t t = time_t(ms / 1000);
    tm local{};
    localtime_r(&t, &local);
    return ((int64_t(t) + local.tm_gmtoff) % 86400) * 1000 + ms % 1000;
}

// In a child process: a worker logs long lines at full speed until the log's writer stops at
// `stage`; then the worker's thread faults (the writer staying where it stopped), or the writer
// crashes there itself. FaultMs[0] tells when the fault came (system time, ms).
[[noreturn]] void WriterStopsChild(int stage, TWriterStop how, logcrash::TBusyShared& sh, std::atomic<int64_t>& faultMs)
{
    WriteLogFile("child starts");
    gStopStage = stage;
    gStopHow = how;
    log_detail::gLogWriterPause = StopTheLogWriter;
    std::thread([&sh] {
        const std::string pad(200, 'x');
        for (int i = 0;; ++i) {
            WriteLogFile("T0 " + std::to_string(i) + " " + pad);
            if (!sh.Crashing.load()) sh.Written[0].store(i + 1);
        }
    }).detach();
    // a thread that never logs: the worker may be the writer that stopped. It faults only where the
    // writer stays; where the writer crashes itself, a second fault here could reach the crash
    // handler first on a loaded machine, and the log would rightly name that one.
    std::thread([&sh, &faultMs] {
        while (!gStopped.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (gStopHow == TWriterStop::Crashes)
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        sh.Crashing.store(true);
        faultMs.store(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        *static_cast<volatile int*>(nullptr) = 1;
    }).detach();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

// A crash that finds the log's writer stopped (its write waiting for the disk, or the writer
// itself crashing there), with a line in its buffer before the line's thread moved past it, or
// with its buffer handed to the system before it was emptied: every line is written once, none
// twice, none lost, and the crash's line, last, tells when the fault came, not when it was written
// (a writer that waits is given up on after seconds).
TEST_F(LogCrash, ACrashThatFindsTheWriterStoppedWritesEveryLineOnce)
{
    struct TCase {
        const char* Name;
        int Stage;
        TWriterStop How;
        const char* Line;
    } const cases[] = {
        {"a line in the buffer, the writer waits", 0, TWriterStop::Stays, "***FATAL: signal SIGSEGV"},
        {"the buffer handed over, the writer waits", 1, TWriterStop::Stays, "***FATAL: signal SIGSEGV"},
        {"a line in the buffer, the writer crashes", 0, TWriterStop::Crashes, "***FATAL: signal SIGABRT"},
        {"the buffer handed over, the writer crashes", 1, TWriterStop::Crashes, "***FATAL: signal SIGABRT"},
    };
    SetLogLimits(TLogLimits{int64_t(1) << 40, 75000, 0xA00000});
    auto* sh = static_cast<logcrash::TBusyShared*>(::mmap(nullptr, sizeof(logcrash::TBusyShared) + 64,
                                                         PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(sh, MAP_FAILED);
    constexpr size_t faultAt = (sizeof(logcrash::TBusyShared) + alignof(std::atomic<int64_t>) - 1) &
                               ~(alignof(std::atomic<int64_t>) - 1);
    static_assert(faultAt + sizeof(std::atomic<int64_t>) <= sizeof(logcrash::TBusyShared) + 64);
    auto* faultMs = new (reinterpret_cast<char*>(sh) + faultAt) std::atomic<int64_t>(0);
    const auto run = [&](const TCase& c) {
        new (sh) logcrash::TBusyShared{};
        faultMs->store(0);
        FlogInfo = TLogInfoRec{};
        for (const auto& e : fs::directory_iterator(FDir)) fs::remove_all(e.path());
        NameLogFilesForDay(kFeb5);
        const bool segv = c.How == TWriterStop::Stays;
        const auto endedAsItWould = [segv](int status) {
            return segv && logcrash::kAsan ? WIFEXITED(status) && WEXITSTATUS(status) != 0
                                           : WIFSIGNALED(status) && WTERMSIG(status) == (segv ? SIGSEGV : SIGABRT);
        };
        EXPECT_EXIT(WriterStopsChild(c.Stage, c.How, *sh, *faultMs), endedAsItWould,
                    segv && logcrash::kAsan ? "AddressSanitizer" : "");
        const std::string text = ReadAll(Log(1));
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line is whole";
        const auto lines = Lines(text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Body(lines[1]), "child starts");
        int next = 0;
        for (size_t k = 2; k + 1 < lines.size(); ++k, ++next) {
            const std::string head = "***T0 " + std::to_string(next) + " ";
            ASSERT_EQ(Body(lines[k]).rfind(head, 0), 0u) << "line " << k << " of " << lines.size() << ": "
                                                        << lines[k].substr(0, 80);
        }
        EXPECT_GE(next, sh->Written[0].load()) << "lines lost";
        EXPECT_NE(lines.back().find(c.Line), std::string::npos) << lines.back();
        if (segv) {
            // hh:nn:ss:zzz of the crash's line beside the fault's time of day
            const std::string& last = lines.back();
            ASSERT_GE(last.size(), 12u);
            const int64_t stamp = ((std::stoll(last.substr(0, 2)) * 60 + std::stoll(last.substr(3, 2))) * 60 +
                                   std::stoll(last.substr(6, 2))) * 1000 + std::stoll(last.substr(9, 3));
            const int64_t fault = LocalDayMs(faultMs->load());
            const int64_t apart = (stamp - fault + 86'400'000) % 86'400'000;
            EXPECT_LT(apart, 1000) << "the crash's line carries the time it was written: " << last;
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        run(c);
    }
    ::munmap(sh, sizeof(logcrash::TBusyShared) + 64);
}

// A crash (or a request to end) on a full disk (a real one) leaves a log that ends in whole lines,
// the crash's own line last: the lines the disk has no room for are left out, and where even that
// line finds none, whole lines before it give way.
TEST_F(LogCrash, OnAFullDiskTheCrashsLineIsWrittenLastAndNoLineIsCut)
{
    test::TSmallDisk disk(1 << 20, "logcrash");
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    FSubDir[sdLog] = disk.s();
    const TCrashCase cases[] = {
        {"abort", TCrash::Abort, SIGABRT, ": FATAL: signal SIGABRT", false},
        {"SIGTERM", TCrash::EndRequest, SIGTERM, "END: signal SIGTERM (end requested)", false},
        {"segv", TCrash::SegvInWorker, SIGSEGV, ": ***FATAL: signal SIGSEGV (invalid memory access) at address 0x0",
         true},
    };
    const fs::path log = disk.Dir() / "DiVorived_36_1.Log";
    const auto run = [&](const TCrashCase& c) {
        FlogInfo = TLogInfoRec{};
        disk.Unfill();
        for (const auto& e : fs::directory_iterator(disk.Dir())) fs::remove_all(e.path());
        NameLogFilesForDay(kFeb5);
        const bool asan = logcrash::kAsan && c.AsanTakesIt;
        const int sig = c.Signal;
        const auto endedAsItWould = [asan, sig](int status) {
            return asan ? WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3
                        : WIFSIGNALED(status) && WTERMSIG(status) == sig;
        };
        // some 9 KiB waiting (nothing reaches the file on its own but the first line): more than
        // the room the file's last page has
        EXPECT_EXIT(CrashingChild(c, 300, [&disk] { disk.FillLeaving(0); }), endedAsItWould,
                    asan ? "AddressSanitizer" : "");
        const std::string text = ReadAll(log);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "a cut line at the end";
        const auto lines = Lines(text);
        ASSERT_GE(lines.size(), 2u);
        // whole lines of each thread in their order (a block the writer could not hand over
        // before the crash is missing whole)
        int next[2] = {0, 0}, seen = 0;
        for (size_t k = 2; k + 1 < lines.size(); ++k, ++seen) {
            const std::string body = Body(lines[k]);
            ASSERT_EQ(body.rfind("***T", 0), 0u) << body;
            const int t = body[4] - '0';
            ASSERT_TRUE(t == 0 || t == 1) << body;
            const std::string number = body.substr(6);
            ASSERT_TRUE(body.size() > 6 && body[5] == ' ' && number.find_first_not_of("0123456789") == std::string::npos)
                << body;
            ASSERT_GE(std::stoi(number), next[t]) << body;
            next[t] = std::stoi(number) + 1;
        }
        EXPECT_LT(seen, 600) << "the disk was not full";
        EXPECT_NE(lines.back().find(c.Line), std::string::npos) << lines.back();
    };
    for (const TCrashCase& c : cases) {
        SCOPED_TRACE(c.Name);
        run(c);
    }
    disk.Unfill();
}

namespace {

std::atomic<int> gEndRequested{0};
void OnOwnEndRequest(int sig) { gEndRequested.store(sig); }

} // namespace

// A program that handles its requests to end itself (as MorvaneLite closes its window) gets one
// sent to the log's writer thread alone, as sent to the process: that thread holds them back only
// while it writes.
TEST_F(LogCrash, ARequestToEndSentToTheLogsWriterAloneReachesTheProgram)
{
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        FlogInfo = TLogInfoRec{};
        for (const auto& e : fs::directory_iterator(FDir)) fs::remove_all(e.path());
        NameLogFilesForDay(kFeb5);
        EXPECT_EXIT(
            {
                ::alarm(30);  // a request that never arrives ends the child by SIGALRM
                struct sigaction sa {};
                sa.sa_handler = OnOwnEndRequest;
                sigemptyset(&sa.sa_mask);
                ::sigaction(sig, &sa, nullptr);
                WriteLogFile("child starts");  // the log opens and its writer starts
                std::thread worker([] {
                    for (int i = 0; gEndRequested.load() == 0; ++i) {
                        WriteLogFile("line " + std::to_string(i));
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                });
                pid_t writer = 0;
                for (int i = 0; i < 1000 && !(writer = logcrash::ThreadNamed("MvLogWriter")); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!writer) std::_Exit(5);
                logcrash::SendFromOutside(writer, sig);
                while (gEndRequested.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                worker.join();
                WriteLogFile("asked to end by " + std::to_string(gEndRequested.load()));
                CloseProgramLog();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        const auto lines = Lines(ReadAll(Log(1)));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Body(lines.back()), "asked to end by " + std::to_string(sig));
    }
}

// --- no log file is opened through a link

TEST_F(LogTest, NoLogFileIsOpenedThroughALink)
{
    const fs::path outside = FDir / "outside";
    fs::create_directory(outside);
    const fs::path victim = outside / "victim.txt";
    auto freshVictim = [&] { std::ofstream(victim, std::ios::binary | std::ios::trunc) << "keep me"; };
    NameLogFilesForDay(kFeb5);

    // A dangling link at the first free number takes that number; the file it names is not made.
    fs::create_symlink(outside / "made.txt", Log(1));
    WriteLogFile("beside the dangling link");
    Finish();
    EXPECT_FALSE(fs::exists(outside / "made.txt"));
    EXPECT_NE(ReadAll(Log(2)).find("beside the dangling link"), std::string::npos);
    fs::remove(Log(1));
    fs::remove(Log(2));

    // Number 100, when all others exist, is made anew: a link there, symbolic or hard, is
    // replaced and the file it names keeps its content.
    for (int n = 1; n <= 99; ++n) std::ofstream(Log(n)) << "x";
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        freshVictim();
        fs::remove(Log(100));
        if (hard) fs::create_hard_link(victim, Log(100));
        else fs::create_symlink(victim, Log(100));
        WriteLogFile("number 100");
        Finish();
        EXPECT_EQ(ReadAll(victim), "keep me");
        EXPECT_FALSE(fs::is_symlink(Log(100)));
        EXPECT_NE(ReadAll(Log(100)).find("number 100"), std::string::npos);
    }
    // So does a unit of its own.
    freshVictim();
    fs::remove(Log(100));
    fs::create_symlink(victim, Log(100));
    {
        TLogUnit unit(Log(100).string());
        EXPECT_TRUE(unit.IsOpen());
        unit.WriteLog("own unit");
    }
    EXPECT_EQ(ReadAll(victim), "keep me");

    // The error files take no line through a link; the log says so once.
    freshVictim();
    fs::create_symlink(victim, FlogInfo.ErrName);
    fs::create_symlink(victim, FlogInfo.IPErrName);
    WriteErrFile("err 1");
    WriteErrFile("err 2");
    WriteIPErrFile("ip 1");
    EXPECT_EQ(FlogInfo.ErrLines, 0);
    Finish();
    EXPECT_EQ(ReadAll(victim), "keep me");
    const std::string log = ReadAll(Log(100));
    const std::string said = "Cannot append to " + FlogInfo.ErrName + ": ";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
    EXPECT_NE(log.find("Cannot append to " + FlogInfo.IPErrName + ": "), std::string::npos) << log;

    // nor through a second name of another file
    fs::remove(FlogInfo.ErrName);
    fs::create_hard_link(victim, FlogInfo.ErrName);
    WriteErrFile("err 3");
    EXPECT_EQ(FlogInfo.ErrLines, 0);
    Finish();
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_NE(ReadAll(Log(100)).find("Cannot append to " + FlogInfo.ErrName + ": the file has another name too"),
              std::string::npos);
}

// The signals a test starts with are the defaults, whatever the run was started under: none ignored
// (nohup ignores SIGHUP, and the log takes over only a signal left at its default), none blocked
// (CTest test mv_foundation_tests.SignalsIgnoredOnEntry runs this with them ignored).
TEST(LogSignalsOnEntry, NoneIgnoredNoneBlocked)
{
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGQUIT, SIGCHLD}) {
        SCOPED_TRACE(::strsignal(sig));
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        EXPECT_FALSE(!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN);
    }
    sigset_t blocked;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &blocked), 0);
    for (int sig = 1; sig < SIGRTMIN; ++sig) EXPECT_FALSE(sigismember(&blocked, sig)) << ::strsignal(sig);
}
