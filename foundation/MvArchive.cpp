/*
 * Packs files into zip and tar archives and unpacks zip, gzip and tar.gz data with libarchive and
 * zlib, holding unpacked output to the caps in TUnpackLimits. Unpacking a zip or tar.gz takes two
 * passes: ScanEntries judges the entries without writing, then ExtractEntries reads the archive
 * again, repeats the name and type checks and counts the real bytes with TSizeGuard. Gunzip uses
 * the same guard for plain gzip data. ZipMyFiles cuts big files into numbered parts, which
 * UnZipMyFile joins again. Failures inside an archive surface as EArchiveError, while a missing
 * archive is reported through the return value or an empty list.
 */
#include "MvArchive.h"

#include <archive.h>
#include <clocale>
#include <locale.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

namespace mv {

namespace fs = std::filesystem;

namespace {

struct TArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
// Freeing a writer that is still open also closes it, so the handle must be released before its
// output file is deleted.
struct TArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
// For entries created here with archive_entry_new. The entry a reader hands out belongs to that
// reader and must not be freed.
struct TEntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using TReadPtr = std::unique_ptr<archive, TArchiveReadFree>;
using TWritePtr = std::unique_ptr<archive, TArchiveWriteFree>;
using TEntryPtr = std::unique_ptr<archive_entry, TEntryFree>;

// Entry names are UTF-8 in our archives and on disk. libarchive converts them to the character
// set of the current locale, which is plain ASCII in the "C" locale; the archive routines run
// with a UTF-8 character set for their own thread only, the process locale stays as it is.
class TUtf8Names {
public:
    TUtf8Names()
    {
        // Built once on first use and shared by the threads from then on. The second name is tried
        // where the first is not installed; with neither, the thread keeps its locale.
        static const locale_t utf8 = [] {
            locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
            if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
            return l;
        }();
        // The call returns the locale that was active before, and the destructor puts it back.
        // Nested objects therefore unwind correctly, provided they end on the thread that created
        // them.
        if (utf8) FPrev = uselocale(utf8);
    }
    ~TUtf8Names()
    {
        if (FPrev) uselocale(FPrev);
    }
    // A copy would restore the previous locale a second time, possibly too early.
    TUtf8Names(const TUtf8Names&) = delete;
    TUtf8Names& operator=(const TUtf8Names&) = delete;

private:
    locale_t FPrev = static_cast<locale_t>(0);
};

[[noreturn]] void Fail(archive* a, const std::string& what)
{
    // The text belongs to the archive handle, so it is copied into the exception before unwinding
    // frees the handle. Without a text, the message is `what` alone.
    const char* msg = a ? archive_error_string(a) : nullptr;
    throw EArchiveError(msg ? what + ": " + msg : what);
}

std::string BareName(const std::string& fn)
{
    size_t p = fn.find_last_of('/');
    return p == std::string::npos ? fn : fn.substr(p + 1);
}

// The entry's name as UTF-8 (raw bytes when the archive gives no conversion).
std::string EntryName(archive_entry* e)
{
    if (const char* u = archive_entry_pathname_utf8(e)) return u;
    if (const char* p = archive_entry_pathname(e)) return p;
    return {};
}

// An entry name may only lead below the target folder: not empty, not absolute, no ".."
// component, no control character.
bool EntryNameIsSafe(const std::string& name)
{
    if (name.empty() || name[0] == '/') return false;
    // Read as unsigned, the bytes of UTF-8 characters above 0x7F are not mistaken for negative
    // values below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    size_t b = 0;
    // Compares whole components between slashes: "a/../b" is refused at its second component,
    // while "a..b" passes. The loop also runs for b equal to the size, where it sees the empty
    // piece after a trailing slash.
    while (b <= name.size()) {
        size_t e = name.find('/', b);
        if (e == std::string::npos) e = name.size();
        if (name.compare(b, e - b, "..") == 0) return false;
        b = e + 1;
    }
    return true;
}

enum class TArcKind { Zip, TarGz };

TReadPtr OpenReader(const std::string& fn, TArcKind kind)
{
    TReadPtr a(archive_read_new());
    if (!a) throw EArchiveError("out of memory");
    // Only the expected format is enabled, so a file of another kind fails instead of being read
    // by a different parser. The tar branch also takes an uncompressed tar, as libarchive reads
    // unfiltered data without being told.
    if (kind == TArcKind::Zip) {
        archive_read_support_format_zip(a.get());
    } else {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_tar(a.get());
    }
    if (archive_read_open_filename(a.get(), fn.c_str(), 65536) != ARCHIVE_OK) Fail(a.get(), "cannot open archive " + fn);
    return a;
}

struct TScanEntry {
    std::string name;
    bool isDir = false;
};

// First pass: every entry is checked before anything is written.
std::vector<TScanEntry> ScanEntries(const std::string& fn, TArcKind kind, const TUnpackLimits& lim)
{
    // Needs the caller's TUtf8Names for the names, and returns them without a trailing slash. Only
    // headers are evaluated here, so the sizes are what the archive declares, not what it will
    // really unpack to.
    std::vector<TScanEntry> out;
    TReadPtr a = OpenReader(fn, kind);
    archive_entry* e = nullptr;
    uint64_t total = 0;
    for (;;) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        // Codes below ARCHIVE_WARN are real failures; a mere warning lets the entry through to the
        // checks that follow.
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + fn);
        std::string name = EntryName(e);
        if (name.empty()) throw EArchiveError("archive entry refused: its name cannot be read");
        if (!EntryNameIsSafe(name)) throw EArchiveError(fmt::format("archive entry refused (leads outside the folder): {}", name));
        const auto type = archive_entry_filetype(e);
        // Link targets are asked for separately because a hard link in a tar can carry the type of
        // a regular file.
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) || (type != AE_IFREG && type != AE_IFDIR))
            throw EArchiveError(fmt::format("archive entry refused (not a regular file): {}", name));
        // Tested before the entry is stored, so exactly MaxEntries entries are accepted and the
        // next one is refused.
        if (out.size() >= lim.MaxEntries) throw EArchiveError("archive refused: too many entries");
        // A size may be absent from the header. Such an entry passes here and is held to the caps
        // while it is extracted.
        if (type == AE_IFREG && archive_entry_size_is_set(e)) {
            uint64_t sz = static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)));
            if (sz > lim.MaxFileSize) throw EArchiveError(fmt::format("archive entry refused (too large): {}", name));
            total += sz;
            if (total > lim.MaxTotalSize) throw EArchiveError("archive refused: unpacked size too large");
        }
        while (!name.empty() && name.back() == '/') name.pop_back();
        out.push_back({name, type == AE_IFDIR});
        archive_read_data_skip(a.get());
    }
    return out;
}

// Counts unpacked bytes against the caps.
struct TSizeGuard {
    // Held by reference, so the limits have to outlive the guard. One guard serves a whole
    // archive: total runs on across its files.
    const TUnpackLimits& lim;
    uint64_t packedSize;
    uint64_t total = 0;
    // fileSoFar must already include the n new bytes. Callers ask before they write, so the block
    // that breaks a cap does not reach the output.
    void Add(uint64_t fileSoFar, uint64_t n, const std::string& name)
    {
        total += n;
        if (fileSoFar > lim.MaxFileSize) throw EArchiveError("unpacked file too large: " + name);
        if (total > lim.MaxTotalSize) throw EArchiveError("unpacked size too large");
        // The quotient is rounded down: with MaxRatio 100 and 1000 packed bytes, 100999 bytes
        // still give 100 and pass, 101000 give 101 and throw. RatioFloor exempts small outputs,
        // and a packed size of 0 is raised to 1 to avoid dividing by zero.
        if (total > lim.RatioFloor && total / std::max<uint64_t>(packedSize, 1) > lim.MaxRatio)
            throw EArchiveError("unpacked size out of proportion to the archive");
    }
};

// Second pass: regular files and folders are written below `dest` (a canonical folder).
std::vector<std::string> ExtractEntries(const std::string& fn, TArcKind kind, const fs::path& dest,
                                        const TUnpackLimits& lim)
{
    std::vector<std::string> files;
    TReadPtr a = OpenReader(fn, kind);
    TWritePtr w(archive_write_disk_new());
    // Links already on disk must not redirect a write, hence the symlink flag; UNLINK replaces an
    // existing file rather than writing into it. The flag that forbids absolute paths cannot be
    // added, because the targets below are absolute.
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_UNLINK | ARCHIVE_EXTRACT_TIME);
    TSizeGuard guard{lim, static_cast<uint64_t>(std::max<int64_t>(BigFileSize(fn), 0))};
    std::vector<char> buf(CZipCopyBlock);
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + fn);
        std::string name = EntryName(e);
        const auto type = archive_entry_filetype(e);
        // the archive may differ from what the scan saw (it is read again): check once more
        if (!EntryNameIsSafe(name) || archive_entry_hardlink(e) || archive_entry_symlink(e) ||
            (type != AE_IFREG && type != AE_IFDIR))
            throw EArchiveError("archive entry refused: " + name);
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (name.empty()) continue;
        const fs::path target = dest / name;

        // A fresh entry carries over just path, type, mode, time and size. Owner, access lists and
        // other attributes of the archive stay behind.
        TEntryPtr out(archive_entry_new());
        archive_entry_copy_pathname(out.get(), target.c_str());
        archive_entry_set_filetype(out.get(), type);
        // Of the stored mode only the owner's execute bit counts: 04755 becomes 0755 and 0640
        // becomes 0644.
        archive_entry_set_perm(out.get(), type == AE_IFDIR ? 0755 : (archive_entry_perm(e) & 0100 ? 0755 : 0644));
        if (archive_entry_mtime_is_set(e)) archive_entry_set_mtime(out.get(), archive_entry_mtime(e), 0);
        if (archive_entry_size_is_set(e)) archive_entry_set_size(out.get(), archive_entry_size(e));
        if (archive_write_header(w.get(), out.get()) < ARCHIVE_WARN) Fail(w.get(), "cannot write " + target.string());
        if (type == AE_IFDIR) {
            archive_write_finish_entry(w.get());
            continue;
        }
        uint64_t got = 0;
        try {
            for (;;) {
                la_ssize_t n = archive_read_data(a.get(), buf.data(), buf.size());
                if (n < 0) Fail(a.get(), "damaged archive entry " + name);
                if (n == 0) break;
                got += static_cast<uint64_t>(n);
                guard.Add(got, static_cast<uint64_t>(n), name);
                // A short write counts as a failure too, since the rest of the block would be
                // missing from the file.
                if (archive_write_data(w.get(), buf.data(), static_cast<size_t>(n)) != n)
                    Fail(w.get(), "cannot write " + target.string());
            }
            if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN) Fail(w.get(), "cannot write " + target.string());
        } catch (...) {
            // The file is finished first so that it is closed when it is removed. Only the file in
            // progress goes; those unpacked before it stay in the folder.
            archive_write_finish_entry(w.get());
            std::error_code ec;
            fs::remove(target, ec);
            throw;
        }
        files.push_back(name);
    }
    // Folder times are settled at closing, after the files inside have been written, so this step
    // can still fail. The returned names are relative to `dest` and leave out folders.
    if (archive_write_close(w.get()) < ARCHIVE_WARN) Fail(w.get(), "cannot finish unpacking");
    return files;
}

fs::path PrepareDest(const std::string& folder)
{
    std::error_code ec;
    // An empty folder name means the current directory.
    fs::path dest = folder.empty() ? fs::current_path() : fs::path(folder);
    fs::create_directories(dest, ec);
    // Resolving links in the folder's own path matters to ExtractEntries, whose writer would
    // otherwise treat them as links in the way. A failed create_directories needs no test of its
    // own: canonical then fails on the missing folder.
    fs::path canon = fs::canonical(dest, ec);
    if (ec || !fs::is_directory(canon)) throw EArchiveError("cannot use the folder " + folder);
    return canon;
}

void AddZipEntry(archive* a, const std::string& entryName, const std::string& src, uint64_t offset, uint64_t len,
                 std::vector<char>& buf)
{
    // Writes `len` bytes of `src` from `offset` as one entry; TarMyFiles uses it as well, since
    // nothing here depends on the zip format.
    std::ifstream in(src, std::ios::binary);
    if (!in) throw EArchiveError("cannot read " + src);
    if (offset) in.seekg(static_cast<std::streamoff>(offset));
    TEntryPtr e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), entryName.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    // The size goes out with the header, before the data, so exactly `len` bytes must follow. A
    // source that shrinks meanwhile ends in an exception below, and one that grows is cut at
    // `len`.
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(len));
    struct stat st {};
    // The parts of a split file share the time of their source; if stat fails, the entry has no
    // time.
    if (::stat(src.c_str(), &st) == 0) archive_entry_set_mtime(e.get(), st.st_mtime, 0);
    if (archive_write_header(a, e.get()) != ARCHIVE_OK) Fail(a, "cannot add " + entryName);
    uint64_t left = len;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        in.read(buf.data(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in.gcount()) != n) throw EArchiveError("cannot read " + src);
        if (archive_write_data(a, buf.data(), n) != static_cast<la_ssize_t>(n)) Fail(a, "cannot write " + entryName);
        left -= n;
    }
    if (archive_write_finish_entry(a) < ARCHIVE_WARN) Fail(a, "cannot write " + entryName);
}

// Inflates gzip members from `read` into `write`, member after member; bytes after the last
// member that are no gzip member are ignored, as gunzip does.
template <class TRead, class TWrite>
void Gunzip(TRead read, TWrite write, uint64_t packedSize, const TUnpackLimits& lim, const std::string& what)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the trailer; raw or
    // zlib-wrapped data is an error.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw EArchiveError("zlib init failed");
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* z) { inflateEnd(z); });
    std::vector<unsigned char> in(CZipCopyBlock), out(CZipCopyBlock);
    TSizeGuard sizes{lim, packedSize};
    uint64_t total = 0;
    bool ended = false;
    for (;;) {
        if (ended) {
            // another member follows only when its magic bytes do
            if (zs.avail_in < 2) {
                // At most one byte is left over here. If a block ends with the 0x1F of the next
                // member, that byte moves to the front and the following read supplies the 0x8B
                // behind it.
                size_t keep = zs.avail_in;
                if (keep) in[0] = *zs.next_in;
                size_t n = read(in.data() + keep, in.size() - keep);
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(keep + n);
            }
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B) break;
            // Resets the decoder but not its input pointers, so the next member starts at the
            // bytes just examined. `total` runs on, because all members together form one output.
            inflateReset(&zs);
            ended = false;
        }
        if (zs.avail_in == 0) {
            size_t n = read(in.data(), in.size());
            // Input that stops inside a member leaves `ended` false and is reported as truncated
            // after the loop. Empty input takes the same path.
            if (n == 0) break;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int r = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, and the next round brings fresh
        // input or output space.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            throw EArchiveError(fmt::format("damaged gzip data in {}: {}", what, zs.msg ? zs.msg : "error"));
        size_t produced = out.size() - zs.avail_out;
        if (produced) {
            total += produced;
            sizes.Add(total, produced, what);
            write(out.data(), produced);
        }
        if (r == Z_STREAM_END) ended = true;
    }
    if (!ended) throw EArchiveError("truncated gzip data in " + what);
}

} // namespace

int64_t BigFileSize(const std::string& fileName)
{
    std::error_code ec;
    auto sz = fs::file_size(fileName, ec);
    // -1 tells a missing or unreadable file from an empty one, which gives 0.
    if (ec) return -1;
    return static_cast<int64_t>(sz);
}

bool IsZipPartName(const std::string& entryName, std::string& stem, uint32_t& partNo)
{
    const std::string bare = BareName(entryName);
    size_t dot = bare.find_last_of('.');
    if (dot == std::string::npos) return false;
    size_t us = bare.find_last_of('_');
    // The underscore must follow the last dot with at least one character between them.
    // "data.bin_2" has its dot at 4 and underscore at 8 and qualifies; "a_1.zip" and "data._2" do
    // not.
    if (us == std::string::npos || us <= dot + 1 || us + 1 >= bare.size()) return false;
    uint64_t n = 0;
    for (size_t i = us + 1; i < bare.size(); ++i) {
        if (bare[i] < '0' || bare[i] > '9') return false;
        n = n * 10 + static_cast<uint64_t>(bare[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow n.
        if (n > 0xFFFFFF) return false;
    }
    if (n == 0) return false;
    partNo = static_cast<uint32_t>(n);
    // Cuts from the full name, so the folder stays: "sub/data.bin_2" has 14 characters, loses the
    // last 2 and leaves "sub/data.bin". On a false result, stem and partNo keep their old values.
    stem = entryName.substr(0, entryName.size() - (bare.size() - us));
    return true;
}

std::string ZipMyFiles(const std::string& destFile, const std::vector<std::string>& srcFiles, uint64_t partSize)
{
    if (partSize == 0) partSize = CZipPartSize;
    TUtf8Names utf8;
    const fs::path dest(destFile);
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    std::error_code ec;
    // A missing target folder is not created; the empty return value reports it.
    if (!fs::is_directory(folder, ec)) return {};
    fs::remove(dest, ec);

    TWritePtr a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_zip_set_compression_deflate(a.get());
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    if (archive_write_open_filename(a.get(), destFile.c_str()) != ARCHIVE_OK) Fail(a.get(), "cannot create " + destFile);
    std::vector<char> buf(CZipCopyBlock);
    try {
        for (const auto& src : srcFiles) {
            int64_t size = BigFileSize(src);
            // Missing files (-1) and empty ones (0) are left out without an error.
            if (size <= 0) continue;
            const std::string name = BareName(src);
            const auto usize = static_cast<uint64_t>(size);
            if (usize <= partSize) {
                AddZipEntry(a.get(), name, src, 0, usize, buf);
                continue;
            }
            // parts go straight from the big file into the archive: no part files on disk
            uint64_t pos = 0;
            // With a part size of 100, a file of 250 bytes becomes parts 1 to 3 of 100, 100 and 50
            // bytes. A file of exactly the part size stays whole under its own name.
            for (uint32_t n = 1; pos < usize; ++n) {
                uint64_t len = std::min(partSize, usize - pos);
                AddZipEntry(a.get(), fmt::format("{}_{}", name, n), src, pos, len, buf);
                pos += len;
            }
        }
        if (archive_write_close(a.get()) != ARCHIVE_OK) Fail(a.get(), "cannot finish " + destFile);
    } catch (...) {
        // Releasing the writer closes the file before the half-written archive is deleted. The old
        // archive of that name was removed at the start, so a failed run leaves none.
        a.reset();
        fs::remove(dest, ec);
        throw;
    }
    return destFile;
}

int32_t UnZipMyFile(const std::string& zipFil, const std::string& destFolder, std::vector<std::string>& filLst,
                    const TUnpackLimits& limits)
{
    filLst.clear();
    std::error_code ec;
    if (!fs::is_regular_file(zipFil, ec)) return -1;
    TUtf8Names utf8;
    // The scan comes before PrepareDest, so a refused archive does not even create the folder.
    ScanEntries(zipFil, TArcKind::Zip, limits);
    const fs::path dest = PrepareDest(destFolder);
    std::vector<std::string> names = ExtractEntries(zipFil, TArcKind::Zip, dest, limits);

    // split files: parts grouped by the name they came from, joined when numbered 1..n
    struct TGroup {
        // Ordered by part number, which gives both the order of joining and, at the end, the
        // highest number.
        std::map<uint32_t, std::string> parts;
        // Position of the group's first part in `names`, used to list joined files in archive
        // order.
        size_t first = 0;
    };
    std::map<std::string, TGroup> groups;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string stem;
        uint32_t no = 0;
        if (!IsZipPartName(names[i], stem, no)) continue;
        auto [it, fresh] = groups.try_emplace(stem);
        if (fresh) it->second.first = i;
        it->second.parts[no] = names[i];
    }
    std::vector<bool> isPart(names.size(), false);
    std::vector<std::pair<size_t, std::string>> joined;
    for (auto& [stem, g] : groups) {
        // Part numbers start at 1 and are unique in the map, so the highest equals the count only
        // without a gap: 1, 2, 3 fits, 1, 3 gives 3 against 2. An incomplete group stays on disk
        // and in the list as separate parts.
        bool complete = g.parts.rbegin()->first == g.parts.size(); // keys 1..n without a gap
        if (!complete) continue;
        const fs::path target = dest / stem;
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (!out) throw EArchiveError("cannot create " + target.string());
            for (auto& [no, part] : g.parts) {
                std::ifstream in(dest / part, std::ios::binary);
                if (!in) throw EArchiveError("cannot read " + (dest / part).string());
                out << in.rdbuf();
            }
            // Closed before the test because buffered data may fail only when it is flushed. The
            // parts are deleted after this, so until then the disk holds the data twice.
            out.close();
            if (out.fail()) throw EArchiveError("cannot write " + target.string());
        }
        for (auto& [no, part] : g.parts) {
            fs::remove(dest / part, ec);
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == part) isPart[i] = true;
        }
        joined.emplace_back(g.first, stem);
    }
    // Sorts by first position; the joined names then follow the ordinary files in filLst.
    std::sort(joined.begin(), joined.end());
    for (size_t i = 0; i < names.size(); ++i)
        if (!isPart[i]) filLst.push_back(names[i]);
    for (auto& j : joined) filLst.push_back(j.second);
    return static_cast<int32_t>(filLst.size());
}

void GetZipFileNames(const std::string& zipFil, std::vector<std::string>& sl)
{
    sl.clear();
    std::error_code ec;
    if (!fs::is_regular_file(zipFil, ec)) return;
    TUtf8Names utf8;
    TReadPtr a = OpenReader(zipFil, TArcKind::Zip);
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + zipFil);
        // Names are listed as stored, including folders and the separate parts of split files, and
        // without the checks made for unpacking.
        sl.push_back(EntryName(e));
        archive_read_data_skip(a.get());
    }
}

bool UnZipGZFile(const std::string& fnIn, const std::string& fnOut, const TUnpackLimits& limits)
{
    std::error_code ec;
    if (!fs::is_regular_file(fnIn, ec)) return false;
    std::ifstream in(fnIn, std::ios::binary);
    if (!in) throw EArchiveError("cannot read " + fnIn);
    std::ofstream out(fnOut, std::ios::binary | std::ios::trunc);
    if (!out) throw EArchiveError("cannot create " + fnOut);
    try {
        Gunzip(
            [&](unsigned char* p, size_t n) {
                in.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n));
                // The last read may be short, and the one after it returns 0, which tells Gunzip
                // that the input has ended.
                return static_cast<size_t>(in.gcount());
            },
            [&](const unsigned char* p, size_t n) {
                out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
                if (!out) throw EArchiveError("cannot write " + fnOut);
            },
            static_cast<uint64_t>(std::max<int64_t>(BigFileSize(fnIn), 0)), limits, fnIn);
        out.close();
        if (out.fail()) throw EArchiveError("cannot write " + fnOut);
    } catch (...) {
        // Closed first, then deleted, so no partial output remains. An earlier file of that name
        // is lost as well, since opening truncated it.
        out.close();
        fs::remove(fnOut, ec);
        throw;
    }
    return true;
}

bool UnZipGZFile(const std::string& in, std::string& out, const TUnpackLimits& limits)
{
    // The output is appended to `out`, whose earlier content stays; after an exception it may hold
    // the bytes unpacked so far. `in` and `out` must be different strings, as `in` is read while
    // `out` grows.
    size_t pos = 0;
    Gunzip(
        [&](unsigned char* p, size_t n) {
            n = std::min(n, in.size() - pos);
            std::copy_n(in.data() + pos, n, p);
            pos += n;
            return n;
        },
        [&](const unsigned char* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, in.size(), limits,
        "memory stream");
    return true;
}

bool UnZipTarFile(const std::string& tgzFN, const std::string& extrdir, const TUnpackLimits& limits)
{
    std::error_code ec;
    if (!fs::is_regular_file(tgzFN, ec)) return false;
    TUtf8Names utf8;
    // Same order as for a zip: nothing is created or written until the whole archive has passed
    // the scan.
    ScanEntries(tgzFN, TArcKind::TarGz, limits);
    const fs::path dest = PrepareDest(extrdir);
    ExtractEntries(tgzFN, TArcKind::TarGz, dest, limits);
    return true;
}

std::string CleanUpPath(const std::string& fn)
{
    auto limitBytes = [](std::string s) {
        if (s.size() <= 260) return s;
        // s[260] is the first byte to be dropped. If it continues a character, the cut moves back
        // to that character's first byte: with a two-byte character at 259 and 260, 259 bytes
        // remain.
        size_t n = 260;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n; // whole UTF-8 characters
        s.resize(n);
        return s;
    };
    size_t p = fn.find_last_of('/');
    std::string folder = p == std::string::npos ? std::string() : fn.substr(0, p + 1);
    std::string name = p == std::string::npos ? fn : fn.substr(p + 1);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Only the name after the last slash is cleaned, so "a:b?.txt" becomes "a-b-.txt" while
        // the folder keeps its characters.
        if (u < 0x20 || u == 0x7F || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    }
    // These two names would point to a folder, so their dots become dashes.
    if (name == "." || name == "..") name.assign(name.size(), '-');
    return limitBytes(folder) + limitBytes(name);
}

std::string CheckUNCPath(const std::string& path) { return path; }

std::string LimitStr(const std::string& msg, int32_t len)
{
    if (len <= 0) return {};
    // characters, not bytes: cut after `len` UTF-8 sequences
    size_t bytes = 0;
    int32_t chars = 0;
    while (bytes < msg.size() && chars < len) {
        ++bytes;
        while (bytes < msg.size() && (static_cast<unsigned char>(msg[bytes]) & 0xC0) == 0x80) ++bytes;
        ++chars;
    }
    std::string r = msg.substr(0, bytes);
    // The dots take the place of two characters, which keeps the result at `len`: "abcdef" with 4
    // is cut to "abcd" and becomes "ab..". With a `len` of 1 there is no room for them.
    if (chars == len && len >= 2) {
        // drop the last two characters
        for (int k = 0; k < 2; ++k) {
            size_t n = r.size() - 1;
            while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;
            r.resize(n);
        }
        r += "..";
    }
    return r;
}

void TarMyFiles(const std::vector<std::pair<std::string, std::string>>& entries, std::string& out)
{
    out.clear();
    TUtf8Names utf8;
    TWritePtr a(archive_write_new());
    archive_write_set_format_ustar(a.get());
    // Without this the last block would be padded to the full tar block size.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    // Captures nothing, so it can serve as a C callback; the target string arrives through `ud`.
    auto append = [](archive*, void* ud, const void* p, size_t n) -> la_ssize_t {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return static_cast<la_ssize_t>(n);
    };
    if (archive_write_open(a.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) Fail(a.get(), "cannot start tar");
    std::vector<char> buf(CZipCopyBlock);
    for (const auto& [name, src] : entries) {
        const int64_t size = BigFileSize(src);
        // Unlike ZipMyFiles, a missing source ends the whole run, while an empty one is packed as
        // an entry of size 0. Entry names are used as the caller gives them, folders included.
        if (size < 0) throw EArchiveError("cannot read " + src);
        AddZipEntry(a.get(), name, src, 0, static_cast<uint64_t>(size), buf);
    }
    // closing writes the two end blocks
    if (archive_write_close(a.get()) != ARCHIVE_OK) Fail(a.get(), "cannot finish tar");
}

void GetTarGzFileNames(const std::string& tgzFil, std::vector<std::string>& sl)
{
    sl.clear();
    std::error_code ec;
    if (!fs::is_regular_file(tgzFil, ec)) return;
    TUtf8Names utf8;
    TReadPtr a = OpenReader(tgzFil, TArcKind::TarGz);
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + tgzFil);
        // Unlike the zip listing, folders are left out.
        if (archive_entry_filetype(e) == AE_IFREG) sl.push_back(EntryName(e));
        archive_read_data_skip(a.get());
    }
}

} // namespace mv
