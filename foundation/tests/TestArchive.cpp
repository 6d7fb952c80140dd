/*
 * Checks that the ZIP, gzip and tar.gz functions pack and unpack files faithfully, and that
 * refused input leaves the disk as it was. Archives come either from ZipMyFiles or from the
 * helpers Craft, Gzip and ZipWithOverrun, which can write names, entry kinds and sizes that a
 * normal packer would not. Tests that touch files work below a TempDir of their own. The
 * table-driven test builds a case's archive and target folder, takes a snapshot with Tree, unpacks
 * under a TFifoGuard, and then checks either the refusal text and a second snapshot or the
 * unpacked files.
 */
#include "MvArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

// The fixed seed makes the content the same on every run, and random bytes hardly compress, so
// these files do not come near a ratio limit.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

bool UnzipTestPasses(const std::string& zip)
{
    // The path stands in single quotes for the shell, so it must not contain one itself. "-t"
    // checks the entries against their CRC without writing files; a machine without unzip also
    // gives a status other than 0, hence false.
    std::string cmd = "unzip -tq '" + zip + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Hand-made archives for the refusal cases.
struct TCraftEntry {
    std::string name;
    std::string data;
    // A hard link keeps AE_IFREG here, because its `link` and `hard` fields alone turn it into a
    // link.
    int type = AE_IFREG;
    std::string link = {}; // symlink target, or hard link source when `hard`
    bool hard = false;
};

// Returns void because ASSERT_EQ needs that. A failed open therefore ends only this helper, and
// the calling test goes on with its failure recorded.
void Craft(const std::string& fn, bool zip, const std::vector<TCraftEntry>& entries)
{
    archive* a = archive_write_new();
    // The two formats match the two readers under test: ZIP for UnZipMyFile, gzip-compressed tar
    // for UnZipTarFile.
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_ustar(a);
        archive_write_add_filter_gzip(a);
    }
    ASSERT_EQ(archive_write_open_filename(a, fn.c_str()), ARCHIVE_OK);
    for (const auto& c : entries) {
        archive_entry* e = archive_entry_new();
        // The name goes in as given, without the reduction to a bare file name that ZipMyFiles
        // does, so "../x" or "." can reach the reader.
        archive_entry_set_pathname(e, c.name.c_str());
        archive_entry_set_filetype(e, static_cast<mode_t>(c.type));
        archive_entry_set_perm(e, 0644);
        if (!c.link.empty()) {
            if (c.hard) archive_entry_set_hardlink(e, c.link.c_str());
            else archive_entry_set_symlink(e, c.link.c_str());
        }
        // The size has to be known before the header is written, since a tar header carries it in
        // front of the data.
        archive_entry_set_size(e, static_cast<la_int64_t>(c.data.size()));
        archive_write_header(a, e);
        if (!c.data.empty()) archive_write_data(a, c.data.data(), c.data.size());
        archive_entry_free(e);
    }
    // Closing writes the end of the archive, for a ZIP the central directory, so the file is
    // complete only after this.
    archive_write_close(a);
    archive_write_free(a);
}

std::string Gzip(const std::string& data)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the worst case, so the single deflate call with Z_FINISH below can take all
    // input and needs no loop. The unused end is cut off afterwards by total_out.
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
    mv::test::WriteFile(tmp.dir / "src/a.txt", "alpha\n");
    mv::test::WriteFile(tmp.dir / "src/sub/b.bin", RandomBytes(300000, 1));
    mv::test::WriteFile(tmp.dir / "src/empty.dat", "");
    const std::string zip = tmp / "out.zip";
    // A file already at the target must be replaced, not extended; the unzip test below would meet
    // the old text otherwise.
    mv::test::WriteFile(zip, "old content is replaced");
    // "empty.dat" has no bytes and "missing.txt" does not exist. Neither makes the call fail, and
    // neither appears in the listing below.
    std::vector<std::string> src{tmp / "src/a.txt", tmp / "src/sub/b.bin", tmp / "src/empty.dat", tmp / "src/missing.txt"};
    ASSERT_EQ(ZipMyFiles(zip, src), zip);
    EXPECT_TRUE(UnzipTestPasses(zip));

    // The "stale" element shows that the function clears the list it is given before filling it.
    std::vector<std::string> names{"stale"};
    GetZipFileNames(zip, names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin"}));

    std::vector<std::string> lst{"stale"};
    // The result is the number of files unpacked. The folder "dst" does not exist yet, so the call
    // has to create it.
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst/", lst), 2);
    EXPECT_EQ(lst, (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(Slurp(tmp.dir / "dst/a.txt"), "alpha\n");
    EXPECT_EQ(Slurp(tmp.dir / "dst/b.bin"), Slurp(tmp.dir / "src/sub/b.bin"));
}

TEST(Archive, NonAsciiNamesRoundTrip)
{
    TempDir tmp;
    mv::test::WriteFile(tmp.dir / "Messwerte_Grüße_ä.csv", "1;2\n");
    const std::string zip = tmp / "u.zip";
    ASSERT_EQ(ZipMyFiles(zip, {tmp / "Messwerte_Grüße_ä.csv"}), zip);
    EXPECT_TRUE(UnzipTestPasses(zip));
    std::vector<std::string> names;
    GetZipFileNames(zip, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Messwerte_Grüße_ä.csv"}));
    std::vector<std::string> lst;
    // The target folder is given without a closing slash here, unlike in the test above; both
    // forms must work.
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 1);
    EXPECT_EQ(lst, names);
    EXPECT_EQ(Slurp(tmp.dir / "dst/Messwerte_Grüße_ä.csv"), "1;2\n");
}

TEST(Archive, MissingFoldersAndArchives)
{
    TempDir tmp;
    mv::test::WriteFile(tmp.dir / "a.txt", "x");
    // A missing target folder is reported by an empty string and is not created on the way.
    EXPECT_EQ(ZipMyFiles(tmp / "nofolder/out.zip", {tmp / "a.txt"}), "");
    EXPECT_FALSE(fs::exists(tmp.dir / "nofolder"));
    std::vector<std::string> lst{"stale"};
    // -1 tells a missing archive from one that merely holds no files, and the list is cleared even
    // then.
    EXPECT_EQ(UnZipMyFile(tmp / "none.zip", tmp / "dst/", lst), -1);
    EXPECT_TRUE(lst.empty());
    std::vector<std::string> names{"stale"};
    GetZipFileNames(tmp / "none.zip", names);
    EXPECT_TRUE(names.empty());
    // A missing gzip or tar file gives false, whereas one that exists but cannot be read as an
    // archive throws EArchiveError, as later tests show.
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
    // At 1000 bytes a part this gives three parts of 1000, 1000 and 500 bytes.
    const std::string other = RandomBytes(2500, 3);
    const std::string exact = RandomBytes(1000, 4);
    mv::test::WriteFile(tmp.dir / "src/data.dat", big);
    mv::test::WriteFile(tmp.dir / "src/v1.2_x.bin", other); // point and "_" in the stem
    mv::test::WriteFile(tmp.dir / "src/exact.dat", exact);  // exactly one part size: stored whole
    mv::test::WriteFile(tmp.dir / "src/noext", other);      // no extension: parts are not joined
    const std::string zip = tmp / "split.zip";
    // The last argument is the part size in bytes. Only files larger than it are split.
    ASSERT_EQ(ZipMyFiles(zip, {tmp / "src/data.dat", tmp / "src/v1.2_x.bin", tmp / "src/exact.dat", tmp / "src/noext"}, 1000),
              zip);
    EXPECT_TRUE(UnzipTestPasses(zip));

    std::vector<std::string> names;
    GetZipFileNames(zip, names);
    // Parts per file in the order of the sources: 13, 3, 1 and 3. So index 13 is the first part of
    // the second file, 13 + 3 = 16 is "exact.dat" and 17 starts "noext".
    ASSERT_EQ(names.size(), 13u + 3u + 1u + 3u);
    EXPECT_EQ(names[0], "data.dat_1");
    EXPECT_EQ(names[12], "data.dat_13");
    EXPECT_EQ(names[13], "v1.2_x.bin_1");
    EXPECT_EQ(names[16], "exact.dat");
    EXPECT_EQ(names[17], "noext_1");
    // no part files were left beside the archive
    EXPECT_FALSE(fs::exists(tmp.dir / "data.dat_1"));

    std::vector<std::string> lst;
    // Joined parts count as one file: "exact.dat", three loose "noext" parts, "data.dat" and
    // "v1.2_x.bin" make 6.
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst/", lst), 6);
    // Files left as they are come first, in archive order; the joined ones follow.
    EXPECT_EQ(lst, (std::vector<std::string>{"exact.dat", "noext_1", "noext_2", "noext_3", "data.dat", "v1.2_x.bin"}));
    EXPECT_EQ(Slurp(tmp.dir / "dst/data.dat"), big);
    EXPECT_EQ(Slurp(tmp.dir / "dst/v1.2_x.bin"), other);
    EXPECT_EQ(Slurp(tmp.dir / "dst/exact.dat"), exact);
    // The parts of a joined file must not remain beside it, while those of "noext" must.
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/data.dat_1"));
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/data.dat_13"));
    EXPECT_TRUE(fs::exists(tmp.dir / "dst/noext_2"));
}

TEST(Archive, PartNames)
{
    // A part name is a stem with an extension, then "_" and a number from 1 up. "name_1" and
    // "file._1" have no extension, "my_settings" does not end in a number, "file.dat_0" counts
    // from 0, and in "v1_2.dat" the underscore stands before the point.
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
        // For a name that is no part, `stem` and `no` are left unchecked, so callers should not
        // read them after false.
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
    // Part 2 of "f.dat" is absent, so parts 1 and 3 cannot be joined. "g.cfg_1" is a complete
    // sequence of one part and simply loses its suffix.
    Craft(zip, true, {{"f.dat_1", "one"}, {"f.dat_3", "three"}, {"g.cfg_1", "whole"}});
    std::vector<std::string> lst;
    // Two loose parts and one joined file make 3.
    ASSERT_EQ(UnZipMyFile(zip, tmp / "dst", lst), 3);
    EXPECT_EQ(lst, (std::vector<std::string>{"f.dat_1", "f.dat_3", "g.cfg"}));
    EXPECT_FALSE(fs::exists(tmp.dir / "dst/f.dat"));
    EXPECT_EQ(Slurp(tmp.dir / "dst/f.dat_3"), "three");
    EXPECT_EQ(Slurp(tmp.dir / "dst/g.cfg"), "whole");
}

namespace {

// Every entry below `root`: its kind and content (a link's target), to show that a call left a
// tree as it was.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> t;
    // The error code keeps the walk from throwing: a root that does not exist gives an empty map.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        // symlink_status looks at the link itself, so a link is recorded as a link and not as
        // whatever it points to.
        const auto st = fs::symlink_status(p);
        std::string v;
        // The kinds are sorted out before Slurp because opening a pipe for reading would block
        // until somebody writes to it.
        if (fs::is_symlink(st)) v = "link:" + fs::read_symlink(p).string();
        else if (fs::is_directory(st)) v = "dir";
        else if (fs::is_fifo(st)) v = "fifo";
        else v = "file:" + Slurp(p);
        t[fs::relative(p, root).string()] = v;
    }
    return t;
}

// Opens the pipe for reading once `seconds` pass, so that a call that opened it for writing
// fails its test instead of hanging it.
class TFifoGuard {
public:
    TFifoGuard(fs::path fifo, int seconds) : FFifo(std::move(fifo))
    {
        // The thread starts in the constructor's body, after all members are initialised, because
        // it uses the lock, the condition variable and the flags at once.
        FThread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> l(FLock);
            // Waiting gives up the lock, so Fired and the destructor can get in. A true result
            // means that the guard was ended in time, and the pipe is never touched.
            if (FCv.wait_for(l, std::chrono::seconds(seconds), [this] { return FDone; })) return;
            FFired = true;
            // O_NONBLOCK lets this open return at once without a writer. Having a reader then
            // releases a call that is stuck opening the pipe for writing.
            FFd = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK);
        });
    }
    ~TFifoGuard()
    {
        {
            // FDone is set under the lock, otherwise the thread could test it, miss the
            // notification and sleep for the full time.
            std::lock_guard<std::mutex> l(FLock);
            FDone = true;
        }
        FCv.notify_all();
        // FFd is written by the thread, so it may be read only after the join. Closing it earlier
        // could also take the reader away from a writer still at work.
        FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    bool Fired()
    {
        // The thread may still be running when a test asks, so the flag is read under the lock
        // that guards its writing.
        std::lock_guard<std::mutex> l(FLock);
        return FFired;
    }

private:
    fs::path FFifo;
    std::mutex FLock;
    std::condition_variable FCv;
    bool FDone = false, FFired = false;
    // -1 means that no descriptor was opened, so there is nothing to close.
    int FFd = -1;
    std::thread FThread;
};

// Appends the lowest `bytes` bytes of `v`, lowest first: 0x04034b50 with 4 becomes 50 4B 03 04,
// the "PK" mark of a ZIP entry. `bytes` may be at most 4, as a larger shift is undefined for 32
// bits.
void PutLE(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP with "ok.txt" and "b.txt", whose Deflate data give 1000 bytes where both headers
// declare 5.
std::string ZipWithOverrun()
{
    struct E {
        std::string name, data, packed;
        uint16_t method;
        // The unpacked size that both headers state, kept apart from `data` so that the two can
        // disagree.
        uint32_t declared;
    };
    const std::string big(1000, 'z');
    std::string packed(2000, '\0');
    z_stream zs{};
    // Negative window bits give bare Deflate data without a zlib header or checksum, which is the
    // form a ZIP entry holds.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(big.data()));
    zs.avail_in = static_cast<uInt>(big.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    // "ok.txt" is stored (method 0) with its true size 3. "b.txt" is deflated (method 8) and
    // states 5 bytes for 1000. The sound entry comes first so that something can already be
    // unpacked when the second one is refused.
    const std::vector<E> entries = {{"ok.txt", "new", "new", 0, 3}, {"b.txt", big, packed, 8, 5}};
    std::string zip, central;
    for (const auto& e : entries) {
        // The CRC covers the real data, all 1000 bytes for "b.txt", so the size is the only thing
        // that does not match.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                         static_cast<uInt>(e.data.size())));
        // Taken before the local header is appended, because the central directory must point to
        // the start of that header.
        const auto offset = static_cast<uint32_t>(zip.size());
        PutLE(zip, 0x04034b50, 4);
        // Version 2.0, flags, method, time and date. 0x21 is the DOS date 1980-01-01: year 0,
        // month 1 shifted by 5 bits (32), plus day 1.
        for (uint32_t v : {20u, 0u, uint32_t(e.method), 0u, 0x21u}) PutLE(zip, v, 2);
        PutLE(zip, crc, 4);
        PutLE(zip, static_cast<uint32_t>(e.packed.size()), 4);
        PutLE(zip, e.declared, 4);
        PutLE(zip, static_cast<uint32_t>(e.name.size()), 2);
        PutLE(zip, 0, 2);
        zip += e.name + e.packed;
        PutLE(central, 0x02014b50, 4);
        // The central record has one field more in front, the version that made the file, hence 20
        // twice.
        for (uint32_t v : {20u, 20u, 0u, uint32_t(e.method), 0u, 0x21u}) PutLE(central, v, 2);
        PutLE(central, crc, 4);
        PutLE(central, static_cast<uint32_t>(e.packed.size()), 4);
        PutLE(central, e.declared, 4);
        PutLE(central, static_cast<uint32_t>(e.name.size()), 2);
        // Extra field length, comment length, disk number and internal attributes, all zero; the
        // four bytes after them are the external attributes.
        for (int k = 0; k < 4; ++k) PutLE(central, 0, 2);
        PutLE(central, 0, 4);
        PutLE(central, offset, 4);
        central += e.name;
    }
    // The directory follows all entries, so its offset is the length of the entries alone and must
    // be taken before `central` is appended.
    const auto cdOffset = static_cast<uint32_t>(zip.size());
    zip += central;
    PutLE(zip, 0x06054b50, 4);
    // Two disk numbers, then the entry count for this disk and in total. The 2 is fixed and must
    // follow `entries` if that list changes.
    for (uint32_t v : {0u, 0u, 2u, 2u}) PutLE(zip, v, 2);
    PutLE(zip, static_cast<uint32_t>(central.size()), 4);
    PutLE(zip, cdOffset, 4);
    PutLE(zip, 0, 2);
    return zip;
}

struct THostile {
    // Besides labelling failures, the name decides which path the pipe guard watches: a name
    // beginning with "join" means "x.bin", others "file.txt".
    const char* what;
    // Chooses both the reader and, by agreement with `build`, the format: true for UnZipMyFile,
    // false for UnZipTarFile.
    bool zip;
    std::function<void(const fs::path& tmp)> build; // writes the archive tmp/"a.arc" and the folder's state
    const char* refusal;                            // part of the message; nullptr: unpacked
    TUnpackLimits lim = {};
    // Runs only for cases without a refusal, after unpacking.
    std::function<void(const fs::path& tmp)> check = {};
};

std::function<void(const fs::path&)> Entries(bool zip, std::vector<TCraftEntry> e)
{
    // Both values are captured by copy because the function runs later, from the table, when the
    // arguments are gone.
    return [zip, e](const fs::path& tmp) { Craft(tmp / "a.arc", zip, e); };
}

// Sets two limits and leaves the rest at their defaults, so a case meets only the limit it is
// about.
TUnpackLimits Limits(uint64_t total, uint64_t ratioFloor)
{
    TUnpackLimits l;
    l.MaxTotalSize = total;
    l.RatioFloor = ratioFloor;
    return l;
}

} // namespace

// Archives and target folders as an attacker would make them. A refused archive leaves the
// whole test folder (target and outside) as it was; what stands in the target folder is never
// followed or opened.
TEST(Archive, HostileInputs)
{
    const std::string parts1 = "first part|", parts2 = "second part";
    // Two parts numbered without a gap, so UnZipMyFile joins them into "x.bin"; the cases differ
    // in what already stands under that name.
    auto partsInto = [&](bool zip) { return std::vector<TCraftEntry>{{"x.bin_1", parts1}, {"x.bin_2", parts2}}; };
    const std::vector<THostile> cases = {
        // names
        {"dot_into_missing_folder", true, Entries(true, {{".", "evil"}}), "names a folder, not a file"},
        {"dot_slash_dot", true, Entries(true, {{"./.", "evil"}}), "names a folder, not a file"},
        {"tgz_regular_dot", false, Entries(false, {{".", "evil"}}), "names a folder, not a file"},
        {"subfolder_dot",
         true,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in/a");
             // The file inside lets the snapshot show that the folder "a" was neither replaced nor
             // emptied.
             mv::test::WriteFile(tmp / "box/in/a/keep", "kept");
             Craft(tmp / "a.arc", true, {{"ok.txt", "fine"}, {"a/.", "evil"}});
         },
         "names a folder, not a file"},
        {"dotdot", true, Entries(true, {{"ok.txt", "fine"}, {"../x", "evil"}}), "leads outside the folder"},
        {"dotdot_inner", false, Entries(false, {{"ok.txt", "fine"}, {"a/../../x", "evil"}}), "leads outside the folder"},
        {"absolute", true, Entries(true, {{"ok.txt", "fine"}, {"/tmp/mvarc_abs_x", "evil"}}), "leads outside the folder"},
        {"line_feed", true, Entries(true, {{"ok.txt", "fine"}, {"a\nb", "x"}}), "control character U+000A in its name): a\\x0Ab"},
        {"c1_next_line", true, Entries(true, {{"a\xC2\x85" "b", "x"}}), "control character U+0085"},
        {"c1_csi", false, Entries(false, {{"a\xC2\x9B" "b", "x"}}), "control character U+009B"},
        {"line_separator", true, Entries(true, {{"a\xE2\x80\xA8" "b", "x"}}), "control character U+2028 in its name): a\\u2028b"},
        {"paragraph_separator", false, Entries(false, {{"a\xE2\x80\xA9" "b", "x"}}), "control character U+2029"},
        {"file_and_folder", true, Entries(true, {{"a", "file"}, {"a/b", "under it"}}), "a file and a folder of the same name"},
        // kinds
        {"symlink", true, Entries(true, {{"ok.txt", "fine"}, {"link", "", AE_IFLNK, "/etc/passwd"}}), "not a regular file"},
        {"hardlink", false, Entries(false, {{"ok.txt", "fine"}, {"hard", "", AE_IFREG, "/etc/passwd", true}}), "not a regular file"},
        {"fifo_entry", false, Entries(false, {{"ok.txt", "fine"}, {"pipe", "", AE_IFIFO}}), "not a regular file"},
        // sizes: declared ones refuse before a byte is written, streamed ones undo what was written
        {"zip_total_of_20_entries",
         true,
         [](const fs::path& tmp) {
             std::vector<TCraftEntry> e;
             // Twenty files of 100000 bytes make 2000000, twice the allowed total, while each one
             // alone stays far below it. Random content keeps the ratio near one, so it is the sum
             // that refuses.
             for (int i = 0; i < 20; ++i) e.push_back({fmt::format("f{:02}.bin", i), RandomBytes(100000, 10 + i)});
             Craft(tmp / "a.arc", true, e);
         },
         "unpacked size above 1000000 bytes", Limits(1000000, 256ull << 20)},
        {"tgz_bomb", false, Entries(false, {{"ok.txt", "fine"}, {"zeros.bin", std::string(3000000, '\0')}}),
         "out of proportion", Limits(64ull << 30, 100000)},
        {"too_many_entries",
         true,
         Entries(true, {{"a", "1"}, {"b", "2"}, {"c", "3"}}),
         "more than 2 entries",
         [] {
             TUnpackLimits l;
             // Three entries against a limit of two.
             l.MaxEntries = 2;
             return l;
         }()},
        {"data_past_declared_size",
         true,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             // The archive's first entry is also "ok.txt", with the content "new". The refusal
             // comes from "b.txt", and the snapshot then demands that "old" is still in place.
             mv::test::WriteFile(tmp / "box/in/ok.txt", "old");
             mv::test::WriteFile(tmp / "a.arc", ZipWithOverrun());
         },
         "do not match the declared size of 5 bytes"},
        // what stands in the target folder
        {"linked_subfolder",
         true,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             fs::create_directories(tmp / "outside");
             // Unpacking "sub/y.txt" through this link would write to "outside", which the
             // snapshot covers too.
             fs::create_directory_symlink(tmp / "outside", tmp / "box/in/sub");
             Craft(tmp / "a.arc", true, {{"sub/y.txt", "through the link"}});
         },
         "a file or link stands where its folder belongs"},
        {"folder_where_file_goes",
         false,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in/f.txt");
             Craft(tmp / "a.arc", false, {{"ok.txt", "fine"}, {"f.txt", "x"}});
         },
         "a folder of that name exists"},
        {"join_over_symlink",
         true,
         [&](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             mv::test::WriteFile(tmp / "victim", "keep");
             // Writing through this link would change "victim"; the joined file has to take the
             // link's place instead.
             fs::create_symlink(tmp / "victim", tmp / "box/in/x.bin");
             Craft(tmp / "a.arc", true, partsInto(true));
         },
         nullptr, {},
         [&](const fs::path& tmp) {
             EXPECT_EQ(Slurp(tmp / "victim"), "keep");
             EXPECT_FALSE(fs::is_symlink(tmp / "box/in/x.bin"));
             EXPECT_EQ(Slurp(tmp / "box/in/x.bin"), parts1 + parts2);
         }},
        {"join_over_hard_link",
         true,
         [&](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             mv::test::WriteFile(tmp / "victim", "keep");
             // Both names share one file, so writing into the existing "x.bin" would alter
             // "victim" although no link is followed. Only a new file put under the name keeps
             // them apart.
             fs::create_hard_link(tmp / "victim", tmp / "box/in/x.bin");
             Craft(tmp / "a.arc", true, partsInto(true));
         },
         nullptr, {},
         [&](const fs::path& tmp) {
             EXPECT_EQ(Slurp(tmp / "victim"), "keep");
             EXPECT_EQ(Slurp(tmp / "box/in/x.bin"), parts1 + parts2);
         }},
        {"join_over_fifo",
         true,
         [&](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             // Nobody reads this pipe, so opening it for writing would block until the guard steps
             // in.
             ASSERT_EQ(mkfifo((tmp / "box/in/x.bin").c_str(), 0644), 0);
             Craft(tmp / "a.arc", true, partsInto(true));
         },
         nullptr, {},
         [&](const fs::path& tmp) { EXPECT_EQ(Slurp(tmp / "box/in/x.bin"), parts1 + parts2); }},
        {"file_over_symlink",
         false,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             mv::test::WriteFile(tmp / "victim", "keep");
             // The same demand as for joined parts, here for a single file written by the tar
             // reader.
             fs::create_symlink(tmp / "victim", tmp / "box/in/file.txt");
             Craft(tmp / "a.arc", false, {{"file.txt", "new"}});
         },
         nullptr, {},
         [](const fs::path& tmp) {
             EXPECT_EQ(Slurp(tmp / "victim"), "keep");
             EXPECT_EQ(Slurp(tmp / "box/in/file.txt"), "new");
         }},
        {"file_over_fifo",
         false,
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "box/in");
             ASSERT_EQ(mkfifo((tmp / "box/in/file.txt").c_str(), 0644), 0);
             Craft(tmp / "a.arc", false, {{"file.txt", "new"}});
         },
         nullptr, {},
         [](const fs::path& tmp) { EXPECT_EQ(Slurp(tmp / "box/in/file.txt"), "new"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        // Has to run before the snapshot, which thereby includes the archive itself and the
        // prepared folder.
        c.build(tmp.dir);
        const auto before = Tree(tmp.dir);
        const fs::path fifo = tmp.dir / "box/in" / (std::string(c.what).find("join") == 0 ? "x.bin" : "file.txt");
        // The guard fires after 20 seconds whether or not a pipe stands at the path, so each case
        // must finish within that time.
        TFifoGuard guard(fifo, 20);
        std::string message;
        std::vector<std::string> lst;
        // An empty `message` afterwards stands for "not refused". Only EArchiveError counts as a
        // refusal; a different exception fails the test.
        try {
            if (c.zip) UnZipMyFile(tmp / "a.arc", tmp / "box/in/", lst, c.lim);
            else UnZipTarFile(tmp / "a.arc", tmp / "box/in/", c.lim);
        } catch (const EArchiveError& e) {
            message = e.what();
        }
        EXPECT_FALSE(guard.Fired()) << "a pipe in the target folder was opened";
        if (c.refusal) {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            // Covers the whole test folder, so files written beside the target or folders created
            // for a refused archive show up as well.
            EXPECT_EQ(Tree(tmp.dir), before);
            // The "absolute" case aims outside the test folder, where the snapshot cannot see it.
            EXPECT_FALSE(fs::exists("/tmp/mvarc_abs_x"));
        } else {
            EXPECT_EQ(message, "");
            if (c.check) c.check(tmp.dir);
            // nothing but the unpacked files is left behind
            for (const auto& [name, kind] : Tree(tmp.dir / "box/in")) EXPECT_EQ(name.find(".mv"), std::string::npos) << name;
        }
    }
}

// The gzip routines: the output file is replaced by name, never opened, and left as it was when
// the data are refused; the in-memory form stops at its cap.
TEST(Archive, HostileGzip)
{
    TempDir tmp;
    const std::string text = "unpacked";
    mv::test::WriteFile(tmp.dir / "a.gz", Gzip(text));
    mv::test::WriteFile(tmp.dir / "bomb.gz", Gzip(std::string(3000000, '\0')));
    mv::test::WriteFile(tmp.dir / "victim", "keep");

    fs::create_symlink(tmp.dir / "victim", tmp.dir / "link.out");
    // The link gives way to a regular file: its former target keeps its text and the name now
    // holds the unpacked data.
    ASSERT_TRUE(UnZipGZFile(tmp / "a.gz", tmp / "link.out"));
    EXPECT_EQ(Slurp(tmp.dir / "victim"), "keep");
    EXPECT_EQ(Slurp(tmp.dir / "link.out"), text);

    ASSERT_EQ(mkfifo((tmp.dir / "pipe.out").c_str(), 0644), 0);
    {
        TFifoGuard guard(tmp.dir / "pipe.out", 20);
        ASSERT_TRUE(UnZipGZFile(tmp / "a.gz", tmp / "pipe.out"));
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(Slurp(tmp.dir / "pipe.out"), text);

    // strings that are not const are file names here, not memory streams
    std::string in = tmp / "a.gz", out = tmp / "plain.out";
    ASSERT_TRUE(UnZipGZFile(in, out));
    // Still the path, so the call did not use the string as its output.
    EXPECT_EQ(out, tmp / "plain.out");
    EXPECT_EQ(Slurp(out), text);

    mv::test::WriteFile(tmp.dir / "old.out", "old");
    TUnpackLimits lim;
    // 3000000 zero bytes pack to a few thousand, far out of proportion once the output passes this
    // lowered floor.
    lim.RatioFloor = 100000;
    const auto before = Tree(tmp.dir);
    EXPECT_THROW(UnZipGZFile(tmp / "bomb.gz", tmp / "old.out", lim), EArchiveError);
    // Neither "new" nor "new/folder" exists, so the equal snapshot below shows that no folders
    // stay behind after the refusal.
    EXPECT_THROW(UnZipGZFile(tmp / "bomb.gz", tmp / "new/folder/x.out", lim), EArchiveError);
    EXPECT_EQ(Tree(tmp.dir), before);

    lim = {};
    lim.MaxMemorySize = 1000000;
    std::string mem = "kept";
    mem.reserve(100);
    try {
        UnZipGZStream(Gzip(std::string(3000000, '\0')), mem, lim);
        // Reached only if the call did not throw.
        ADD_FAILURE() << "not refused";
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 1000000 bytes"), std::string::npos) << e.what();
    }
    // A refused stream must leave the caller's string as it was, without a part of the output.
    EXPECT_EQ(mem, "kept");
    mem.clear();
    lim.MaxMemorySize = 3000000; // exactly at the cap is fine
    EXPECT_TRUE(UnZipGZStream(Gzip(std::string(3000000, '\0')), mem, lim));
    EXPECT_EQ(mem.size(), 3000000u);
}

TEST(Archive, SizeAndRatioCaps)
{
    TempDir tmp;
    const std::string zip = tmp / "bomb.zip";
    Craft(zip, true, {{"zeros.bin", std::string(2000000, '\0')}});
    std::vector<std::string> lst;
    TUnpackLimits lim;
    // Lowers only the floor of the ratio check. With the default limits the same archive unpacks,
    // as the "d4" call shows.
    lim.RatioFloor = 100000;
    EXPECT_THROW(UnZipMyFile(zip, tmp / "d2", lst, lim), EArchiveError);
    EXPECT_FALSE(fs::exists(tmp.dir / "d2/zeros.bin"));
    // Reset first, so that the size of a single file, 2000000 against 1000000, is the only reason
    // to refuse.
    lim = {};
    lim.MaxFileSize = 1000000;
    EXPECT_THROW(UnZipMyFile(zip, tmp / "d3", lst, lim), EArchiveError);
    lim = {};
    EXPECT_EQ(UnZipMyFile(zip, tmp / "d4", lst, lim), 1);

    const std::string gz = tmp / "bomb.gz";
    mv::test::WriteFile(gz, Gzip(std::string(2000000, '\0')));
    lim.RatioFloor = 100000;
    EXPECT_THROW(UnZipGZFile(gz, tmp / "out.bin", lim), EArchiveError);
    EXPECT_FALSE(fs::exists(tmp.dir / "out.bin"));
}

TEST(Archive, GzipFilesAndStreams)
{
    TempDir tmp;
    const std::string text = RandomBytes(100000, 5);
    // Two gzip members in a row form one valid file, and the output is their contents joined.
    mv::test::WriteFile(tmp.dir / "a.gz", Gzip(text) + Gzip("second member"));
    ASSERT_TRUE(UnZipGZFile(tmp / "a.gz", tmp / "a.out"));
    EXPECT_EQ(Slurp(tmp.dir / "a.out"), text + "second member");

    std::string out = "kept:";
    // Output is appended to what the string holds, and bytes after a complete member that do not
    // begin another are ignored.
    ASSERT_TRUE(UnZipGZStream(Gzip("hello") + "trailing junk", out));
    EXPECT_EQ(out, "kept:hello");

    const std::string gz = Gzip(text);
    std::string sink;
    // Data that end early, are no gzip or are empty all throw; none of them counts as an empty
    // result.
    EXPECT_THROW(UnZipGZStream(gz.substr(0, gz.size() / 2), sink), EArchiveError);
    EXPECT_THROW(UnZipGZStream(std::string("not gzip at all"), sink), EArchiveError);
    EXPECT_THROW(UnZipGZStream(std::string(), sink), EArchiveError);
}

TEST(Archive, TarGzUnpacksFilesAndFolders)
{
    TempDir tmp;
    const std::string tgz = tmp / "img.tgz";
    // Covers names with and without a leading "./", and a folder without files, which exists
    // afterwards only if folder entries are unpacked too.
    Craft(tgz, false,
          {{"./", "", AE_IFDIR}, {"./etc/", "", AE_IFDIR}, {"./etc/version.txt", "2.8.0\n"}, {"./empty/", "", AE_IFDIR},
           {"boot.bin", RandomBytes(5000, 6)}});
    // Neither "x" nor "x/y" exists beforehand, so both levels have to be created.
    ASSERT_TRUE(UnZipTarFile(tgz, tmp / "x/y/"));
    EXPECT_EQ(Slurp(tmp.dir / "x/y/etc/version.txt"), "2.8.0\n");
    EXPECT_TRUE(fs::is_directory(tmp.dir / "x/y/empty"));
    EXPECT_EQ(fs::file_size(tmp.dir / "x/y/boot.bin"), 5000u);

    mv::test::WriteFile(tmp.dir / "bad.tgz", "garbage that is no archive");
    EXPECT_THROW(UnZipTarFile(tmp / "bad.tgz", tmp / "z/"), EArchiveError);
}

TEST(Archive, PathTextHelpers)
{
    EXPECT_EQ(LimitStr("abcdef", 4), "ab..");
    // A text of exactly the limit is already shortened; only shorter ones stay whole.
    EXPECT_EQ(LimitStr("abcd", 4), "ab..");
    EXPECT_EQ(LimitStr("abc", 4), "abc");
    // The limit counts characters, not bytes: one two-byte letter and two points make 3.
    EXPECT_EQ(LimitStr("äöüß", 3), "ä..");
    // Each forbidden character becomes one "-", so ">|" gives "--"; the slashes between folders
    // stay.
    EXPECT_EQ(CleanUpPath("/data/exp/2023:01 <A>|B?.pdf"), "/data/exp/2023-01 -A--B-.pdf");
    EXPECT_EQ(CleanUpPath("name*.txt"), "name-.txt");
    EXPECT_EQ(CleanUpPath("/data/.."), "/data/--");
    // The three characters of "/d/" are kept and the name of 300 is cut to 260.
    EXPECT_EQ(CleanUpPath("/d/" + std::string(300, 'x')).size(), 3u + 260u);
    EXPECT_EQ(CheckUNCPath("/mnt/share/a"), "/mnt/share/a");
}
