/*
 * Checks the bit and set helpers: single bits of words, sets written as text and read back,
 * searches for the next member or gap, and sets of weekdays. The expected values fix the edge
 * cases that callers meet, such as empty sets, members past 255 and unknown day names. Of and
 * Range build the byte sets that the tests compare with.
 */
#include "MvBitSets.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mv;

namespace {

TByteSet Of(std::initializer_list<int> members)
{
    TByteSet s;
    for (int m : members) s.Set(static_cast<size_t>(m), true);
    return s;
}

TByteSet Range(int lo, int hi)
{
    TByteSet s;
    for (int m = lo; m <= hi; ++m) s.Set(static_cast<size_t>(m), true);
    return s;
}

} // namespace

TEST(BitSets, BitsOfWords)
{
    EXPECT_TRUE(CheckBitNumber(0x80000000u, 31));
    EXPECT_FALSE(CheckBitNumber(0x80000000u, 30));
    // Bit 32 lies outside the word and gives false, even with all bits set.
    EXPECT_FALSE(CheckBitNumber(0xFFFFFFFFu, 32));
    // Shifting by 4 gives 0xABC, and the mask keeps 0xC.
    EXPECT_EQ(BitValFromDWord(0xABCD, 4, 0x0F), 0xC);
    EXPECT_EQ(DWordChangeBit(0), 0u);
    // Gives the lowest set bit: 12 is 1100, so 2. The result 0 stands for bit 0 as well as for no
    // bit at all.
    EXPECT_EQ(DWordChangeBit(1), 0u);
    EXPECT_EQ(DWordChangeBit(12), 2u);
    EXPECT_EQ(DWordChangeBit(0x80000000u), 31u);
    EXPECT_EQ(CountBitsInByte(0), 0);
    EXPECT_EQ(CountBitsInByte(0xFF), 8);
    EXPECT_EQ(CountBitsInByte(0xA5), 4);
    EXPECT_EQ(CheckBinPattern(-1), 0xFFFF);
    EXPECT_EQ(CheckBinPattern(0x12345678), 0x5678);
    EXPECT_EQ(BitSetToWord(WordToBitSet(0xBEEF)), 0xBEEF);
    EXPECT_EQ(DWordToBitSet(0xF0F0F0F0u).ToUInt64(), 0xF0F0F0F0u);
    // Members found in just one of the two sets.
    EXPECT_EQ(ChangedBits(DWordToBitSet(0b1100), DWordToBitSet(0b1010)).ToUInt64(), 0b0110u);
}

TEST(BitSets, RangeTexts)
{
    TUInt32BitSet s;
    for (size_t m : {0, 1, 2, 5, 31}) s.Set(m, true);
    EXPECT_EQ(SetToStr(s), "0..2+5+31");
    EXPECT_EQ(SetToStr(DWordToBitSet(0xC0000000u)), "30..31");
    EXPECT_EQ(SetToStr(Of({7})), "7");
    EXPECT_EQ(SetToStr(TByteSet{}), "");
    EXPECT_EQ(SetToStr(Range(0, 255)), "0..255");
    EXPECT_EQ(SetAsString(s), "0,1,2,5,31");
    EXPECT_EQ(SetAsString(TByteSet{}), "");
    EXPECT_EQ(NumberOfSetItems(Range(0, 255)), 256);
    EXPECT_EQ(NumberOfSetItems(s), 5);
    EXPECT_EQ(SetToStr(nullptr, 4), "");

    // Ranges are clipped to 0..255, a missing start counts as 0, and reversed ranges are empty. A
    // comma does not separate, so "1,2" reads as 12.
    struct Case { const char* text; TByteSet set; };
    const Case cases[] = {
        {"1..3 + 5", Of({1, 2, 3, 5})}, {"..4", Range(0, 4)}, {"7..", Of({7})}, {"250..300", Range(250, 255)},
        {"1,2", Of({12})}, {"5..2", TByteSet{}}, {"", TByteSet{}}, {"x", TByteSet{}}, {"0..2+5+31", Of({0, 1, 2, 5, 31})},
        {"256", TByteSet{}}, {"99999999999..3", Range(0, 3)}, {"+++", TByteSet{}},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToSet(c.text), c.set) << c.text;
    // Every set survives its text.
    for (const TByteSet& set : {Of({0, 1, 2, 5, 31}), Range(0, 255), Of({255}), TByteSet{}})
        EXPECT_EQ(StrToSet(SetToStr(set)), set);
}

TEST(BitSets, NextIndexes)
{
    EXPECT_EQ(NextByteIdx(Of({10, 20}), 11), 20);
    EXPECT_EQ(NextByteIdx(Of({10, 20}), 21), -1);
    // The start index itself counts as a hit.
    EXPECT_EQ(NextByteIdx(Of({10, 20}), 10), 10);
    EXPECT_EQ(NextFreeByteIdx(Of({0, 1, 3})), 2);
    EXPECT_EQ(NextFreeByteIdx(Range(0, 255)), -1);
    EXPECT_EQ(NextFreeByteIdx(TByteSet{}), 0);
}

TEST(BitSets, DayTypes)
{
    const TFormatSettings de = TFormatSettings::German();
    const TDayTypSet mwf{dayMo, dayMi, dayFr};
    // The short form names just the first and last day, so the gaps at Di and Do are lost; the
    // list form keeps them.
    EXPECT_EQ(DayTypSetToStr(mwf, de), "Mo..Fr");
    EXPECT_EQ(DayTypSetToString(mwf, de), "Mo,Mi,Fr");
    EXPECT_EQ(DayTypSetToStr(TDayTypSet{daySa}, de), "Sa");
    // An empty set reads as Sunday, and so does an unknown name below.
    EXPECT_EQ(DayTypSetToStr(TDayTypSet{}, de), "So");
    EXPECT_EQ(DayTypSetToString(TDayTypSet{daySo, daySa}, de), "So,Sa");
    EXPECT_EQ(DayToDayTyp("xx", de), daySo);
    EXPECT_EQ(DayToDayTyp("mi", de), dayMi);
    EXPECT_EQ(DayToDayTyp("Wed", TFormatSettings::Invariant()), dayMi);
    EXPECT_EQ(DateTimeToDayTyp(EncodeDate(2026, 12, 13)), daySo);
    // The fraction is the time of day and must not push the date into Tuesday.
    EXPECT_EQ(DateTimeToDayTyp(EncodeDate(2026, 12, 14) + 0.99), dayMo);
}
