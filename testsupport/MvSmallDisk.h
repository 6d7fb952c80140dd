// Full disks for the tests of writers: a small file system of its own for a test (a tmpfs of a
// given size mounted at a new folder), so that a full disk is a real one (mounting needs root:
// without it the test is skipped, saying so); and the room the write doors leave (every disk
// "full" after so many bytes, anywhere).
#pragma once

#include "MvNewFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace mv::test {

class TSmallDisk {
public:
    // Mounts a tmpfs of `bytes` at a new folder below the temporary folder; with `fileSlots`, one
    // that holds that many files and folders (its own folder counts) whatever room is left.
    explicit TSmallDisk(uint64_t bytes, const std::string& tag = "smalldisk", uint64_t fileSlots = 0)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = tag + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        FDir = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        std::filesystem::create_directories(FDir, ec);
        const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755" +
                                 (fileSlots ? ",nr_inodes=" + std::to_string(fileSlots) : std::string());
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

    // Bytes still free for a file's data.
    uint64_t Free() const
    {
        struct statvfs st {};
        return ::statvfs(FDir.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
    }
    // Fills the disk with a file of its own until `leave` bytes (whole pages) are free.
    void FillLeaving(uint64_t leave)
    {
        const std::string fill = (FDir / ".fill").string();
        FILE* f = std::fopen(fill.c_str(), "ab");
        if (!f) return;
        static const std::string page(4096, 'F');
        while (Free() > leave && std::fwrite(page.data(), 1, page.size(), f) == page.size()) std::fflush(f);
        std::fclose(f);
    }
    // Takes every free file slot with empty files of its own (in a folder ".slots").
    void FillSlots()
    {
        const std::filesystem::path slotFolder = FDir / ".slots";
        std::error_code ec;
        std::filesystem::create_directory(slotFolder, ec);
        for (int i = 0; i < 1000000; ++i) {
            FILE* f = std::fopen((slotFolder / std::to_string(i)).c_str(), "wb");
            if (!f) break;
            std::fclose(f);
        }
    }
    // Frees what FillLeaving took.
    void Unfill()
    {
        std::error_code ec;
        std::filesystem::remove(FDir / ".fill", ec);
    }

private:
    std::filesystem::path FDir;
    bool FMounted = false;
    std::string FWhy;
};

// The room every door leaves while the object lives (see mv_newfile_detail::gDoorRoom).
class TDoorRoom {
public:
    explicit TDoorRoom(long long bytes) { mv_newfile_detail::gDoorRoom = bytes; }
    ~TDoorRoom() { mv_newfile_detail::gDoorRoom = -1; }
    TDoorRoom(const TDoorRoom&) = delete;
    TDoorRoom& operator=(const TDoorRoom&) = delete;
};

} // namespace mv::test
