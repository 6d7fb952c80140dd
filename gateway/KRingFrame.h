// The K-RING bus frame: the command frame the gateway writes, the answer frame it reads back,
// the cancel sequence, raw ("Quorel") pass-through and the client's command identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline constexpr char CKRingStx = 0x02;
inline constexpr char CKRingSyn = 0x16;
inline constexpr char CKRingEm = 0x19;
inline constexpr char CKRingLf = 0x0A;
inline constexpr char CKRingCr = 0x0D;
inline constexpr char CKRingAck = 0x06;
inline constexpr char CKRingNak = 0x15;
inline constexpr char CKRingSub = 0x1A;
inline constexpr char CKRingCan = 0x18;
inline constexpr char CKRingBs = 0x08;

// CPraefix[PruefSumme]
inline constexpr std::string_view CPraefix[2] = {std::string_view("\x02", 1), std::string_view("\x02\x16\x16", 3)};
inline constexpr std::string_view CQuorelNoSum = std::string_view("\x02\x19", 2);
inline constexpr std::string_view CpCanCr = std::string_view("\x18\x0D", 2);
// CMinLen[FStatKenn]: SUB and four sum digits, or those and the status part.
inline constexpr int CMinLen[2] = {5, 10};

// Sum of the bytes taken as signed values (result) and as unsigned values (OldSum), each
// reduced to its low 16 bits.
int CheckSumme(std::string_view Ket, uint32_t& OldSum);

// A command as it goes on the bus, with what the answer's evaluation needs of it.
struct TKRingCmd {
    std::string Frame;
    uint16_t CmdHdl = 0;
    bool StatKenn = false;
    bool QuorelNoSum = false;
};

// An ordinary command text (optional BS identifier in front, optional CR behind).
TKRingCmd BuildKRingCmd(std::string_view Text, bool PruefSumme);
// A raw client's text: sent as given, less one trailing SUB that is its only SUB.
TKRingCmd BuildKRingQuorelCmd(std::string_view Text);

// The identifier part of a client's answer: BS and four upper-case hex digits, or empty for 0.
std::string KRingIdPart(uint16_t CmdHdl);
// The answer a client gets when its command is given up.
std::string KRingErrorAnswer(uint16_t CmdHdl);
// The answer of a response-time command: the identifier part, CR LF, "ResponseTime: <ms>ms", SUB.
std::string KRingResponseTimeAnswer(uint16_t CmdHdl, long long Ms);

enum class TKRingAnswerKind {
    Empty,      // nothing received since the last reset
    Unknown,    // bytes in front of the first ACK or NAK (or no ACK/NAK at all)
    Nak,        // the device refused the command
    Incomplete, // an ACK, but the answer has not ended yet
    Valid,      // complete and its sum matches
    SumError,   // complete and its sum matches neither the signed nor the unsigned sum
};

struct TKRingAnswer {
    TKRingAnswerKind Kind = TKRingAnswerKind::Empty;
    size_t UnknownCount = 0; // bytes in front of the ACK or NAK
    char StopByte = 0;       // ACK, NAK or 0 where the scan stopped
    std::string Text;        // valid: the device's text and SUB; Quorel: the raw buffer
    size_t Length = 0;       // buffer length before the cut
    uint32_t DevSum = 0;     // complete answers: the device's sum field
    uint32_t SignedSum = 0;  // and the two sums over ACK..SUB
    uint32_t UnsignedSum = 0;
};

// The receive buffer of one exchange. Chunks are appended up to their first NUL; the positions
// of the first ACK/NAK and SUB are kept as bytes arrive, so a long answer that arrives one byte
// at a time is never rescanned from its start.
class TKRingReader {
public:
    void Reset();
    void Append(std::string_view Chunk);
    const std::string& Buffer() const { return FBuf; }
    bool IsEmpty() const { return FBuf.empty(); }
    TKRingAnswer Evaluate(bool StatKenn) const;
    TKRingAnswer EvaluateQuorel(bool QuorelNoSum) const;

private:
    std::string FBuf;
    size_t FAckNak = std::string::npos;
    size_t FSub = std::string::npos;
    size_t FScanned = 0;
};

} // namespace mv
