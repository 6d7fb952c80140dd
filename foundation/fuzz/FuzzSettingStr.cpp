// Setting-string readers on arbitrary lines: every reader answers with a value or its default.
#include "MvSettingStr.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mv;
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string s = line;
    const TFormatSettings de = TFormatSettings::German();
    // Each reader must take at least one character off s, or the same case repeats and the loop
    // never ends. The length left picks the reader: 20 characters give 20 % 9 = 2, so BoolFromStr
    // runs.
    while (!s.empty()) {
        switch (s.size() % 9) {
        case 0: IntFromStr(s, 7); break;
        case 1: TxtFromStr(s, "x"); break;
        case 2: BoolFromStr(s, true); break;
        case 3: WinFltFromStr(s, 0.5, de); break;
        case 4: PasFltFromStr(s, 0.5); break;
        case 5: DateTimeFromStr(s, 0, de); break;
        case 6: Int64FromStr(s, 1); break;
        case 7: IntFromStr(s, ','); break;
        default: ExtractToDblPoint(s); break;
        }
    }
    RectFromStr(line);
    GetRegionFromTo(line);
    CheckNumPasValue(line, 2.5);
    MvSecondsToDateTime(line);
    // Only EConvertError is accepted as an answer to bad text; any other exception leaves the
    // function and ends the run.
    try {
        MvDateTimeToDateTime(line);
    } catch (const EConvertError&) {
    }
    KeepCharSet(line, CDefTxtFilter);
    ReplaceASCIISet(line);
    DeleteLastChar(line);
    CountSubStr(line, "ab");
    std::string t = line;
    while (!t.empty()) ExtractFirstChar(t);
    // The loop above has emptied t, so it is filled again.
    t = line;
    while (!t.empty()) ExtractToCrLf(t);
    return 0;
}
