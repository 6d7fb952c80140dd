// The NTP tunnel: the device sends its NTP client requests inside CCCI frames (Cmd 9, ExtCmd 2)
// and the PC answers each with a server reply (ExtCmd 3) filled from its own UTC clock.
#pragma once

#include "CcciFrame.h"

#include <array>
#include <chrono>
#include <span>

namespace mv {

inline constexpr size_t CNtpPacketSize = 48;
inline constexpr size_t CNtpFrameSize = 68;  // header and packet
// Seconds from 1900-01-01 (NTP era 0) to 1970-01-01.
inline constexpr uint64_t CNtpUnixOffset = 2208988800ull;

using TNtpPacket = std::array<uint8_t, CNtpPacketSize>;

// Turns a received request into the reply in place (network byte order throughout): server
// mode, stratum 3, the request's transmit stamp as originate stamp, receive and transmit stamps
// at `nowUtc` to the millisecond, the reference stamp 3 s earlier.
void FillNTP(std::span<uint8_t, CNtpPacketSize> packet, std::chrono::system_clock::time_point nowUtc);
void FillNTP(std::span<uint8_t, CNtpPacketSize> packet);

// The 48 bytes behind the header of a request frame; missing bytes stay 0.
TNtpPacket NtpPacketOfFrame(TByteSpan frame);

} // namespace mv
