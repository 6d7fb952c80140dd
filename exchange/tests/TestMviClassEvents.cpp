// The event readers of the older devices driven by built messages: the ring position, the event
// identity from the dictionary, the station's event row, the rows of the common event table
// (stop messages, harmonics, cause texts, durations) and the binary-input rows.
#include "support/MviFixture.h"

#include "MviClassCatalog.h"
#include "MviClassRecEvt.h"
#include "MviClassTransCalc.h"

#include "MvFormatSettings.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>

#include <algorithm>
#include <bit>

using namespace mv;
using namespace mv::test;

namespace {

// Messages built from this second carry a local time one hour ahead of UTC, so the expected texts
// read 23:13:20 beside 1700000000000000000.
constexpr int64_t CStartEvt = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr int64_t CNsEvt = 1000000000;

// An event value travels as a raw 32-bit word; for float events that word is the bit pattern, not
// a converted number: 1.5f goes out as 0x3FC00000.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// The tests share one pattern: SetUp fills the dictionary, Configure brings a reader to a known
// ring position, and One feeds it single messages. Each message fed moves the position on by one,
// so a test that calls One repeatedly on the same reader must stay below index 60.
class MviEvents : public MviFixture {
protected:
    void SetUp() override
    {
        MviFixture::SetUp();
        // The value channel's own entry; configured readers are expected to give their channels
        // this number.
        Dict.Add(256, "evt", vtUInt32, valcnt, "");
        // Group, stop mark and value type decide which rows an event yields, so the tests depend
        // on these numbers. 12 is the stop of 11, because a stop closes the number below it, and 0
        // is a stop as well, to cover the wrap to 255.
        Event(5, "five", evtSys, false);
        Event(10, "dip", evtVD, false);
        Event(11, "dipe", evtVD, false);
        Event(12, "dipx", evtVD, true);
        Event(0, "zero", evtVD, true);
        Event(13, "int", evtINT, false);
        Event(20, "uhn", evtHN, false, vtUInt32);
        Event(21, "pst", evtPST, false);
        Event(22, "sys", evtSys, false, vtUInt32);
        Event(30, "BinInput", evtBin, false, vtUInt32);
        Event(31, "rvcs", evtRVC, false);
        Event(32, "dura", evtSys, false);
        Event(40, "flags", evtSys, false, vtBit32);
        Event(41, "count", evtSys, false, vtInt32);
    }
    // Event texts live in the dictionary at 32768 plus the event number, so event 5 is entry
    // 32773. The value type defaults to float; integer and bit types make the reader take the word
    // as it is.
    void Event(uint16_t Nr, const std::string& Sym, TMvEvtGrp Grp, bool Stop, TMvValTyp Typ = vtFloat32)
    {
        Dict.Add(32768u + Nr, Sym, Typ, valcnt, "");
        TMessRec& r = Dict.Recs[32768u + Nr];
        // The group reaches the reader as a name in Temp and the stop mark as a number in FreeUse.
        r.Temp = GetMvEvtGrpNam(Grp);
        r.FreeUse = Stop ? 1 : 0;
        r.Phase = Nr == 13 ? ph12 : phL1;
        // The semicolon separates two grid columns: "Design five;> 10 %" is shown as designation
        // "Design five" and term "> 10 %".
        r.Design = "Design " + Sym + ";> 10 %";
    }

    // A reader of the event class configured on a ring of 100 messages up to index 60, at `Next`.
    void Configure(TMviValEvt& R, int32_t Next = 40)
    {
        R.OnGetMessPtr = Dict.Callback();
        R.OnInfoString = [this](const std::string& s) { Log.push_back(s); };
        TMviConfRecB c;
        c.ClsHdl = 21;
        c.AbsIdx = 60;
        c.IndexNumber = 100;
        c.LastIdx = 60;
        c.FstIdx = 0;
        c.IndexSize = 16;
        c.ChanNumber = 2;
        // A failed ASSERT here leaves only Configure, not the calling test, which then goes on
        // with a half-configured reader; look at the first failure reported.
        ASSERT_TRUE(R.AnalyseConfig("80\r\n" + MviAnswerText(MviConfBytes(c), false), false)) << R.LastErr();
        TBytes map;
        // The map names class handle 21 as the configuration does. Its 1234 differs from the
        // dictionary's 256, which shows that the channel number does not come from the map.
        PutBE16(map, 21);
        PutBE16(map, 1234);
        PutBE16(map, 0);
        ASSERT_TRUE(R.AnalyseChMap(MviAnswerText(map, false)));
        ASSERT_TRUE(R.AllocSymByID()) << R.LastErr();
        // The position is set after the configuration because it is judged against the ring
        // window, and it is read back to make sure it was taken.
        R.SetNextIndex(Next);
        ASSERT_EQ(R.NI(), Next);
    }
    // One message through the reader; what the owner takes in its notification.
    struct TTaken {
        std::string Own, DaZudez, MsgFile;
    };
    // The three texts are fetched inside the notification, while the reader stands on this
    // message; without a notification they stay empty. The callback refers to the local result, so
    // it is valid only during this call, and each call installs a new one.
    TTaken One(TMviValEvt& R, uint16_t EvID, uint32_t Word, int64_t Sec)
    {
        TTaken t;
        R.OnMviOneRecord = [&](TMviVal* v) {
            t.Own = v->SQLInsTbl();
            t.DaZudez = v->SQLInsDaZudez();
            t.MsgFile = v->SQLInsMsgFile();
        };
        // The length of 16 has to agree with the IndexSize given in Configure.
        const TBytes m = MviEvtBytes(21, EvID, MviStampUTC(CStartEvt + Sec, 0, 4, 0), Word, 16);
        EXPECT_EQ(R.AnalyseValues(MviDataText(60, m, false)), 1) << R.LastErr();
        return t;
    }

    std::vector<std::string> Log;
};

} // namespace

TEST_F(MviEvents, MessagesAndTheRingPosition)
{
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    Configure(r);
    EXPECT_EQ(r.Channels().size(), 2u);
    for (const auto& ch : r.Channels()) EXPECT_EQ(ch.ID, 256) << "whatever the map says";
    EXPECT_EQ(r.ReadStr(), "A: mviAbsIndex# 9,FREAD mvi.9 1310720 2");
    EXPECT_EQ(r.SQLTblName(), "pa_u3cevent1_0");
    EXPECT_EQ(r.SQLMinMaxTime(), "SELECT ID,Time,Hdl,HdlID FROM pa_u3cevent1_0  ORDER BY ID DESC LIMIT 1");
    // The table holds events of this ring up to index 40; messages behind the ring window are
    // not new, and every message moves the position on.
    r.SQLMinMaxVals("7;x;21;40");
    // The row's fields follow the query above: ID 7, Time x, Hdl 21, HdlID 40. Handle 21 is this
    // ring's, so reading resumes at 40 + 1.
    EXPECT_EQ(r.NI(), 41);
    r.SetNextIndex(61);  // outside the ring window
    // The position is read back rather than assumed to be 61, so the check below holds for
    // whatever the reader made of the request.
    const int32_t before = r.NI();
    TBytes three;
    for (uint16_t ev : {10, 11, 12}) {
        const TBytes m = MviEvtBytes(21, ev, MviStampUTC(CStartEvt, 0, 4, 0), 0, 16);
        three.insert(three.end(), m.begin(), m.end());
    }
    int notified = 0;
    r.OnMviOneRecord = [&](TMviVal*) { ++notified; };
    r.AnalyseValues(MviDataText(60, three, false));
    EXPECT_EQ(r.NI(), before + 3);
    EXPECT_EQ(notified, 0);
    EXPECT_NE(r.LastErr().find("Not("), std::string::npos) << r.LastErr();
    // From 57 the three messages take indexes 57, 58 and 59, all inside the window, so each is
    // notified and the position ends at 60.
    r.SetNextIndex(57);
    EXPECT_EQ(r.AnalyseValues(MviDataText(60, three, false)), 3);
    EXPECT_EQ(r.NI(), 60);
    EXPECT_EQ(notified, 3);
}

TEST_F(MviEvents, IdentityAndTheStationRow)
{
    // The row ends in symbol, float value and integer value, and a type fills only its own place.
    // The flags word 0x00030005 is shown as high half / low half and stored as 3 * 65536 + 5 =
    // 196613; the count 0xFFFFFFFF is shown as -1 but stored unsigned. The last two cases have no
    // dictionary entry and get a substitute symbol.
    struct Case {
        std::string fw;
        uint16_t ev;
        uint32_t word;
        std::string sym, desig, thresh, value, row;
    } cases[] = {
        {"2.1.20", 5, F(1.5f), "five", "Design five", "> 10 %", "1.5", "'five',1.5,0)"},
        {"5.1.20", 5, F(1.5f), "five", "Design five", "> 10 %", "1.5", "'five',1.5,0)"},
        {"4.2.20", 40, 0x00030005, "flags", "Design flags", "> 10 %", "0000-0000-0000-0011 / 0000-0000-0000-0101",
         "'flags',0,196613)"},
        {"4.2.20", 41, 0xFFFFFFFF, "count", "Design count", "> 10 %", "-1", "'count',0,4294967295)"},
        {"4.2.20", 10001, F(2.25f), "USER_10001", "", "", "2.25", "'USER_10001',2.25,0)"},
        {"4.2.20", 99, F(2.25f), "Err_99", "", "", "2.25", "'Err_99',2.25,0)"},
    };
    for (const auto& c : cases) {
        TMviValEvt r(false, mv_Evt_1, MviVersion(c.fw));
        std::vector<uint32_t> asked;
        auto dict = Dict.Callback();
        Configure(r);
        // Replaces the callback only after Configure, which installs its own and makes its own
        // lookups; the first number recorded is therefore the one asked for the message.
        r.OnGetMessPtr = [&](void* s, uint32_t id, TVirtuVer vv, TMessRec& m) {
            asked.push_back(id);
            return dict(s, id, vv, m);
        };
        const auto t = One(r, c.ev, c.word, 0);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], 32768u + c.ev) << "no variant correction for events";
        EXPECT_EQ(r.EvSymb(), c.sym);
        EXPECT_EQ(r.StringAt(3), c.desig);
        EXPECT_EQ(r.StringAt(5), c.thresh);
        // the value is shown in the grid: in the user's format
        std::string shown = c.value;
        std::replace(shown.begin(), shown.end(), '.', UserFormatSettings().DecimalSeparator);
        EXPECT_EQ(r.StringAt(4), shown) << c.sym;
        EXPECT_EQ(r.StringAt(2), c.sym);
        EXPECT_EQ(r.StringAt(1), std::to_string(c.ev));
        // Each case has a fresh reader, so the ring index in the row is Configure's default of 40.
        EXPECT_NE(t.Own.find("_0 VALUES(0,21,40,'2023-11-14 23:13:20',1700000000000000000," + std::to_string(c.ev) +
                             ","),
                  std::string::npos)
            << t.Own;
        EXPECT_TRUE(t.Own.ends_with(c.row)) << t.Own;
        if (c.sym.starts_with("USER") || c.sym.starts_with("Err")) {
            EXPECT_EQ(t.DaZudez, "");
            EXPECT_EQ(t.MsgFile, "");
        }
    }
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    // The headings stand in the order of the StringAt columns checked above: 1 number, 2 symbol, 3
    // designation, 4 value, 5 term. The seventh cell is left untouched.
    std::vector<std::string> row(7);
    r.SymbToRow(row);
    EXPECT_EQ(row, (std::vector<std::string>{"TIME;TSUTC", "ID", "Symbol", "Designation", "Value", "Term", ""}));
    EXPECT_EQ(r.SymbAt(6), "Err_6");
    EXPECT_EQ(r.UnitAt(1), "");
}

TEST_F(MviEvents, StartsStopsAndSlowEvents)
{
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    Configure(r);
    const std::string start = One(r, 11, F(0.8f), 0).DaZudez;
    // A start row has no end yet, so the same stamp is passed for start and stop.
    EXPECT_EQ(start, MviDialect().GetInsAllEvt(r.MviKTmStamp(), r.MviKTmStamp(), "a__1", "dipe", mviU3, 11,
                                               float(r.UC()[0]), 0.8f, 0, rea__));
    // Stop messages close the open row of the number below, looking back 30 days.
    const std::string stop = One(r, 12, F(0.5f), 2).DaZudez;
    EXPECT_EQ(stop, "UPDATE dazudez SET StopDT='2023-11-14 23:13:22',StopTSUTC=1700000002000000000,StopEvID=12,"
                    "EvVal=0.5 WHERE Stat='a__1' && Time>'2023-10-15 23:13:22' && EvID=11 && StopEvID=0");
    EXPECT_NE(One(r, 0, F(0.5f), 3).DaZudez.find("&& EvID=255 &&"), std::string::npos) << "stop number 0: start 255";
    // With this filter the open row is searched by the beginning of its symbol instead of by
    // number; the filter stays on for the rest of the test.
    r.SetEvtFilter(fiMains);
    EXPECT_NE(One(r, 12, F(0.5f), 4).DaZudez.find("&& EvSym LIKE 'di%' && StopEvID=0"), std::string::npos);
    // An interruption is a planned one; a slow event has no stop.
    EXPECT_NE(One(r, 13, F(0.1f), 5).DaZudez.find(",'PL','-','N',0)"), std::string::npos);
    const std::string slow = One(r, 21, F(1.2f), 6).DaZudez;
    EXPECT_NE(slow.find(",'1970-01-01 00:00:00',0,"), std::string::npos) << slow;
    EXPECT_EQ(One(r, 22, 3, 7).DaZudez, "") << "a system event on a device without cause numbers";
}

TEST_F(MviEvents, OneRowPerFlaggedHarmonic)
{
    // The word 10 has bits 1 and 3 set. Firmware 4.2.20 names the harmonics by bit number, h1 and
    // h3; 7.1.20 counts two higher, h3 and h5.
    struct Case {
        std::string fw;
        std::vector<std::string> syms;
    } cases[] = {{"7.1.20", {"uhn_h3", "uhn_h5"}}, {"4.2.20", {"uhn_h1", "uhn_h3"}}};
    for (const auto& c : cases) {
        TMviValEvt r(false, mv_Evt_1, MviVersion(c.fw));
        Configure(r);
        const std::string rows = One(r, 20, 10, 0).DaZudez;
        const size_t crlf = rows.find("\r\n");
        ASSERT_NE(crlf, std::string::npos) << rows;
        EXPECT_NE(rows.substr(0, crlf).find("'" + c.syms[0] + "'"), std::string::npos) << rows;
        EXPECT_NE(rows.substr(crlf + 2).find("'" + c.syms[1] + "'"), std::string::npos) << rows;
        EXPECT_EQ(rows.find("\r\n", crlf + 2), std::string::npos);
        // The flags are used up once the message is handled.
        EXPECT_EQ(r.EvtWord(), 0u);
    }
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    EXPECT_FLOAT_EQ(r.HandleEvtHN(0x40000010u), 4.0f);
    TMviValEvt i4(false, mv_Evt_1, MviVersion("7.1.20"));
    EXPECT_FLOAT_EQ(i4.HandleEvtHN(0x40000010u), 16.0f);
}

TEST_F(MviEvents, CauseNumbersCommentTheEventsAround)
{
    // 31 is the highest cause number taken, as 32 below shows. The comment goes to events less
    // than 3 s away on either side: 23:13:20 gives 23:13:17 to 23:13:23.
    for (uint32_t cause : {3u, 31u}) {
        TMviValEvt r(false, mv_Evt_1, MviVersion("5.1.20"));
        Configure(r);
        const std::string sql = One(r, 22, cause, 0).DaZudez;
        EXPECT_EQ(sql, fmt::sprintf("update dazudez set Cmt=%s WHERE Stat='a_' && Time>'2023-11-14 23:13:17' && "
                                    "Time<'2023-11-14 23:13:23'",
                                    MviDialect().QuotedStr(CTransTxt[cause], 50)));
    }
    TMviValEvt r(false, mv_Evt_1, MviVersion("5.1.20"));
    Configure(r);
    EXPECT_EQ(One(r, 22, 32, 0).DaZudez, "") << "not a cause number";
}

TEST_F(MviEvents, DurationMessagesCompleteTheirFastEvent)
{
    // The duration is in seconds and is counted back from the fast event's stamp: 2.5 gives 2500
    // ms, so the row starts 2.5 s earlier. 2000 s also changes the reason to reaPL. The row is
    // written under the number below, 10 "dip" for the received 11 "dipe".
    struct Case {
        float dura;
        TMvEvtReason reas;
    } cases[] = {{2.5f, rea__}, {2000.0f, reaPL}};
    for (const auto& c : cases) {
        TMviValEvtDura r(false, mv_Evt_1, MviVersion("5.1.20"));
        Configure(r);
        EXPECT_EQ(One(r, 11, F(0.7f), 0).DaZudez, "") << "the fast event waits";
        // Kept before the duration message is fed, since the reader's stamp follows the message it
        // handles.
        const TMvTimeStamp fast = r.MviKTmStamp();
        const std::string row = One(r, 32, F(c.dura), 1).DaZudez;
        const int64_t ms = int64_t(c.dura * 1000);
        const TMvTimeStamp start{fast.TSLoc - ms * 1000000, fast.TSUTC - ms * 1000000};
        EXPECT_EQ(row, MviDialect().GetInsAllEvt(start, r.MviKTmStamp(), "a_", "dip", mviI3, 10, float(r.UC()[0]), 0.7f,
                                                 0, c.reas));
        // The pending event was used: a second duration writes nothing.
        EXPECT_EQ(One(r, 32, F(c.dura), 2).DaZudez, "");
        EXPECT_NE(Log.back().find("without a pending event"), std::string::npos) << Log.back();
    }
    TMviValEvtDura r(false, mv_Evt_1, MviVersion("7.1.20"));
    Configure(r);
    bool first = false;
    // Supplies the 400 V reference that turns the rvcs value into volts: 5 % of 400 is the 20 V in
    // the log.
    ASSERT_TRUE(r.AnalyseBB_UC("grp\r\nbb;fld;plant\r\n400\r\n", first));
    EXPECT_EQ(One(r, 31, F(5.0f), 0).DaZudez, "");
    EXPECT_NE(Log.back().find("IMPORTANT: rvcs=20 V DuraRVC=0"), std::string::npos) << Log.back();
    EXPECT_EQ(One(r, 99, 0, 1).DaZudez, "");
    // 32867 is 32768 + 99, the dictionary number of an event that has no entry.
    EXPECT_NE(Log.back().find("ERROR: EvtID=32867"), std::string::npos) << Log.back();
    EXPECT_NE(One(r, 21, F(1.0f), 2).DaZudez.find("'pst'"), std::string::npos) << "slow events as in the base";
    EXPECT_EQ(One(r, 22, 4, 3).DaZudez.substr(0, 26), "update mvirecord set Cmt='") << "cause texts on the record table";
}

TEST_F(MviEvents, BinaryInputRows)
{
    // This switch is program-wide, not the reader's, so it has to be off again at the end for
    // later tests.
    FGlobal.MessageFile = true;
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    Configure(r);
    EXPECT_EQ(r.GetSQLLastPatt(), "SELECT * FROM mvmsgfile WHERE Stat='a_' ORDER BY ID DESC LIMIT 1");
    r.SetSQLLastPatt("");
    // The high half of the word is the old pattern and the low half the new one: 0x00030001 is
    // stored as 3,1. The next message has the same stamp, so it updates BinNew to 5 instead of
    // adding a row; the one after is older and leaves the last pattern at 5.
    const std::string first = One(r, 30, 0x00030001, 0).MsgFile;
    EXPECT_EQ(first, "INSERT INTO mvmsgfile VALUES(0, '2023-11-14 23:13:20',1700000000000000000,'a_',3,1)");
    EXPECT_EQ(One(r, 30, 0x00010005, 0).MsgFile,
              "UPDATE mvmsgfile SET BinNew=5 WHERE Stat='a_' && Time='2023-11-14 23:13:20' && TSUTC=1700000000000000000");
    EXPECT_EQ(One(r, 30, 0x00050006, -1).MsgFile, "") << "older than the last one";
    EXPECT_EQ(r.LastPatt(), 5u);
    EXPECT_EQ(One(r, 5, 1, 1).MsgFile, "") << "not a binary input";
    // The last stored row gives pattern and stamp.
    TMviValEvt s(false, mv_Evt_1, MviVersion("4.2.20"));
    Configure(s);
    // The fields are those of a stored row, with old pattern 1 and new pattern 9 at the end. Its
    // UTC stamp lies 250 ms after CStartEvt, which makes the message at second 0 too old.
    s.SetSQLLastPatt("12;" + DateTimeToStr(EncodeDateTime(2023, 11, 14, 23, 13, 20, 0), TFormatSettings::Invariant()) +
                     ";1700000000250000000;a_;1;9");
    EXPECT_EQ(s.LastPatt(), 9u);
    EXPECT_EQ(One(s, 30, 0x00090002, 0).MsgFile, "") << "older than the stored row by 250 ms";
    // Old devices send the new pattern as a number.
    TMviValEvt u(false, mv_Evt_1, MviVersion("2.1.20"));
    Configure(u);
    // The word carries no old pattern here, so the reader's last one is used, still 0 on a fresh
    // reader.
    EXPECT_EQ(One(u, 30, F(6.0f), 0).MsgFile,
              "INSERT INTO mvmsgfile VALUES(0, '2023-11-14 23:13:20',1700000000000000000,'a_',0,6)");
    FGlobal.MessageFile = false;
    EXPECT_EQ(One(u, 30, F(7.0f), 1).MsgFile, "");
}

TEST_F(MviEvents, ResumeAndNewestEvent)
{
    TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
    Configure(r);
    // Only a row with this ring's handle 21 sets the position; another handle or an empty row
    // starts at 0.
    struct Case {
        std::string row;
        int32_t next;
    } cases[] = {
        {"7;x;21;40", 41},  // behind the last stored message of this ring
        {"7;x;22;40", 0},   // another ring: from the oldest message
        {"", 0},
    };
    for (const auto& c : cases) {
        TMviValEvt e(false, mv_Evt_1, MviVersion("4.2.20"));
        Configure(e);
        e.SQLMinMaxVals(c.row);
        // Taking the same row twice must not move the position further: it stays 41, not 42.
        e.SQLMinMaxVals(c.row);  // every row is taken
        EXPECT_EQ(e.NI(), c.next) << c.row;
        EXPECT_EQ(e.NxtAction(), nxGetData);
    }
    EXPECT_EQ(r.GetSQLMaxEvtTS(), "SELECT TSUTC FROM dazudez WHERE Stat='a_' ORDER BY TSUTC DESC LIMIT 1");
    r.SetSQLMaxEvtTS("1700000000000000000");
    EXPECT_EQ(r.TSUTCEvt(), CStartEvt * CNsEvt);
    EXPECT_NE(Log.back().find("Itm=1700000000000000000"), std::string::npos);
    // Text that is no number resets the stamp to 0 instead of keeping the earlier one.
    r.SetSQLMaxEvtTS("x");
    EXPECT_EQ(r.TSUTCEvt(), 0);
}
