/*
 * Answers questions about the host from Linux sources: the environment, the password database,
 * uname, /proc and resource limits. The folder lookups build on each other: GetEnvirnmentPath
 * turns a folder number into a path directly or through GetEnvoirnment, which expands %NAME% marks
 * by way of MapWindowsVariable, and that goes from the real environment to the home, XDG and
 * temporary folders. MachineInfo and GetLocalNameAddress also write to the shared FGlobal, so they
 * are more than plain queries. CurrentProcessMemory reports failure by throwing, while the name,
 * version and date lookups fall back to empty or default values.
 */
#include "MvSysInfo.h"

#include "MvDateTime.h"
#include "MvEnumWords.h"
#include "MvFiles.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <date/tz.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netdb.h>
#include <pwd.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mv {

namespace {

// A variable that is set but empty counts as missing, so both cases give `def`.
std::string EnvOr(const char* name, const std::string& def)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : def;
}

std::string HomeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    // getpwuid_r also returns 0 when the user has no entry, so `res` must be tested as well.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res) return res->pw_dir;
    return "/tmp";
}

std::string XdgConfig() { return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config"); }
std::string XdgData() { return EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share"); }

// The Linux counterpart of a Windows environment variable; empty when there is none.
std::string MapWindowsVariable(std::string_view name)
{
    // A variable that really exists (tests and wrappers set them) wins.
    const std::string n(name);
    if (const char* v = std::getenv(n.c_str()); v && *v) return v;
    if (SameTextAZ(name, "AppData")) return XdgConfig();
    if (SameTextAZ(name, "LocalAppData") || SameTextAZ(name, "ProgramData") || SameTextAZ(name, "Public") ||
        SameTextAZ(name, "AllUsersProfile"))
        return XdgData();
    if (SameTextAZ(name, "UserProfile") || SameTextAZ(name, "HomePath")) return HomeDir();
    if (SameTextAZ(name, "Temp") || SameTextAZ(name, "Tmp")) {
        std::string t = GetTmpDirectory();
        // GetTmpDirectory ends with a delimiter, which a Windows %TEMP% does not have: "/tmp/"
        // becomes "/tmp".
        return t.substr(0, t.size() - 1);
    }
    if (SameTextAZ(name, "UserName")) return GetLocalUser();
    if (SameTextAZ(name, "ComputerName")) return GetComputerName();
    return {};
}

// Looks up "key:" in the text of /proc/meminfo; strtoull skips the blanks after the colon and
// stops at the unit, so "MemTotal:  16384 kB" gives 16384. A missing key gives 0.
uint64_t MemInfoKiB(const std::string& meminfo, std::string_view key)
{
    const auto p = meminfo.find(std::string(key) + ":");
    if (p == std::string::npos) return 0;
    return std::strtoull(meminfo.c_str() + p + key.size() + 1, nullptr, 10);
}

std::string ShortDate(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }

} // namespace

void GetOSVersion(int32_t& major, int32_t& minor, int32_t& build)
{
    major = minor = build = 0;
    struct utsname u {};
    if (uname(&u) != 0) return;
    // Parsing stops at the first part that does not fit, and the numbers not reached keep the 0
    // set above: "6.1.0-18-amd64" gives 6, 1, 0.
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
}

std::string GetOSInfo()
{
    struct utsname u {};
    if (uname(&u) != 0) return "Linux";
    int32_t ma, mi, bu;
    GetOSVersion(ma, mi, bu);
    return fmt::sprintf("%s %d.%d [Build %d]", u.sysname, ma, mi, bu);
}

std::string MachineInfo()
{
    // hardware_concurrency may return 0 when the count is unknown; ProcCore is kept at 1 or more.
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    FGlobal.ProcCore = cores;
    struct utsname u {};
    uname(&u);
    std::string res = fmt::sprintf("Processor: Cores=%u Type=%s", cores, u.machine) + "\r\n";
    std::ifstream in("/proc/meminfo");
    const std::string mi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The shift by 10 turns KiB into MiB.
    const uint64_t total = MemInfoKiB(mi, "MemTotal") >> 10, avail = MemInfoKiB(mi, "MemAvailable") >> 10;
    const uint64_t swTot = MemInfoKiB(mi, "SwapTotal") >> 10, swFree = MemInfoKiB(mi, "SwapFree") >> 10;
    // Share of memory in use in percent: a total of 16000 with 4000 available gives 100 - 25 = 75.
    // A total of 0, as after an unreadable meminfo, must not reach the division.
    const uint32_t load = total ? static_cast<uint32_t>(100 - avail * 100 / total) : 0;
    struct rlimit rl {};
    double addrUser = 0;
    // A limit set for the process is reported in MiB; without one the whole user half counts, 2^47
    // / 2^20 = 134217728 MiB.
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) addrUser = double(rl.rlim_cur) / 1048576.0;
    else addrUser = double(uint64_t(1) << 47) / 1048576.0;  // the user half of a 48-bit address space
    const std::string addr = InsertSepa(fmt::format("{:.0f}", addrUser), ',', 3);
    res += fmt::sprintf("Size of MemStat-record=%u, Memory in Use=%u, ", 0u, load);
    res += fmt::sprintf("Physical RAM: Total=%u Avail=%u%s, ", total, avail, "MB");
    res += fmt::sprintf("PageFile: Total=%u Free=%u%s, ", swTot, swFree, "MB");
    res += fmt::sprintf("Bytes of Paging File: Total=%u Avail=%u%s, ", swTot, swFree, "MB");
    res += fmt::sprintf("Bytes of Address Space: User=%s Avail=%s%s", addr, addr, "MB");
    return res;
}

int32_t CurrentProcessMemory()
{
    std::ifstream in("/proc/self/statm");
    uint64_t size = 0, rss = 0;
    // A failed stream read need not set errno, so EIO stands in to keep the exception from
    // carrying the code for success.
    if (!(in >> size >> rss)) throw std::system_error(errno ? errno : EIO, std::generic_category(), "statm");
    // statm counts in pages: 25600 resident pages of 4096 bytes give 100 MiB.
    return static_cast<int32_t>((rss * static_cast<uint64_t>(sysconf(_SC_PAGESIZE))) >> 20);
}

bool IsAdmin() { return geteuid() == 0; }

bool isInteractiveUser()
{
    return isatty(STDIN_FILENO) || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::string GetComputerName()
{
    char buf[256] = {};
    // The last byte is kept out of the call, so even a cut-off name ends with a zero.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string GetLocalUser()
{
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    // The account comes from the effective user id; $USER, which anyone can set, is asked only
    // when there is no password entry.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res) return res->pw_name;
    return EnvOr("USER", "");
}

std::string GetLocalNameAddress()
{
    const std::string host = GetComputerName();
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* ai = nullptr;
    if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &ai) == 0 && ai) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        TVar4Byte ip;
        std::memcpy(&ip.vaUInt32, &sin->sin_addr, 4);  // network order: first number in the lowest byte
        // The address has been copied out by now; `sin` points into this list and must not be used
        // afterwards. FGlobal.LocalIP changes only on this path and keeps its former value when
        // the name does not resolve.
        freeaddrinfo(ai);
        FGlobal.LocalIP = ip;
        return fmt::sprintf("%s;%s;VER:%s [%s]", host, IPasString(ip), "POSIX sockets", "Running");
    }
    return fmt::sprintf("%s;VER:%s", host, "POSIX sockets");
}

std::string CleanIP(const std::string& ipIn)
{
    static const std::regex ipRe(
        R"(\b((?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))\b)");
    static const std::regex zeros(R"(\b0+\B)");
    if (!std::regex_search(ipIn, ipRe)) return ipIn;
    return std::regex_replace(ipIn, zeros, "");
}

std::string GetWinDirectory() { return "/"; }
std::string GetSysDirectory() { return "/usr/lib/"; }
std::string GetTmpDirectory() { return IncludeTrailingDelimiter(EnvOr("TMPDIR", "/tmp")); }

// Walks the text from one pair of percent signs to the next. A pair is used up whether its name is
// known or not, so in "%Foo%Temp%" with Foo unknown the rest "Temp%" is plain text. Inserted
// values are not expanded again.
std::string GetEnvoirnment(const std::string& id)
{
    std::string out;
    size_t i = 0;
    while (i < id.size()) {
        const size_t a = id.find('%', i);
        if (a == std::string::npos) break;
        const size_t b = id.find('%', a + 1);
        if (b == std::string::npos) break;
        out += id.substr(i, a - i);
        const std::string name = id.substr(a + 1, b - a - 1);
        const std::string val = name.empty() ? std::string() : MapWindowsVariable(name);
        if (val.empty()) {
            // Unknown and empty names keep their percent signs, so "%%" stays "%%".
            out += id.substr(a, b - a + 1);
        } else {
            out += val;
        }
        i = b + 1;
    }
    out += id.substr(std::min(i, id.size()));
    // The result is cut at 1024 bytes, without regard to where a path or a UTF-8 character ends.
    return out.substr(0, 1024);
}

std::string GetEnvirnmentPath(uintptr_t, int32_t specialPath)
{
    switch (specialPath) {
    case 0x0000: return HomeDir() + "/Desktop";      // desktop
    case 0x0005: return HomeDir() + "/Documents";    // personal
    case 0x001A: return XdgConfig();                 // application data
    case 0x001C: return XdgData();                   // local application data
    // Taking the way through GetEnvoirnment lets a real variable named ProgramData override the
    // XDG folder.
    case 0x0023: return GetEnvoirnment("%ProgramData%");
    case 0x0028: return HomeDir();                   // profile
    default: return GetEnvoirnment("%Public%");
    }
}

bool IsDirectoryWriteable(const std::string& aFolderName)
{
    // An empty name means the current directory.
    const std::string dir = aFolderName.empty() ? std::string(".") : aFolderName;
    // A new file of the program's own, removed again at once.
    TNewFile probe(IncludeTrailingDelimiter(dir) + "chk");
    return probe.Ok();
}

std::string SetFolderRights(const std::string& folderName)
{
    // The setgid bit makes new entries inherit the folder's group. errno is read straight after
    // the call, before anything else can change it.
    if (!SetModeNoFollow(folderName, S_ISGID | S_IRWXU | S_IRWXG)) return std::strerror(errno);
    return "OK";
}

std::string SetPrivateFolder(const std::string& folderName)
{
    if (!SetModeNoFollow(folderName, S_IRWXU)) return std::strerror(errno);
    return "OK";
}

TFileVersionInfo ProgFileInfo(const std::string&) { return {}; }

std::string ProgFileString(const TFileVersionInfo& v, const TFormatSettings& fs)
{
    // Build 366 gives 2001-01-01, as 2000 was a leap year.
    const TDateTime d = EncodeDate(2000, 1, 1) + v.Build;
    return fmt::sprintf("V%u.%u.%u - %s", v.Major, v.Minor, v.Release, ShortDate(d, fs));
}

std::string ProgDateInfo(const std::string& fileName, const TFormatSettings& fs)
{
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0) return ShortDate(0.0, fs);
    const auto utc = date::sys_seconds{std::chrono::seconds(st.st_mtime)};
    // The local wall-clock seconds are passed on as if they were Unix time, so the date is that of
    // the configured zone: a change at 23:30 UTC shows the next day in a zone two hours ahead.
    const auto local = date::make_zoned(TM.Zone(), utc).get_local_time();
    const int64_t secs = local.time_since_epoch().count();
    return ShortDate(UnixToDateTime(secs), fs);
}

bool TesteSoundFile(const std::string& ss)
{
    std::string fn = ss;
    // A name with any slash is taken as a path as it stands.
    if (fn.find('/') == std::string::npos) fn = "/usr/share/sounds/" + fn;
    std::error_code ec;
    return fs::is_regular_file(fn, ec);
}

} // namespace mv
