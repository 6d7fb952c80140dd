// Nova record and event files of the test writer imported into live MariaDB and PostgreSQL
// databases made by the system-table maintenance, and read back: every class in both record
// versions and both time settings, value for value; harmonic rows of exceeding records; a second
// import adding nothing, a longer file resuming behind the last row; the events of every kind in
// the station's table and the table of all events; the configuration row with its texts.
#include "support/LiveImportFixture.h"
#include "MvProgramLogForTest.h"
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOut.h"
#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <QDateTime>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr uint32_t CT0 = 1700000000;

std::vector<tmStamp_t> Stamps(size_t n, uint32_t step, bool dst, uint32_t first = CT0)
{
    std::vector<tmStamp_t> v;
    for (size_t j = 0; j < n; ++j)
        v.push_back({first + uint32_t(j) * step, uint32_t(j % 10) * 1000000u | (dst ? CDSTMask : 0u)});
    return v;
}

// Station texts as users type them, letters beyond ASCII included.
TRecFileLayout L()
{
    TRecFileLayout s;
    s.Station = "Zähler Süd";
    return s;
}

uint32_t FloatBits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string LocalText(int64_t loc)
{
    return QDateTime::fromSecsSinceEpoch(loc / CNanoPerSec, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

std::string DTText(const QVariant& v)
{
    QDateTime d = v.toDateTime();
    return d.toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

// A record's stamp as the texts on left-out records name it: UTC to the millisecond.
std::string LeftText(const tmStamp_t& t, const time_tz_t& tz)
{
    const int64_t utc = TMvTimeProgs::TSFromFile(t, tz).TSUTC;
    return QDateTime::fromMSecsSinceEpoch(utc / 1000000, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
}

// The program log in a folder of the test's own, read back whole.
class TImportLog {
public:
    explicit TImportLog(const std::string& dir)
    {
        test::EndProgramLogForTest();
        std::filesystem::create_directories(dir);
        FSubDir[sdLog] = dir + "/";
        FGlobal.AppNam = "importlog";
        FGlobal.LogFile = true;
    }
    ~TImportLog()
    {
        test::EndProgramLogForTest();
        FSubDir[sdLog] = FDir;
        FGlobal.AppNam = FApp;
        FGlobal.LogFile = FOn;
    }
    TImportLog(const TImportLog&) = delete;
    TImportLog& operator=(const TImportLog&) = delete;
    std::string Text() const
    {
        FlushProgramLog();
        std::ifstream in(FlogInfo.LogName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string FDir = FSubDir[sdLog], FApp = FGlobal.AppNam;
    bool FOn = FGlobal.LogFile;
};

class LiveRecFileImport : public TLiveImportTest {
protected:
    using TLiveImportTest::Import;
    TNovaImportResult Import(const std::string& fn, const TNovaImport& imp, TDALoader* bulk = nullptr)
    {
        TNovaImportResult r;
        EXPECT_TRUE(Import(*FQry, fn, imp, r, bulk)) << r.Res.Text;
        return r;
    }

    // Reads an interval or oscillogram table back and compares it with the file's records.
    // `exact`: single-precision values compared bit for bit.
    void CheckTable(const std::string& tbl, TDataClass cls, const std::vector<TDp>& dps,
                    const std::vector<tmStamp_t>& stamps, const time_tz_t& tz, size_t firstRec, uint32_t firstID,
                    const TDpValueFn& value = DpValue, bool exact = false)
    {
        const bool osc = IsOscClass(cls);
        const auto rows = FConn->Rows("SELECT * FROM " + tbl + " ORDER BY ID");
        ASSERT_EQ(rows.size(), stamps.size() - firstRec) << FConn->LastError;
        // the columns as the converter lays them out
        std::vector<std::pair<size_t, TMvValTyp>> cols;  // data point index, type
        for (size_t k = osc ? (cls == mv_RecB_1 ? 1 : 0) : 1; k < dps.size(); ++k) {
            TMessRec m;
            TMvValTyp t = LiveNova()->GetMessRec(dps[k].ID, m) ? m.ValTyp : vtUnknown;
            if (osc) t = vtFloat32;
            else if (k == 1) t = vtBit32;
            if (t == vtExtreme) cols.emplace_back(k, vtTmStamp);
            if (t == vtFloat32 || t == vtFloat64 || t == vtBit32 || t == vtInt32 || t == vtExtreme)
                cols.emplace_back(k, t);
        }
        const size_t head = osc ? 4 : 3;
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t j = firstRec + i;
            const auto& row = rows[i];
            SCOPED_TRACE(fmt::format("{} row {}", tbl, j));
            ASSERT_EQ(row.size(), head + cols.size());
            EXPECT_EQ(row[0].toUInt(), firstID + i);
            if (!osc) {
                const TMvTimeStamp ts = TMvTimeProgs::TSFromFile(stamps[j], tz);
                EXPECT_EQ(row[2].toLongLong(), int64_t(ts.TSUTC));
                EXPECT_EQ(DTText(row[1]), LocalText(ts.TSLoc));
            }
            for (size_t c = 0; c < cols.size(); ++c) {
                const auto [k, t] = cols[c];
                const QVariant& v = row[head + c];
                if (t == vtBit32) { EXPECT_EQ(v.toUInt(), uint32_t(j)) << c; }
                else if (t == vtTmStamp) { EXPECT_FALSE(v.isNull()) << c; }
                else if (t == vtFloat64) { EXPECT_DOUBLE_EQ(v.toDouble(), double(value(k, j))) << c; }
                else if (exact && t == vtFloat32) { EXPECT_EQ(FloatBits(v.toFloat()), FloatBits(value(k, j))) << c; }
                else EXPECT_FLOAT_EQ(v.toFloat(), value(k, j)) << c;
            }
        }
    }
};

}  // namespace

TEST_P(LiveRecFileImport, EveryClassBothVersionsBothTimeSettingsReadBackValueForValue)
{
    static const std::map<TDataClass, std::string> tags = {
        {mv_s02_1, "10T"}, {mv_1s_1, "1s"}, {mv_3s_1, "150T"}, {mv_ns_1, "Ns"},  {mv_10s_1, "10s"},
        {mv_10m_1, "10min"}, {mv_nm_1, "Mmin"}, {mv_2h_1, "2h"}, {mv_RecA_1, "osc"}, {mv_RecB_1, "hp"}};
    for (TDataClass cls : NovaFileClasses())
        for (uint8_t ver : {uint8_t(1), uint8_t(2)})
            for (int local : {0, 1}) {
                SCOPED_TRACE(fmt::format("{} version {} {}", EnumName(cls), ver, local ? "local" : "UTC"));
                TRecFileLayout s = L();
                s.UsrTag = tags.at(cls);
                s.CtxVer = ver;
                s.Tz = local ? time_tz_t{2, 0} : time_tz_t{0, 0};
                s.Typ = cls == mv_RecA_1 ? 3 : cls == mv_RecB_1 ? 4 : 1;
                s.SampleRate = IsOscClass(cls) ? 1000 : 0;
                s.CtxStart = {CT0, 0};
                std::vector<TDp> dps = NovaDataPoints(cls, ver);
                if (cls == mv_RecB_1) dps.insert(dps.begin(), TDp{CIdSubSec, 4, "SUBSEC"});
                const auto stamps = Stamps(25, 600, local == 1);
                const std::string fn = Dir.Path(fmt::format("{}-{}-{}.rec", s.UsrTag, ver, local));
                WriteFile(fn, WriteIntervalFile(s, dps, stamps));
                const std::string stat = fmt::format("st{}{}", ver, local);
                const TNovaImportResult r = Import(fn, Imp(stat));
                EXPECT_EQ(r.Rows, 25);
                CheckTable(NovaTblName(stat, cls, 1), cls, dps, stamps, s.Tz, 0, 1);
                if (cls == mv_RecB_1) {
                    // samples 10 ms apart by their counts, from the file's start
                    const auto t = FConn->Rows("SELECT TSUTC FROM " + r.Table + " ORDER BY ID");
                    ASSERT_EQ(t.size(), 25u);
                    EXPECT_EQ(t[0][0].toLongLong(), int64_t(CT0) * CNanoPerSec);
                    EXPECT_EQ(t[24][0].toLongLong(), int64_t(CT0) * CNanoPerSec + 240000000);
                } else if (cls == mv_RecA_1) {
                    const auto t = FConn->Rows("SELECT TSUTC,RecID FROM " + r.Table + " ORDER BY ID");
                    ASSERT_EQ(t.size(), 25u);
                    EXPECT_EQ(t[24][0].toLongLong(), int64_t(CT0) * CNanoPerSec + 24000000);
                    EXPECT_EQ(t[24][1].toInt(), 1);
                }
            }
}

TEST_P(LiveRecFileImport, SecondImportAddsNothingLongerFileResumes)
{
    TRecFileLayout s = L();
    s.Tz = {2, 0};
    const auto dps = NovaDataPoints(mv_10m_1, 2);
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(s, dps, Stamps(25, 600, false)));
    const std::string tbl = NovaTblName("resume", mv_10m_1, 1);
    EXPECT_EQ(Import(fn, Imp("resume")).Rows, 25);
    const TNovaImportResult again = Import(fn, Imp("resume"));
    EXPECT_EQ(again.Rows, 0);
    EXPECT_EQ(again.Skipped, 25);
    EXPECT_EQ(Count(tbl), "25");
    // the device wrote on: the same records and 15 more
    const auto longer = Stamps(40, 600, false);
    WriteFile(fn, WriteIntervalFile(s, dps, longer));
    const TNovaImportResult r = Import(fn, Imp("resume"));
    EXPECT_EQ(r.Rows, 15);
    EXPECT_EQ(r.Skipped, 25);
    CheckTable(tbl, mv_10m_1, dps, longer, s.Tz, 0, 1);

    // through the bulk loader: the same rows, and again nothing twice
    FGlobal.UniLoad = true;
    TSQLConn conn("import_bulk");
    ASSERT_TRUE(conn.Open(SQLParams(GetParam().server(), GetParam().provider))) << conn.LastError();
    TSQLBulkLoader bulk(conn);
    const auto many = Stamps(300, 600, true);
    WriteFile(fn, WriteIntervalFile(s, dps, many));
    EXPECT_EQ(Import(fn, Imp("bulk"), &bulk).Rows, 300);
    EXPECT_EQ(Import(fn, Imp("bulk"), &bulk).Rows, 0);
    CheckTable(NovaTblName("bulk", mv_10m_1, 1), mv_10m_1, dps, many, s.Tz, 0, 1);
    // a few rows stay in memory and go through the loader from there
    WriteFile(fn, WriteIntervalFile(s, dps, Stamps(303, 600, true)));
    const TNovaImportResult few = Import(fn, Imp("bulk"), &bulk);
    EXPECT_EQ(few.Rows, 3);
    EXPECT_FALSE(few.DirStr.empty());
    EXPECT_EQ(Count(NovaTblName("bulk", mv_10m_1, 1)), "303");
    FGlobal.UniLoad = false;

    // oscillograms: a recording once
    TRecFileLayout o = L();
    o.UsrTag = "osc";
    o.Typ = 3;
    o.SampleRate = 1000;
    o.CtxStart = {CT0 + 50, 0};
    const std::string ofn = Dir.Path("osc.rec");
    WriteFile(ofn, WriteIntervalFile(o, NovaDataPoints(mv_RecA_1, 1), Stamps(100, 1, false)));
    EXPECT_EQ(Import(ofn, Imp("resume")).Rows, 100);
    const TNovaImportResult oscAgain = Import(ofn, Imp("resume"));
    EXPECT_EQ(oscAgain.Rows, 0);
    EXPECT_EQ(oscAgain.Skipped, 100);
    // named by its first stored sample
    const int64_t firstNs = std::stoll(FConn->Value("SELECT MIN(TSUTC) FROM " + NovaTblName("resume", mv_RecA_1, 1)));
    EXPECT_EQ(oscAgain.Res.Text,
              fmt::format("{}: the recording of {} UTC is already stored (100 sample(s))", ofn,
                          QDateTime::fromMSecsSinceEpoch(firstNs / 1000000, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString()));
    o.CtxStart = {CT0 + 90, 0};
    WriteFile(ofn, WriteIntervalFile(o, NovaDataPoints(mv_RecA_1, 1), Stamps(100, 1, false)));
    EXPECT_EQ(Import(ofn, Imp("resume")).Rows, 100);
    const auto rec = FConn->Rows("SELECT MIN(ID),MAX(ID),MAX(RecID) FROM " + NovaTblName("resume", mv_RecA_1, 1));
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0][0].toInt(), 1);
    EXPECT_EQ(rec[0][1].toInt(), 200);
    EXPECT_EQ(rec[0][2].toInt(), 2);
}

// An interval file cut inside a record, then a newer file, then the whole first file: its records
// from the cut to the newer file's rows are older than the newest stored row and stay out, and the
// import says how many and which, instead of nothing. A file whose records are all stored says
// nothing of the kind.
TEST_P(LiveRecFileImport, RecordsOlderThanTheNewestRowAndNotStoredAreNamed)
{
    const TRecFileLayout s = L();
    const auto dps = NovaDataPoints(mv_10m_1, 1);
    const auto all = Stamps(80, 600, false);
    const std::vector<tmStamp_t> first(all.begin(), all.begin() + 60), newer(all.begin() + 60, all.end());
    const TBytes whole = WriteIntervalFile(s, dps, first);
    const size_t rec = WriteIntervalFile(s, dps, {all.begin(), all.begin() + 31}).size() -
                       WriteIntervalFile(s, dps, {all.begin(), all.begin() + 30}).size();
    ASSERT_GT(rec, 2u);
    const size_t head = whole.size() - 60 * rec;
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    const std::string fn2 = Dir.Path("10min-12345678-1700036000-0.rec");
    WriteFile(fn, TBytes(whole.begin(), whole.begin() + std::ptrdiff_t(head + 30 * rec + rec / 2)));
    const TNovaImportResult cut = Import(fn, Imp("gap"));
    EXPECT_EQ(cut.Rows, 30);
    EXPECT_NE(cut.Res.Text.find("file cut short"), std::string::npos) << cut.Res.Text;
    WriteFile(fn2, WriteIntervalFile(s, dps, newer));
    EXPECT_EQ(Import(fn2, Imp("gap")).Rows, 20);
    WriteFile(fn, whole);
    const TImportLog log(Dir.Path("log"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const TNovaImportResult r = Import(fn, Imp("gap"));
        EXPECT_EQ(r.Rows, 0);
        EXPECT_EQ(r.Skipped, 60);
        EXPECT_EQ(r.PassedNotStored, 30);
        const std::string said = fmt::format("{}: 30 record(s) not imported (from {} to {} UTC): older than the newest row "
                                             "stored before this import ({} UTC)",
                                             fn, LeftText(all[30], s.Tz), LeftText(all[59], s.Tz), LeftText(all[79], s.Tz));
        EXPECT_NE(r.Res.Text.find(said), std::string::npos) << r.Res.Text;
        EXPECT_NE(log.Text().find(said), std::string::npos) << log.Text();
    }
    EXPECT_EQ(Count(NovaTblName("gap", mv_10m_1, 1)), "50");
    const TNovaImportResult again = Import(fn2, Imp("gap"));
    EXPECT_EQ(again.Skipped, 20);
    EXPECT_EQ(again.PassedNotStored, 0);
    // nothing lost: the result says why nothing went in
    EXPECT_EQ(again.Res.Text, fmt::format("{}: 20 record(s) already stored (from {} to {} UTC)", fn2,
                                          LeftText(all[60], s.Tz), LeftText(all[79], s.Tz)));
}

// Every cause by which an interval file's records stay out is told, in the result and the log:
// how many, from when to when (UTC, to the millisecond) and why, on a new station and on one with
// rows: a device clock set back or a stamp given twice (records not newer than one before them in
// the file), stamps outside the valid range (2014, 2030), a record 5 ms after the newest stored row
// (taken as that one). Imported again, the file's own records are the newest rows: the cause
// stays the file's, no other file is named, and its stored records are not counted as left out.
TEST_P(LiveRecFileImport, EveryRecordLeftOutIsToldWithHowManyWhenAndWhy)
{
    const time_tz_t tz{2, 0};
    const auto dps = NovaDataPoints(mv_10m_1, 1);
    // the rows a station already holds: a day before, the last at CT0 - 600
    const std::vector<tmStamp_t> earlier = StampsEvery(CT0 - 6000, 10, 600);
    std::vector<tmStamp_t> setBack = StampsEvery(CT0, 60, 600);
    for (uint32_t j = 30; j < 35; ++j) setBack[j] = {CT0 + 600 * 25 + 60 * (j - 29), 0};
    setBack[34] = setBack[29];  // the same stamp twice
    std::vector<tmStamp_t> outOfRange = StampsEvery(CT0, 10, 600);
    outOfRange[4] = {1401580800, 0};  // 2014-06-01
    outOfRange[7] = {1893456000, 0};  // 2030-01-01
    std::vector<tmStamp_t> close = StampsEvery(CT0, 10, 600);
    close[0] = {CT0 - 600, 50000};  // 5 ms after the newest stored row
    const std::string validTo =
        QDateTime(QDate::currentDate().addDays(1), QTime(0, 0, 0, 999), Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
    const std::string setBackWhy =
        "not newer than a record before them in the file (the device's clock went back or gave a stamp twice)";
    struct {
        const char* Name;
        bool WithRows;
        const std::vector<tmStamp_t>& Stamps;
        size_t First, Last, Count;
        std::string Why;
    } cases[] = {
        {"set_back", false, setBack, 30, 34, 5, setBackWhy},
        {"set_back", true, setBack, 30, 34, 5, setBackWhy},
        {"out_of_range", false, outOfRange, 4, 7, 2,
         "time stamp outside the valid range from 2015-01-01 00:00:00.000 to " + validTo + " UTC"},
        {"out_of_range", true, outOfRange, 4, 7, 2,
         "time stamp outside the valid range from 2015-01-01 00:00:00.000 to " + validTo + " UTC"},
        {"close", true, close, 0, 0, 1, "not more than 10 ms after a stored row, taken as that record"},
    };
    const TImportLog log(Dir.Path("log"));
    for (const auto& c : cases) {
        const std::string stat = fmt::format("left{}{}", c.Name, c.WithRows ? "rows" : "new");
        SCOPED_TRACE(stat);
        TRecFileLayout s = L();
        s.Tz = tz;
        const std::string dir = Dir.Path(stat);
        std::filesystem::create_directories(dir);
        if (c.WithRows) {
            const std::string before = dir + "/10min-12345678-1699994000-0.rec";
            WriteFile(before, WriteIntervalFile(s, dps, earlier));
            ASSERT_EQ(Import(before, Imp(stat)).Rows, 10);
        }
        const std::string fn = dir + "/10min-12345678-1700000000-0.rec";
        WriteFile(fn, WriteIntervalFile(s, dps, c.Stamps));
        const std::string said = fmt::format("{}: {} record(s) not imported (from {} to {} UTC): {}", fn, c.Count,
                                             LeftText(c.Stamps[c.First], tz), LeftText(c.Stamps[c.Last], tz), c.Why);
        const int32_t rows = int32_t(c.Stamps.size() - c.Count);
        // imported again, the stored ones are named apart: no loss
        const std::string stored = fmt::format("; {}: {} record(s) already stored (from {} to {} UTC)", fn, rows,
                                               LeftText(c.Stamps[c.First == 0 ? 1 : 0], tz), LeftText(c.Stamps.back(), tz));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const TNovaImportResult r = Import(fn, Imp(stat));
            EXPECT_EQ(r.Rows, round == 0 ? rows : 0);
            EXPECT_EQ(r.Skipped, int32_t(round == 0 ? c.Count : c.Stamps.size()));
            EXPECT_EQ(r.Res.Text, round == 0 ? said : said + stored);
            const std::string logged = log.Text();
            EXPECT_NE(logged.find("Nova import: " + said + "\r\n"), std::string::npos) << logged;
        }
        EXPECT_EQ(Count(NovaTblName(stat, mv_10m_1, 1)), std::to_string(rows + (c.WithRows ? 10 : 0)));
    }
}

// The same for the events of an event file: events stamped outside the valid range (2014, 2030) and
// an event behind the resume point earlier than one before it (the device's clock went back) are
// told in the result and the log, on a new station and on one with events, each time the file
// is imported.
TEST_P(LiveRecFileImport, EveryEventLeftOutIsToldWithHowManyWhenAndWhy)
{
    TRecFileLayout s = L();
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    auto evt = [&](const std::vector<tmStamp_t>& stamps) {
        std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
        for (uint32_t i = 0; i < stamps.size(); ++i)
            frames.push_back({0x01040011, EvtU(0x01040011, stamps[i], i + 1, 255.5f + float(i), 1, 1)});
        return WriteEventFile(s, frames);
    };
    const std::vector<tmStamp_t> earlier = StampsEvery(CT0 - 600, 5, 60);
    std::vector<tmStamp_t> stamps = StampsEvery(CT0, 10, 60);
    stamps[3] = {1401580800, 0};  // 2014-06-01
    stamps[7] = {CT0 + 60, 0};    // after the event of CT0 + 360
    stamps[8] = {1893456000, 0};  // 2030-01-01
    const std::string validTo =
        QDateTime(QDate::currentDate().addDays(1), QTime(0, 0, 0, 999), Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
    const TImportLog log(Dir.Path("log"));
    for (const bool withRows : {false, true}) {
        const std::string stat = withRows ? "leftevtrows" : "leftevtnew";
        SCOPED_TRACE(stat);
        const std::string dir = Dir.Path(stat);
        std::filesystem::create_directories(dir);
        if (withRows) {
            WriteFile(dir + "/before.evt", evt(earlier));
            ASSERT_EQ(Import(dir + "/before.evt", Imp(stat)).Rows, 5);
        }
        const std::string fn = dir + "/events.evt";
        WriteFile(fn, evt(stamps));
        const std::string said =
            fmt::format("{}: 2 event(s) not imported (from {} to {} UTC): time stamp outside the valid range from "
                        "2015-01-01 00:00:00.000 to {} UTC; {}: 1 event(s) not imported (from {} to {} UTC): earlier "
                        "than an event before them in the file (the device's clock went back)",
                        fn, LeftText(stamps[3], s.Tz), LeftText(stamps[8], s.Tz), validTo, fn, LeftText(stamps[7], s.Tz),
                        LeftText(stamps[7], s.Tz));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            TNovaImportResult r;
            try {
                ImportNovaFile(*FQry, nullptr, fn, Imp(stat), r);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_EQ(r.Rows, round == 0 ? 7 : 0);
            // every event not imported counts, the stored ones (named apart) among them
            EXPECT_EQ(r.Skipped, round == 0 ? 3 : 10);
            const std::string stored = fmt::format("; {}: 7 event(s) already stored (from {} to {} UTC)", fn,
                                                   LeftText(stamps[0], s.Tz), LeftText(stamps[9], s.Tz));
            EXPECT_EQ(r.Res.Text, round == 0 ? said : said + stored);
            const std::string logged = log.Text();
            for (const std::string& part : {said.substr(0, said.find("; ")), said.substr(said.find("; ") + 2)})
                EXPECT_NE(logged.find("Nova import: " + part + "\r\n"), std::string::npos) << logged;
        }
        EXPECT_EQ(Count(NovaTblName(stat, mv_Evt_1, 1)), withRows ? "12" : "7");
    }
}

// Events and records not newer than the stored ones: each not stored is told with how many, from
// when to when and why, and never dropped for where it stands in the file (an event is its stamp
// and symbol: one at the newest stored stamp on another phase goes in, before or after the stored
// one); the stored ones are named apart, not as left out, also where the file lists them after
// newer ones.
TEST_P(LiveRecFileImport, NothingOlderThanTheStoredRowsIsLeftOutWithoutAWordAndStoredOnesAreNotLost)
{
    TRecFileLayout s = L();
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    struct TEv {
        uint32_t I;       // at CT0 + 60 * I
        uint8_t Ph = 1;   // L1, L2
    };
    auto evt = [&](const std::vector<TEv>& evs) {
        std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
        for (const TEv& e : evs)
            frames.push_back({0x01040011, EvtU(0x01040011, {CT0 + 60 * e.I, 0}, e.I, 255.5f, 1, e.Ph)});
        return WriteEventFile(s, frames);
    };
    auto run = [](uint32_t from, uint32_t to) {
        std::vector<TEv> v;
        for (uint32_t i = from; i <= to; ++i) v.push_back({i});
        return v;
    };
    auto cat = [](std::vector<TEv> a, const std::vector<TEv>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto at = [&](uint32_t i) { return LeftText({CT0 + 60 * i, 0}, s.Tz); };
    auto older = [&](const std::string& fn, int n, uint32_t from, uint32_t to, uint32_t high) {
        return fmt::format("{}: {} event(s) not imported (from {} to {} UTC): older than the newest event stored before "
                           "this import ({} UTC); only events newer than it are imported",
                           fn, n, at(from), at(to), at(high));
    };
    auto stored = [&](const std::string& fn, int n, uint32_t from, uint32_t to) {
        return fmt::format("{}: {} event(s) already stored (from {} to {} UTC)", fn, n, at(from), at(to));
    };
    struct {
        const char* Name;
        std::vector<TEv> Stored, File;
        int32_t Rows, Skipped;
        std::function<std::string(const std::string&)> Said;
    } cases[] = {
        {"older", run(10, 19), run(0, 9), 0, 10, [&](const std::string& fn) { return older(fn, 10, 0, 9, 19); }},
        {"overlapping", run(10, 19), run(5, 25), 6, 15,
         [&](const std::string& fn) { return older(fn, 5, 5, 9, 19) + "; " + stored(fn, 10, 10, 19); }},
        {"other_phase_first", run(10, 19), {{19, 2}, {19, 1}, {20}, {21}}, 3, 1,
         [&](const std::string& fn) { return stored(fn, 1, 19, 19); }},
        {"other_phase_after", run(10, 19), {{19, 1}, {19, 2}, {20}, {21}}, 3, 1,
         [&](const std::string& fn) { return stored(fn, 1, 19, 19); }},
        {"stored_after_newer", run(0, 19), cat(run(10, 19), run(0, 9)), 0, 20,
         [&](const std::string& fn) { return stored(fn, 20, 0, 19); }},
    };
    for (const auto& c : cases) {
        const std::string stat = std::string("evold") + c.Name;
        SCOPED_TRACE(stat);
        const std::string dir = Dir.Path(stat);
        std::filesystem::create_directories(dir);
        WriteFile(dir + "/before.evt", evt(c.Stored));
        ASSERT_EQ(Import(dir + "/before.evt", Imp(stat)).Rows, int32_t(c.Stored.size()));
        const std::string fn = dir + "/events.evt";
        WriteFile(fn, evt(c.File));
        const TNovaImportResult r = Import(fn, Imp(stat));
        EXPECT_EQ(r.Rows, c.Rows);
        EXPECT_EQ(r.Skipped, c.Skipped);
        EXPECT_EQ(r.Res.Text, c.Said(fn));
        EXPECT_EQ(Count(NovaTblName(stat, mv_Evt_1, 1)), std::to_string(c.Stored.size() + size_t(c.Rows)));
    }
    // both events at the newest stored stamp are there, one row each
    EXPECT_EQ(FConn->Value("SELECT COUNT(DISTINCT EvSym) FROM " + NovaTblName("evoldother_phase_first", mv_Evt_1, 1) +
                           " WHERE TSUTC=" + std::to_string(int64_t(CT0 + 60 * 19) * CNanoPerSec)),
              "2");

    // records: 0..19 stored, then a file with 10..19 followed by 0..9 (all stored)
    TRecFileLayout l = L();
    const auto dps = NovaDataPoints(mv_10m_1, 1);
    const auto all = StampsEvery(CT0, 20, 600);
    const std::string rfn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(rfn, WriteIntervalFile(l, dps, all));
    ASSERT_EQ(Import(rfn, Imp("recold")).Rows, 20);
    std::vector<tmStamp_t> again(all.begin() + 10, all.end());
    again.insert(again.end(), all.begin(), all.begin() + 10);
    WriteFile(rfn, WriteIntervalFile(l, dps, again));
    const TNovaImportResult r = Import(rfn, Imp("recold"));
    EXPECT_EQ(r.Rows, 0);
    EXPECT_EQ(r.Skipped, 20);
    EXPECT_EQ(r.Res.Text, fmt::format("{}: 20 record(s) already stored (from {} to {} UTC)", rfn, LeftText(all[0], l.Tz),
                                      LeftText(all[19], l.Tz)));
}

// The rows of a large file are loaded while they are converted: every row, value for value. A load
// the server refuses (a table of the station's name with too few columns) is raised once the
// conversion has stopped; the table keeps no row, and the connection serves the next import.
TEST_P(LiveRecFileImport, LargeFileLoadedWhileConvertedAndARefusedLoadLeavesNoRows)
{
    TRecFileLayout s = L();
    const auto dps = NovaDataPoints(mv_10m_1, 2);
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    const auto stamps = Stamps(3000, 600, true);  // beyond what is kept in memory
    WriteFile(fn, WriteIntervalFile(s, dps, stamps));
    FGlobal.UniLoad = true;
    TSQLConn conn("import_refused");
    ASSERT_TRUE(conn.Open(SQLParams(GetParam().server(), GetParam().provider))) << conn.LastError();
    TSQLBulkLoader bulk(conn);
    TQtQuery q(conn.Db());
    // MariaDB takes a local file's surplus values with a warning: the refusal is PostgreSQL's
    if (!Maria()) {
        const std::string bad = NovaTblName("narrow", mv_10m_1, 1);
        ASSERT_TRUE(FConn->Exec("CREATE TABLE " + bad + " (ID INTEGER, TIME TIMESTAMP, TSUTC BIGINT)"))
            << FConn->LastError;
        TNovaImportResult r;
        EXPECT_THROW(ImportNovaFile(q, &bulk, fn, Imp("narrow"), r), ESQLError);
        EXPECT_EQ(Count(bad), "0");
    }
    // the same connection, a station whose table is made by the import: every row, value for value
    TNovaImportResult good;
    EXPECT_TRUE(ImportNovaFile(q, &bulk, fn, Imp("wide"), good)) << good.Res.Text;
    EXPECT_EQ(good.Rows, 3000);
    EXPECT_TRUE(good.DirStr.empty());
    CheckTable(NovaTblName("wide", mv_10m_1, 1), mv_10m_1, dps, stamps, s.Tz, 0, 1);
    FGlobal.UniLoad = false;
}

// Single-precision values of every magnitude and sign, with all the digits a float can carry,
// read back bit for bit (PostgreSQL's REAL; MariaDB gives its FLOAT values back rounded to six
// digits, so there is nothing exact to read).
TEST_P(LiveRecFileImport, SinglesOfEveryMagnitudeReadBackBitForBit)
{
    if (Maria()) return;  // (nothing exact to read there: see above)
    TRecFileLayout s = L();
    const auto dps = NovaDataPoints(mv_10m_1, 2);
    std::vector<bool> single(dps.size());
    for (size_t k = 0; k < dps.size(); ++k) {
        TMessRec m;
        single[k] = dps[k].Size == 4 && LiveNova()->GetMessRec(dps[k].ID, m) && m.ValTyp == vtFloat32;
    }
    const TDpValueFn value = [&single](size_t k, size_t j) {
        if (!single[k]) return DpValue(k, j);
        uint32_t h = uint32_t(k * 2654435761u) ^ uint32_t(j * 40503u + 0x9E3779B9u);
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        // a normal number from 2^-100 to below 2^39 (under the 1e12 limit), either sign, any mantissa
        const uint32_t bits = (h & 0x80000000u) | ((27u + (h >> 7) % 139u) << 23) | (h & 0x7FFFFFu);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    const auto stamps = Stamps(40, 600, false);
    WriteFile(fn, WriteIntervalFile(s, dps, stamps, value));
    for (bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk loader" : "statements");
        const std::string stat = bulk ? "bits2" : "bits1";
        FGlobal.UniLoad = bulk;
        TSQLConn conn("import_bits");
        ASSERT_TRUE(conn.Open(SQLParams(GetParam().server(), GetParam().provider))) << conn.LastError();
        TSQLBulkLoader loader(conn);
        TQtQuery q(conn.Db());
        TNovaImportResult r;
        EXPECT_TRUE(ImportNovaFile(q, bulk ? &loader : nullptr, fn, Imp(stat), r)) << r.Res.Text;
        EXPECT_EQ(r.Rows, 40);
        CheckTable(NovaTblName(stat, mv_10m_1, 1), mv_10m_1, dps, stamps, s.Tz, 0, 1, value, true);
    }
    FGlobal.UniLoad = false;
}

TEST_P(LiveRecFileImport, HarmonicRowsOfExceedingRecords)
{
    for (bool ll : {false, true}) {
        SCOPED_TRACE(ll ? "three wires" : "four wires");
        TRecFileLayout s = L();
        s.Netz = ll ? 2 : 0;  // the device's 2: three wires
        size_t first = 0;
        const std::vector<TDp> dps = NovaPointsWithHarmonics(mv_10m_1, ll, first);
        // thresholds 0.5 + (order - 2); record 3 exceeds at the second voltage's order 11
        auto value = [&](size_t k, size_t j) -> float {
            if (k < first) return DpValue(k, j);
            const TDp& d = dps[k];
            const uint32_t vec = (d.ID >> 16) & 0xFF, ord = (d.ID >> 8) & 0xFF;
            if (vec >= 37) return ord == 1 ? (vec == 37 ? 50.0f : vec == 39 ? 10.0f : 10.5f) : float(ord) / 10;
            if (j == 3 && ord == 11 && vec == (ll ? 13u : 5u)) return 12.0f;
            return 0.25f;
        };
        const std::string stat = ll ? "hrm3" : "hrm4";
        const std::string fn = Dir.Path(stat + ".rec");
        WriteFile(fn, WriteIntervalFile(s, dps, Stamps(6, 600, false), value));
        const TNovaImportResult r = Import(fn, Imp(stat));
        EXPECT_EQ(r.Rows, 6);
        EXPECT_EQ(r.HrmRecords, 1);
        const auto rows = FConn->Rows("SELECT * FROM " + NovaTblName(stat, mv_RecC_1, 1) + " ORDER BY ID");
        // three voltages, I1 (50 A) and I3 (10.5 A); not I2 (10 A)
        ASSERT_EQ(rows.size(), 5u) << FConn->LastError;
        const std::vector<std::string> names =
            ll ? std::vector<std::string>{"U12H", "U23H", "U31H", "I1H", "I3H"}
               : std::vector<std::string>{"U1H", "U2H", "U3H", "I1H", "I3H"};
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0].toInt(), int(i) + 1);
            EXPECT_EQ(rows[i][2].toLongLong(), int64_t(CT0 + 1800) * CNanoPerSec + 300000000);
            EXPECT_EQ(rows[i][3].toInt(), 1);
            EXPECT_EQ(rows[i][4].toString().toStdString(), names[i]);
            EXPECT_EQ(rows[i][5].toString().toStdString(), ll ? "UHN_l23_H11" : "UHN_l2_H11");
        }
        EXPECT_FLOAT_EQ(rows[1][6 + 9].toFloat(), 12.0f);   // order 11 of the second voltage
        EXPECT_FLOAT_EQ(rows[0][6].toFloat(), 0.25f);       // order 2 of the first
        EXPECT_FLOAT_EQ(rows[3][6 + 3].toFloat(), 1.0f);    // I1 order 5: 0.5 A of 50 A in per cent
        EXPECT_NEAR(rows[4][6 + 48].toFloat(), 5.0f / 10.5f * 100, 1e-3);  // six digits a FLOAT
    }
}

TEST_P(LiveRecFileImport, EventsOfEveryKindAndWhereTheImportResumes)
{
    TRecFileLayout s = L();
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    auto t = [](uint32_t sec) { return tmStamp_t{CT0 + sec, 0}; };
    std::vector<TEvtFrameDesc> frames = {
        {CEvtCtxFrame, ContextBytes(s)},
        {0x01040011, EvtU(0x01040011, t(1), 1, 255.5f, 1, 1)},
        {0x01040013, EvtUn(0x01040013, t(2), 2, 4.5f, 5, 2, 2)},
        {0x01040015, EvtU(0x01040015, t(3), 3, 8.5f, 3, 3)},
        {0x01040017, EvtU(0x01040017, t(4), 4, 2.5f, 0, 0)},
        {0x01040019, EvtU(0x01040019, t(5), 5, 1.25f, 1, 1)},
        {0x0104001B, EvtU(0x0104001B, t(6), 6, 1.5f, 2, 2)},
        {0x0104001D, EvtF(0x0104001D, t(7), 7, 50.5f)},
        {0x0104001F, EvtUs(0x0104001F, t(8), 8, 1.75f, 183.5f, 3, 3)},
        {0x01040021, EvtStart(0x01040021, t(9), 9, 200.0f, 1, 1)},
        {0x01040023, EvtStop(0x01040023, t(10), 10, 150.25f, 1, 0.5f, 1)},
        {0x01040025, EvtStart(0x01040025, t(11), 11, 260.0f, 2, 2)},
        {0x01040027, EvtStop(0x01040027, t(12), 12, 265.0f, 2, 1.5f, 2)},
        {0x01040029, EvtStart(0x01040029, t(13), 13, 10.0f, 5, 5)},
        {0x0104002B, EvtStop(0x0104002B, t(14), 14, 2.0f, 5, 12.0f, 5)},  // from 7 s before the record
        {0x0104002F, EvtRvc(0x0104002F, t(15), 15, 10.0f, 2.0f, 3.0f, 0.5f, 1, 1)},
        {0x01040033, EvtRvc(0x01040033, t(16), 16, 10.0f, 2.0f, 3.0f, 0.5f, 1, 1)},
        {0x01040037, EvtTmp(0x01040037, t(17), 1, 0)},
        {0x01040039, EvtTmp(0x01040039, t(18), 2, 1)},
    };
    const std::string fn = Dir.Path("events.evt");
    WriteFile(fn, WriteEventFile(s, frames));
    TNovaImport imp = Imp("evt7");
    imp.RecLst = {int64_t(CT0 + 9) * CNanoPerSec};  // near the dip's start
    const TNovaImportResult r = Import(fn, imp);
    EXPECT_EQ(r.Rows, 18);
    EXPECT_EQ(r.AllRows, 13);  // the voltage and unbalance groups, frequency, dips to RVCs; no starts, RCM, TMP
    EXPECT_TRUE(r.EvtReas.starts_with("ViaTime_0:")) << r.EvtReas;
    const std::string tbl = NovaTblName("evt7", mv_Evt_1, 1);
    const auto rows = FConn->Rows("SELECT EvID,EvSym,EvVAL,EvVAL1,EvVal2,EvDura,EvPar,Phases,Status,TSUTC FROM " + tbl +
                                  " ORDER BY ID");
    ASSERT_EQ(rows.size(), 18u) << FConn->LastError;
    const char* syms[] = {"u_l1",      "uhn_l2_h5", "thd_l3", "uu",       "pst_l1",   "plt_l2",
                          "fc",        "us_l3",     "dipstart_l1", "dip_l1", "swellstart_l2", "swell_l2",
                          "intstart_l12", "int_l12", "rvc_l1", "rvc_l1",   "rcm",      "tmp"};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0].toUInt(), frames[i + 1].SrcID);
        EXPECT_EQ(rows[i][1].toString().toStdString(), syms[i]);
        EXPECT_EQ(rows[i][8].toUInt(), i < 16 ? uint32_t(i + 1) : uint32_t(i - 15));
        EXPECT_EQ(rows[i][9].toLongLong(), int64_t(CT0 + i + 1) * CNanoPerSec);
    }
    EXPECT_FLOAT_EQ(rows[9][2].toFloat(), 150.25f);
    EXPECT_FLOAT_EQ(rows[9][5].toFloat(), 0.5f);
    EXPECT_EQ(rows[1][6].toUInt(), 5u);
    EXPECT_EQ(rows[7][3].toFloat(), 183.5f);
    EXPECT_EQ(rows[18 - 1][6].toUInt(), 1u);  // the previous temperature state
    EXPECT_EQ(rows[9][7].toUInt(), 0x01010701u);

    const auto all = FConn->Rows("SELECT EVSYM,TSUTC,STOPTSUTC,UC,EvVAL,EvVAL1,RECAB,STAT,STOPEvID FROM dazudez ORDER BY TSUTC");
    ASSERT_EQ(all.size(), 13u) << FConn->LastError;
    EXPECT_EQ(all[0][0].toString().toStdString(), "u_l1");
    EXPECT_EQ(all[0][2].toLongLong(), 0);
    EXPECT_EQ(all[0][7].toString().toStdString(), "evt7");
    // the dip: 0.5 s ending at its stamp, linked to the record 0.5 s before its start
    const auto dip = FConn->Rows("SELECT TSUTC,STOPTSUTC,UC,EvVAL,RECAB FROM dazudez WHERE EVSYM='dip_l1'");
    ASSERT_EQ(dip.size(), 1u);
    EXPECT_EQ(dip[0][0].toLongLong(), int64_t(CT0 + 10) * CNanoPerSec - 500000000);
    EXPECT_EQ(dip[0][1].toLongLong(), int64_t(CT0 + 10) * CNanoPerSec);
    EXPECT_FLOAT_EQ(dip[0][2].toFloat(), 230.0f);
    EXPECT_EQ(dip[0][4].toString().toStdString(), "Y");
    const auto intr = FConn->Rows("SELECT UC,RECAB FROM dazudez WHERE EVSYM='int_l12'");
    ASSERT_EQ(intr.size(), 1u);
    EXPECT_FLOAT_EQ(intr[0][0].toFloat(), 398.37f);  // between lines
    EXPECT_EQ(intr[0][1].toString().toStdString(), "N");
    const auto rvc = FConn->Rows("SELECT UC,EvVAL,EvVAL1 FROM dazudez WHERE EVSYM='rvc_l1' ORDER BY TSUTC");
    ASSERT_EQ(rvc.size(), 2u);
    EXPECT_FLOAT_EQ(rvc[0][1].toFloat(), 11.5f);
    EXPECT_FLOAT_EQ(rvc[0][2].toFloat(), 34.5f);
    EXPECT_FLOAT_EQ(rvc[1][1].toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(rvc[1][2].toFloat(), 2.0f);

    // again: nothing; behind the last one exactly
    const TNovaImportResult again = Import(fn, imp);
    EXPECT_EQ(again.Rows, 0);
    EXPECT_TRUE(again.EvtReas.starts_with("ViaEqual_17:")) << again.EvtReas;
    EXPECT_EQ(Count(tbl), "18");
    EXPECT_EQ(Count("dazudez"), "13");
    // the device wrote on: the file grew by two events
    frames.push_back({0x01040023, EvtStop(0x01040023, t(20), 20, 120.0f, 2, 0.25f, 2)});
    frames.push_back({0x0104001D, EvtF(0x0104001D, t(21), 21, 49.5f)});
    WriteFile(fn, WriteEventFile(s, frames));
    const TNovaImportResult longer = Import(fn, imp);
    EXPECT_EQ(longer.Rows, 2);
    EXPECT_EQ(longer.AllRows, 2);
    EXPECT_TRUE(longer.EvtReas.starts_with("ViaEqual_17:")) << longer.EvtReas;
    // the next file of the device holds only later events
    const std::string next = Dir.Path("events2.evt");
    WriteFile(next, WriteEventFile(s, {{CEvtCtxFrame, ContextBytes(s)},
                                       {0x01040011, EvtU(0x01040011, t(30), 1, 260.0f, 1, 1)}}));
    const TNovaImportResult later = Import(next, imp);
    EXPECT_EQ(later.Rows, 1);
    EXPECT_TRUE(later.EvtReas.starts_with("ViaTime_0:")) << later.EvtReas;
    EXPECT_EQ(Count(tbl), "21");
    EXPECT_EQ(Count("dazudez"), "16");
}

TEST_P(LiveRecFileImport, ConfigurationRowWithTheStationTexts)
{
    TRecFileLayout s = L();
    s.Knu = 1, s.Ucn = 100;
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), Stamps(3, 600, false)));
    const TNovaImportResult r = Import(fn, Imp("cfg"));
    EXPECT_FALSE(r.ConfigSQL.empty());
    EXPECT_EQ(Count(NovaTblName("cfg", mv_10m_1, 1)), "3");
    auto rows = FConn->Rows("SELECT station,plant,TSUTC,sernum,FILENAME,MvHWID FROM mvconfig");
    ASSERT_EQ(rows.size(), 1u) << FConn->LastError;
    EXPECT_EQ(rows[0][0].toString().toStdString(), "Zähler Süd");
    EXPECT_EQ(rows[0][1].toString().toStdString(), "Umspannwerk Süd");
    EXPECT_EQ(rows[0][2].toLongLong(), 946684800LL * CNanoPerSec);  // the first configuration
    EXPECT_EQ(rows[0][3].toString().toStdString(), "12345678");
    EXPECT_EQ(rows[0][4].toString().toStdString(), "10min-12345678-1700000000-0");
    // the same file again: no row of either kind; quotes and backslashes are stored as typed
    const TNovaImportResult again = Import(fn, Imp("cfg"));
    EXPECT_EQ(again.Rows, 0);
    EXPECT_TRUE(again.ConfigSQL.empty());
    EXPECT_EQ(Count(NovaTblName("cfg", mv_10m_1, 1)), "3");
    EXPECT_EQ(Count("mvconfig"), "1");
    s.Station = "Feld 'Nord' ä";
    s.Plant = "Umspannwerk \\Süd";
    s.CtxStart = {CT0 + 1000, 0};
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), Stamps(4, 600, false)));
    EXPECT_FALSE(Import(fn, Imp("cfg")).ConfigSQL.empty());
    rows = FConn->Rows("SELECT station,plant FROM mvconfig ORDER BY ID DESC");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString().toStdString(), s.Station);
    EXPECT_EQ(rows[0][1].toString().toStdString(), s.Plant);
    // the same configuration: no new row; another one: a row of its own time
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), Stamps(5, 600, false)));
    EXPECT_TRUE(Import(fn, Imp("cfg")).ConfigSQL.empty());
    s.Tint = 111;
    s.CtxStart = {CT0 + 3000, 0};
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), Stamps(8, 600, false)));
    EXPECT_FALSE(Import(fn, Imp("cfg")).ConfigSQL.empty());
    rows = FConn->Rows("SELECT TSUTC,tint FROM mvconfig ORDER BY TSUTC");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0].toLongLong(), int64_t(CT0 + 3000) * CNanoPerSec);
    EXPECT_FLOAT_EQ(rows[2][1].toFloat(), 111.0f);

    // a station ID longer than the configuration's column: the row keeps its first 12
    // characters, and a second import finds it
    WriteFile(fn, WriteIntervalFile(L(), NovaDataPoints(mv_10m_1, 1), Stamps(3, 600, false)));
    EXPECT_FALSE(Import(fn, Imp("Station_long_13")).ConfigSQL.empty());
    EXPECT_TRUE(Import(fn, Imp("Station_long_13")).ConfigSQL.empty());
    EXPECT_EQ(FConn->Value("SELECT COUNT(*) FROM mvconfig WHERE STAT='station_long'"), "1");

    // a station ID that cannot name a table is refused before anything is written
    TNovaImportResult bad;
    EXPECT_FALSE(ImportNovaFile(*FQry, nullptr, fn, Imp("x'; DROP TABLE mvconfig; --"), bad));
    EXPECT_TRUE(bad.Res.Text.starts_with("refused station ID")) << bad.Res.Text;
    EXPECT_EQ(Count("mvconfig"), "4");
}

// A data point the dictionary does not know is named and the file said to be imported in part;
// a file named as one class and tagged as another is refused with the reader's text, no table made.
TEST_P(LiveRecFileImport, UnknownDataPointAndClassMismatch)
{
    auto dps = NovaDataPoints(mv_10m_1, 1);
    dps.push_back({0x7F7F0001, 4, "XY9"});
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(L(), dps, Stamps(3, 600, false)));
    const TNovaImportResult r = Import(fn, Imp("part"));
    EXPECT_EQ(r.Rows, 3);
    EXPECT_EQ(r.NotStored, std::vector<std::string>{"XY9 (ID 0x7F7F0001)"});
    EXPECT_TRUE(r.Res.Text.starts_with("imported in part: 1 data point(s) not stored: XY9")) << r.Res.Text;
    EXPECT_EQ(Count(NovaTblName("part", mv_10m_1, 1)), "3");

    const std::string mixed = Dir.Path("2h-12345678-1700000000-0.rec");
    WriteFile(mixed, WriteIntervalFile(L(), NovaDataPoints(mv_10m_1, 1), Stamps(3, 600, false)));
    TNovaImportResult m;
    EXPECT_FALSE(ImportNovaFile(*FQry, nullptr, mixed, Imp("mixed"), m));
    EXPECT_NE(m.Res.Text.find("file holds class mv_10m_1, class mv_2h_1 expected"), std::string::npos)
        << m.Res.Text;
    SQLSyntax->GetTblNames(*FQry);
    EXPECT_LT(SQLSyntax->GetTblIdxOf(NovaTblName("mixed", mv_10m_1, 1)), 0);
    EXPECT_LT(SQLSyntax->GetTblIdxOf(NovaTblName("mixed", mv_2h_1, 1)), 0);
}

// A MariaDB database made by the older schema kept its configuration texts in ASCII: the
// system-table step converts the table, and the station's texts are stored from then on.
TEST_P(LiveRecFileImport, OlderConfigurationTableIsBroughtAlong)
{
    if (!Maria()) return;  // (only MariaDB had one)
    std::string ddl = SQLSyntax->GetCreateSysTbl(tyConfig);
    const size_t cs = ddl.find(" DEFAULT CHARSET=utf8mb4");
    ASSERT_NE(cs, std::string::npos) << ddl;
    ddl.replace(cs, std::string(" DEFAULT CHARSET=utf8mb4").size(), " DEFAULT CHARSET=ascii");
    ASSERT_TRUE(FConn->Exec("DROP TABLE mvconfig")) << FConn->LastError;
    ASSERT_TRUE(FConn->Exec(ddl)) << FConn->LastError;
    const std::string charset = "SELECT DISTINCT CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='mvconfig' AND CHARACTER_SET_NAME IS NOT NULL";
    ASSERT_EQ(FConn->Value(charset), "ascii");
    SQLSyntax->GetTblNames(*FQry);
    std::string err;
    ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
    EXPECT_EQ(FConn->Value(charset), "utf8mb4");
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(L(), NovaDataPoints(mv_10m_1, 1), Stamps(3, 600, false)));
    EXPECT_FALSE(Import(fn, Imp("old")).ConfigSQL.empty());
    EXPECT_TRUE(Import(fn, Imp("old")).ConfigSQL.empty());
    EXPECT_EQ(FConn->Value("SELECT station FROM mvconfig"), "Zähler Süd");
    // the step is done once: a converted table is left as it is
    ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
    EXPECT_EQ(Count("mvconfig"), "1");
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveRecFileImport, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& i) { return std::string(i.param.name); });
