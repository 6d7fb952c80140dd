#include "DevSim.h"

#include "RecFileWriter.h"

#include <fmt/format.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace mv::devsim {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t CDemoSerial = 21001234;  // the simulator's serial number
constexpr uint32_t CDemoStart = 1700000000;
constexpr uint32_t CDemoCtxFrame = 0xFF000001;  // the frame of an event file that carries the context

enum class TDemoKind { Interval, Oscillogram, Binary, Events, Other };

struct TDemoFile {
    const char* Name;  // below the folder, as the device lists it
    TDemoKind Kind;
    TDataClass Cls;    // interval and oscillogram files
    const char* Tag;   // the class word in the file's header
    uint32_t Start;    // the time of the first record (Unix seconds)
    uint32_t StepMs;   // between records (interval files) or samples (oscillograms)
    uint32_t Count;    // records, samples or events
};

// One or two files of every kind the record view sorts, and a few event files, in the device's
// file formats (no file of a kind without a format: the offline import would take its bytes for a
// header and make a station of them). Each file carries its record's own end as its time, as on a device (the listing
// reports it), not the day of the demo.
constexpr TDemoFile CDemoFiles[] = {
    {"Recorder/sync/10T-21001234-1700000000-000.log", TDemoKind::Interval, mv_s02_1, "10T", CDemoStart, 200, 300},
    {"Recorder/sync/150T-21001234-1700000000-000.log", TDemoKind::Interval, mv_3s_1, "150T", CDemoStart, 3000, 600},
    {"Recorder/sync/10min-21001234-1700000000-000.log", TDemoKind::Interval, mv_10m_1, "10min", CDemoStart, 600000, 144},
    {"Recorder/sync/10min-21001234-1700086400-001.log", TDemoKind::Interval, mv_10m_1, "10min", CDemoStart + 86400, 600000, 72},
    {"Recorder/sync/2h-21001234-1700000000-000.log", TDemoKind::Interval, mv_2h_1, "2h", CDemoStart, 7200000, 12},
    {"Recorder/sync/1s-21001234-1700000000-000.log", TDemoKind::Interval, mv_1s_1, "1s", CDemoStart, 1000, 600},
    {"Recorder/sync/10s-21001234-1700000000-000.log", TDemoKind::Interval, mv_10s_1, "10s", CDemoStart, 10000, 360},
    {"Recorder/async/BinIn-21001234-1700000000-000.log", TDemoKind::Binary, mv_Dum, "BinIn", CDemoStart, 60000, 60},
    {"Recorder/rec/Hp-21001234-1700003600-000.log", TDemoKind::Oscillogram, mv_RecB_1, "hp", CDemoStart + 3600, 10, 1000},
    {"Recorder/rec/Osc-21001234-1700003700-000.log", TDemoKind::Oscillogram, mv_RecA_1, "osc", CDemoStart + 3700, 0, 2048},
    {"Event/21001234-1700003600-000.log", TDemoKind::Events, mv_Dum, "", CDemoStart + 3600, 60000, 6},
    {"Event/21001234-1700003700-001.log", TDemoKind::Events, mv_Dum, "", CDemoStart + 3700, 30000, 4},
    {"Event/21001234-1700090000-002.log", TDemoKind::Events, mv_Dum, "", CDemoStart + 90000, 0, 1},
};

constexpr double CDemoPi = 3.14159265358979323846;

// The dip on L1 that the event files report and the recordings of its moment show: 180.5 V for
// 0.12 s, beginning at a recording's trigger.
constexpr float CDemoDipVolts = 180.5f;
constexpr uint32_t CDemoDipTicks = 1200000;  // 0.12 s in the time stamps' 100 ns
constexpr uint32_t CDemoOscRate = 10240, CDemoHpRate = 100;
constexpr uint32_t CDemoOscTrigger = 512, CDemoHpTrigger = 300;  // samples before the trigger

// The end of the dip in the recording that starts at `soc`, the moment its event is stamped with;
// none: no recording starts then.
std::optional<tmStamp_t> DemoDipEnd(uint32_t soc)
{
    for (const TDemoFile& d : CDemoFiles) {
        if (d.Kind != TDemoKind::Oscillogram || d.Start != soc) continue;
        const bool hp = d.Cls == mv_RecB_1;
        const uint64_t ticks = uint64_t{hp ? CDemoHpTrigger : CDemoOscTrigger} * 10000000u / (hp ? CDemoHpRate : CDemoOscRate) +
                               CDemoDipTicks;
        return tmStamp_t{soc + static_cast<uint32_t>(ticks / 10000000u), static_cast<uint32_t>(ticks % 10000000u)};
    }
    return std::nullopt;
}

// The demo's quantities by what they measure, told by their symbol.
enum class TDemoQty { Frequency, VoltLE, VoltLL, Thd, Flicker, SignalVolt, Current, NeutralCurrent, Power, Energy,
                      VoltMax, Harmonic, Residual, Temperature, Other };

std::string DemoLower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TDemoQty DemoQtyOf(const std::string& symbol)
{
    const std::string s = DemoLower(symbol);
    if (s == "f") return TDemoQty::Frequency;
    if (s == "u1" || s == "u2" || s == "u3") return TDemoQty::VoltLE;
    if (s == "u12" || s == "u23" || s == "u31") return TDemoQty::VoltLL;
    if (s.find("_thd") != std::string::npos) return TDemoQty::Thd;
    if (s.rfind("pinst", 0) == 0 || s.rfind("pst", 0) == 0 || s.rfind("plt", 0) == 0) return TDemoQty::Flicker;
    if (s.rfind("us", 0) == 0) return TDemoQty::SignalVolt;
    if (s == "i0") return TDemoQty::NeutralCurrent;
    if (s == "i1" || s == "i2" || s == "i3") return TDemoQty::Current;
    if (s == "p") return TDemoQty::Power;
    if (s == "wt") return TDemoQty::Energy;
    if (s.size() > 3 && s.compare(s.size() - 3, 3, "max") == 0) return TDemoQty::VoltMax;
    if (s.find('h') != std::string::npos && s[0] == 'u') return TDemoQty::Harmonic;
    if (s == "ir" || s == "irr") return TDemoQty::Residual;
    if (s == "tc") return TDemoQty::Temperature;
    return TDemoQty::Other;
}

// The phase 1..3 of a symbol ("u2" 2, "u23" 2), 1 when it names none: the phases differ a little.
int DemoPhaseOf(const std::string& symbol)
{
    for (char c : symbol)
        if (c >= '1' && c <= '3') return c - '0';
    return 1;
}

// A daily load curve with a little noise around a level that suits the quantity's unit: 50 Hz,
// 230 V to earth, 400 V between lines, a THD of a few %, flicker below 1, currents of a feeder.
double DemoValue(const std::string& symbol, size_t k, size_t j, uint32_t stepMs)
{
    const double t = static_cast<double>(j) * stepMs / 1000.0;
    const double day = std::sin(2 * CDemoPi * t / 86400.0 + static_cast<double>(k));
    const double ripple = std::sin(2 * CDemoPi * t / 600.0 + 0.7 * static_cast<double>(k));
    const double ph = DemoPhaseOf(symbol) - 2;  // -1, 0, 1
    const double load = 0.6 + 0.3 * day + 0.05 * ripple;  // share of the feeder's rated current
    switch (DemoQtyOf(symbol)) {
    case TDemoQty::Frequency: return 50.0 + 0.03 * day + 0.01 * ripple;
    case TDemoQty::VoltLE: return 230.0 + ph - 4.0 * load + 0.8 * ripple;
    case TDemoQty::VoltLL: return 398.4 + ph - 7.0 * load + 1.4 * ripple;
    case TDemoQty::VoltMax: return 236.0 + ph + 1.5 * ripple;
    case TDemoQty::Thd: return 2.2 + 0.2 * ph + 0.6 * day + 0.1 * ripple;
    case TDemoQty::Harmonic: return 1.1 + 0.1 * ph + 0.3 * day;
    case TDemoQty::Flicker: return 0.35 + 0.05 * ph + 0.15 * day + 0.05 * ripple;
    case TDemoQty::SignalVolt: return 1.2 + 0.4 * day;
    case TDemoQty::Current: return 200.0 * load * (1.0 + 0.03 * ph);
    case TDemoQty::NeutralCurrent: return 12.0 * load;
    case TDemoQty::Power: return 3 * 230.0 * 200.0 * load * 0.95;
    case TDemoQty::Energy: return 2.5e6 + 3 * 230.0 * 200.0 * 0.6 * 0.95 * t / 3600.0;
    case TDemoQty::Residual: return 0.008 + 0.002 * day;
    case TDemoQty::Temperature: return 32.0 + 4.0 * day;
    case TDemoQty::Other: break;
    }
    return 0;
}

// Oscillogram samples: a 50 Hz three-phase system sampled at 10.24 kHz (instantaneous values:
// 230 V to earth, 400 V between lines leading by 30 degrees, 200 A currents lagging a little),
// or its half-period RMS values; from the trigger on, both show the dip on L1 of their event.
double DemoSample(const std::string& symbol, size_t j, bool hp)
{
    const TDemoQty q = DemoQtyOf(symbol);
    const int ph = DemoPhaseOf(symbol) - 1;
    const uint32_t rate = hp ? CDemoHpRate : CDemoOscRate, trigger = hp ? CDemoHpTrigger : CDemoOscTrigger;
    const bool dip = j >= trigger && static_cast<uint64_t>(j - trigger) * 10000000u < uint64_t{CDemoDipTicks} * rate;
    // the voltage to earth of phase p (0..2), L1 lowered during the dip
    const auto level = [dip](int p) { return p == 0 && dip ? static_cast<double>(CDemoDipVolts) : 230.0; };
    if (hp) {
        // between lines: the phasors' difference, 120 degrees apart
        const auto lineToLine = [&](int a, int b) {
            return std::sqrt(level(a) * level(a) + level(b) * level(b) + level(a) * level(b)) * 398.4 / (230.0 * std::sqrt(3.0));
        };
        switch (q) {
        case TDemoQty::Frequency: return 50.0 + (dip ? -0.02 : 0.0);
        case TDemoQty::VoltLE: return level(ph) + ph;
        case TDemoQty::VoltLL: return lineToLine(ph, (ph + 1) % 3);
        case TDemoQty::Current: return (dip && ph == 0 ? 150.0 : 120.0) + ph;
        case TDemoQty::NeutralCurrent: return dip ? 9.0 : 7.0;
        case TDemoQty::Power: return (level(0) * (dip ? 150.0 : 120.0) + 2 * 230.0 * 120.0) * 0.95;
        case TDemoQty::Residual: return 0.008;
        default: return DemoValue(symbol, 0, j, 10);
        }
    }
    const double w0 = 2 * CDemoPi * 50.0 * static_cast<double>(j) / rate;
    const double w = w0 - 2 * CDemoPi / 3 * ph;
    const auto earth = [&](int p) { return level(p) * std::sqrt(2.0) * std::sin(w0 - 2 * CDemoPi / 3 * p); };
    switch (q) {
    case TDemoQty::VoltLE: return earth(ph);
    case TDemoQty::VoltLL: return (earth(ph) - earth((ph + 1) % 3)) * 398.4 / (230.0 * std::sqrt(3.0));
    case TDemoQty::Current: return 120.0 * std::sqrt(2.0) * std::sin(w - 0.3);
    case TDemoQty::NeutralCurrent: return 7.0 * std::sqrt(2.0) * std::sin(3 * w);
    case TDemoQty::Residual: return 0.008 * std::sqrt(2.0) * std::sin(w0);
    default: return DemoValue(symbol, 0, j, 0);
    }
}

// The quantities of the reports on a 10-minute file: residual and fault current (RCM), then for
// EN 50160 frequency, unbalance, the three voltages, THD and long-term flicker, and the voltage
// harmonics 2..50; returns where they start.
size_t DemoAddReportPoints(std::vector<rectest::TDp>& dps)
{
    // the class's own third harmonic would be a second "u1h3", its residual current a second "iR"
    std::erase_if(dps, [](const rectest::TDp& p) { return (p.ID >> 24) == 0x02 || (p.ID >> 16) == 0x0109; });
    const size_t first = dps.size();
    dps.push_back({0x01090011, 4, "iR"});
    dps.push_back({0x01090012, 4, "iRR"});
    static const std::pair<uint32_t, const char*> en[] = {
        {0x02020000, "f10m"},   {0x02021C00, "uu10m"},  {0x02020100, "u1_10m"},   {0x02020200, "u2_10m"},
        {0x02020300, "u3_10m"}, {0x02021E00, "thd1_10m"}, {0x02021F00, "thd2_10m"}, {0x02022000, "thd3_10m"},
        {0x02230000, "plt1"},   {0x02230100, "plt2"},   {0x02230200, "plt3"}};
    for (const auto& [id, name] : en) dps.push_back({id, 4, name});
    std::vector<uint32_t> orders;
    for (uint32_t h = 2; h <= 50; ++h) orders.push_back(h);
    const auto hrm = rectest::NovaHarmonicPoints(orders, false, false);
    dps.insert(dps.end(), hrm.begin(), hrm.end());
    return first;
}

// Value i of the report quantities above in record j: a daily swing around plausible levels.
float DemoReportValue(size_t i, size_t j)
{
    const double day = std::sin(2 * CDemoPi * static_cast<double>(j) / 144.0 + 0.3 * static_cast<double>(i));
    // residual currents of a few mA, the residual one slowly rising, below the warning threshold
    if (i == 0) return static_cast<float>(0.008 + 0.00001 * static_cast<double>(j) + 0.002 * day);
    if (i == 1) return static_cast<float>(0.003 + 0.001 * day);
    i -= 2;
    if (i == 0) return static_cast<float>(50.0 + 0.04 * day);
    if (i == 1) return static_cast<float>(0.7 + 0.3 * day);
    if (i <= 4) return static_cast<float>(231.0 + 7.0 * day);
    if (i <= 7) return static_cast<float>(2.6 + 0.8 * day);
    if (i <= 10) return static_cast<float>(0.45 + 0.15 * day);
    const size_t h = (i - 11) % 49 + 2;
    const double level = h == 5 ? 3.2 : h == 7 ? 2.1 : h == 3 ? 1.2 : h % 2 ? 0.9 / static_cast<double>(h) : 0.1;
    return static_cast<float>(level * (1.0 + 0.25 * day));
}

TBytes DemoBytes(const TDemoFile& d, uint32_t& last)
{
    rectest::TRecFileLayout s;
    s.Serial = CDemoSerial;
    s.UsrTag = d.Tag;
    // the names of the demo device (its set and, with --demo-files, its answers say the same)
    s.Plant = CDemoPlantName;
    s.Station = CDemoFieldName;
    s.Field = CDemoFieldName;
    s.Device = CDemoDeviceName;
    s.Start = tmStamp_t{d.Start, 0};
    s.Knu = 1;
    s.Ucn = 100;
    switch (d.Kind) {
    case TDemoKind::Interval: {
        std::vector<tmStamp_t> stamps;
        for (uint32_t j = 0; j < d.Count; ++j) {
            const uint64_t ms = static_cast<uint64_t>(j) * d.StepMs;
            stamps.push_back(tmStamp_t{d.Start + static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 10000});
        }
        last = stamps.back().soc;
        s.End = tmStamp_t{last, 0};
        s.CtxStart = s.Start;
        // a device's context carries its time and the EN 50160 limits the reports judge by
        s.CtxTime = s.Start;
        rectest::SetENLimits(s);
        // the harmonic limits of the default table, which the statistics fall back on as well
        s.Thn.assign(std::begin(CDefHrms) + 2, std::end(CDefHrms));
        // RCM: a rated residual current of 100 mA, warning at 30 %, alarm at 45 %
        s.Knir = 1;
        s.Irn = 0.1f;
        s.Irw = 30;
        s.Ira = 45;
        const uint32_t step = d.StepMs;
        auto dps = rectest::NovaDataPoints(d.Cls, 2);
        const size_t firstRep = d.Cls == mv_10m_1 ? DemoAddReportPoints(dps) : dps.size();
        return rectest::WriteIntervalFile(s, dps, stamps, [step, firstRep, &dps](size_t k, size_t j) {
            return k >= firstRep ? DemoReportValue(k - firstRep, j)
                                 : static_cast<float>(DemoValue(dps[k].Desc, k, j, step));
        }, [](size_t j) { return j % 50 == 17 ? 1u << 1 : 0u; });  // now and then a dip on U1
    }
    case TDemoKind::Oscillogram: {
        const bool hp = d.Cls == mv_RecB_1;
        s.SampleRate = hp ? CDemoHpRate : CDemoOscRate;
        s.Typ = hp ? 4 : 3;  // the header's file type marks an oscillogram
        s.CtxStart = s.Start;
        const uint64_t trgTicks = uint64_t{hp ? CDemoHpTrigger : CDemoOscTrigger} * 10000000u / (hp ? CDemoHpRate : CDemoOscRate);
        s.TrgTime = tmStamp_t{d.Start + static_cast<uint32_t>(trgTicks / 10000000u), static_cast<uint32_t>(trgTicks % 10000000u)};
        s.Trigger[0] = 1;
        last = d.Start + (hp ? d.Count / 100 : 1);
        s.End = tmStamp_t{last, 0};
        std::vector<tmStamp_t> stamps(d.Count, s.Start);
        const auto dps = rectest::NovaDataPoints(d.Cls, 2);
        return rectest::WriteIntervalFile(s, dps, stamps, [hp, &dps](size_t k, size_t j) {
            return static_cast<float>(DemoSample(dps[k].Desc, j, hp));
        });
    }
    case TDemoKind::Binary: {
        std::vector<rectest::TAsyncRec> recs;
        for (uint32_t j = 0; j < d.Count; ++j)
            recs.push_back({tmStamp_t{d.Start + j * (d.StepMs / 1000), 0}, static_cast<uint16_t>((j / 3) & 0x7)});
        last = recs.back().TS.soc;
        s.End = tmStamp_t{last, 0};
        return rectest::WriteAsyncFile(
            s, {{0x01050101, 0, "BIN1"}, {0x01050102, 0, "BIN2"}, {0x01050103, 0, "BIN3"}, {0x01050104, 1, "DATA"}},
            recs);
    }
    case TDemoKind::Events: {
        std::vector<rectest::TEvtFrameDesc> frames{{CDemoCtxFrame, rectest::ContextBytes(s)}};
        for (uint32_t j = 0; j < d.Count; ++j) {
            const tmStamp_t t{d.Start + j * (d.StepMs / 1000), 0};
            // a dip is stamped with its end: where a recording caught it, the end that recording shows
            const tmStamp_t dipEnd = DemoDipEnd(t.soc).value_or(t);
            switch (j % 6) {
            case 0:
                frames.push_back({0x01040023, rectest::EvtStop(0x01040023, dipEnd, 0, CDemoDipVolts, 1,
                                                               static_cast<float>(CDemoDipTicks) / 1e7f, 1)});
                break;
            case 1: frames.push_back({0x01040011, rectest::EvtU(0x01040011, t, 0, 253.5f, 1, 2)}); break;
            case 2: frames.push_back({0x01040037, rectest::EvtTmp(0x01040037, t, 1, 0)}); break;
            case 3: frames.push_back({0x01040039, rectest::EvtTmp(0x01040039, t, 2, 0)}); break;
            case 4: frames.push_back({0x01040027, rectest::EvtStop(0x01040027, t, 0, 262.0f, 4, 0.35f, 3)}); break;
            default: frames.push_back({0x0104002F, rectest::EvtRvc(0x0104002F, t, 0, 4.5f, 1.5f, 0.5f, 0.02f, 1, 1)}); break;
            }
        }
        last = d.Start + (d.Count - 1) * (d.StepMs / 1000);
        s.End = tmStamp_t{last, 0};
        s.UsrTag = "";
        return rectest::WriteEventFile(s, frames);
    }
    case TDemoKind::Other: break;
    }
    last = d.Start + 2;
    const std::string bytes = DemoFileBytes(d.Name, 50 * 1024);
    return TBytes(bytes.begin(), bytes.end());
}

} // namespace

std::string DemoFileBytes(const std::string& name, size_t size)
{
    // Reproducible and different from file to file, so a download can be compared byte by byte.
    uint32_t x = 2166136261u;
    for (unsigned char c : name) x = (x ^ c) * 16777619u;
    std::string s(size, '\0');
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

bool WriteDemoFiles(const std::string& folder, std::string& error)
{
    if (const fs::path setup = fs::u8path(folder) / "setup.xml"; !fs::exists(setup)) {
        std::error_code ec;
        fs::create_directories(setup.parent_path(), ec);
        std::ofstream out(setup, std::ios::binary);
        const std::string xml = DemoSetupXml();
        out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        if (!out.flush()) {
            error = fmt::format("cannot write {}", setup.string());
            return false;
        }
    }
    for (const TDemoFile& d : CDemoFiles) {
        const fs::path p = fs::u8path(folder) / d.Name;
        std::error_code ec;
        if (fs::exists(p, ec)) continue;
        fs::create_directories(p.parent_path(), ec);
        uint32_t last = d.Start;
        const TBytes bytes = DemoBytes(d, last);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = fmt::format("cannot write {}", p.string());
            return false;
        }
        const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(last)));
        fs::last_write_time(p, when, ec);
        if (ec) {
            error = fmt::format("cannot set the time of {}: {}", p.string(), ec.message());
            return false;
        }
    }
    return true;
}

} // namespace mv::devsim
