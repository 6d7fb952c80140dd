// tools/run-demo.sh as `make run` starts it, with a stand-in for MorvaneLite that records the
// settings it was given: a program still running on the demo folder (its lock held) leaves
// everything as it was, and a later run keeps the tiles the user added and only gives the
// simulator's tile its new port.
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct RunDemo : ::testing::Test {
    TempDir tmp{"rundemo"};
    fs::path build, demo;

    void SetUp() override
    {
        build = tmp.dir / "build";
        demo = build / "run-demo";
        fs::create_directories(build / "tools" / "devsim");
        fs::create_symlink(MV_DEVSIM_EXE, build / "tools" / "devsim" / "devsim");
        // the program's stand-in: keeps the settings it was started on and ends
        PutFile(build / "MorvaneLite",
                "#!/bin/sh\ncp \"$2/MorvaneLite.xml\" \"$2/seen.xml\"\necho started >> \"$2/starts\"\n");
        fs::permissions(build / "MorvaneLite", fs::perms::owner_all);
    }
    // The script's exit code; its output in `out`.
    int Run(std::string& out)
    {
        const std::string cmd = "timeout 60 bash '" MV_RUN_DEMO_SCRIPT "' '" + build.string() + "' >'" +
                                (tmp.dir / "out").string() + "' 2>&1";
        const int rc = std::system(cmd.c_str());
        out = Slurp(tmp.dir / "out");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    static int PortOfDemoTile(const std::string& xml)
    {
        std::smatch m;
        const std::regex re(R"(<Stat ID="21001234">[\s\S]*?<Port>(\d+)</Port>)");
        return std::regex_search(xml, m, re) ? std::stoi(m[1]) : 0;
    }
};

} // namespace

TEST_F(RunDemo, ARunningProgramOnTheDemoFolderLeavesEverythingAsItWas)
{
    fs::create_directories(demo / "device" / "Recorder");
    PutFile(demo / "device" / "Recorder" / "sent-by-the-user.xml", "mine");
    const std::string settings = "<?xml version=\"1.0\"?><MvSettings><Stations><Stat ID=\"21001234\"><IP>127.0.0.1</IP>"
                                 "<Port>4711</Port></Stat></Stations></MvSettings>\n";
    PutFile(demo / "MorvaneLite.xml", settings);
    // the running program's lock, as it holds it
    PutFile(demo / "MorvaneLite.lock", std::to_string(getpid()));
    const int fd = ::open((demo / "MorvaneLite.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    std::string out;
    EXPECT_EQ(Run(out), 1) << out;
    EXPECT_NE(out.find("already runs on"), std::string::npos) << out;
    EXPECT_EQ(Slurp(demo / "device" / "Recorder" / "sent-by-the-user.xml"), "mine");
    EXPECT_EQ(Slurp(demo / "MorvaneLite.xml"), settings);
    EXPECT_FALSE(fs::exists(demo / "starts")) << "no second program";
    ::close(fd);

    // the program has ended (a lock file it left behind holds nothing): the demo starts
    EXPECT_EQ(Run(out), 0) << out;
    EXPECT_EQ(Slurp(demo / "starts"), "started\n");
    EXPECT_FALSE(fs::exists(demo / "device" / "Recorder" / "sent-by-the-user.xml")) << "the device's files start afresh";
}

TEST_F(RunDemo, TheTilesTheUserAddedStayAndTheSimulatorsTileGetsItsNewPort)
{
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    const std::string first = Slurp(demo / "seen.xml");
    const int port1 = PortOfDemoTile(first);
    EXPECT_GT(port1, 0) << first;
    EXPECT_NE(first.find("<Geraet>NovaSim</Geraet>"), std::string::npos) << first;

    // the user adds a tile and moves the simulator's; the program writes its settings back
    std::string edited = first;
    edited.replace(edited.find("</Stations>"), 0,
                   "<Stat ID=\"31000001\"><IP>192.168.1.50</IP><Port>5040</Port><Geraet>Mein Gerät</Geraet></Stat>\n");
    edited.replace(edited.find("<X>20</X>"), 9, "<X>300</X>");
    PutFile(demo / "MorvaneLite.xml", edited);
    ASSERT_EQ(Run(out), 0) << out;
    EXPECT_NE(out.find("tiles you added stay"), std::string::npos) << out;
    const std::string second = Slurp(demo / "seen.xml");
    EXPECT_NE(second.find("<Stat ID=\"31000001\"><IP>192.168.1.50</IP><Port>5040</Port><Geraet>Mein Gerät</Geraet>"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("<X>300</X>"), std::string::npos) << second;
    const int port2 = PortOfDemoTile(second);
    EXPECT_GT(port2, 0);
    // the file is the user's with only the simulator's port changed
    std::string expected = edited;
    const std::string oldPort = "<Port>" + std::to_string(port1) + "</Port>";
    expected.replace(expected.find(oldPort), oldPort.size(), "<Port>" + std::to_string(port2) + "</Port>");
    EXPECT_EQ(second, expected);
}
