/*
 * Checks the helpers that build, look up and vet file names, and those that turn text into window
 * positions. Lookups run against real files in a temporary folder. The folder table FSubDir and
 * the language in FGlobal are global state that the helpers read, so the cases that change them
 * hold a guard.
 */
#include "MvFileNames.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "MvTestSupport.h"
#include <unistd.h>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& fn, const std::string& bytes = "x") { std::ofstream(fn, std::ios::binary) << bytes; }

// Copies the folder table and the language when constructed and puts them back at the end of the
// scope, also when a failed ASSERT leaves the test early; declare it before the first change.
struct FSubDirGuard {
    decltype(FSubDir) saved = FSubDir;
    TLangu lang = FGlobal.FLangu;
    ~FSubDirGuard()
    {
        FSubDir = saved;
        FGlobal.FLangu = lang;
    }
};

} // namespace

TEST(FileNames, CompleteAndExtensions)
{
    FSubDirGuard g;
    FSubDir[sdTMP] = "/tmp/mv/";
    EXPECT_EQ(CompleteFileName("/a", "x.txt", ".csv"), "/a/x.csv");
    EXPECT_EQ(CompleteFileName("/a/", "x.txt", ""), "/a/x");
    EXPECT_EQ(CompleteFileName("/a/", "x", ".ZIP"), "/a/x.ZIP");
    EXPECT_EQ(CompleteFileName(sdTMP, "Morvane", fiZIP), "/tmp/mv/Morvane.ZIP");
    EXPECT_EQ(CompleteFileName(sdTMP, "log.txt", fiLog), "/tmp/mv/log.Log");
    // The dot in the folder name does not count as an extension, so .y is appended to the whole
    // path.
    EXPECT_EQ(ChangeFileExt("/d.x/name", ".y"), "/d.x/name.y");
}

TEST(FileNames, Lookups)
{
    TempDir t;
    FSubDirGuard g;
    fs::create_directories(t.dir / "a");
    fs::create_directories(t.dir / "b");
    fs::create_directories(t.dir / "pict");
    Touch(t.dir / "b/f.txt");
    Touch(t.dir / "pict/logo.png");
    const std::string a = t.s() + "a/", b = t.s() + "b/";

    EXPECT_EQ(CheckFileName(b + "f.txt"), b + "f.txt");
    EXPECT_EQ(CheckFileName(a + "f.txt"), "");
    EXPECT_EQ(CheckFileName(""), "");
    EXPECT_EQ(CheckFileName(b, "f.txt"), "f.txt") << "the name as written, not joined";
    EXPECT_EQ(CheckFileName(a, "f.txt"), "");
    EXPECT_EQ(CheckFileName(b, ""), "");
    EXPECT_EQ(CheckFileInTwoPaths(a, b, "f.txt"), b + "f.txt");
    EXPECT_EQ(CheckFileInTwoPaths(a, a, "f.txt"), "");
    EXPECT_EQ(CheckTwoFiles(a + "f.txt", b + "f.txt"), b + "f.txt");
    EXPECT_EQ(CheckTwoFiles(a + "f.txt", a + "g.txt"), "");
    // This folder holds no logo.png, so the hit below can only come from sdPict.
    FSubDir[sdIniUsr] = a;
    FSubDir[sdPict] = t.s() + "pict/";
    EXPECT_EQ(CheckPicFile("logo.png"), t.s() + "pict/logo.png");
    EXPECT_EQ(CheckPicFile("none.png"), "");

    // The file name and the folder holding it are dropped; where there is no such folder, as in
    // /f.txt, the result is empty.
    EXPECT_EQ(GetMainPath("/x/a/b/f.txt"), "/x/a/");
    EXPECT_EQ(GetMainPath("/a/f.txt"), "/");
    EXPECT_EQ(GetMainPath("/f.txt"), "");
    EXPECT_EQ(GetMainPath("f.txt"), "");

    Touch(t.dir / "size.bin", std::string(1234, 'x'));
    EXPECT_EQ(GetFileSize(t.s() + "size.bin"), 1234);
    EXPECT_EQ(GetFileSize(t.s() + "none.bin"), 0);
}

TEST(FileNames, LanguageVariant)
{
    TempDir t;
    FSubDirGuard g;
    FGlobal.FLangu = laFR;
    // With no variant on disk the _EN name comes back although that file is absent too, so this
    // check must run before the French file is created.
    EXPECT_EQ(FileNameLangExt(t.s(), "Manual_GE.pdf"), t.s() + "Manual_EN.pdf");
    Touch(t.dir / "Manual_FR.pdf");
    EXPECT_EQ(FileNameLangExt(t.dir.string(), "Manual_GE.pdf"), t.s() + "Manual_FR.pdf");
    EXPECT_EQ(FileNameLangExt(t.s(), "Manual.pdf"), t.s() + "Manual_FR.pdf");
}

TEST(FileNames, CertificateNamesOnlyForHostNames)
{
    TempDir t;
    FSubDirGuard g;
    FSubDir[sdIniPrg] = t.s();
    // Starts as true so that the false checked below must have been written by the call.
    bool exists = true;
    EXPECT_EQ(GeneCertificateName("192.168.1.5", 22, fipub, exists), t.s() + "keys/192.168.1.5_22.pub");
    EXPECT_FALSE(exists);
    fs::create_directories(t.dir / "keys");
    Touch(t.dir / "keys/nova-7.local_2222.pk");
    EXPECT_EQ(GeneCertificateName("nova-7.local", 2222, fipk, exists), t.s() + "keys/nova-7.local_2222.pk");
    EXPECT_TRUE(exists);
    EXPECT_EQ(GeneCertificateName("fe80::1", 22, fipub, exists), t.s() + "keys/fe80::1_22.pub");

    // Path separators, double dots, blanks, line breaks and a dot or dash at the edge give an
    // empty name, so no host text can lead out of the keys folder.
    for (const char* bad : {"", "..", "../../etc/passwd", "a/b", "a\\b", "a..b", "host name", "-x", ".x", "x.", "a\nb"}) {
        SCOPED_TRACE(bad);
        exists = true;
        EXPECT_EQ(GeneCertificateName(bad, 22, fipub, exists), "");
        EXPECT_FALSE(exists);
    }
}

// Structures 0 and 1 put the time first, 2 and 7 put it last, and 1 and 7 swap the two texts. An
// index of -1 adds no suffix while 0 adds _0, and the 345 milliseconds appear only when asked for.
TEST(FileNames, ExportNames)
{
    const TDateTime dt = EncodeDateTime(2023, 5, 4, 10, 11, 12, 345);
    struct Case {
        int32_t structure, index;
        bool ms;
        const char* name;
    } cases[] = {
        {0, -1, false, "/out/20230504_101112_ST_REP.PDF"},
        {1, -1, false, "/out/20230504_101112_REP_ST.PDF"},
        {2, -1, false, "/out/ST_REP_20230504_101112.PDF"},
        {7, 3, false, "/out/REP_ST_20230504_101112_3.PDF"},
        {0, 0, true, "/out/20230504_101112_345_ST_REP_0.PDF"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetExportFN("/out/", "ST", "REP", dt, fiPDF, c.index, c.structure, c.ms), c.name);
}

TEST(FileNames, WindowPositions)
{
    EXPECT_EQ(CheckWindowsState(wsMinimized), wsMaximized);
    EXPECT_EQ(CheckWindowsState(wsNormal), wsNormal);
    EXPECT_EQ(PosiToString(PosiRect(10, 20, 300, 200)), "10;20;300;200");
    EXPECT_EQ(FloatPoint(1.5, 2.5), (TDblPoint{1.5, 2.5}));

    EXPECT_EQ(StrToRect("", 1000, 800), PosiRect(5, 5, 20, 20));
    EXPECT_EQ(StrToRect("2000,10,300,200", 1000, 800), PosiRect(900, 10, 300, 200));
    // Each field is corrected by itself: -3 becomes 0, the unreadable x takes the default 5, and
    // both sizes are capped at 1000 and 800.
    EXPECT_EQ(StrToRect("-3;x;5000;5000", 1000, 800), PosiRect(0, 5, 1000, 800));

    const TRect mon{0, 0, 1920, 1080};
    // The right and bottom edges, -100 and -200, lie off the monitor, so the size falls to the
    // minimum of a tenth of it: 192 by 108.
    EXPECT_EQ(StrToMonitor("-500;-500;400;300", mon, false), PosiRect(0, 0, 192, 108));
    EXPECT_EQ(StrToMonitor("-500;-500;400;300", mon, true), PosiRect(-500, -500, 400, 300)) << "Full never moves";
    EXPECT_EQ(StrToMonitor("", mon, false), PosiRect(5, 5, 960, 540));
    EXPECT_EQ(StrToMonitor("100,100,5000,50", mon, false), PosiRect(100, 100, 1920, 108));
    const TRect second{1920, 0, 3840, 1200};
    EXPECT_EQ(StrToMonitor("2000;100;800;600", second, false), PosiRect(2000, 100, 800, 600));
    // The left edge 100 is off this monitor, so the corner goes to 1920;0. The right edge 900
    // leaves no width, hence the minimum 192; the bottom edge 700 gives the height 700.
    EXPECT_EQ(StrToMonitor("100;100;800;600", second, false), PosiRect(1920, 0, 192, 700))
        << "the corner moves, the right and bottom edges stay";
}
