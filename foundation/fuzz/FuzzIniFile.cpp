// INI text from outside (settings files, parameter exports): any bytes load, read back and
// write out again without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MvCodec.h"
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
    // Outside text written as a value, a key and a section name, and the whole text read once
    // more: the encoding it was read with stays, and an accepted name adds no other section.
    const std::string value(bytes.substr(0, 64));
    const auto sections = ini.ReadSections().size();
    const auto encoding = ini.Encoding();
    ini.WriteString("Fuzz", "Key", value);
    (void)ini.ReadString("Fuzz", "Key", "");
    ini.WriteString("Fuzz", value, "v");
    const bool newSection = ini.WriteString(value, "Key", "v");
    mv::TMvIniFile again;
    again.SetText(ini.GetBytes());
    (void)again.ReadString("Fuzz", "Key", "");
    // 8-bit text whose only bytes of no UTF-8 were in a key the writes replaced reads as UTF-8;
    // UTF-16 without a mark is told by its first characters and line ends, which a written
    // value of certain scripts can change.
    const bool told = encoding != mv::TIniEncoding::Ansi && encoding != mv::TIniEncoding::Utf16LENoMark &&
                      encoding != mv::TIniEncoding::Utf16BENoMark;
    if (told && again.Encoding() != encoding) __builtin_trap();
    if (again.ReadSections().size() > sections + 1 + (newSection ? 1 : 0)) __builtin_trap();
    return 0;
}
