/*
 * Checks that a qFatal ends the process with the log complete and in order. The crash runs in a
 * child process of a death test, which logs into a temporary directory made beforehand; the parent
 * then reads the file the child left, since nothing else of the child's state comes back.
 */
#include "MvFatalMessageLog.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/wait.h>

using namespace mv;
namespace fs = std::filesystem;

// A fatal message of the toolkit leaves the program log whole: a worker's waiting lines, then
// the message; the previous handler still prints it and ends the process.
TEST(FatalMessageLog, WaitingLinesAndTheMessageReachTheLogBeforeTheEnd)
{
    char tmpl[] = "/tmp/mvfatallogXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // Puts the globals back and removes the directory even when an ASSERT leaves the test early;
    // the error code keeps the removal from throwing in a destructor.
    struct TRestore {
        fs::path Dir;
        std::string LogDir = FSubDir[sdLog], App = FGlobal.AppNam;
        ~TRestore()
        {
            FSubDir[sdLog] = LogDir;
            FGlobal.AppNam = App;
            std::error_code ec;
            fs::remove_all(Dir, ec);
        }
    } restore{dir};
    FSubDir[sdLog] = dir.string() + "/";
    FGlobal.AppNam = "FatalLog";
    const auto child = [] {
        FGlobal.LogFile = true;
        FGlobal.Destroyed = false;
        NameLogFilesForDay(EncodeDate(2026, 2, 5));
        InstallFatalMessageLog();
        WriteLogFile("first");
        std::atomic<bool> written{false};
        // The thread sleeps on after its last line, so it is still alive when the fatal message
        // comes and its ending cannot be what brings its lines into the log.
        std::thread([&] {
            for (int i = 0; i < 100; ++i) WriteLogFile("worker " + std::to_string(i));
            written = true;
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }).detach();
        while (!written.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        qFatal("Zeiger kaputt");
    };
    // The pattern is matched against the child's error output, which proves that the message was
    // still printed.
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGABRT), "Zeiger kaputt");

    std::ifstream in(dir / "FatalLog_36_1.Log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find(": first\r\n");
    EXPECT_NE(at, std::string::npos) << text;
    for (int i = 0; i < 100 && at != std::string::npos; ++i) {
        // Each search starts at the previous hit, so the lines must stand in the order written.
        // The line end in the pattern keeps "worker 1" from matching "worker 10".
        at = text.find(": ***worker " + std::to_string(i) + "\r\n", at);
        EXPECT_NE(at, std::string::npos) << "worker " << i;
    }
    const std::string fatal = ": FATAL: Qt fatal message: Zeiger kaputt\r\n";
    ASSERT_GE(text.size(), fatal.size());
    EXPECT_EQ(text.substr(text.size() - fatal.size()), fatal) << "the last line, and only one";
    // The abort that follows the message must not add an entry of its own.
    EXPECT_EQ(text.find("SIGABRT"), std::string::npos);
}
