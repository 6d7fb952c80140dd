/*
 * Lifts a tunnelled NTP request out of its frame and turns it into the PC's reply in place. The
 * request's transmit stamp has to be copied to the originate field before the new transmit stamp
 * overwrites it.
 */
#include "NtpTunnel.h"

#include <algorithm>
#include <cstring>

namespace mv {

namespace {

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

void FillNTP(std::span<uint8_t, CNtpPacketSize> p, std::chrono::system_clock::time_point nowUtc)
{
    p[0] = 0x24;  // leap 0, version 4, mode 4 (server)
    p[1] = 3;
    p[2] = 10;
    p[3] = 0xEE;  // 2^-18 s
    PutBE32(&p[4], 1);
    PutBE32(&p[8], 1);
    p[12] = 127;
    p[13] = 0;
    p[14] = 0;
    p[15] = 1;
    std::memmove(&p[24], &p[40], 8);  // originate := the request's transmit stamp

    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(nowUtc.time_since_epoch()).count();
    // Rounds down for times before 1970 too, so the remainder is never negative: -1 ms gives
    // second -1 and 999 ms.
    const int64_t unixSecs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const auto msPart = static_cast<uint64_t>(ms - unixSecs * 1000);
    const uint64_t secs1900 = static_cast<uint64_t>(unixSecs) + CNtpUnixOffset;
    const auto soc = static_cast<uint32_t>(secs1900);
    // Milliseconds as a 32-bit binary fraction of a second: 500 gives 0x80000000.
    const auto frac = static_cast<uint32_t>((msPart << 32) / 1000);

    PutBE32(&p[16], soc - 3);
    PutBE32(&p[20], 0);
    PutBE32(&p[40], soc);
    PutBE32(&p[44], frac);
    std::memcpy(&p[32], &p[40], 8);
}

void FillNTP(std::span<uint8_t, CNtpPacketSize> packet) { FillNTP(packet, std::chrono::system_clock::now()); }

TNtpPacket NtpPacketOfFrame(TByteSpan frame)
{
    TNtpPacket pkt{};
    if (frame.size() > CCcciHeadSize) {
        // A longer frame is cut to the packet size, a shorter one copies what it has.
        const size_t n = std::min(CNtpPacketSize, frame.size() - CCcciHeadSize);
        std::memcpy(pkt.data(), frame.data() + CCcciHeadSize, n);
    }
    return pkt;
}

} // namespace mv
