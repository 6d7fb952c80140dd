// The file export: COMTRADE records read back by the configuration reader and by a data-file
// parser written here from IEEE C37.111 (ASCII form: sample number, time stamp in microseconds,
// the analogue values, the status values, one sample a line), the text table against expected
// lines, the event list, the converter's parameter file and its start, and export file names.
#include "MviClassFileExport.h"

#include "MvComtradeCfg.h"
#include "MvFileNames.h"
#include "MvGermanUser.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <poll.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace mv;
using namespace mv::test;

namespace {

// 2024-01-02 03:04:05 UTC
constexpr int64_t CSoc = 1704164645;
constexpr int64_t CT0Export = CSoc * 1'000'000'000LL;

// The owner of the data: channel descriptions and rows.
struct TSource {
    std::vector<TExportScale> Scales;
    std::vector<int64_t> TS;
    std::vector<std::vector<double>> Rows; // one value per channel
    std::vector<uint32_t> BinWords;
    TBinChnList Bins;

    void Bind(TFileExport& fe, bool withBinInfo = true)
    {
        fe.FOnScaleInfo = [this](TFileExport*, int32_t idx) { return Scales.at(size_t(idx)); };
        fe.FOnExportRow = [this](TFileExport*, int32_t idx, int8_t binIdx, const TExportChnSet& set, uint32_t& bin,
                                 int64_t& ts, std::vector<double>& vv) {
            ts = TS.at(size_t(idx));
            if (binIdx >= 0) bin = BinWords.at(size_t(idx));
            size_t k = 0;
            for (uint8_t c : set) vv.at(k++) = Rows.at(size_t(idx)).at(c);
        };
        if (withBinInfo && !Bins.empty())
            fe.FOnGetBinInfo = [this](TFileExport*, TBinChnList& l) {
                l = Bins;
                return int32_t(l.size());
            };
        fe.FValCnt = int32_t(Rows.size());
        fe.FChnCnt = int32_t(Scales.size());
        fe.FChnSet.Clear();
        for (size_t c = 0; c < Scales.size(); ++c) fe.FChnSet.Set(c, true);
    }
};

// One sample line of an ASCII data file.
struct TDatRow {
    int64_t N = 0, T = 0;
    std::vector<int64_t> Ana;
    std::vector<int> Dig;
};

// Reads an ASCII COMTRADE data file of A analogue and D status channels; the end-of-file
// character that may close the file is no sample.
std::vector<TDatRow> ParseDat(const std::string& text, size_t A, size_t D)
{
    std::vector<TDatRow> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == "\x1a") continue;
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
        EXPECT_EQ(f.size(), 2 + A + D) << line;
        if (f.size() != 2 + A + D) break;
        TDatRow r;
        r.N = std::stoll(f[0]);
        r.T = std::stoll(f[1]);
        for (size_t a = 0; a < A; ++a) r.Ana.push_back(std::stoll(f[2 + a]));
        for (size_t d = 0; d < D; ++d) {
            EXPECT_TRUE(f[2 + A + d] == "0" || f[2 + A + d] == "1") << line;
            r.Dig.push_back(f[2 + A + d] == "1");
        }
        rows.push_back(r);
    }
    return rows;
}

TExportScale Scale(const char* sym, const char* unt, float mn, float mx, TMvValGrp g, TGridPhase p)
{
    return TExportScale{sym, std::string("Syno") + sym, unt, mn, mx, g, p};
}

// A reader of the ASCII form written here from C37.111-1999 alone: the configuration's fields
// by their places, the data file read sample by sample up to the configuration's endsamp.
struct TStdChannel {
    std::string Name, Unit;
    double A = 0, B = 0, Primary = 0, Secondary = 0;
    int64_t Min = 0, Max = 0;
};
struct TStdRecord {
    std::string Station, Device;
    int Rev = 0, TT = 0, NA = 0, ND = 0;
    std::vector<TStdChannel> Ana;
    double Lf = 0, Samp = 0;
    int64_t EndSamp = 0;
    int64_t StartUs = 0, TrigUs = 0;  // microseconds of the stamps from 0001-01-01 (proleptic)
    std::string Ft;
    std::vector<TDatRow> Rows;
    size_t LinesAfter = 0;  // sample lines behind endsamp
    bool EndMark = false;
};

// A number of the files as the standard writes it: the point, whatever the user's locale.
double StdNum(const std::string& text)
{
    const size_t b = text.find_first_not_of(' ');
    double v = 0;
    if (b == std::string::npos) throw std::invalid_argument("no number");
    const char* first = text.data() + b + (text[b] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc()) throw std::invalid_argument("no number: " + text);
    (void)end;
    return v;
}

std::vector<std::string> StdFields(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    if (!line.empty() && line.back() == ',') f.emplace_back();
    return f;
}

// "dd/mm/yyyy" and "hh:mm:ss.ssssss" as microseconds; -1 when the text is no such stamp.
int64_t StdStamp(const std::string& date, const std::string& time)
{
    int d = 0, mo = 0, y = 0, h = 0, mi = 0;
    double sec = 0;
    if (std::sscanf(date.c_str(), "%2d/%2d/%4d", &d, &mo, &y) != 3) return -1;
    int used = 0;
    if (std::sscanf(time.c_str(), "%2d:%2d:%n", &h, &mi, &used) != 2 || used == 0) return -1;
    if (std::from_chars(time.data() + used, time.data() + time.size(), sec).ec != std::errc()) return -1;
    // days from the civil date
    const int yy = y - (mo <= 2);
    const int era = yy / 400, yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t days = int64_t(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (days * 86400 + h * 3600 + mi * 60) * 1'000'000 + std::llround(sec * 1e6);
}

TStdRecord ReadStdComtrade(const std::string& cfgText, const std::string& datText)
{
    TStdRecord r;
    std::vector<std::string> lines;
    {
        std::istringstream in(cfgText);
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    size_t at = 0;
    const auto next = [&]() { return at < lines.size() ? StdFields(lines[at++]) : std::vector<std::string>{}; };
    auto f = next();
    if (f.size() < 3) return r;
    r.Station = f[0], r.Device = f[1], r.Rev = std::stoi(f[2]);
    f = next();
    if (f.size() != 3) return r;
    r.TT = std::stoi(f[0]), r.NA = std::stoi(f[1]), r.ND = std::stoi(f[2]);
    for (int n = 0; n < r.NA; ++n) {
        f = next();
        EXPECT_EQ(f.size(), 13u) << lines[at - 1];
        if (f.size() != 13) return r;
        r.Ana.push_back({f[1], f[4], StdNum(f[5]), StdNum(f[6]), StdNum(f[10]), StdNum(f[11]),
                         std::stoll(f[8]), std::stoll(f[9])});
    }
    for (int n = 0; n < r.ND; ++n) next();
    f = next();
    r.Lf = f.empty() ? 0 : StdNum(f[0]);
    f = next();
    const int nrates = f.empty() ? 0 : std::stoi(f[0]);
    for (int k = 0; k < nrates; ++k) {
        f = next();
        r.Samp = StdNum(f.at(0));
        r.EndSamp = std::stoll(f.at(1));
    }
    f = next();
    r.StartUs = f.size() == 2 ? StdStamp(f[0], f[1]) : -1;
    f = next();
    r.TrigUs = f.size() == 2 ? StdStamp(f[0], f[1]) : -1;
    f = next();
    r.Ft = f.empty() ? "" : f[0];

    std::istringstream in(datText);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l == "\x1a") {
            r.EndMark = true;
            continue;
        }
        if (int64_t(r.Rows.size()) >= r.EndSamp) {
            ++r.LinesAfter;
            continue;
        }
        f = StdFields(l);
        EXPECT_EQ(f.size(), size_t(2 + r.NA + r.ND)) << l;
        if (f.size() != size_t(2 + r.NA + r.ND)) break;
        TDatRow row;
        row.N = std::stoll(f[0]);
        row.T = std::stoll(f[1]);
        for (int a = 0; a < r.NA; ++a) row.Ana.push_back(std::stoll(f[size_t(2 + a)]));
        for (int d = 0; d < r.ND; ++d) row.Dig.push_back(f[size_t(2 + r.NA + d)] == "1");
        r.Rows.push_back(row);
    }
    return r;
}

TStdRecord ReadStdComtrade(const std::filesystem::path& stem)
{
    return ReadStdComtrade(Slurp(stem.string() + ".CFG"), Slurp(stem.string() + ".DAT"));
}

// A value of an analogue channel as the standard reads it back; NaN for the missing mark.
double StdValue(const TStdChannel& c, int64_t code)
{
    return code == 99999 ? std::nan("") : c.A * double(code) + c.B;
}

TEST(FileExport, ComtradeReadBackByTheConfigurationReaderAndTheStandard)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1),   Scale("u2", "V", 0, 400, valule, phL2),
                  Scale("u3", "V", 0, 400, valule, phL3),   Scale("i1", "A", -500, 500, valil, phL1),
                  Scale("u12", "V", 0, 700, valull, ph12), Scale("f", "Hz", 45, 55, valfrq, phNone),
                  Scale("flat", "V", 5, 5, valunknown, phNone)};
    const double rate = 10240; // a recorder A rate: the time column is not a multiple of 100 us
    for (int i = 0; i < 1000; ++i) {
        const double w = 2 * M_PI * 50 * i / rate;
        src.TS.push_back(CT0Export + int64_t(std::llround(i * 1e9 / rate)));
        src.Rows.push_back({200 + 199 * std::sin(w), 200 + 199 * std::sin(w - 2.1), 200 + 199 * std::sin(w + 2.1),
                            480 * std::sin(w + 0.3), 350 + 349 * std::cos(w), 50 + 0.01 * i / 100.0, 5.0});
    }
    src.Rows[0][0] = 230; // 230 x 65535 / 400 = 37682.625
    src.Rows[1][0] = 400;
    src.Rows[2][0] = 0;

    TFileExport fe;
    src.Bind(fe);
    fe.SetExportForm(expComtrade);
    fe.FFileName = tmp / "rec.DAT";
    fe.FStatID = "b1";
    fe.FPlant = "Werk Süd";
    fe.FField = "F1";
    fe.FSampleRate = rate;
    fe.FTSTrig = src.TS[200];
    fe.FDS.Basic.FFNom = 50;
    fe.FDS.Basic.UPri = {20000, 20000, 20000, 20000};
    fe.FDS.Basic.USek = {100, 100, 100, 100};
    fe.FDS.Basic.IPri = {600, 600, 600, 600};
    fe.FDS.Basic.ISek = {1, 1, 1, 1};
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;

    TCTAnalogList ana;
    TCTDigitalList dig;
    TLogLines log;
    TCTInfo info;
    ASSERT_TRUE(AnalyseComtradeCFG(tmp / "rec.CFG", ana, dig, log, info));
    EXPECT_EQ(info.station_name, "b1 Werk Süd F1");
    EXPECT_EQ(info.rec_dev_id, "b1");
    EXPECT_EQ(info.rev_year, 1999);
    EXPECT_EQ(info.cha, 7);
    EXPECT_EQ(info.chd, 0);
    EXPECT_DOUBLE_EQ(info.lf, 50);
    EXPECT_DOUBLE_EQ(info.samp, rate);
    EXPECT_EQ(info.endsamp, 1000);
    EXPECT_TRUE(info.ft);
    const int64_t start = info.TS_start.TSLoc, trig = info.TS_Trig.TSLoc; // packed record
    EXPECT_EQ(start, src.TS[0] / 1000 * 1000);
    EXPECT_EQ(trig, src.TS[200] / 1000 * 1000);
    ASSERT_EQ(ana.size(), 7u);
    const struct {
        const char* ph;
        const char* ccbm;
        double primary, secondary;
    } circuits[] = {{"A", "5", 20000, 100}, {"B", "6", 20000, 100}, {"C", "7", 20000, 100}, {"A", "1", 600, 1},
                    {"AB", "105", 20000, 100}, {"", "0", 1, 1}, {"", "0", 1, 1}};
    // (the reader puts the channel number in place of an empty phase)
    for (size_t n = 0; n < ana.size(); ++n) {
        SCOPED_TRACE(n);
        const TExportScale& s = src.Scales[n];
        EXPECT_EQ(ana[n].An, int32_t(n + 1));
        EXPECT_EQ(ana[n].Ch_ID, s.SymSyno);
        EXPECT_EQ(ana[n].ph, *circuits[n].ph ? std::string(circuits[n].ph) : std::to_string(n + 1));
        EXPECT_EQ(ana[n].ccbm, circuits[n].ccbm);
        EXPECT_EQ(ana[n].UU, s.Unt);
        EXPECT_NEAR(ana[n].a, std::max(1.0, double(s.Max) - s.Min) / 65535, 1e-15);
        EXPECT_DOUBLE_EQ(ana[n].B, s.Min);
        EXPECT_EQ(ana[n].min, -99999);
        EXPECT_EQ(ana[n].Max, 99999);
        EXPECT_DOUBLE_EQ(ana[n].primary, circuits[n].primary);
        EXPECT_DOUBLE_EQ(ana[n].secondary, circuits[n].secondary);
        EXPECT_TRUE(ana[n].PS);
    }

    const std::string dat = Slurp(tmp / "rec.DAT");
    ASSERT_GE(dat.size(), 3u);
    EXPECT_EQ(dat.substr(dat.size() - 3), "\x1a\r\n");
    EXPECT_EQ(dat.substr(0, 18), "00000001,00000000,");
    const auto rows = ParseDat(dat, ana.size(), 0);
    ASSERT_EQ(rows.size(), src.Rows.size());
    EXPECT_EQ(rows[0].Ana[0], 37683);
    EXPECT_EQ(rows[1].Ana[0], 65535);
    EXPECT_EQ(rows[2].Ana[0], 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].N, int64_t(i + 1));
        EXPECT_EQ(rows[i].T, std::llround(i * 1e6 / rate)) << i; // microseconds at the record's rate
        for (size_t n = 0; n < ana.size(); ++n) {
            const double v = ana[n].a * double(rows[i].Ana[n]) + ana[n].B;
            ASSERT_LE(std::fabs(v - src.Rows[i][n]), ana[n].a / 2 + 1e-9) << "row " << i << " channel " << n;
        }
    }
    EXPECT_EQ(rows[1].T, 98); // 97.66 us, not 100

    const std::string hdr = Slurp(tmp / "rec.HDR");
    EXPECT_EQ(hdr.substr(0, 20), "USER INFORMATION: \r\n");
    EXPECT_NE(hdr.back(), '\n');
}

TEST(FileExport, ComtradeBinaryInputs)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1), Scale("u2", "V", 0, 400, valule, phL2),
                  Scale("u3", "V", 0, 400, valule, phL3), Scale("bin", "", 0, 1, valunknown, phNone)};
    src.Bins = {{"Schalter", 0}, {"Alarm", 5}, {"Hoch", 40}};
    for (int i = 0; i < 6; ++i) {
        src.TS.push_back(CT0Export + i * 10'000'000LL);
        src.Rows.push_back({230, 231, 232, 0});
        src.BinWords.push_back(uint32_t(i) | (i % 2 ? 0x20u : 0u) | 0x80000000u);
    }

    {
        SCOPED_TRACE("binary word of channel 3");
        TFileExport fe;
        src.Bind(fe);
        fe.SetExportForm(expComtrade);
        fe.FBinIdx = 3;
        fe.FFileName = tmp / "word.DAT";
        ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
        const std::string cfg = Slurp(tmp / "word.CFG");
        EXPECT_NE(cfg.find("\r\n6,3A,3D\r\n"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("\r\n2,Alarm,0,0,0\r\n"), std::string::npos) << cfg;
        const auto rows = ParseDat(Slurp(tmp / "word.DAT"), 3, 3);
        ASSERT_EQ(rows.size(), 6u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Dig, (std::vector<int>{int(i & 1), int(i % 2), 0})) << i;
            EXPECT_EQ(rows[i].Ana.size(), 3u);
        }
    }
    {
        SCOPED_TRACE("binary changes of the station");
        TSource s2 = src;
        s2.Scales.pop_back();
        for (auto& r : s2.Rows) r.pop_back();
        TFileExport fe;
        s2.Bind(fe);
        fe.SetExportForm(expComtrade);
        fe.FStatID = "b_";
        fe.FTSStart = CT0Export;
        fe.FTSStop = CT0Export + 60'000'000LL;
        std::string askedStat;
        fe.FOnGetBinData = [&](TFileExport* sen, int64_t, int64_t, const std::string& stat) {
            askedStat = stat;
            TBinData a, b;
            a.TS = CT0Export - 5; // current from the start
            a.Bits.Include(0);
            b.TS = CT0Export + 25'000'000LL; // becomes current at the row of 30 ms
            b.Bits.Include(5);
            b.Bits.Include(40);
            sen->FBinDataLst = {a, b};
        };
        fe.FFileName = tmp / "changes.DAT";
        ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
        EXPECT_EQ(askedStat, "b_");
        EXPECT_NE(Slurp(tmp / "changes.CFG").find("\r\n6,3A,3D\r\n"), std::string::npos);
        const auto rows = ParseDat(Slurp(tmp / "changes.DAT"), 3, 3);
        ASSERT_EQ(rows.size(), 6u);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].Dig, i < 3 ? (std::vector<int>{1, 0, 0}) : (std::vector<int>{0, 1, 0})) << i;

        // No change in the time range: no status channels at all.
        fe.FOnGetBinData = [](TFileExport*, int64_t, int64_t, const std::string&) {};
        fe.FFileName = tmp / "none.DAT";
        ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
        EXPECT_NE(Slurp(tmp / "none.CFG").find("\r\n3,3A,0D\r\n"), std::string::npos);
        EXPECT_EQ(ParseDat(Slurp(tmp / "none.DAT"), 3, 0).size(), 6u);
    }
}

// Names with commas or line breaks must not shift the fields of the configuration lines.
TEST(FileExport, ComtradeNamesWithSeparators)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u,1", "V", 0, 400, valule, phL1), Scale("bin", "", 0, 1, valunknown, phNone)};
    src.Bins = {{"Schalter, Q1\n", 0}};
    src.TS = {CT0Export, CT0Export + 10'000'000LL};
    src.Rows = {{230, 0}, {231, 0}};
    src.BinWords = {0, 1};
    TFileExport fe;
    src.Bind(fe);
    fe.SetExportForm(expComtrade);
    fe.FBinIdx = 1;
    fe.FStatID = "b1";
    fe.FPlant = "Werk, Süd\r\n";
    fe.FField = "F1";
    fe.FFileName = tmp / "names.DAT";
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;

    TCTAnalogList ana;
    TCTDigitalList dig;
    TLogLines log;
    TCTInfo info;
    ASSERT_TRUE(AnalyseComtradeCFG(tmp / "names.CFG", ana, dig, log, info));
    EXPECT_EQ(info.station_name, "b1 Werk; Süd   F1");
    EXPECT_EQ(info.rec_dev_id, "b1");
    ASSERT_EQ(ana.size(), 1u);
    EXPECT_EQ(ana[0].UU, "V");
    EXPECT_EQ(dig.size(), 1u);
    const std::string cfg = Slurp(tmp / "names.CFG");
    EXPECT_NE(cfg.find("\r\n1,Synou;1,A,"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\r\n1,Schalter; Q1 ,0,0,0\r\n"), std::string::npos) << cfg;
    const auto rows = ParseDat(Slurp(tmp / "names.DAT"), 1, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Dig, std::vector<int>{1});
}

// A re-trigger record appended to the data file: times count from the file's first sample, the
// samples go on after the lines there (whatever offset the caller hands), endsamp is the lines.
TEST(FileExport, ComtradeReTriggerAppends)
{
    TempDir tmp;
    TSource first, second;
    first.Scales = second.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    for (int i = 0; i < 3; ++i) {
        first.TS.push_back(CT0Export + i * 10'000'000LL);
        first.Rows.push_back({230});
        second.TS.push_back(CT0Export + 200'000'000LL + i * 10'000'000LL);
        second.Rows.push_back({231});
    }
    second.TS.push_back(CT0Export + 230'000'000LL);
    second.Rows.push_back({232});
    TFileExport fe;
    fe.SetExportForm(expComtrade);
    fe.FSampleRate = 100;
    fe.FFileName = tmp / "seq.DAT";

    // With no data file yet a re-trigger record starts the file.
    first.Bind(fe);
    fe.FTSTrig = CT0Export + 10'000'000LL;
    ASSERT_TRUE(fe.DataToFile(500)) << fe.FErrMsg;
    TStdRecord r = ReadStdComtrade(tmp / "seq");
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.EndSamp, 3);
    EXPECT_EQ(r.Rows[0].N, 1);
    EXPECT_EQ(r.Rows[2].T, 20000);
    const int64_t start = r.StartUs, trig = r.TrigUs;
    EXPECT_EQ(trig - start, 10000);

    second.Bind(fe);
    fe.FTSTrig = CT0Export + 210'000'000LL;
    ASSERT_TRUE(fe.DataToFile(500)) << fe.FErrMsg;
    r = ReadStdComtrade(tmp / "seq");
    EXPECT_EQ(r.EndSamp, 7) << "endsamp is the lines written, not the offset handed";
    ASSERT_EQ(r.Rows.size(), 7u);
    EXPECT_EQ(r.LinesAfter, 0u);
    EXPECT_TRUE(r.EndMark);
    EXPECT_EQ(r.StartUs, start) << "the first record's start stays";
    EXPECT_EQ(r.TrigUs, trig) << "the first record's trigger stays";
    const std::vector<int64_t> t = {0, 10000, 20000, 200000, 210000, 220000, 230000};
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        EXPECT_EQ(r.Rows[i].N, int64_t(i + 1));
        EXPECT_EQ(r.Rows[i].T, t[i]) << i;
    }
    const std::string dat = Slurp(tmp / "seq.DAT");
    EXPECT_EQ(dat.find('\x1a'), dat.size() - 3); // one end mark, at the end
}

// Two continuations of one record at the same time (two threads, each file's flush slowed): the
// second reads the record only once the first has put its lines in, so that every continuation
// told done has its lines in the file; one that could not wait is refused, told.
TEST(FileExport, TwoContinuationsAtOnceKeepBothOrTellTheSecond)
{
    static std::atomic<int> slowMs{0};
    mv_newfile_detail::gBeforeFlush = [](const char*) { std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load())); };
    struct TUnhook {
        ~TUnhook() { mv_newfile_detail::gBeforeFlush = nullptr; }
    } unhook;
    TempDir tmp;
    const auto source = [](int64_t fromMs) {
        TSource s;
        s.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
        for (int i = 0; i < 3; ++i) {
            s.TS.push_back(CT0Export + (fromMs + i * 10) * 1'000'000LL);
            s.Rows.push_back({230});
        }
        return s;
    };
    const auto exportRecord = [&](TSource& src, int32_t reTrg, std::string& told) {
        TFileExport fe;
        fe.SetExportForm(expComtrade);
        fe.FSampleRate = 100;
        fe.FFileName = tmp / "seq.DAT";
        src.Bind(fe);
        fe.FTSTrig = src.TS[0];
        const bool ok = fe.DataToFile(reTrg);
        told = fe.FErrMsg;
        return ok;
    };
    TSource first = source(0);
    std::string told;
    ASSERT_TRUE(exportRecord(first, 0, told)) << told;
    for (const int slow : {0, 150}) {
        SCOPED_TRACE("flush slowed by " + std::to_string(slow) + " ms");
        slowMs = slow;
        const int64_t base = ReadStdComtrade(tmp / "seq").Rows.size() * 10 + 1000;
        TSource a = source(base), b = source(base + 500);
        std::string toldA, toldB;
        bool okA = false, okB = false;
        std::atomic<int> ready{0};
        std::thread ta([&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            okA = exportRecord(a, 500, toldA);
        });
        std::thread tb([&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            okB = exportRecord(b, 500, toldB);
        });
        const size_t before = ReadStdComtrade(tmp / "seq").Rows.size();
        ta.join();
        tb.join();
        const TStdRecord r = ReadStdComtrade(tmp / "seq");
        std::set<int64_t> times;
        for (const auto& row : r.Rows) times.insert(row.T);
        for (const auto& [ok, t, src] : {std::tuple{okA, toldA, &a}, std::tuple{okB, toldB, &b}}) {
            if (!ok) {
                EXPECT_FALSE(t.empty()) << "a refused continuation is told";
                continue;
            }
            const int64_t us = (src->TS[0] - CT0Export) / 1000;
            EXPECT_TRUE(times.count(us)) << "the lines of a continuation told done are in the record";
        }
        EXPECT_EQ(r.Rows.size(), before + 3 * (size_t(okA) + size_t(okB)));
        EXPECT_EQ(r.EndSamp, int64_t(r.Rows.size()));
    }
}

// An export while another writer holds the folder's sets longer than the wait said is refused after
// that wait, told: its steps (the folder's sets completed, then its own put into place) never wait
// once each, which let it through after twice the wait said.
TEST(FileExport, AWriterHeldPastTheWaitSaidIsToldAfterThatWaitOnce)
{
    TempDir tmp;
    mv_newfile_detail::gSetLockWaitMs = 1000;
    struct TWaitBack {
        ~TWaitBack() { mv_newfile_detail::gSetLockWaitMs = 10000; }
    } waitBack;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        const TFileSetWrite other(tmp.s());
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    });
    while (!held) std::this_thread::yield();
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    src.TS = {CT0Export, CT0Export + 10'000'000LL};
    src.Rows = {{230}, {231}};
    TFileExport fe;
    fe.SetExportForm(expComtrade);
    fe.FSampleRate = 100;
    fe.FFileName = tmp / "held.DAT";
    src.Bind(fe);
    const bool ok = fe.DataToFile(0);
    holder.join();
    EXPECT_FALSE(ok) << "the export waited past the wait said: " << fe.FErrMsg;
    EXPECT_NE(fe.FErrMsg.find("in Gebrauch"), std::string::npos) << fe.FErrMsg;
    EXPECT_FALSE(std::filesystem::exists(tmp / "held.DAT"));
}

// Sample numbers and times take eight characters, zeros after a minus sign; longer ones are
// written whole. An appended record that starts before the file's start counts back from it.
TEST(FileExport, ComtradeDataLinesAsWritten)
{
    TempDir tmp;
    TSource first, second;
    first.Scales = second.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    first.TS = {CT0Export + 1'000'000'000LL, CT0Export + 1'010'000'000LL};
    first.Rows = {{0}, {400}};
    second.TS = {CT0Export, CT0Export + 10'000'000LL};
    second.Rows = {{NAN}, {100}};
    TFileExport fe;
    fe.SetExportForm(expComtrade);
    fe.FSampleRate = 100;
    fe.FFileName = tmp / "pad.DAT";
    first.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
    second.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(1)) << fe.FErrMsg;
    EXPECT_EQ(Slurp(tmp / "pad.DAT"), "00000001,00000000,0\r\n00000002,00010000,65535\r\n"
                                      "00000003,-1000000,99999\r\n00000004,-0990000,16384\r\n\x1a\r\n");

    fe.FSampleRate = 0.001;
    fe.FFileName = tmp / "slow.DAT";
    first.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
    EXPECT_EQ(Slurp(tmp / "slow.DAT"), "00000001,00000000,0\r\n00000002,1000000000,65535\r\n\x1a\r\n");
}

// A fresh COMTRADE file of the source's rows at 1000 samples a second.
void WriteComtrade(TSource& src, TFileExport& fe, const std::string& file)
{
    src.Bind(fe);
    fe.SetExportForm(expComtrade);
    fe.FSampleRate = 1000;
    fe.FFileName = file;
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
}

// Codes stay within the declared range and below the missing mark; only NaN is missing; every
// finite value reads back within a/2, however far beyond the channel's scale. A missing device
// setup gives transformers 1/1 and the nominal frequency.
TEST(FileExport, ComtradeCodesWithinTheDeclaredRange)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1), Scale("i1", "A", -10, 10, valil, phL1),
                  Scale("u12", "V", 0, 700, valull, ph12)};
    const double a = 400.0 / 65535;
    const double inf = std::numeric_limits<double>::infinity();
    src.Rows = {{230, 0, 0},   {700, 1, 1},        {99999 * a, 2, 2},  {-1e6, -1e6, 3},
                {inf, -inf, 4}, {std::nan(""), 0, 5}, {400, 10, 700}};
    for (size_t i = 0; i < src.Rows.size(); ++i) src.TS.push_back(CT0Export + int64_t(i) * 1'000'000LL);
    TFileExport fe;
    WriteComtrade(src, fe, tmp / "codes.DAT");
    const TStdRecord r = ReadStdComtrade(tmp / "codes");
    ASSERT_EQ(r.Ana.size(), 3u);
    ASSERT_EQ(r.Rows.size(), src.Rows.size());
    EXPECT_EQ(r.EndSamp, int64_t(src.Rows.size()));
    EXPECT_DOUBLE_EQ(r.Lf, 50);
    for (const TStdChannel& c : r.Ana) {
        EXPECT_DOUBLE_EQ(c.Primary, 1) << c.Name;
        EXPECT_DOUBLE_EQ(c.Secondary, 1) << c.Name;
    }
    for (size_t i = 0; i < r.Rows.size(); ++i)
        for (size_t n = 0; n < r.Ana.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "row " << i << " channel " << n);
            const int64_t code = r.Rows[i].Ana[n];
            const double v = src.Rows[i][n];
            EXPECT_GE(code, r.Ana[n].Min);
            EXPECT_LE(code, r.Ana[n].Max);
            if (std::isnan(v)) {
                EXPECT_TRUE(std::isnan(StdValue(r.Ana[n], code)));
                continue;
            }
            EXPECT_NE(code, 99999) << "a value is no missing sample";
            const double back = StdValue(r.Ana[n], code);
            // a finite value reads back within a/2 (and the relative error of the written a);
            // an infinite one at the nearest end of the codes
            const double lo = StdValue(r.Ana[n], r.Ana[n].Min), hi = r.Ana[n].A * 99998 + r.Ana[n].B;
            if (std::isfinite(v)) { EXPECT_LE(std::fabs(back - v), r.Ana[n].A / 2 + 1e-6 * std::fabs(v)) << back; }
            else EXPECT_DOUBLE_EQ(back, v < 0 ? lo : hi);
        }
    EXPECT_EQ(fe.FClipped, 2) << "the two infinities";
    EXPECT_NE(fe.FClipMsg.find("u1: 1"), std::string::npos) << fe.FClipMsg;
    EXPECT_NE(fe.FClipMsg.find("i1: 1"), std::string::npos) << fe.FClipMsg;

    // Values within the scale keep its factor: a = 400 / 65535, 230 V is code 37683.
    TSource in;
    in.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    in.Rows = {{230}, {0}, {400}};
    for (size_t i = 0; i < in.Rows.size(); ++i) in.TS.push_back(CT0Export + int64_t(i) * 1'000'000LL);
    in.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
    const TStdRecord k = ReadStdComtrade(tmp / "codes");
    ASSERT_EQ(k.Rows.size(), 3u);
    EXPECT_DOUBLE_EQ(k.Ana[0].A, a);
    EXPECT_EQ(k.Rows[0].Ana[0], 37683);
    EXPECT_EQ(k.Rows[2].Ana[0], 65535);
    EXPECT_EQ(fe.FClipped, 0);
    EXPECT_TRUE(fe.FClipMsg.empty());
}

// A sample far beyond every channel's scale widens the factor past what the configuration can
// hold: the codes are those the written factors turn back, and every sample that does not read
// back within half a step is counted as clipped.
TEST(FileExport, ComtradeCodesFollowTheWrittenFactors)
{
    const struct {
        const char* Name;
        std::vector<double> Values;
        int64_t Clipped;
    } cases[] = {
        {"one huge sample", {230, 3e38, 231, -5}, 1},
        {"huge on both sides", {230, 1e39, 231, -1e39, 0}, 2},
        {"just past the widest factor", {230, 7e16, -1}, 0},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSource src;
        src.Scales = {Scale("u1", "V", -400, 400, valule, phL1)};
        for (size_t i = 0; i < c.Values.size(); ++i) {
            src.Rows.push_back({c.Values[i]});
            src.TS.push_back(CT0Export + int64_t(i) * 1'000'000LL);
        }
        TFileExport fe;
        WriteComtrade(src, fe, tmp / "huge.DAT");
        const TStdRecord r = ReadStdComtrade(tmp / "huge");
        ASSERT_EQ(r.Rows.size(), c.Values.size());
        const TStdChannel& ch = r.Ana[0];
        EXPECT_LE(ch.A, 1e12);
        int64_t off = 0;
        for (size_t i = 0; i < c.Values.size(); ++i) {
            const double v = c.Values[i];
            const double q = std::nearbyint((v - ch.B) / ch.A);
            EXPECT_EQ(r.Rows[i].Ana[0], int64_t(std::clamp(q, -99999.0, 99998.0))) << "sample " << i;
            off += std::fabs(StdValue(ch, r.Rows[i].Ana[0]) - v) > ch.A / 2 + 1e-6 * std::fabs(v);
        }
        EXPECT_EQ(off, c.Clipped);
        EXPECT_EQ(fe.FClipped, c.Clipped);
        if (c.Clipped > 0) {
            EXPECT_NE(fe.FClipMsg.find(fmt::format("u1: {}", c.Clipped)), std::string::npos) << fe.FClipMsg;
        }
    }
}

// A record appended to a file keeps the file's factors; what falls outside them is clipped and
// reported, and the lines already there still read back as written.
TEST(FileExport, ComtradeAppendKeepsTheFactorsAndReportsClipping)
{
    TempDir tmp;
    TSource first, second;
    first.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    second.Scales = {Scale("u1", "V", 0, 1200, valule, phL1)};
    for (int i = 0; i < 3; ++i) {
        first.TS.push_back(CT0Export + i * 10'000'000LL);
        first.Rows.push_back({230.0 + i});
        second.TS.push_back(CT0Export + 200'000'000LL + i * 10'000'000LL);
        second.Rows.push_back({i == 1 ? 1000.0 : 231.0});
    }
    TFileExport fe;
    fe.SetExportForm(expComtrade);
    fe.FSampleRate = 100;
    fe.FFileName = tmp / "app.DAT";
    first.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(500)) << fe.FErrMsg;
    EXPECT_EQ(fe.FClipped, 0);
    second.Bind(fe);
    ASSERT_TRUE(fe.DataToFile(500)) << fe.FErrMsg;
    const TStdRecord r = ReadStdComtrade(tmp / "app");
    ASSERT_EQ(r.Rows.size(), 6u);
    EXPECT_DOUBLE_EQ(r.Ana[0].A, 400.0 / 65535) << "the file's factor stays";
    const double a = r.Ana[0].A;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(StdValue(r.Ana[0], r.Rows[size_t(i)].Ana[0]), 230.0 + i, a / 2);
    EXPECT_NEAR(StdValue(r.Ana[0], r.Rows[3].Ana[0]), 231.0, a / 2);
    EXPECT_EQ(fe.FClipped, 1);
    EXPECT_NE(fe.FClipMsg.find("u1: 1"), std::string::npos) << fe.FClipMsg;
}

TEST(FileExport, MissingFolderAndFailures)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    src.TS = {CT0Export};
    src.Rows = {{1}};
    for (TExportFormat f : {expComtrade, expCSV}) {
        TFileExport fe;
        src.Bind(fe);
        fe.SetExportForm(f);
        fe.FFileName = tmp / "nofolder/rec.DAT";
        EXPECT_FALSE(fe.DataToFile(0));
        EXPECT_FALSE(std::filesystem::exists(tmp / "nofolder"));
    }
    // A row source that fails ends a COMTRADE export with its message.
    TFileExport fe;
    src.Bind(fe);
    fe.FOnExportRow = [](TFileExport*, int32_t, int8_t, const TExportChnSet&, uint32_t&, int64_t&,
                         std::vector<double>&) { throw std::runtime_error("row gone"); };
    fe.SetExportForm(expComtrade);
    fe.FFileName = tmp / "bad.DAT";
    EXPECT_FALSE(fe.DataToFile(0));
    EXPECT_EQ(fe.FErrMsg, "row gone");
    // The text table raises.
    fe.SetExportForm(expCSV);
    EXPECT_THROW(fe.DataToFile(0), std::runtime_error);
}

TEST(FileExport, TextTableLines)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1), Scale("u 2", "V", 0, 400, valule, phL2),
                  Scale("x;y", "", 0, 1, valunknown, phNone), Scale("q\"1", "", 0, 1, valunknown, phNone)};
    src.TS = {CT0Export, (CSoc - 3 * 3600 - 4 * 60 - 5) * 1'000'000'000LL + 7, CT0Export + 250'000'000};
    src.Rows = {{230.5, -1.25, 0, 1e20}, {0.1, 2, 3, 4}, {1, 2, 3, 123456.789}};
    TFileExport fe;
    src.Bind(fe);
    fe.SetExportForm(expExcel);
    fe.SetDeciSepa(',');
    fe.FFileName = tmp / "table.DAT";
    ASSERT_TRUE(fe.DataToFile(0));
    const std::vector<std::string> expected = {
        "ID;Time;NS;u1;\"u 2\";\"x;y\";\"q\"\"1\"",
        "0;2024-01-02 03:04:05;0;230,5;-1,25;0;1E20",
        "1;2024-01-02 00:00:00;7;0,1;2;3;4",
        "2;2024-01-02 03:04:05;250000000;1;2;3;123456,789",
    };
    std::string want;
    for (const auto& l : expected) want += l + "\r\n";
    EXPECT_EQ(Slurp(tmp / "table.CSV"), want);
    EXPECT_EQ(fe.FTSMax, src.TS.back());

    // Appending adds the lines after the existing ones.
    fe.FAppendMode = true;
    ASSERT_TRUE(fe.DataToFile(0));
    EXPECT_EQ(Slurp(tmp / "table.CSV"), want + want);
}

// The values of a row as the class library's general float text: no "-0", NaN and infinities
// as words, exponents without "+" and leading zeros.
TEST(FileExport, TextTableNumberTexts)
{
    TempDir tmp;
    TSource src;
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) src.Scales.push_back(Scale(n, "V", 0, 1, valule, phL1));
    src.TS = {CT0Export};
    src.Rows = {{-0.0, NAN, -INFINITY, 5e-324, 1e-7, 1e15, 100000000000000.5, 0.1 + 0.2}};
    TFileExport fe;
    src.Bind(fe);
    fe.SetExportForm(expCSV);
    fe.SetDeciSepa(',');
    fe.FFileName = tmp / "num.DAT";
    ASSERT_TRUE(fe.DataToFile(0));
    EXPECT_EQ(Slurp(tmp / "num.CSV"), "ID;Time;NS;a;b;c;d;e;f;g;h\r\n"
                                      "0;2024-01-02 03:04:05;0;0;NAN;-INF;4,94065645841247E-324;1E-7;1E15;"
                                      "100000000000000;0,3\r\n");
}

// With "," between columns every row has the header's fields, the time between date and
// nanoseconds too, and a row at midnight has its time as the others do.
TEST(FileExport, TextTableWithACommaBetweenColumns)
{
    TempDir tmp;
    TSource src;
    src.Scales = {Scale("u1", "V", 0, 400, valule, phL1), Scale("u2", "V", 0, 400, valule, phL2)};
    const int64_t midnight = (CSoc - 3 * 3600 - 4 * 60 - 5) * 1'000'000'000LL;
    src.TS = {midnight, midnight + 5, CT0Export + 250'000'000};
    src.Rows = {{1.5, 2}, {3, 4.25}, {5, 6}};
    TFileExport fe;
    src.Bind(fe);
    fe.SetExportForm(expCSV);
    fe.SetDeciSepa('.');
    fe.FCSVSepa = ',';
    fe.FFileName = tmp / "comma.DAT";
    ASSERT_TRUE(fe.DataToFile(0));
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(Slurp(tmp / "comma.CSV"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        rows.push_back(StdFields(l));
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ID", "Time", "NS", "u1", "u2"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "2024-01-02 00:00:00", "0", "1.5", "2"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "2024-01-02 00:00:00", "5", "3", "4.25"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"2", "2024-01-02 03:04:05", "250000000", "5", "6"}));
}

TEST(FileExport, EventListAndTexts)
{
    TempDir tmp;
    TFileExport fe;
    EXPECT_EQ(fe.ConvertTS(CT0Export), "2024-01-02 03:04:05;0");
    EXPECT_EQ(fe.ConvertTS((CSoc - 11045) * 1'000'000'000LL + 7), "2024-01-02 00:00:00;7");
    EXPECT_EQ(TFileExport::CorrSectName("[abc]"), "abc");
    EXPECT_EQ(TFileExport::CorrSectName("x"), "");

    fe.FFileName = tmp / "events.CSV";
    fe.FPQDIF_ITICLst = {{CT0Export, CT0Export + 1'500'000'000LL, "Dip", 180.5f, 230, true},
                         {CT0Export + 10'000'000'000LL, CT0Export + 10'000'000'000LL, "Swell", 260, 230, false}};
    fe.EventToFile();
    EXPECT_EQ(Slurp(tmp / "events.CSV"),
              "ID;Time;TSUTC;StopDT;StopTSUTC;EvSym;EvVal;UC;RecAB\r\n"
              "1;2024-01-02 03:04:05;0;2024-01-02 03:04:06;500000000;Dip;180.5;230\r\n"
              "2;2024-01-02 03:04:15;0;2024-01-02 03:04:15;0;Swell;260;230\r\n");
    EXPECT_EQ(fe.FTSMax, CT0Export + 10'000'000'000LL);
}

TEST(FileExport, ConverterParameterFile)
{
    TempDir tmp;
    TFileExport fe;
    fe.SetPQDIFIniNam(tmp / "conv.ini");
    EXPECT_EQ(fe.GetPQDIFINiNam(), tmp / "conv.ini");
    fe.WriteRecABInfo(2, TStringList{"UV1", "Phase L2"}, "RECB", "2024-01-02 03:04:05", 140, 92.5f, trKS12_IM);
    fe.FStatID = "a_";
    fe.FDS.Basic.FUCLL = 400;
    fe.FDS.Basic.FLtrSys = ls3Ltr;
    fe.FDS.Basic.UPri = {20000, 20000, 20000, 20000};
    fe.FDS.Basic.USek = {100, 100, 100, 100};
    fe.FDS.Basic.IPri = {600, 600, 600, 600};
    fe.FDS.Basic.ISek = {5, 5, 5, 5};
    ASSERT_TRUE(fe.WriteParameter("/out/rec.pqd", "/out/rec.pof", EncodeDateTime(2024, 1, 2, 3, 4, 5, 0),
                                  EncodeDateTime(2024, 1, 2, 4, 0, 0, 0)));
    TMvIniFile ini(tmp / "conv.ini");
    EXPECT_FALSE(ini.ReadString("MAIN", "UPDATE", "").empty());
    EXPECT_EQ(ini.ReadString("RECB", "date2", ""), "2024-01-02 03:04:05");
    EXPECT_EQ(ini.ReadString("RECB", "trigger2", ""), "UV1;\"Phase L2\"");
    EXPECT_EQ(ini.ReadInteger("RECB", "duration2", 0), 140);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("RECB", "depth2", 0), 92.5);
    EXPECT_EQ(ini.ReadString("RECB", "kelvano2", ""), "2");
    EXPECT_EQ(ini.ReadString("PARAMETERS", "StartDT", ""), "2024-01-02 03:04:05");
    EXPECT_EQ(ini.ReadString("PARAMETERS", "PQDFileName", ""), "/out/rec.pqd");
    EXPECT_EQ(ini.ReadString("PARAMETERS", "POFFileName", ""), "/out/rec.pof");
    EXPECT_EQ(ini.ReadString("PARAMETERS", "CSVSepa", ""), ";");
    EXPECT_EQ(ini.ReadString("PARAMETERS", "DropCSV", ""), "1");
    EXPECT_EQ(ini.ReadString("DeviceInfo", "Station", ""), "a_");
    EXPECT_EQ(ini.ReadString("DeviceInfo", "UC", ""), "400");
    EXPECT_EQ(ini.ReadString("DeviceInfo", "VoltageTransformer_1", ""), "200");
    EXPECT_EQ(ini.ReadString("DeviceInfo", "CurrentTransformer_4", ""), "120");

    // Without a device setup the transformers are 1, as in the COMTRADE export.
    TFileExport bare;
    bare.SetPQDIFIniNam(tmp / "bare.ini");
    ASSERT_TRUE(bare.WriteParameter("/out/b.pqd", "/out/b.pof", EncodeDateTime(2024, 1, 2, 3, 4, 5, 0),
                                    EncodeDateTime(2024, 1, 2, 4, 0, 0, 0)));
    TMvIniFile b(tmp / "bare.ini");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(b.ReadString("DeviceInfo", "VoltageTransformer_" + std::to_string(n), ""), "1") << n;
        EXPECT_EQ(b.ReadString("DeviceInfo", "CurrentTransformer_" + std::to_string(n), ""), "1") << n;
    }

    // The converter reads every number of the file in the one format the file names, for a German
    // user too.
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TFileExport de;
    de.SetPQDIFIniNam(tmp / "de.ini");
    de.WriteRecABInfo(1, TStringList{"UV1"}, "RECB", "2024-01-02 03:04:05", 140, 92.5f, trKS12_IM);
    ASSERT_TRUE(de.WriteParameter("/out/d.pqd", "/out/d.pof", EncodeDateTime(2024, 1, 2, 3, 4, 5, 0),
                                  EncodeDateTime(2024, 1, 2, 4, 0, 0, 0)));
    TMvIniFile d(tmp / "de.ini");
    EXPECT_EQ(d.ReadString("PARAMETERS", "DecimalSepa", ""), ".");
    EXPECT_EQ(d.ReadString("RECB", "depth1", ""), "92.5");
    EXPECT_DOUBLE_EQ(d.ReadFloat("RECB", "depth1", 0), 92.5);
}

TEST(FileExport, ConverterStartedFromAnArgumentList)
{
    TempDir tmp;
    TFileExport fe;
    // A parameter file name a shell would act on reaches the converter as one argument.
    const std::string iniName = tmp / "a b $(touch gotcha) \"q\".ini";
    fe.SetPQDIFIniNam(iniName);

    uint32_t code = 7;
    fe.FPQDIFExe = tmp / "missing-converter";
    EXPECT_NE(fe.StartPQDIFConverter(code), "");
    EXPECT_EQ(code, 0u);
    EXPECT_NE(fe.FErrMsg.find("missing-converter"), std::string::npos);

    fe.FPQDIFExe = "relative/PQDIFConverter";
    EXPECT_NE(fe.StartPQDIFConverter(code), "");
    EXPECT_EQ(code, 0u);

    const std::string exe = tmp / "conv.sh";
    WriteFile(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (tmp / "args.txt") +
                       "\"\nexit 3\n");
    ::chmod(exe.c_str(), 0700);
    fe.FPQDIFExe = exe;
    EXPECT_EQ(fe.StartPQDIFConverter(code), "");
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(Slurp(tmp / "args.txt"), "export\n" + iniName + "\n");
    EXPECT_EQ(fe.FPQDIFParam, "export \"" + iniName + "\"");
    EXPECT_FALSE(std::filesystem::exists("gotcha"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "gotcha"));

    // Without a path of its own the exporter takes the one of the program's settings.
    const std::string savedIni = FGlobal.MorvaneIni;
    FGlobal.MorvaneIni = tmp / "Morvane.INI";
    WriteFile(FGlobal.MorvaneIni, "[PROGRAM]\r\nPQDIFConverter=" + exe + "\r\n");
    TFileExport fromSettings;
    fromSettings.SetPQDIFIniNam(tmp / "b.ini");
    EXPECT_EQ(fromSettings.StartPQDIFConverter(code), "");
    FGlobal.MorvaneIni = savedIni;
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(fromSettings.FPQDIFExe, exe);
    EXPECT_EQ(Slurp(tmp / "args.txt"), "export\n" + (tmp / "b.ini") + "\n");
}

TEST(FileExport, ExportFileNamesStayInTheFolder)
{
    TempDir tmp;
    TFileExport fe;
    const TDateTime dt = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
    ASSERT_TRUE(fe.SetExportFileName(tmp.s(), "a_nord", "OSCI", dt, fiDAT, -1, 0, true));
    EXPECT_EQ(fe.FFileName, tmp / "20240102_030405_006_a_nord_OSCI.DAT");
    for (const char* station : {"../x", "a/b", "a\\b", "a\x01", "c:x"}) {
        SCOPED_TRACE(station);
        EXPECT_FALSE(fe.SetExportFileName(tmp.s(), station, "OSCI", dt, fiDAT, -1, 2, true));
        EXPECT_EQ(fe.FFileName, "");
        EXPECT_FALSE(fe.FErrMsg.empty());
        EXPECT_FALSE(fe.DataToFile(0));
    }
    // A point in a station name is no extension.
    ASSERT_TRUE(fe.SetExportFileName(tmp.s(), "St.Georg", "OSCI", dt, fiDAT, -1, 2, false));
    EXPECT_EQ(fe.FFileName, tmp / "St.Georg_OSCI_20240102_030405.DAT");
}

} // namespace

namespace {
int GExportGo = -1, GExportAt = -1;
int GExportReadings = 0;
} // namespace

// A re-trigger record appended while a second live process replaces the record, coming just after the
// append has completed the folder's sets and read the first of the record's files, its own second
// rename slow (a network drive): the append holds the record from its reading to its commit, so the
// second writer waits for it and then puts its whole record in; the append reads one whole record,
// never the old configuration beside the new data, and the set it writes is whole too.
TEST(FileExport, ComtradeAppendBesideASecondWriterReadsOneWholeRecord)
{
    TempDir tmp;
    TSource base, other, next;
    base.Scales = other.Scales = next.Scales = {Scale("u1", "V", 0, 400, valule, phL1)};
    for (int i = 0; i < 3; ++i) {
        base.TS.push_back(CT0Export + i * 10'000'000LL);
        base.Rows.push_back({230});
    }
    for (int i = 0; i < 5; ++i) {
        other.TS.push_back(CT0Export + 100'000'000'000LL + i * 10'000'000LL);
        other.Rows.push_back({240});
    }
    for (int i = 0; i < 2; ++i) {
        next.TS.push_back(CT0Export + 200'000'000'000LL + i * 10'000'000LL);
        next.Rows.push_back({250});
    }
    const auto exporter = [&](TFileExport& fe) {
        fe.SetExportForm(expComtrade);
        fe.FSampleRate = 100;
        fe.FFileName = tmp / "seq.DAT";
    };
    TFileExport fe;
    exporter(fe);
    base.Bind(fe);
    fe.FTSTrig = CT0Export;
    ASSERT_TRUE(fe.DataToFile(0)) << fe.FErrMsg;
    const int64_t baseStart = ReadStdComtrade(tmp / "seq").StartUs;
    // the second writer waits for a byte on `go`, and tells on `at` when it is at its second rename
    int go[2], at[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(at), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(go[1]);
        close(at[0]);
        GExportGo = at[1];
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(2);
        mv_newfile_detail::gBeforeRename = [](const char*, const char* to) {
            static int renames = 0;
            if (!*to || ++renames != 2) return;
            (void)!write(GExportGo, "r", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        };
        TFileExport second;
        exporter(second);
        other.Bind(second);
        second.FTSTrig = other.TS[0];
        _exit(second.DataToFile(0) ? 0 : 1);
    }
    close(go[0]);
    close(at[1]);
    GExportGo = go[1];
    GExportAt = at[0];
    GExportReadings = 0;
    // the append's first reading completes the folder's sets; after its second (the record's first
    // file read) the second writer starts and is let reach its second rename
    mv_newfile_detail::gAfterSetRead = [](const char*) {
        if (++GExportReadings != 2) return;
        (void)!write(GExportGo, "g", 1);
        // (the second writer waits for the append's hold: it reaches its renames only after it)
        pollfd pf{GExportAt, POLLIN, 0};
        char c = 0;
        if (poll(&pf, 1, 300) == 1) (void)!read(GExportAt, &c, 1);
    };
    next.Bind(fe);
    fe.FTSTrig = next.TS[0];
    const bool ok = fe.DataToFile(500);
    mv_newfile_detail::gAfterSetRead = nullptr;
    close(go[1]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    close(at[0]);
    ASSERT_TRUE(ok) << fe.FErrMsg;
    EXPECT_GE(GExportReadings, 2);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the second writer failed";
    // the append's set went in after the second writer's: the old record continued, or the second
    // writer's, whole
    const TStdRecord r = ReadStdComtrade(tmp / "seq");
    if (r.StartUs == baseStart) {
        ASSERT_EQ(r.Rows.size(), 5u) << "the old record's start beside the second writer's lines";
        EXPECT_EQ(r.Rows[3].T, 200'000'000);
    } else if (r.Rows.size() == 5u) {
        // the second writer's record put in whole after the append
        EXPECT_EQ(r.StartUs, baseStart + 100'000'000);
        EXPECT_EQ(r.Rows[4].T, 40'000);
    } else {
        EXPECT_EQ(r.StartUs, baseStart + 100'000'000);
        ASSERT_EQ(r.Rows.size(), 7u);
        EXPECT_EQ(r.Rows[5].T, 100'000'000);
    }
}
