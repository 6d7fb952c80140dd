// Records of interval and oscillogram files as SQL text, and the configuration rows of their
// context: statement blocks, skipped stamps, the column limit, harmonic rows of exceeding records,
// refused names and lists, CSV text.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "FileReadOutContext.h"
#include "FileReadOutImport.h"
#include "MvMessClass.h"
#include "FileReadOutRecSQL.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"
#include "support/RecFileWriter.h"
#include "support/RecsInMemory.h"

using namespace mv;
using namespace mv::rectest;

namespace {

// 2023-11-14 22:13:20 UTC. With CTzUTC the local time in the rows is the same, and with records
// 600 s apart the second one stands at 22:23:20.
constexpr uint32_t CT0 = 1700000000;
constexpr time_tz_t CTzUTC{0, 0};

// Reads the bytes unchanged, carriage returns included. A file that is not there gives an empty
// string, so an empty text in the checks below covers both no file and an empty one.
std::string ReadText(const std::string& fn)
{
    std::ifstream f(fn, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The newline at the end of the text adds no empty last entry, so the size is the number of lines
// written. A carriage return stays part of its line.
std::vector<std::string> SqlTextLines(const std::string& text)
{
    std::vector<std::string> r;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The resume state and the results of one call. Idx is the row ID last given, so the first row
// gets Idx + 1. RecCID and RecCRecID are the numbers to be given next and start at 1. High is the
// newest stamp written so far; records not newer than it are skipped.
struct TSyncOut {
    int32_t Rows = 0;
    int32_t Skip = 0;
    bool Dir = false;
    std::string DirStr, Text, RecC;
    std::vector<std::string> RecCLst;
    uint32_t RecCID = 1, RecCRecID = 1, Idx = 0;
    TMvTimeStamp High{0, 0};
    TReadResult Res;
};

// Holds the SQL dialect and the bulk-loader switch at known values around each test, since the
// form of each line depends on them. Tests that work on records in memory go through Sync(); those
// that start from a whole file use ConvertNovaFile, with DictImport() setting up the import.
class RecFileSQL : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = FGlobal.UniLoad;
        FGlobal.UniLoad = false;
        CreateSQLSyntax("MySQL");
    }
    void TearDown() override
    {
        FGlobal.UniLoad = FSaved;
        CreateSQLSyntax("MySQL");
    }
    // An import of station Stat7 as CSV text into the work folder, the shipped dictionary naming
    // the data points.
    TNovaImport DictImport()
    {
        // The import keeps a plain pointer into FDict, so the fixture has to own the dictionary
        // for as long as the import is used. A second call in the same test would replace the
        // dictionary and leave the first import pointing at the old one.
        FDict = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE);
        SQLSyntax = std::make_unique<TSQLCSV>();
        TNovaImport imp;
        imp.StatID = "Stat7";
        imp.WorkDir = Dir.Dir();
        imp.GetNovaPtr = [d = FDict.get()](void*, uint32_t id, TMessRec& r) { return d->GetMessRec(id, r); };
        return imp;
    }
    std::unique_ptr<TMessClassNova> FDict;

    // Runs the records in memory through the writer and reads back both texts. The files of a
    // former call are removed first, so an empty text means this call wrote none. The state comes
    // in by value and goes back in the result; a test resumes by passing on an object with High
    // and Idx set. The defaults are four wires, no harmonic check and 49 thresholds of 5 %.
    TSyncOut Sync(TRecs& r, int32_t maxCols = 1000, TLeiterSys ls = ls4Ltr, bool recC = false,
                  std::vector<float> thn = std::vector<float>(49, 5.0f), bool viaRAM = false, TSyncOut o = {})
    {
        std::remove(Dir.Path("a.sql").c_str());
        std::remove(Dir.Path("c.sql").c_str());
        o.Rows = ReadSyncDataFile(Dir.Path("a.sql"), Dir.Path("c.sql"), viaRAM, r.Stream, r.Size, r.Data,
                                  "vnstat7_c10m_00001", "vnstat7_crecc_00001", maxCols, ms0, CTzUTC, ls, thn, Fields,
                                  recC, o.RecCLst, o.RecCID, o.RecCRecID, o.Idx, o.High, o.Skip, o.Dir, o.DirStr,
                                  &o.Res);
        o.Text = ReadText(Dir.Path("a.sql"));
        o.RecC = ReadText(Dir.Path("c.sql"));
        return o;
    }

    bool FSaved = false;
    TTempDir Dir;
    // Column names for the CSV header, in the order of the values for records with the single
    // point u1. The SQL statements carry no column names.
    std::vector<std::string> Fields{"ID", "TIME", "TSUTC", "STATUS", "u1"};
};

}  // namespace

TEST_F(RecFileSQL, IntervalRowsInBlocksOfTwentyWithEveryValue)
{
    TRecs r;
    r.Add(0x02020100, "u1", vtFloat32, 4).Add(0x01070004, "wt", vtFloat64, 8).Add(0x01000009, "cnt", vtInt32, 4);
    for (uint32_t j = 0; j < 21; ++j) r.Rec(CT0 + 600 * j, {230.5f + j, 1e6f + j, -3.0f - j}, j);
    const TSyncOut o = Sync(r);
    ASSERT_TRUE(o.Res.Ok()) << o.Res.Text;
    EXPECT_EQ(o.Rows, 21);
    EXPECT_EQ(o.Idx, 21u);
    // The high mark is the stamp of the last record, 20 steps of 600 s behind the first:
    // 1700012000 s, in nanoseconds.
    EXPECT_EQ(int64_t(o.High.TSUTC), int64_t(CT0 + 600 * 20) * CNanoPerSec);
    const auto lines = SqlTextLines(o.Text);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "INSERT INTO vnstat7_c10m_00001 VALUES");
    EXPECT_EQ(lines[1], "(1,'2023-11-14 22:13:20',1700000000000000000,0,230.5,1000000,-3),");
    EXPECT_EQ(lines[20], "(20,'2023-11-15 01:23:20',1700011400000000000,19,249.5,1000019,-22);");
    EXPECT_EQ(lines[21], "INSERT INTO vnstat7_c10m_00001 VALUES");
    EXPECT_EQ(lines[22], "(21,'2023-11-15 01:33:20',1700012000000000000,20,250.5,1000020,-23);");
    EXPECT_TRUE(o.RecC.empty());
}

// Records read from the file a block at a time give the text they give from memory, across the
// blocks' borders; a file that ends before the records it was said to hold ends them there.
TEST_F(RecFileSQL, RecordsReadFromTheFileInBlocksGiveTheTextOfTheRecordsInMemory)
{
    TRecs r;
    for (int k = 0; k < 4; ++k) r.Add(0x02020100u + uint32_t(k), fmt::format("u{}", k + 1), vtFloat32, 4);
    // The padding brings the record to 8 + 4 + 4 * 4 + 2000 = 2028 bytes, so 600 records are
    // 1,216,800 bytes. Its type is unknown, so it gets no column but still counts for the distance
    // from one record to the next.
    r.Add(0x01990001u, "pad", vtUnknown, 2000);  // bytes no column takes
    constexpr uint32_t CN = 600;  // 2,028 bytes each: more than one block
    for (uint32_t j = 0; j < CN; ++j) r.Rec(CT0 + 600 * j, {230.5f + j, 1e-3f * j, -3.0f - j, 7.0f}, j);
    const TSyncOut mem = Sync(r);
    ASSERT_EQ(mem.Rows, int32_t(CN));
    // Bytes in front of the records, as a file header would be. 37 is a multiple of no field
    // length, so a reader that ignored the place or aligned to it would give other values.
    const std::string head(37, 'h');
    // The file as announced, a file said to hold three records more than it does, and one whose
    // last record lacks 10 bytes. The second ends without an error at record 600; in the third the
    // incomplete record is dropped and 599 remain.
    const struct {
        size_t Bytes;  // of the records in the file
        uint64_t Said;  // records the place names
        int32_t Rows;
    } cases[] = {{r.Stream.size(), CN, int32_t(CN)},
                 {r.Stream.size(), CN + 3, int32_t(CN)},
                 {r.Stream.size() - 10, CN, int32_t(CN - 1)}};
    for (const auto& c : cases) {
        WriteFile(Dir.Path("f.rec"), head + std::string(r.Stream.begin(), r.Stream.begin() + ptrdiff_t(c.Bytes)));
        std::remove(Dir.Path("a.sql").c_str());
        TSyncOut o;
        const TRecSource src(Dir.Path("f.rec"));
        o.Rows = ReadSyncDataFile(Dir.Path("a.sql"), Dir.Path("c.sql"), false, src, TRecPlace{head.size(), c.Said},
                                  r.Size, r.Data, "vnstat7_c10m_00001", "vnstat7_crecc_00001", 1000, ms0, CTzUTC,
                                  ls4Ltr, std::vector<float>(49, 5.0f), Fields, false, o.RecCLst, o.RecCID,
                                  o.RecCRecID, o.Idx, o.High, o.Skip, o.Dir, o.DirStr, &o.Res);
        ASSERT_TRUE(o.Res.Ok()) << o.Res.Text;
        EXPECT_EQ(o.Rows, c.Rows);
        const std::string text = ReadText(Dir.Path("a.sql"));
        if (c.Rows == int32_t(CN)) {
            EXPECT_TRUE(text == mem.Text);
            EXPECT_EQ(int64_t(o.High.TSUTC), int64_t(mem.High.TSUTC));
        } else {
            // the records before the cut one, the last of them ending the statement
            const auto a = SqlTextLines(text), b = SqlTextLines(mem.Text);
            // Record 600 is the twentieth of its block, so without it one line is missing and no
            // header. Record 599 then comes last: its line ends in a semicolon where the full text
            // has a comma, which is why two characters are cut off and the closing put on.
            ASSERT_EQ(a.size() + 1, b.size());
            EXPECT_TRUE(std::equal(a.begin(), a.end() - 1, b.begin()));
            EXPECT_EQ(a.back(), b[a.size() - 1].substr(0, b[a.size() - 1].size() - 2) + ");");
        }
    }
}

TEST_F(RecFileSQL, SameOrOlderStampsAndStampsOutOfRangeAreSkipped)
{
    TRecs r;
    r.Add(0x02020100, "u1", vtFloat32, 4);
    // In turn: written, same stamp, written, older than the one before, a stamp of 1970, written.
    // That makes three rows and three skipped; a skipped record does not move the high mark, so
    // the last one still counts as new.
    for (uint32_t soc : {CT0, CT0, CT0 + 600, CT0 + 300, 100u, CT0 + 1200}) r.Rec(soc, {1.0f});
    TSyncOut o = Sync(r);
    EXPECT_EQ(o.Rows, 3);
    EXPECT_EQ(o.Skip, 3);
    // a second run behind the first adds nothing; one that knows only the first row resumes
    TSyncOut again;
    // Passing on the high mark alone is enough to skip all six records, the three written before
    // included.
    again.High = o.High;
    again = Sync(r, 1000, ls4Ltr, false, std::vector<float>(49, 5.0f), false, again);
    EXPECT_EQ(again.Rows, 0);
    EXPECT_EQ(again.Skip, 6);
    TSyncOut resume;
    // The local part is left at 0, so the comparison rests on the UTC part. Behind the first stamp
    // + 600 and + 1200 are new; with Idx at 1 the numbering goes on at 2.
    resume.High = {0, int64_t(CT0) * CNanoPerSec};
    resume.Idx = 1;
    resume = Sync(r, 1000, ls4Ltr, false, std::vector<float>(49, 5.0f), false, resume);
    EXPECT_EQ(resume.Rows, 2);
    EXPECT_EQ(SqlTextLines(resume.Text)[1].substr(0, 3), "(2,");
}

TEST_F(RecFileSQL, ColumnLimitEndsTheRow)
{
    struct TCase {
        int32_t MaxCols;
        size_t Values;   // value columns after ID, TIME, TSUTC
        size_t Entries;  // data points among them
    };
    // status 1, extreme 2, float 1: 4 + 1 + 2 = 7 reaches 6 after the extreme
    for (const TCase c : {TCase{6, 3, 2}, TCase{5, 1, 1}, TCase{7, 3, 2}, TCase{8, 4, 3}, TCase{1000, 4, 3}}) {
        SCOPED_TRACE(c.MaxCols);
        TRecs r;
        r.Add(0x01080004, "u1max", vtExtreme, 12).Add(0x02020100, "u1", vtFloat32, 4);
        r.Rec(CT0, {250.0f, 231.0f});
        const TSyncOut o = Sync(r, c.MaxCols);
        const std::string row = SqlTextLines(o.Text).at(1);
        // A row of n fields has n - 1 commas. With ID, TIME and TSUTC in front of the values that
        // is 2 plus the number of values.
        EXPECT_EQ(Count(row, ","), 2 + c.Values) << row;
        EXPECT_EQ(SyncDataColumns(r.Data, ms0, c.MaxCols).size(), c.Entries);
    }
    TRecs r;
    r.Add(0x01080004, "u1max", vtExtreme, 12);
    r.Rec(CT0, {250.0f});
    // An extreme takes two columns, its own stamp and then the value. The stamp lies five seconds
    // behind that of the record here, so the two cannot be mixed up unseen.
    EXPECT_EQ(SqlTextLines(Sync(r).Text).at(1), "(1,'2023-11-14 22:13:20',1700000000000000000,7,'2023-11-14 22:13:25',250);");
}

TEST_F(RecFileSQL, ExceedingRecordWritesItsOwnHarmonicRows)
{
    // U1..U3 harmonics 2 and 3, current I1 fundamental and harmonic 2
    TRecs r;
    // The IDs carry the vector in the second byte and the order in the third: 3, 5 and 7 are the
    // voltages of L1 to L3, so 0x02050300 is U2 of order 3. The currents follow the same scheme,
    // 0x25 standing for I1 with order 1 as the fundamental.
    for (uint32_t v : {3u, 5u, 7u})
        for (uint32_t h : {2u, 3u}) r.Add(0x02000000 | v << 16 | h << 8, fmt::format("u{}h{}", v, h), vtFloat32, 4);
    r.Add(0x02250100, "i1h1", vtFloat32, 4).Add(0x02250200, "i1h2", vtFloat32, 4);
    std::vector<float> thn(49, 5.0f);
    // the first record exceeds at U2 H3; the second does not; the third at U1 H2
    r.Rec(CT0, {1, 1, 1, 6, 1, 1, 20.0f, 2.0f});
    r.Rec(CT0 + 600, {1, 1, 1, 1, 1, 1, 20.0f, 2.0f});
    r.Rec(CT0 + 1200, {5.5f, 1, 1, 1, 1, 1, 10.0f, 1.0f});
    const TSyncOut o = Sync(r, 1000, ls4Ltr, true, thn);
    ASSERT_EQ(o.RecCLst.size(), 2u);
    // One entry for each exceeding record: the name of phase and order that exceeded, then the
    // record's stamp on both sides of the semicolon. The record between the two leaves no entry.
    EXPECT_EQ(o.RecCLst[0], "UHN_l2_H3=1700000000000000000;1700000000000000000");
    EXPECT_EQ(o.RecCLst[1], "UHN_l1_H2=1700001200000000000;1700001200000000000");
    const auto lines = SqlTextLines(o.RecC);
    // first record: header, U1..U3, I1 (20 A fundamental); third: header, U1..U3 (10 A is not above 10 A)
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "INSERT INTO vnstat7_crecc_00001 VALUES");
    // A record that exceeds is written with its other phases too, each row bearing the name of
    // what exceeded: the rows of U1, U3 and I1 also say UHN_l2_H3. The orders start at 2, so 1,6,0
    // are orders 2, 3 and the absent 4.
    EXPECT_TRUE(lines[2].starts_with("(2,'2023-11-14 22:13:20',1700000000000000000,1,'U2H','UHN_l2_H3',1,6,0,")) << lines[2];
    EXPECT_TRUE(lines[4].starts_with("(4,'2023-11-14 22:13:20',1700000000000000000,1,'I1H','UHN_l2_H3',10,0,")) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(");"));
    EXPECT_TRUE(lines[6].starts_with("(5,'2023-11-14 22:33:20',1700001200000000000,2,'U1H','UHN_l1_H2',5.5,1,")) << lines[6];
    EXPECT_TRUE(lines[8].ends_with(");"));
    // Both counters name the next number: 4 + 3 = 7 rows were written from 1 on, leaving 8, and
    // two records leave 3.
    EXPECT_EQ(o.RecCID, 8u);
    EXPECT_EQ(o.RecCRecID, 3u);
}

TEST_F(RecFileSQL, CurrentRowsAboveTenAmperesOnly)
{
    struct TCase {
        float Fund;
        bool Row;
    };
    // The limit itself gives no row, 10.0 A against 10.1 A. A fundamental of 0 gives none either,
    // so no percentage is formed by dividing by zero. The voltage of 9 is over its threshold in
    // each case, so that the harmonic rows are written at all.
    for (const TCase c : {TCase{10.0f, false}, TCase{10.1f, true}, TCase{0.0f, false}, TCase{400.0f, true}}) {
        SCOPED_TRACE(c.Fund);
        TRecs r;
        r.Add(0x02030200, "u1h2", vtFloat32, 4).Add(0x02270100, "i2h1", vtFloat32, 4).Add(0x02270500, "i2h5", vtFloat32, 4);
        r.Rec(CT0, {9.0f, c.Fund, 2.0f});
        const TSyncOut o = Sync(r, 1000, ls4Ltr, true);
        EXPECT_EQ(Count(o.RecC, "'I2H'"), c.Row ? 1u : 0u);
        if (c.Row) {
            // The current row comes fifth, behind the header and the rows of the three voltages,
            // which are written although just U1 has a data point. For a fundamental of 10.1 A the
            // 2 A of order 5 are 19.8 %, for 400 A 0.5 %; the number is formatted by the dialect's
            // own function to get the same digits.
            const std::string i2 = SqlTextLines(o.RecC).at(4);
            // orders 2..5: order 5 in per cent of the fundamental
            EXPECT_NE(i2.find(",0,0,0," + TSQLMySQL::SglToPasStr(2.0f / (c.Fund / 100)) + ","), std::string::npos) << i2;
        }
    }
}

TEST_F(RecFileSQL, LineToLineHarmonicsWithThreeWires)
{
    struct TCase {
        uint32_t Vec;
        TLeiterSys Ls;
        const char* Row;
        const char* Name;
    };
    // The connection system decides which voltages are judged. With three wires these are the
    // vectors 11, 13 and 15 between the lines; with four wires, and with ls4L3x1p, the vectors 3,
    // 5 and 7 to earth. A value of the other kind is passed over even at 50 %, ten times the
    // threshold.
    for (const TCase c : {TCase{11, ls3Ltr, "U12H", "UHN_l12_H4"}, TCase{13, ls3Ltr, "U23H", "UHN_l23_H4"},
                          TCase{15, ls3Ltr, "U31H", "UHN_l31_H4"}, TCase{7, ls4Ltr, "U3H", "UHN_l3_H4"},
                          TCase{5, ls4L3x1p, "U2H", "UHN_l2_H4"}, TCase{3, ls3Ltr, nullptr, nullptr},
                          TCase{11, ls4Ltr, nullptr, nullptr}}) {
        SCOPED_TRACE(fmt::format("{} {}", c.Vec, EnumName(c.Ls)));
        TRecs r;
        r.Add(0x02000400 | c.Vec << 16, "uh4", vtFloat32, 4);
        r.Rec(CT0, {50.0f});
        const TSyncOut o = Sync(r, 1000, c.Ls, true);
        if (!c.Row) {
            EXPECT_TRUE(o.RecCLst.empty());
            continue;
        }
        ASSERT_EQ(o.RecCLst.size(), 1u);
        EXPECT_TRUE(o.RecCLst[0].starts_with(std::string(c.Name) + "=")) << o.RecCLst[0];
        EXPECT_NE(o.RecC.find(std::string("'") + c.Row + "','" + c.Name + "',0,0,50,"), std::string::npos) << o.RecC;
    }
}

TEST_F(RecFileSQL, RefusedCallsWriteNothing)
{
    TRecs r;
    r.Add(0x02030200, "u1h2", vtFloat32, 4);
    r.Rec(CT0, {9.0f});
    // One threshold too few: the call is refused as a whole, and the interval rows are not written
    // either, though they need no threshold. The same records without the check go through with no
    // thresholds at all.
    const TSyncOut shortThn = Sync(r, 1000, ls4Ltr, true, std::vector<float>(48, 5.0f));
    EXPECT_EQ(shortThn.Rows, 0);
    EXPECT_EQ(shortThn.Res.Text, "48 harmonic thresholds, 49 expected");
    EXPECT_TRUE(shortThn.Text.empty());
    // without the harmonic check the thresholds are not needed
    EXPECT_EQ(Sync(r, 1000, ls4Ltr, false, {}).Rows, 1);

    TSyncOut o;
    // The table name stands unquoted in the statements, so one with a quote, a semicolon or a
    // blank would change what they say. It is refused before the text file is made, and the result
    // says why.
    o.Rows = ReadSyncDataFile(Dir.Path("b.sql"), Dir.Path("d.sql"), false, r.Stream, r.Size, r.Data,
                              "vnst'; DROP TABLE x;--_c10m_1", "c", 1000, ms0, CTzUTC, ls4Ltr, {}, Fields, false,
                              o.RecCLst, o.RecCID, o.RecCRecID, o.Idx, o.High, o.Skip, o.Dir, o.DirStr, &o.Res);
    EXPECT_EQ(o.Rows, 0);
    EXPECT_TRUE(o.Res.Text.starts_with("refused table name")) << o.Res.Text;
    EXPECT_FALSE(std::ifstream(Dir.Path("b.sql")).good());
    // a name longer than the server takes
    TSyncOut l;
    // 65 letters, one more than the limit of 64 that the message names. The characters are all
    // allowed, so the length alone leads to the refusal.
    l.Rows = ReadSyncDataFile(Dir.Path("b.sql"), Dir.Path("d.sql"), false, r.Stream, r.Size, r.Data, std::string(65, 'v'), "c",
                              1000, ms0, CTzUTC, ls4Ltr, {}, Fields, false, l.RecCLst, l.RecCID, l.RecCRecID, l.Idx, l.High,
                              l.Skip, l.Dir, l.DirStr, &l.Res);
    EXPECT_EQ(l.Rows, 0);
    EXPECT_NE(l.Res.Text.find("up to 64"), std::string::npos) << l.Res.Text;
    EXPECT_FALSE(std::ifstream(Dir.Path("b.sql")).good());
    uint32_t idx = 0;
    TMvTimeStamp ts{0, 0};
    // The oscillogram writer keeps the same rule for names; its refusal shows as 0 rows.
    EXPECT_EQ(ReadRecABFile(Dir.Path("b.sql"), r.Stream, r.Size, r.Data, "a b", 1, ts, 0, 100, false, Fields, idx, ts,
                            &o.Res),
              0);
}

TEST_F(RecFileSQL, CSVTextHasOneHeaderAndNoStatements)
{
    CreateSQLSyntax("MySQL");
    SQLSyntax = std::make_unique<TSQLCSV>();
    TRecs r;
    r.Add(0x02020100, "u1", vtFloat32, 4);
    // 25 records would need a second statement in SQL. CSV has no blocks, so the header stands
    // once and the lines are one more than the records.
    for (uint32_t j = 0; j < 25; ++j) r.Rec(CT0 + 600 * j, {230.25f});
    const TSyncOut o = Sync(r);
    const auto lines = SqlTextLines(o.Text);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "ID;TIME;TSUTC;STATUS;u1");
    EXPECT_EQ(lines[1], "1;'2023-11-14 22:13:20';1700000000000000000;7;230.25");
    EXPECT_EQ(Count(o.Text, "INSERT"), 0u);
}

TEST_F(RecFileSQL, SmallTextStaysInMemoryForTheBulkLoader)
{
    FGlobal.UniLoad = true;
    TRecs r;
    r.Add(0x02020100, "u1", vtFloat32, 4);
    for (uint32_t j = 0; j < 3; ++j) r.Rec(CT0 + 600 * j, {1.5f});
    // With the loader on and leave given, the text comes back in DirStr, Dir says so, and no file
    // is written. Each row is a whole statement, and the time takes the form TS(20231114221320)
    // instead of a quoted text.
    const TSyncOut o = Sync(r, 1000, ls4Ltr, false, std::vector<float>(49, 5.0f), true);
    EXPECT_TRUE(o.Dir);
    EXPECT_TRUE(o.Text.empty());
    EXPECT_EQ(SqlTextLines(o.DirStr).at(0), "INSERT INTO vnstat7_c10m_00001 VALUES(1,TS(20231114221320),1700000000000000000,7,1.5);");
    EXPECT_EQ(SqlTextLines(o.DirStr).size(), 3u);
    // without the caller's leave it goes to the file
    const TSyncOut f = Sync(r);
    EXPECT_FALSE(f.Dir);
    EXPECT_EQ(SqlTextLines(f.Text).size(), 3u);
}

TEST_F(RecFileSQL, OscillogramRowsInBlocksOfTwoHundredFifty)
{
    TRecs r;  // TIME and STATUS stand in for any two 8- and 4-byte points here
    TBytes stream;
    // A sample is two floats, 8 bytes, described by offset and length. There is no stamp among
    // them: the time of a sample follows from its position, the start and the rate.
    std::vector<TTblStrc> dps(2);
    dps[0].Offs = 0, dps[0].Len = 4, dps[1].Offs = 4, dps[1].Len = 4;
    for (uint32_t j = 0; j < 251; ++j) {
        const float a = float(j), b = float(j) / 4;
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&a), reinterpret_cast<const uint8_t*>(&a) + 4);
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&b), reinterpret_cast<const uint8_t*>(&b) + 4);
    }
    uint32_t idx = 10;
    TMvTimeStamp last{0, 0};
    const TMvTimeStamp start{0, int64_t(CT0) * CNanoPerSec};
    TReadResult res;
    // 1000 samples a second put sample j at start + j ms, so number 249 has the stamp
    // 1700000000249000000. The offset of 3600 s moves the local time to 23:13:20 and leaves the
    // UTC stamp alone. The row IDs go on behind 10, from 11 to 261.
    EXPECT_EQ(ReadRecABFile(Dir.Path("o.sql"), stream, 8, dps, "vnstat7_creca_00001", 3, start, 3600, 1000, false,
                            Fields, idx, last, &res),
              251);
    const auto lines = SqlTextLines(ReadText(Dir.Path("o.sql")));
    ASSERT_EQ(lines.size(), 253u);
    EXPECT_EQ(lines[0], "INSERT INTO vnstat7_creca_00001 VALUES");
    EXPECT_EQ(lines[1], "(11,'2023-11-14 23:13:20',1700000000000000000,3,0,0),");
    EXPECT_EQ(lines[250], "(260,'2023-11-14 23:13:20',1700000000249000000,3,249,62.25);");
    EXPECT_EQ(lines[252], "(261,'2023-11-14 23:13:20',1700000000250000000,3,250,62.5);");
    EXPECT_EQ(idx, 261u);
    EXPECT_EQ(int64_t(last.TSUTC), 1700000000250000000);
    // a rate of 0 gives the samples no time
    EXPECT_EQ(ReadRecABFile(Dir.Path("o.sql"), stream, 8, dps, "vnstat7_creca_00001", 3, start, 0, 0, false, Fields,
                            idx, last, &res),
              0);
    EXPECT_EQ(res.Text, "sample rate 0: the samples have no time");
}

TEST_F(RecFileSQL, RecorderBCountsStepIntoTheNextSecond)
{
    std::vector<TTblStrc> dps(2);
    dps[0].Len = 4, dps[1].Offs = 4, dps[1].Len = 4;
    TBytes stream;
    // The first field of each sample counts 100 ns within the second. 9999000 gives .9999 s; 500
    // is smaller than the count before it, so a new second has begun; 1200 stays in that second;
    // 20000000 is more than a second holds and becomes 9999999; 3 begins the next second, 300 ns
    // into it.
    for (uint32_t count : {9999000u, 500u, 1200u, 20000000u, 3u}) {
        const float v = 1.25f;
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    }
    uint32_t idx = 0;
    TMvTimeStamp last{0, 0};
    // The 123456 ns of the start do not appear in the stamps: the counts are measured from the
    // full second, so the first row is 999900000 ns behind it and not 123456 more.
    const TMvTimeStamp start{0, int64_t(CT0) * CNanoPerSec + 123456};
    ASSERT_EQ(ReadRecABFile(Dir.Path("b.sql"), stream, 8, dps, "vnstat7_crecb_00001", 1, start, 0, 0, true, Fields,
                            idx, last),
              5);
    const auto lines = SqlTextLines(ReadText(Dir.Path("b.sql")));
    EXPECT_EQ(lines[1], "(1,'2023-11-14 22:13:20',1700000000999900000,1,1.25),");
    EXPECT_EQ(lines[2], "(2,'2023-11-14 22:13:21',1700000001000050000,1,1.25),");
    EXPECT_EQ(lines[3], "(3,'2023-11-14 22:13:21',1700000001000120000,1,1.25),");
    EXPECT_EQ(lines[4], "(4,'2023-11-14 22:13:21',1700000001999999900,1,1.25),");  // clamped to the second
    // The count itself gets no column. The rows carry the value 1.25 alone, where those of the
    // other recorder show both fields.
    EXPECT_EQ(lines[5], "(5,'2023-11-14 22:13:22',1700000002000000300,1,1.25);");
}

// ---- configuration rows ----

TEST_F(RecFileSQL, ContextRecordComparesWithinItsTolerances)
{
    TRecFileLayout s;
    const srb_sysEnvHeader_t h = MakeHeader(s);
    const TBytes ctxBytes = ContextBytes(s);
    mv_context_t ctx{};
    std::memcpy(&ctx, ctxBytes.data(), sizeof(ctx));
    // Values with a known outcome: the rated current of 5 with a factor of 2 is stored as 10. The
    // eight correction numbers lie in pairs of real and imaginary part, so the last pair, 7 and 8,
    // ends up at index 3 of the two separate lists.
    ctx.kni = 2, ctx.inom = 5, ctx.knu = 1, ctx.ucn = 100, ctx.netz = ls4Ltr, ctx.irn = 0.03f;
    const float corr[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(ctx.corr, corr, sizeof(corr));
    envMan_usrDat_t usr = h.seh.usrData;
    // 47 characters, of which the row takes the first 40. The quote and the umlaut lie behind the
    // cut, so the expected name is 40 times x.
    std::string longName(45, 'x');
    longName.append("'ä");
    SetAnsiText(usr.station, longName);
    const time_tz_t tz{2, 30};
    const TMvDBCtxRec rec = SetContext(ctx, tz, usr, 12345678);
    EXPECT_EQ(rec.station, std::string(40, 'x'));
    EXPECT_EQ(rec.plant, "Umspannwerk Süd");
    EXPECT_EQ(rec.sernum, "12345678");
    EXPECT_FLOAT_EQ(rec.inom, 10.0f);
    EXPECT_NEAR(rec.uc, 398.37f, 0.01f);
    EXPECT_EQ(rec.recorr[3], 7.0f);
    EXPECT_EQ(rec.imcorr[3], 8.0f);
    EXPECT_EQ(rec.minute, 30u);
    // A row made from a context has to compare equal to that same context. Otherwise each further
    // file would count as a change of configuration.
    EXPECT_TRUE(CompareContext(ctx, tz, usr, rec, true));
    EXPECT_TRUE(CompareContext(ctx, tz, usr, rec, false));

    struct TCase {
        const char* What;
        std::function<void(mv_context_t&, time_tz_t&, TMvDBCtxRec&)> Change;
        bool WithTz, Equal;
    };
    // Each case alters one thing, in the context, the time zone or the row. A threshold off by
    // 0.0005 still counts as equal and one off by 0.002 does not, while irn is held much closer,
    // 0.00002 being a difference. A station name is compared without regard to case and over the
    // 30 characters the table keeps: 30 letters match the 40, 29 do not.
    const TCase cases[] = {
        {"threshold +0.0005", [](auto& c, auto&, auto&) { c.tint += 0.0005f; }, true, true},
        {"threshold +0.002", [](auto& c, auto&, auto&) { c.tint += 0.002f; }, true, false},
        {"harmonic threshold +0.002", [](auto& c, auto&, auto&) { c.thn[48] += 0.002f; }, true, false},
        {"ts_f against tsw_f", [](auto& c, auto&, auto&) { c.ts_f += 1; }, true, false},
        {"irn +0.00002", [](auto& c, auto&, auto&) { c.irn += 0.00002f; }, true, false},
        {"corr imaginary", [](auto&, auto&, auto& r) { r.imcorr[0] += 0.001f; }, true, false},
        {"time zone ignored", [](auto&, auto& t, auto&) { t.min = 0; }, false, true},
        {"time zone compared", [](auto&, auto& t, auto&) { t.min = 0; }, true, false},
        {"station case", [](auto&, auto&, auto& r) { r.station = std::string(40, 'X'); }, true, true},
        {"station as the row keeps it", [](auto&, auto&, auto& r) { r.station = std::string(30, 'x'); }, true, true},
        {"station differs within the kept part", [](auto&, auto&, auto& r) { r.station = std::string(29, 'x'); },
         true, false},
        {"plant", [](auto&, auto&, auto& r) { r.plant = "Umspannwerk Nord"; }, true, false},
        {"uc not compared", [](auto&, auto&, auto& r) { r.uc = 1; }, true, true},
        {"connection system", [](auto& c, auto&, auto&) { c.netz = ls3Ltr; }, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Fresh copies for each case, so that a change does not carry over into the next one and
        // hide or cause a difference there.
        mv_context_t c2 = ctx;
        time_tz_t t2 = tz;
        TMvDBCtxRec r2 = rec;
        c.Change(c2, t2, r2);
        EXPECT_EQ(CompareContext(c2, t2, usr, r2, c.WithTz), c.Equal);
    }
}

TEST_F(RecFileSQL, FirstConfigurationIsDatedTwoThousand)
{
    TMvDBCtxRec rec;
    rec.station = "it's ä";
    const TMvTimeStamp ts{int64_t(CT0 + 3600) * CNanoPerSec, int64_t(CT0) * CNanoPerSec};
    // 946684800 s is 2000-01-01 00:00:00 UTC. Just the UTC stamp is set back: the time column
    // keeps the local time of the file, one hour ahead of UTC here. The file is named without its
    // folder and extension, the station in small letters.
    const std::string first = MakeContextStr("Stat7", "2.2.0", "/data/Recorder/10min-12345678-1700000000-0.rec", "",
                                             true, rec, ts);
    EXPECT_TRUE(first.starts_with("INSERT INTO mvconfig VALUES(0,'2023-11-14 23:13:20',946684800000000000,'stat7','vn',"
                                  "'2.2.0','10min-12345678-1700000000-0',"))
        << first;
    EXPECT_NE(first.find("'it''s ä'"), std::string::npos) << first;
    // Later configurations carry the stamp they are given, as the UTC part of ts.
    const std::string later = MakeContextStr("Stat7", "2.2.0", "x.rec", "", false, rec, ts);
    EXPECT_NE(later.find(",1700000000000000000,'stat7'"), std::string::npos) << later;
}

// ---- a file of the test writer through the entry point ----

TEST_F(RecFileSQL, CSVOfAFileMatchesItsLines)
{
    const auto dict = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE);
    SQLSyntax = std::make_unique<TSQLCSV>();
    TRecFileLayout s;
    s.Tz = {2, 0};
    const std::vector<TDp> dps = {{CIdTime, 8, "TIME"},     {CIdStatus, 4, "STATUS"}, {0x02020100, 4, "U1"},
                                  {0x01080004, 12, "U1MAX"}, {0x01070004, 8, "WT"},     {0x02030300, 4, "U1H3"}};
    // The second stamp has 2000000 units of 100 ns, 0.2 s, with the summer-time flag in the same
    // field. The flag has to be masked out before the fraction is used, or the stamp would not
    // read 1700000600200000000. The third record has the same second without a fraction and is
    // therefore 0.2 s older.
    WriteFile(Dir.Path("f.rec"), WriteIntervalFile(s, dps, {{CT0, 0}, {CT0 + 600, 2000000 | CDSTMask}, {CT0 + 600, 0}}));
    TNovaImport imp;
    imp.StatID = "Stat7";
    imp.WorkDir = Dir.Dir();
    imp.GetNovaPtr = [&](void*, uint32_t id, TMessRec& r) { return dict->GetMessRec(id, r); };
    TNovaResume st;
    TNovaImportResult r;
    ASSERT_TRUE(ConvertNovaFile(Dir.Path("f.rec"), imp, st, r)) << r.Res.Text;
    EXPECT_EQ(r.Rows, 2);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.Table, "vnstat7_c10m_00001");
    // local time one hour ahead, two in summer time; the extreme's own stamp without its sub-second
    // part and summer-time flag; the third record is older than the second and left out
    const std::vector<std::string> expected = {
        "ID;TIME;TSUTC;STATUS;u1;ts_u1max;u1max;wt;u1h3",
        "1;'2023-11-14 23:13:20';1700000000000000000;0;21;'2005-01-26 21:39:28';31;41;51",
        "2;'2023-11-15 00:23:20';1700000600200000000;1;21.25;'2005-01-28 10:04:00';31.25;41.25;51.25",
    };
    EXPECT_EQ(SqlTextLines(ReadText(r.TextFN)), expected);

    // binary inputs, files of no kind and station IDs that cannot name a table are refused
    TRecFileLayout b;
    b.UsrTag = "BinIn";
    WriteFile(Dir.Path("b.rec"), WriteAsyncFile(b, {{0x01200001, 0, "DI1"}}, {{{CT0, 0}, 5}}));
    WriteFile(Dir.Path("x.rec"), std::string("no record file"));
    // a whole 10-minute file under a class word that names no class is no record file by its name
    WriteFile(Dir.Path("Trg-12345678-1700000000-000.log"), ReadText(Dir.Path("f.rec")));
    const std::pair<const char*, const char*> refused[] = {
        {"b.rec", "binary-input file"},
        {"x.rec", "system-environment header cut short: 14 of 1652 bytes"},
        {"Trg-12345678-1700000000-000.log", "the class word of its name names no class"}};
    for (const auto& [f, why] : refused) {
        EXPECT_FALSE(ConvertNovaFile(Dir.Path(f), imp, st, r));
        EXPECT_NE(r.Res.Text.find(why), std::string::npos) << r.Res.Text;
    }
    // The station ID becomes part of the table name, as Stat7 does in vnstat7_c10m_00001, so it
    // may hold no more than a table name may. The file itself was accepted before.
    imp.StatID = "a-b";
    EXPECT_FALSE(ConvertNovaFile(Dir.Path("f.rec"), imp, st, r));
    EXPECT_EQ(r.Res.Text, "refused station ID >a-b<: only letters, digits and _");
}

// A 10-minute file with the data points the EN report reads (frequency, voltages, unbalance,
// THD, long-term flicker, harmonics) is stored whole, each in the column of its quantity.
TEST_F(RecFileSQL, TheReportsQuantitiesOfATenMinuteFileAreAllStored)
{
    TNovaImport imp = DictImport();
    const std::pair<uint32_t, const char*> ids[] = {
        {0x02020000, "f"},       {0x02021C00, "u_u2"},    {0x02020100, "u1"},      {0x02020200, "u2"},
        {0x02020300, "u3"},      {0x02020500, "u12"},     {0x02020600, "u23"},     {0x02020700, "u31"},
        {0x02021E00, "u1_thd"},  {0x02021F00, "u2_thd"},  {0x02022000, "u3_thd"},  {0x02022200, "u12_thd"},
        {0x02022300, "u23_thd"}, {0x02022400, "u31_thd"}, {0x02230000, "plt1"},    {0x02230100, "plt2"},
        {0x02230200, "plt3"},    {0x02230300, "plt12"},   {0x02230400, "plt23"},   {0x02230500, "plt31"},
        {0x02030500, "u1h5"},    {0x020F3200, "u31h50"}};
    std::vector<TDp> dps = {{CIdTime, 8, "TIME"}, {CIdStatus, 4, "STATUS"}};
    std::string header = "ID;TIME;TSUTC;STATUS";
    for (const auto& [id, sym] : ids) {
        // The data points are named after their ID, not their quantity. The names in the header
        // therefore have to come from the dictionary, looked up by ID, and a point missing there
        // would show in NotStored.
        dps.push_back({id, 4, fmt::format("Q{:08X}", id)});
        header += std::string(";") + sym;
    }
    TRecFileLayout s;
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(s, dps, {{CT0, 0}, {CT0 + 600, 0}}));
    TNovaResume st;
    TNovaImportResult r;
    ASSERT_TRUE(ConvertNovaFile(fn, imp, st, r)) << r.Res.Text;
    EXPECT_EQ(r.Rows, 2);
    EXPECT_TRUE(r.NotStored.empty()) << r.Res.Text;
    EXPECT_EQ(SqlTextLines(ReadText(r.TextFN)).at(0), header);
}

// One rule for a file of a known class, for the record reader and the import: a file named as
// one class and tagged as another is refused by both with the reader's text, as is a file cut
// short; data points that get no column are named and the file is imported in part.
TEST_F(RecFileSQL, KnownClassByOneRuleAndDataPointsNotStoredNamed)
{
    TNovaImport imp = DictImport();
    // Two of the points get no column: 0x7F7F0001, which the dictionary does not know, and the
    // second U1, whose column name is taken already. They are still part of each record, so WT
    // behind them has to be read at its right offset.
    const std::vector<TDp> dps = {{CIdTime, 8, "TIME"}, {CIdStatus, 4, "STATUS"}, {0x02020100, 4, "U1"},
                                  {0x7F7F0001, 4, "XY9"}, {0x02020100, 4, "U1"},    {0x01070004, 8, "WT"}};
    const std::vector<tmStamp_t> stamps = {{CT0, 0}, {CT0 + 600, 0}};

    TRecFileLayout s;
    const std::string fn = Dir.Path("10min-12345678-1700000000-0.rec");
    WriteFile(fn, WriteIntervalFile(s, dps, stamps));
    TNovaResume st;
    TNovaImportResult r;
    ASSERT_TRUE(ConvertNovaFile(fn, imp, st, r)) << r.Res.Text;
    EXPECT_EQ(r.Rows, 2);
    // An unknown point is reported with the name and ID it has in the file, a repeated one with
    // the column name it would have had twice. The import is still a success; the text of the
    // result says it was in part.
    EXPECT_EQ(r.NotStored, (std::vector<std::string>{"XY9 (ID 0x7F7F0001)", "u1 (named twice)"}));
    EXPECT_EQ(r.Res.Text, "imported in part: 2 data point(s) not stored: XY9 (ID 0x7F7F0001), u1 (named twice)");
    EXPECT_EQ(SqlTextLines(ReadText(r.TextFN)).at(0), "ID;TIME;TSUTC;STATUS;u1;wt");

    // without a dictionary no value has a column: every one is named
    TNovaImport bare = imp;
    bare.GetNovaPtr = nullptr;
    // A fresh resume state, as the same file with the same stamps is imported a second time. All
    // four value points are then reported, both U1 among them; TIME and STATUS need no dictionary.
    st = TNovaResume();
    ASSERT_TRUE(ConvertNovaFile(fn, bare, st, r)) << r.Res.Text;
    EXPECT_EQ(r.NotStored.size(), 4u);
    EXPECT_TRUE(r.Res.Text.starts_with("imported in part: 4 data point(s) not stored: U1 (ID 0x02020100)"))
        << r.Res.Text;

    // a "2h" file carrying "10min": the reader asked for the class of its name refuses it, and so
    // does the import, with the reader's text
    const std::string mixed = Dir.Path("2h-12345678-1700000000-0.rec");
    WriteFile(mixed, WriteIntervalFile(s, dps, stamps));
    TBytes stream;
    std::vector<TTblStrc> data;
    std::vector<TVecIdxStruct> vec;
    std::vector<std::string> dbl;
    int32_t size = 0;
    uint32_t rate = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    int64_t mn = 0, mx = 0;
    envMan_usrDat_t usr{};
    TReadResult reader;
    // The reader is asked for the class in the file's name and finds another tag inside. Its text
    // is kept as the yardstick: the check of the kind has to give the same words, and the import
    // the same with the path in front.
    EXPECT_FALSE(AnalyseRecData(mixed, mv_2h_1, stream, data, vec, dbl, imp.GetNovaPtr, size, rate, ctx, tz, mn, mx,
                                usr, &reader));
    ASSERT_FALSE(reader.Ok());
    TDataClass cls = mv_Dum;
    TReadResult kind;
    EXPECT_EQ(NovaFileKind(mixed, cls, &kind), nfUnknown);
    EXPECT_EQ(kind.Text, reader.Text);
    st = TNovaResume();
    EXPECT_FALSE(ConvertNovaFile(mixed, imp, st, r));
    EXPECT_EQ(r.Res.Outcome, roNotThisKind);
    EXPECT_EQ(r.Res.Text, mixed + ": " + reader.Text);

    // a file cut short inside its header: the reader's words, not a word for every refusal
    const std::string whole = ReadText(fn);
    // 100 bytes are left of a header of 1652. This is reported as cut short, not as a file of
    // another kind, which the case before was; the caller can tell the two apart by Outcome
    // without reading the text.
    WriteFile(fn, whole.substr(0, 100));
    EXPECT_FALSE(ConvertNovaFile(fn, imp, st, r));
    EXPECT_EQ(r.Res.Outcome, roTruncated);
    EXPECT_NE(r.Res.Text.find("system-environment header cut short: 100 of 1652 bytes"), std::string::npos)
        << r.Res.Text;
}

TEST_F(RecFileSQL, ServerDialectsWithoutAServerCheckedAsText)
{
    struct TCase {
        const char* Provider;
        std::vector<std::string> Lines;  // the interval text of two records
    };
    // The same two records in three dialects. Oracle gets a whole statement for each row, the
    // others one statement with a row on each line. SQL Server writes the date without hyphens.
    // Oracle and SQL Server lines end with a carriage return, PostgreSQL lines do not. The UTC
    // stamp and the values are the same in all three.
    const TCase cases[] = {
        {"ORACLE",
         {"INSERT INTO vnstat7_c10m_00001 VALUES(1,TO_TIMESTAMP('20231114221320','YYYYMMDDHH24MISS'),"
          "1700000000000000000,7,230.5);\r",
          "INSERT INTO vnstat7_c10m_00001 VALUES(2,TO_TIMESTAMP('20231114222320','YYYYMMDDHH24MISS'),"
          "1700000600000000000,7,231.5);\r"}},
        {"SQL Server",
         {"INSERT INTO vnstat7_c10m_00001 VALUES\r", "(1,'20231114 22:13:20',1700000000000000000,7,230.5),\r",
          "(2,'20231114 22:23:20',1700000600000000000,7,231.5);\r"}},
        {"PostgreSQL",
         {"INSERT INTO vnstat7_c10m_00001 VALUES", "(1,'2023-11-14 22:13:20',1700000000000000000,7,230.5),",
          "(2,'2023-11-14 22:23:20',1700000600000000000,7,231.5);"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Provider);
        CreateSQLSyntax(c.Provider);
        TRecs r;
        r.Add(0x02020100, "u1", vtFloat32, 4);
        r.Rec(CT0, {230.5f});
        r.Rec(CT0 + 600, {231.5f});
        EXPECT_EQ(SqlTextLines(Sync(r).Text), c.Lines);
    }
}
