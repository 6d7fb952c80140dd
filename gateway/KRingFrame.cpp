/*
 * Builds the command frames written to the bus and judges the answers read back, working on byte
 * strings alone. BuildKRingCmd splits a client text into identifier, body and status mark; the
 * StatKenn or QuorelNoSum it or its raw sibling returns belongs to the later evaluation, where it
 * decides how much must follow the SUB. TKRingReader can be evaluated after each Append, since
 * that changes nothing. Reset has to come before the next exchange, or old bytes count as part of
 * the new answer.
 */
#include "KRingFrame.h"

#include <cstdio>

namespace mv {

namespace {

// Four characters read as a hexadecimal number, 0 when any of them is no hex digit.
uint32_t KRingHex4OrZero(std::string_view s)
{
    if (s.size() != 4)
        return 0;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return 0;
        v = v * 16 + uint32_t(d);
    }
    return v;
}

std::string KRingHexField(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

} // namespace

// The signed sum relies on unsigned wrap-around: byte 0x80 adds 0xFFFFFF80 and leaves 0xFF80,
// while OldSum gets 0x0080. For pure 7-bit text both sums are equal.
int CheckSumme(std::string_view Ket, uint32_t& OldSum)
{
    uint32_t s = 0, u = 0;
    for (char c : Ket) {
        s += uint32_t(int32_t(static_cast<signed char>(c)));
        u += static_cast<unsigned char>(c);
    }
    OldSum = u & 0xFFFF;
    return int(s & 0xFFFF);
}

TKRingCmd BuildKRingCmd(std::string_view Text, bool PruefSumme)
{
    TKRingCmd cmd;
    std::string_view t = Text;
    if (!t.empty() && t.front() == CKRingBs) {
        // An identifier that is too short or holds a non-hex character reads as 0, yet up to five
        // characters are still cut off, so it does not reach the bus.
        cmd.CmdHdl = uint16_t(KRingHex4OrZero(t.substr(1, 4)));
        t.remove_prefix(t.size() < 5 ? t.size() : 5);
    }
    if (!t.empty() && t.back() == CKRingCr) {
        cmd.StatKenn = true;
        t.remove_suffix(1);
    }
    uint32_t sum = 0;
    // Only the body is summed, without prefix, identifier or CR: text "A" gives 0x41, plus 10 for
    // the LF makes 0x4B, sent as 004B.
    CheckSumme(t, sum);
    cmd.Frame.reserve(t.size() + 12);
    cmd.Frame.append(CPraefix[PruefSumme ? 1 : 0]);
    cmd.Frame.append(t);
    cmd.Frame.push_back(CKRingLf);
    cmd.Frame.append(KRingHexField(sum + 10)); // the LF counts; no second reduction, so 5 digits from FFF6
    if (cmd.StatKenn)
        cmd.Frame.push_back(CKRingCr);
    return cmd;
}

TKRingCmd BuildKRingQuorelCmd(std::string_view Text)
{
    TKRingCmd cmd;
    cmd.QuorelNoSum = Text.substr(0, CQuorelNoSum.size()) == CQuorelNoSum;
    // find gives the first SUB; if that is also the last byte, there is no other. A text with an
    // earlier SUB stays as it is.
    const size_t sub = Text.find(CKRingSub);
    if (sub != std::string_view::npos && sub + 1 == Text.size())
        Text.remove_suffix(1);
    cmd.Frame.assign(Text);
    return cmd;
}

std::string KRingIdPart(uint16_t CmdHdl)
{
    if (CmdHdl == 0)
        return {};
    return std::string(1, CKRingBs) + KRingHexField(CmdHdl);
}

std::string KRingErrorAnswer(uint16_t CmdHdl)
{
    return KRingIdPart(CmdHdl) + "\r\nERROR" + CKRingSub;
}

std::string KRingResponseTimeAnswer(uint16_t CmdHdl, long long Ms)
{
    return KRingIdPart(CmdHdl) + "\r\nResponseTime: " + std::to_string(Ms) + "ms" + CKRingSub;
}

void TKRingReader::Reset()
{
    FBuf.clear();
    FAckNak = FSub = std::string::npos;
    FScanned = 0;
}

void TKRingReader::Append(std::string_view Chunk)
{
    const size_t nul = Chunk.find('\0');
    if (nul != std::string_view::npos)
        Chunk = Chunk.substr(0, nul);
    FBuf.append(Chunk);
    // Only the new bytes are scanned.
    for (; FScanned < FBuf.size() && (FAckNak == std::string::npos || FSub == std::string::npos); ++FScanned) {
        const char c = FBuf[FScanned];
        if (FAckNak == std::string::npos && (c == CKRingAck || c == CKRingNak))
            FAckNak = FScanned;
        if (FSub == std::string::npos && c == CKRingSub)
            FSub = FScanned;
    }
    FScanned = FBuf.size();
}

TKRingAnswer TKRingReader::Evaluate(bool StatKenn) const
{
    TKRingAnswer a;
    a.Length = FBuf.size();
    if (FBuf.empty())
        return a;
    if (FAckNak == std::string::npos || FAckNak > 0) {
        a.Kind = TKRingAnswerKind::Unknown;
        a.UnknownCount = FAckNak == std::string::npos ? FBuf.size() : FAckNak;
        a.StopByte = FAckNak == std::string::npos ? 0 : FBuf[FAckNak];
        return a;
    }
    a.StopByte = FBuf[0];
    if (FBuf[0] == CKRingNak) {
        a.Kind = TKRingAnswerKind::Nak;
        return a;
    }
    a.Kind = TKRingAnswerKind::Incomplete;
    if (FSub == std::string::npos)
        return a;
    const std::string_view p = std::string_view(FBuf).substr(FSub);
    if (p.size() < size_t(CMinLen[StatKenn ? 1 : 0]))
        return a;
    if (StatKenn) {
        // p starts at the SUB with the sum digits at 1 to 4. The status part has to close with '>'
        // at index 9 or 10, else the answer counts as unfinished.
        const size_t gt = p.find('>');
        if (gt != 9 && gt != 10)
            return a;
    }
    const uint32_t d = KRingHex4OrZero(p.substr(1, 4));
    // The sum covers ACK through SUB. Either reading of the bytes may match, as the two can differ
    // once a byte is above 0x7F.
    const std::string_view cut = std::string_view(FBuf).substr(0, FSub + 1);
    uint32_t o = 0;
    const uint32_t m = uint32_t(CheckSumme(cut, o));
    a.DevSum = d;
    a.SignedSum = m;
    a.UnsignedSum = o;
    if (d != m && d != o) {
        a.Kind = TKRingAnswerKind::SumError;
        return a;
    }
    a.Kind = TKRingAnswerKind::Valid;
    a.Text.assign(cut.substr(1));
    return a;
}

TKRingAnswer TKRingReader::EvaluateQuorel(bool QuorelNoSum) const
{
    TKRingAnswer a;
    a.Length = FBuf.size();
    if (FBuf.empty())
        return a;
    a.Kind = TKRingAnswerKind::Incomplete;
    if (FSub == std::string::npos)
        return a;
    // Neither ACK nor sum is checked for a raw client; without the no-sum prefix, the SUB and four
    // more bytes must be there before the buffer is passed on whole.
    if (!QuorelNoSum && FBuf.size() - FSub < size_t(CMinLen[0]))
        return a;
    a.Kind = TKRingAnswerKind::Valid;
    a.Text = FBuf;
    return a;
}

} // namespace mv
