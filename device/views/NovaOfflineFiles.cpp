// The file side of the offline view: the scan of the data folder, a station's files with their
// captions, and the import of a memory card's device files into the station folders.
#include "NovaOffline.h"

#include "FileReadOutEvents.h"
#include "FileReadOutHeader.h"
#include "MvFailureCause.h"
#include "MvNewFile.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include <dirent.h>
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

bool EndsWithLogCI(std::string_view name)
{
    return name.size() > 4 && SameTextAZ(name.substr(name.size() - 4), ".log");
}

std::string_view FieldView(std::string_view name, size_t n)
{
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = name.find('-', start);
        if (p == std::string_view::npos) return {};
        start = p + 1;
    }
    const size_t end = name.find('-', start);
    return name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string Field(const std::string& name, size_t n) { return std::string(FieldView(name, n)); }

// A folder listed by its descriptor: each entry's name and type as the listing gives them, no
// path built per entry (a station folder holds thousands). Takes the descriptor over.
class TOfflineFolder {
public:
    explicit TOfflineFolder(int fd) : FDir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && !FDir) ::close(fd);
    }
    ~TOfflineFolder()
    {
        if (FDir) ::closedir(FDir);
    }
    TOfflineFolder(const TOfflineFolder&) = delete;
    TOfflineFolder& operator=(const TOfflineFolder&) = delete;
    int Fd() const { return FDir ? ::dirfd(FDir) : -1; }
    const dirent* Next() { return FDir ? ::readdir(FDir) : nullptr; }

private:
    DIR* FDir;
};

// The entry's own type (a link stays a link) as the listing gave it; only where it did not tell
// is the file system asked, without following a link. DT_UNKNOWN when that fails.
unsigned char OfflineEntryType(int dirFd, const dirent& e)
{
    if (e.d_type != DT_UNKNOWN) return e.d_type;
    struct stat st {};
    if (::fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
}

// Opens the folder `name` inside `at` without following a link; -1 when it cannot, and then
// `link` (when given) says whether it is a link.
int OpenOfflineSubFolder(int at, const char* name, bool* link = nullptr)
{
    if (link) *link = false;
    if (at < 0) return -1;
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && link) {
        struct stat st {};
        *link = ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    return fd;
}

// `dir` and `name` joined as a path joins them: no second "/" after one that ends `dir`.
std::string OfflineJoin(const std::string& dir, std::string_view name)
{
    std::string p;
    p.reserve(dir.size() + 1 + name.size());
    p += dir;
    if (!p.empty() && p.back() != '/') p += '/';
    p += name;
    return p;
}

// Ordinary "*.log" files of an opened folder (no hidden files, no links, no folders), in
// file-system order: `visit` gets each name. Takes the descriptor over; -1 lists nothing.
template <class F>
void ForEachOfflineLogFile(int fd, F&& visit)
{
    TOfflineFolder dir(fd);
    while (const dirent* e = dir.Next()) {
        const std::string_view name(e->d_name);
        if (name.empty() || name[0] == '.' || !EndsWithLogCI(name)) continue;
        if (OfflineEntryType(dir.Fd(), *e) != DT_REG) continue;
        visit(name);
    }
}

// The paths of those files of the sub-folder `sub` of the station folder `stationDir` (opened
// as `stationFd`); a sub-folder that is a link is not listed.
std::vector<std::string> LogFiles(int stationFd, const std::string& stationDir, const char* sub)
{
    std::vector<std::string> out;
    const std::string dir = OfflineJoin(stationDir, sub);
    ForEachOfflineLogFile(OpenOfflineSubFolder(stationFd, sub),
                          [&](std::string_view name) { out.push_back(OfflineJoin(dir, name)); });
    return out;
}

std::string HeaderText(const char (&field)[128]) { return GetAnsiText(field); }

bool IsRecordClassWord(std::string_view Word)
{
    return std::any_of(CDataStrArray.begin(), CDataStrArray.end(), [&](const char* w) { return Word == w; });
}

// An event file's name is serial-time-counter; a record file's puts its class word in front.
bool HasClassField(std::string_view Name) { return std::count(Name.begin(), Name.end(), '-') == 3; }

// Whether a file of a station's record or event folder is named as a device names its files there.
bool IsStationFileName(std::string_view Name, bool Rec)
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

namespace mv_offlinefiles_detail {

// The "*.log" files of one station folder as the scan orders them: by the time field of the
// name (a-z and A-Z alike), then by the path (an event file before a record file). Names lie in
// one buffer; an entry holds offsets, so no text is built per file.
class TStationLogs {
public:
    void Clear()
    {
        FNames.clear();
        FFiles.clear();
    }
    bool Empty() const { return FFiles.empty(); }
    size_t Size() const { return FFiles.size(); }
    void Add(std::string_view name, bool rec)
    {
        const std::string_view key = FieldView(name, rec ? 2 : 1);
        const auto off = static_cast<uint32_t>(FNames.size());
        FNames.append(name);
        FFiles.push_back({off, static_cast<uint32_t>(name.size()),
                          static_cast<uint32_t>(key.empty() ? 0 : key.data() - name.data()),
                          static_cast<uint32_t>(key.size()), rec});
    }
    std::string_view Name(size_t i) const { return View(FFiles[i].Name, FFiles[i].NameLen); }
    bool Rec(size_t i) const { return FFiles[i].Rec; }
    // Drops the entries from `from` on that `keep` refuses.
    template <class F>
    void KeepFrom(size_t from, F&& keep)
    {
        FFiles.erase(std::remove_if(FFiles.begin() + static_cast<std::ptrdiff_t>(from), FFiles.end(),
                                    [&](const TFile& f) { return !keep(View(f.Name, f.NameLen), f.Rec); }),
                     FFiles.end());
    }
    // The entries' positions, newest first: the newest found without sorting; the rest sorted
    // only when asked for (a newest file that does not read).
    size_t Newest() const
    {
        const auto before = [this](const TFile& a, const TFile& b) { return Before(a, b); };
        return static_cast<size_t>(std::max_element(FFiles.begin(), FFiles.end(), before) - FFiles.begin());
    }
    std::vector<size_t> NewestFirstWithout(size_t skip) const
    {
        std::vector<size_t> order;
        order.reserve(FFiles.size());
        for (size_t i = 0; i < FFiles.size(); ++i)
            if (i != skip) order.push_back(i);
        std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return Before(FFiles[b], FFiles[a]); });
        return order;
    }

private:
    struct TFile {
        uint32_t Name, NameLen, Key, KeyLen;
        bool Rec;
    };
    std::string_view View(uint32_t off, uint32_t len) const { return std::string_view(FNames).substr(off, len); }
    // Texts compared as their a-z lowered forms compare (bytes unsigned).
    static int CompareLowered(std::string_view a, std::string_view b)
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(LowCaseAZ(a[i]));
            const auto y = static_cast<unsigned char>(LowCaseAZ(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    }
    bool Before(const TFile& a, const TFile& b) const
    {
        const std::string_view na = View(a.Name, a.NameLen), nb = View(b.Name, b.NameLen);
        if (const int k = CompareLowered(na.substr(a.Key, a.KeyLen), nb.substr(b.Key, b.KeyLen))) return k < 0;
        // Same folder above both: the lowered paths differ first at "event/" against "recorder/".
        if (a.Rec != b.Rec) return b.Rec;
        if (const int n = CompareLowered(na, nb)) return n < 0;
        return na < nb;  // names alike but for case: still one order
    }
    std::string FNames;
    std::vector<TFile> FFiles;
};

} // namespace mv_offlinefiles_detail

std::vector<TVtmpRec> ScanStations(const std::string& DataDir, const std::function<void(size_t)>& OnTotal,
                                   const std::function<void()>& OnStep,
                                   const std::function<void(const std::string&)>& Log, const std::atomic<bool>* Cancel)
{
    // The data folder is the user's choice and may be reached through a link; nothing in it is.
    TOfflineFolder data(DataDir.empty() ? -1 : ::open(DataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> folders;
    while (const dirent* e = data.Next()) {
        const std::string_view name(e->d_name);
        if (name.empty() || name[0] == '.' || name == "tmp" || name == "log") continue;
        if (OfflineEntryType(data.Fd(), *e) != DT_DIR) continue;
        folders.emplace_back(name);
    }
    if (OnTotal) OnTotal(folders.size());

    std::vector<TVtmpRec> stations;
    TStationLogs files;
    for (const std::string& folder : folders) {
        if (Cancel && *Cancel) break;
        if (OnStep) OnStep();
        files.Clear();
        const std::string dir = OfflineJoin(DataDir, folder);
        const TOfflineFolder station(OpenOfflineSubFolder(data.Fd(), folder.c_str()));
        for (bool rec : {true, false}) {
            const char* subName = rec ? CRekorderFolder : CEventFolder;
            const std::string sub = OfflineJoin(dir, subName);
            bool link = false;
            const int fd = OpenOfflineSubFolder(station.Fd(), subName, &link);
            if (link) {
                // A station's folder leads nowhere else: its files would be deleted as the station's.
                if (Log) Log(fmt::sprintf("Offline: %s is a link, not read", sub));
                continue;
            }
            const size_t first = files.Size();
            ForEachOfflineLogFile(fd, [&](std::string_view name) { files.Add(name, rec); });
            if (Log)
                Log(fmt::sprintf(rec ? "Found %d rekords in %s" : "Found %d eventfiles in %s",
                                 static_cast<int>(files.Size() - first), sub));
            // Another file there names no station: random bytes under "Trg-..." became one.
            files.KeepFrom(first, [&](std::string_view name, bool r) {
                if (IsStationFileName(name, r)) return true;
                if (Log) Log(fmt::sprintf("Offline: %s is no device file, left out", OfflineJoin(sub, name)));
                return false;
            });
        }
        if (files.Empty()) continue;
        TVtmpRec st;
        st.FldrTxt = folder;
        st.HlpKywrd = dir + "/";
        // The newest file whose header reads names the station; without one, nothing does.
        const auto named = [&](size_t i) {
            const std::string path = OfflineJoin(OfflineJoin(dir, files.Rec(i) ? CRekorderFolder : CEventFolder),
                                                 files.Name(i));
            time_tz_t tz{};
            tmStamp_t start{};
            TReadResult res;
            ReadOfflSysEnvHead(path, tz, st.UsrDat, !files.Rec(i), start, &res);
            if (!res.Ok() && Log) Log(fmt::sprintf("Offline: %s: %s", path, res.Text));
            return res.Ok();
        };
        const size_t newest = files.Newest();
        bool ok = named(newest);
        if (!ok)
            for (size_t i : files.NewestFirstWithout(newest))
                if ((ok = named(i))) break;
        if (!ok) st.UsrDat = envMan_usrDat_t{};
        st.Txt = fmt::sprintf("%s: %s", st.FldrTxt, HeaderText(st.UsrDat.deviceName));
        stations.push_back(std::move(st));
    }
    return stations;
}

std::vector<flRec> LoadStationFiles(const std::string& StationDir, const TMessClass* Events)
{
    std::vector<flRec> out;
    // Linked folders are not walked (the scan said so in the log).
    const TOfflineFolder station(OpenFolderNoFollow(StationDir));
    for (std::string& p : LogFiles(station.Fd(), StationDir, CRekorderFolder)) {
        flRec f;
        f.HlpKywrd = std::move(p);
        const std::string_view name = std::string_view(f.HlpKywrd).substr(f.HlpKywrd.rfind('/') + 1);
        const std::string cls(name.substr(0, name.find('-')));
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
    for (std::string& p : LogFiles(station.Fd(), StationDir, CEventFolder)) {
        flRec f;
        f.HlpKywrd = std::move(p);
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
    // Depth first by hand: the files of a folder, then its sub-folders in file-system order, each
    // entered from its parent without following a link.
    std::function<void(int, const std::string&, int)> walk = [&](int fd, const std::string& dir, int depth) {
        TOfflineFolder folder(fd);
        if (depth > CMaxImportDepth) return;
        std::vector<std::string> subs;
        while (const dirent* e = folder.Next()) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..") continue;
            const unsigned char t = OfflineEntryType(folder.Fd(), *e);
            if (t == DT_DIR) {
                if (name != "scratchpad") subs.emplace_back(name);
            } else if (t == DT_REG && IsImportName(std::string(name))) {
                found.push_back(OfflineJoin(dir, name));
            }
        }
        for (const std::string& s : subs) walk(OpenOfflineSubFolder(folder.Fd(), s.c_str()), OfflineJoin(dir, s), depth + 1);
    };
    // The chosen folder itself is not taken through a link either.
    walk(::open(SrcDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), SrcDir, 0);
    return found;
}

namespace mv_offlinefiles_detail {

// Whether the regular files `a` and `b` (neither read through a link) hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    const int fa = OpenRegularFileRead(a);
    const int fb = fa < 0 ? -1 : OpenRegularFileRead(b);
    bool same = fa >= 0 && fb >= 0;
    struct stat sa {}, sb {};
    same = same && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
    std::vector<char> ba(size_t(1) << 20), bb(ba.size());
    while (same) {
        const auto readAll = [](int fd, std::vector<char>& buf) -> ssize_t {
            size_t at = 0;
            while (at < buf.size()) {
                const ssize_t n = ::read(fd, buf.data() + at, buf.size() - at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return -1;
                if (n == 0) break;
                at += static_cast<size_t>(n);
            }
            return static_cast<ssize_t>(at);
        };
        const ssize_t na = readAll(fa, ba), nb = readAll(fb, bb);
        same = na >= 0 && na == nb && std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) == 0;
        if (na <= 0) break;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// Copies one regular file (never through a link) into `dir`, made when missing: see CopyInto.
TCopyResult CopyDeviceFile(const std::string& src, const fs::path& dir, bool replace, std::string& why)
{
    std::error_code ec;
    // Folders of the data folder are made as folders, never followed as links.
    for (fs::path p = dir; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        const fs::file_type t = fs::symlink_status(p, ec).type();
        if (t == fs::file_type::symlink) {
            why = "ein Ordner des Ziels ist eine Verknüpfung: " + PathUtf8(p);
            return TCopyResult::Failed;
        }
        if (t == fs::file_type::directory) break;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        why = "Ordner nicht angelegt: " + ec.message();
        return TCopyResult::Failed;
    }
    return CopyInto(src, PathUtf8(dir / fs::u8path(src).filename()), replace, why);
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

TCopyResult CopyInto(const std::string& Source, const std::string& Target, bool Replace, std::string& Why, unsigned Mode)
{
    Why.clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st {};
        if (!Replace && ::lstat(Target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                Why = "an ihrer Stelle steht ein Ordner";
                return TCopyResult::Failed;
            }
            return S_ISREG(st.st_mode) && SameBytes(Source, Target) ? TCopyResult::Alike : TCopyResult::Differs;
        }
        const int in = OpenRegularFileRead(Source);
        if (in < 0) {
            Why = errno == EINVAL ? std::string("keine gewöhnliche Datei") : ReadFailureCause(errno);
            return TCopyResult::Failed;
        }
        TNewFile out(Target, Mode);
        const bool written = out.WriteFrom(in);
        ::close(in);
        if (written && (Replace ? out.Commit() : out.CommitNew())) return TCopyResult::Copied;
        // put there meanwhile: looked at as any file that was there
        if (written && !Replace && errno == EEXIST) continue;
        const int err = out.ErrorCode() ? out.ErrorCode() : errno;
        // The folder written to is named: it is there that room or rights are missing, not on the
        // source's side (unless the card itself could not be read).
        const std::string dir = PathUtf8(fs::u8path(Target).parent_path());
        Why = out.Error().starts_with("Cannot read ") ? "die Datei lässt sich nicht lesen: " + ReadFailureCause(err)
              : NoFileSlotsFailure(err, Target)
                  ? fmt::format("auf dem Datenträger von {} ist kein Platz für weitere Dateien mehr (alle Dateieinträge "
                                "sind belegt)",
                                dir)
              : err == ENOSPC || err == EDQUOT ? "kein Platz mehr auf dem Datenträger von " + dir
              : err == EISDIR                ? std::string("an ihrer Stelle steht ein Ordner")
              : err == EACCES || err == EPERM ? "keine Schreibrechte im Ordner " + dir
                                              : WriteFailureCauseAt(err, Target);
        return TCopyResult::Failed;
    }
    Why = "die Datei wurde beim Kopieren von anderer Seite angelegt";
    return TCopyResult::Failed;
}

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
            else if (DeviceFileHeadOk(f, list == &records, why)) {
                // A file of the name that is already there is kept until the user was asked.
                const std::string target = PathUtf8(fs::u8path(dir) / fs::u8path(name));
                switch (CopyDeviceFile(f, fs::u8path(dir), false, why)) {
                case TCopyResult::Copied: ++res.Copied; break;
                case TCopyResult::Alike:
                    ++res.Copied;
                    ++res.Same;
                    break;
                case TCopyResult::Differs: res.Conflicts.push_back(ImportConflict(f, target)); break;
                case TCopyResult::Failed: break;
                }
            }
            if (!why.empty()) res.Failures.push_back(f + ": " + why);
            if (OnStep) OnStep();
        }
    return res;
}

TImportConflict ImportConflict(const std::string& Source, const std::string& Target)
{
    TImportConflict c{Source, Target, 0, 0};
    struct stat st {};
    if (::lstat(Source.c_str(), &st) == 0) c.SourceBytes = static_cast<uint64_t>(st.st_size);
    if (::lstat(Target.c_str(), &st) == 0) c.TargetBytes = static_cast<uint64_t>(st.st_size);
    return c;
}

std::string ReplaceQuestion(const std::vector<TImportConflict>& Conflicts, const std::string& Where, bool Import)
{
    constexpr size_t CShown = 10;
    std::string text = Conflicts.size() == 1
                           ? fmt::sprintf("%s liegt schon eine andere Datei dieses Namens:\r\n", Where)
                           : fmt::sprintf("%s liegen schon %d andere Dateien dieser Namen:\r\n", Where,
                                          static_cast<int>(Conflicts.size()));
    const char* theirs = Import ? "zu importieren" : "exportiert";
    for (size_t i = 0; i < Conflicts.size() && i < CShown; ++i) {
        const TImportConflict& c = Conflicts[i];
        text += fmt::sprintf("\r\n%s (dort %d Bytes, %s %d Bytes%s)", PathUtf8(fs::u8path(c.Target).filename()),
                             static_cast<unsigned long long>(c.TargetBytes), theirs,
                             static_cast<unsigned long long>(c.SourceBytes),
                             c.SourceBytes < c.TargetBytes ? ": die neue Datei ist kürzer" : "");
    }
    if (Conflicts.size() > CShown)
        text += fmt::sprintf("\r\n… und %d weitere", static_cast<int>(Conflicts.size() - CShown));
    return text + (Conflicts.size() == 1 ? "\r\n\r\nErsetzen?" : "\r\n\r\nAlle ersetzen?");
}

void ReplaceImportConflicts(TImportResult& Res, const std::function<void()>& OnStep, const std::atomic<bool>* Cancel)
{
    for (const TImportConflict& c : Res.Conflicts) {
        if (Cancel && *Cancel) return;
        std::string why;
        // asked for the file that was there: one changed since is asked for again next time
        if (const TImportConflict now = ImportConflict(c.Source, c.Target); now.TargetBytes != c.TargetBytes)
            why = "die Datei im Datenordner hat sich inzwischen geändert";
        else if (CopyInto(c.Source, c.Target, true, why) == TCopyResult::Copied)
            ++Res.Copied;
        if (!why.empty()) Res.Failures.push_back(c.Source + ": " + why);
        if (OnStep) OnStep();
    }
    Res.Conflicts.clear();
}

std::string SameFilesText(size_t Same)
{
    if (Same == 0) return {};
    return Same == 1 ? std::string("\r\n\r\nDavon lag 1 Datei dort schon gleich vor und wurde nicht noch einmal kopiert.")
                     : fmt::sprintf("\r\n\r\nDavon lagen %d Dateien dort schon gleich vor und wurden nicht noch einmal "
                                    "kopiert.",
                                    static_cast<int>(Same));
}

std::string ImportMessage(const TImportResult& Res)
{
    std::string text = fmt::sprintf("Es wurden %d Dateien importiert", static_cast<int>(Res.Copied));
    text += SameFilesText(Res.Same);
    if (Res.Kept > 0)
        text += Res.Kept == 1 ? std::string("\r\n\r\n1 Datei im Datenordner wurde nicht ersetzt.")
                              : fmt::sprintf("\r\n\r\n%d Dateien im Datenordner wurden nicht ersetzt.",
                                             static_cast<int>(Res.Kept));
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
