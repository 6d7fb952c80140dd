// Device time stamps and time settings, byte-exact as on the wire and on disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mv {

constexpr uint32_t CSubSecMask = 0x00FFFFFF;  // sub-second count, units of 100 ns
constexpr uint32_t CDSTMask = 0x80000000;     // daylight saving in force

#pragma pack(push, 1)

struct tmStamp_t {
    uint32_t soc;      // seconds since 1970-01-01 00:00:00 UTC
    uint32_t fracsec;  // bits 0-23: 100 ns units (ns once normalised); bit 31: DST; bits 24-30 ignored
};
static_assert(sizeof(tmStamp_t) == 8);

struct TMvTimeStamp {
    int64_t TSLoc;  // ns since 1970-01-01, wall-clock time of the device's zone
    int64_t TSUTC;  // ns since 1970-01-01 UTC
};
static_assert(sizeof(TMvTimeStamp) == 16);

struct TTornet100Time {
    uint32_t secs;         // seconds since 1990-01-01 00:00:00 UTC
    uint16_t subsec_100u;  // sub-second count of the device clock
    int8_t tz_dev;         // zone in quarter hours
    uint8_t dst_dev;       // bit 0: daylight saving active
};
static_assert(sizeof(TTornet100Time) == 8);
static_assert(offsetof(TTornet100Time, tz_dev) == 6);

struct time_tz_t {
    uint16_t sngHour;  // bit 0: sign (set = west, negative); bits 1-15: whole hours
    uint16_t min;      // minutes, same sign as the hours
};
static_assert(sizeof(time_tz_t) == 4);

struct time_dstsot_t {
    uint8_t mon;
    uint8_t day;
    uint8_t hour;
    uint8_t dow;
};
static_assert(sizeof(time_dstsot_t) == 4);

struct time_ls_t {
    uint8_t year;
    uint8_t mon;
    uint8_t day;
    uint8_t sgn;
};
static_assert(sizeof(time_ls_t) == 4);

typedef char ntp_ip_t[32];

struct time_set_t {
    uint32_t std;
    time_tz_t stdtz;
    time_tz_t tz;
    uint32_t dstmode;
    time_dstsot_t ws;
    time_dstsot_t sw;
    time_ls_t ls;
    uint32_t ntpcycle;
    ntp_ip_t ntpip[4];
    uint16_t ntpport[4];
    uint32_t bdnmea;
    uint32_t rsnmea;
    uint32_t rspcm;
};
static_assert(sizeof(time_set_t) == 180);
static_assert(offsetof(time_set_t, ntpcycle) == 28);
static_assert(offsetof(time_set_t, ntpip) == 32);
static_assert(offsetof(time_set_t, ntpport) == 160);
static_assert(offsetof(time_set_t, rspcm) == 176);

struct ntpip {
    uint8_t ip1;
    uint8_t ip2;
    uint8_t ip3;
    uint8_t ip4;
};
static_assert(sizeof(ntpip) == 4);

// RFC 5905 header as the NTP tunnel carries it: multi-byte fields are big-endian.
struct ntprec {
    uint8_t LVVNMode;
    int8_t Stratum;
    int8_t Poll;
    int8_t Precision;
    uint32_t rootDelay;
    uint32_t rootDispersion;
    ntpip referenceClockId;
    tmStamp_t referenceTS;
    tmStamp_t originateTS;
    tmStamp_t recieveTS;
    tmStamp_t transimitTS;
};
static_assert(sizeof(ntprec) == 48);
static_assert(offsetof(ntprec, referenceClockId) == 12);
static_assert(offsetof(ntprec, transimitTS) == 40);

union TTmpSoc {
    uint8_t vaByte[4];
    uint32_t vaUint32;
};
static_assert(sizeof(TTmpSoc) == 4);

#pragma pack(pop)

} // namespace mv
