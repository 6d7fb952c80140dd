/*
 * Single operations on INI files given by name, plus a query for free disk space. The functions
 * that change a file load it into a TMvIniFile without auto update, edit it in memory and hand it
 * to Store with the text from before. Store then writes at most once, and throws EIniWriteError
 * when that fails.
 */
#include "MvIniHelpers.h"

#include <filesystem>

namespace mv {

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string& fn)
{
    // With an error code given, a path that cannot be examined counts as missing instead of
    // throwing.
    std::error_code ec;
    return !fn.empty() && fs::is_regular_file(fn, ec);
}

// Writes the file when the routine changed it.
void Store(const TMvIniFile& ini, const std::string& before)
{
    // Equal text means no write, so the file keeps its time stamp.
    if (ini.GetText() == before) return;
    if (!ini.UpdateFile()) throw EIniWriteError("cannot write the INI file " + ini.FileName());
}

} // namespace

// The header, comments and blank lines stay. ReadSection returns a copy of the names, so deleting
// during the loop is fine.
bool EmptyIniSection(TMvIniFile& ini, const std::string& section)
{
    for (const auto& key : ini.ReadSection(section)) ini.DeleteKey(section, key);
    return true;
}

// Merges: keys found just in `dst` stay, and those in both take the value from `src`.
void CopyIniSection(const std::string& fn, const std::string& src, const std::string& dst)
{
    if (!FileExists(fn)) return;
    TMvIniFile ini(fn);
    const std::string before = ini.GetText();
    for (const auto& key : ini.ReadSection(src)) ini.WriteString(dst, key, ini.ReadString(src, key, ""));
    Store(ini, before);
}

// True says that the file exists, not that the section was in it.
bool EraseIniSection(const std::string& fn, const std::string& section)
{
    if (!FileExists(fn)) return false;
    TMvIniFile ini(fn);
    const std::string before = ini.GetText();
    ini.EraseSection(section);
    Store(ini, before);
    return true;
}

// A missing file loads as empty and stays unchanged, so none is created.
void DeleteIniKeys(const std::string& fn, const std::string& section, const TIniList& keys)
{
    TMvIniFile ini(fn);
    const std::string before = ini.GetText();
    for (const auto& key : keys) ini.DeleteKey(section, key);
    Store(ini, before);
}

bool DeleteIniValue(const std::string& fn, const std::string& section, const std::string& search)
{
    TMvIniFile ini(fn);
    for (const auto& line : ini.ReadSectionValues(section)) {
        // The search covers key and value alike, and the first match ends it. DeleteKey then
        // removes every line of that key in the section.
        if (line.find(search) == std::string::npos) continue;
        const std::string before = ini.GetText();
        ini.DeleteKey(section, line.substr(0, line.find('=')));
        Store(ini, before);
        return true;
    }
    return false;
}

bool SaveIniItems(const std::string& fn, const std::string& section, const TIniList& items)
{
    if (fn.empty()) return false;
    TMvIniFile ini(fn);
    const std::string before = FileExists(fn) ? ini.GetText() : std::string("\x01"); // a new file is written
    bool all = true;
    for (const auto& item : items) {
        size_t eq = item.find('=');
        // WriteString stands before `all` so that later items are still written after one was
        // refused.
        all = ini.WriteString(section, item.substr(0, eq), eq == std::string::npos ? std::string() : item.substr(eq + 1)) &&
              all;
    }
    Store(ini, before);
    return all;
}

// `def` applies when the key is missing; a missing file gives an empty string.
std::string ReadOneIniItem(const std::string& fn, const std::string& section, const std::string& key,
                           const std::string& def)
{
    if (!FileExists(fn)) return {};
    return TMvIniFile(fn).ReadString(section, key, def);
}

void ReadIniSectItms(const std::string& fn, const std::string& section, TIniList& list)
{
    // Without a file the list keeps its old content, whereas ReadIniSectKeys clears it.
    if (!FileExists(fn)) return;
    list = TMvIniFile(fn).ReadSectionValues(section);
}

void ReadIniSectKeys(const std::string& fn, TIniList& list, const TIniList& sections)
{
    list.clear();
    if (!FileExists(fn)) return;
    TMvIniFile ini(fn);
    for (const auto& sec : sections) {
        auto keys = ini.ReadSection(sec);
        list.insert(list.end(), keys.begin(), keys.end());
    }
}

int64_t SpaceOfDisk(const std::string& folder, std::string& drive)
{
    drive.clear();
    if (folder.rfind("\\\\", 0) == 0) {
        // a network path: server and share are its drive part, but no drive to ask
        const size_t server = folder.find('\\', 2);
        const size_t share = server == std::string::npos ? server : folder.find('\\', server + 1);
        // For "\\srv\data\x" this gives "\\srv\data"; without a share the whole text is taken.
        drive = folder.substr(0, share);
        return -1;
    }
    fs::path p(folder);
    if (!p.is_absolute()) return -1;
    drive = p.root_path().string();
    // Space can be asked for an existing path only, so a folder yet to be created is replaced by
    // its nearest existing parent.
    std::error_code ec;
    while (!fs::exists(p, ec) && p.has_parent_path() && p != p.parent_path()) p = p.parent_path();
    auto info = fs::space(p, ec);
    if (ec) return -1;
    return static_cast<int64_t>(info.available);
}

} // namespace mv
