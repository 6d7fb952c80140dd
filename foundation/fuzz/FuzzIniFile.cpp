// INI text from outside (settings files, parameter exports): any bytes load, read back and
// write out again without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MvIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mv::TMvIniFile ini;
    ini.SetText(bytes);
    for (const std::string& sec : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(sec)) {
            (void)ini.ReadString(sec, key, "");
            (void)ini.ReadInteger(sec, key, 0);
            (void)ini.ReadFloat(sec, key, 0);
            (void)ini.ReadBool(sec, key, false);
        }
    }
    // Outside text written as a value, and the whole text read once more.
    const std::string value(bytes.substr(0, 64));
    ini.WriteString("Fuzz", "Key", value);
    (void)ini.ReadString("Fuzz", "Key", "");
    mv::TMvIniFile again;
    again.SetText(ini.GetText());
    (void)again.ReadString("Fuzz", "Key", "");
    return 0;
}
