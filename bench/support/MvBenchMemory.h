// Peak resident memory of a benchmark's run: the process's high-water mark, reset when a TPeak
// is made, less the resident memory at that moment.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include <malloc.h>

namespace mv::bench {

inline long StatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

struct TPeak {
    long base;
    TPeak()
    {
        // Without it the heap keeps what an earlier run (or phase) freed resident, the run reuses
        // those pages without raising the resident size, and its peak reads 0.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
        base = StatusKiB("VmRSS:");
    }
    double MiB() const { return static_cast<double>(StatusKiB("VmHWM:") - base) / 1024.0; }
};

} // namespace mv::bench
