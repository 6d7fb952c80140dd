// Archives from outside (firmware packages, device downloads): any bytes, read as ZIP, as
// tar.gz and as gzip, are unpacked into a fresh folder or refused, never a fault, and nothing
// is left behind or written beside that folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "MvArchive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path work = fs::temp_directory_path() / ("mvfuzzarchive_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work / "out", ec);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path arc = work / "in.arc";
    std::ofstream(arc, std::ios::binary) << bytes;

    mv::TUnpackLimits lim;
    lim.MaxFileSize = lim.MaxTotalSize = lim.MaxMemorySize = 1 << 20;
    lim.RatioFloor = 64 << 10;
    lim.MaxEntries = 1000;
    std::vector<std::string> names;
    try {
        mv::UnZipMyFile(arc, (work / "out/zip/").string(), names, lim);
    } catch (const mv::EArchiveError&) {
    }
    try {
        mv::UnZipTarFile(arc, (work / "out/tgz/").string(), lim);
    } catch (const mv::EArchiveError&) {
    }
    try {
        mv::UnZipGZFile(arc, (work / "out/gz.bin").string(), lim);
    } catch (const mv::EArchiveError&) {
    }
    std::string mem;
    try {
        mv::UnZipGZStream(bytes, mem, lim);
    } catch (const mv::EArchiveError&) {
    }
    // only the archive and the output folder may stand in the work folder
    for (const auto& e : fs::directory_iterator(work, ec))
        if (e.path() != arc && e.path() != work / "out") __builtin_trap();
    fs::remove_all(work, ec);
    return 0;
}
