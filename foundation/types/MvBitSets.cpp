/*
 * Converts between machine words, bit sets, member lists as text and week-day values. The
 * byte-based routines first limit the size they are given and then test members one by one, while
 * the typed routines work on whole sets. SetToStr writes runs of members joined by plus signs, and
 * StrToSet splits such text at the same signs to rebuild a set. Apart from the regional day names
 * passed in, results depend only on the arguments.
 */
#include "MvBitSets.h"

#include "MvEnumWords.h"
#include "MvSettingStr.h"

#include <bit>
#include <fmt/format.h>

namespace mv {

// The range test comes first because shifting a 32-bit word by 32 or more is undefined; such bit
// numbers count as not set.
bool CheckBitNumber(uint32_t word, uint32_t bit)
{
    return bit < 32 && ((word >> bit) & 1u) != 0;
}

// The mask applies after the shift, so it gives the field's width from bit 0: word 0xB4, bit 4,
// mask 0x07 gives 0xB & 7 = 3.
uint8_t BitValFromDWord(uint32_t word, uint32_t bit, uint8_t mask)
{
    return bit < 32 ? static_cast<uint8_t>((word >> bit) & mask) : 0;
}

// Joins what only a has with what only b has: {1,2} and {2,5} give {1,5}.
TUInt32BitSet ChangedBits(const TUInt32BitSet& a, const TUInt32BitSet& b)
{
    return (a - b) + (b - a);
}

TUInt32BitSet DWordToBitSet(uint32_t word)
{
    return TUInt32BitSet::FromUInt64(word);
}

TUInt16BitSet WordToBitSet(uint16_t word)
{
    return TUInt16BitSet::FromUInt64(word);
}

uint16_t BitSetToWord(const TUInt16BitSet& set)
{
    return static_cast<uint16_t>(set.ToUInt64());
}

uint16_t CheckBinPattern(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

// A result of 0 stands for both an empty word and bit 0, so callers that care must test the word;
// 0x28 gives 3.
uint32_t DWordChangeBit(uint32_t word)
{
    return word == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(word));
}

uint8_t CountBitsInByte(uint8_t b)
{
    return static_cast<uint8_t>(std::popcount(b));
}

namespace {

// A null pointer becomes size 0 and larger sizes are cut to 32 bytes, so member numbers end at
// 255.
size_t SafeSize(const uint8_t* set, size_t size)
{
    return set ? (size > 32 ? 32 : size) : 0;
}

bool Member(const uint8_t* set, size_t n)
{
    return (set[n / 8] >> (n % 8)) & 1u;
}

} // namespace

int32_t NumberOfSetItems(const uint8_t* set, size_t size)
{
    // Set bits per half byte: 0xB7 adds 3 for the 7 and 3 for the B.
    static constexpr uint8_t nibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    size = SafeSize(set, size);
    int32_t n = 0;
    for (size_t i = 0; i < size; ++i) n += nibbleBits[set[i] & 0x0F] + nibbleBits[set[i] >> 4];
    return n;
}

std::string SetToStr(const uint8_t* set, size_t size)
{
    size = SafeSize(set, size);
    const size_t last = size * 8;
    std::string out;
    size_t n = 0;
    while (n < last) {
        if (!Member(set, n)) {
            ++n;
            continue;
        }
        const size_t a = n;
        while (n + 1 < last && Member(set, n + 1)) ++n;
        // Each run ends with a plus sign, so the last one is removed after the loop; {0,1,2,5}
        // builds "0..2+5+" first.
        out += a == n ? fmt::format("{}+", a) : fmt::format("{}..{}+", a, n);
        ++n;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string SetAsString(const uint8_t* set, size_t size)
{
    size = SafeSize(set, size);
    std::string out;
    for (size_t n = 0; n < size * 8; ++n) {
        if (!Member(set, n)) continue;
        if (!out.empty()) out += CComma;
        out += fmt::format("{}", n);
    }
    return out;
}

TByteSet StrToSet(std::string_view text)
{
    static constexpr TCharSet keep = CDefZiffDot + CharsOf("+");
    TByteSet result;
    std::string s = KeepCharSet(text, keep);
    while (!s.empty()) {
        std::string part = ExtractToChar(s, CPlus);
        // Extraction shortens part, so the end is read from what remains; a single number leaves
        // nothing there and end falls back to start.
        const int32_t start = StrToIntDef(ExtractToDblPoint(part), -1);
        const int32_t end = StrToIntDef(part, start);
        for (int64_t n = start < 0 ? 0 : start; n <= end && n <= 255; ++n) result.Set(static_cast<size_t>(n), true);
    }
    return result;
}

int32_t NextFreeByteIdx(const TByteSet& set)
{
    for (size_t n = 0; n < 256; ++n)
        if (!set.Test(n)) return static_cast<int32_t>(n);
    return -1;
}

// The search includes start itself, so pass the last hit plus one to move on; -1 means no further
// member.
int32_t NextByteIdx(const TByteSet& set, int32_t start)
{
    for (int32_t n = start < 0 ? 0 : start; n < 256; ++n)
        if (set.Test(static_cast<size_t>(n))) return n;
    return -1;
}

TDayTyp DateTimeToDayTyp(TDateTime dt)
{
    return static_cast<TDayTyp>(DayOfWeek(dt) - 1);
}

TDayTyp DayToDayTyp(std::string_view text, const TFormatSettings& fs)
{
    for (int d = 0; d < 7; ++d)
        if (SameTextAZ(fs.ShortDayNames[d], text)) return static_cast<TDayTyp>(d);
    // An unknown name also yields Sunday, so the result cannot tell the two apart.
    return daySo;
}

std::string DayTypSetToStr(const TDayTypSet& set, const TFormatSettings& fs)
{
    int lo = -1, hi = -1;
    for (TDayTyp d : set) {
        if (lo < 0) lo = d;
        hi = d;
    }
    if (lo < 0) return fs.ShortDayNames[daySo];
    if (lo == hi) return fs.ShortDayNames[lo];
    return fmt::format("{}..{}", fs.ShortDayNames[lo], fs.ShortDayNames[hi]);
}

std::string DayTypSetToString(const TDayTypSet& set, const TFormatSettings& fs)
{
    std::string out;
    for (TDayTyp d : set) {
        if (!out.empty()) out += CComma;
        out += fs.ShortDayNames[d];
    }
    return out;
}

} // namespace mv
