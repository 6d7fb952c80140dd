/*
 * Checks the operations on the program's global record: colours by style, rights by user level,
 * reserve weights, captions, the masked command line and the check for a running instance. Most
 * cases fill a TGlobalInfo of their own, call free functions on it and read its fields or the
 * returned text; one case runs the same operations as methods of the record. Some state lies
 * outside the record, namely the phase colours, the folder table, the environment and the instance
 * hooks, and the cases that change it put it back.
 */
#include "MvGlobalProgInfo.h"
#include "MvPQReserve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

// The style sets the phase colours of the whole program: put back after the test.
struct TPhaseColourGuard {
    decltype(CPhaseCol) saved = CPhaseCol;
    // Runs on every return from the test, also the early one after a failed ASSERT.
    ~TPhaseColourGuard() { CPhaseCol = saved; }
};

TEST(GlobalProgInfo, ColoursFollowTheStyle)
{
    TPhaseColourGuard keep;
    TGlobalInfo g;
    CreateGlobalInfo(g);
    EXPECT_EQ(g.SQLBackMeth, sqlUniDump);
    EXPECT_TRUE(g.LogFile);
    // Index 25 and index 20 both give the caller's own colour, although the table has an entry 20;
    // a negative index is taken as entry 0.
    EXPECT_EQ(GetColorCurve(g, 25, 0x123456), 0x123456u);
    EXPECT_EQ(GetColorCurve(g, 20, 0x123456), 0x123456u);
    EXPECT_EQ(GetColorCurve(g, -3, 0x123456), CColorSelect[0][0]);
    EXPECT_EQ(GetColorRed(g), 0x0000FFu);
    // The word "dark" in the style's name switches the record to the dark row of the colour
    // tables. The last of the six colours becomes the font colour.
    SetStyleInfo(g, "windows10 dark", 1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(g.StyleDark);
    EXPECT_EQ(GetColorRed(g), 0x0045FFu);
    EXPECT_EQ(GetColorCursor(g), 0x008000u);
    EXPECT_EQ(g.StyleFontCol, 6u);
    EXPECT_EQ(GetColorChange(g, false), 6u);
    EXPECT_EQ(GetColorRedGreen(g, true), clLime);
    EXPECT_EQ(CPhaseCol, CPhaseDefColor[1]);
    // For this style the system colours are used for background and buttons, and the values 1 to 6
    // given for them are not.
    SetStyleInfo(g, "Windows", 1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(g.StyleDark);
    EXPECT_EQ(g.StyleBackCol, clWindow);
    EXPECT_EQ(g.StyleBtnCol, clBtnFace);
    EXPECT_EQ(CPhaseCol, CPhaseDefColor[0]);
}

TEST(GlobalProgInfo, RightsAndPrivilegeTexts)
{
    TGlobalInfo g;
    SetPassword(g, RuZezir);
    EXPECT_EQ(g.ProgActSet.Count(), EnumCount<TProgAction> - 1);
    EXPECT_FALSE(g.ProgActSet.Contains(viMviParaLoad));
    // The set is rebuilt at each call, so nothing of the wide rights granted above remains.
    SetPassword(g, MvUser);
    EXPECT_EQ(g.ProgActSet, TProgActionSet{viStartArchive});
    // Privileges are filed by user level, so this one shows once SetPassword has made MvOperator
    // the current level.
    g.PrivileSet[MvOperator] = TPrivilegeSet{prParaDefault};
    SetPassword(g, MvOperator);
    EXPECT_TRUE(g.ProgActSet.Contains(viNovaPara));
    EXPECT_FALSE(g.ProgActSet.Contains(viMviParaLoad));
    EXPECT_TRUE(HasPrivilege(g, prParaDefault));
    EXPECT_FALSE(HasPrivilege(g, prManager));

    EXPECT_EQ(StrToPriviledgeSet("VisuDefault;Manager"), (TPrivilegeSet{prVisuDefault, prManager}));
    EXPECT_EQ(StrToPriviledgeSet("Unknown"), TPrivilegeSet{prStartAdmin});
    EXPECT_EQ(StrToPriviledgeSet(""), TPrivilegeSet{});
    // The text keeps a fixed order, not that of the initialiser: prManager is named first here but
    // written last.
    EXPECT_EQ(PriviledgeSetToStr(TPrivilegeSet{prManager, prVisuDefault}), "VisuDefault;Manager");
    EXPECT_EQ(PriviledgeSetToStr({}), "");

    g.WinUsr = "anna";
    g.HostNam = "pc1";
    g.LocalIP = TVar4Byte(IPasInteger("10.0.0.5"));
    EXPECT_EQ(UserAtHost(g), "anna@pc1");
    EXPECT_EQ(GetWinUsr(g), "Morvane");
    EXPECT_TRUE(IsLocalMachine(g, "10.0.0.5"));
    EXPECT_TRUE(IsLocalMachine(g, "PC1"));
    EXPECT_FALSE(IsLocalMachine(g, "10.0.0.6"));
    // An address of all zeros does not displace the known one, as the next check shows.
    ReplaceIP(g, "0.0.0.0");
    EXPECT_TRUE(IsLocalMachine(g, "10.0.0.5"));
}

TEST(GlobalProgInfo, ReserveWeightsAddUpToHundred)
{
    TGlobalInfo g;
    // The text holds a switch and three weights. An empty text gives the defaults 25, 25 and 50.
    StrToReserve(g, "");
    EXPECT_EQ(ReserveToStr(g), "0;25;25;50");
    // The third weight is what the first two leave.
    StrToReserve(g, "1;40;20");
    EXPECT_EQ(ReserveToStr(g), "1;40;20;40");
    // The switch 5 becomes 1 and the weight 90 comes back as 80. 100 - 80 - 80 is below zero, so
    // the third weight stops at 0, and the 7 in the text is not used.
    StrToReserve(g, "5;80;90;7");
    EXPECT_EQ(ReserveToStr(g), "1;80;80;0");
    // A field that is present but not a number counts as 0, unlike an empty text, and so does a
    // negative one; the third weight then takes all 100.
    StrToReserve(g, "x;-3;y");
    EXPECT_EQ(ReserveToStr(g), "0;0;0;100");

    // Two values fill the first two entries. The evVD entry, which the text leaves out, is
    // calculated, and ENShortLong keeps its starting value.
    StrToAdmissble(g, "1;2");
    EXPECT_EQ(g.ENAdmissible[evFC], 1);
    EXPECT_EQ(g.ENAdmissible[evVS], 2);
    EXPECT_EQ(g.ENAdmissible[evVD], CalcENAdmissible(evVD, 365));
    EXPECT_EQ(g.ENShortLong, 180);
    EXPECT_EQ(g.ENAdmissible[evOther], 0);

    TStringList sl;
    FillReasonList(sl);
    ASSERT_EQ(sl.Count(), 11);
    EXPECT_EQ(sl[0], "__");
    EXPECT_EQ(sl[1], "PL:" + CMvEvtReasTxt[reaPL]);
    g.HeatNum = 7;
    EXPECT_EQ(GetHrmLimit(g), 49);
}

TEST(GlobalProgInfo, OperationsAreMethodsOfTheRecord)
{
    TPhaseColourGuard keep;
    TGlobalInfo g;
    g.Create();
    EXPECT_EQ(g.MoniScale, 1.0);
    g.SetStyleInfo("Auric", 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(g.GetColorRed(), 0x0045FFu);
    EXPECT_EQ(g.GetColorCursor(), 0x008000u);
    EXPECT_EQ(g.GetColorCurve(20, 7), 7u);
    // "Auric" counts as a dark style, hence row 1. The pointer leads into the shared table itself,
    // not to a copy, so addresses are compared.
    EXPECT_EQ(g.GetColAsPtr(3), &CColorSelect[1][3]);
    EXPECT_EQ(g.GetColorNightMode(true), 4u);
    g.SetPassword(MvUser);
    EXPECT_EQ(g.ProgActSet, TProgActionSet{viStartArchive});
    EXPECT_FALSE(g.HasPrivilege(prManager));
    EXPECT_EQ(TGlobalInfo::PriviledgeSetToStr(g.StrToPriviledgeSet("manager")), "Manager");
    g.StrToReserve("");
    EXPECT_EQ(g.ReserveToStr(), "0;25;25;50");
    EXPECT_EQ(g.Levenshtein("flaw", "lawn"), 2);
    EXPECT_EQ(TGlobalInfo::GetPrgVers(), "(x64)");
    TStringList sl;
    g.FillReasonList(sl);
    EXPECT_EQ(sl.Count(), 11);
}

TEST(GlobalProgInfo, LevenshteinAndRevision)
{
    // Two steps: drop the "f" in front, add the "n" at the end.
    EXPECT_EQ(Levenshtein("flaw", "lawn"), 2);
    EXPECT_EQ(Levenshtein("A", "a"), 1);
    EXPECT_EQ(Levenshtein("", ""), 0);
    EXPECT_EQ(Levenshtein("", "abc"), 3);
    EXPECT_EQ(Levenshtein("Größe", "Grösse"), 2);

    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mvrevXXXXXX";
    const fs::path d = mkdtemp(tmpl);
    FSubDir[sdIniPrg] = d.string() + "/";
    std::ofstream(d / "a.xml") << "<?xml?>\n<r>\n<!-- $Revision: 1234 $ -->\n";
    std::ofstream(d / "b.xml") << "1\n2\n3\n4\n5\n6\n7\n$Revision: 99 $\n";
    std::ofstream(d / "c.xml") << "revision:x$ here\n";
    EXPECT_EQ(RevisionOfXML("a.xml"), 1234);
    EXPECT_EQ(RevisionOfXML("b.xml"), 0);
    EXPECT_EQ(RevisionOfXML("c.xml"), 0);
    EXPECT_EQ(RevisionOfXML("missing.xml"), 0);
    // The folder table starts empty, and the listener that compares it after each test would
    // report an entry left behind.
    FSubDir[sdIniPrg].clear();
    fs::remove_all(d);
}

TEST(GlobalProgInfo, PasswordsNeverReachTheLoggedCommandLine)
{
    // A password is hidden both as the word after its option and as the part behind "=" in the
    // same word; the option itself stays readable.
    EXPECT_EQ(MaskedCommandLine({"/opt/Prog", "-Ini", "a.ini", "-SQLPass", "geheim", "/password=x", "-User", "u"}),
              "/opt/Prog -Ini a.ini -SQLPass **** /password=**** -User u");
    // An option at the very end has no value after it, so nothing is masked and nothing past the
    // end may be read.
    EXPECT_EQ(MaskedCommandLine({"p", "-pwd"}), "p -pwd");
}

TEST(GlobalProgInfo, CaptionAndInfoLines)
{
    TGlobalInfo g;
    g.AppNam = "MvPara";
    g.ProgInfo = "(x64)V1";
    g.LogFile = true;
    EXPECT_EQ(GetMainCaption(g, ""), "Morvane - (x64)V1*");
    g.ExtDisp = true;
    g.WinUsr = "anna";
    g.HostNam = "pc1";
    EXPECT_EQ(GetMainCaption(g, "X"), "MvPara(x64)*/GE (x64)V1 STD-ID/STD-UP - Windows=anna@pc1 Morvane=MvUser  - X");
    // The second argument is the last index to write, not a count: 1 gives elements 0 and 1.
    EXPECT_EQ(UIntArrAsStr({1, 2, 3}, 1), "1;2");
    TStringList sl;
    DefaulInfo(g, sl, "v1");
    EXPECT_EQ(sl[0], std::string(CCopyRight));
    EXPECT_EQ(sl[sl.Count() - 1].substr(0, 12), "sdPict      ");
}

TEST(GlobalProgInfo, InstanceCheckAsksTheRunningInstance)
{
    char tmpl[] = "/tmp/mvinstXXXXXX";
    const fs::path d = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    // Atomic because the listener's callback may run on another thread while the loop below polls,
    // for about one second at most (100 times 10 ms).
    std::atomic<uint32_t> got{0};
    TInstanceListener running;
    ASSERT_TRUE(running.Start("MvTestProg", [&](uint32_t m) { got = m; }));
    EXPECT_EQ(fs::status(fs::path(InstanceSocketPath("MvTestProg")).parent_path()).permissions() & fs::perms::group_all,
              fs::perms::none);
    EXPECT_TRUE(BroadcastMessage(4711, "MvTestProg"));
    for (int i = 0; i < 100 && got == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, 4711u);
    EXPECT_FALSE(BroadcastMessage(1, "NobodyListens"));

    TGlobalInfo g;
    g.AppNam = "MvTestProg";
    g.InstCount = 1;
    EXPECT_TRUE(InstanceChk(g, 1, 5));
    bool terminated = false;
    std::string shown;
    FInstanceHooks.Terminate = [&] { terminated = true; };
    FInstanceHooks.ShowError = [&](const std::string& t) { shown = t; };
    // With the same arguments a count of 1 passed; 2 is refused and calls the Terminate hook.
    g.InstCount = 2;
    EXPECT_FALSE(InstanceChk(g, 1, 5));
    EXPECT_TRUE(terminated);
    // The hooks hold references to the local variables above and must be cleared before those go
    // out of scope.
    FInstanceHooks = {};
    running.Stop();
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(d);
}

} // namespace
