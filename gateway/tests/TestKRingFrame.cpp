/*
 * Checks the KRing wire format without a bus: the 16-bit sums, the command frames, the answer
 * texts for clients and the reader that judges received bytes. Commands are built in one call and
 * compared byte for byte. Answers take two steps: Append gathers bytes in a TKRingReader, then
 * Evaluate or EvaluateQuorel classifies what is there so far. Evaluating leaves the buffer as it
 * is, so a test may ask again while an answer grows; Reset empties it.
 */
#include "KRingFrame.h"

#include <gtest/gtest.h>

#include <string>

using namespace mv;

namespace {

std::string KRingFrameHex(const std::string& s)
{
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // Unsigned char matters: a plain char from 80 hex up may be negative, and its shifted value
    // would index in front of the digit table.
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// An answer frame as a device sends it: ACK, text, SUB and the sum digits (unsigned sum).
std::string KRingFrameAnswer(const std::string& text)
{
    // The sum runs from the ACK through the SUB: "OK" gives 06+4F+4B+1A = BA hex, so the digits
    // are 00BA.
    const std::string body = std::string(1, CKRingAck) + text + CKRingSub;
    uint32_t o = 0;
    CheckSumme(body, o);
    // The sum is cut to 16 bits, so four digits and the closing NUL fit.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", unsigned(o));
    return body + digits;
}

} // namespace

TEST(KRingFrameSum, SignedAndUnsignedSums)
{
    // Starts at 99 to show that CheckSumme overwrites its out parameter, even for an empty text,
    // instead of adding to it.
    uint32_t o = 99;
    EXPECT_EQ(CheckSumme("", o), 0);
    EXPECT_EQ(o, 0u);
    EXPECT_EQ(CheckSumme("ver#", o), 0x170);
    EXPECT_EQ(o, 0x170u);
    // Each byte from 80 hex up makes the signed sum 256 smaller.
    EXPECT_EQ(CheckSumme("\x80\xFF", o), (0x17F - 512) & 0xFFFF);
    EXPECT_EQ(o, 0x17Fu);
    // Both wrap to 16 bits.
    const std::string many(300, '\xFF');
    EXPECT_EQ(o = 0, 0u);
    // 300 times -1 wraps to FED4 hex; 300 times 255 is 76500, less 65536 leaves 10964.
    EXPECT_EQ(CheckSumme(many, o), (-300) & 0xFFFF);
    EXPECT_EQ(o, (300u * 255u) & 0xFFFF);
}

TEST(KRingFrameCmd, FramesByteForByte)
{
    // The digits cover the text and the line feed, not the leading 02 16 16: "ver#" sums to 170
    // hex, plus 0A gives 017A. With sum false only the two 16 bytes go; the digits stay. An 08
    // prefix with its four characters is cut from the text and read as the hex handle, 0 if it is
    // not hex. A trailing CR moves behind the digits, outside the sum, and sets StatKenn.
    struct Case {
        std::string text;
        bool sum;
        std::string hex;
        uint16_t hdl;
        bool stat;
    } cases[] = {
        {"ver#", true, "02 16 16 76 65 72 23 0A 30 31 37 41", 0, false},
        {"ver#", false, "02 76 65 72 23 0A 30 31 37 41", 0, false},
        {"\x08" "00C8ver#", true, "02 16 16 76 65 72 23 0A 30 31 37 41", 0xC8, false},
        {"\x08" "1a2Bver#", true, "02 16 16 76 65 72 23 0A 30 31 37 41", 0x1A2B, false},
        {"\x08" "WXYZver#", true, "02 16 16 76 65 72 23 0A 30 31 37 41", 0, false},
        {"ver#\r", true, "02 16 16 76 65 72 23 0A 30 31 37 41 0D", 0, true},
        {"\x08" "00C8ver#\r", false, "02 76 65 72 23 0A 30 31 37 41 0D", 0xC8, true},
        {"", true, "02 16 16 0A 30 30 30 41", 0, false},
    };
    for (const Case& c : cases) {
        const TKRingCmd cmd = BuildKRingCmd(c.text, c.sum);
        EXPECT_EQ(KRingFrameHex(cmd.Frame), c.hex) << KRingFrameHex(c.text);
        EXPECT_EQ(cmd.CmdHdl, c.hdl) << KRingFrameHex(c.text);
        EXPECT_EQ(cmd.StatKenn, c.stat) << KRingFrameHex(c.text);
        EXPECT_FALSE(cmd.QuorelNoSum);
    }
}

TEST(KRingFrameCmd, FiveDigitSumFromFFF6)
{
    // 257 bytes of FF sum to FFFF; FFF6 and up get 10000..10009.
    for (const auto& [text, field] : {std::pair{std::string(257, '\xFF'), std::string("10009")},
                                      std::pair{std::string(256, '\xFF') + '\xF6', std::string("10000")},
                                      std::pair{std::string(256, '\xFF') + '\xF5', std::string("FFFF")}}) {
        // The line feed's 0A is added without wrapping again: FFF5 + A = FFFF keeps four digits,
        // FFF6 + A = 10000 needs five.
        const TKRingCmd cmd = BuildKRingCmd(text, true);
        // Skips 02 16 16 and the text, which leaves the line feed and the sum field.
        const std::string tail = cmd.Frame.substr(3 + text.size());
        EXPECT_EQ(tail, "\n" + field);
    }
}

TEST(KRingFrameCmd, QuorelTextsGoOutRaw)
{
    // A single SUB at the end is dropped; with another SUB earlier in the text, as in the next
    // case, both stay.
    EXPECT_EQ(BuildKRingQuorelCmd("AB\x1A").Frame, "AB");
    EXPECT_EQ(BuildKRingQuorelCmd("A\x1A" "B\x1A").Frame, "A\x1A" "B\x1A");
    // Neither the handle prefix nor the CR is interpreted here, unlike in BuildKRingCmd.
    EXPECT_EQ(BuildKRingQuorelCmd("\x08" "00C8ver#\r").Frame, "\x08" "00C8ver#\r");
    EXPECT_TRUE(BuildKRingQuorelCmd("\x02\x19" "x").QuorelNoSum);
    EXPECT_FALSE(BuildKRingQuorelCmd("\x02\x16" "x").QuorelNoSum);
    EXPECT_FALSE(BuildKRingQuorelCmd("\x02\x19" "x").StatKenn);
}

TEST(KRingFrameClient, AnswerTexts)
{
    // Handle 0 means no id, so the answer starts directly with its text; other handles are padded
    // to four digits, C8 to 00C8.
    EXPECT_EQ(KRingIdPart(0), "");
    EXPECT_EQ(KRingIdPart(0x1A2B), "\x08" "1A2B");
    EXPECT_EQ(KRingErrorAnswer(0), "\r\nERROR\x1A");
    EXPECT_EQ(KRingErrorAnswer(0xC8), "\x08" "00C8\r\nERROR\x1A");
    EXPECT_EQ(KRingResponseTimeAnswer(0x1A2B, 42), "\x08" "1A2B\r\nResponseTime: 42ms\x1A");
}

TEST(KRingFrameAnswer, EvaluatesAnswerBuffers)
{
    // C1 makes the two sums differ: 06+41+C1+1A is 0122 unsigned and 0022 signed. The reader must
    // accept either one.
    const std::string hi = "\x06" "A\xC1\x1A";
    uint32_t o = 0;
    const int m = CheckSumme(hi, o);
    char signedDigits[8], unsignedDigits[8];
    std::snprintf(signedDigits, sizeof signedDigits, "%04x", unsigned(m));
    std::snprintf(unsignedDigits, sizeof unsignedDigits, "%04X", unsigned(o));

    // The status positions count from the SUB as 1: four sum digits take 2 to 5, so "1234>" puts
    // the '>' at 10. Only 10 and 11 complete the answer; at 9 it stays Incomplete though more
    // bytes follow. A valid text loses the ACK and the digits but keeps the SUB.
    struct Case {
        const char* name;
        std::string bytes;
        bool stat;
        TKRingAnswerKind kind;
        std::string text;
    } cases[] = {
        {"ok", std::string("\x06\x4F\x4B\x1A" "00BA"), false, TKRingAnswerKind::Valid, "OK\x1A"},
        {"three digits", std::string("\x06\x4F\x4B\x1A" "00B"), false, TKRingAnswerKind::Incomplete, ""},
        {"no sub", std::string("\x06\x4F\x4B"), false, TKRingAnswerKind::Incomplete, ""},
        {"bad sum", std::string("\x06\x4F\x4B\x1A" "00BB"), false, TKRingAnswerKind::SumError, ""},
        {"not hex", std::string("\x06\x4F\x4B\x1A" "zzzz"), false, TKRingAnswerKind::SumError, ""},
        {"signed sum", hi + signedDigits, false, TKRingAnswerKind::Valid, "A\xC1\x1A"},
        {"unsigned sum", hi + unsignedDigits, false, TKRingAnswerKind::Valid, "A\xC1\x1A"},
        {"status at 10", std::string("\x06\x4F\x4B\x1A" "00BA1234>"), true, TKRingAnswerKind::Valid, "OK\x1A"},
        {"status at 11", std::string("\x06\x4F\x4B\x1A" "00BA12345>"), true, TKRingAnswerKind::Valid, "OK\x1A"},
        {"status at 9", std::string("\x06\x4F\x4B\x1A" "00BA123>45"), true, TKRingAnswerKind::Incomplete, ""},
        {"status short", std::string("\x06\x4F\x4B\x1A" "00BA"), true, TKRingAnswerKind::Incomplete, ""},
        {"nak", std::string("\x15"), false, TKRingAnswerKind::Nak, ""},
        {"unknown", std::string("xy\x06\x4F\x4B\x1A" "00BA"), false, TKRingAnswerKind::Unknown, ""},
        {"garbage", std::string("xyz"), false, TKRingAnswerKind::Unknown, ""},
        {"empty", std::string(), false, TKRingAnswerKind::Empty, ""},
    };
    for (const Case& c : cases) {
        TKRingReader r;
        r.Append(c.bytes);
        const TKRingAnswer a = r.Evaluate(c.stat);
        EXPECT_EQ(a.Kind, c.kind) << c.name;
        EXPECT_EQ(a.Text, c.text) << c.name;
        // Length counts the whole buffer, stray bytes and digits included, whatever the kind.
        EXPECT_EQ(a.Length, c.bytes.size()) << c.name;
    }
    TKRingReader r;
    r.Append("xy\x15");
    // UnknownCount is the number of bytes in front of the first control byte, and StopByte tells
    // which one ended the run.
    const TKRingAnswer a = r.Evaluate(false);
    EXPECT_EQ(a.UnknownCount, 2u);
    EXPECT_EQ(a.StopByte, CKRingNak);
}

TEST(KRingFrameAnswer, ChunksAndNul)
{
    TKRingReader r;
    // The explicit length 4 carries the NUL into the string. Append cuts the chunk there, so the
    // 4B behind it is lost too.
    r.Append(std::string("\x06\x4F\x00\x4B", 4));
    EXPECT_EQ(r.Buffer(), "\x06\x4F");
    // Supplies the K again; the sum field is still one digit short of 00BA.
    r.Append("K\x1A" "00B");
    EXPECT_EQ(r.Evaluate(false).Kind, TKRingAnswerKind::Incomplete);
    r.Append("A");
    EXPECT_EQ(r.Evaluate(false).Kind, TKRingAnswerKind::Valid);
    r.Reset();
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.Evaluate(false).Kind, TKRingAnswerKind::Empty);

    // Byte by byte gives what one chunk gives, also for a long text.
    const std::string frame = KRingFrameAnswer(std::string(3000, 'q') + "\xE4");
    TKRingReader one, bytes;
    one.Append(frame);
    for (char c : frame) {
        // Asked before each byte is added, so every incomplete prefix, the empty one included,
        // must not pass as Valid.
        EXPECT_NE(bytes.Evaluate(false).Kind, TKRingAnswerKind::Valid);
        bytes.Append(std::string_view(&c, 1));
    }
    EXPECT_EQ(one.Evaluate(false).Kind, TKRingAnswerKind::Valid);
    EXPECT_EQ(bytes.Evaluate(false).Text, one.Evaluate(false).Text);
}

TEST(KRingFrameAnswer, QuorelAnswersArePassedRaw)
{
    TKRingReader r;
    r.Append("\x06" "ab\x1A");
    // With true the frame ends at its SUB; with false the same buffer still waits for four more
    // characters, which are passed on but not compared with a sum.
    EXPECT_EQ(r.EvaluateQuorel(true).Kind, TKRingAnswerKind::Valid);
    EXPECT_EQ(r.EvaluateQuorel(true).Text, "\x06" "ab\x1A");
    EXPECT_EQ(r.EvaluateQuorel(false).Kind, TKRingAnswerKind::Incomplete);
    r.Append("zzz");
    EXPECT_EQ(r.EvaluateQuorel(false).Kind, TKRingAnswerKind::Incomplete);
    r.Append("z");
    const TKRingAnswer a = r.EvaluateQuorel(false);
    EXPECT_EQ(a.Kind, TKRingAnswerKind::Valid);
    EXPECT_EQ(a.Text, "\x06" "ab\x1Azzzz"); // whatever the sum
}
