// The file side of the offline view: the scan of the data folder, a station's files with their
// captions, and the import of a memory card's device files into the station folders.
#include "NovaOffline.h"

#include "FileReadOutEvents.h"
#include "FileReadOutHeader.h"
#include "MvNewFile.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace mv_offlinefiles_detail {

constexpr const char* CRekorderFolder = "Recorder";
constexpr const char* CEventFolder = "Event";
// A card's folders nest a few levels; deeper trees are not a card's.
constexpr int CMaxImportDepth = 64;

bool EndsWithLogCI(const std::string& name)
{
    return name.size() > 4 && SameTextAZ(std::string_view(name).substr(name.size() - 4), ".log");
}

std::string Field(const std::string& name, size_t n)
{
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = name.find('-', start);
        if (p == std::string::npos) return {};
        start = p + 1;
    }
    const size_t end = name.find('-', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The entry's own type (a link stays a link) as the folder listing gave it: an entry's
// symlink_status() asks the file system every time, one call per file of a folder of thousands.
// Only where the listing did not tell is the file system asked.
fs::file_type OfflineEntryType(const fs::directory_entry& e)
{
    std::error_code ec;
    if (e.is_symlink(ec)) return fs::file_type::symlink;
    if (ec) return fs::file_type::none;
    if (e.is_regular_file(ec)) return fs::file_type::regular;
    if (e.is_directory(ec)) return fs::file_type::directory;
    return ec ? fs::file_type::none : fs::file_type::unknown;
}

bool IsLink(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::symlink;
}

// Ordinary "*.log" files of a folder (no hidden files, no links, no folders), in file-system order.
std::vector<fs::path> LogFiles(const fs::path& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = PathUtf8(it->path().filename());
        if (name.empty() || name[0] == '.' || !EndsWithLogCI(name)) continue;
        if (OfflineEntryType(*it) != fs::file_type::regular) continue;
        out.push_back(it->path());
    }
    return out;
}

std::string HeaderText(const char (&field)[128]) { return GetAnsiText(field); }

bool IsRecordClassWord(const std::string& Word)
{
    return std::any_of(CDataStrArray.begin(), CDataStrArray.end(), [&](const char* w) { return Word == w; });
}

// An event file's name is serial-time-counter; a record file's puts its class word in front.
bool HasClassField(const std::string& Name) { return std::count(Name.begin(), Name.end(), '-') == 3; }

// Whether a file of a station's record or event folder is named as a device names its files there.
bool IsStationFileName(const std::string& Name, bool Rec)
{
    return Rec ? IsRecordClassWord(Name.substr(0, Name.find('-'))) : !HasClassField(Name);
}

} // namespace mv_offlinefiles_detail

using namespace mv_offlinefiles_detail;

uint32_t StationNumber(const std::string& FolderName)
{
    if (FolderName.empty() || FolderName.size() > 20) return 0;
    uint64_t v = 0;
    for (char c : FolderName) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return static_cast<uint32_t>(v);
}

bool RemoveDataFile(const std::string& DataDir, const std::string& Path, std::string& Why)
{
    Why.clear();
    std::string base = DataDir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || Path.size() <= base.size() + 1 || Path.compare(0, base.size(), base) != 0 ||
        Path[base.size()] != '/') {
        Why = "not in the data folder";
        return false;
    }
    std::vector<std::string> steps;
    for (size_t pos = base.size() + 1; pos <= Path.size();) {
        const size_t end = std::min(Path.find('/', pos), Path.size());
        steps.push_back(Path.substr(pos, end - pos));
        pos = end + 1;
    }
    for (const std::string& st : steps)
        if (st.empty() || st == "." || st == "..") {
            Why = "not in the data folder";
            return false;
        }
    // Each folder below the data folder is entered without following a link: a folder swapped
    // for a link after the listing leads nowhere.
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = dir < 0 ? errno : 0;
    bool link = false;
    for (size_t i = 0; dir >= 0 && i + 1 < steps.size(); ++i) {
        const int next = ::openat(dir, steps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            err = errno;
            struct stat ls {};
            link = ::fstatat(dir, steps[i].c_str(), &ls, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(ls.st_mode);
        }
        ::close(dir);
        dir = next;
    }
    if (dir < 0) {
        if (link) Why = "a folder on its way is a link";
        else if (err != ENOENT) Why = std::strerror(err);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstatat(dir, steps.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        Why = "no file";
    } else if (::unlinkat(dir, steps.back().c_str(), 0) != 0) {
        Why = std::strerror(errno);
    } else {
        ok = true;
    }
    ::close(dir);
    return ok;
}

std::vector<TVtmpRec> ScanStations(const std::string& DataDir, const std::function<void(size_t)>& OnTotal,
                                   const std::function<void()>& OnStep,
                                   const std::function<void(const std::string&)>& Log, const std::atomic<bool>* Cancel)
{
    const fs::path data = fs::u8path(DataDir);
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = PathUtf8(it->path().filename());
        if (name.empty() || name[0] == '.' || name == "tmp" || name == "log") continue;
        if (OfflineEntryType(*it) != fs::file_type::directory) continue;
        folders.push_back(it->path());
    }
    if (OnTotal) OnTotal(folders.size());

    std::vector<TVtmpRec> stations;
    struct TEntry {
        std::string Key;
        std::string Path;
        bool Rec;
    };
    std::vector<TEntry> files;
    for (const fs::path& folder : folders) {
        if (Cancel && *Cancel) break;
        if (OnStep) OnStep();
        files.clear();
        for (bool rec : {true, false}) {
            const fs::path sub = folder / (rec ? CRekorderFolder : CEventFolder);
            if (IsLink(sub)) {
                // A station's folder leads nowhere else: its files would be deleted as the station's.
                if (Log) Log(fmt::sprintf("Offline: %s is a link, not read", PathUtf8(sub)));
                continue;
            }
            const std::vector<fs::path> found = LogFiles(sub);
            if (Log)
                Log(fmt::sprintf(rec ? "Found %d rekords in %s" : "Found %d eventfiles in %s",
                                 static_cast<int>(found.size()), PathUtf8(sub)));
            for (const fs::path& p : found) {
                const std::string name = PathUtf8(p.filename());
                // Another file there names no station: random bytes under "Trg-..." became one.
                if (!IsStationFileName(name, rec)) {
                    if (Log) Log(fmt::sprintf("Offline: %s is no device file, left out", PathUtf8(p)));
                    continue;
                }
                files.push_back({LowerCaseAZ(Field(name, rec ? 2 : 1)), PathUtf8(p), rec});
            }
        }
        if (files.empty()) continue;
        std::sort(files.begin(), files.end(), [](const TEntry& a, const TEntry& b) {
            if (a.Key != b.Key) return a.Key < b.Key;
            return LowerCaseAZ(a.Path) < LowerCaseAZ(b.Path);
        });
        TVtmpRec st;
        st.FldrTxt = PathUtf8(folder.filename());
        st.HlpKywrd = PathUtf8(folder) + "/";
        // The newest file whose header reads names the station; without one, nothing does.
        bool named = false;
        for (auto it = files.rbegin(); it != files.rend() && !named; ++it) {
            time_tz_t tz{};
            tmStamp_t start{};
            TReadResult res;
            ReadOfflSysEnvHead(it->Path, tz, st.UsrDat, !it->Rec, start, &res);
            named = res.Ok();
            if (!named && Log) Log(fmt::sprintf("Offline: %s: %s", it->Path, res.Text));
        }
        if (!named) st.UsrDat = envMan_usrDat_t{};
        st.Txt = fmt::sprintf("%s: %s", st.FldrTxt, HeaderText(st.UsrDat.deviceName));
        stations.push_back(std::move(st));
    }
    return stations;
}

std::vector<flRec> LoadStationFiles(const std::string& StationDir, const TMessClass* Events)
{
    std::vector<flRec> out;
    const fs::path dir = fs::u8path(StationDir);
    // Linked folders are not walked (the scan said so in the log).
    const fs::path station = dir.has_filename() ? dir : dir.parent_path();
    const auto walk = [&dir, &station](const char* sub) {
        return IsLink(station) || IsLink(dir / sub) ? std::vector<fs::path>{} : LogFiles(dir / sub);
    };
    for (const fs::path& p : walk(CRekorderFolder)) {
        flRec f;
        f.HlpKywrd = PathUtf8(p);
        const std::string name = PathUtf8(p.filename());
        const std::string cls = name.substr(0, name.find('-'));
        time_tz_t tz{};
        envMan_usrDat_t usr{};
        tmStamp_t start{};
        f.Txt = ReadOfflSysEnvHead(f.HlpKywrd, tz, usr, false, start);
        if (cls == "Hp" || cls == "Osc") {
            f.typ = cls == "Hp" ? fleHP : fleOsc;
            std::string timeStr, trgStr;
            f.Txt = ReadOfflineContextHeader(f.HlpKywrd, tz, Events, timeStr, trgStr, start);
        } else if (cls == "BinIn") {
            f.typ = fleBinIn;
        } else {
            f.typ = fleRec;
            f.clstxt = cls;
        }
        out.push_back(std::move(f));
    }
    for (const fs::path& p : walk(CEventFolder)) {
        flRec f;
        f.HlpKywrd = PathUtf8(p);
        f.typ = fleEvt;
        srb_sysEnvHeader_t head{};
        bool ok = false;
        uint32_t rate = 0;
        time_tz_t tz{};
        TDataClass cls{};
        ReadSysEnvHeader(CEvtFileHeadPos, TRecSource(f.HlpKywrd), head, ok, rate, tz, cls);
        const tmStamp_t st = TMvTimeProgs::TSNormalizeLocal(head.seh.st_start, tz);
        const tmStamp_t en = TMvTimeProgs::TSNormalizeLocal(head.seh.dt_end, tz);
        f.Txt = st.soc == en.soc ? FileSecToStr(st.soc) : fmt::format("{} - {}", FileSecToStr(st.soc), FileSecToStr(en.soc));
        out.push_back(std::move(f));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Import

bool IsImportName(const std::string& Name)
{
    // Searched as "*.log", then decided by the expression (whose dot takes any character).
    static const std::regex pattern("^([0-9a-zA-Z]*-{1})?([0-9]{8})-([0-9]{10})-([0-9]{3}).log$");
    return EndsWithLogCI(Name) && std::regex_match(Name, pattern);
}

std::string ImportTargetDir(const std::string& DataDir, const std::string& Name)
{
    if (!IsImportName(Name)) return {};
    const std::string first = Name.substr(0, Name.find('-'));
    const bool rec = IsRecordClassWord(first);
    // A class word of no record class makes no device file (random bytes became a station).
    if (!rec && HasClassField(Name)) return {};
    // A record file names its station in the second field, an event file in the first.
    const std::string station = rec ? Field(Name, 1) : first;
    if (station.empty()) return {};
    return PathUtf8(fs::u8path(DataDir) / station / (rec ? CRekorderFolder : CEventFolder));
}

std::vector<std::string> FindImportFiles(const std::string& SrcDir)
{
    std::vector<std::string> found;
    // Depth first by hand: the files of a folder, then its sub-folders in file-system order.
    std::function<void(const fs::path&, int)> walk = [&](const fs::path& dir, int depth) {
        if (depth > CMaxImportDepth) return;
        std::vector<fs::path> subs;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::file_type t = OfflineEntryType(*it);
            const std::string name = PathUtf8(it->path().filename());
            if (t == fs::file_type::directory) {
                if (name != "scratchpad") subs.push_back(it->path());
            } else if (t == fs::file_type::regular && IsImportName(name)) {
                found.push_back(PathUtf8(it->path()));
            }
        }
        for (const fs::path& s : subs) walk(s, depth + 1);
    };
    std::error_code ec;
    if (fs::symlink_status(fs::u8path(SrcDir), ec).type() == fs::file_type::directory) walk(fs::u8path(SrcDir), 0);
    return found;
}

namespace mv_offlinefiles_detail {

// Copies one regular file (never through a link) into `dir`, replacing a file of its name.
bool CopyDeviceFile(const std::string& src, const fs::path& dir, std::string& why)
{
    std::error_code ec;
    // Folders of the data folder are made as folders, never followed as links.
    for (fs::path p = dir; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        const fs::file_type t = fs::symlink_status(p, ec).type();
        if (t == fs::file_type::symlink) {
            why = "ein Ordner des Ziels ist eine Verknüpfung: " + PathUtf8(p);
            return false;
        }
        if (t == fs::file_type::directory) break;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        why = "Ordner nicht angelegt: " + ec.message();
        return false;
    }
    const int fd = OpenRegularFileRead(src);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    TNewFile out(PathUtf8(dir / fs::u8path(src).filename()), 0644);
    bool ok = out.Ok();
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        ok = out.Write(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (ok && !out.Commit()) ok = false;
    if (!ok && why.empty()) why = out.Error();
    if (!ok) out.Discard();
    return ok;
}

// A device file begins with its system-environment header (an event file's behind its base
// frame); a file without one is no device's, whatever its name says.
bool DeviceFileHeadOk(const std::string& path, bool rec, std::string& why)
{
    srb_sysEnvHeader_t head;
    bool ok = false;
    uint32_t rate = 0;
    time_tz_t tz{};
    TDataClass cls{};
    TReadResult res;
    ReadSysEnvHeader(rec ? 0 : CEvtFileHeadPos, TRecSource(path), head, ok, rate, tz, cls, &res);
    if (!ok) why = std::string(rec ? "keine Rekorderdatei: " : "keine Ereignisdatei: ") + res.Text;
    return ok;
}

} // namespace mv_offlinefiles_detail

TImportResult ImportDeviceFiles(const std::string& SrcDir, const std::string& DataDir,
                                const std::function<void(size_t)>& OnTotal, const std::function<void()>& OnStep,
                                const std::atomic<bool>* Cancel)
{
    TImportResult res;
    std::vector<std::string> events, records;
    for (std::string& f : FindImportFiles(SrcDir)) {
        const std::string name = PathUtf8(fs::u8path(f).filename());
        (IsRecordClassWord(name.substr(0, name.find('-'))) ? records : events).push_back(std::move(f));
    }
    res.Found = events.size() + records.size();
    if (OnTotal) OnTotal(res.Found);
    for (const std::vector<std::string>* list : {&events, &records})
        for (const std::string& f : *list) {
            if (Cancel && *Cancel) return res;
            const std::string name = PathUtf8(fs::u8path(f).filename());
            const std::string dir = ImportTargetDir(DataDir, name);
            std::string why;
            if (list == &events && HasClassField(name))
                why = fmt::format("keine Gerätedatei: die Dateiklasse \"{}\" gibt es nicht", name.substr(0, name.find('-')));
            else if (dir.empty())
                why = "kein Stationsname im Dateinamen";
            else if (DeviceFileHeadOk(f, list == &records, why) && CopyDeviceFile(f, fs::u8path(dir), why))
                ++res.Copied;
            if (!why.empty()) res.Failures.push_back(f + ": " + why);
            if (OnStep) OnStep();
        }
    return res;
}

std::string ImportMessage(const TImportResult& Res)
{
    std::string text = fmt::sprintf("Es wurden %d Dateien importiert", static_cast<int>(Res.Copied));
    if (Res.Failures.empty()) return text;
    constexpr size_t CShown = 10;
    text += Res.Failures.size() == 1
                ? std::string("\r\n\r\n1 Datei wurde nicht importiert:")
                : fmt::sprintf("\r\n\r\n%d Dateien wurden nicht importiert:", static_cast<int>(Res.Failures.size()));
    for (size_t i = 0; i < Res.Failures.size() && i < CShown; ++i) text += "\r\n" + Res.Failures[i];
    if (Res.Failures.size() > CShown)
        text += fmt::sprintf("\r\n… und %d weitere", static_cast<int>(Res.Failures.size() - CShown));
    return text;
}

} // namespace mv
