// Full disks for the tests of writers: a small file system of its own for a test (a tmpfs of a
// given size mounted at a new folder, or an ext4 or btrfs image on a loop device), so that a full
// disk is a real one (mounting needs root: without it the test is skipped, saying so); and the room
// the write doors leave (every disk "full" after so many bytes, anywhere).
#pragma once

#include "MvNewFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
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

// A disk of a given file system (ext4, btrfs) for a test: an image file below the temporary folder,
// made by that system's mkfs and mounted through a loop device at a new folder (needs root, the
// file system's tools and loop devices: without them the test is skipped, saying so). The loop
// device goes with the unmount.
class TLoopDisk {
public:
    TLoopDisk(const std::string& type, uint64_t bytes, const std::string& tag = "loopdisk")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = tag + "_" + type + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        const std::filesystem::path base = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        std::filesystem::create_directories(base / "m", ec);
        FBase = base;
        FDir = base / "m";
        FImage = base / "image";
        if (::geteuid() != 0) {
            FWhy = "no " + type + " disk for the test: mounting one needs root";
            return;
        }
        if (FILE* f = std::fopen(FImage.c_str(), "wb")) {
            const bool sized = ::ftruncate(::fileno(f), static_cast<off_t>(bytes)) == 0;
            std::fclose(f);
            if (!sized) FWhy = "no image file for the test's disk";
        }
        if (!FWhy.empty()) return;
        const std::string mkfs = "mkfs." + type;
        if (Run({mkfs, "-q", type == "btrfs" ? "-f" : "-F", FImage.string()}) != 0) {
            FWhy = "no " + type + " disk for the test: " + mkfs + " failed or is missing (btrfs-progs, e2fsprogs)";
            return;
        }
        if (Run({"mount", "-o", "loop", "-t", type, FImage.string(), FDir.string()}) != 0) {
            FWhy = "no " + type + " disk for the test: mounting it through a loop device failed";
            return;
        }
        FMounted = true;
        ::chmod(FDir.c_str(), 0755);
    }
    ~TLoopDisk()
    {
        if (FMounted) Run({"umount", FDir.string()});
        std::error_code ec;
        std::filesystem::remove_all(FBase, ec);
    }
    TLoopDisk(const TLoopDisk&) = delete;
    TLoopDisk& operator=(const TLoopDisk&) = delete;

    bool Ok() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    const std::filesystem::path& Dir() const { return FDir; }
    std::string s() const { return FDir.string() + "/"; }

private:
    // Runs a program with its arguments (no shell), its output discarded; its exit code, -1 when it
    // could not be started.
    static int Run(const std::vector<std::string>& args)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (FILE* null = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(null), 1);
                ::dup2(::fileno(null), 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int st = 0;
        if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
        return WEXITSTATUS(st);
    }
    std::filesystem::path FBase, FDir, FImage;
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
