// The NTP reply: the packet filled from the clock, and the tunnel's frames in the unit.
#include "FakeComUnit.h"
#include "NtpTunnel.h"

#include <gtest/gtest.h>

#include <date/date.h>

using namespace mv;
using namespace mv::test;

namespace {

uint32_t BE32(const TNtpPacket& p, size_t at)
{
    // The casts come before the shifts because a byte would be promoted to signed int, where a
    // high bit shifted by 24 does not fit. The caller keeps at + 3 inside the packet.
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
}

std::chrono::system_clock::time_point Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms)
{
    using namespace std::chrono;
    return date::sys_days(date::year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

} // namespace

TEST(NtpTunnel, ReplyIsFilledFromTheClock)
{
    // The fraction is in units of 1/2^32 s: 500 ms gives 0x80000000, 250 ms gives 0x40000000, and
    // 1 ms gives 4294967 after truncation.
    struct TCase {
        std::chrono::system_clock::time_point now;
        uint32_t soc;
        uint32_t frac;
    };
    // 2026-12-13 12:00:00 UTC is 4,006,152,000 s after 1900.
    const TCase cases[] = {
        {Utc(2026, 12, 13, 12, 0, 0, 500), 4006152000u, 0x80000000u},
        {Utc(2026, 12, 13, 12, 0, 0, 0), 4006152000u, 0},
        {Utc(2026, 12, 13, 12, 0, 1, 250), 4006152001u, 0x40000000u},
        {Utc(1970, 1, 1, 0, 0, 0, 1), 2208988800u, uint32_t((1ull << 32) / 1000)},
    };
    for (const auto& c : cases) {
        TNtpPacket p{};
        // A non-zero filler shows up any field FillNTP forgets to write, such as the zero fraction
        // at offset 20.
        p.fill(0x5A);
        for (int i = 0; i < 8; ++i) p[40 + i] = uint8_t(i + 1);
        FillNTP(p, c.now);
        // 0x24 packs leap 0, version 4 and mode 4 (server); the 0xEE below is the signed precision
        // exponent -18.
        EXPECT_EQ(p[0], 0x24);
        EXPECT_EQ(p[1], 3);
        EXPECT_EQ(p[2], 10);
        EXPECT_EQ(p[3], 0xEE);
        EXPECT_EQ(BE32(p, 4), 1u);
        EXPECT_EQ(BE32(p, 8), 1u);
        EXPECT_EQ(BE32(p, 12), 0x7F000001u);
        // The reference stamp lies 3 s before the clock, in whole seconds.
        EXPECT_EQ(BE32(p, 16), c.soc - 3);
        EXPECT_EQ(BE32(p, 20), 0u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(p[24 + i], i + 1) << "originate = the request's transmit stamp";
        // Receive and transmit stamps are the same instant, as both come from the one time passed
        // in.
        EXPECT_EQ(BE32(p, 32), c.soc);
        EXPECT_EQ(BE32(p, 36), c.frac);
        EXPECT_EQ(BE32(p, 40), c.soc);
        EXPECT_EQ(BE32(p, 44), c.frac);
    }
}

TEST(NtpTunnel, UnitOpensClosesAndAnswersRequests)
{
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    unit.SetSN(4711);
    unit.SetVer(4);
    // Builds a tunnel frame of exactly size bytes; ext 0 opens, 1 closes and 2 is a request. Bytes
    // 60 to 67 are the request's transmit stamp (20 bytes of head + offset 40) and are marked only
    // as far as the frame reaches.
    auto frame = [](uint16_t ext, size_t size) {
        ccc_head_t h{};
        h.Cmd = 9;
        h.Priv = 1;
        h.ExtCmd = ext;
        h.size = uint32_t(size);
        TBytes b = RecBytes(h);
        b.resize(size, 0);
        for (size_t i = 60; i < 68 && i < size; ++i) b[i] = uint8_t(0xC0 + i - 60);
        return b;
    };
    TBytes open = frame(0, 20);
    ASSERT_TRUE(unit.Evaluate(open));
    EXPECT_TRUE(unit.Logged("NTP Tunnel Open"));
    TBytes req = frame(2, 68);
    ASSERT_TRUE(unit.Evaluate(req));
    ASSERT_EQ(unit.Sent.size(), 1u);
    const TBytes& r = unit.Sent[0].Bytes;
    // 20 bytes of head and 48 of NTP packet.
    ASSERT_EQ(r.size(), 68u);
    EXPECT_FALSE(unit.Sent[0].IsLua);
    ccc_head_t h{};
    ASSERT_TRUE(ReadRec(TByteSpan(r), h));
    EXPECT_EQ(+h.Cmd, 9);
    EXPECT_EQ(+h.Priv, 1);
    EXPECT_EQ(+h.ExtCmd, 3);
    EXPECT_EQ(+h.Ver, 4);
    EXPECT_EQ(+h.devSN, 4711u);
    // The originate stamp sits at 20 + 24 = 44 and must echo the marks from byte 60 of the
    // request.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(r[44 + i], 0xC0 + i);
    // The reply expects nothing back, so it must not leave the unit waiting and hold up its
    // commands.
    EXPECT_FALSE(unit.WaitForAnswer());
    // A short request: the missing bytes count as 0.
    TBytes shortReq = frame(2, 30);
    ASSERT_TRUE(unit.Evaluate(shortReq));
    ASSERT_EQ(unit.Sent.size(), 2u);
    // Only 10 packet bytes came in, yet the reply has its full length.
    EXPECT_EQ(unit.Sent[1].Bytes.size(), 68u);
    TBytes close = frame(1, 20);
    ASSERT_TRUE(unit.Evaluate(close));
    EXPECT_TRUE(unit.Logged("NTP TUNNEL Close"));
}
