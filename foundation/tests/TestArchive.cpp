#include "MvArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "MvTestSupport.h"
#include <iterator>
#include <random>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
namespace fs = std::filesystem;

namespace {

void Spit(const fs::path& fn, const std::string& bytes) { std::ofstream(fn, std::ios::binary) << bytes; }

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

bool UnzipTestPasses(const std::string& zip)
{
    std::string cmd = "unzip -tq '" + zip + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Hand-made archives for the refusal cases.
struct TCraftEntry {
    std::string name;
    std::string data;
    int type = AE_IFREG;
    std::string link = {}; // symlink target, or hard link source when `hard`
    bool hard = false;
};

void Craft(const std::string& fn, bool zip, const std::vector<TCraftEntry>& entries)
{
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_ustar(a);
        archive_write_add_filter_gzip(a);
    }
    ASSERT_EQ(archive_write_open_filename(a, fn.c_str()), ARCHIVE_OK);
    for (const auto& c : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, c.name.c_str());
        archive_entry_set_filetype(e, static_cast<mode_t>(c.type));
        archive_entry_set_perm(e, 0644);
        if (!c.link.empty()) {
            if (c.hard) archive_entry_set_hardlink(e, c.link.c_str());
            else archive_entry_set_symlink(e, c.link.c_str());
        }
        archive_entry_set_size(e, static_cast<la_int64_t>(c.data.size()));
        archive_write_header(a, e);
        if (!c.data.empty()) archive_write_data(a, c.data.data(), c.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string Gzip(const std::string& data)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(Archive, ZipPassesUnzipTestAndUnpacksUnderBareNames)
{
    TempDir tmp;
    fs::create_directories(tmp.dir / "src/sub");
    Spit(tmp.dir / "src/a.txt", "alpha\n");
    Spit(tmp.dir / "src/sub/b.bin", RandomBytes(300000, 1));
    Spit(tmp.dir / "src/empty.dat", "");
    const std::string zip = tmp / "out.zip";
    Spit(zip, "old content is replaced");
    std::vector<std::string> src{tmp / "src/a.txt", tmp / "src/sub/b.bin", tmp / "src/empty.dat", tmp / "src/missing.txt"};
    ASSERT_EQ(ZipMyFiles(zip, src), zip);
    EXPECT_TRUE(UnzipTestPasses(zip));

    std::vector<std::string> names{"stale"};
    GetZipFileNames(zip, names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin"}));

    std::vector<std::string> lst{"stale"};
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst/", lst), 2);
    EXPECT_EQ(lst, (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(Slurp(tmp.dir / "dst/a.txt"), "alpha\n");
    EXPECT_EQ(Slurp(tmp.dir / "dst/b.bin"), Slurp(tmp.dir / "src/sub/b.bin"));
}

TEST(Archive, NonAsciiNamesRoundTrip)
{
    TempDir tmp;
    Spit(tmp.dir / "Messwerte_Grüße_ä.csv", "1;2\n");
    const std::string zip = tmp / "u.zip";
    ASSERT_EQ(ZipMyFiles(zip, {tmp / "Messwerte_Grüße_ä.csv"}), zip);
    EXPECT_TRUE(UnzipTestPasses(zip));
    std::vector<std::string> names;
    GetZipFileNames(zip, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Messwerte_Grüße_ä.csv"}));
    std::vector<std::string> lst;
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 1);
    EXPECT_EQ(lst, names);
    EXPECT_EQ(Slurp(tmp.dir / "dst/Messwerte_Grüße_ä.csv"), "1;2\n");
}

TEST(Archive, MissingFoldersAndArchives)
{
    TempDir tmp;
    Spit(tmp.dir / "a.txt", "x");
    EXPECT_EQ(ZipMyFiles(tmp / "nofolder/out.zip", {tmp / "a.txt"}), "");
    EXPECT_FALSE(fs::exists(tmp.dir / "nofolder"));
    std::vector<std::string> lst{"stale"};
    EXPECT_EQ(UnZipMyFile(tmp / "none.zip", tmp / "dst/", lst), -1);
    EXPECT_TRUE(lst.empty());
    std::vector<std::string> names{"stale"};
    GetZipFileNames(tmp / "none.zip", names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(UnZipGZFile(tmp / "none.gz", tmp / "out"));
    EXPECT_FALSE(UnZipTarFile(tmp / "none.tgz", tmp / "dst/"));
    EXPECT_EQ(BigFileSize(tmp / "none"), -1);
    EXPECT_EQ(BigFileSize(tmp / "a.txt"), 1);
}

TEST(Archive, SplitFilesRoundTripInNumericPartOrder)
{
    TempDir tmp;
    fs::create_directories(tmp.dir / "src");
    // 12 parts of 1000 bytes and one of 345: part 10 must follow part 9, not part 1
    const std::string big = RandomBytes(12345, 2);
    const std::string other = RandomBytes(2500, 3);
    const std::string exact = RandomBytes(1000, 4);
    Spit(tmp.dir / "src/data.dat", big);
    Spit(tmp.dir / "src/v1.2_x.bin", other); // point and "_" in the stem
    Spit(tmp.dir / "src/exact.dat", exact);  // exactly one part size: stored whole
    Spit(tmp.dir / "src/noext", other);      // no extension: parts are not joined
    const std::string zip = tmp / "split.zip";
    ASSERT_EQ(ZipMyFiles(zip, {tmp / "src/data.dat", tmp / "src/v1.2_x.bin", tmp / "src/exact.dat", tmp / "src/noext"}, 1000),
              zip);
    EXPECT_TRUE(UnzipTestPasses(zip));

    std::vector<std::string> names;
    GetZipFileNames(zip, names);
    ASSERT_EQ(names.size(), 13u + 3u + 1u + 3u);
    EXPECT_EQ(names[0], "data.dat_1");
    EXPECT_EQ(names[12], "data.dat_13");
    EXPECT_EQ(names[13], "v1.2_x.bin_1");
    EXPECT_EQ(names[16], "exact.dat");
    EXPECT_EQ(names[17], "noext_1");
    // no part files were left beside the archive
    EXPECT_FALSE(fs::exists(tmp.dir / "data.dat_1"));

    std::vector<std::string> lst;
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst/", lst), 6);
    EXPECT_EQ(lst, (std::vector<std::string>{"exact.dat", "noext_1", "noext_2", "noext_3", "data.dat", "v1.2_x.bin"}));
    EXPECT_EQ(Slurp(tmp.dir / "dst/data.dat"), big);
    EXPECT_EQ(Slurp(tmp.dir / "dst/v1.2_x.bin"), other);
    EXPECT_EQ(Slurp(tmp.dir / "dst/exact.dat"), exact);
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/data.dat_1"));
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/data.dat_13"));
    EXPECT_TRUE(fs::exists(tmp.dir / "dst/noext_2"));
}

TEST(Archive, PartNames)
{
    struct Case {
        const char* name;
        bool part;
        const char* stem;
        uint32_t no;
    } cases[] = {
        {"data.dat_1", true, "data.dat", 1},   {"a.tar.gz_12", true, "a.tar.gz", 12},
        {"x/y.bin_3", true, "x/y.bin", 3},     {"name_1", false, "", 0},
        {"file.my_settings", false, "", 0},    {"file.dat_0", false, "", 0},
        {"file._1", false, "", 0},             {"v1_2.dat", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stem;
        uint32_t no = 0;
        EXPECT_EQ(IsZipPartName(c.name, stem, no), c.part);
        if (c.part) {
            EXPECT_EQ(stem, c.stem);
            EXPECT_EQ(no, c.no);
        }
    }
}

TEST(Archive, IncompletePartsStayAsTheyAre)
{
    TempDir tmp;
    const std::string zip = tmp / "gap.zip";
    Craft(zip, true, {{"f.dat_1", "one"}, {"f.dat_3", "three"}, {"g.cfg_1", "whole"}});
    std::vector<std::string> lst;
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 3);
    EXPECT_EQ(lst, (std::vector<std::string>{"f.dat_1", "f.dat_3", "g.cfg"}));
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/f.dat"));
    EXPECT_EQ(Slurp(tmp.dir / "dst/f.dat_3"), "three");
    EXPECT_EQ(Slurp(tmp.dir / "dst/g.cfg"), "whole");
}

TEST(Archive, UnsafeEntriesAreRefusedAndNothingIsWritten)
{
    struct Case {
        const char* what;
        std::vector<TCraftEntry> entries;
        bool tarOnly = false; // the ZIP writer stores no hard links and no pipes
    };
    const std::vector<Case> cases = {
        {"dotdot", {{"ok.txt", "fine"}, {"../x", "evil"}}},
        {"dotdot_inner", {{"ok.txt", "fine"}, {"a/../../x", "evil"}}},
        {"absolute", {{"ok.txt", "fine"}, {"/tmp/mvarc_abs_x", "evil"}}},
        {"symlink", {{"ok.txt", "fine"}, {"link", "", AE_IFLNK, "/etc/passwd"}}},
        {"hardlink", {{"ok.txt", "fine"}, {"hard", "", AE_IFREG, "/etc/passwd", true}}, true},
        {"fifo", {{"ok.txt", "fine"}, {"pipe", "", AE_IFIFO}}, true},
        {"control_char", {{"ok.txt", "fine"}, {"a\nb", "x"}}},
    };
    for (bool zip : {true, false}) {
        for (const auto& c : cases) {
            if (zip && c.tarOnly) continue;
            SCOPED_TRACE(std::string(c.what) + (zip ? " zip" : " tgz"));
            TempDir tmp;
            const std::string arc = tmp / (zip ? "evil.zip" : "evil.tgz");
            Craft(arc, zip, c.entries);
            const std::string dst = tmp / "box/in/";
            std::vector<std::string> lst;
            if (zip) EXPECT_THROW(UnZipMyFile(arc, dst, lst), EArchiveError);
            else EXPECT_THROW(UnZipTarFile(arc, dst), EArchiveError);
            EXPECT_FALSE(fs::exists(tmp.dir / "box/in/ok.txt"));
            EXPECT_FALSE(fs::exists(tmp.dir / "box/x"));
            EXPECT_FALSE(fs::exists(tmp.dir / "x"));
            EXPECT_FALSE(fs::exists("/tmp/mvarc_abs_x"));
        }
    }
}

TEST(Archive, ExistingLinkInTargetIsNotFollowed)
{
    TempDir tmp;
    fs::create_directories(tmp.dir / "dst");
    fs::create_directories(tmp.dir / "outside");
    fs::create_symlink(tmp.dir / "outside", tmp.dir / "dst/sub");
    Spit(tmp.dir / "victim", "keep");
    fs::create_symlink(tmp.dir / "victim", tmp.dir / "dst/file.txt");
    const std::string zip = tmp / "a.zip";
    Craft(zip, true, {{"file.txt", "new"}});
    std::vector<std::string> lst;
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 1);
    EXPECT_EQ(Slurp(tmp.dir / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(tmp.dir / "dst/file.txt"));
    EXPECT_EQ(Slurp(tmp.dir / "dst/file.txt"), "new");

    // a linked folder inside the target is replaced by a real one, never written through
    Craft(zip, true, {{"sub/y.txt", "through the link"}});
    EXPECT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 1);
    EXPECT_FALSE(fs::exists(tmp.dir / "outside/y.txt"));
    EXPECT_FALSE(fs::is_symlink(tmp.dir / "dst/sub"));
    EXPECT_EQ(Slurp(tmp.dir / "dst/sub/y.txt"), "through the link");
}

TEST(Archive, SizeAndRatioCaps)
{
    TempDir tmp;
    const std::string zip = tmp / "bomb.zip";
    Craft(zip, true, {{"zeros.bin", std::string(2000000, '\0')}});
    std::vector<std::string> lst;
    TUnpackLimits lim;
    lim.RatioFloor = 100000;
    EXPECT_THROW(UnZipMyFile(zip, tmp / "d2", lst, lim), EArchiveError);
    EXPECT_FALSE(fs::exists(tmp.dir / "d2/zeros.bin"));
    lim = {};
    lim.MaxFileSize = 1000000;
    EXPECT_THROW(UnZipMyFile(zip, tmp / "d3", lst, lim), EArchiveError);
    lim = {};
    EXPECT_EQ(UnZipMyFile(zip, tmp / "d4", lst, lim), 1);

    const std::string gz = tmp / "bomb.gz";
    Spit(gz, Gzip(std::string(2000000, '\0')));
    lim.RatioFloor = 100000;
    EXPECT_THROW(UnZipGZFile(gz, tmp / "out.bin", lim), EArchiveError);
    EXPECT_FALSE(fs::exists(tmp.dir / "out.bin"));
}

TEST(Archive, GzipFilesAndStreams)
{
    TempDir tmp;
    const std::string text = RandomBytes(100000, 5);
    Spit(tmp.dir / "a.gz", Gzip(text) + Gzip("second member"));
    ASSERT_TRUE(UnZipGZFile(tmp / "a.gz", tmp / "a.out"));
    EXPECT_EQ(Slurp(tmp.dir / "a.out"), text + "second member");

    std::string out = "kept:";
    ASSERT_TRUE(UnZipGZFile(Gzip("hello") + "trailing junk", out));
    EXPECT_EQ(out, "kept:hello");

    const std::string gz = Gzip(text);
    std::string sink;
    EXPECT_THROW(UnZipGZFile(gz.substr(0, gz.size() / 2), sink), EArchiveError);
    EXPECT_THROW(UnZipGZFile(std::string("not gzip at all"), sink), EArchiveError);
    EXPECT_THROW(UnZipGZFile(std::string(), sink), EArchiveError);
}

TEST(Archive, TarGzUnpacksFilesAndFolders)
{
    TempDir tmp;
    const std::string tgz = tmp / "img.tgz";
    Craft(tgz, false,
          {{"./", "", AE_IFDIR}, {"./etc/", "", AE_IFDIR}, {"./etc/version.txt", "2.8.0\n"}, {"./empty/", "", AE_IFDIR},
           {"boot.bin", RandomBytes(5000, 6)}});
    ASSERT_TRUE(UnZipTarFile(tgz, tmp / "x/y/"));
    EXPECT_EQ(Slurp(tmp.dir / "x/y/etc/version.txt"), "2.8.0\n");
    EXPECT_TRUE(fs::is_directory(tmp.dir / "x/y/empty"));
    EXPECT_EQ(fs::file_size(tmp.dir / "x/y/boot.bin"), 5000u);

    Spit(tmp.dir / "bad.tgz", "garbage that is no archive");
    EXPECT_THROW(UnZipTarFile(tmp / "bad.tgz", tmp / "z/"), EArchiveError);
}

TEST(Archive, PathTextHelpers)
{
    EXPECT_EQ(LimitStr("abcdef", 4), "ab..");
    EXPECT_EQ(LimitStr("abcd", 4), "ab..");
    EXPECT_EQ(LimitStr("abc", 4), "abc");
    EXPECT_EQ(LimitStr("äöüß", 3), "ä..");
    EXPECT_EQ(CleanUpPath("/data/exp/2023:01 <A>|B?.pdf"), "/data/exp/2023-01 -A--B-.pdf");
    EXPECT_EQ(CleanUpPath("name*.txt"), "name-.txt");
    EXPECT_EQ(CleanUpPath("/data/.."), "/data/--");
    EXPECT_EQ(CleanUpPath("/d/" + std::string(300, 'x')).size(), 3u + 260u);
    EXPECT_EQ(CheckUNCPath("/mnt/share/a"), "/mnt/share/a");
}
