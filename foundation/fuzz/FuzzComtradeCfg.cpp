// Arbitrary bytes into the COMTRADE configuration reader: once as they are, once mapped onto
// the characters a configuration file is made of, so that random input reaches the channel,
// rate and time lines too.
#include "MvComtradeCfg.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mv;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view alphabet = "0123456789,,,,\n\n\n/:.AADVvP -1x\x1A\r\xE9";
    std::string mapped;
    mapped.reserve(size + 16);
    mapped = "S,R,1999\n";
    for (uint8_t b : raw) mapped += alphabet[b % alphabet.size()];

    for (std::string_view text : {raw, std::string_view(mapped)}) {
        TCTAnalogList ana;
        TCTDigitalList dig;
        TLogLines log;
        TCTInfo info;
        AnalyseComtradeCFGText("fuzz.cfg", text, ana, dig, log, info);
        // a second file into the same lists exercises the duplicate handling
        AnalyseComtradeCFGText("fuzz.cfg", text, ana, dig, log, info);
    }
    return 0;
}
