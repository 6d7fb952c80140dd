// The settings file: defaults, stations, conversions and damaged files.
#include "LiteSettings.h"
#include "MvGermanUser.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv;
using namespace mv::test;

namespace {

// The callback in Open appends here, and nothing empties the list between tests. A test that
// counts lines has to clear it just before its own Open, or lines from earlier tests in the same
// process are counted too.
std::vector<std::string> LogLines;

// Station nodes handed out in st are pugixml handles into a document, not copies. A test that
// reads st[i].Node therefore keeps the returned settings object alive. Tests that drop the result
// look only at values such as Rec.
TLiteSettings Open(const std::string& fn, std::vector<TStationEntry>& st, bool& created)
{
    TLiteSettings s([](const std::string& l) { LogLines.push_back(l); });
    s.Open(fn, false, st, created);
    return s;
}

} // namespace

// Checks two stages: Open alone puts a root with an empty station list on disk, and the values
// appear once both readers and Save have run. The saved file is parsed again with pugixml, so the
// checks see what is on disk and not what the object holds in memory.
TEST(LiteSettings, AFirstStartWritesTheRootAndTheFirstSaveHoldsEveryDefault)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s;
    s.Open(fn, false, st, created);
    EXPECT_TRUE(created);
    EXPECT_NE(Slurp(fn).find("<MvSettings>"), std::string::npos);
    EXPECT_NE(Slurp(fn).find("<Stations />"), std::string::npos);
    TGeneralSettings g;
    // Both readers run before Save because the checks below expect their values in the file, the
    // general ones and the OnOffline group alike.
    s.ReadMainSettings(g, tmp.s());
    s.GetOnOfflineSettings();
    ASSERT_TRUE(s.Save());
    pugi::xml_document d;
    ASSERT_TRUE(d.load_file(fn.c_str()));
    pugi::xml_node r = d.child("MvSettings");
    // Flags are stored as -1 for true and 0 for false. ZipFiles -1 goes with FGZ being true at the
    // end of this test, UseFTP 0 with FFTP being false.
    EXPECT_STREQ(r.child_value("UseFTP"), "0");
    EXPECT_STREQ(r.child_value("ZipFiles"), "-1");
    EXPECT_STREQ(r.child_value("Log"), "-1");
    EXPECT_STREQ(r.child_value("SysLog"), "0");
    EXPECT_TRUE(r.child("SysLog").attribute("ip"));
    // The file carries no port number, yet SysLogPort is 514 below: that default comes from the
    // reader and is not written out as text.
    EXPECT_STREQ(r.child("SysLog").attribute("port").value(), "");
    EXPECT_EQ(std::string(r.child_value("DataDir")), tmp.s() + "Data/");
    EXPECT_STREQ(r.child_value("IdleTimeout"), "600");
    // Colours are stored as unsigned decimal text. 4294901760 is 0xFFFF0000 and 4278210640 is
    // 0xFF005050; both lie above the signed 32-bit range, so a signed conversion on either side
    // would spoil them.
    EXPECT_STREQ(r.child("Colors").child_value("Col0"), "4294901760");
    EXPECT_STREQ(r.child("Colors").child_value("Col11"), "4278210640");
    EXPECT_STREQ(r.child("OnOffline").child_value("Dauer"), "360");
    // Unlike the values above, a window position gets no element until there is one to store.
    EXPECT_FALSE(r.child("PosX"));
    EXPECT_EQ(g.FDataDir, tmp.s() + "Data/");
    EXPECT_TRUE(g.FGZ && g.FLog && !g.FFTP && !g.FSysLog);
    EXPECT_EQ(g.SysLogPort, 514);
}

// One file mixes a station that needs defaults, one with a bad Y, one under another element name
// and one with a bad Port. All four must come back in file order, whether or not they can be read.
TEST(LiteSettings, StationsTakeTheirDefaultsAndBadOnesAreSkippedWithALine)
{
    // The file written under one locale, read under either.
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "C");
        // Constructed for the German pass only. It is declared before the folder and the settings,
        // so it is destroyed after them and covers everything the pass does.
        std::optional<TGermanUser> user;
        if (german) user.emplace();
        TempDir tmp;
        const std::string fn = tmp / "MorvaneLite.xml";
        // The third entry is called Other and still counts as a station, so the children of
        // Stations are taken by position and not by element name.
        WriteFile(fn, R"(<?xml version="1.0" encoding="utf-8"?>
    <MvSettings><Stations>
      <Stat ID="3000000000"><IP>127.0.0.1</IP><Port>22</Port></Stat>
      <Stat ID="12"><IP>0</IP><Port>5040</Port><ConType>0</ConType><X>12.5</X><Y>abc</Y></Stat>
      <Other ID="-4"><IP>10.0.0.2</IP><Port>5041</Port><Serial>True</Serial><DevType>3</DevType><HTTPS>-1</HTTPS><ParaPort>8443</ParaPort><Anlage>Nord</Anlage></Other>
      <Stat><IP>x</IP><Port>abc</Port></Stat>
    </Stations></MvSettings>)");
        std::vector<TStationEntry> st;
        bool created = true;
        LogLines.clear();
        TLiteSettings s = Open(fn, st, created);
        EXPECT_FALSE(created);
        ASSERT_EQ(st.size(), 4u);
        // 3000000000 is above 2147483647, the largest signed 32-bit value.
        EXPECT_EQ(st[0].Rec.SN, 3000000000u);  // read unsigned
        EXPECT_EQ(st[0].Rec.DevType, devtypNovaTovik);
        EXPECT_EQ(st[0].Rec.ConType, ctSSH);  // port 22
        // The defaults stand in the tree right after Open, before any Save: DevType was missing
        // and is now 4, and ConType became 1 because of port 22.
        EXPECT_STREQ(st[0].Node.child_value("DevType"), "4");
        EXPECT_STREQ(st[0].Node.child_value("ConType"), "1");
        EXPECT_FALSE(st[0].Faulty());
        // a station that cannot be read comes with its fault and what it has
        EXPECT_EQ(st[1].Rec.SN, 12u);
        // "abc" for Y, whoever reads it: "12.5" is a position for a German reader too
        EXPECT_EQ(st[1].BadField, "Y");
        EXPECT_EQ(st[1].BadValue, "abc");
        // One bad field does not discard the rest: X keeps its 12.5 although Y failed.
        EXPECT_EQ(st[1].X, 12.5f);
        // An ID of -4 gives 0 and does not wrap round to 4294967292. It is no fault either, as
        // this station adds no line to the log.
        EXPECT_EQ(st[2].Rec.SN, 0u);
        EXPECT_EQ(st[2].Rec.DevType, devtypVeltris);
        // Two spellings of true are in use here: Serial says True and HTTPS says -1.
        EXPECT_TRUE(st[2].Rec.IsSerial);
        EXPECT_TRUE(st[2].Rec.useHTTPS);
        EXPECT_EQ(st[2].Rec.ParaPort, "8443");
        EXPECT_EQ(st[2].Rec.Anlage, "Nord");
        EXPECT_EQ(st[3].BadField, "Port");
        EXPECT_EQ(st[3].Rec.IP, "x");
        // Only the second and the fourth entry are reported. The number in the line counts from
        // zero, so "Station 1" is the entry at index 1, the one with ID 12.
        ASSERT_EQ(LogLines.size(), 2u);
        EXPECT_NE(LogLines[0].find("Station 1 (ID 12) cannot be connected"), std::string::npos);
        EXPECT_NE(LogLines[1].find("Port"), std::string::npos);
    }
}

// A station that cannot be read stays in the file as it was and comes with its fault, for its tile
// to say; no box at the start.
TEST(LiteSettings, AnUnreadableStationIsKeptInTheFileAndComesWithItsFault)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    // Written without white space between the elements, because the test compares it character by
    // character with a raw print of the saved node.
    const std::string bad = R"(<Stat ID="21001234"><IP>10.0.0.9</IP><Port>abc</Port><Anlage>Nord</Anlage><Feld>Abgang 3</Feld></Stat>)";
    WriteFile(fn, "<MvSettings><Stations><Stat ID=\"7\"><IP>10.0.0.1</IP><Port>5040</Port></Stat>" + bad +
                      "</Stations></MvSettings>");
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s = Open(fn, st, created);
    ASSERT_EQ(st.size(), 2u);
    // A station that cannot be read is not a problem of the file as a whole. The fault travels
    // with the entry, and OpenProblem stays empty.
    EXPECT_TRUE(s.OpenProblem().empty()) << s.OpenProblem();
    EXPECT_EQ(st[1].Rec.SN, 21001234u);
    // Feld comes after the bad Port in the file and is read all the same, so reading goes on past
    // the fault.
    EXPECT_EQ(st[1].Rec.Feld, "Abgang 3");
    EXPECT_EQ(st[1].BadField, "Port");
    EXPECT_EQ(st[1].BadValue, "abc");
    ASSERT_TRUE(s.Save());
    pugi::xml_document d;
    ASSERT_TRUE(d.load_file(fn.c_str()));
    // The bad station was written last and must still be last. The file is loaded afresh, and
    // pugixml drops white space between elements by default, so any indentation added by Save does
    // not matter.
    pugi::xml_node kept = d.child("MvSettings").child("Stations").last_child();
    std::ostringstream out;
    // format_raw prints without indentation or line breaks, which makes the text comparable with
    // the one-line original.
    kept.print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), bad) << "the station as it was, no defaults added";
    // The readable neighbour did get its defaults in the same save, so leaving the bad one alone
    // is a choice per station.
    EXPECT_STREQ(d.child("MvSettings").child("Stations").first_child().child_value("ConType"), "0");
}

// Who edits a station's names by hand reads in the file that the device's names replace them.
TEST(LiteSettings, TheFileSaysThatTheDevicesNamesWin)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    WriteFile(fn, "<MvSettings><Stations><Stat ID=\"7\"><IP>10.0.0.1</IP><Port>5040</Port><Feld>F1</Feld></Stat>"
                  "</Stations></MvSettings>");
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s = Open(fn, st, created);
    ASSERT_TRUE(s.Save());
    // The second save is the point of the check: a note added on each save without looking for an
    // existing one would show up twice.
    ASSERT_TRUE(s.Save());
    const std::string text = Slurp(fn);
    const size_t note = text.find("<!-- Anlage, Feld und Geraet einer Station meldet das Gerät");
    ASSERT_NE(note, std::string::npos) << text;
    EXPECT_LT(note, text.find("<Stations>"));
    EXPECT_EQ(text.find("<!--", note + 1), std::string::npos) << "one note, however often saved";
    // Reads the file back with the note in it, to show that a comment node inside the root does
    // not disturb the reader.
    EXPECT_EQ(Open(fn, st, created).OpenProblem(), "");
    // st still held the station from the first Open, so a size of 1 also shows that Open replaces
    // the list and does not append to it.
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].Rec.Feld, "F1");
}

// Each value is judged by itself. Text that cannot be converted falls back to its default, while
// the readable values beside it are taken as stored.
TEST(LiteSettings, GeneralValuesReadAsStoredOrFallBack)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    WriteFile(fn, R"(<MvSettings><Stations/><ZipFiles>yes</ZipFiles><Log>false</Log>
<SysLog ip="255.255.255.255" port="abc">-1</SysLog><DataDir>/data/mv</DataDir><IdleTimeout>-5</IdleTimeout>
<Colors><Col2>x</Col2><Col3>16711935</Col3></Colors><PosX>10</PosX><PosY>20</PosY><PosW>a</PosW><PosH>600</PosH></MvSettings>)");
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s = Open(fn, st, created);
    TGeneralSettings g;
    s.ReadMainSettings(g, tmp.s());
    // Neither "yes" nor "false" counts as true, while -1 in SysLog does.
    EXPECT_FALSE(g.FGZ);
    EXPECT_FALSE(g.FLog);
    EXPECT_TRUE(g.FSysLog);
    EXPECT_TRUE(g.SysLogBroadcast);
    EXPECT_EQ(g.SysLogPort, 514);
    EXPECT_EQ(g.FDataDir, "/data/mv/");  // joined with a separator
    // A negative number converts without trouble and is passed on as it stands. The fallback is
    // for text that is no number, not for odd values.
    EXPECT_EQ(g.FIdleTimeout, -5);
    // Col2 held "x" and gets its default. Col3 held 16711935, which is 0x00FF00FF, and is kept
    // with its top byte still zero.
    EXPECT_EQ(g.FColArr[2], 0xFF0000FFu);
    EXPECT_EQ(g.FColArr[3], 16711935u);
    EXPECT_EQ(g.PosX, 10);
    // Only the width falls back, from "a" to 800; PosX keeps its stored 10.
    EXPECT_EQ(g.PosW, 800);
    EXPECT_FALSE(g.ScreenState.has_value());
}

// The tags are never closed, so the XML does not parse. Open must move the old bytes unchanged to
// the .~xml name, start a new file and say so in exactly one line.
TEST(LiteSettings, ADamagedFileIsKeptBesideAndANewOneStarted)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    WriteFile(fn, "<MvSettings><Stations><Stat>");
    std::vector<TStationEntry> st;
    bool created = false;
    LogLines.clear();
    TLiteSettings s = Open(fn, st, created);
    EXPECT_TRUE(created);
    EXPECT_EQ(Slurp(tmp / "MorvaneLite.~xml"), "<MvSettings><Stations><Stat>");
    EXPECT_NE(Slurp(fn).find("<Stations />"), std::string::npos);
    ASSERT_EQ(LogLines.size(), 1u);
    EXPECT_NE(LogLines[0].find("kept as"), std::string::npos);
}

// A second and a third damaged file keep the back-ups before them: each is kept under the next
// numbered name, and the message says which.
TEST(LiteSettings, EveryDamagedFileIsKeptUnderItsOwnBackUpName)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    // The three texts differ in the ID, so the checks at the end can tell which damaged file ended
    // up under which name.
    const std::string first = "<MvSettings><Stations><Stat ID=\"1\">", second = "<MvSettings><Stations><Stat ID=\"2\">",
                      third = "<MvSettings><Stations><Stat ID=\"3\">";
    std::vector<TStationEntry> st;
    bool created = false;
    WriteFile(fn, first);
    (void)Open(fn, st, created);
    WriteFile(fn, second);
    // This result is kept because its message is checked. It must name the back-up really used:
    // the first one has no number, so the second is _2 and the third _3.
    TLiteSettings s = Open(fn, st, created);
    // The slash binds tighter than the plus, so the full path is built first and then joined with
    // the German text around it.
    EXPECT_NE(s.OpenProblem().find("Sie ist unter " + tmp / "MorvaneLite_2.~xml" + " aufbewahrt."), std::string::npos)
        << s.OpenProblem();
    WriteFile(fn, third);
    (void)Open(fn, st, created);
    EXPECT_EQ(Slurp(tmp / "MorvaneLite.~xml"), first);
    EXPECT_EQ(Slurp(tmp / "MorvaneLite_2.~xml"), second);
    EXPECT_EQ(Slurp(tmp / "MorvaneLite_3.~xml"), third);
    EXPECT_NE(Slurp(fn).find("<Stations />"), std::string::npos);
}

// The device record is filled only in part, yet the new node must have all thirteen elements, in
// this order.
TEST(LiteSettings, AnAddedStationIsWrittenInTheFileOrder)
{
    TempDir tmp;
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s;
    s.Open(tmp / "M.xml", false, st, created);
    TDeviceRec r;
    r.DevType = devtypVeltris;
    r.IP = "10.1.1.1";
    r.Port = "5040";
    r.ParaPort = "80";
    pugi::xml_node n = s.AddStationEntry(r, 4000000000u, devtypVeltris, 100, 230.5f);
    std::string order;
    // Every name gets a comma after it, the last one too, which is why the expected text ends in
    // one.
    for (pugi::xml_node c : n.children()) order += std::string(c.name()) + ",";
    EXPECT_EQ(order, "ParaPort,HTTPS,IP,Port,Serial,IPVer,ConType,DevType,Anlage,Feld,Geraet,X,Y,");
    EXPECT_STREQ(n.attribute("ID").value(), "4000000000");
    // SetTilePos is static and works on the node itself, so it needs no settings object and
    // replaces the 100 and 230.5 given when the station was added.
    TLiteSettings::SetTilePos(n, 12.25f, 7);
    // Read with ReadFloatText and not compared as text, since the decimal mark depends on the
    // user's locale. 12.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(ReadFloatText(n.child_value("X")), 12.25);
    EXPECT_EQ(ReadFloatText(n.child_value("Y")), 7.0);
}

// The settings folder may be shared: links another user planted at the old fixed temporary name
// or at the file itself are never written through.
TEST(LiteSettings, SavingNeverWritesThroughALinkAnotherUserPlanted)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml", victim = tmp / "victim";
    std::vector<TStationEntry> st;
    bool created = false;
    // Creates a valid settings file first, so that both passes exercise Save and not a first
    // start.
    TLiteSettings s = Open(fn, st, created);
    for (const std::string& planted : {fn + ".tmp", fn}) {
        SCOPED_TRACE(planted);
        WriteFile(victim, "precious");
        // create_symlink fails if the name is taken, so the settings file itself has to go in the
        // second pass. In the first pass remove does not mind if nothing is there.
        std::filesystem::remove(planted);
        std::filesystem::create_symlink(victim, planted);
        // Ownership decides the outcome: a link that belongs to the user is written through, as
        // the next test shows.
        MV_LINK_OF_ANOTHER_USER(planted);
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(Slurp(victim), "precious");
        // In the second pass the link stood at fn itself, and Save must leave a regular file in
        // its place.
        EXPECT_FALSE(std::filesystem::is_symlink(fn));
        EXPECT_NE(Slurp(fn).find("<MvSettings>"), std::string::npos);
    }
}

// The user's own link at the settings file's name (a team's settings kept elsewhere) is written
// through, and stays.
TEST(LiteSettings, SavingWritesThroughTheUsersOwnLink)
{
    TempDir tmp;
    const std::string fn = tmp / "MorvaneLite.xml";
    std::vector<TStationEntry> st;
    bool created = false;
    std::filesystem::create_directories(tmp.dir / "team");
    const std::string shared = tmp / "team/MorvaneLite.xml";
    WriteFile(shared, "<MvSettings><Stations/></MvSettings>");
    // Set explicitly because the umask may narrow the mode of a newly created file. The check at
    // the end needs a known value to compare with.
    ASSERT_EQ(::chmod(shared.c_str(), 0660), 0);
    std::filesystem::remove(fn);
    std::filesystem::create_symlink(shared, fn);
    TLiteSettings linked = Open(fn, st, created);
    EXPECT_EQ(linked.Refusal(), "");
    // Changes one value so that the save can be recognised in the shared file behind the link.
    linked.SetRCMTexts("Prüfer", "");
    ASSERT_TRUE(linked.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(fn));
    EXPECT_NE(Slurp(shared).find("<RCMUser>Prüfer</RCMUser>"), std::string::npos) << Slurp(shared);
    struct stat sh {};
    ASSERT_EQ(::stat(shared.c_str(), &sh), 0);
    // The mask drops the file type bits and leaves the permissions, which the save must not change
    // for the other members of the team.
    EXPECT_EQ(sh.st_mode & 0777, 0660u);
}

// A settings file reached through another user's link (here the folder's owner's, naming root's
// own private file elsewhere) is refused at the start, naming the link: nothing of the file it
// names is read, and nothing is written over it or in the link's place.
TEST(LiteSettings, AnotherUsersLinkAtTheSettingsIsRefusedAtTheStart)
{
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    TempDir tmp;
    std::filesystem::create_directories(tmp.dir / "settings");
    std::filesystem::create_directories(tmp.dir / "private");
    const std::string fn = tmp / "settings/MorvaneLite.xml", own = tmp / "private/MorvaneLite.xml";
    // A valid file with one station: had the link been followed, st would not be empty and the
    // check below would notice.
    const std::string kept = R"(<MvSettings><Stations><Stat ID="7"><IP>10.0.0.7</IP><Port>5040</Port></Stat></Stations></MvSettings>)";
    WriteFile(own, kept);
    ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
    ASSERT_EQ(::chown((tmp.dir / "settings").c_str(), 65534, 65534), 0);
    std::filesystem::create_symlink(own, fn);
    // lchown changes the owner of the link itself. chown would follow it and give away the private
    // file, and the case would no longer be the one described.
    ASSERT_EQ(::lchown(fn.c_str(), 65534, 65534), 0);
    std::vector<TStationEntry> st;
    // Starts as true so that the later check proves Open sets it to false.
    bool created = true;
    TLiteSettings s = Open(fn, st, created);
    EXPECT_NE(s.Refusal().find("ist ein Verweis eines anderen Benutzers auf " + own), std::string::npos) << s.Refusal();
    EXPECT_NE(s.Refusal().find("MorvaneLite startet nicht"), std::string::npos) << s.Refusal();
    EXPECT_TRUE(st.empty()) << "the stations of the file the link names were read";
    EXPECT_FALSE(created);
    EXPECT_EQ(Slurp(own), kept);
    EXPECT_TRUE(std::filesystem::is_symlink(fn));
}

// The team's settings, another member's file the user may write: a save killed while it changes
// the file in place (at pieces of its new bytes, here a save that drops the first 77 of 3,000
// stations) leaves the next start reading all stations of the old file, never a part of each or a
// cut file.
TEST(LiteSettings, ASaveKilledInPlaceLeavesTheNextStartEveryStation)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a plain user's process and give the team's file its owner";
    TempDir tmp;
    std::filesystem::create_directories(tmp.dir / "team");
    // The plain user of the child processes must be able to work in this folder, which the test
    // has created as root.
    std::filesystem::permissions(tmp.dir / "team", std::filesystem::perms::all);
    const std::string fn = tmp / "team/MorvaneLite.xml";
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MvSettings><Stations>\n";
    for (int i = 1; i <= 3000; ++i)
        text += "<Stat ID=\"" + std::to_string(i) + "\"><IP>10.0." + std::to_string(i / 250) + "." +
                std::to_string(i % 250) + "</IP><Port>5040</Port></Stat>\n";
    text += "</Stations></MvSettings>\n";
    // the file as the program writes it (its defaults in), then the team's
    {
        // Saving once brings the text into the form Save produces. From then on a save differs
        // from it only by the stations removed, and the text can be compared with the file byte
        // for byte.
        WriteFile(fn, text);
        std::vector<TStationEntry> st;
        bool created = false;
        TLiteSettings s = Open(fn, st, created);
        ASSERT_EQ(st.size(), 3000u);
        ASSERT_TRUE(s.Save());
        text = Slurp(fn);
    }
    // Static, so the hook below can use them without capturing anything. Each forked child counts
    // in its own copy.
    static int killAt = 0, steps = 0;
    // Runs the body in a forked child and turns its end into one number: the exit code, 128 plus
    // the signal number if it was killed (137 for SIGKILL, which is 9), or -1 if fork or waitpid
    // failed. What the body changes in memory, the hook included, stays in the child.
    const auto asPlainUser = [](const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The groups are dropped before the user id, because after setuid the process no
            // longer has the right to change them. _exit leaves without running the parent's exit
            // handlers in the child.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
            ::_exit(body());
        }
        int wst = 0;
        if (pid < 0 || ::waitpid(pid, &wst, 0) != pid) return -1;
        return WIFSIGNALED(wst) ? 128 + WTERMSIG(wst) : WIFEXITED(wst) ? WEXITSTATUS(wst) : -1;
    };
    for (const int n : {4, 6, 9, 12}) {
        SCOPED_TRACE("killed at step " + std::to_string(n) + " of the change in place");
        WriteFile(fn, text);
        // Owned by root with group 65534 and mode 0660: the child may write through its group but
        // is not the owner, which is the case of another member's file.
        ASSERT_EQ(::chown(fn.c_str(), 0, 65534), 0);
        ASSERT_EQ(::chmod(fn.c_str(), 0660), 0);
        const int saved = asPlainUser([&] {
            std::vector<TStationEntry> st;
            bool created = false;
            TLiteSettings s = Open(fn, st, created);
            if (st.size() != 3000) return 1;
            pugi::xml_node stations = s.Root().child("Stations");
            // child("Stat") finds the first one left each time, so 77 rounds take out IDs 1 to 77
            // and all that follows moves forward in the file.
            for (int i = 0; i < 77; ++i) stations.remove_child(stations.child("Stat"));
            killAt = n;
            steps = 0;
            mv_newfile_detail::gBeforeInPlaceWrite = [](const char*) {
                // SIGKILL cannot be caught, so no destructor or handler gets a chance to tidy up;
                // the next start has to cope with what is on disk.
                if (++steps == killAt) ::raise(SIGKILL);
            };
            return s.Save() ? 0 : 2;
        });
        // An ordinary exit code here would mean that the save finished or failed before reaching
        // step n, and the pass would prove nothing about a killed save.
        ASSERT_EQ(saved, 128 + SIGKILL);
        EXPECT_NE(Slurp(fn), text) << "killed before the file changed: the case shows nothing";
        // A new process under the same user does nothing but open the file, so the old content
        // must come back through Open alone.
        const int started = asPlainUser([&] {
            std::vector<TStationEntry> st;
            bool created = false;
            TLiteSettings s = Open(fn, st, created);
            if (!s.Refusal().empty() || !s.OpenProblem().empty()) return 3;
            return st.size() == 3000 ? 0 : 4;
        });
        EXPECT_EQ(started, 0) << "3: refused or told a problem, 4: not every station read";
        // Compared inside EXPECT_TRUE so that a failure does not print both texts with their 3000
        // stations.
        EXPECT_TRUE(Slurp(fn) == text) << "the file on disk is not the old one again";
    }
}

// A tile position is written with the user's decimal mark; a file written under one locale is
// read under the other with the same positions, and the writing keeps the user's mark.
TEST(LiteSettings, TilePositionsReadWithEitherDecimalMarkUnderEitherLocale)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "C");
        std::optional<TGermanUser> user;
        if (german) user.emplace();
        TempDir tmp;
        const std::string fn = tmp / "MorvaneLite.xml";
        // The stations mix both marks, so each pass meets the mark of its own locale as well as
        // the foreign one. A leading sign, plus or minus, is allowed.
        WriteFile(fn, R"(<?xml version="1.0" encoding="utf-8"?>
<MvSettings><Stations>
  <Stat ID="1"><IP>0</IP><Port>5040</Port><X>12.5</X><Y>7,25</Y></Stat>
  <Stat ID="2"><IP>0</IP><Port>5040</Port><X>-3,5</X><Y>+40.75</Y></Stat>
  <Stat ID="3"><IP>0</IP><Port>5040</Port><X>1.000,5</X><Y>0</Y></Stat>
</Stations></MvSettings>)");
        std::vector<TStationEntry> st;
        bool created = true;
        TLiteSettings s = Open(fn, st, created);
        ASSERT_EQ(st.size(), 3u);
        EXPECT_FALSE(st[0].Faulty()) << st[0].BadField << " " << st[0].BadValue;
        EXPECT_EQ(st[0].X, 12.5f);
        EXPECT_EQ(st[0].Y, 7.25f);
        EXPECT_FALSE(st[1].Faulty()) << st[1].BadField << " " << st[1].BadValue;
        EXPECT_EQ(st[1].X, -3.5f);
        EXPECT_EQ(st[1].Y, 40.75f);
        // two marks are no position
        EXPECT_EQ(st[2].BadField, "X");
        EXPECT_EQ(st[2].BadValue, "1.000,5");
    }
}

// What stands at the settings name and is no regular file, or a file that cannot be read, is
// refused naming it and the cause; it is neither called damaged nor moved aside, and nothing is
// written. A file the user keeps elsewhere behind a link is read through it.
TEST(LiteSettings, WhatIsNoReadableFileIsRefusedNeverCalledDamaged)
{
    namespace fs = std::filesystem;
    // Make sets up what stands at the settings name, and Told is the part of the refusal that must
    // name the cause.
    struct TCase {
        const char* Name;
        std::function<void(const fs::path& file, const fs::path& dir)> Make;
        const char* Told;
    };
    const std::vector<TCase> cases = {
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directories(f / "inside"); },
         "ist keine gewöhnliche Datei, sondern ein Ordner"},
        {"a link to nothing", [](const fs::path& f, const fs::path& d) { fs::create_symlink(d / "gone.xml", f); },
         "ist ein Verweis auf "},
        {"a link to a folder",
         [](const fs::path& f, const fs::path& d) {
             fs::create_directories(d / "elsewhere");
             fs::create_symlink(d / "elsewhere", f);
         },
         "sondern ein Ordner"},
        {"a file nobody may read", [](const fs::path& f, const fs::path&) {
             WriteFile(f, "<MvSettings><Stations/></MvSettings>");
             // Mode 0200 lets the owner write but nobody read. Root is not bound by it, which is
             // why this case needs the child process below.
             fs::permissions(f, fs::perms::owner_write);
         },
         "lässt sich nicht lesen: keine Leseberechtigung"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir tmp;
        // The plain user in the child needs the execute bit to reach the file through this folder.
        // Without it the folder, not the file, would be what cannot be read.
        fs::permissions(tmp.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path file = tmp.dir / "MorvaneLite.xml";
        c.Make(file, tmp.dir);
        // symlink_status does not follow links, so for the link cases this records the link and
        // not its target.
        const auto before = fs::symlink_status(file).type();
        std::string refusal, problem;
        bool created = false;
        std::vector<TStationEntry> st;
        if (::geteuid() == 0 && std::string(c.Name) == "a file nobody may read") {
            // root reads anything: the file is opened by a user the permissions bind
            int fds[2];
            // The child's results lie in its own memory, so they come back through a pipe.
            ASSERT_EQ(::pipe(fds), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(fds[0]);
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
                TLiteSettings s;
                s.Open(file.string(), false, st, created);
                // The three results are joined with NUL characters, which the messages do not
                // contain. A refusal "R" without a problem and with created false is sent as R,
                // NUL, NUL, 0.
                const std::string out = s.Refusal() + '\0' + s.OpenProblem() + '\0' + (created ? "1" : "0");
                const bool ok = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
                ::_exit(ok ? 0 : 4);
            }
            ::close(fds[1]);
            std::string out;
            char buf[4096];
            // Reads until the child's end is closed, which works only because the parent has
            // closed its own write end. Reading comes before waitpid so that the child cannot hang
            // on a full pipe.
            for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
            ::close(fds[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            // With R, NUL, NUL, 0 this gives a = 1 and b = 2, so the problem is the empty text
            // between them. If there is no NUL at all, a + 1 wraps to 0 and b is npos too, so one
            // check covers both.
            const size_t a = out.find('\0'), b = out.find('\0', a + 1);
            ASSERT_NE(b, std::string::npos);
            refusal = out.substr(0, a);
            problem = out.substr(a + 1, b - a - 1);
            created = out.substr(b + 1) == "1";
        } else {
            TLiteSettings s;
            s.Open(file.string(), false, st, created);
            refusal = s.Refusal();
            problem = s.OpenProblem();
        }
        // rfind with position 0 tests for a prefix: the message must begin with the full path of
        // the file.
        EXPECT_EQ(refusal.rfind("Die Einstellungsdatei " + file.string() + " ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.Told), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("MorvaneLite startet nicht"), std::string::npos) << refusal;
        EXPECT_EQ(problem.find("beschädigt"), std::string::npos) << problem;
        EXPECT_FALSE(created);
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        // Asks about the name itself, so even a dangling link at the back-up name would count as
        // something moved aside.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.dir / "MorvaneLite.~xml")));
    }
    // the user's own link to a file kept elsewhere is read through
    TempDir tmp;
    fs::create_directories(tmp.dir / "team");
    WriteFile(tmp.dir / "team" / "MorvaneLite.xml",
              "<MvSettings><Stations><Stat ID=\"5\"><IP>10.0.0.5</IP></Stat></Stations></MvSettings>");
    fs::create_symlink(tmp.dir / "team" / "MorvaneLite.xml", tmp.dir / "MorvaneLite.xml");
    std::vector<TStationEntry> st;
    bool created = false;
    TLiteSettings s;
    s.Open(tmp / "MorvaneLite.xml", false, st, created);
    EXPECT_EQ(s.Refusal(), "");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].Rec.IP, "10.0.0.5");
}
