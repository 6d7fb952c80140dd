/*
 * Holds the text, time and colour helpers that units and windows share. They keep no state of
 * their own; posting work reaches the main loop and local time takes its zone from TM. Input
 * without a sensible result gets a fallback value, such as opaque black for a colour outside the
 * wheel or the unchanged UTC time.
 */
#include "NovaComTypes.h"

#include "MvTimeProgs.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <cmath>

namespace mv {

void TXMLRec::AddListe(std::string_view text)
{
    // Pieces are appended to what Lst already holds, so a second call extends the list.
    while (!text.empty()) {
        const size_t p = text.find(',');
        if (p == std::string_view::npos) {
            Lst.emplace_back(text);
            break;
        }
        Lst.emplace_back(text.substr(0, p));
        text.remove_prefix(p + 1);
    }
}

void Postpone(TMvProc proc, uint32_t delayMs)
{
    // Without a main loop the call does nothing and proc never runs.
    if (TMvEventLoop* loop = MvMainLoop()) loop->Postpone(std::move(proc), delayMs);
}

namespace {

// "0.#": at most one decimal, none when it would be 0.
std::string OneDecimal(double x, char sep)
{
    // Rounded before formatting so that halves go away from zero: 0.25 becomes 0.3, where
    // formatting alone would settle the tie to the even 0.2.
    const double r = std::round(x * 10.0) / 10.0;
    std::string s = fmt::format("{:.1f}", r);
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    else if (const size_t dot = s.find('.'); dot != std::string::npos)
        s[dot] = sep;
    return s;
}

std::string TrimTypeBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

double RoundEven(double x) { return std::nearbyint(x); }

uint32_t Argb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

} // namespace

// The unit is chosen from the raw count, before rounding, so a value just under a limit keeps the
// smaller unit: 2999999 ns is shown as 3000 µs, not as 3 ms.
std::string NanoSecToDuration(uint64_t ns, char decimalSep)
{
    constexpr double G = 1e9;
    if (ns == 0) return "-";
    if (ns < 3000) return fmt::format("{} ns", ns);
    if (ns < 3000000ull) return OneDecimal(double(ns) / 1000.0, decimalSep) + " \xCE\xBCs";
    if (ns < 3000000000ull) return OneDecimal(double(ns) / 1e6, decimalSep) + " ms";
    if (ns < 60000000000ull) return OneDecimal(double(ns) / G, decimalSep) + " Sek";
    if (ns < 3600000000000ull) return OneDecimal(double(ns) / G / 60.0, decimalSep) + " Min";
    if (ns < 86400000000000ull) return OneDecimal(double(ns) / G / 3600.0, decimalSep) + " Std";
    return OneDecimal(double(ns) / G / 86400.0, decimalSep) + " Tage";
}

std::string LocalExtractToChar(std::string& s, char c)
{
    const size_t p = s.find(c);
    if (p == std::string::npos) {
        std::string head = TrimTypeBlanks(s);
        s.clear();
        return head;
    }
    std::string head = s.substr(0, p);
    // The trimmed copy is complete before s is overwritten, although the view looks into s.
    s = TrimTypeBlanks(std::string_view(s).substr(p + 1));
    return head;
}

// Turns pos into a percentage of count, which picks one of six ramps; l is a sixth of count and k
// the channel change per position. With count 60 and pos 5 the percentage is 8, l is 10 and k is
// 25.5, so green is 127.5, rounded to the even 128.
uint32_t AlphaColVerlauf(int32_t count, int32_t pos)
{
    if (count <= 0) return 0xFF000000u;
    const auto p = static_cast<int64_t>(RoundEven(double(pos) * 100.0 / double(count)));
    const auto l = static_cast<int64_t>(RoundEven(double(count) / 6.0));
    // Counts from 1 to 3 round to a sixth of 0; leaving here also keeps the division below from
    // dividing by zero.
    if (l <= 0) return 0xFF000000u;
    const double k = 255.0 / double(l);
    auto ch = [](double v) { return static_cast<uint32_t>(static_cast<int64_t>(RoundEven(v)) & 0xFF); };
    // The corner colours are fixed because the rounded l would miss them: with count 100, l is 17,
    // and the falling ramp at position 33 would still leave red at 15.
    switch (p) {
    case 0: case 100: return 0xFFFF0000u;
    case 17: return 0xFFFFFF00u;
    case 33: return 0xFF00FF00u;
    case 50: return 0xFF00FFFFu;
    case 67: return 0xFF0000FFu;
    case 84: return 0xFFFF00FFu;
    default: break;
    }
    if (p >= 1 && p <= 16) return Argb(255, ch(k * pos), 0);
    if (p >= 18 && p <= 32) return Argb(ch(255.0 - RoundEven(k * double(pos - l))), 255, 0);
    if (p >= 34 && p <= 49) return Argb(0, 255, ch(k * double(pos - 2 * l)));
    if (p >= 51 && p <= 66) return Argb(0, ch(255.0 - RoundEven(k * double(pos - 3 * l))), 255);
    if (p >= 68 && p <= 83) return Argb(ch(k * double(pos - 4 * l)), 0, 255);
    if (p >= 85 && p <= 99) return Argb(255, 0, ch(255.0 - RoundEven(k * double(pos - 5 * l))));
    return 0xFF000000u;
}

uint32_t GenerateAlphaColor(int32_t step)
{
    if (step < 0 || step > 1530) return 0xFF000000u;
    if (step <= 255) return Argb(255, step, 0);
    if (step <= 510) return Argb(510 - step, 255, 0);
    if (step <= 765) return Argb(0, 255, step - 510);
    if (step <= 1020) return Argb(0, 1020 - step, 255);
    if (step <= 1275) return Argb(step - 1021, 0, 255);
    // Step 1276 gives 256, which the mask in Argb would turn into 0, hence the cap at 255.
    return Argb(255, 0, std::min(255, 1532 - step));
}

TDateTime UTCToSystemTime(TDateTime utc)
{
    try {
        const auto* zone = TM.Zone();
        if (!zone) return utc;
        // Rounded to whole milliseconds, not cut, so a day fraction stored slightly too low does
        // not lose one.
        const auto ms = std::chrono::milliseconds{
            static_cast<int64_t>(std::llround((utc - UnixDateDelta) * static_cast<double>(MSecsPerDay)))};
        const auto local = zone->to_local(date::sys_time<std::chrono::milliseconds>{ms});
        return UnixDateDelta + static_cast<double>(local.time_since_epoch().count()) / static_cast<double>(MSecsPerDay);
    } catch (const std::exception&) {
        return utc;
    }
}

TDateTime UTCToSystemTime(uint32_t unixSecs) { return UTCToSystemTime(UnixToDateTime(unixSecs)); }

} // namespace mv
