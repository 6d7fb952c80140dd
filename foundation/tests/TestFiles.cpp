/*
 * Pins down what the file helpers return and what they leave on disk: backup names, copies and
 * moves, listings, erasing by age, folder creation, and the search for variables in a formula. The
 * cases that touch the disk build a small tree in a TempDir, call a helper, then check the files
 * as well as the result, since a return value alone would not show a lost or overwritten file.
 * t.s() is that folder's path with a trailing slash. The daily-names case also changes
 * program-wide settings and puts them back at its end.
 */
#include "MvFiles.h"

#include "MvGlobalInfo.h"
#include "UnitLog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "MvTestSupport.h"
#include <iterator>
#include <unistd.h>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Folder iteration has no fixed order, so listings are compared sorted. The list is taken by
// value, which leaves the caller's own order alone.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Files, NamesAndBackupNames)
{
    EXPECT_EQ(GetOnlyFileName("/data/rec/A1-123.ini"), "A1-123");
    EXPECT_EQ(GetOnlyFileName("a.b.c"), "a.b");
    EXPECT_EQ(GetOnlyFileName("/dir.x/noext"), "noext");
    // The tilde goes in front of the extension; a name without one gets it at the end, even when
    // its folder has a dot.
    EXPECT_EQ(BackFileName("/x/data.ini"), "/x/data.~ini");
    EXPECT_EQ(BackFileName("/x/data"), "/x/data~");
    EXPECT_EQ(BackFileName("/x.d/data"), "/x.d/data~");
    EXPECT_EQ(IncludeTrailingDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingDelimiter("/a/"), "/a/");
}

TEST(Files, CopyMoveAndBackup)
{
    TempDir t;
    fs::create_directories(t.dir / "src");
    fs::create_directories(t.dir / "dst");
    const std::string src = t.s() + "src/", dst = t.s() + "dst/";
    mv::test::WriteFile(t.dir / "src/a.txt", "one");
    mv::test::WriteFile(t.dir / "dst/b.txt", "old");
    mv::test::WriteFile(t.dir / "src/b.txt", "new");

    EXPECT_TRUE(CopyMyFile(src, dst, "a.txt"));
    EXPECT_EQ(Slurp(t.dir / "dst/a.txt"), "one");
    EXPECT_FALSE(CopyMyFileIfNotExists(src, dst, "b.txt"));
    EXPECT_EQ(Slurp(t.dir / "dst/b.txt"), "old");
    EXPECT_TRUE(CopyMyFile(src, dst, "b.txt"));
    EXPECT_EQ(Slurp(t.dir / "dst/b.txt"), "new");
    // the same folder in another case is the same folder to these routines
    std::string srcUpper = src;
    std::transform(srcUpper.begin(), srcUpper.end(), srcUpper.begin(), ::toupper);
    EXPECT_FALSE(CopyMyFile(src, srcUpper, "a.txt"));
    EXPECT_FALSE(CopyMyFile(src, dst, "missing.txt"));

    // Unlike CopyMyFile, a move does not replace: dst/a.txt is still there from the first copy and
    // has to go before the second try.
    EXPECT_FALSE(MoveMyFile(src, dst, "a.txt")) << "an existing target makes the move fail";
    fs::remove(t.dir / "dst/a.txt");
    EXPECT_TRUE(MoveMyFile(src, dst, "a.txt"));
    EXPECT_FALSE(fs::exists(t.dir / "src/a.txt"));

    // a read-only backup is replaced
    mv::test::WriteFile(t.dir / "dst/data.ini", "current");
    mv::test::WriteFile(t.dir / "dst/data.~ini", "older");
    fs::permissions(t.dir / "dst/data.~ini", fs::perms::owner_read);
    EXPECT_TRUE(MakeBackFile(dst + "data.ini"));
    EXPECT_FALSE(fs::exists(t.dir / "dst/data.ini"));
    EXPECT_EQ(Slurp(t.dir / "dst/data.~ini"), "current");
    // The first call moved data.ini away, so there is nothing left to back up.
    EXPECT_FALSE(MakeBackFile(dst + "data.ini"));

    // a link at the backup's name (symbolic or hard) goes itself: the read-only file it names
    // keeps its mode and content
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const fs::path victim = t.dir / "victim", back = t.dir / "dst/data.~ini";
        // Creating a link fails on an existing name, so both names are freed before each pass.
        // Overwriting victim instead would fail for a plain user, as the first pass left it
        // read-only.
        fs::remove(victim);
        fs::remove(back);
        mv::test::WriteFile(victim, "keep");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace);
        // A hard link shares victim's inode, and a permission change through a symbolic link
        // follows it. Making the old backup writable by its name would therefore change victim's
        // mode, which the check below catches.
        if (hard) fs::create_hard_link(victim, back);
        else fs::create_symlink(victim, back);
        mv::test::WriteFile(t.dir / "dst/data.ini", "damaged");
        EXPECT_TRUE(MakeBackFile(dst + "data.ini"));
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(Slurp(victim), "keep");
        EXPECT_FALSE(fs::is_symlink(back));
        EXPECT_EQ(Slurp(back), "damaged");
    }
}

// A damaged file kept beside: an earlier back-up (or a link standing at its name) stays as it is,
// the file goes to the next free numbered name.
TEST(Files, KeepAsBackFileNeverReplacesAnEarlierBackUp)
{
    mv::test::TempDir t;
    const std::string dir = t.s();
    mv::test::WriteFile(t.dir / "victim", "keep");
    fs::create_symlink(t.dir / "victim", t.dir / "data_2.~ini");
    // Keeping moves data.ini away, so each round writes it anew. "one" takes data.~ini; "two"
    // finds that name and the link at data_2.~ini taken and goes to data_3.~ini; "three" goes to
    // data_4.~ini.
    for (const char* bytes : {"one", "two", "three"}) {
        mv::test::WriteFile(t.dir / "data.ini", bytes);
        EXPECT_NE(KeepAsBackFile(dir + "data.ini"), "") << bytes;
    }
    EXPECT_FALSE(fs::exists(t.dir / "data.ini"));
    EXPECT_EQ(Slurp(t.dir / "data.~ini"), "one");
    EXPECT_TRUE(fs::is_symlink(t.dir / "data_2.~ini"));
    EXPECT_EQ(Slurp(t.dir / "victim"), "keep");
    EXPECT_EQ(Slurp(t.dir / "data_3.~ini"), "two");
    EXPECT_EQ(Slurp(t.dir / "data_4.~ini"), "three");
    EXPECT_EQ(KeepAsBackFile(dir + "data.ini"), "") << "nothing to keep";
    mv::test::WriteFile(t.dir / "plain", "p");
    EXPECT_EQ(KeepAsBackFile(dir + "plain"), dir + "plain~");
}

TEST(Files, Listings)
{
    TempDir t;
    mv::test::WriteFile(t.dir / "a.csv", "1");
    mv::test::WriteFile(t.dir / "b.CSV", "1");
    mv::test::WriteFile(t.dir / ".hidden.csv", "1");
    mv::test::WriteFile(t.dir / "c.txt", "1");
    mv::test::WriteFile(t.dir / "noext", "1");
    mv::test::WriteFile(t.dir / "x.~ini", "1");
    mv::test::WriteFile(t.dir / "empty.~ini", "");
    fs::create_directories(t.dir / "dir.csv");
    fs::create_directories(t.dir / "sub1/deep");
    fs::create_directories(t.dir / "sub2");

    // "stale" must vanish, as this overload starts from an empty list. The case of the extension
    // is ignored and dot files count, but the folder dir.csv does not, which leaves 3.
    TFileList fl{"stale"};
    EXPECT_EQ(GetFileLst(t.s(), ".csv", fl), 3);
    EXPECT_EQ(Sorted(fl), (std::vector<std::string>{".hidden.csv", "a.csv", "b.CSV"}));

    // This overload appends and returns the size of the whole list: "kept" plus the three names
    // without a dot, files and folders alike, make 4.
    fl = {"kept"};
    EXPECT_EQ(GetFileLst(t.s(), fl), 4);
    EXPECT_EQ(Sorted(fl), (std::vector<std::string>{"kept", "noext", "sub1", "sub2"}));

    fl.clear();
    // The zero-byte empty.~ini is passed over, and the one hit comes with its full path.
    EXPECT_EQ(GetFileBackupList(t.dir.string(), fl), 1);
    EXPECT_EQ(fl, (std::vector<std::string>{t.s() + "x.~ini"}));

    TFileList dirs;
    GetSubDirs(t.dir.string(), dirs, true);
    // Three folders at the first level and sub1/deep make 4. ASSERT ends the case on another
    // count, because the indexing below could run past the end.
    ASSERT_EQ(dirs.size(), 4u);
    // the root's folders first, then the subtrees
    EXPECT_EQ(Sorted({dirs[0], dirs[1], dirs[2]}),
              (std::vector<std::string>{t.s() + "dir.csv", t.s() + "sub1", t.s() + "sub2"}));
    EXPECT_EQ(dirs[3], t.s() + "sub1/deep");
    dirs.clear();
    GetSubDirs(t.dir.string(), dirs, false);
    EXPECT_EQ(dirs.size(), 3u);

    EXPECT_TRUE(ChkForFileAttr({t.s() + "a.csv", t.s() + "missing"}, faReadOnly)) << "unreadable counts as every bit";
    EXPECT_TRUE(ChkForFileAttr({t.s() + ".hidden.csv"}, faHidden));
    EXPECT_FALSE(ChkForFileAttr({t.s() + "a.csv"}, faHidden | faDirectory));
}

// A file the user may only read is read-only (root may write any: run as a plain user).
TEST(Files, AFileTheUserMayOnlyReadIsReadOnly)
{
    MV_AS_PLAIN_USER();
    TempDir t;
    mv::test::WriteFile(t.dir / "a.csv", "1");
    mv::test::WriteFile(t.dir / "c.txt", "1");
    EXPECT_FALSE(ChkForFileAttr({t.s() + "a.csv", t.s() + "c.txt"}, faReadOnly));
    // One read-only file in the list is enough to turn the whole answer to true.
    fs::permissions(t.dir / "c.txt", fs::perms::owner_read);
    EXPECT_TRUE(ChkForFileAttr({t.s() + "a.csv", t.s() + "c.txt"}, faReadOnly));
}

TEST(Files, Erasing)
{
    TempDir t;
    for (auto n : {"A-1-a", "A-1-b", "A-2-a", "B-1-a"}) mv::test::WriteFile(t.dir / n, "x");
    EXPECT_EQ(EraseNovaLOG(t.s(), {"A-1-a", "A-1-b", "A-2-a", "B-1-a"}), 1);
    EXPECT_FALSE(fs::exists(t.dir / "A-1-a"));
    EXPECT_TRUE(fs::exists(t.dir / "A-1-b"));

    mv::test::WriteFile(t.dir / "old", "x");
    mv::test::WriteFile(t.dir / "edge", "x");
    mv::test::WriteFile(t.dir / "young", "x");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(t.dir / "old", now - std::chrono::minutes(61));
    // The limit is 60 minutes. At 60 minutes 30 seconds edge stays, in line with an age counted in
    // whole minutes (60 is not above 60), while old goes with 61. The missing name is not counted.
    fs::last_write_time(t.dir / "edge", now - std::chrono::seconds(60 * 60 + 30));
    EXPECT_EQ(EraseFilesFromList(t.s(), {"old", "edge", "young", "missing"}, 60), 1);
    EXPECT_FALSE(fs::exists(t.dir / "old"));
    EXPECT_TRUE(fs::exists(t.dir / "edge"));

    // This overload takes full paths and no age limit, so the young file goes too.
    EXPECT_EQ(EraseFilesFromList({t.s() + "edge", t.s() + "young", t.s() + "missing"}), 2);
}

TEST(Files, Folders)
{
    TempDir t;
    bool isNew = false;
    EXPECT_EQ(CheckAndCreateDir(t.dir.string(), "a/b", isNew), t.s() + "a/b/");
    EXPECT_TRUE(isNew);
    EXPECT_TRUE(fs::is_directory(t.dir / "a/b"));
    // isNew is still true from the first call, so the false below shows that it is written for an
    // existing folder as well.
    EXPECT_EQ(CheckAndCreateDir(t.s(), "a/b", isNew), t.s() + "a/b/");
    EXPECT_FALSE(isNew);
    EXPECT_EQ(CheckDirectory(t.dir.string(), "def"), t.s());
    // The fallback comes back as given, with no slash added.
    EXPECT_EQ(CheckDirectory(t.s() + "none", "def"), "def");
    EXPECT_EQ(CheckDirectory("", "def"), "def");
    EXPECT_TRUE(FileExistsOhneCriticalErrors(t.s() + "a"));
    EXPECT_FALSE(FileExistsOhneCriticalErrors(t.s() + "none"));
}

TEST(Files, FindVariFrom)
{
    // Positions count from 1: the underscore in "a+_U1*2" is character 3, the second one in "_I1 +
    // _I2" is character 7. from returns the place of the find, or stays as it was when there is
    // none. In "x_y" the underscore after a letter is passed over from 1, but found when the
    // search starts on it at 2.
    struct Case {
        const char* form;
        int32_t from;
        bool frm;
        const char* var;
        int32_t fromAfter;
    } cases[] = {
        {"a+_U1*2", 1, false, "_U1", 3}, {"a+_U1*2", 1, true, "", 1},     {"_I1 + _I2", 1, true, "_I1", 1},
        {"_I1 + _I2", 2, true, "_I2", 7}, {"_I1 + _I2", 2, false, "_I2", 7}, {"x_y", 1, false, "", 1},
        {"x_y", 2, false, "_y", 2},       {"(_P)/2", 1, false, "_P", 2},   {"", 1, false, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " from " + std::to_string(c.from));
        int32_t from = c.from;
        EXPECT_EQ(FindVariFrom(c.form, from, c.frm), c.var);
        EXPECT_EQ(from, c.fromAfter);
    }
}

TEST(Files, KindsOfFiles)
{
    TempDir t;
    fs::create_directories(t.dir / "src");
    fs::create_directories(t.dir / "dst");
    mv::test::WriteFile(t.dir / "src/a.ini", "1");
    mv::test::WriteFile(t.dir / "src/b.INI", "");
    mv::test::WriteFile(t.dir / "src/c.xml", "1");
    mv::test::WriteFile(t.dir / "src/d.txt", "1");
    const std::string src = t.s() + "src/", dst = t.s() + "dst";

    TFileList fl{"stale"};
    // b.INI has no bytes. With both flags false it is left out, giving 1 here and 3 of the 4 files
    // for fiAll; with both true it is listed, and the names carry their folder.
    EXPECT_EQ(GetFileLst(src, fiINI, fl, false, false), 1);
    EXPECT_EQ(fl, (std::vector<std::string>{"a.ini"}));
    EXPECT_EQ(GetFileLst(t.s() + "src", fiINI, fl, true, true), 2);
    EXPECT_EQ(Sorted(fl), (std::vector<std::string>{src + "a.ini", src + "b.INI"}));
    EXPECT_EQ(GetFileLst(src, fiAll, fl, false, false), 3);

    EXPECT_EQ(CopyFiles(src, dst, TFileExtSet{fiINI, fiXML}), 3);
    EXPECT_TRUE(fs::exists(t.dir / "dst/b.INI"));
    EXPECT_TRUE(fs::exists(t.dir / "dst/c.xml"));
    EXPECT_FALSE(fs::exists(t.dir / "dst/d.txt"));
    EXPECT_EQ(CopyFiles(src, src, TFileExtSet{fiINI}), 0);
    EXPECT_EQ(CopyFiles(t.s() + "none", dst, TFileExtSet{fiINI}), 0);
    EXPECT_EQ(CopyFiles(src, t.s() + "none", TFileExtSet{fiINI}), 0);
}

TEST(Files, NewDaySetsTheDailyFileNames)
{
    TempDir t;
    // Later cases read these settings too. The checks here are EXPECTs, which carry on after a
    // failure; a failed ASSERT would return before the restoring lines.
    const auto savedDir = FSubDir;
    const auto savedInfo = FlogInfo;
    const std::string savedApp = FGlobal.AppNam, savedIni = FGlobal.IniNam;
    FSubDir[sdLog] = t.s();
    FGlobal.IniNam = "/etc/x/Tool.ini";
    FlogInfo = {};

    const TDateTime day = EncodeDateTime(2023, 3, 14, 10, 0, 0, 0);
    EXPECT_TRUE(CheckNewDay(day, false));
    EXPECT_EQ(FlogInfo.CurDay, EncodeDate(2023, 3, 14));
    // The base name is that of IniNam without its extension. 14 March 2023 is day 31 + 28 + 14 =
    // 73, hence _073; the error file carries the month, _03.
    EXPECT_EQ(FlogInfo.IPErrName, t.s() + "Tool_073.IP");
    EXPECT_EQ(FlogInfo.ErrName, t.s() + "Tool_03.ERR");
    // Half a day after 10:00 is 22:00 of the same date, so no new day begins.
    EXPECT_FALSE(CheckNewDay(day + 0.5, false));
    // 11 << 20 is 11534336 bytes, above the 10485760 of 10 MiB. The date has not changed, so it is
    // the true argument that makes the next call do its work again.
    mv::test::WriteFile(FlogInfo.ErrName, std::string(11 << 20, 'e'));
    EXPECT_TRUE(CheckNewDay(day, true));
    EXPECT_FALSE(fs::exists(FlogInfo.ErrName)) << "an error file over 10 MiB is deleted";
    EXPECT_TRUE(CheckNewDay(day + 1, false));

    FSubDir = savedDir;
    FlogInfo = savedInfo;
    FGlobal.AppNam = savedApp;
    FGlobal.IniNam = savedIni;
}
