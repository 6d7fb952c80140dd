// Bit sets of words, sets of 0..255 as range texts ("0..2+5") and week-day types with their
// regional short names.
#pragma once

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvSet.h"
#include "SysFktsTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Station numbers of the bus devices, 0..255.
using TStatKennSet = TByteSet;

// Week days, Sunday first (German abbreviations).
enum TDayTyp : uint8_t { daySo, dayMo, dayDi, dayMi, dayDo, dayFr, daySa };
using TDayTypSet = TSet<TDayTyp, 7>;

// --- bits of words ---
bool CheckBitNumber(uint32_t word, uint32_t bit);
uint8_t BitValFromDWord(uint32_t word, uint32_t bit, uint8_t mask);
TUInt32BitSet ChangedBits(const TUInt32BitSet& a, const TUInt32BitSet& b);
TUInt32BitSet DWordToBitSet(uint32_t word);
TUInt16BitSet WordToBitSet(uint16_t word);
uint16_t BitSetToWord(const TUInt16BitSet& set);
uint16_t CheckBinPattern(int32_t value);
uint32_t DWordChangeBit(uint32_t word);  // lowest set bit; 0 when none
uint8_t CountBitsInByte(uint8_t b);

// --- generic sets: the first byte and the size in bytes (1..32); member n is bit n % 8 of
// byte n / 8 ---
int32_t NumberOfSetItems(const uint8_t* set, size_t size);
std::string SetToStr(const uint8_t* set, size_t size);
std::string SetAsString(const uint8_t* set, size_t size);
TByteSet StrToSet(std::string_view text);
int32_t NextFreeByteIdx(const TByteSet& set);
int32_t NextByteIdx(const TByteSet& set, int32_t start);

template <class E, size_t N>
int32_t NumberOfSetItems(const TSet<E, N>& s)
{
    return NumberOfSetItems(s.Raw().data(), TSet<E, N>::Bytes);
}
template <class E, size_t N>
std::string SetToStr(const TSet<E, N>& s)
{
    return SetToStr(s.Raw().data(), TSet<E, N>::Bytes);
}
template <class E, size_t N>
std::string SetAsString(const TSet<E, N>& s)
{
    return SetAsString(s.Raw().data(), TSet<E, N>::Bytes);
}

// --- day types (names from the regional settings) ---
TDayTyp DateTimeToDayTyp(TDateTime dt);
TDayTyp DayToDayTyp(std::string_view text, const TFormatSettings& fs = UserFormatSettings());
std::string DayTypSetToStr(const TDayTypSet& set, const TFormatSettings& fs = UserFormatSettings());
std::string DayTypSetToString(const TDayTypSet& set, const TFormatSettings& fs = UserFormatSettings());

} // namespace mv
