#include "DevSim.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace mv::devsim {

namespace fs = std::filesystem;

namespace {

struct TDemoFile {
    const char* Name;  // below the folder, as the device lists it
    size_t Size;
    int64_t Last;      // the time of the record's last entry (Unix seconds), the file's time
};

// One or two files of every kind the record view sorts, and a few events. Each file carries its
// record's own end as its time, as on a device (the listing reports it), not the day of the demo.
constexpr TDemoFile CDemoFiles[] = {
    {"Recorder/sync/10T-1-1700000000-0.bin", 96 * 1024, 1700086399},
    {"Recorder/sync/150T-1-1700000000-0.bin", 180 * 1024, 1700086399},
    {"Recorder/sync/10min-1-1700000000-0.bin", 260 * 1024, 1700086399},
    {"Recorder/sync/10min-2-1700086400-0.bin", 130 * 1024 + 17, 1700129599},
    {"Recorder/sync/2h-1-1700000000-0.bin", 40 * 1024, 1700086399},
    {"Recorder/sync/1s-1-1700000000-0.bin", 300 * 1024, 1700003599},
    {"Recorder/sync/10s-1-1700000000-0.bin", 70 * 1024, 1700086399},
    {"Recorder/async/BinIn-1-1700000000-0.bin", 3 * 1024 + 5, 1700086399},
    {"Recorder/rec/Hp-1-1700003600-0.bin", 120 * 1024, 1700003610},
    {"Recorder/rec/Osc-1-1700003700-0.bin", 200 * 1024, 1700003701},
    {"Recorder/rec/Trg-1-1700003800-0.bin", 50 * 1024, 1700003802},
    {"Event/ev-1700003600-120.evt", 2 * 1024, 1700003600},
    {"Event/ev-1700003700-480.evt", 1536, 1700003700},
    {"Event/ev-1700090000-0.evt", 900, 1700090000},
};

} // namespace

std::string DemoFileBytes(const std::string& name, size_t size)
{
    // Reproducible and different from file to file, so a download can be compared byte by byte.
    uint32_t x = 2166136261u;
    for (unsigned char c : name) x = (x ^ c) * 16777619u;
    std::string s(size, '\0');
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

bool WriteDemoFiles(const std::string& folder, std::string& error)
{
    if (const fs::path setup = fs::u8path(folder) / "setup.xml"; !fs::exists(setup)) {
        std::error_code ec;
        fs::create_directories(setup.parent_path(), ec);
        std::ofstream out(setup, std::ios::binary);
        const std::string xml = DemoSetupXml();
        out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        if (!out.flush()) {
            error = fmt::format("cannot write {}", setup.string());
            return false;
        }
    }
    for (const TDemoFile& d : CDemoFiles) {
        const fs::path p = fs::u8path(folder) / d.Name;
        std::error_code ec;
        if (fs::exists(p, ec)) continue;
        fs::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary);
        const std::string bytes = DemoFileBytes(d.Name, d.Size);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = fmt::format("cannot write {}", p.string());
            return false;
        }
        const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(d.Last)));
        fs::last_write_time(p, when, ec);
        if (ec) {
            error = fmt::format("cannot set the time of {}: {}", p.string(), ec.message());
            return false;
        }
    }
    return true;
}

} // namespace mv::devsim
