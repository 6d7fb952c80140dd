/*
 * Holds small system services that share little beyond the replaceable globals FTaskScheduler,
 * FSerialScan and FOpenDocument. The longest path is that of a scheduled task: TaskXMLText builds
 * the definition as UTF-8 text, and CreateTaskXML parses it again, writes it as UTF-16, runs the
 * configured register command and waits for its end. The serial port list merges several folder
 * scans into one list without duplicate devices. The remaining functions work on their arguments
 * and the language setting, apart from SetPCSystemTime, which changes the clock of the whole
 * computer.
 */
#include "MvSysMisc.h"

#include "MvDateTime.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvProcesses.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mv {

// FTaskScheduler and FSerialScan are read without a lock, so they must not be changed while
// CreateTaskXML or EnumRS232Ports runs.
TTaskScheduler FTaskScheduler;
TSerialScan FSerialScan;

std::function<bool(const std::string&)> FOpenDocument = [](const std::string& fn) {
    pid_t pid = 0;
    // ProgramStartArgs answers with an empty text on success. True therefore means that the
    // handler was started, not that it could show the document.
    if (!ProgramStartArgs({"xdg-open", fn}, {}, false, nullptr, &pid).empty()) return false;
    // The child has to be waited for or it stays behind as a zombie; a detached thread does so
    // without holding up the caller.
    std::thread([pid] { int st; waitpid(pid, &st, 0); }).detach();
    return true;
};

namespace {

// Case-folding order for std::sort; both sides must be folded alike to keep the ordering
// consistent.
bool LessAZ(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return UpCaseAZ(x) < UpCaseAZ(y); });
}

// Gives "2024-03-05T07:08:09", or just "2024-03-05" so that a caller can append a time of its own.
std::string DateTimeText(TDateTime dt, bool withTime)
{
    const auto p = DecodeDateTime(dt);
    std::string s = fmt::format("{:04}-{:02}-{:02}", p.Year, p.Month, p.Day);
    if (withTime) s += fmt::format("T{:02}:{:02}:{:02}", p.Hour, p.Min, p.Sec);
    return s;
}

} // namespace

void LoadAvailLanguages(TLanguList& sl, bool laOrg)
{
    sl.clear();
    const TLangu first = (laOrg || FGlobal.FLangu == laGE) ? laGE : laDE;
    // The language values serve as indexes, so CLanguSupport needs an entry for each value from
    // `first` up to and including laIT.
    for (size_t l = first; l <= laIT; ++l) sl.emplace_back(std::string(CLanguSupport[l]), TLangu(l));
}

std::string ShowManual(const std::string& manual, TFileExt ext)
{
    const std::string lang = GetLanguNam(FGlobal.FLangu);
    std::vector<std::string> words;
    if (FGlobal.FLangu == laGE || FGlobal.FLangu == laDE) words = {"DE", "GE"};
    else words = {lang, "EN"};
    // The first file that exists decides: when it cannot be opened, the error is returned and the
    // other language is not tried. German looks for the ending "DE" before "GE".
    for (const auto& w : words) {
        const std::string fn = fmt::sprintf("%s%s_%s%s", FSubDir[sdDoc], manual, w, GetFileExt(ext));
        std::error_code ec;
        if (!fs::is_regular_file(fn, ec)) continue;
        if (FOpenDocument && FOpenDocument(fn)) return {};
        return fmt::sprintf("Shell-Fehler in: %s [Meldung: %s]", fn, std::strerror(errno ? errno : ENOENT));
    }
    return fmt::sprintf("Die Datei '%s' wurde nicht gefunden!", manual);
}

std::string SetPCSystemTime(TDateTime dt)
{
    const int64_t ms = DateTimeToUnixMSec(dt);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    // The remainder in milliseconds becomes nanoseconds: 1700000000123 ms gives 1700000000 s and
    // 123000000 ns.
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) return std::string(CErrOK[true]);
    // The missing right is reported in the system's words; any other refusal is a plain error.
    return errno == EPERM ? std::string(std::strerror(errno)) : std::string(CErrOK[false]);
}

std::string TaskXMLText(const std::string& path, const std::string& name, const std::string& startBoundary, bool daily)
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    // The text returned here is UTF-8; the declaration already names the encoding in which
    // CreateTaskXML stores the file.
    decl.append_attribute("encoding") = "UTF-16";
    auto task = doc.append_child("Task");
    task.append_attribute("version") = "1.2";
    task.append_attribute("xmlns") = "http://schemas.microsoft.com/windows/2004/02/mit/task";
    // Adds a child element with text; pugixml escapes characters such as "&" when saving, so
    // values are passed in raw.
    auto text = [](pugi::xml_node parent, const char* n, const std::string& v) {
        auto c = parent.append_child(n);
        c.text() = v.c_str();
        return c;
    };
    // Read once, so that the registration date and the start boundary name the same day even
    // around midnight.
    const TDateTime now = TM.Now();
    auto reg = task.append_child("RegistrationInfo");
    text(reg, "Date", DateTimeText(now, true));
    text(reg, "Author", "Morvane");
    auto trig = task.append_child("Triggers");
    auto cal = trig.append_child("CalendarTrigger");
    // Only the date is put in front, so `startBoundary` has to bring the "T" and the time, as in
    // "T06:00:00".
    text(cal, "StartBoundary", DateTimeText(now, false) + startBoundary);
    text(cal, "Enabled", "true");
    // A daily task also runs one minute (PT1M) after a system start; the other kind runs on
    // Mondays only.
    if (daily) {
        text(cal.append_child("ScheduleByDay"), "DaysInterval", "1");
        auto boot = trig.append_child("BootTrigger");
        text(boot, "Enabled", "true");
        text(boot, "Delay", "PT1M");
    } else {
        cal.append_child("ScheduleByWeek").append_child("DaysOfWeek").append_child("Monday");
    }
    auto pr = task.append_child("Principals").append_child("Principal");
    // The Context attribute of Actions below refers to this id, so the two must stay equal.
    pr.append_attribute("id") = "Author";
    text(pr, "UserId", "System");
    text(pr, "LogonType", "Password");
    text(pr, "RunLevel", "HighestAvailable");
    auto set = task.append_child("Settings");
    for (auto [n, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"MultipleInstancesPolicy", "StopExisting"}, {"DisallowStartIfOnBatteries", "false"},
             {"StopIfGoingOnBatteries", "true"}, {"AllowHardTerminate", "true"}, {"StartWhenAvailable", "true"},
             {"RunOnlyIfNetworkAvailable", "false"}})
        text(set, n, v);
    auto idle = set.append_child("IdleSettings");
    text(idle, "StopOnIdleEnd", "true");
    text(idle, "RestartOnIdle", "false");
    for (auto [n, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"AllowStartOnDemand", "true"}, {"Enabled", "true"}, {"Hidden", "false"}, {"RunOnlyIfIdle", "false"},
             {"WakeToRun", "false"}, {"ExecutionTimeLimit", "PT0S"}, {"Priority", "7"}})
        text(set, n, v);
    auto act = task.append_child("Actions");
    act.append_attribute("Context") = "Author";
    // `path` and `name` are joined directly, so `path` must end with its separator. The quotes
    // keep a path with blanks together as one command.
    text(act.append_child("Exec"), "Command", fmt::sprintf("\"%s%s%s\"", path, name, ".EXE"));
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_indent, pugi::encoding_utf8);
    return os.str();
}

// Works in stages, and each failure sets `result` and skips the later ones: convert and write the
// file, check for a register command, start it, wait for it. The removal at the end is reached on
// every path.
std::string CreateTaskXML(const std::string& path, const std::string& name, const std::string& tempPath,
                          const std::string& startBoundary, bool daily, bool deleteTempXMLFile)
{
    const std::string xmlFile = tempPath + name + "-task.xml";
    pugi::xml_document doc;
    const std::string xml = TaskXMLText(path, name, startBoundary, daily);
    std::string result, err;
    std::ostringstream utf16;
    // By default pugixml drops the XML declaration when parsing; parse_declaration keeps it, and
    // with it the encoding name in the saved file.
    const bool parsed = doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_declaration);
    if (parsed) doc.save(utf16, "  ", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf16_le);
    int writeErr = 0;
    // After a failed parse the write is not attempted, so no empty definition replaces an existing
    // file.
    if (!parsed || !ReplaceFileBytes(xmlFile, utf16.str(), 0644, &err, &writeErr)) {
        // the caller shows this text: it names the cause (a full disk, no right)
        result = writeErr ? WriteFailureText(xmlFile, writeErr) : fmt::format("cannot write {}", xmlFile);
        if (!err.empty()) WriteLogFile("TASK: " + err);
    } else if (FTaskScheduler.RegisterCmd.empty()) {
        result = "NOREGISTERCOMMAND";
        WriteLogFile(fmt::format("TASK: {} written, not registered: no register command set", xmlFile));
    } else {
        std::vector<std::string> argv;
        // Works on a copy of each argument, so the configured command keeps its marks for the next
        // task. Values are put inside an argument: "/tn:%n" with the name "My Task" stays one
        // argument.
        for (std::string a : FTaskScheduler.RegisterCmd) {
            for (auto [tok, val] : {std::pair<std::string, std::string>{"%n", name}, {"%x", xmlFile}})
                for (size_t p = a.find(tok); p != std::string::npos; p = a.find(tok, p + val.size()))
                    a.replace(p, tok.size(), val);
            argv.push_back(a);
        }
        pid_t pid = 0;
        result = ProgramStartArgs(argv, {}, false, nullptr, &pid);
        if (result.empty()) {
            // Waits up to 22 s for the registration, as the scheduler's own tool takes.
            int status = 0;
            pid_t done = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(22);
            // With WNOHANG waitpid returns 0 as long as the child runs, so the state is polled
            // every 50 ms until the deadline.
            while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done == 0) {
                // The command is not killed after the timeout; the thread only collects it when it
                // ends.
                std::thread([pid] { int st; waitpid(pid, &st, 0); }).detach();
                result = "TIMEOUT";
            } else {
                // An exit code of 3 gives "EXIT 3"; a process ended by a signal has no exit code
                // and gives "EXIT -1".
                result = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "OK" : fmt::format("EXIT {}", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            }
        }
        WriteLogFile(fmt::format("TASK: {} register: {}", name, result));
    }
    if (deleteTempXMLFile) {
        std::error_code ec;
        fs::remove(xmlFile, ec);
    }
    return result;
}

std::string EnumRS232Ports() { return EnumRS232Ports(FSerialScan); }

std::string EnumRS232Ports(const TSerialScan& scan)
{
    std::vector<std::string> ports;
    std::set<std::string> seen;  // canonical device paths
    // Accepts a device only if its path resolves to a character device not yet seen. The first
    // name shown for a device wins, so the order of the scans below decides which name appears.
    auto add = [&](const std::string& shown, const fs::path& dev) {
        std::error_code ec;
        const fs::path canon = fs::canonical(dev, ec);
        if (ec) return;
        struct stat st {};
        if (stat(canon.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return;
        if (seen.insert(canon.string()).second) ports.push_back(shown);
    };
    std::error_code ec;
    // Terminals of the kernel that belong to a device; the placeholder ports of the 8250 driver
    // (present whether or not hardware is there) are left out.
    for (fs::directory_iterator it(scan.SysTtyDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path e = it->path();
        std::error_code e2;
        if (!fs::exists(e / "device", e2)) continue;
        if (fs::read_symlink(e / "device" / "driver", e2).filename() == "serial8250") continue;
        std::ifstream type(e / "type");
        int portType = -1;
        // Without a readable "type" file the port is kept; only a value of 0 that was really read
        // excludes it.
        if (type >> portType && portType == 0) continue;  // a UART slot without a UART
        add("/dev/" + e.filename().string(), fs::path("/dev") / e.filename());
    }
    for (const auto& d : scan.ByIdDirs)
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            // If the link does not resolve, the shown name is empty, but `add` then fails on the
            // same path and drops the entry.
            add(fs::canonical(it->path(), e2).string(), it->path());
        }
    for (const auto& d : scan.ExtraDirs)
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) add(it->path().string(), it->path());
    // Plain text order, so "/dev/ttyS10" comes before "/dev/ttyS2".
    std::sort(ports.begin(), ports.end(), LessAZ);
    std::string res;
    for (const auto& p : ports) res += (res.empty() ? "" : std::string(1, CSepa)) + p;
    return res;
}

std::string GetMailto(const std::string& aMailTo, const TStringList& usrLst, const TStringList& grpLst)
{
    const auto at = aMailTo.find('@');
    // An "@" in first place does not make an address; such a text is looked up as a name.
    if (at != std::string::npos && at >= 1) return aMailTo;
    // Returns the value of the first entry with that name; `found` tells an entry with an empty
    // value from a missing one.
    auto valueOf = [](const TStringList& l, const std::string& name, bool& found) {
        for (int32_t i = 0; i < l.Count(); ++i)
            if (SameTextAZ(l.Names(i), name)) {
                found = true;
                return l.ValueFromIndex(i);
            }
        found = false;
        return std::string();
    };
    bool found = false;
    // Users are searched before groups, so a user hides a group of the same name.
    std::string v = valueOf(usrLst, aMailTo, found);
    if (found) return v;
    std::string members = valueOf(grpLst, aMailTo, found);
    if (!found) return {};
    std::string res;
    // ExtractToChar has to shorten `members` on each pass for the loop to end. Members are looked
    // up among the users only, so a group within a group is skipped: "u1, u2, g1" gives the
    // addresses of u1 and u2.
    while (!members.empty()) {
        const std::string m = Trim(ExtractToChar(members, CComma));
        bool known = false;
        const std::string addr = valueOf(usrLst, m, known);
        if (known) res += (res.empty() ? "" : ",") + addr;
    }
    return res;
}

bool CompareLists(const TStringList& sl1, const TStringList& sl2, int32_t& idx, std::string& info)
{
    // Lists of different length are not compared entry by entry; the empty `info` tells this case
    // from a differing entry, which gives "a<>b". For equal lists `idx` and `info` stay untouched.
    if (sl1.Count() != sl2.Count()) {
        idx = 0;
        info.clear();
        return false;
    }
    for (int32_t i = 0; i < sl1.Count(); ++i)
        if (!SameTextAZ(sl1[i], sl2[i])) {
            idx = i;
            info = fmt::sprintf("%s<>%s", sl1[i], sl2[i]);
            return false;
        }
    return true;
}

bool KeyActivated(std::string& key)
{
    // Only a "#" in the very first place counts: "# Key " becomes "Key", while an active key is
    // not even trimmed.
    if (!key.empty() && key[0] == '#') {
        key = Trim(key.substr(1));
        return false;
    }
    return true;
}

std::string GetIniName(const std::vector<std::string>& args)
{
    const std::string sw = GetCmdLineSwitchNam(clIni);
    // Starts at 1, as args[0] is the program itself. The first matching switch wins, and as the
    // last argument it gives an empty name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameTextAZ(a.substr(1), sw))
            return i + 1 < args.size() ? args[i + 1] : std::string();
    }
    if (args.empty()) return {};
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is
    // kept.
    const std::string base = args[0].substr(args[0].find_last_of('/') + 1);
    return ChangeFileExt(base, ".INI");
}

std::string GetIniName() { return GetIniName(OwnCommandLine()); }

} // namespace mv
