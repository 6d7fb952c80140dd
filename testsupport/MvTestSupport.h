// Small helpers shared by the tests of every folder.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

// A fresh folder per test, named after the process and the test, removed afterwards even
// when a test left it read-only.
struct TempDir {
    std::filesystem::path dir;

    explicit TempDir(const std::string& prefix = "mvtest")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
    }
    ~TempDir()
    {
        std::error_code ec;
        GrantOwnerAll(dir);
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            GrantOwnerAll(it->path());
        std::filesystem::remove_all(dir, ec);
    }
    // Gives the owner every right on the entry itself. A link is left as it is: changing the
    // rights "of a link" changes those of what it points at, which may be a device file or any
    // file of the machine (std::filesystem::permissions follows links).
    static void GrantOwnerAll(const std::filesystem::path& p)
    {
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(p, ec);
        if (ec || std::filesystem::is_symlink(st)) return;
        std::filesystem::permissions(p, st.permissions() | std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (dir / name).string(); }
    // The folder with a trailing separator, as the file routines take it.
    std::string s() const { return dir.string() + "/"; }
};

inline std::string Slurp(const std::filesystem::path& fn)
{
    std::ifstream in(fn, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& fn, const std::string& bytes)
{
    std::ofstream out(fn, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// WriteFile, making the file's folders first.
inline void PutFile(const std::filesystem::path& fn, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(fn.parent_path(), ec);
    WriteFile(fn, bytes);
}

// Runs `work` on a thread of its own and answers whether it ended within `limit`. Work that
// waits on the FIFO at `fifo` (opened for reading with nobody writing) is set free afterwards
// by a writer that comes and goes, so the test ends either way.
inline bool EndsWithoutWaitingOnFifo(const std::string& fifo, const std::function<void()>& work,
                                     std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready) return true;
    for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    return false;
}

#ifdef MV_SHARED_TESTDATA
// The shared test data: the folder beside the repository, or the one the environment variable
// MV_SHARED_TESTDATA names. A user's clone has only the repository.
inline std::string SharedTestData()
{
    const char* env = std::getenv("MV_SHARED_TESTDATA");
    return env && *env ? std::string(env) : std::string(MV_SHARED_TESTDATA);
}
#endif

// The user the plain-user checks run as under root (nobody).
inline constexpr uid_t CPlainUser = 65534;
inline constexpr gid_t CPlainGroup = 65534;

// Run by MV_AS_PLAIN_USER: false when this process is no root's (the case runs here); under root the
// current case runs again in a child of this program as the user nobody (setpriv), in a folder of
// its own that user owns (its temporary folder, home and working folder), and its verdict is this
// case's: its failures fail it, its skip skips it. True then: the caller ends the case.
inline bool RunCaseAsPlainUser()
{
    if (::geteuid() != 0) return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::string folderName = "mvplain_" + std::to_string(::getpid()) + "_" + name;
    for (char& c : folderName)
        if (c == '/') c = '_';
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / folderName;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (::mkdir(dir.c_str(), 0700) != 0 || ::chown(dir.c_str(), CPlainUser, CPlainGroup) != 0) {
        ADD_FAILURE() << "no folder for the user nobody at " << dir << ": " << std::strerror(errno);
        return true;
    }
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    const std::string d = dir.string();
    std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(CPlainUser),
                                     "--regid=" + std::to_string(CPlainGroup), "--clear-groups", "--",
                                     "env", "TMPDIR=" + d, "HOME=" + d, "XDG_RUNTIME_DIR=" + d,
                                     // (a filter that no longer names the case fails, MvTestMain.cpp)
                                     "MV_TEST_PART=1", exe, "--gtest_filter=" + name};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return true;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (::chdir(d.c_str()) != 0) ::_exit(126);
        ::execvp("setpriv", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t r; (r = ::read(out[0], buf, sizeof buf)) != 0;)
        if (r > 0) said.append(buf, size_t(r));
        else if (errno != EINTR) break;
    ::close(out[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TempDir::GrantOwnerAll(dir);
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        TempDir::GrantOwnerAll(it->path());
    std::filesystem::remove_all(dir, ec);
    const int code = child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::printf("mv-test: %s run as the user nobody: exit %d\n", name.c_str(), code);
    if (code == 77)  // (GTEST_SKIP's own return does not fit a function with a value)
        ::testing::internal::AssertHelper(::testing::TestPartResult::kSkip, __FILE__, __LINE__,
                                          "the run as the user nobody skipped") = ::testing::Message() << said;
    if (code != 0) ADD_FAILURE() << "the run as the user nobody " << (child > 0 ? "exited " + std::to_string(code) : "did not start") << ":\n" << said;
    return true;
}

} // namespace mv::test

// A check of what a plain user meets (a folder it may not write, a file it may not read, which root
// may): under root, as CI runs, the case runs as the user nobody instead (RunCaseAsPlainUser), so it
// runs in CI too. The first statement of a case that needs nothing of root.
#define MV_AS_PLAIN_USER()                                  \
    do {                                                    \
        if (::mv::test::RunCaseAsPlainUser()) return;       \
    } while (0)

// Hands a link a test planted to another user. The user's own links (and the folder owner's) are
// written through to their files; a link somebody else put there is replaced, never followed, and
// only such a link tests that. Only root may give a link away: elsewhere the test is skipped.
#define MV_LINK_OF_ANOTHER_USER(link)                                                              \
    do {                                                                                           \
        if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";          \
        ASSERT_EQ(::lchown(std::filesystem::path(link).c_str(), 65534, 65534), 0);                 \
    } while (0)

// A test that reads the shared test data skips, naming the folder, where the folder is absent.
#define MV_REQUIRE_SHARED_TESTDATA()                                                                          \
    do {                                                                                                      \
        const std::string mvSharedDir_ = ::mv::test::SharedTestData();                                        \
        std::error_code mvSharedEc_;                                                                          \
        if (!std::filesystem::is_directory(mvSharedDir_, mvSharedEc_))                                         \
            GTEST_SKIP() << "the shared test data folder " << mvSharedDir_ << " is absent (a clone without ../shared)"; \
    } while (0)
