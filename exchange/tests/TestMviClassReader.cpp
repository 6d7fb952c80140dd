// The data-class reader driven by the answers of a built device ring: commands, states from
// configuration to data for an interval class and a short-term class, the resume index after
// the last stored row, the statements it hands out, and short or foreign answers.
#include "support/MviFixture.h"

#include "MviClassReader.h"

#include "MvDevFlags.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <fmt/printf.h>

using namespace mv;
using namespace mv::test;

namespace {

// Record n is stamped n steps after this second: index 151 at 600 seconds a step gives 1700000000
// + 90600 = 1700090600, the time expected in the first INSERT of the interval test.
constexpr int64_t CStartReader = 1700000000;  // 2023-11-14 22:13:20 UTC


using MviReader = MviFixture;

} // namespace

TEST_F(MviReader, CommandsOfAStation)
{
    // Both modes expect the same commands apart from the dot that follows FREAD in binary mode.
    for (bool bin : {false, true}) {
        TMviVal r(bin, mv_10m_1, MviVersion("4.2.20"));
        EXPECT_EQ(r.NI(), -1);
        EXPECT_EQ(r.NxtAction(), nxIdle);
        EXPECT_EQ(r.ReadStr(), "") << "no data command before the channels are known";
        const std::string w = bin ? "FREAD." : "FREAD";
        EXPECT_EQ(r.ConfStr(), "A: fsp# mvi.3,A: " + w + " mvic.3 0 *");
        EXPECT_EQ(r.MapStr(), "A: " + w + " mvim.3 0 *");
        // LastCmd is compared straight after MapStr because it holds the command built last; a
        // ConfStr call in between would change it.
        EXPECT_EQ(r.LastCmd(), "A: " + w + " mvim.3 0 *");
        EXPECT_EQ(r.AbsIdxStr(), "mviAbsIndex# 3");
        EXPECT_EQ(r.GetClearCommand(), "A: SysOpen,mviBRESET# 3");
        // The station number picks the prefix, and it has to change in both halves of the combined
        // command, not just in front of the first.
        r.SetStatKenn(11);
        EXPECT_EQ(r.ConfStr(), "B: fsp# mvi.3,B: " + w + " mvic.3 0 *");
    }
    // The command is still built for such a class, with 65535 (all 16 bits set) in place of a
    // class number, so a caller gets no empty string to test for.
    TMviVal noClass(false, mv_1s_1, MviVersion("2.1.20"));
    EXPECT_EQ(noClass.MapStr(), "A: FREAD mvim.65535 0 *") << "a class the variant lacks";

    TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
    r.SetPlannedSwitch(5);
    r.SetOffline(true);
    EXPECT_EQ(r.MvTmStep(), 30u);
    TMviVal s(false, mv_3s_1, MviVersion("4.2.20"));
    s.SetOffline(true);
    EXPECT_EQ(s.MvTmStep(), 3u);
}

TEST_F(MviReader, ReadPositionsAndLengths)
{
    // The length in the read command counts units of 16 bytes, rounded up: 40 bytes need 2.5 and
    // so 3, 48 need exactly 3, and 49 already need 4.
    struct Case {
        int32_t indexSize, len;
    } cases[] = {{40, 3}, {48, 3}, {49, 4}};
    for (const auto& c : cases) {
        TMviDeviceClass dev(false, 10, c.indexSize, 17, {1001}, {vtFloat32});
        dev.WriteUpto(30, CStartReader, 600);
        TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        TMviTestOwner owner(r, dev);
        ASSERT_TRUE(owner.Configure());
        // SetNextIndex takes an offset from the absolute start, not an absolute index. With 30
        // written and a ring of 10 the start is 20, so 3 becomes 23.
        r.SetNextIndex(3);  // absolute start 20: index 23
        ASSERT_EQ(r.NI(), 23);
        // The position is the slot in the ring times 32768: 23 mod 10 is slot 3, and 3 * 32768 =
        // 98304.
        EXPECT_EQ(r.ReadStr(), fmt::sprintf("A: mviAbsIndex# 3,FREAD mvi.3 98304 %d", c.len));
    }
    // A position the device has overwritten: the command goes out, the next one starts behind
    // the write position.
    TMviDeviceClass dev(false, 10, 40, 17, {1001}, {vtFloat32});
    dev.WriteUpto(30, CStartReader, 600);
    TMviVal r(false, mv_3s_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    TMviTestOwner owner(r, dev);
    ASSERT_TRUE(owner.Configure());
    // Index 15 lies below the ten records still held (21 to 30), but its slot can still be
    // addressed: 15 mod 10 = 5, and 5 * 32768 = 163840.
    r.SetNextIndex(-5);  // absolute start 20: index 15, overwritten
    EXPECT_EQ(r.ReadStr(), "A: mviAbsIndex# 2,FREAD mvi.2 163840 3");
    // ReadStr is more than a getter here: building the command for a lost position also moves the
    // read index, from 15 to 30. The index must therefore be checked after the command, and a
    // second call would not ask for the same record.
    EXPECT_EQ(r.NI(), 30) << "absolute index + safety distance 10 - block size 10";
}

TEST_F(MviReader, IntervalClassWalksFromConfigurationToData)
{
    for (bool bin : {false, true}) {
        TMviDeviceClass dev(bin, 100, 48, 17, FIDs, FTypes);
        dev.WriteUpto(250, CStartReader, 600);
        TMviVal r(bin, mv_10m_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        std::vector<std::string> log;
        // The log handler is attached before Configure, so that messages sent while the table is
        // being set up are caught too.
        r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
        TMviTestOwner owner(r, dev);
        ASSERT_TRUE(owner.Configure());
        EXPECT_EQ(owner.States.front(), nxGetConf);
        EXPECT_EQ(r.SQLTblName(), "pa_u3c10m1_00017");
        EXPECT_EQ(owner.Statements[0],
                  "CREATE TABLE  pa_u3c10m1_00017(ID INT UNSIGNED NOT NULL PRIMARY KEY,TIME DATETIME "
                  "DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0,STATUS INT UNSIGNED DEFAULT 0,U1 FLOAT,U2 FLOAT,"
                  "ts_Umax DATETIME DEFAULT '2000-01-01',Umax FLOAT,Cnt SMALLINT unsigned,Flg INT UNSIGNED) ENGINE=MYISAM");
        EXPECT_EQ(owner.States.back(), nxGetData);
        // With 250 as the last index and a ring of 100, the oldest record held is 250 - 100 + 1 =
        // 151.
        EXPECT_EQ(r.NI(), 151) << "the oldest record still held";
        // Counts the delivered records. The loop ends when the reader leaves nxGetData; the bound
        // of 1000 stops a reader that keeps delivering past the write index.
        int32_t got = 0;
        while (r.NxtAction() == nxGetData && got < 1000) got += owner.Step();
        EXPECT_EQ(got, 100);
        EXPECT_EQ(r.NI(), 251);
        // An interval class has to go back to the configuration to learn a new write index. The
        // short-term class of the next test stays in nxGetData instead.
        EXPECT_EQ(r.NxtAction(), nxGetConf) << "past the write position of an interval class";
        EXPECT_EQ(r.ErrCount(), 0u);
        // Two statements come from the configuration, the CREATE TABLE being the first, and then
        // one INSERT for each of the 100 records; the first INSERT is therefore at position 2.
        ASSERT_EQ(owner.Statements.size(), 102u);
        // The test device fills its channels with index * 10 plus a running number, so record 151
        // carries 1510 to 1514. The time of Umax is a column of its own, one second before the
        // record time, and takes no number from that series.
        const std::string& first = owner.Statements[2];
        // Device time UTC+1: local 2023-11-16 00:23:20 is UTC 23:23:20 of the day before.
        EXPECT_EQ(first, fmt::sprintf("INSERT INTO pa_u3c10m1_00017 VALUES(151,'2023-11-16 00:23:20',"
                                      "1700090600000000000,%u,1510,1511,'2023-11-16 00:23:19',1512,1513,1514)",
                                      uint32_t(ConvertMviKFlag(1, false).ToUInt64())));
        // The positions are counted from 1 and show the last record read, 250: position 1 is 2500
        // and position 5 is 2504 = 2048 + 256 + 128 + 64 + 8, which sets bits 11, 8, 7, 6 and 3.
        EXPECT_EQ(r.StringAt(1), "2500");
        EXPECT_EQ(r.StringAt(5), "----+--+++--+---") << "bits 15 down to 0 of 2504";
        // The time stamp and the value it belongs to share one position, so Umax is position 3
        // although it fills two columns of the table.
        EXPECT_EQ(r.SymbAt(3), "TS;Umax");
        EXPECT_EQ(r.GetSymbStr(), "TIME;TSUTC;STATUS;U1;U2;TS;Umax;Cnt;Flg");
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& s) {
            return s.starts_with("NEW_TABLE: CLS=C10m1 ID=a_ TBL=pa_u3c10m1_00017");
        }));

        // The device writes on; the same handle keeps the position.
        dev.WriteUpto(260, CStartReader, 600);
        // False is no failure here: the class handle is still 17, so table, channels and read
        // index stay as they are. The test then sets nxGetData itself, and the reader goes on at
        // 251 up to 260, ten more records.
        EXPECT_FALSE(r.AnalyseConfig(dev.ConfAnswer(), false));
        r.SetNextAction(nxGetData);
        while (r.NxtAction() == nxGetData && got < 1000) got += owner.Step();
        EXPECT_EQ(got, 110);
        EXPECT_EQ(r.NI(), 261);
    }
}

TEST_F(MviReader, ShortTermClassReadsTheRestOfTheRing)
{
    TMviDeviceClass dev(true, 50, 40, 5, {1001, 1002}, {vtFloat32, vtFloat32});
    dev.WriteUpto(120, CStartReader, 3);
    TMviVal r(true, mv_3s_1, MviVersion("7.1.2"));
    r.OnGetMessPtr = Dict.Callback();
    TMviTestOwner owner(r, dev);
    ASSERT_TRUE(owner.Configure());
    // 120 - 50 / 2 = 95; an interval class would start at the oldest record held instead.
    EXPECT_EQ(r.NI(), 95) << "half the ring back for a short-term class";
    std::vector<int32_t> ids;
    // Inside the callback NI is still the index of the record being delivered; it moves on
    // afterwards. Code that runs after a step has to use NI - 1 for the last record.
    r.OnMviOneRecord = [&](TMviVal* v) { ids.push_back(v->NI()); };
    for (int i = 0; i < 80; ++i) {
        // The device gains one record before each step, so there is something to read every time.
        // The reader starts 25 records behind the write index and must close that gap while the
        // index moves from 120 to 200.
        dev.WriteUpto(dev.AbsIdx() + 1, CStartReader, 3);
        owner.Step();
        EXPECT_EQ(r.NxtAction(), nxGetData) << i;
    }
    ASSERT_FALSE(ids.empty());
    // The indices must follow one another from 95 without a gap or a repeat, also where the ring
    // wraps around.
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], 95 + int32_t(i));
    EXPECT_EQ(r.NI(), int32_t(dev.AbsIdx()) + 1) << "caught up with the device";
    // At least one read must have asked for everything up to the end of the ring, with * in place
    // of a length.
    EXPECT_TRUE(std::any_of(owner.Commands.begin(), owner.Commands.end(),
                            [](const std::string& c) { return c.ends_with(" *") && c.find("mvi.2") != std::string::npos; }));
    EXPECT_EQ(r.ErrCount(), 0u);
}

TEST_F(MviReader, ResumeIndexFromTheLastStoredRow)
{
    TMviDeviceClass dev(false, 1000, 40, 9, {1001}, {vtFloat32});
    dev.WriteUpto(5100, CStartReader, 3);
    // Builds the answer to the min/max query: lowest ID with its time, then highest ID with its
    // time. Only the highest ID varies, as the resume index depends on it.
    auto answer = [](int32_t maxID) {
        const std::string t = DateTimeToStr(EncodeDateTime(2023, 11, 14, 10, 0, 0, 0), UserFormatSettings());
        return fmt::sprintf("1;%s;0;%d;%s;0", t, maxID, t);
    };
    {
        TMviVal r(false, mv_3s_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        TMviTestOwner owner(r, dev);
        owner.MinMax = [&](const std::string&) { return answer(5000); };
        ASSERT_TRUE(owner.Configure());
        // Row 5000 is the last one stored and 5001 is still in the ring (4101 to 5100), so reading
        // goes on right behind it.
        EXPECT_EQ(r.NI(), 5001);
        EXPECT_EQ(r.NxtAction(), nxGetData);
    }
    {
        TMviVal r(false, mv_3s_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        TMviTestOwner owner(r, dev);
        owner.MinMax = [&](const std::string&) { return std::string(); };
        ASSERT_TRUE(owner.Configure());
        r.SetNextIndex(0);
        // The absolute start is 4000, not 5100 - 1000 = 4100: it lies on a multiple of the ring
        // size, one full lap before the current lap's start at 5000.
        ASSERT_EQ(r.NI(), 4000);
        r.ResetSQLTime();
        r.SQLMinMaxVals(answer(3000));
        // Record 3001 has long been overwritten. The reader resumes ten records past the oldest
        // one held, 4101 + 10 = 4111, to keep a distance from the position the device writes next.
        EXPECT_EQ(r.NI(), 4111);
    }
    {
        TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        TMviTestOwner owner(r, dev);
        owner.MinMax = [&](const std::string&) { return answer(6000); };
        ASSERT_TRUE(owner.Configure());
        // The table is ahead of the device, 6000 against 5100. The index is held at the next
        // record the device will write, 5101, rather than at 6001, which would leave out the
        // records in between.
        EXPECT_EQ(r.NI(), 5101);
        EXPECT_EQ(r.NxtAction(), nxIdle) << "nothing new on the device";
    }
}

TEST_F(MviReader, ConfigurationPositions)
{
    // The flag curr asks for a start near the newest record: five back if that many are held (12 -
    // 5 = 7, 250 - 5 = 245), otherwise as many as there are. With three held the result is 2 - 3 =
    // -1, the same value a new reader has.
    struct Case {
        TDataClass cls;
        int32_t upto, ring;
        bool curr;
        int32_t ni;
    } cases[] = {
        {mv_10m_1, 2, 100, true, -1},     // 3 records held, Curr: 3 back from the absolute index
        {mv_10m_1, 12, 100, true, 7},
        {mv_3s_1, 250, 100, false, 200},  // short-term: half back
        {mv_10m_1, 250, 100, false, 151}, // A - 1 back
        {mv_10m_1, 250, 100, true, 245},
    };
    for (const auto& c : cases) {
        TMviDeviceClass dev(false, c.ring, 40, 3, {1001}, {vtFloat32});
        dev.WriteUpto(uint32_t(c.upto), CStartReader, 3);
        TMviVal r(false, c.cls, MviVersion("4.2.20"));
        // The configuration answer alone fixes the read position; neither the channel map nor the
        // dictionary is needed for it.
        ASSERT_TRUE(r.AnalyseConfig(dev.ConfAnswer(), c.curr));
        EXPECT_EQ(r.NI(), c.ni) << EnumName(c.cls) << " " << c.upto;
    }
}

TEST_F(MviReader, ShortForeignAndBrokenAnswers)
{
    TMviDeviceClass dev(false, 100, 40, 17, {1001, 1002}, {vtFloat32, vtFloat32});
    dev.WriteUpto(250, CStartReader, 600);
    TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    TMviTestOwner owner(r, dev);
    ASSERT_TRUE(owner.Configure());
    const int32_t ni = r.NI();

    // Shorter than one record.
    const std::string full = dev.DataAnswer({uint32_t(ni)});
    // Two hex digits are one byte, so cutting two characters leaves 39 of the 40 bytes. The read
    // index must stay, so that the same record can be asked for again after the configuration.
    EXPECT_EQ(r.AnalyseValues(full.substr(0, full.size() - 2)), 0);
    EXPECT_EQ(r.LastErr(), "a_/C10m1: IST=39 < SOLL=40");
    EXPECT_EQ(r.NxtAction(), nxGetConf);
    EXPECT_EQ(r.NI(), ni);

    // Two records, the second of another class handle: the first was delivered, the result is 0.
    TMviDeviceClass other(false, 100, 40, 18, {1001, 1002}, {vtFloat32, vtFloat32});
    other.WriteUpto(250, CStartReader, 600);
    std::string two = dev.DataAnswer({uint32_t(ni)});
    // Dropping the first five characters removes the head of the second answer, so that its record
    // follows the first one directly, as in a single answer with two records.
    two += other.DataAnswer({uint32_t(ni + 1)}).substr(5);
    size_t delivered = owner.Statements.size();
    // A result of 0 does not mean that nothing was stored: the record before the foreign one has
    // already produced its INSERT.
    EXPECT_EQ(r.AnalyseValues(two), 0);
    EXPECT_EQ(r.NxtAction(), nxGetConf);
    EXPECT_EQ(owner.Statements.size(), delivered + 1);

    // A record outside the ring window is an error record; from four such answers on with
    // nothing decoded the class is not ready.
    TMviVal fresh(false, mv_10m_1, MviVersion("4.2.20"));
    fresh.OnGetMessPtr = Dict.Callback();
    TMviTestOwner o2(fresh, dev);
    ASSERT_TRUE(o2.Configure());
    // Moves the expected position far below the ring, so that record 250, which the device does
    // hold, no longer fits the window.
    fresh.SetNextIndex(-1000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fresh.AnalyseValues(dev.DataAnswer({250})), 0);
    EXPECT_EQ(fresh.ErrCount(), 4u);
    EXPECT_TRUE(fresh.LastErr().starts_with("a_/C10m1: Not(")) << fresh.LastErr();
    EXPECT_EQ(fresh.NxtAction(), nxGetConf);
    // A changed handle makes the reader take the configuration as new. Configure still succeeds,
    // but the four errors counted so far lead to nxClsNotRdy instead of nxGetData.
    dev.SetClsHdl(99);
    ASSERT_TRUE(o2.Configure());
    EXPECT_EQ(fresh.NxtAction(), nxClsNotRdy) << "restarted after four error answers, nothing decoded";
    dev.SetClsHdl(17);

    // A record too short for its channels is never read.
    TMviDeviceClass tight(false, 100, 20, 17, {1001, 1002}, {vtFloat32, vtFloat32});
    tight.WriteUpto(250, CStartReader, 600);
    TMviVal t(false, mv_10m_1, MviVersion("4.2.20"));
    t.OnGetMessPtr = Dict.Callback();
    TMviTestOwner o3(t, tight);
    ASSERT_TRUE(o3.Configure());
    EXPECT_EQ(t.AnalyseValues(tight.DataAnswer({250})), 0);
    // The size needed here comes from the channels and not from the configured record size of 20:
    // two values of 4 bytes plus 14 bytes for the rest of the record make 22.
    EXPECT_EQ(t.LastErr(), "a_/C10m1: IST=20 < SOLL=22");

    // Channel maps: an ID 0 stops the scan; a map shorter than its handle is refused.
    EXPECT_FALSE(r.AnalyseChMap(MviHexText(TBytes{0, 17, 0, 0})));
    EXPECT_FALSE(r.AnalyseChMap("0"));
    // Here false does mean an error, unlike for an unchanged handle; LastErr tells what was short.
    EXPECT_FALSE(r.AnalyseConfig("80\r\n0011", false));
    EXPECT_EQ(r.LastErr(), "a_/C10m1: IST=2 < SOLL=46");

    // An unknown quantity leaves Err_<id>.
    TMviDeviceClass unknown(false, 100, 40, 17, {4242}, {vtFloat32});
    unknown.WriteUpto(250, CStartReader, 600);
    TMviVal u(false, mv_10m_1, MviVersion("4.2.20"));
    u.OnGetMessPtr = Dict.Callback();
    ASSERT_TRUE(u.AnalyseConfig(unknown.ConfAnswer(), false));
    // The map accepts any ID other than 0; the dictionary is asked only in AllocSymByID, which
    // fails. Without symbols ReadStr stays empty, so no data can be requested.
    EXPECT_TRUE(u.AnalyseChMap(unknown.MapAnswer()));
    EXPECT_FALSE(u.AllocSymByID());
    EXPECT_EQ(u.LastErr(), "Err_4242");
    EXPECT_EQ(u.ReadStr(), "");
}

TEST_F(MviReader, UnknownValueTypesAndBusBarSymbols)
{
    Dict.Add(1100, "U1", vtFloat32);
    Dict.Add(8250, "U1b", vtFloat32);
    Dict.Add(300, "F", vtFloat32, valfrq, "Hz");
    Dict.Add(301, "X", vtFloat64);
    TMviDeviceClass dev(false, 100, 40, 17, {1100, 8250, 300}, {vtFloat32, vtFloat32, vtFloat32});
    dev.WriteUpto(50, CStartReader, 3);
    TMviVal3SecUU r(false, mv_3s_1, MviVersion("2.1.20"));
    r.OnGetMessPtr = Dict.Callback();
    ASSERT_TRUE(r.AnalyseConfig(dev.ConfAnswer(), false));
    ASSERT_TRUE(r.AnalyseChMap(dev.MapAnswer()));
    ASSERT_TRUE(r.AllocSymByID());
    // The two voltages get the number of their bus bar as a suffix, while the frequency keeps its
    // plain name.
    EXPECT_EQ(r.Channels()[0].Short, "U1_1");
    EXPECT_EQ(r.Channels()[1].Short, "U1b_2");
    EXPECT_EQ(r.Channels()[2].Short, "F");

    // The dictionary calls channel 301 a Float64, but the device lays out four bytes for it. The
    // reader must still step over exactly four bytes, or the channel behind it would be read from
    // the wrong place.
    TMviDeviceClass dbl(false, 100, 40, 17, {301, 300}, {vtFloat32, vtFloat32});
    dbl.WriteUpto(50, CStartReader, 3);
    TMviVal v(false, mv_10m_1, MviVersion("4.2.20"));
    v.OnGetMessPtr = Dict.Callback();
    TMviTestOwner owner(v, dbl);
    ASSERT_TRUE(owner.Configure());
    ASSERT_EQ(owner.Step(), 1);
    EXPECT_EQ(v.Channels()[0].MvValTyp, vtUInt32) << "an unreadable type reads as 0";
    EXPECT_EQ(v.Channels()[0].VV.vaUInt32, 0u);
    EXPECT_FLOAT_EQ(v.Channels()[1].VV.vaFlt, dbl.ValueOf(uint32_t(v.NI() - 1), 1)) << "four bytes further on";
}

TEST_F(MviReader, TableNamesAndBulkRows)
{
    TMviVal r(false, mv_10m_1, MviVersion("2.1.20"));
    r.SetClsHandle(17);
    EXPECT_EQ(r.SQLTblName(), "pa_u2c10m1_00017");
    FGlobal.ExtID = true;
    r.SetStatName("Werk");
    // The table name is built when the handle changes. Going to 18 and back to 17 makes the new
    // station name and ExtID take effect; setting 17 again at once would keep the old name.
    r.SetClsHandle(18);
    r.SetClsHandle(17);
    EXPECT_EQ(r.SQLTblName(), "qa_werk_u2_c10m1_00017");
    r.SetStatName("b3 Feld");
    r.SetClsHandle(19);
    EXPECT_EQ(r.SQLTblName(), "") << "a station name that is no identifier is refused";
    // An empty table name makes the statements empty as well, so no SQL is sent with a refused
    // name in it.
    EXPECT_EQ(r.SQLCreateTable(), "");
    EXPECT_EQ(r.SQLMinMaxTime(), "");
    r.SetStatName("../x");
    r.SetClsHandle(20);
    EXPECT_EQ(r.SQLTblName(), "");
    // names up to the 64 characters the server takes; a longer one is refused, saying so
    r.SetStatName(std::string(46, 'w'));
    r.SetClsHandle(23);
    EXPECT_EQ(r.SQLTblName(), "qa_" + std::string(46, 'w') + "_u2_c10m1_00023");
    r.SetStatName(std::string(47, 'w'));
    r.SetClsHandle(24);
    EXPECT_EQ(r.SQLTblName(), "");
    EXPECT_NE(r.LastErr().find("up to 64"), std::string::npos) << r.LastErr();
    FGlobal.ExtID = false;
    r.SetSQLLimit(30);
    r.SetClsHandle(21);
    EXPECT_EQ(r.SQLTblName(), "pa_u2c10m1_00021");
    // With a limit on the age of rows one table is kept and old rows are deleted from it; without
    // a limit the name ends in a month number in hex, which starts a new table each month.
    r.SetSQLLimit(0);
    r.SetClsHandle(22);
    EXPECT_EQ(r.SQLTblName(), fmt::sprintf("pa_u2c10m1_00022_%x", TMvTimeProgs::DT_to_OffsetMonth(TM.Now())));

    // Bulk: 500 rows a block, style 0: heads before rows 0 and 250, groups ending at 249 and 499.
    TMviDeviceClass dev(false, 1000, 40, 7, {1001}, {vtFloat32});
    dev.WriteUpto(999, CStartReader, 3);
    TMviVal b(false, mv_3s_1, MviVersion("4.2.20"));
    b.OnGetMessPtr = Dict.Callback();
    b.SetBulkLoader(500);
    FGlobal.UniLoad = false;
    TMviTestOwner owner(b, dev);
    ASSERT_TRUE(owner.Configure());
    b.SetNextIndex(0);
    std::vector<uint32_t> idx;
    // The indices are taken from NI before AnalyseValues moves it on.
    for (uint32_t i = 0; i < 500; ++i) idx.push_back(uint32_t(b.NI()) + i);
    b.SetDataDir(DataDir());
    ASSERT_EQ(b.AnalyseValues(dev.DataAnswer(idx)), 500);
    ASSERT_EQ(owner.Statements.size(), 3u);
    // In bulk mode the third statement is the name of the file with the rows, not an INSERT. The
    // name ends in the index of the last row, NI - 1.
    const std::string file = owner.Statements[2];
    EXPECT_EQ(file, fmt::sprintf("%s%s_%d.TXT", DataDir(), b.SQLTblName(), b.NI() - 1));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 502u);
    EXPECT_EQ(lines[0], "INSERT INTO " + b.SQLTblName() + " VALUES");
    EXPECT_TRUE(lines[250].ends_with(");"));
    EXPECT_EQ(lines[251], lines[0]);
    EXPECT_TRUE(lines[249].ends_with("),"));
    EXPECT_TRUE(lines[501].ends_with(");"));
    EXPECT_EQ(b.BulkNum(), 0);
    std::remove(file.c_str());
}

TEST_F(MviReader, BusBarTextAndOldRows)
{
    TMviVal r(false, mv_10m_1, MviVersion("5.2.20"));
    bool first = false;
    ASSERT_TRUE(r.AnalyseBB_UC("Netz-Nord\r\nSS-1;Feld 3;Werk Ost\r\n20000\r\n4\r\n0\r\n4", first));
    EXPECT_TRUE(first);
    EXPECT_EQ(r.Group(), "NetzNord") << "every - is removed";
    EXPECT_DOUBLE_EQ(r.UC()[1], 20000);
    // The line-to-earth voltage is derived from the line-to-line voltage: 20000 / sqrt(3) = 11547.
    EXPECT_NEAR(r.UC()[0], 11547.0, 0.1);
    EXPECT_FALSE(r.RunEval());
    EXPECT_DOUBLE_EQ(r.MvTmBase(), 900) << "four intervals an hour from the device";
    EXPECT_EQ(r.MvTmStep(), 900u);
    ASSERT_TRUE(r.AnalyseBB_UC("G\r\nB;F;P\r\n400\r\n3\r\n1", first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(r.RunEval());

    TMviVal nm(false, mv_nm_1, MviVersion("7.1.2"));
    ASSERT_TRUE(nm.AnalyseBB_UC("G\r\nB;F;P\r\n400\r\n3\r\n1\r\nskip\r\n5", first));
    // This class takes its interval from the seventh line, in minutes (5 * 60 = 300 seconds), and
    // passes over the sixth, which may hold any text.
    EXPECT_DOUBLE_EQ(nm.MvTmBase(), 300);

    // Rows older than the limit are deleted once the first stored row is older.
    r.SetClsHandle(3);
    r.SetSQLLimit(30);
    // The handle is set while the limit is 30, so the table name gets no month suffix. Changing
    // the limit afterwards leaves the name alone, as the DELETE on mvidata below shows.
    r.SetClsHandle(4);
    r.SetSQLLimit(0);
    EXPECT_EQ(r.SQLDeleteOld(), "") << "no limit";
    r.SetSQLLimit(30);
    const std::string old = DateTimeToStr(DateOf(TM.Now()) - 40, TFormatSettings::Invariant());
    // The first stored row is 40 days old, past the limit of 30 days, so the delete statement is
    // due.
    r.SQLMinMaxVals("1;" + old + ";0;2;" + old + ";0");
    EXPECT_EQ(r.SQLDeleteOld(), SQLSyntax->GetDeleteViaTime(r.SQLTblName(), 30));
    EXPECT_EQ(r.SQLSysDelete(), "DELETE FROM mvidata WHERE TabName='pa_i3c10m_00004'");
    EXPECT_TRUE(r.StatusShort().starts_with("C10m ID=a_ [")) << r.StatusShort();
}

TEST_F(MviReader, CatalogueRowOfTheTable)
{
    TMviDeviceClass dev(false, 100, 40, 17, {1001}, {vtFloat32});
    dev.WriteUpto(250, CStartReader, 600);
    TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    bool first = false;
    // The bus bar text is read before Configure so that its names are there for the catalogue row.
    // The apostrophe in the station name would end the SQL literal early if it were not quoted.
    r.AnalyseBB_UC("Netz\r\nSS1;Feld 3;Werk O'Neil\r\n20000\r\n4\r\n1", first);
    TMviTestOwner owner(r, dev);
    ASSERT_TRUE(owner.Configure());
    const std::string ins = r.GetSQLSysInsUpd(true);
    EXPECT_TRUE(ins.starts_with("INSERT INTO mvidata VALUES(")) << ins;
    EXPECT_NE(ins.find("'pa_u3c10m1_00017'"), std::string::npos) << ins;
    EXPECT_NE(ins.find(SQLSyntax->QuotedStr("Werk O'Neil")), std::string::npos) << "through the literal function: " << ins;
    EXPECT_TRUE(r.GetSQLSysInsUpd(false).starts_with("UPDATE mvidata SET ")) << r.GetSQLSysInsUpd(false);
}
