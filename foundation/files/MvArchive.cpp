/*
 * Packs and unpacks zip, tar and gzip data with libarchive and zlib. Unpacking into a folder reads
 * the archive twice: ScanEntries checks names, kinds, counts and declared sizes without writing,
 * then ExtractEntries compares each header with that scan and stages the files in a TUnpackDir,
 * whose Commit must come last. Plain gzip data run through Gunzip instead, which pulls and pushes
 * bytes through two callbacks, so one loop serves both files and memory. Packing goes through
 * AddZipEntry for zip and tar alike. The unpacking and listing routines answer a path that is no
 * regular file with a return value or an empty list, and throw EArchiveError for what they find
 * wrong inside an archive.
 */
#include "MvArchive.h"

#include "MvCodec.h"
#include "MvFiles.h"
#include "MvNewFile.h"
#include "MvUnpackDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

namespace mv {

namespace fs = std::filesystem;

namespace {

struct TArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
// archive_write_free closes an archive that is still open, and that may write to its target.
// Whatever takes the bytes (a descriptor, a string) must therefore outlive the pointer or its
// reset.
struct TArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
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
        // Built once, on first use, and kept for the life of the process, since other threads may
        // be running with it. If neither locale exists it stays null and names are converted under
        // the thread's current locale.
        static const locale_t utf8 = [] {
            locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
            if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
            return l;
        }();
        // uselocale answers the locale this thread had before, so a non-null FPrev also tells the
        // destructor that there is something to put back.
        if (utf8) FPrev = uselocale(utf8);
    }
    // Must run on the thread that ran the constructor, as uselocale acts on the calling thread
    // alone; keep these objects as locals.
    ~TUtf8Names()
    {
        if (FPrev) uselocale(FPrev);
    }
    TUtf8Names(const TUtf8Names&) = delete;
    TUtf8Names& operator=(const TUtf8Names&) = delete;

private:
    locale_t FPrev = static_cast<locale_t>(0);
};

// The text is copied into the exception before unwinding frees the handle that owns it. With no
// handle, or no message in it, `what` stands alone.
[[noreturn]] void Fail(archive* a, const std::string& what)
{
    const char* msg = a ? archive_error_string(a) : nullptr;
    throw EArchiveError(msg ? what + ": " + msg : what);
}

// The entry's name as UTF-8 (raw bytes when the archive gives no conversion).
std::string EntryName(archive_entry* e)
{
    // A name that neither call can give comes back empty, which NormalEntryName then refuses.
    if (const char* u = archive_entry_pathname_utf8(e)) return u;
    if (const char* p = archive_entry_pathname(e)) return p;
    return {};
}

// Covers the C0 and C1 ranges, DEL, and the line and paragraph separators U+2028 and U+2029, which
// could break a message or a listing into extra lines.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

// The name as a message may show it: controls and broken bytes escaped.
std::string ShownName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t at = i;
        const char32_t cp = NextUtf8(name, i);
        if (cp == CInvalidUtf8) out += fmt::format("\\x{:02X}", static_cast<unsigned char>(name[at]));
        else if (IsControl(cp)) out += cp < 0x100 ? fmt::format("\\x{:02X}", uint32_t(cp)) : fmt::format("\\u{:04X}", uint32_t(cp));
        else out.append(name.substr(at, i - at));
    }
    return out;
}

[[noreturn]] void Refuse(std::string_view why, std::string_view name)
{
    throw EArchiveError(fmt::format("archive entry refused ({}): {}", why, ShownName(name)));
}

// An entry name may only lead below the target folder. Answers the name without "." parts
// and trailing "/"; empty for a folder entry that names the target folder itself ("." and
// "./", which tar writes for the folder it packed).
std::string NormalEntryName(const std::string& name, bool isDir)
{
    if (name.empty()) Refuse("it has no name", name);
    // The whole name is decoded before it is split, so the path rules below work on valid text
    // without controls.
    for (size_t i = 0; i < name.size();) {
        const char32_t cp = NextUtf8(name, i);
        if (cp == CInvalidUtf8) Refuse("its name is not valid UTF-8", name);
        if (IsControl(cp)) Refuse(fmt::format("control character U+{:04X} in its name", uint32_t(cp)), name);
    }
    if (name[0] == '/') Refuse("leads outside the folder", name);
    std::string_view rest = name;
    // Only a folder entry may lose its trailing slashes. A file entry "x/" keeps its slash, and
    // the check after the loop refuses it.
    if (isDir) {
        if (name == "." || name == "./") return {};
        while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    }
    std::string out;
    std::string_view last;
    // The bound is <= so that a trailing slash yields one more, empty part. "a//./b" splits into
    // "a", "", "." and "b" and gives "a/b"; a file "x/" splits into "x" and "", so `last` ends
    // empty.
    for (size_t b = 0; b <= rest.size();) {
        size_t e = rest.find('/', b);
        if (e == std::string_view::npos) e = rest.size();
        last = rest.substr(b, e - b);
        // Refused wherever it stands, even in "a/../b", which would stay inside the folder; no
        // ".." is ever resolved here.
        if (last == "..") Refuse("leads outside the folder", name);
        if (!last.empty() && last != ".") out += (out.empty() ? "" : "/") + std::string(last);
        b = e + 1;
    }
    // "x/." or "x/" would write a file over the folder x (or the target itself)
    if (last.empty() || last == "." || out.empty()) Refuse("names a folder, not a file", name);
    return out;
}

// Unpacking works in small blocks: small archives, the common case, stay cheap.
constexpr size_t CUnpackBlock = 0x10000;

enum class TArcKind { Zip, TarGz };

// Enables just the format asked for, so a tar file given as a zip fails rather than being unpacked
// by its content.
TReadPtr OpenReader(const std::string& fn, TArcKind kind)
{
    TReadPtr a(archive_read_new());
    if (!a) throw EArchiveError("out of memory");
    if (kind == TArcKind::Zip) {
        archive_read_support_format_zip(a.get());
    } else {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_tar(a.get());
    }
    if (archive_read_open_filename(a.get(), fn.c_str(), 65536) != ARCHIVE_OK) Fail(a.get(), "cannot open archive " + fn);
    return a;
}

// One for each header, in archive order, the target folder's own entry included, so that position
// k here matches the k-th header of the second pass.
struct TScanEntry {
    std::string name; // normalised; empty for the target folder itself
    bool isDir = false;
    bool sizeSet = false;
    uint64_t size = 0;
};

// Counts unpacked bytes against the caps before they are kept.
struct TSizeGuard {
    // Held by reference: the limits must outlive the guard.
    const TUnpackLimits& lim;
    uint64_t packedSize;
    uint64_t total = 0;
    void CheckTotal(uint64_t t) const
    {
        if (t > lim.MaxTotalSize) throw EArchiveError(fmt::format("archive refused: unpacked size above {} bytes", lim.MaxTotalSize));
        // The ratio counts only above RatioFloor, so a small file that packs very well is not
        // refused. With a MaxRatio of 100 and 50 packed bytes, 5049 bytes give 100 and pass, 5050
        // give 101 and are refused (given a floor below that). The max with 1 avoids a division by
        // zero when PackedSize answers 0.
        if (t > lim.RatioFloor && t / std::max<uint64_t>(packedSize, 1) > lim.MaxRatio)
            throw EArchiveError(fmt::format("archive refused: unpacked size out of proportion to the archive ({} bytes from {})",
                                            t, packedSize));
    }
    // `fileSoFar` is the size of the current file with the new `n` bytes already in it, while
    // `total` runs over the whole archive and grows only after the checks pass. Call it before the
    // bytes are written.
    void Add(uint64_t fileSoFar, uint64_t n, const std::string& name)
    {
        if (fileSoFar > lim.MaxFileSize) Refuse(fmt::format("larger than {} bytes", lim.MaxFileSize), name);
        CheckTotal(total + n);
        total += n;
    }
};

// A size that cannot be read (-1) becomes 0 here instead of a huge unsigned number.
uint64_t PackedSize(const std::string& fn) { return static_cast<uint64_t>(std::max<int64_t>(BigFileSize(fn), 0)); }

// First pass: names, kinds, counts and declared sizes are checked before anything is written.
std::vector<TScanEntry> ScanEntries(const std::string& fn, TArcKind kind, const TUnpackLimits& lim)
{
    std::vector<TScanEntry> out;
    std::set<std::string> files, dirs;
    TReadPtr a = OpenReader(fn, kind);
    archive_entry* e = nullptr;
    // Declared sizes serve for an early refusal only. An entry that declares none is not counted
    // in this pass; ExtractEntries counts the bytes that really come out.
    TSizeGuard declared{lim, PackedSize(fn)};
    for (;;) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        // libarchive's codes fall as they get worse: a mere warning passes here, and what lies
        // below it ends the reading.
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + fn);
        const std::string raw = EntryName(e);
        const auto type = archive_entry_filetype(e);
        // Links are refused along with devices and the like, since a link in the target folder
        // could carry a later entry's path out of it.
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) || (type != AE_IFREG && type != AE_IFDIR))
            Refuse("not a regular file", raw);
        TScanEntry s;
        s.isDir = type == AE_IFDIR;
        s.name = NormalEntryName(raw, s.isDir);
        // Tested before the push, so the list never holds more than MaxEntries. Folders count as
        // well.
        if (out.size() >= lim.MaxEntries)
            throw EArchiveError(fmt::format("archive refused: more than {} entries", lim.MaxEntries));
        if (!s.isDir && archive_entry_size_is_set(e)) {
            s.sizeSet = true;
            s.size = static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)));
            declared.Add(s.size, s.size, raw);
        }
        // one name is either a file or a folder
        for (size_t p = s.name.find('/'); p != std::string::npos; p = s.name.find('/', p + 1)) dirs.insert(s.name.substr(0, p));
        // The loop above has recorded the folders a name implies: "a/b/c.txt" puts in "a" and
        // "a/b", so a clash is found even when the archive has no entries for its folders.
        if (s.isDir) dirs.insert(s.name);
        else files.insert(s.name);
        out.push_back(std::move(s));
        archive_read_data_skip(a.get());
    }
    // Compared only after the last header, because the file may come before or after the folder it
    // clashes with. Two files of one name are no clash here.
    for (const auto& f : files)
        if (dirs.count(f)) Refuse("a file and a folder of the same name", f);
    return out;
}

// Second pass: folders and regular files are written into `dir` (staged, see TUnpackDir).
struct TStagedFile {
    // The normalised name, with the index that TUnpackDir gave for the file; OpenStaged and Drop
    // take that index.
    std::string name;
    size_t index;
};
// Answers the staged files in archive order; folders are made but not listed. The caller has to
// Commit `dir`, as nothing here does.
std::vector<TStagedFile> ExtractEntries(const std::string& fn, TArcKind kind, const std::vector<TScanEntry>& scan,
                                        TUnpackDir& dir, const TUnpackLimits& lim)
{
    std::vector<TStagedFile> files;
    TReadPtr a = OpenReader(fn, kind);
    // Starts again from zero: this guard counts the bytes actually unpacked, whatever the headers
    // declared.
    TSizeGuard guard{lim, PackedSize(fn)};
    std::vector<char> buf(CUnpackBlock);
    archive_entry* e = nullptr;
    for (size_t k = 0;; ++k) {
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Fail(a.get(), "damaged archive " + fn);
        // the archive is read again: it must still be what the scan saw
        const std::string raw = EntryName(e);
        const auto type = archive_entry_filetype(e);
        // The bounds test must stay first, as the later ones index scan[k]. Names are normalised
        // again so that like is compared with like.
        if (k >= scan.size() || archive_entry_hardlink(e) || archive_entry_symlink(e) ||
            (type != AE_IFREG && type != AE_IFDIR) || (type == AE_IFDIR) != scan[k].isDir ||
            NormalEntryName(raw, type == AE_IFDIR) != scan[k].name)
            throw EArchiveError("archive refused: it changed while it was read: " + fn);
        const TScanEntry& s = scan[k];
        if (s.isDir) {
            if (!s.name.empty()) dir.MakeDir(s.name);
            continue;
        }
        int fd = -1;
        // Only the owner's execute bit is taken from the archive: 0700 and 04711 both become 0755,
        // 0666 becomes 0644. Set-uid bits and write rights for group or others do not come
        // through.
        const size_t index = dir.Stage(s.name, fd, archive_entry_perm(e) & 0100 ? 0755 : 0644);
        // Closes the descriptor at the end of each round, and also when a refusal below throws.
        std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
        // -1 marks an entry without a declared size; then the guard alone bounds what it may
        // write.
        const la_int64_t declared = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        uint64_t got = 0;
        for (;;) {
            la_ssize_t n = archive_read_data(a.get(), buf.data(), buf.size());
            if (n < 0) {
                const char* msg = archive_error_string(a.get());
                const std::string why = msg ? msg : "read error";
                if (declared >= 0 && why.find("size") != std::string::npos)
                    Refuse(fmt::format("its data do not match the declared size of {} bytes: {}", declared, why), raw);
                Refuse("damaged data: " + why, raw);
            }
            if (n == 0) break;
            got += static_cast<uint64_t>(n);
            // Tested before the write: with 10 bytes declared and a block of 12 read, nothing of
            // that block reaches the file.
            if (declared >= 0 && got > static_cast<uint64_t>(declared))
                Refuse(fmt::format("its data run past the declared size of {} bytes", declared), raw);
            guard.Add(got, static_cast<uint64_t>(n), raw);
            if (!WriteAllFd(fd, std::string_view(buf.data(), static_cast<size_t>(n)))) {
                // Saved at once, because building the message may change errno.
                const int err = errno;
                throw EArchiveError(fmt::format("cannot write {}: {}", s.name, std::strerror(err)), s.name, err);
            }
        }
        // Has to follow the last write, which would set the time anew. UTIME_OMIT leaves the
        // access time as it is, and a failure is ignored: a wrong date does not spoil the file.
        if (archive_entry_mtime_is_set(e)) {
            const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(e), 0}};
            ::futimens(fd, times);
        }
        files.push_back({s.name, index});
    }
    return files;
}

// Appends the whole of `from` to `to`.
void AppendFd(int from, int to, std::vector<char>& buf, const std::string& what)
{
    for (;;) {
        // `buf` must not be empty: a read of zero bytes answers 0, which would pass for the end of
        // the file.
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EArchiveError(fmt::format("cannot read back {}: {}", what, std::strerror(errno)));
        if (n == 0) return;
        for (const char* p = buf.data(); n > 0;) {
            // A write may take fewer bytes than offered, so the loop goes on from where it
            // stopped.
            const ssize_t w = ::write(to, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that answers 0 sets no errno, so it is reported as a full disk.
                const int err = w < 0 ? errno : ENOSPC;
                throw EArchiveError(fmt::format("cannot write {}: {}", what, std::strerror(err)), what, err);
            }
            p += w;
            n -= w;
        }
    }
}

// Adds `len` bytes of `src` from `offset` as one regular file, in whatever format `a` was set up
// for; TarMyFiles uses it too. The slice is what lets ZipMyFiles split a big file without
// temporary copies.
void AddZipEntry(archive* a, const std::string& entryName, const std::string& src, uint64_t offset, uint64_t len,
                 std::vector<char>& buf)
{
    std::ifstream in(src, std::ios::binary);
    if (!in) throw EArchiveError("cannot read " + src);
    if (offset) in.seekg(static_cast<std::streamoff>(offset));
    TEntryPtr e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), entryName.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(len));
    struct stat st {};
    if (::stat(src.c_str(), &st) == 0) archive_entry_set_mtime(e.get(), st.st_mtime, 0);
    if (archive_write_header(a, e.get()) != ARCHIVE_OK) Fail(a, "cannot add " + entryName);
    uint64_t left = len;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        in.read(buf.data(), static_cast<std::streamsize>(n));
        // The header has already promised `len` bytes, so a source that shrank since it was
        // measured must fail here. One that grew is cut at `len`.
        if (static_cast<size_t>(in.gcount()) != n) throw EArchiveError("cannot read " + src);
        if (archive_write_data(a, buf.data(), n) != static_cast<la_ssize_t>(n)) Fail(a, "cannot write " + entryName);
        left -= n;
    }
    if (archive_write_finish_entry(a) < ARCHIVE_WARN) Fail(a, "cannot write " + entryName);
}

// Inflates gzip members from `read` into `write`, member after member; bytes after the last
// member that are no gzip member are ignored, as gunzip does.
template <class TRead, class TWrite>
void Gunzip(TRead read, TWrite write, uint64_t packedSize, uint64_t maxOut, const TUnpackLimits& lim,
            const std::string& what)
{
    // `read` fills up to n bytes and answers how many, 0 at the end; `write` must take all it is
    // given or throw. `maxOut` bounds the output of all members together, on top of the caps in
    // `lim`.
    z_stream zs{};
    // Adding 16 makes zlib expect a gzip wrapper and check its trailer, so raw deflate or zlib
    // data are refused.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw EArchiveError("zlib init failed");
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* z) { inflateEnd(z); });
    std::vector<unsigned char> in(CUnpackBlock), out(CUnpackBlock);
    TSizeGuard sizes{lim, packedSize};
    uint64_t total = 0;
    // True only between members. Leaving the loop while it is false means the data stopped inside
    // a member, or, for empty input, before the first; both are reported as truncated.
    bool ended = false;
    for (;;) {
        if (ended) {
            // another member follows only when its magic bytes do
            if (zs.avail_in < 2) {
                // The two magic bytes may fall into two reads. If a block ends in 0x1F, that byte
                // moves to in[0], the next read fills from in[1], and the test below sees both
                // together.
                size_t keep = zs.avail_in;
                if (keep) in[0] = *zs.next_in;
                size_t n = read(in.data() + keep, in.size() - keep);
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(keep + n);
            }
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B) break;
            // inflateReset leaves next_in and avail_in alone, so the new member starts at the
            // magic bytes just seen.
            inflateReset(&zs);
            ended = false;
        }
        if (zs.avail_in == 0) {
            size_t n = read(in.data(), in.size());
            if (n == 0) break;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int r = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible with the buffers at hand; the next
        // round brings fresh output room, and input if it ran out.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            throw EArchiveError(fmt::format("damaged gzip data in {}: {}", what, zs.msg ? zs.msg : "error"));
        size_t produced = out.size() - zs.avail_out;
        if (produced) {
            // refused before the bytes are kept, not after
            if (total + produced > maxOut)
                throw EArchiveError(fmt::format("unpacked data refused: more than {} bytes from {}", maxOut, what));
            total += produced;
            // `total` already includes the new bytes and runs over all members, so MaxFileSize
            // holds for their sum.
            sizes.Add(total, produced, what);
            write(out.data(), produced);
        }
        // Noted only after the member's last bytes have been written above.
        if (r == Z_STREAM_END) ended = true;
    }
    if (!ended) throw EArchiveError("truncated gzip data in " + what);
}

} // namespace

// Answers -1 when the size cannot be had, which keeps 0 for an empty file. Callers differ on it:
// ZipMyFiles skips such a source, TarMyFiles throws.
int64_t BigFileSize(const std::string& fileName)
{
    std::error_code ec;
    auto sz = fs::file_size(fileName, ec);
    if (ec) return -1;
    return static_cast<int64_t>(sz);
}

// Splits "logs/data.csv_12" into the stem "logs/data.csv" and part 12. `stem` and `partNo` are set
// only when the answer is true.
bool IsZipPartName(const std::string& entryName, std::string& stem, uint32_t& partNo)
{
    const std::string bare = BareName(entryName);
    size_t dot = bare.find_last_of('.');
    if (dot == std::string::npos) return false;
    size_t us = bare.find_last_of('_');
    // The last underscore must come after the last dot with at least one character between them,
    // and something must follow it. So "a_1.txt", "a._1" and "a.txt_" are no parts.
    if (us == std::string::npos || us <= dot + 1 || us + 1 >= bare.size()) return false;
    uint64_t n = 0;
    for (size_t i = us + 1; i < bare.size(); ++i) {
        if (bare[i] < '0' || bare[i] > '9') return false;
        n = n * 10 + static_cast<uint64_t>(bare[i] - '0');
        // Tested at each digit, so a long row of digits cannot overflow `n`.
        if (n > 0xFFFFFF) return false;
    }
    if (n == 0) return false;
    partNo = static_cast<uint32_t>(n);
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
    // A missing target folder is answered with an empty name, not an exception.
    if (!fs::is_directory(folder, ec)) return {};
    fs::remove(dest, ec);

    TWritePtr a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_zip_set_compression_deflate(a.get());
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    // a new file renamed over the name when whole: a link standing there is replaced, never followed
    TNewFile out(destFile, 0666);
    if (!out.Ok()) throw EArchiveError(out.Error());
    if (archive_write_open_fd(a.get(), out.Fd()) != ARCHIVE_OK) Fail(a.get(), "cannot create " + destFile);
    std::vector<char> buf(CZipCopyBlock);
    try {
        for (const auto& src : srcFiles) {
            int64_t size = BigFileSize(src);
            // Empty sources and those whose size cannot be read are left out without an error.
            if (size <= 0) continue;
            const std::string name = BareName(src);
            const auto usize = static_cast<uint64_t>(size);
            if (usize <= partSize) {
                AddZipEntry(a.get(), name, src, 0, usize, buf);
                continue;
            }
            // parts go straight from the big file into the archive: no part files on disk
            uint64_t pos = 0;
            // With a part size of 100, "data.csv" of 250 bytes becomes data.csv_1 and data.csv_2
            // of 100 bytes and data.csv_3 of 50; at exactly 100 it would have gone in whole above.
            // Numbers start at 1, as IsZipPartName and the joining in UnZipMyFile expect.
            for (uint32_t n = 1; pos < usize; ++n) {
                uint64_t len = std::min(partSize, usize - pos);
                AddZipEntry(a.get(), fmt::format("{}_{}", name, n), src, pos, len, buf);
                pos += len;
            }
        }
        // Closing writes the zip's directory through the descriptor of `out`, so it must come
        // before Commit.
        if (archive_write_close(a.get()) != ARCHIVE_OK) Fail(a.get(), "cannot finish " + destFile);
        if (!out.Commit()) throw EArchiveError(out.Error());
    } catch (...) {
        // Freed first because it may still write to the descriptor `out` holds. Plain unwinding
        // would destroy `out`, declared later, before `a`.
        a.reset();
        fs::remove(dest, ec);
        throw;
    }
    return destFile;
}

// Answers the number of names put into `filLst`, or -1 when `zipFil` is no regular file.
int32_t UnZipMyFile(const std::string& zipFil, const std::string& destFolder, std::vector<std::string>& filLst,
                    const TUnpackLimits& limits)
{
    filLst.clear();
    std::error_code ec;
    if (!fs::is_regular_file(zipFil, ec)) return -1;
    TUtf8Names utf8;
    // The scan finishes before the TUnpackDir exists, so an archive it refuses never gets as far
    // as the target folder.
    const std::vector<TScanEntry> scan = ScanEntries(zipFil, TArcKind::Zip, limits);
    TUnpackDir dir(destFolder);
    const std::vector<TStagedFile> staged = ExtractEntries(zipFil, TArcKind::Zip, scan, dir, limits);

    // split files: parts grouped by the name they came from, joined when numbered 1..n
    struct TGroup {
        std::map<uint32_t, size_t> parts; // part number -> index into `staged`
        // Position in `staged` of the part met first; it decides where the joined file stands in
        // the list.
        size_t first = 0;
    };
    std::map<std::string, TGroup> groups;
    for (size_t i = 0; i < staged.size(); ++i) {
        std::string stem;
        uint32_t no = 0;
        if (!IsZipPartName(staged[i].name, stem, no)) continue;
        auto [it, fresh] = groups.try_emplace(stem);
        if (fresh) it->second.first = i;
        it->second.parts[no] = i;
    }
    std::vector<bool> isPart(staged.size(), false);
    std::vector<std::pair<size_t, std::string>> joined;
    std::vector<char> buf(CUnpackBlock);
    for (auto& [stem, g] : groups) {
        // The keys are distinct and start at 1 or above, so the largest equals their count only
        // without a gap: {1,2,3} gives 3 and 3, {1,3} gives 3 and 2. An incomplete group stays as
        // separate files. A lone part 1 counts as complete and just loses its suffix.
        const bool complete = g.parts.rbegin()->first == g.parts.size(); // keys 1..n without a gap
        if (!complete) continue;
        int out = -1;
        dir.Stage(stem, out);
        std::unique_ptr<int, void (*)(int*)> closeOut(&out, [](int* f) { ::close(*f); });
        // The map runs by part number, so the pieces are joined in the right order however the
        // archive held them.
        for (auto& [no, i] : g.parts) {
            int in = dir.OpenStaged(staged[i].index);
            std::unique_ptr<int, void (*)(int*)> closeIn(&in, [](int* f) { ::close(*f); });
            AppendFd(in, out, buf, stem);
        }
        // The parts are dropped only after all of them have been appended, and `isPart` keeps
        // their names out of the list.
        for (auto& [no, i] : g.parts) {
            dir.Drop(staged[i].index);
            isPart[i] = true;
        }
        joined.emplace_back(g.first, stem);
    }
    dir.Commit();

    // `groups` runs by stem; sorting by the first part's position brings back the order of the
    // archive.
    std::sort(joined.begin(), joined.end());
    std::set<std::string> listed;
    auto list = [&](const std::string& n) {
        // A name can turn up twice, as a repeated entry or as a joined file beside a whole one,
        // but is listed once.
        if (listed.insert(n).second) filLst.push_back(n);
    };
    for (size_t i = 0; i < staged.size(); ++i)
        if (!isPart[i]) list(staged[i].name);
    for (auto& j : joined) list(j.second);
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
        // Names are given as the archive holds them, folders included. They have not passed
        // NormalEntryName, so they are for showing, not for building paths to write to.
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
    // Made absolute so that a bare "a.txt" has a parent folder, the current one, in which the new
    // file can be staged.
    const fs::path target = fs::absolute(fs::path(fnOut), ec);
    if (ec || !target.has_filename() || !fs::is_directory(target.parent_path(), ec))
        throw EArchiveError("cannot create " + fnOut);
    // written through a new file beside the target, which is replaced by name, never opened
    TUnpackDir dir(target.parent_path().string());
    int out = -1;
    dir.Stage(target.filename().string(), out);
    std::unique_ptr<int, void (*)(int*)> closeOut(&out, [](int* f) { ::close(*f); });
    // The largest number as `maxOut` leaves the caps in `limits` as the only bound on a file
    // written to disk.
    Gunzip(
        [&](unsigned char* p, size_t n) {
            in.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n));
            return static_cast<size_t>(in.gcount());
        },
        [&](const unsigned char* p, size_t n) {
            while (n > 0) {
                const ssize_t w = ::write(out, p, n);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) throw EArchiveError(fmt::format("cannot write {}: {}", fnOut, std::strerror(errno)));
                p += w;
                n -= static_cast<size_t>(w);
            }
        },
        PackedSize(fnIn), std::numeric_limits<uint64_t>::max(), limits, fnIn);
    // Reached only when Gunzip stopped at the end of a member; cut or damaged data have thrown
    // before this.
    dir.Commit();
    return true;
}

bool UnZipGZStream(const std::string& in, std::string& out, const TUnpackLimits& limits)
{
    size_t pos = 0;
    // `out` is appended to, not cleared. When anything throws, it is cut back to this length, so
    // the caller's earlier content stays.
    const size_t base = out.size();
    try {
        Gunzip(
            [&](unsigned char* p, size_t n) {
                n = std::min(n, in.size() - pos);
                std::copy_n(in.data() + pos, n, p);
                pos += n;
                return n;
            },
            [&](const unsigned char* p, size_t n) {
                // grow towards the cap, never past it
                if (out.size() + n > out.capacity())
                    out.reserve(std::max(out.size() + n,
                                         std::min<size_t>(base + limits.MaxMemorySize, out.capacity() * 2)));
                // The reserve above doubles the room but stops at the cap: from an empty string,
                // with a cap of 100, 64 bytes held in a capacity of 64 and 10 more to come, it
                // asks for 100, where plain doubling would take 128.
                out.append(reinterpret_cast<const char*>(p), n);
            },
            in.size(), limits.MaxMemorySize, limits, "memory stream");
    } catch (...) {
        out.resize(base);
        out.shrink_to_fit();
        throw;
    }
    return true;
}

bool UnZipTarFile(const std::string& tgzFN, const std::string& extrdir, const TUnpackLimits& limits)
{
    std::error_code ec;
    if (!fs::is_regular_file(tgzFN, ec)) return false;
    TUtf8Names utf8;
    const std::vector<TScanEntry> scan = ScanEntries(tgzFN, TArcKind::TarGz, limits);
    TUnpackDir dir(extrdir);
    // The list of staged files is not needed: split parts are joined for zips alone.
    ExtractEntries(tgzFN, TArcKind::TarGz, scan, dir, limits);
    dir.Commit();
    return true;
}

std::string CleanUpPath(const std::string& fn)
{
    auto limitBytes = [](std::string s) {
        // Folder and name are limited separately, to 260 bytes each.
        if (s.size() <= 260) return s;
        size_t n = 260;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n; // whole UTF-8 characters
        // If a three-byte character starts at byte 259, byte 260 is a continuation byte, so `n`
        // steps back to 259 and the character goes as a whole.
        s.resize(n);
        return s;
    };
    size_t p = fn.find_last_of('/');
    std::string folder = p == std::string::npos ? std::string() : fn.substr(0, p + 1);
    std::string name = p == std::string::npos ? fn : fn.substr(p + 1);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Replaces one byte by one, so the length stays: "a:b?.txt" becomes "a-b-.txt". Only the
        // part after the last slash is treated; the folder keeps its characters.
        if (u < 0x20 || u == 0x7F || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    }
    // These two names would mean a folder; they become "-" and "--".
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
        // Takes one byte and then its continuation bytes, so each round passes one whole
        // character.
        ++bytes;
        while (bytes < msg.size() && (static_cast<unsigned char>(msg[bytes]) & 0xC0) == 0x80) ++bytes;
        ++chars;
    }
    std::string r = msg.substr(0, bytes);
    // With a `len` of 5, "abcdefg" is cut to "abcde", loses two characters and ends as "abc..",
    // again 5 long. A `len` of 1 has no room for the dots and gets a plain cut.
    if (chars == len && len >= 2) {
        // drop the last two characters
        for (int k = 0; k < 2; ++k) {
            // Cannot run below zero: at least two characters are in `r` when the loop starts, and
            // each round removes one.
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
    // Keeps libarchive from padding the last block with zeros up to its full block size, which
    // would only lengthen the string.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    // Captures nothing, so that it converts to the C function pointer libarchive wants; the string
    // arrives through `ud`. Answering n says that all bytes were taken.
    auto append = [](archive*, void* ud, const void* p, size_t n) -> la_ssize_t {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return static_cast<la_ssize_t>(n);
    };
    if (archive_write_open(a.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) Fail(a.get(), "cannot start tar");
    std::vector<char> buf(CZipCopyBlock);
    for (const auto& [name, src] : entries) {
        const int64_t size = BigFileSize(src);
        // Unlike ZipMyFiles, a source that cannot be measured is an error here, and an empty file
        // gets its entry.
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
        // Folders and other kinds are left out, unlike in GetZipFileNames; the names are unchecked
        // there and here.
        if (archive_entry_filetype(e) == AE_IFREG) sl.push_back(EntryName(e));
        archive_read_data_skip(a.get());
    }
}

} // namespace mv
