// The few registry keys the programs use, kept in one INI file in the user's config folder
// ($XDG_CONFIG_HOME or ~/.config + "/Morvane/registry.ini", folder 0700, file 0600): a key is a
// section, its values are the section's entries. Plus the routine that stores the user-interface
// language of the suite's programs there.
#pragma once

#include "MvNovaStructEnums.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The registry file; "" returns to the default.
void SetRegistryFile(const std::string& fileName);
std::string GetRegistryFile();

class TMvRegistry {
public:
    // Opens `key` (created on the first write when `canCreate`); false when the file cannot be
    // read or the key is missing and may not be created.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool ValueExists(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    // False (with LastError) for a name holding "=", "[" or a line break, or when the file
    // cannot be written.
    bool WriteString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;
    const std::string& LastError() const { return FLastError; }
    const std::string& CurrentKey() const { return FKey; }

private:
    bool Save();
    std::string FKey;
    bool FCanCreate = false;
    std::string FLastError = "OK";
};

// The key that holds the language of each program file.
inline constexpr std::string_view CLanguageKey = "Software\\Morvane\\Locales";

inline constexpr std::array<std::string_view, 7> CMorvanePrg = {
    "RuZezir.exe", "MvPara.exe", "Setwell.exe", "VuZazez.exe", "MvVisu.exe", "DiDovora.exe", "MorvaneLite.exe"};
inline constexpr std::array<std::string_view, 3> CSetwellPrg = {"MvPara.exe", "Setwell.exe", "MorvaneLite.exe"};
inline constexpr std::array<std::string_view, 1> CNovaPrg = {"MorvaneLite.exe"};

// Stores (or with `delKey` deletes) the language of the program group `prog` (0, 1, 2); answers
// the report text.
std::string SetLanguageToRegistry(TLangu lang, uint8_t prog, bool delKey);
// The language stored for the program file `progFile` ("MorvaneLite.exe") of the program folder
// `FGlobal.ProgDir`; `fallback` when none or an unknown one is stored.
TLangu GetLanguageFromRegistry(std::string_view progFile, TLangu fallback);

} // namespace mv
