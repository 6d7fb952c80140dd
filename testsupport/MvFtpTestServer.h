// A real vsftpd on 127.0.0.1 for a test, started and stopped through tools/vsftpd-test.sh. The
// served tree is `Root()`; the folders given as writable take anonymous uploads. Without root
// (vsftpd chroots its sessions) `Skipped()` tells why and the test skips. A `bytesPerSecond` above
// 0 holds every transfer to that rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace mv::test {

class TFtpTestServer {
public:
    explicit TFtpTestServer(const std::vector<std::string>& writable, const std::string& tag = "ftp",
                            uint64_t bytesPerSecond = 0)
    {
        namespace fs = std::filesystem;
        FDir = fs::temp_directory_path() / ("mv-vsftpd-" + tag + "-" + std::to_string(getpid()));
        std::error_code ec;
        fs::remove_all(FDir, ec);
        fs::create_directories(FDir, ec);
        std::vector<std::string> args = {"/bin/bash", Script(), "start", FDir.string()};
        for (const auto& w : writable) {
            args.push_back("-w");
            args.push_back(w);
        }
        if (bytesPerSecond > 0) {
            args.push_back("-r");
            args.push_back(std::to_string(bytesPerSecond));
        }
        std::string out;
        const int rc = Run(args, out);
        unsigned port = 0;
        if (rc == 0 && std::sscanf(out.c_str(), "PORT %u", &port) == 1) {
            FPort = static_cast<uint16_t>(port);
        } else {
            FWhy = rc == 77 ? "vsftpd cannot run here: " + out : "vsftpd did not start (" + std::to_string(rc) + ")";
            FSkip = rc == 77;
        }
    }
    ~TFtpTestServer()
    {
        std::string out;
        Run({"/bin/bash", Script(), "stop", FDir.string()}, out);
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TFtpTestServer(const TFtpTestServer&) = delete;
    TFtpTestServer& operator=(const TFtpTestServer&) = delete;

    bool Ok() const { return FPort != 0; }
    bool Skipped() const { return FSkip; }
    const std::string& Why() const { return FWhy; }
    uint16_t Port() const { return FPort; }
    std::filesystem::path Root() const { return FDir / "root"; }

private:
    static std::string Script()
    {
        // The compiler names this header relative to the build folder.
        std::filesystem::path here(__FILE__);
#ifdef MV_BUILD_DIR
        if (here.is_relative()) here = std::filesystem::path(MV_BUILD_DIR) / here;
#else
        // benchmarks: the program lies in <build>/bench/
        std::error_code ec;
        if (here.is_relative())
            here = std::filesystem::canonical("/proc/self/exe", ec).parent_path().parent_path() / here;
#endif
        return (here.parent_path().parent_path() / "tools" / "vsftpd-test.sh").lexically_normal().string();
    }
    // Runs the script with an argument list; its standard output and exit code.
    static int Run(std::vector<std::string> args, std::string& out)
    {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFd[2];
        if (pipe(pipeFd) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFd[1], STDOUT_FILENO);
            close(pipeFd[0]);
            close(pipeFd[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFd[1]);
        char buf[256];
        ssize_t n;
        while ((n = read(pipeFd[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
        close(pipeFd[0]);
        int st = 0;
        if (pid < 0 || waitpid(pid, &st, 0) < 0) return -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::filesystem::path FDir;
    uint16_t FPort = 0;
    bool FSkip = false;
    std::string FWhy;
};

} // namespace mv::test
