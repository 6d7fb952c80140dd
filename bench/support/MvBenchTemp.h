// Where a benchmark writes its files: one folder of the process in the temporary folder, removed
// when the program ends, so a run leaves nothing behind however its benchmarks end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace mv::bench {

inline const std::filesystem::path& TempDir()
{
    // Never destroyed: the removal at exit runs after the statics are gone.
    static const std::filesystem::path* dir = [] {
        auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("mvbench-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TempDir(), ec);
        });
        return d;
    }();
    return *dir;
}

} // namespace mv::bench
