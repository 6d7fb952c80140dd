/*
 * Runs the system helpers against the real machine: serial port scan, network adapters, task
 * registration, manuals and small text helpers. Files go into a fresh temporary directory, and
 * real programs such as socat, cp and false act as the other side. Several tests steer the code
 * through global hooks and settings (FNetworkChooser, FTaskScheduler, FOpenDocument, FSubDir,
 * FGlobal.FLangu). These are shared by the whole test program, so a test that changes one has to
 * reset it before it ends.
 */
#include "MvGlobalInfo.h"
#include "MvNetAdapters.h"
#include "MvProcesses.h"
#include "MvSysMisc.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

// mkdtemp writes the final name over the six X, so the template must be a writable array and not a
// literal. The caller removes the directory.
fs::path TempDir()
{
    char tmpl[] = "/tmp/mvmiscXXXXXX";
    return mkdtemp(tmpl);
}

TEST(SysMisc, SerialPortsOfASocatPairAndTheRealScan)
{
    const fs::path d = TempDir();
    pid_t pid = 0;
    // socat links two pseudo terminals under the given names and keeps running, so its pid is kept
    // to end it later. An empty result means the start succeeded.
    ASSERT_EQ(ProgramStartArgs({"socat", "pty,raw,echo=0,link=" + (d / "ttyV1").string(),
                                "pty,raw,echo=0,link=" + (d / "ttyV0").string()},
                               {}, false, nullptr, &pid),
              "");
    // The links appear only some time after the start; this waits up to 100 * 20 ms = 2 s for
    // both.
    for (int i = 0; i < 100 && !(fs::exists(d / "ttyV0") && fs::exists(d / "ttyV1")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(d / "not-a-tty") << "x";
    TSerialScan scan;
    // The missing directories keep the machine's own ports out of the result, so only ExtraDirs
    // can add any. The plain file in there must not be listed.
    scan.ByIdDirs = {(d / "missing").string()};
    scan.SysTtyDir = (d / "missing").string();
    scan.ExtraDirs = {d.string()};
    EXPECT_EQ(EnumRS232Ports(scan), (d / "ttyV0").string() + ";" + (d / "ttyV1").string());
    // Sorted as text: COM10 before COM2.
    const fs::path com = d / "com";
    fs::create_directories(com);
    for (auto [n, dev] : {std::pair{"COM2", "/dev/null"}, {"COM10", "/dev/zero"}, {"COM1", "/dev/full"}})
        fs::create_symlink(dev, com / n);
    scan.ExtraDirs = {com.string()};
    EXPECT_EQ(EnumRS232Ports(scan), com.string() + "/COM1;" + com.string() + "/COM10;" + com.string() + "/COM2");
    // The machine's own ports: whatever there is, each is a terminal device path.
    const std::string real = EnumRS232Ports();
    // ExtractToChar cuts the part it returns off rest, which is what ends the loop. rfind with
    // position 0 tests for a prefix.
    std::string rest = real;
    while (!rest.empty()) EXPECT_EQ(ExtractToChar(rest, ';').rfind("/dev/", 0), 0u) << real;
    kill(pid, SIGTERM);
    int st;
    // Collects the ended child so that it does not stay behind as a zombie.
    waitpid(pid, &st, 0);
    fs::remove_all(d);
}

TEST(SysMisc, AdapterListLeavesOutLoopback)
{
    TStringList l;
    // Adapters are appended after existing entries, so this one stays at index 0 and the loop
    // starts at 1.
    l.Add("kept=1.2.3.4");
    GetNetWorkIPList(l);
    EXPECT_EQ(l[0], "kept=1.2.3.4");
    for (int32_t i = 1; i < l.Count(); ++i) {
        EXPECT_NE(l.Names(i), "lo") << l[i];
        EXPECT_NE(l.ValueFromIndex(i).rfind("127.", 0), 0u) << l[i];
    }
    // The old text must be overwritten even when there is no adapter.
    std::string ip = "stale";
    int asked = 0;
    FNetworkChooser = [&](const TStringList& cl) {
        ++asked;
        return cl.ValueFromIndex(cl.Count() - 1);
    };
    const bool several = GetNetworkCons(ip);
    // The lambda refers to the local counter, so it must not stay installed after the test.
    FNetworkChooser = nullptr;
    TStringList again;
    EXPECT_EQ(several, GetNetWorkIPList(again));
    // No adapter: empty; one: its address without asking; several: the user's pick.
    EXPECT_EQ(asked, several ? 1 : 0);
    // The chooser picks the last entry, which with one adapter is the only one, so one check
    // covers both cases.
    if (again.Count() == 0) { EXPECT_EQ(ip, ""); }
    else EXPECT_EQ(ip, again.ValueFromIndex(again.Count() - 1));
}

TEST(SysMisc, TaskDefinitionWrittenAndRegisteredByTheSetCommand)
{
    const fs::path d = TempDir();
    const std::string tmp = d.string() + "/";
    FTaskScheduler = {};
    // Without a register command the call reports that, yet the XML file is written and stays.
    EXPECT_EQ(CreateTaskXML("/opt/mv/", "MvVisu", tmp, "T03:00:00", true, false), "NOREGISTERCOMMAND");
    const fs::path xml = d / "MvVisu-task.xml";
    ASSERT_TRUE(fs::exists(xml));
    std::ifstream in(xml, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16 with byte-order mark
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(xml.c_str()));
    const auto task = doc.child("Task");
    EXPECT_STREQ(task.attribute("version").value(), "1.2");
    EXPECT_STREQ(task.child("Actions").child("Exec").child_value("Command"), "\"/opt/mv/MvVisu.EXE\"");
    EXPECT_STREQ(task.child("Triggers").child("CalendarTrigger").child("ScheduleByDay").child_value("DaysInterval"), "1");
    EXPECT_STREQ(task.child("Triggers").child("BootTrigger").child_value("Delay"), "PT1M");
    EXPECT_TRUE(std::string(task.child("Triggers").child("CalendarTrigger").child_value("StartBoundary")).ends_with("T03:00:00"));
    EXPECT_STREQ(task.child("Settings").child("IdleSettings").child_value("StopOnIdleEnd"), "true");

    // With false as the last argument the task runs on a weekday instead of daily and has no boot
    // trigger.
    const std::string weekly = TaskXMLText("/opt/mv/", "X", "T01:00:00", false);
    EXPECT_NE(weekly.find("<Monday />"), std::string::npos);
    EXPECT_EQ(weekly.find("BootTrigger"), std::string::npos);

    // Registration runs the set command from an argument list; the name is not a shell word.
    FTaskScheduler.RegisterCmd = {"cp", "%x", tmp + "registered-%n.xml"};
    EXPECT_EQ(CreateTaskXML("/opt/mv/", "Mv Visu;rm", tmp, "T03:00:00", false, true), "OK");
    EXPECT_TRUE(fs::exists(d / "registered-Mv Visu;rm.xml"));
    EXPECT_FALSE(fs::exists(d / "Mv Visu;rm-task.xml"));
    FTaskScheduler.RegisterCmd = {"false"};
    // false ends with code 1, and a non-zero exit code is returned as text.
    EXPECT_EQ(CreateTaskXML("/opt/mv/", "T", tmp, "T03:00:00", false, true), "EXIT 1");
    FTaskScheduler = {};
    fs::remove_all(d);
}

TEST(SysMisc, ManualInTheUsersLanguageOrEnglish)
{
    const fs::path d = TempDir();
    FSubDir[sdDoc] = d.string() + "/";
    std::vector<std::string> opened;
    // The hook is saved because its replacement refers to the local vector; it is put back before
    // that goes out of scope.
    auto keep = FOpenDocument;
    FOpenDocument = [&](const std::string& fn) {
        opened.push_back(fn);
        return true;
    };
    // There is no French manual, so the English one is opened.
    FGlobal.FLangu = laFR;
    std::ofstream(d / "ba_nova_EN.PDF") << "x";
    EXPECT_EQ(ShowManual("ba_nova", fiPDF), "");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], d.string() + "/ba_nova_EN.PDF");
    EXPECT_EQ(ShowManual("ba_other", fiPDF), "Die Datei 'ba_other' wurde nicht gefunden!");
    FGlobal.FLangu = laGE;
    // The English file is still there, but the one in the user's language now wins.
    std::ofstream(d / "ba_nova_GE.PDF") << "x";
    EXPECT_EQ(ShowManual("ba_nova", fiPDF), "");
    EXPECT_EQ(opened.back(), d.string() + "/ba_nova_GE.PDF");
    FOpenDocument = keep;
    FSubDir[sdDoc].clear();
    fs::remove_all(d);
}

TEST(SysMisc, SmallHelpers)
{
    TStringList usr{"alice=alice@example.org", "carol=carol@example.org"};
    TStringList grp{"g=alice,bob", "h=bob"};
    EXPECT_EQ(GetMailto("x@y.z", usr, grp), "x@y.z");
    EXPECT_EQ(GetMailto("carol", usr, grp), "carol@example.org");
    // A group gives the addresses of its members. bob has no user entry and is left out, so group
    // h, with bob alone, gives an empty text.
    EXPECT_EQ(GetMailto("g", usr, grp), "alice@example.org");
    EXPECT_EQ(GetMailto("h", usr, grp), "");
    EXPECT_EQ(GetMailto("@x", usr, grp), "");

    std::string key = "#  Port=5";
    // A leading '#' marks the key as inactive. The call also strips the mark and the blanks from
    // the key, so asking again gives true.
    EXPECT_FALSE(KeyActivated(key));
    EXPECT_EQ(key, "Port=5");
    EXPECT_TRUE(KeyActivated(key));

    int32_t idx = -1;
    std::string info;
    EXPECT_TRUE(CompareLists(TStringList{"Abc", "d"}, TStringList{"aBC", "D"}, idx, info));
    EXPECT_FALSE(CompareLists(TStringList{"a", "b"}, TStringList{"a", "c"}, idx, info));
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(info, "b<>c");
    EXPECT_FALSE(CompareLists(TStringList{"a"}, TStringList{"a", "c"}, idx, info));
    // For lists of different length idx goes back to 0 and info is emptied; both still held the
    // previous result.
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(info, "");

    EXPECT_EQ(GetIniName({"/opt/mv/MvPara", "-x", "/ini", "my.ini"}), "my.ini");
    // Without "/ini" the name comes from the program: directory and extension are dropped and
    // ".INI" is added.
    EXPECT_EQ(GetIniName({"/opt/mv/MvPara.bin", "-Other"}), "MvPara.INI");

    TLanguList l;
    FGlobal.FLangu = laGE;
    LoadAvailLanguages(l, false);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0].first, "Original");
    FGlobal.FLangu = laEN;
    // The list is filled anew, so 8 entries remain and not 9 + 8 = 17. Its length and first entry
    // depend on the current language.
    LoadAvailLanguages(l, false);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].second, laDE);
    FGlobal.FLangu = laGE;
}

} // namespace
