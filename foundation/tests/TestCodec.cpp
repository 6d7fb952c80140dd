#include <gtest/gtest.h>

#include "MvBytes.h"
#include "MvCodec.h"

using namespace mv;

TEST(Codec, AnsiRoundTrip)
{
    const std::string ansi = "Ger\xe4t \x80 \x96 \xb5V \xfc";  // ä € – µ ü
    const std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "Ger\xc3\xa4t \xe2\x82\xac \xe2\x80\x93 \xc2\xb5V \xc3\xbc");
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(Utf8ToAnsi("\xe4\xb8\xad"), "?");       // CJK has no byte
    EXPECT_EQ(Utf8ToAnsi("a\xff" "b"), "a?b");         // broken UTF-8
}

TEST(Codec, AnsiTextIsWhatUtf8ToAnsiKeeps)
{
    const struct {
        const char* Utf8;
        bool Ansi;
    } cases[] = {
        {"", true}, {"Admin?", true}, {"M\xc3\xbcller", true}, {"\xe2\x82\xac uro", true},  // ü, €
        {"\xc5\xa0" "ef", true},                                                        // Š: 0x8A
        {"\xc2\x81", true},                                      // U+0081 stands for the undefined 0x81
        {"\xce\xa9mega", false}, {"\xe4\xb8\xad", false}, {"\xf0\x9f\x98\x80", false},  // Ω, CJK, emoji
        {"a\xff" "b", false},                                                           // broken UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAnsiText(c.Utf8), c.Ansi) << c.Utf8;
        if (c.Ansi) { EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(c.Utf8)), c.Utf8); }
    }
}

TEST(Codec, ToValidUtf8KeepsValidSequencesAndReadsStrayBytesAsAnsi)
{
    EXPECT_EQ(ToValidUtf8("M\xc3\xbcller"), "M\xc3\xbcller");
    EXPECT_EQ(ToValidUtf8("\xff"), "\xc3\xbf");
    EXPECT_EQ(ToValidUtf8("\xc3\xbc\x80\xfc"), "\xc3\xbc\xe2\x82\xac\xc3\xbc"); // ü, then € and ü as bytes
    EXPECT_EQ(ToValidUtf8("\xe2\x82"), "\xc3\xa2\xe2\x80\x9a");                 // cut sequence
    EXPECT_TRUE(IsValidUtf8(ToValidUtf8("\xed\xa0\x80\xc0\xaf")));                 // surrogate, overlong
}

TEST(Codec, Utf16)
{
    const std::string utf8 = "\xc3\xa4\xf0\x9f\x98\x80x";   // ä, an emoji (surrogate pair), x
    const std::string u16 = Utf8ToUtf16LE(utf8);
    EXPECT_EQ(u16.size(), 8u);
    EXPECT_EQ(Utf16LEToUtf8(u16), utf8);
    EXPECT_EQ(Utf16LEToUtf8(std::string("\xff\xfe" "a\0", 4)), "a");   // BOM skipped
    EXPECT_EQ(Utf16LEToUtf8(std::string("a\0b", 3)), "a");              // odd trailing byte dropped
    EXPECT_EQ(Utf16LEToUtf8(std::string("\x00\xd8", 2)), "\xef\xbf\xbd"); // lone surrogate
}

TEST(Bytes, ReaderStopsAtEnd)
{
    const uint8_t raw[6] = {1, 0, 0, 0, 2, 0};
    TByteReader r(raw);
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_TRUE(r.Get(a));
    EXPECT_EQ(a, 1u);
    EXPECT_FALSE(r.Get(b));
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_FALSE(ReadRec(TByteSpan(raw), a, 7));   // offset past the end
}

TEST(Bytes, TextFields)
{
    char f[4];
    SetText(f, "abcdef");
    EXPECT_EQ(GetText(f), "abc");
    EXPECT_EQ(f[3], 0);
    const char full[3] = {'x', 'y', 'z'};   // device filled the whole field
    EXPECT_EQ(GetText(full), "xyz");
}
