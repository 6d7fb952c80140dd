// The devices' structure and language files: any bytes load or are refused, and the lists and
// look-ups built from them hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FileReadOut.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string fn =
        (std::filesystem::temp_directory_path() / ("FuzzDeviceXml-" + std::to_string(::getpid()) + ".xml")).string();
    {
        std::ofstream out(fn, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TStrucXML struc;
    struc.SetLangFile(fn);
    try {
        struc.CreateStrucList();
    } catch (const EStrucXMLError&) {
        // an id given twice: refused, and that is all
    }
    for (uint32_t id : {0u, 1u, 2u, 17039377u})
        (void)struc.GetSubValue(struc.IdToNode(id), "type");

    TXMLLangu lang;
    lang.SetLangFile(fn);
    lang.XMLtoLst(false, "de");
    (void)lang.IdToText(1u);
    (void)lang.IdToShort(1u);
    lang.XMLtoLst(false, "en");   // the second call reads the file again
    std::filesystem::remove(fn);
    return 0;
}
