// A small file system of its own for a test (a tmpfs of a given size mounted at a new folder), so
// that a full disk is a real one. Mounting needs root: without it the test is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace mv::test {

class TSmallDisk {
public:
    // Mounts a tmpfs of `bytes` at a new folder below the temporary folder.
    explicit TSmallDisk(uint64_t bytes, const std::string& tag = "smalldisk")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = tag + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        FDir = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        std::filesystem::create_directories(FDir, ec);
        const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", FDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) == 0)
            FMounted = true;
        else
            FWhy = std::string("no small file system for the test (mount: ") + std::strerror(errno) + ")";
    }
    ~TSmallDisk()
    {
        if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Ok() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    const std::filesystem::path& Dir() const { return FDir; }
    // The folder with a trailing separator, as the file routines take it.
    std::string s() const { return FDir.string() + "/"; }

private:
    std::filesystem::path FDir;
    bool FMounted = false;
    std::string FWhy;
};

} // namespace mv::test
