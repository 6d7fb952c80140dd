/*
 * Turns the event words of two other device families into the Nova flag set, turns a set into
 * German text, and reads and writes the user's flagging choice as text. Both converters start from
 * an empty set and only include flags, so bits without a mapping vanish silently. The flag number
 * ties the parts together: it is the bit in the set and the index into the description table. The
 * functions share no changing state; the tables are constant once built.
 */
#include "MvDevFlags.h"

#include <charconv>

namespace mv {

// These constants have external linkage only because the header declares them extern first; a
// plain const at namespace scope would be private to its file.
const std::string_view _SSmStatBit12_13 = "Bit 12+13 not in use";
const std::string_view _SSmStatBit14_15 = "Bit 14+15: Begrenzung + Synchronisation";
const std::string_view _SFlagging = "Flagging: ";
const std::string_view _SFlagDip = "Dip";
const std::string_view _SFlagSwell = "Swell";
const std::string_view _SFlagDipOV = "Einbruch/OV";
const std::string_view _SFlagOV = "Überspannung";
const std::string_view _SFlagInt = "Unterbrechnung";
const std::string_view _SFlagErr = "Messfehler";
const std::string_view _SFlagRVC = "RVC";
const std::string_view _SFlagEvt0 = "kein Ereignis";
const std::string_view _SFlagEvt1_V2 = "Dip/Swell";
const std::string_view _SFlagEvt2_V2 = "Einbruch/Overvoltage";
const std::string_view _SFlagEvt3 = "Unterbrechung";
const std::string_view _SFlagEvt1_V7 = "Spannungsänderung (RVC)";
const std::string_view _SFlagEvt2_V7 = "Dip/Swell";

namespace {

// The position is the flag's number in TMvNovaFlag, so a text moved here describes the wrong flag.
constexpr std::array<std::string_view, 32> CStatBitTxt = {
    _SSmStatBit0, _SSmStatBit1, _SSmStatBit2, _SSmStatBit3, _SSmStatBit4, _SSmStatBit5, _SSmStatBit6,
    _SSmStatBit7, _SSmStatBit8, _SSmStatBit9, _SSmStatBit10, _SSmStatBit11, _SSmStatBit12, _SSmStatBit13,
    _SSmStatBit14, _SSmStatBit15, _SSmStatBit16, _SSmStatBit17, _SSmStatBit18, _SSmStatBit19, _SSmStatBit20,
    _SSmStatBit21, _SSmStatBit22, _SSmStatBit23, _SSmStatBit24, _SSmStatBit25, _SSmStatBit26, _SSmStatBit27,
    _SSmStatBit28, _SSmStatBit29, _SSmStatBit30, _SSmStatBit31,
};

std::array<std::string, 32> MakeFlaggingInfo()
{
    std::array<std::string, 32> r;
    for (size_t n = 0; n < r.size(); ++n) r[n] = std::string(CStatBitTxt[n]);
    return r;
}

} // namespace

// Filled at run time during static initialization, so static initializers in other files must not
// rely on it being ready.
const std::array<std::string, 32> CFlaggingInfo = MakeFlaggingInfo();

// Rows follow TFlagInfo and columns TFlagType; reordering either enum means reordering this table.
const std::array<std::array<std::string_view, EnumCount<TFlagType>>, EnumCount<TFlagInfo>> CFlagMsg = {{
    {"Messfehler", "Unterbrechnung", "Dip", "Swell", "RVC", "Überspannung"},
    {"Messfehler", "Unterbrechnung", "Dip/Swell", "Einbruch/OV", "", ""},
    {"Messfehler", "Unterbrechnung", "Dip/Swell", "", "RVC", ""},
}};

TMvNovaFlagSet ConvertTornetFlag(uint32_t V1, uint32_t V2)
{
    struct TMap {
        uint8_t bit;
        TMvNovaFlag flag;
    };
    // Several bits may lead to one flag: V1 = 0x104000 has bits 14 and 20 set and yields
    // flNovaDipU1E alone. Bits 3 to 7 have no entry.
    static constexpr TMap v1Map[] = {
        {0, flNovaSwellU1E},  {8, flNovaSwellU1E},  {1, flNovaSwellU2E},  {9, flNovaSwellU2E},
        {2, flNovaSwellU3E},  {10, flNovaSwellU3E}, {11, flNovaSwellU12}, {12, flNovaSwellU23},
        {13, flNovaSwellU31}, {14, flNovaDipU1E},   {20, flNovaDipU1E},   {15, flNovaDipU2E},
        {21, flNovaDipU2E},   {16, flNovaDipU3E},   {22, flNovaDipU3E},   {17, flNovaDipU12},
        {23, flNovaDipU12},   {18, flNovaDipU23},   {24, flNovaDipU23},   {19, flNovaDipU31},
        {25, flNovaDipU31},   {26, flNovaIntU1E},   {27, flNovaIntU2E},   {28, flNovaIntU3E},
        {29, flNovaIntU12},   {30, flNovaIntU23},   {31, flNovaIntU31},
    };
    static constexpr TMap v2Map[] = {
        {0, flNovaRvcU1E}, {1, flNovaRvcU2E}, {2, flNovaRvcU3E},
        {3, flNovaRvcU12}, {4, flNovaRvcU23}, {5, flNovaRvcU31},
    };
    TMvNovaFlagSet r;
    for (const TMap& m : v1Map)
        if ((V1 >> m.bit) & 1u) r.Include(m.flag);
    for (const TMap& m : v2Map)
        if ((V2 >> m.bit) & 1u) r.Include(m.flag);
    return r;
}

TMvNovaFlagSet ConvertMviKFlag(uint16_t VV, bool Ver7x)
{
    using namespace devflags;
    TMvNovaFlagSet r;
    for (size_t c = 0; c < Channels; ++c) {
        // Two bits per channel, U1E lowest. VV = 0x0009 holds 1 for U1E and 2 for U2E: a dip on
        // both, or with Ver7x an RVC on U1E and a dip on U2E.
        switch ((VV >> (2 * c)) & 3u) {
        case 1: r.Include(Flag(c, Ver7x ? kRvc : kDip)); break;
        case 2: r.Include(Flag(c, kDip)); break;
        case 3: r.Include(Flag(c, kInt)); break;
        default: break;
        }
    }
    // True when bit 14 or 15 is set; bits 12 and 13 alone change nothing.
    if (VV > 0x3FFF) r.Include(flNovaErrFrq);
    return r;
}

TMvNovaFlagSetup StrToMvNovaFlag(std::string_view text)
{
    TMvNovaFlagSetup r{};
    for (size_t i = 0; i < r.size(); ++i) {
        const size_t comma = text.find(',');
        std::string_view field = text.substr(0, comma);
        // After the last comma the rest becomes empty, so the remaining fields fail to parse and
        // get 0.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
        int v = 0;
        const auto res = std::from_chars(field.data(), field.data() + field.size(), v);
        // The whole field must be a number within the enum: " 2,2x,9" gives 2, 0, 0 and then three
        // more zeros.
        if (res.ec != std::errc() || res.ptr != field.data() + field.size() || v < 0 ||
            v >= int(EnumCount<TMvNovaFlagStat>))
            v = 0;
        r[i] = TMvNovaFlagStat(v);
    }
    return r;
}

// Writes the form StrToMvNovaFlag reads back unchanged, such as "0,2,0,0,1,3".
std::string MvNovaFlagToStr(const TMvNovaFlagSetup& setup)
{
    std::string r;
    for (size_t i = 0; i < setup.size(); ++i) {
        if (i) r += ',';
        r += std::to_string(int(setup[i]));
    }
    return r;
}

// An empty set gives an empty string; otherwise the last line ends in CR LF too.
std::string GetFlaggingInfo(const TMvNovaFlagSet& set)
{
    std::string r;
    for (TMvNovaFlag f : set) {
        r += CFlaggingInfo[f];
        r += "\r\n";
    }
    return r;
}

} // namespace mv
