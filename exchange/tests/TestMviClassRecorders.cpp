// The recorder readers of the older devices driven by built device answers: trigger identity and
// commands of the common base, resume points, sample stamps and rows of recorders A, B and S,
// re-trigger sequences, the clearing of a full linear memory, records that cannot be decoded,
// and the rows of recorder C.
#include "support/MviFixture.h"

#include "MviClassRecEvt.h"

#include "MvGermanUser.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace mv;
using namespace mv::test;

namespace {

constexpr int64_t CStartRec = 1700000000;  // 2023-11-14 22:13:20 UTC
// Stamps are compared in nanoseconds, so a second count such as CStartRec is multiplied by this
// before sample offsets are added or taken away.
constexpr int64_t CNsRec = 1000000000;

// Configuration, channel map and symbols; the reader then stands at `Next`.
void Configure(TMviVal& R, const TMviRecDevice& Dev, const std::string& VarLines, int32_t Next)
{
    // The order matters: the channel map and the symbols are read on top of the configuration. A
    // failed ASSERT leaves this helper only, not the calling test, so later failures in the same
    // test may just follow from a reader that is half set up.
    ASSERT_TRUE(R.AnalyseConfig(Dev.Conf(VarLines), false)) << R.LastErr();
    ASSERT_TRUE(R.AnalyseChMap(Dev.Map()));
    ASSERT_TRUE(R.AllocSymByID()) << R.LastErr();
    // The reader takes the distance behind the newest index, not the index itself: with AbsIdx 100
    // and Next 90 it gets 10, and NI() must then answer 90.
    R.SetNextIndex(int32_t(Dev.AbsIdx) - Next);
    ASSERT_EQ(R.NI(), Next);
}

std::vector<std::string> Lines(const std::string& text)
{
    // Splitting happens at the line feed only. A final line feed adds no empty element, so the
    // exact line counts in the tests hold, but a carriage return stays at the end of its line and
    // has to be cut by the caller.
    std::vector<std::string> r;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// The fields of a row line "(id,'time',utc,...)," or "(...);".
std::vector<std::string> RowFields(std::string l)
{
    // One opening bracket goes in front and a whole run of commas, semicolons and brackets goes at
    // the end, so "(0,'t',5)," and "(0,'t',5);" both leave three fields.
    if (!l.empty() && l.front() == '(') l.erase(0, 1);
    while (!l.empty() && (l.back() == ',' || l.back() == ';' || l.back() == ')')) l.pop_back();
    // Each comma separates, even inside quotes, so this only works for rows whose texts hold no
    // comma. The quotes stay part of the field, which is why text columns are compared with quoted
    // values.
    std::vector<std::string> f;
    std::stringstream in(l);
    for (std::string s; std::getline(in, s, ',');) f.push_back(s);
    return f;
}

// What the owner stores of each record: rows, and the catalogue row or the sequence update.
struct TStored {
    int32_t Idx = 0;
    bool Seq = false;
    std::string Rows, Catalogue, SeqUpdate, UpdateEvent;
    TMvTimeStamp First{}, Sample0{};
};

// Shared ground of the recorder tests. SetUp fills the symbol dictionary, and Own plays the
// program that owns a reader: during the notification it fetches what would be stored, so that a
// test can inspect it after AnalyseValues has returned.
class MviRecorders : public MviFixture {
protected:
    void SetUp() override
    {
        MviFixture::SetUp();
        // Channels 2001 and 2002 are analogue values and 2003 is a 32-bit word of binary inputs.
        // Tests choose the channel order through the device's ID list.
        Dict.Add(2001, "u1", vtFloat32);
        Dict.Add(2002, "u2", vtFloat32);
        Dict.Add(2003, "bin", vtBit32, valbin, "");
        // Trigger symbols lie at 38912 plus the event number. Number 7 carries the switch symbol
        // that the catalogue marks as deliberate, and 99 stays out, so that the unknown case finds
        // nothing.
        Dict.Add(38912 + 5, "trgu1", vtFloat32);
        Dict.Add(38912 + 7, "TRGSW_1", vtFloat32);
        for (int i = 8; i <= 14; ++i) Dict.Add(38912 + uint32_t(i), fmt::sprintf("trgs%d", i), vtFloat32);
        Dir = DataDir();
    }

    // Out is captured by reference, so the vector has to stay alive as long as the reader can
    // still notify. The callback also uses this fixture's dictionary and data directory.
    void Own(TMviValRecAB& R, std::vector<TStored>& Out)
    {
        R.OnGetMessPtr = Dict.Callback();
        R.SetDataDir(Dir);
        R.OnMviOneRecord = [&Out](TMviVal* v) {
            // The notification passes the base type. The cast holds because Own accepts only
            // TMviValRecAB or a class derived from it.
            auto* r = static_cast<TMviValRecAB*>(v);
            TStored s;
            s.Idx = r->NI();
            s.Seq = r->GetReTrgSequence();
            // SQLInsTbl writes the rows to a file and returns its name. The content is read at
            // once and the file removed, so that a record later in the same answer starts without
            // remains of this one.
            const std::string fn = r->SQLInsTbl();
            s.Rows = MviReadFile(fn);
            std::filesystem::remove(fn);
            // A record that continues a sequence gets no catalogue row of its own. It only raises
            // the sample count in the row of the sequence's first record, so Catalogue stays empty
            // for it.
            if (s.Seq)
                s.SeqUpdate = r->GetSQLReTrgRecord();
            else
                s.Catalogue = r->SQLInsRecABCD();
            s.UpdateEvent = r->SQLUpdateEvt();
            TMvTimeStamp a, b;
            r->GetTSMvData(a, b);
            s.First = a;
            // This stamp is not the same as First: for an ordinary record the stored rows begin
            // one sample later than the display does.
            s.Sample0 = r->SampleStamp(0);
            Out.push_back(s);
        };
    }

    std::string Dir;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The common base

TEST_F(MviRecorders, TriggerIdentityAsksTheDictionary)
{
    struct Case {
        std::string fw;
        TDataClass cls;
        uint16_t trg;
        uint32_t askedID;
        uint16_t evID;
    } cases[] = {
        {"2.1.20", mv_RecA_1, 5, 38916, 5},   // variant U2: one below
        {"5.1.20", mv_RecA_1, 5, 38917, 5},
        {"4.2.20", mv_RecS_1, 0x0030, 38912 + 11, 11},
        {"4.2.20", mv_RecS_1, 0x0008, 38912 + 14, 14},
        {"4.2.20", mv_RecS_1, 0x0006, 38912 + 9, 9},
    };
    for (const auto& c : cases) {
        TMviValRecAB r(false, c.cls, MviVersion(c.fw));
        EXPECT_EQ(r.EvSymb(), "EvSym");
        std::vector<uint32_t> asked;
        auto dict = Dict.Callback();
        r.OnGetMessPtr = [&](void* s, uint32_t id, TVirtuVer vv, TMessRec& m) {
            // Configure also looks up the channel symbol 2001. The limit keeps such channel IDs
            // out, so that only trigger lookups are counted.
            if (id > 30000) asked.push_back(id);
            return dict(s, id, vv, m);
        };
        // A record is a head of 28 bytes followed by 4 bytes for each sample and channel. Ten
        // samples of one channel therefore take 68 bytes.
        TMviRecDevice dev{.IndexSize = 28 + 4 * 10, .IDs = {2001}};
        Configure(r, dev, "10\r\n", 40);
        // The builder's arguments are the class handle, record index, sample count, samples before
        // the trigger, trigger value, stamp, channel count, position of the binary channel (-1 for
        // none) and record size.
        int32_t n = r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 10, 2, c.trg, MviStampUTC(CStartRec, 0, 4, 0), 1, -1,
                                                            dev.IndexSize)}));
        EXPECT_EQ(n, 1) << r.LastErr();
        ASSERT_EQ(asked.size(), 1u) << c.fw;
        // For version 2.1.20, trigger 5 asks for 38912 + 5 - 1 = 38916, while EvID stays 5.
        // Recorder S does not simply add its trigger value: 0x0030 is 48 but has to lead to event
        // 11.
        EXPECT_EQ(asked[0], c.askedID) << c.fw << " " << c.trg;
        EXPECT_EQ(r.EvID(), c.evID);
    }
    // Unknown: the symbol names the ID without the variant correction.
    TMviValRecAB r(false, mv_RecA_1, MviVersion("2.1.20"));
    TMviRecDevice dev{.IndexSize = 68, .IDs = {2001}};
    r.OnGetMessPtr = Dict.Callback();
    Configure(r, dev, "10\r\n", 40);
    r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 10, 2, 99, MviStampUTC(CStartRec, 0, 4, 0), 1, -1, 68)}));
    // 38912 + 99 gives 39011. With this version the dictionary is asked one below that, so the
    // text in the symbol and the ID looked up differ.
    EXPECT_EQ(r.EvSymb(), "Err_39011");
}

TEST_F(MviRecorders, SignalResetAndReadCommands)
{
    // The signal was reset up to index 6; next index 7 sends the class's signal once.
    struct Sig {
        std::string fw;
        TDataClass cls;
        std::string cmd;
    } sigs[] = {
        {"2.1.20", mv_RecA_2, "A: mviSGNL 56 0=0"}, {"3.1.20", mv_RecS_2, "A: mviSGNL 103 0=0"},
        {"2.1.20", mv_RecC_1, "A: mviSGNL 15 0=0"}, {"3.1.20", mv_RecB_1, "A: mviSGNL 14 0=0"},
        {"5.1.20", mv_RecA_2, ""},                  {"4.2.20", mv_RecC_2, ""},
    };
    for (const auto& s : sigs) {
        std::unique_ptr<TMviValRecEvt> r;
        // The C classes have a reader type of their own, while the A, B and S classes share
        // TMviValRecAB. The signal command is tested through their common base.
        if (CMvRecCSet.Contains(s.cls))
            r = std::make_unique<TMviValRecC>(false, s.cls, MviVersion(s.fw));
        else
            r = std::make_unique<TMviValRecAB>(false, s.cls, MviVersion(s.fw));
        // Without a configuration the negative distance sets the next index directly, here to 6.
        // The command fetched for 6 is thrown away, so that the check below sees only the step to
        // 7.
        r->SetNextIndex(-6);
        (void)r->GetMviSgnlResetCmd();
        r->SetNextIndex(-7);
        EXPECT_EQ(r->GetMviSgnlResetCmd(), s.cmd) << s.fw << " " << CMvClsID[s.cls];
        EXPECT_EQ(r->GetMviSgnlResetCmd(), "") << "the same index again";
        // Versions without a reset signal return an empty command, and for those nothing is
        // claimed about LastCmd.
        if (!s.cmd.empty()) {
            EXPECT_EQ(r->LastCmd(), s.cmd);
        }
    }
    TMviValRecAB r(false, mv_RecA_2, MviVersion("2.1.20"));

    // Whole records: the length counts started blocks of 255 bytes.
    for (auto [size, len] : {std::pair{2048, 9}, {255, 1}, {256, 2}}) {
        TMviValRecAB a(false, mv_RecA_1, MviVersion("4.2.20"));
        a.OnGetMessPtr = Dict.Callback();
        TMviRecDevice dev{.IndexSize = size, .IDs = {2001}};
        Configure(a, dev, "10\r\n", 45);
        // The offset is the record's slot in the ring times 32768: index 45 in a ring of 20 is
        // slot 5, which gives 163840. The length is the size divided by 255 and rounded up, so
        // 2048 bytes need 9 blocks while 255 still fit into one.
        EXPECT_EQ(a.ReadStr(), fmt::sprintf("A: mviAbsIndex# 6,FREAD mvi.6 %d %d", (45 % 20) * 32768, len));
        EXPECT_EQ(a.NI(), 45) << "no correction of the next index";
    }
    EXPECT_EQ(r.GetTiggerSectName(), "TRIGGER_AB");
    EXPECT_EQ(TMviValRecC(false, mv_RecC_2, MviVersion("4.2.20")).GetTiggerSectName(), "TRIGGER_C");
}

TEST_F(MviRecorders, ResumePointFromTheLastStoredRecord)
{
    // Absolute index 100, 20 records in the ring: the oldest one still there is 81.
    struct Case {
        // The fields are the first row's ID, time and fraction, then the last row's ID, time and
        // fraction, then the last record index. After record 95 reading goes on at 96. After 50 it
        // would be 51, but that has left the ring, so the oldest one, 81, is taken, as it is for
        // an empty or unreadable row.
        std::string row;
        int32_t next;
    } cases[] = {
        {"1;2023-11-14 10:00:00;0;30;2023-11-14 11:00:00;0;95", 96},
        {"1;2023-11-14 10:00:00;0;30;2023-11-14 11:00:00;0;50", 81},
        {"", 81},
        {"x;y;z;q;r;s;t", 81},
    };
    // The row is machine text: read alike for a German user.
    for (const bool german : {false, true}) {
        // The optional keeps the German settings in force for one whole pass and ends them with
        // it, so the plain pass and the German pass do not mix.
        std::optional<test::TGermanUser> de;
        if (german) de.emplace();
        for (const auto& c : cases) {
            TMviValRecC r(false, mv_RecC_1, MviVersion("4.2.20"));
            r.OnGetMessPtr = Dict.Callback();
            std::vector<std::string> log;
            r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
            TMviRecDevice dev{.IndexSize = 400, .AbsIdx = 100, .IDs = {2001}};
            // The start at 90 differs from both expected results, so a call that changed nothing
            // could not pass unnoticed.
            Configure(r, dev, "2\r\n39\r\n", 90);
            r.SQLMinMaxVals(c.row);
            EXPECT_EQ(r.NI(), c.next) << c.row << (german ? " (German user)" : "");
            EXPECT_EQ(r.NxtAction(), nxGetData);
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().find("DblErr=False"), std::string::npos) << log.back();
        }
    }
    // A table whose first row is known keeps its position; the log tells.
    TMviValRecC r(false, mv_RecC_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    std::vector<std::string> log;
    r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
    TMviRecDevice dev{.IndexSize = 400, .AbsIdx = 100, .IDs = {2001}};
    Configure(r, dev, "2\r\n39\r\n", 90);
    r.SQLMinMaxVals("1;2023-11-14 10:00:00;0;30;2023-11-14 11:00:00;0;95");
    r.SQLMinMaxVals("1;2023-11-14 10:00:00;0;30;2023-11-14 11:00:00;0;50");
    // The second row alone would have led to 81. The position gained from the first call has to
    // survive, since going back would read records again that are already stored.
    EXPECT_EQ(r.NI(), 96);
    EXPECT_NE(log.back().find("DblErr=True"), std::string::npos) << log.back();
    // Without a log sink nothing breaks.
    TMviValRecC quiet(false, mv_RecC_1, MviVersion("4.2.20"));
    quiet.SQLMinMaxVals("");
}

// ---------------------------------------------------------------------------------------------
// Recorders A, B and S

TEST_F(MviRecorders, SampleStampsAndRows)
{
    for (bool bin : {false, true}) {
        TMviValRecAB r(bin, mv_RecA_1, MviVersion("4.2.20"));
        std::vector<TStored> st;
        Own(r, st);
        // The binary channel stands between the two analogue ones, so a column that slips by one
        // shows up. The record takes 28 + 4 * 3 * 2048 = 24604 bytes.
        TMviRecDevice dev{.Bin = bin, .IndexSize = 28 + 4 * 3 * 2048, .IDs = {2001, 2003, 2002}};
        Configure(r, dev, "2048\r\n", 40);
        EXPECT_EQ(r.ConfStr(), bin ? "A: mviRecALen1#,fsp# mvi.6,A: FREAD. mviC.6 0 *"
                                   : "A: mviRecALen1#,fsp# mvi.6,A: FREAD mviC.6 0 *");
        const TBytes stamp = MviStampUTC(CStartRec, 0, 4, 0);
        EXPECT_EQ(r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 2048, 512, 5, stamp, 3, 1, dev.IndexSize)})), 1)
            << r.LastErr();
        ASSERT_EQ(st.size(), 1u);
        // The owner has to take rows and texts inside OnMviOneRecord; after AnalyseValues there is
        // nothing left to fetch them from.
        EXPECT_TRUE(r.RecABCVal().empty()) << "the matrix lives only in the notification";
        EXPECT_EQ(r.NI(), 41);
        EXPECT_EQ(r.BinChnIdx(), 1);
        const int64_t trg = CStartRec * CNsRec;
        EXPECT_EQ(st[0].Sample0.TSUTC, trg - 50000000) << "display: 512 samples (50 ms) before the trigger";
        // The sample rate is 10240 Hz. 512 samples are exactly 50 ms, and 511 samples are
        // 49902343.75 ns, whose fraction is dropped.
        EXPECT_EQ(st[0].First.TSUTC, trg - 49902343) << "rows: 511 samples before it";
        const auto lines = Lines(st[0].Rows);
        // A new INSERT head starts after every 250 rows, so 2048 rows need nine heads: eight full
        // blocks and one of 48 rows.
        ASSERT_EQ(lines.size(), 2048u + 9u);
        EXPECT_EQ(lines[0], "INSERT INTO pa_u3creca1_00021 VALUES");
        const auto f = RowFields(lines[1]);
        // Four fixed columns come first, namely the row ID, the local time, the UTC stamp and the
        // record index. One column per channel follows in the order of the device's ID list.
        ASSERT_EQ(f.size(), 7u) << lines[1];
        EXPECT_EQ(f[0], "0");
        EXPECT_EQ(f[2], std::to_string(trg - 49902343));
        EXPECT_EQ(f[3], "40");
        // The expected text goes through the same number formatting as the stored row, so the
        // comparison does not depend on how many digits are written.
        EXPECT_EQ(f[4], TSQLMySQL::SglToPasStr(MviRecSample(40, 0, 0)));
        EXPECT_EQ(f[5], std::to_string(MviRecWord(40, 0))) << "the word unsigned, bit 31 set";
        EXPECT_EQ(f[6], TSQLMySQL::SglToPasStr(MviRecSample(40, 0, 2)));
        EXPECT_NE(st[0].Catalogue.find("'RECA','a__1',5,'trgu1','pa_u3creca1_00021',40,2048,10240"),
                  std::string::npos)
            << st[0].Catalogue;
        EXPECT_NE(st[0].UpdateEvent.find("UPDATE dazudez SET RecAB='Y' WHERE Stat='a__1' && Time>"), std::string::npos)
            << st[0].UpdateEvent;
    }
}

TEST_F(MviRecorders, HeadLinesEvery250Rows)
{
    TMviValRecAB r(false, mv_RecB_1, MviVersion("4.2.20"));
    std::vector<TStored> st;
    Own(r, st);
    TMviRecDevice dev{.IndexSize = 28 + 4 * 600, .IDs = {2001}};
    Configure(r, dev, "600\r\n", 40);
    ASSERT_EQ(r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 600, 100, 5, MviStampUTC(CStartRec, 0, 4, 0), 1, -1,
                                                       dev.IndexSize)})),
              1);
    ASSERT_EQ(st.size(), 1u);
    const auto lines = Lines(st[0].Rows);
    ASSERT_EQ(lines.size(), 603u);
    std::vector<size_t> heads, ends;
    // The variable row counts data rows only. A head is noted with the number of the row that
    // follows it, an end with the row that closes the statement, which gives pairs such as 249 and
    // 250.
    for (size_t i = 0, row = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("INSERT INTO")) {
            heads.push_back(row);
            continue;
        }
        if (lines[i].ends_with(");")) ends.push_back(row);
        ++row;
    }
    EXPECT_EQ(heads, (std::vector<size_t>{0, 250, 500}));
    EXPECT_EQ(ends, (std::vector<size_t>{249, 499, 599}));
    // 10 ms apart; rows from 99 samples before the trigger
    EXPECT_EQ(RowFields(lines[2])[2], std::to_string(CStartRec * CNsRec - 98 * 10000000LL));
    EXPECT_EQ(r.SampleRate(), 100.0);
}

TEST_F(MviRecorders, ReTriggerRecordsJoinTheirFirstRecord)
{
    TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
    std::vector<TStored> st;
    Own(r, st);
    // With newest index 70 and 40 places the ring reaches back to 31, so all the records from 40
    // to 65 are still present.
    TMviRecDevice dev{.IndexSize = 28 + 4 * 2048, .Ring = 40, .AbsIdx = 70, .IDs = {2001}};
    Configure(r, dev, "2048\r\n", 40);
    const TBytes stamp = MviStampUTC(CStartRec, 0, 4, 0);
    std::vector<TBytes> recs = {MviRecABBytes(21, 40, 2048, 512, 5, stamp, 1, -1, dev.IndexSize)};
    // A re-trigger record has 4294967295 in place of the samples before the trigger, and its
    // running number in place of the trigger value. Each one gets a stamp of its own, a second
    // later than the last, so that rows timed by the wrong stamp would be noticed.
    for (uint16_t n = 1; n <= 25; ++n)
        recs.push_back(MviRecABBytes(21, 40 + n, 2048, 4294967295u, n, MviStampUTC(CStartRec + n, 0, 4, 0), 1, -1,
                                     dev.IndexSize));
    ASSERT_EQ(r.AnalyseValues(dev.Data(recs)), 26) << r.LastErr();
    ASSERT_EQ(st.size(), 26u);
    EXPECT_FALSE(st[0].Seq);
    // Index 42, running number 2: rows of record 40, from 3584 samples after its trigger.
    const TStored& s2 = st[2];
    EXPECT_TRUE(s2.Seq);
    EXPECT_EQ(s2.Catalogue, "");
    // The count covers the whole sequence so far: the records 40, 41 and 42 with 2048 samples each
    // make 6144. It is set as a total, not added in the database.
    EXPECT_EQ(s2.SeqUpdate, "UPDATE mvirecord SET Sample=6144 WHERE TabName='pa_u3creca1_00021' && RecID=40");
    const auto f = RowFields(Lines(s2.Rows)[1]);
    EXPECT_EQ(f[3], "40");
    // Two records lie before this one, less the 512 samples ahead of the trigger: 2 * 2048 - 512 =
    // 3584 samples, which at 10240 Hz are 0.35 s. The record's own stamp plays no part here.
    EXPECT_EQ(f[2], std::to_string(CStartRec * CNsRec + 350000000));
    // 24 x 2048 samples still join; the 25th re-trigger record (51200 samples) is a record of its own.
    EXPECT_TRUE(st[24].Seq);
    EXPECT_FALSE(st[25].Seq);
    // The record that no longer joins is catalogued under its own index 65. Its running number 25
    // stands in the event column, with RETRIGGER as the symbol, instead of being looked up as a
    // trigger.
    EXPECT_NE(st[25].Catalogue.find("'RECA','a__1',25,'RETRIGGER','pa_u3creca1_00021',65,2048"), std::string::npos)
        << st[25].Catalogue;
    const auto g = RowFields(Lines(st[25].Rows)[1]);
    EXPECT_EQ(g[3], "65");
    EXPECT_EQ(g[2], std::to_string((CStartRec + 25) * CNsRec + 97656)) << "one sample after its own stamp";
    // Only the part up to the century is compared. The next index has already moved from 65 to 66.
    EXPECT_EQ(r.GetReTriggerInfo().substr(0, 33), "RETRIGGER_A: CRecA1 [NI=66 DT='20");
}

TEST_F(MviRecorders, ReTriggerAfterARestartContinuesTheStoredSequence)
{
    // The last catalogued sequence holds 6144 samples of 2048-sample records from index 40.
    TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
    std::vector<TStored> st;
    Own(r, st);
    std::vector<std::string> log;
    r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
    TMviRecDevice dev{.IndexSize = 28 + 4 * 2048, .AbsIdx = 50, .IDs = {2001}};
    Configure(r, dev, "2048\r\n", 35);
    EXPECT_NE(r.SQLLastRecCnt().find("SELECT Sample FROM mvirecord WHERE TabName='pa_u3creca1_00021' && RecID=(SELECT "
                                     "MAX(RecID) FROM mvirecord WHERE TabName='pa_u3creca1_00021' && Stat='a__1')"),
              std::string::npos)
        << r.SQLLastRecCnt();
    // The stored sample count has to be known before SQLMinMaxVals works out the resume point.
    // 6144 / 2048 gives three records, 40 to 42, so reading goes on at 43; with the index 40 alone
    // it would be 41 and two records would be stored twice.
    r.SetSQLLastRecCnt("6144");
    r.SQLMinMaxVals("1;2023-11-14 10:00:00;0;3000;2023-11-14 11:00:00;0;40");
    EXPECT_EQ(r.NI(), 43);
    EXPECT_NE(log.back().find("TblNam=pa_u3creca1_00021 FI=43 SQL=3001/"), std::string::npos) << log.back();
    // Index 43 carries running number 3: it continues record 40.
    ASSERT_EQ(r.AnalyseValues(dev.Data({MviRecABBytes(21, 43, 2048, 4294967295u, 3, MviStampUTC(CStartRec, 0, 4, 0), 1,
                                                       -1, dev.IndexSize)})),
              1);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_TRUE(st[0].Seq);
    // The start of the sequence follows from the record itself: index 43 less running number 3 is
    // 40, the same as the catalogued record. That lets the sequence go on although this reader
    // never saw its beginning.
    EXPECT_EQ(r.ReTrgStartIdx(), 40);
    // The new total is built on the stored one: 6144 + 2048 = 8192.
    EXPECT_EQ(st[0].SeqUpdate, "UPDATE mvirecord SET Sample=8192 WHERE TabName='pa_u3creca1_00021' && RecID=40");
    // The row from the database named 3000 as its last ID, so numbering goes on from there and
    // does not begin at 0 again.
    EXPECT_EQ(RowFields(Lines(st[0].Rows)[1])[0], "3001") << "IDs go on behind the stored rows";
}

TEST_F(MviRecorders, TriggerSwitchRecordsAreCataloguedAsDeliberate)
{
    TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
    std::vector<TStored> st;
    Own(r, st);
    TMviRecDevice dev{.IndexSize = 28 + 40, .IDs = {2001}};
    Configure(r, dev, "10\r\n", 40);
    // Trigger 7 has the symbol TRGSW_1 and trigger 5 an ordinary one. Two otherwise equal records
    // show that the mark DT depends on the trigger and is not carried over to the next record.
    r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 10, 2, 7, MviStampUTC(CStartRec, 0, 4, 0), 1, -1, 68),
                              MviRecABBytes(21, 41, 10, 2, 5, MviStampUTC(CStartRec, 0, 4, 0), 1, -1, 68)}));
    ASSERT_EQ(st.size(), 2u);
    EXPECT_NE(st[0].Catalogue.find(",'DT','-',0,0,0)"), std::string::npos) << st[0].Catalogue;
    EXPECT_NE(st[1].Catalogue.find(",'__','-',0,0,0)"), std::string::npos) << st[1].Catalogue;
}

TEST_F(MviRecorders, FullLinearMemoryIsClearedOncePerIndex)
{
    TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    TMviRecDevice dev{.IndexSize = 68, .AbsIdx = 50, .IDs = {2001}, .Fill = 100};
    Configure(r, dev, "10\r\n", 50);
    // File type 1 selects the linear memory, which has to be cleared when it is full, while a ring
    // simply overwrites its oldest record.
    r.SetMvFType(1);
    EXPECT_TRUE(r.CheckNext());
    r.SetNextAction(nxReady);
    EXPECT_EQ(r.NxtAction(), nxGetConf) << "without a clear callback nothing breaks";
    // A fresh reader is used, so that nothing the first one noted for index 50 can hold back the
    // request that is counted here.
    TMviValRecAB s(false, mv_RecA_1, MviVersion("4.2.20"));
    s.OnGetMessPtr = Dict.Callback();
    Configure(s, dev, "10\r\n", 50);
    s.SetMvFType(1);
    std::vector<std::string> asked;
    s.OnClearData = [&](TMviVal*, int32_t, TMviClearKind k, const std::string& info, const std::string& cmd) {
        EXPECT_EQ(k, mviLinClear);
        asked.push_back(info + "|" + cmd);
    };
    s.SetNextAction(nxReady);
    s.SetNextAction(nxReady);
    // Two passes through nxReady at the same index lead to one request only. Without that a device
    // that is slow to clear would be sent the command again and again.
    EXPECT_EQ(asked, (std::vector<std::string>{"CRecA1 [Idx=50]|A: SysOpen,mviBRESET# 6"}));
    EXPECT_EQ(s.NxtAction(), nxGetConf);
}

TEST_F(MviRecorders, RecordsThatCannotBeDecodedAreRefused)
{
    struct Case {
        const char* what;
        // For one channel, 11 samples need 28 + 44 = 72 bytes and exceed the 68 there are.
        // 0x40000001 samples times 4 wrap round to 4 in 32 bits, so a size check done in 32 bits
        // would let the record pass.
        uint32_t n;
        int32_t indexSize;
    } cases[] = {
        {"no samples", 0, 68},
        {"more samples than the record holds", 11, 68},
        {"a sample count that overflows", 0x40000001u, 68},
    };
    for (const auto& c : cases) {
        TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
        std::vector<TStored> st;
        Own(r, st);
        std::vector<std::string> log;
        r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
        TMviRecDevice dev{.IndexSize = c.indexSize, .IDs = {2001}};
        Configure(r, dev, "10\r\n", 40);
        TBytes rec = MviRecABBytes(21, 40, 10, 2, 5, MviStampUTC(CStartRec, 0, 4, 0), 1, -1, c.indexSize);
        // The record is built correctly first and then only its sample count, four bytes from
        // offset 6 with the highest first, is replaced. The refusal can therefore have no other
        // cause.
        rec[6] = uint8_t(c.n >> 24), rec[7] = uint8_t(c.n >> 16), rec[8] = uint8_t(c.n >> 8), rec[9] = uint8_t(c.n);
        EXPECT_EQ(r.AnalyseValues(dev.Data({rec})), 0) << c.what;
        EXPECT_TRUE(st.empty()) << c.what;
        EXPECT_NE(r.LastErr().find("refused"), std::string::npos) << c.what;
        ASSERT_FALSE(log.empty());
        // The index has to advance past a refused record as well, otherwise the same one would be
        // asked for without end.
        EXPECT_EQ(r.NI(), 41) << "the reader moves on";
        EXPECT_EQ(r.NxtAction(), nxGetConf);
    }
    // A record length of 0 would divide the resume point: the configuration is refused.
    TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
    TMviRecDevice dev{.IndexSize = 68, .IDs = {2001}};
    EXPECT_FALSE(r.AnalyseConfig(dev.Conf("0\r\n"), false));
    EXPECT_NE(r.LastErr().find("record length 0"), std::string::npos);
    // Text that is no number falls back to 3 and is accepted, while a readable 0 is refused. The
    // two cases must not be treated alike.
    EXPECT_TRUE(r.AnalyseConfig(dev.Conf("x\r\n"), false)) << "not a number: 3";
    EXPECT_EQ(r.MvRecSpeci().Len, 3);
    // A foreign class handle ends the answer.
    TMviValRecAB f(false, mv_RecA_1, MviVersion("4.2.20"));
    f.OnGetMessPtr = Dict.Callback();
    Configure(f, dev, "10\r\n", 40);
    // The device answers for class handle 21 and this record carries 22. No record is counted, and
    // the reader goes back to asking for the configuration.
    EXPECT_EQ(f.AnalyseValues(dev.Data({MviRecABBytes(22, 40, 10, 2, 5, MviStampUTC(CStartRec, 0, 4, 0), 1, -1, 68)})),
              0);
    EXPECT_EQ(f.NxtAction(), nxGetConf);
}

TEST_F(MviRecorders, PanelTextsOfASampledRecord)
{
    TMviValRecAB r(false, mv_RecS_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    TMviRecDevice dev{.IndexSize = 28 + 4 * 2 * 4, .IDs = {2001, 2003}};
    Configure(r, dev, "4\r\n", 40);
    std::vector<std::string> col0(6), col2(6);
    std::string text;
    // The panel texts are taken inside the notification, because the sample matrix is gone once it
    // returns.
    r.OnMviOneRecord = [&](TMviVal* v) {
        v->FillColumn(0, col0);
        v->FillColumn(2, col2);
        text = v->DataAsString();
    };
    r.AnalyseValues(dev.Data({MviRecABBytes(21, 40, 4, 1, 1, MviStampUTC(CStartRec, 0, 4, 0), 2, 1, dev.IndexSize, 175.5f)}));
    EXPECT_FLOAT_EQ(r.RippleFreq(), 175.5f);
    EXPECT_EQ(r.SymbAt(0), "TIME;TSUTC;RecID");
    EXPECT_EQ(r.SymbAt(2), "bin");
    // Column 0 joins the time with the record index and the channels begin at column 1. With two
    // channels, column 3 has no symbol and yields an error text instead of failing.
    EXPECT_EQ(r.SymbAt(3), "Err_3");
    EXPECT_EQ(col0[1].substr(0, 4), "1: '");
    // Element 0 is left for a caption, so the four samples fill the elements 1 to 4 and the fifth
    // stays empty.
    EXPECT_EQ(col0[5], "");
    // bits 15..0 of the words 0x80000028 and 0x80000128
    EXPECT_EQ(col2[1], "----" "-" "----" "-" "--+-" "-" "+---");
    // Four groups of four bits are joined by a dash, which looks the same as a cleared bit. 0x0128
    // has the bits 8, 5 and 3 set, hence one plus in each of the last three groups; bit 31 lies
    // outside the part shown.
    EXPECT_EQ(col2[2], "----" "-" "---+" "-" "--+-" "-" "+---");
    EXPECT_EQ(Lines(text).size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Recorders with an export

TEST_F(MviRecorders, ExportVariantWritesEveryRecordAndGrowingSequence)
{
    const std::filesystem::path dir = std::filesystem::path(Dir) / "mv_recab_export";
    // Files of an earlier run would be counted among the exported ones, so the directory is
    // emptied before the reader writes.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TMviValRecAB_Export r(false, mv_RecA_1, MviVersion("4.2.20"));
    r.SetExportDir(dir.string(), expComtrade);
    std::vector<TStored> st;
    Own(r, st);
    TMviRecDevice dev{.IndexSize = 28 + 4 * 2 * 100, .Ring = 40, .AbsIdx = 70, .IDs = {2001, 2003}};
    Configure(r, dev, "100\r\n", 40);
    r.SetBinChnNam("in1;in2");
    // Index 41 continues 40, while 42 comes a minute later with an ordinary trigger and opens a
    // new file. Three records therefore give two data files.
    const std::vector<TBytes> recs = {
        MviRecABBytes(21, 40, 100, 20, 5, MviStampUTC(CStartRec, 0, 4, 0), 2, 1, dev.IndexSize),
        MviRecABBytes(21, 41, 100, 4294967295u, 1, MviStampUTC(CStartRec + 1, 0, 4, 0), 2, 1, dev.IndexSize),
        MviRecABBytes(21, 42, 100, 30, 5, MviStampUTC(CStartRec + 60, 0, 4, 0), 2, 1, dev.IndexSize)};
    ASSERT_EQ(r.AnalyseValues(dev.Data(recs)), 3) << r.LastErr();
    ASSERT_EQ(st.size(), 3u);
    EXPECT_TRUE(st[1].Seq);
    // One COMTRADE record per first record; the re-trigger record's samples continue its data file.
    std::vector<std::string> dats;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".DAT") dats.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. The names begin with date and time, so sorting them
    // puts the earlier record first.
    std::sort(dats.begin(), dats.end());
    ASSERT_EQ(dats.size(), 2u);
    // The file name carries the local time, which is one hour ahead of the 22:13:20 UTC of the
    // stamp.
    EXPECT_EQ(dats[0], "20231114_231320_000_OSCI_a_.DAT");
    EXPECT_EQ(dats[1], "20231114_231420_000_OSCI_a_.DAT");
    EXPECT_TRUE(std::filesystem::exists(dir / "20231114_231320_000_OSCI_a_.CFG"));
    // Sample lines begin with a digit, so this drops any other lines before counting.
    const auto rows = [](const std::string& text) {
        std::vector<std::string> r;
        for (const auto& l : Lines(text))
            if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) r.push_back(l);
        return r;
    };
    const auto seq = rows(MviReadFile((dir / dats[0]).string()));
    ASSERT_EQ(seq.size(), 200u);
    EXPECT_TRUE(seq[0].starts_with("00000001,00000000,")) << seq[0];
    // numbers go on; the time column goes on by the re-trigger record's distance from the file's
    // start (the first sample to the microsecond, as the configuration states it)
    const int64_t apart = (st[1].Sample0.TSLoc - st[0].Sample0.TSLoc / 1000 * 1000 + 500) / 1000;
    ASSERT_GT(apart, 0);
    EXPECT_TRUE(seq[100].starts_with(fmt::format("00000101,{:08d},", apart))) << seq[100];
    EXPECT_EQ(rows(MviReadFile((dir / dats[1]).string())).size(), 100u);
    // The configuration has to be brought up to date when the sequence grows: its last sample
    // number must read 200, not the 100 of the first record.
    EXPECT_NE(MviReadFile((dir / "20231114_231320_000_OSCI_a_.CFG").string()).find("\r\n10240,200\r\n"),
              std::string::npos);
    // The channel descriptions and the binary inputs the exporter asks for.
    TFileExport* fe = r.FileExport();
    ASSERT_NE(fe, nullptr);
    const TExportScale sc = r.ExportScale(fe, 0);
    EXPECT_EQ(sc.SymSyno, "u1");
    EXPECT_EQ(sc.Unt, "V");
    EXPECT_EQ(sc.Min, -sc.Max) << "an oscillogram swings both ways";
    TBinChnList bins;
    // The names given to SetBinChnNam decide how many binary inputs there are. The position in the
    // list is the bit number, so the second name belongs to bit 1.
    EXPECT_EQ(r.GetBinInfo(fe, bins), 2);
    EXPECT_EQ(bins[1].Name, "in2");
    EXPECT_EQ(bins[1].Bit, 1u);
    std::filesystem::remove_all(dir);
}

// The binary channel between two analogue ones: the text table reads every column back at its
// place, and COMTRADE's status channels carry the word's bits.
TEST_F(MviRecorders, ExportWithTheBinaryChannelBetweenAnalogueOnes)
{
    const std::filesystem::path dir = std::filesystem::path(Dir) / "mv_recab_export_bin";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TMviRecDevice dev{.IndexSize = 28 + 4 * 3 * 100, .Ring = 40, .AbsIdx = 70, .IDs = {2001, 2003, 2002}};
    const uint32_t idx = 40;
    for (TExportFormat form : {expCSV, expComtrade}) {
        SCOPED_TRACE(int(form));
        // The directory is emptied for each format, because the search below takes a file by its
        // extension alone.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        TMviValRecAB_Export r(false, mv_RecA_1, MviVersion("4.2.20"));
        r.SetExportDir(dir.string(), form);
        std::vector<TStored> st;
        Own(r, st);
        Configure(r, dev, "100\r\n", 40);
        // Nine names make nine status channels in COMTRADE, although the word has 32 bits. In the
        // CSV file the word stays a single column, whatever the names are.
        r.SetBinChnNam("in0;in1;in2;in3;in4;in5;in6;in7;in8");
        const TBytes rec = MviRecABBytes(21, idx, 100, 20, 5, MviStampUTC(CStartRec, 0, 4, 0), 3, 1, dev.IndexSize);
        ASSERT_EQ(r.AnalyseValues(dev.Data({rec})), 1) << r.LastErr();
        std::string file;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == (form == expCSV ? ".CSV" : ".DAT")) file = e.path().string();
        ASSERT_FALSE(file.empty());
        const auto lines = Lines(MviReadFile(file));
        if (form == expCSV) {
            ASSERT_EQ(lines.size(), 101u);
            const auto split = [](std::string l) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
                std::vector<std::string> f;
                std::stringstream in(l);
                for (std::string x; std::getline(in, x, ';');) f.push_back(x);
                return f;
            };
            EXPECT_EQ(split(lines[0]), (std::vector<std::string>{"ID", "Time", "NS", "u1", "bin", "u2"}));
            for (uint32_t j = 0; j < 100; ++j) {
                const auto f = split(lines[j + 1]);
                ASSERT_EQ(f.size(), 6u) << lines[j + 1];
                // ShownNumber turns the written text back into a number, so values are compared
                // and not their notation.
                const auto num = [](const std::string& v) { return ShownNumber(v); };
                EXPECT_DOUBLE_EQ(num(f[3]), MviRecSample(idx, j, 0)) << j;
                EXPECT_DOUBLE_EQ(num(f[4]), double(MviRecWord(idx, j))) << j;
                EXPECT_DOUBLE_EQ(num(f[5]), MviRecSample(idx, j, 2)) << j;
            }
        } else {
            // two analogue channels, nine status channels from the word of channel 1
            size_t n = 0;
            for (const auto& l : lines) {
                if (l.empty() || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
                // The comparison counts as 1 or 0, so exactly one character is cut if the line
                // ends with a carriage return. The check above has already ruled out an empty
                // line, for which back() would be undefined.
                const auto f = RowFields(l.substr(0, l.size() - (l.back() == '\r')));
                ASSERT_EQ(f.size(), 2u + 2u + 9u) << l;
                const uint32_t w = MviRecWord(idx, uint32_t(n));
                // The fields are the sample number, the time, two analogue values and then the
                // status channels, so bit b stands in field 4 + b, lowest bit first.
                for (uint32_t b = 0; b < 9; ++b) EXPECT_EQ(f[4 + b], (w >> b) & 1u ? "1" : "0") << l;
                // It advances for sample lines only and so serves as the sample index for the
                // expected word; at the end it proves that all 100 were found.
                ++n;
            }
            EXPECT_EQ(n, 100u);
        }
    }
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Recorder C

TEST_F(MviRecorders, HarmonicSnapshotRows)
{
    for (bool uniLoad : {false, true}) {
        // The switch decides what SQLInsTbl returns: the INSERT statement itself if it is set,
        // otherwise the name of a file that holds the rows.
        FGlobal.UniLoad = uniLoad;
        TMviValRecC r(false, mv_RecC_1, MviVersion("4.2.20"));
        r.OnGetMessPtr = Dict.Callback();
        r.SetDataDir(Dir);
        std::vector<uint16_t> ids;
        for (uint16_t i = 0; i < 8; ++i) {
            Dict.Add(3000u + i, fmt::sprintf("h_u%d", i + 1), vtFloat32);
            ids.push_back(uint16_t(3000 + i));
        }
        // Recorder C has its trigger symbols at 39936 plus the event number, apart from those of
        // the other recorders. 63 is the highest event number it uses.
        Dict.Add(39936 + 63, "u1h5", vtFloat32);
        std::vector<std::string> log;
        r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
        TMviRecDevice dev{.IndexSize = 28 + 4 * 8 * 39, .IDs = ids};
        Configure(r, dev, "2\r\n39\r\n", 40);
        // Six fixed columns and 39 harmonic orders make 45. Since the first order is 2, the last
        // column is h40.
        EXPECT_EQ(r.FieldCount(), 45);
        EXPECT_EQ(r.ConfStr(), "A: MviRecC1st1#,MviRecCLen1#,fsp# Mvi.8,A: FREAD MviC.8 0 *");
        const std::string create = r.SQLCreateTable();
        EXPECT_NE(create.find("(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,Time DATETIME DEFAULT "
                              "'2000-01-01',TSUTC BIGINT,RecID INT UNSIGNED,MGID VARCHAR(10),EvID VARCHAR(10),h2 FLOAT"),
                  std::string::npos)
            << create;
        EXPECT_NE(create.find(",h40 FLOAT)"), std::string::npos) << create;
        std::string rows, cat;
        std::vector<std::string> texts;
        r.OnMviOneRecord = [&](TMviVal* v) {
            // StringAt counts through the table row by row with 45 fields each, so twice the field
            // count covers the first two channels. The texts have to be taken inside the
            // notification.
            for (int32_t n = 0; n < 2 * v->FieldCount(); ++n) texts.push_back(v->StringAt(n));
            rows = v->SQLInsTbl();
            cat = v->SQLInsRecABCD();
        };
        const TBytes rec = MviRecCBytes(21, 40, 39, 2, 200, MviStampUTC(CStartRec, 0, 4, 0), 8, dev.IndexSize);
        ASSERT_EQ(r.AnalyseValues(dev.Data({rec})), 1) << r.LastErr();
        EXPECT_EQ(r.EvID(), 63) << "trigger numbers above 63 are taken as 63";
        EXPECT_EQ(r.EvSymb(), "u1h5");
        EXPECT_EQ(log.back(), "IMPORTANT:RecC HN=39 Fst=2 EvID=63");
        if (uniLoad) {
            EXPECT_TRUE(rows.starts_with("INSERT INTO pa_u3crecc1_00021 VALUES(")) << rows.substr(0, 80);
            EXPECT_FALSE(std::filesystem::exists(Dir + "pa_u3crecc1_00021_40.txt"));
            // With the statement already in hand there is no row file, so the checks below apply
            // only to the other pass.
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(rows)) << rows;
        const auto lines = Lines(MviReadFile(rows));
        std::filesystem::remove(rows);
        // One head line and one row for each of the eight channels. Unlike the sampled recorders,
        // a row here is a channel and its columns are the orders.
        ASSERT_EQ(lines.size(), 9u);
        for (size_t c = 0; c < 8; ++c) {
            const auto f = RowFields(lines[c + 1]);
            ASSERT_EQ(f.size(), 6u + 39u) << lines[c + 1];
            EXPECT_EQ(f[3], "40");
            EXPECT_EQ(f[4], fmt::sprintf("'h_u%d'", c + 1));
            EXPECT_EQ(f[5], "'u1h5'");
            EXPECT_EQ(f[6], TSQLMySQL::SglToPasStr(MviRecCValue(c, 0)));
            // The last order is field 6 + 38 = 44, so this also proves that no order is missing in
            // between.
            EXPECT_EQ(f[44], TSQLMySQL::SglToPasStr(MviRecCValue(c, 38)));
        }
        EXPECT_TRUE(lines[8].ends_with(");"));
        EXPECT_EQ(texts[2], "40");
        EXPECT_EQ(texts[3], "h_u1");
        EXPECT_EQ(texts[4], "u1") << "the harmonic order is cut from the trigger symbol";
        EXPECT_EQ(texts[45 + 3], "h_u2");
        EXPECT_EQ(texts[45 + 6], FltToPasStr(MviRecCValue(1, 0)));
        EXPECT_NE(cat.find("'RECC','a__1',63,'u1h5','pa_u3crecc1_00021',40,1,1,"), std::string::npos) << cat;
    }
}

TEST_F(MviRecorders, HarmonicConfigurationAndRecordChecks)
{
    TMviValRecC r(false, mv_RecC_1, MviVersion("4.2.20"));
    r.OnGetMessPtr = Dict.Callback();
    TMviRecDevice dev{.IndexSize = 28 + 4 * 2 * 5, .IDs = {2001, 2002}};
    Configure(r, dev, "a\r\nb\r\n", 40);
    // Neither line is a number, so both the first order and the order count fall back to 3, which
    // gives the captions H3 to H5.
    EXPECT_EQ(r.N1st(), 3u);
    EXPECT_EQ(r.HNum(), 3u);
    EXPECT_EQ(r.SymbAt(6), "H3");
    std::vector<std::string> row(12);
    r.SymbToRow(row);
    // The row is longer than the nine columns in use. The elements behind them must stay empty, so
    // the reader may not write past its own columns.
    EXPECT_EQ(row, (std::vector<std::string>{"", "", "RecID", "MGID", "EvID", "", "H3", "H4", "H5", "", "", ""}));
    for (int32_t pos : {2, 3, 4}) EXPECT_EQ(row[size_t(pos)], r.SymbAt(pos)) << "each caption over its value's column";
    int n = 0;
    r.OnMviOneRecord = [&](TMviVal*) { ++n; };
    // 6 orders of 2 channels do not fit 48 bytes.
    EXPECT_EQ(r.AnalyseValues(dev.Data({MviRecCBytes(21, 40, 6, 2, 1, MviStampUTC(CStartRec, 0, 4, 0), 2, dev.IndexSize)})), 0);
    EXPECT_EQ(n, 0);
    EXPECT_NE(r.LastErr().find("refused"), std::string::npos);
    // Five orders of two channels need exactly the 40 bytes behind the head, so the limit itself
    // is still accepted. The index is 41 because the refused record 40 has been passed over.
    EXPECT_EQ(r.AnalyseValues(dev.Data({MviRecCBytes(21, 41, 5, 2, 1, MviStampUTC(CStartRec, 0, 4, 0), 2, dev.IndexSize)})), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r.HNum(), 5u) << "the record's own order count";
    // The record overrides the configuration: its first order 2 replaces the fallback 3, and the
    // captions move with it.
    EXPECT_EQ(r.SymbAt(6), "H2");
}
