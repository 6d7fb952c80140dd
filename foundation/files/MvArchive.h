// ZIP, gzip and tar.gz archives, plus the small path helpers that sit beside them.
// ZIP entries are stored under bare file names with Deflate; a file larger than the part size
// (2 GiB) is stored as consecutive parts "name.ext_1", "name.ext_2", ... that unpacking joins.
// Unpacking never writes outside its target folder: names that lead outside it, name no file or
// hold control characters, links and special files, and archives whose declared sizes or entry
// count pass the caps are refused before anything is written; the caps hold again while the data
// stream. Files are written through new files renamed into place at the end, so nothing standing
// in the folder is followed or opened, and a refused archive leaves the folder as it was.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// Damaged archives, refused entries and file-system failures while packing or unpacking.
class EArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A file that could not be written: its name (an entry's, as in the archive) and the system's
    // reason, for the caller to tell the cause (a full disk).
    EArchiveError(const std::string& what, std::string file, int err)
        : std::runtime_error(what), File(std::move(file)), Errno(err)
    {
    }
    std::string File;
    int Errno = 0;  // 0: the archive's own fault
};

constexpr uint64_t CZipPartSize = 0x80000000ull; // 2 GiB
constexpr size_t CZipCopyBlock = 0x100000;       // 1 MiB

// Caps for unpacking: a single file, all files together, the entry count, and the ratio of
// the unpacked total to the archive's size (checked once the total passes `RatioFloor`);
// `MaxMemorySize` caps what gzip data unpacked in memory may hold.
struct TUnpackLimits {
    uint64_t MaxFileSize = 8ull << 30;
    uint64_t MaxTotalSize = 64ull << 30;
    uint64_t MaxEntries = 100000;
    uint64_t MaxRatio = 200;
    uint64_t RatioFloor = 256ull << 20;
    uint64_t MaxMemorySize = 256ull << 20;
};

// Size in bytes, or -1 when the file cannot be examined.
int64_t BigFileSize(const std::string& fileName);

// Builds the archive `destFile` from `srcFiles` (names with folder). Empty and unreadable
// source files are skipped. Answers `destFile`, or "" when the folder of `destFile` does not
// exist. `partSize` is only changed by tests.
std::string ZipMyFiles(const std::string& destFile, const std::vector<std::string>& srcFiles,
                       uint64_t partSize = CZipPartSize);

// Unpacks the ZIP into `destFolder`; `filLst` receives the entry names written (a joined split
// file once, under its own name). Answers the count, or -1 when `zipFil` does not exist.
int32_t UnZipMyFile(const std::string& zipFil, const std::string& destFolder, std::vector<std::string>& filLst,
                    const TUnpackLimits& limits = {});

// Clears `sl` and, when the archive exists, adds every entry name in archive order.
void GetZipFileNames(const std::string& zipFil, std::vector<std::string>& sl);

// Decompresses the gzip file `fnIn` into `fnOut` (replaced by name as a whole, or left as it
// was when the data are refused); false when `fnIn` does not exist.
bool UnZipGZFile(const std::string& fnIn, const std::string& fnOut, const TUnpackLimits& limits = {});
// Decompresses the whole of `in` and appends the result to `out`; refused data leave `out` as
// it was. A name of its own: with a non-const string it must not be taken for the file form.
bool UnZipGZStream(const std::string& in, std::string& out, const TUnpackLimits& limits = {});

// Unpacks a gzip-compressed tar archive into `extrdir` (created with its parents).
bool UnZipTarFile(const std::string& tgzFN, const std::string& extrdir, const TUnpackLimits& limits = {});

// True when the extension of `entryName` (from its last point) ends in "_" and a part number;
// `stem` receives the name less "_n", `partNo` the number.
bool IsZipPartName(const std::string& entryName, std::string& stem, uint32_t& partNo);

// The folder of `fn` with a trailing delimiter followed by its file name with every character
// a file name may not hold replaced by "-"; each part limited to 260 characters.
std::string CleanUpPath(const std::string& fn);
// No network drives here: the path is answered unchanged.
std::string CheckUNCPath(const std::string& path);
// The first `len` characters of `msg`, the last two replaced by ".." when the result has `len`.
std::string LimitStr(const std::string& msg, int32_t len);

// A tar archive (ustar, closed with its end blocks) of `entries` (entry name, source file), in
// that order, into `out`.
void TarMyFiles(const std::vector<std::pair<std::string, std::string>>& entries, std::string& out);
// Clears `sl` and adds the names of the regular-file entries of a gzip-compressed tar archive
// in archive order.
void GetTarGzFileNames(const std::string& tgzFil, std::vector<std::string>& sl);

} // namespace mv
