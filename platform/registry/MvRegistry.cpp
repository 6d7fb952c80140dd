#include "MvRegistry.h"

#include "MvGlobalInfo.h"
#include "MvEnumWords.h"
#include "MvIniFile.h"
#include "MvNewFile.h"

#include <fmt/printf.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

std::mutex FLock;
std::string FFile;

std::string DefaultFile()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else base = "/tmp";
    return base + "/Morvane/registry.ini";
}

bool BadName(const std::string& n) { return n.empty() || n.find_first_of("=[]\r\n") != std::string::npos; }

} // namespace

void SetRegistryFile(const std::string& fileName)
{
    std::lock_guard<std::mutex> l(FLock);
    FFile = fileName;
}

std::string GetRegistryFile()
{
    std::lock_guard<std::mutex> l(FLock);
    return FFile.empty() ? DefaultFile() : FFile;
}

bool TMvRegistry::OpenKey(const std::string& key, bool canCreate)
{
    FKey.clear();
    if (key.empty() || key.find_first_of("[]\r\n") != std::string::npos) {
        FLastError = "invalid key";
        return false;
    }
    const TMvIniFile ini(GetRegistryFile());
    if (!canCreate && !ini.SectionExists(key)) {
        FLastError = "key not found";
        return false;
    }
    FKey = key;
    FCanCreate = canCreate;
    FLastError = "OK";
    return true;
}

void TMvRegistry::CloseKey() { FKey.clear(); }

bool TMvRegistry::ValueExists(const std::string& name) const
{
    return !FKey.empty() && TMvIniFile(GetRegistryFile()).ValueExists(FKey, name);
}

std::string TMvRegistry::ReadString(const std::string& name) const
{
    return FKey.empty() ? std::string() : TMvIniFile(GetRegistryFile()).ReadString(FKey, name, "");
}

std::vector<std::string> TMvRegistry::GetValueNames() const
{
    return FKey.empty() ? std::vector<std::string>() : TMvIniFile(GetRegistryFile()).ReadSection(FKey);
}

bool TMvRegistry::Save()
{
    // The folder is the user's own; the file is created closed to others before anything is written.
    const std::string fn = GetRegistryFile();
    for (size_t p = fn.find('/', 1); p != std::string::npos; p = fn.find('/', p + 1))
        mkdir(fn.substr(0, p).c_str(), 0700);
    const int fd = OpenAppendFile(fn, 0600);
    if (fd < 0) {
        // the user is shown it: the cause in their words (the slots named), not the system's text
        FLastError = WriteFailureText(fn, errno);
        return false;
    }
    close(fd);
    return true;
}

bool TMvRegistry::WriteString(const std::string& name, const std::string& value)
{
    if (FKey.empty() || BadName(name) || value.find_first_of("\r\n") != std::string::npos) {
        FLastError = "invalid value name";
        return false;
    }
    if (!Save()) return false;
    TMvIniFile ini(GetRegistryFile());
    ini.WriteString(FKey, name, value);
    if (!ini.UpdateFile()) {
        FLastError = WriteFailureText(GetRegistryFile(), errno);
        return false;
    }
    FLastError = "OK";
    return true;
}

bool TMvRegistry::DeleteValue(const std::string& name)
{
    if (FKey.empty()) return false;
    TMvIniFile ini(GetRegistryFile());
    if (!ini.ValueExists(FKey, name)) {
        FLastError = "value not found";
        return false;
    }
    ini.DeleteKey(FKey, name);
    if (!ini.UpdateFile()) {
        FLastError = WriteFailureText(GetRegistryFile(), errno);
        return false;
    }
    FLastError = "OK";
    return true;
}

std::string SetLanguageToRegistry(TLangu lang, uint8_t prog, bool delKey)
{
    std::string result;
    if (!delKey && lang == FGlobal.FLangu) return result;
    FGlobal.FLangu = lang;
    result = fmt::sprintf("START-LANGUAGE-ID=%s", GetLanguNam(lang));
    TMvRegistry reg;
    if (!reg.OpenKey(std::string(CLanguageKey), true)) return fmt::sprintf("Unable_%s=%s", "OPEN", CLanguageKey);
    std::vector<std::string_view> progs;
    if (prog == 0) progs.assign(CMorvanePrg.begin(), CMorvanePrg.end());
    else if (prog == 1) progs.assign(CSetwellPrg.begin(), CSetwellPrg.end());
    else if (prog == 2) progs.assign(CNovaPrg.begin(), CNovaPrg.end());
    std::string lines;
    for (auto p : progs) {
        const std::string name = FGlobal.ProgDir + std::string(p);
        if (delKey) {
            const bool ok = reg.DeleteValue(name);
            lines += fmt::sprintf("\r\nLANGDELETE: %s->%s Msg=%s", name, ok ? "True" : "False", reg.LastError());
        } else {
            reg.WriteString(name, GetLanguNam(lang));
            lines += fmt::sprintf("\r\nLANGCHANGE: %s=%s Msg=%s", name, GetLanguNam(lang), reg.LastError());
        }
    }
    reg.CloseKey();
    // Group 0 adds its lines to the language line, groups 1 and 2 report their lines alone; any
    // other group wrote nothing and keeps the language line.
    if (prog == 0) return result + lines;
    return prog <= 2 ? lines : result;
}

TLangu GetLanguageFromRegistry(std::string_view progFile, TLangu fallback)
{
    TMvRegistry reg;
    if (!reg.OpenKey(std::string(CLanguageKey), false)) return fallback;
    const std::string name = FGlobal.ProgDir + std::string(progFile);
    if (!reg.ValueExists(name)) return fallback;
    const std::string word = reg.ReadString(name);
    for (uint8_t l = 0; l < EnumCount<TLangu>; ++l)
        if (SameTextAZ(GetLanguNam(static_cast<TLangu>(l)), word)) return static_cast<TLangu>(l);
    return fallback;
}

} // namespace mv
