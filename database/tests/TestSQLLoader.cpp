// The dump-text reader of the bulk loader: value kinds, conversions, error texts and rows, read
// into a loader that only records what it is handed.
#include "SQLLoader.h"

#include "MvTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

struct TPut {
    int32_t Col, Row;
    TLoader Kind;
    std::string Text;  // the value as text
};

// Records every value; Load calls the data callback once, as the real loaders do.
class TRecLoader : public TDALoader {
public:
    void PutColumnData(int32_t Col, int32_t Row, const TLoadValue& v) override
    {
        std::string t;
        switch (v.Kind) {
        case ldDbl: t = fmt::format("{:f}", v.Dbl); break;  // the loader's value as machine text
        case ldInt:
        case ldUInt: t = std::to_string(v.Int); break;
        case ldTS:
            t = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", v.Year, v.Month, v.Day, v.Hour, v.Min, v.Sec);
            break;
        case ldString: t = std::string(v.Str); break;
        }
        Puts.push_back({Col, Row, v.Kind, t});
        if (v.Kind == ldDbl) Digits.emplace_back(v.Str);
    }
    void Load() override
    {
        if (OnPutData) OnPutData(*this);
    }
    std::vector<TPut> Puts;
    std::vector<std::string> Digits;  // the numbers as read, for a loader that passes them on
    std::vector<std::vector<std::string>> Rows() const
    {
        std::vector<std::vector<std::string>> r;
        for (const auto& p : Puts) {
            if (p.Col == 0) r.emplace_back();
            r.back().push_back(p.Text);
        }
        return r;
    }
};

struct TDialect {
    TDialect(const char* provider) { CreateSQLSyntax(provider); }
    ~TDialect() { SQLSyntax.reset(); }
};

// Runs a load from memory of the lines.
void LoadRAM(TMyUniLoader& l, TRecLoader& d, const std::vector<std::string>& lines)
{
    l.FRAMLst.Clear();
    for (const auto& s : lines) l.FRAMLst.Add(s);
    d.TableName = l.ExtractTblNam(lines.at(0));
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromList(s); };
    d.Load();
}

constexpr const char* C10m = "pa_u2c10m1_0001f";

} // namespace

TEST(SQLLoader, KindsOfTheFirstLineByDataClass)
{
    TDialect dia("MySQL");
    struct TCase {
        std::string line;
        TDataClass cls;
        std::vector<TLoader> kinds;
    } cases[] = {
        {"INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5,TS(20230101000001),2.5),",
         mv_10m_1, {ldUInt, ldTS, ldInt, ldUInt, ldDbl, ldTS, ldDbl}},
        // event tables: the eleven fixed kinds whatever the line holds
        {"INSERT INTO pa_u2cevent1_0001f VALUES(1,TS(20230101000000),5,7,'a',1,2,3,4,5,6,7,8,9),",
         mv_Evt_1, {ldUInt, ldTS, ldInt, ldUInt, ldString, ldDbl, ldDbl, ldDbl, ldDbl, ldUInt, ldUInt}},
        // record C: two texts after the fixed numbers; commas and quotes in them do not shift a kind
        {"INSERT INTO pa_u2crecc1_0001f VALUES(1,TS(20230101000000),5,7,'a,b','it''s, 1',2.5,'x,y',TS(20230101000000)),",
         mv_RecC_1, {ldUInt, ldTS, ldInt, ldUInt, ldString, ldString, ldDbl, ldString, ldTS}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMyUniLoader l;
        EXPECT_EQ(l.ExtractTblNam(c.line), l.FTblNam);
        EXPECT_EQ(l.FDataClass, c.cls);
        std::string prep = c.line.substr(0, c.line.size() - 2) + ",";
        l.AnalyseFirstLine(prep);
        EXPECT_EQ(l.FTypLst, c.kinds);
    }
}

TEST(SQLLoader, ValuesOfARow)
{
    TDialect dia("MySQL");
    TMyUniLoader l;
    TRecLoader d;
    LoadRAM(l, d,
            {"INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230315123456),-5,18446744073709551615,1.5e3,'a,b',-2),",
             "(2,TS(20230101000000),+7,7, -0.25,'c',1);"});
    ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
    EXPECT_EQ(l.FTypLst, (std::vector<TLoader>{ldUInt, ldTS, ldInt, ldUInt, ldDbl, ldString, ldDbl}));
    using V = std::vector<std::string>;
    EXPECT_EQ(d.Rows(), (std::vector<V>{{"1", "2023-03-15 12:34:56", "-5", "-1", "1500.000000", "a,b", "-2.000000"},
                                        {"2", "2023-01-01 00:00:00", "7", "7", "-0.250000", "c", "1.000000"}}));
    EXPECT_EQ(d.Puts[8].Row, 2);
    // the blanks before a number are not part of it
    EXPECT_EQ(d.Digits, (V{"1.5e3", "-2", "-0.25", "1"}));
}

// Numbers read to the same double, bit for bit, as the general reader reads them: edge cases
// of the short path (digits beyond 2^53, powers of ten beyond 22) and the texts the import writes
// (shortest float texts, 15 significant digits) of pseudo-random values of every magnitude.
TEST(SQLLoader, NumbersReadToTheGeneralReadersDoubleBitForBit)
{
    TDialect dia("MySQL");
    std::vector<std::string> texts = {"0", "-0", "1", "-1.5", "0.1", "1e22", "1e23", "-1e-22", "1e-23",
                                      "9007199254740992", "9007199254740993", "123456789012345678", "0.000000000000000000000001",
                                      "1.5E+07", "12345678901234567e-5", "1.7976931348623157e308", "4.9e-324",
                                      "2.2250738585072014e-308", "3.4028235e+38", "1.17549435e-38", "007.50", "2e0022"};
    std::mt19937_64 rng(35);
    char buf[64];
    while (texts.size() < 30000) {
        const uint64_t bits = rng();
        float f;
        const uint32_t fb = uint32_t(bits);
        std::memcpy(&f, &fb, 4);
        double d;
        std::memcpy(&d, &bits, 8);
        if (std::isfinite(f)) texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
        const double pick = texts.size() % 2 ? d : double(f);
        if (std::isfinite(pick)) texts.push_back(fmt::format("{:.15g}", pick));
    }
    struct TNumbers : TDALoader {
        std::vector<double> Got;
        void PutColumnData(int32_t, int32_t, const TLoadValue& v) override
        {
            if (v.Kind == ldDbl) Got.push_back(v.Dbl);
        }
        void Load() override { OnPutData(*this); }
    } d;
    constexpr size_t CPerRow = 100;
    std::vector<std::string> lines;
    for (size_t at = 0; at < texts.size(); at += CPerRow) {
        std::string line = at == 0 ? std::string("INSERT INTO ") + C10m + " VALUES(" : "(";
        line += fmt::format("{},TS(20230101000000),0,0", at / CPerRow + 1);
        for (size_t k = 0; k < CPerRow; ++k) line += "," + texts[at + k < texts.size() ? at + k : k];
        line += at + CPerRow >= texts.size() ? ");" : "),";
        lines.push_back(line);
    }
    TMyUniLoader l;
    l.FRAMLst.Clear();
    for (const auto& s : lines) l.FRAMLst.Add(s);
    d.TableName = l.ExtractTblNam(lines.at(0));
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromList(s); };
    d.Load();
    ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
    ASSERT_EQ(d.Got.size(), lines.size() * CPerRow);
    for (size_t i = 0; i < d.Got.size(); ++i) {
        const std::string& t = texts[i < texts.size() ? i : i % CPerRow];
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        uint64_t a, b;
        std::memcpy(&a, &d.Got[i], 8);
        std::memcpy(&b, &want, 8);
        ASSERT_EQ(a, b) << t;
    }
}

TEST(SQLLoader, TextsKeepCommasQuotesAndBackslashes)
{
    struct TCase {
        const char* provider;
        std::string text;      // as written in the dump
        std::string expected;  // as loaded
    } cases[] = {
        {"MySQL", "'a,b'", "a,b"},
        {"MySQL", "'it''s, ok'", "it's, ok"},
        {"MySQL", "'back\\\\slash'", "back\\slash"},
        {"MySQL", "''", ""},
        {"MySQL", "'),'", "),"},
        {"PostgreSQL", "'back\\slash'", "back\\slash"},
        {"PostgreSQL", "'q''q'", "q'q"},
        {"MySQL", "'\xe4\xf6'", "\xc3\xa4\xc3\xb6"},  // 8-bit text read as Windows-1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TDialect dia(c.provider);
        TMyUniLoader l;
        TRecLoader d;
        LoadRAM(l, d,
                {"INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7," + c.text + ",2.5),",
                 "(2,TS(20230101000000),5,7," + c.text + ",3.5);"});
        ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
        const auto rows = d.Rows();
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 6u);
            EXPECT_EQ(r[4], c.expected);
        }
    }
}

TEST(SQLLoader, FailingValuesStopTheLineWithTheirText)
{
    TDialect dia("MySQL");
    struct TCase {
        std::string second;
        std::string msg;
    } cases[] = {
        {"(2,TS(20230101000000),5,7,1.2.3,TS(20230101000000),'t'),", "ERROR:ConvertFlt: 1.2.3 [R:1;C:5]"},
        {"(2,TS(20230101000000),5,7,1.5,TS(20230230120000),'t'),", "ERROR:ConvertDTRec: 20230230120000 [R:1;C:6]"},
        {"(2,TS(20230101000000),5,7,1.5,TS(20231301120000),'t'),", "ERROR:ConvertDTRec: 20231301120000 [R:1;C:6]"},
        {"(2,TS(20230101000000),5,7,1.5,TS(20230101250000),'t'),", "ERROR:ConvertDTRec: 20230101250000 [R:1;C:6]"},
        {"(2,TS(20230101000000),5,7,1.5,TS(20230101000000),'open),", "ERROR:ConvertStr: 'open, [R:1;C:7]"},
        {"(2,TS(20230101000000),5,7,1.5,TS(20230101000000),'a'b'),", "ERROR:ConvertStr: 'a'b', [R:1;C:7]"},
        {"(2,TS(20230101000000),5,7,1.5),", "ERROR:ConvertDTRec:  [R:1;C:6]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        TMyUniLoader l;
        TRecLoader d;
        LoadRAM(l, d, {"INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5,TS(20230101000000),'s'),",
                       c.second, "(3,TS(20230101000000),5,7,1,TS(20230101000000),'u');"});
        EXPECT_TRUE(l.FIsErr);
        EXPECT_EQ(l.GetErrMsg(), c.msg);
        // the failing line put nothing; the line after it was not read
        ASSERT_EQ(d.Rows().size(), 1u);
        EXPECT_EQ(d.Rows()[0][0], "1");
    }
}

TEST(SQLLoader, IntegersThatAreNoNumbersLoadAsZero)
{
    TDialect dia("MySQL");
    TMyUniLoader l;
    TRecLoader d;
    LoadRAM(l, d, {"INSERT INTO pa_u2c10m1_0001f VALUES(x,TS(20230101000000),-3,y,1),"});
    ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
    EXPECT_EQ(d.Rows().at(0), (std::vector<std::string>{"0", "2023-01-01 00:00:00", "-3", "0", "1.000000"}));
}

TEST(SQLLoader, ErrorRowFromFileAndFromMemory)
{
    TDialect dia("MySQL");
    TempDir tmp;
    const std::string fn = tmp / "three.sql";
    const std::vector<std::string> lines = {"INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5),",
                                            "(2,TS(20230101000000),5,7,1.2.3),", "(3,TS(20230101000000),5,7,2.5);"};
    {
        std::ofstream f(fn, std::ios::binary);
        for (const auto& s : lines) f << s << "\r\n";
    }
    TMyUniLoader l;
    TRecLoader d;
    l.FUniLoadFN = fn;
    d.TableName = l.GetUniTblNam();
    EXPECT_EQ(d.TableName, "pa_u2c10m1_0001f");
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    d.Load();
    EXPECT_EQ(l.FErrRow, 2);
    EXPECT_EQ(l.GetErrMsg(), "ERROR:ConvertFlt: 1.2.3 [R:2;C:5]");
    EXPECT_TRUE(l.FTypLst.empty());  // cleared after a file load
    EXPECT_EQ(d.Rows().size(), 1u);

    TMyUniLoader m;
    TRecLoader e;
    LoadRAM(m, e, lines);
    EXPECT_EQ(m.FErrRow, 1);
    EXPECT_EQ(m.GetErrMsg(), "ERROR:ConvertFlt: 1.2.3 [R:1;C:5]");
    EXPECT_FALSE(m.FTypLst.empty());
}

TEST(SQLLoader, EmptyFileGivesNoTableAndNoRows)
{
    TempDir tmp;
    const std::string fn = tmp / "empty.sql";
    std::ofstream(fn).close();
    TMyUniLoader l;
    l.FTblNam = "old";
    l.FUniLoadFN = fn;
    EXPECT_EQ(l.GetUniTblNam(), "");
    EXPECT_EQ(l.FTblNam, "");
    TRecLoader d;
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    d.Load();
    EXPECT_FALSE(l.FIsErr);
    EXPECT_TRUE(d.Puts.empty());
    EXPECT_EQ(l.GetErrMsg(), "");
}

TEST(SQLLoader, ProgressOncePerPercentRising)
{
    TDialect dia("MySQL");
    TempDir tmp;
    const std::string fn = tmp / "k.sql";
    std::string body = "INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5),\n";
    int i = 2;
    for (; body.size() < 950; ++i) body += fmt::format("({},TS(20230101000000),5,7,1),\n", i);
    const std::string last = fmt::format("({},TS(20230101000000),5,7,1);\n", i);
    body += last.substr(0, last.size() - 4) + std::string(1000 - body.size() - last.size(), '0') +
            last.substr(last.size() - 4);
    {
        std::ofstream f(fn, std::ios::binary);
        f << body;
    }
    ASSERT_EQ(std::filesystem::file_size(fn), 1000u);
    TMyUniLoader l;
    std::vector<int32_t> seen;
    l.FOnRestoreProgress = [&](void* sender, int32_t p) {
        EXPECT_EQ(sender, &l);
        seen.push_back(p);
    };
    TRecLoader d;
    l.FUniLoadFN = fn;
    d.TableName = l.GetUniTblNam();
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    d.Load();
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    EXPECT_LE(seen.back(), 100);
}

// A load after a good one: a file that cannot be opened, one whose first line is empty, then a
// good one again. Each starts clean and says what it could not do.
TEST(SQLLoader, EveryLoadStartsCleanAfterAFileThatNamesNoTable)
{
    TDialect dia("MySQL");
    TempDir tmp;
    const std::string good = tmp / "good.sql", blank = tmp / "blank.sql";
    const std::string rows = "INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5),\n"
                             "(2,TS(20230101000000),5,7,2.5);\n";
    WriteFile(good, rows);
    WriteFile(blank, "\n" + rows);
    TMyUniLoader l;
    const auto load = [&l](const std::string& fn) {
        TRecLoader d;
        l.FUniLoadFN = fn;
        d.TableName = l.GetUniTblNam();
        const bool named = !d.TableName.empty();
        const std::string afterName = l.GetErrMsg();
        // as the worker does: no load without a table, but the error stands
        d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
        if (named) d.Load();
        return std::make_tuple(named, afterName, d.Rows().size());
    };
    EXPECT_EQ(load(good), std::make_tuple(true, std::string(), size_t(2)));
    const auto [n1, e1, r1] = load(tmp / "missing.sql");
    EXPECT_FALSE(n1);
    EXPECT_TRUE(l.FIsErr);
    EXPECT_NE(e1.find("cannot open"), std::string::npos) << e1;
    EXPECT_NE(e1.find("missing.sql"), std::string::npos) << e1;
    const auto [n2, e2, r2] = load(blank);
    EXPECT_FALSE(n2);
    EXPECT_TRUE(l.FIsErr);
    EXPECT_NE(e2.find("blank.sql"), std::string::npos) << e2;
    EXPECT_EQ(load(good), std::make_tuple(true, std::string(), size_t(2)));

    // a loader handed the file although no table was named starts from the first line
    TRecLoader d;
    l.FUniLoadFN = good;
    ASSERT_FALSE(l.GetUniTblNam().empty());
    d.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    d.Load();  // FRowNum now 2
    l.FUniLoadFN = blank;
    l.GetUniTblNam();
    TRecLoader e;
    e.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    e.Load();
    EXPECT_TRUE(l.FIsErr);
    EXPECT_EQ(l.FErrRow, 1);
    EXPECT_TRUE(e.Puts.empty());

}

// The rows read from a queue of text pieces as a thread makes them (a piece may end anywhere in a
// line, the last line may lack its line end): the same rows as from the file.
TEST(SQLLoader, LinesFromAQueueOfPiecesLoadAsTheFileDoes)
{
    TDialect dia("MySQL");
    std::string text = "INSERT INTO pa_u2c10m1_0001f VALUES(1,TS(20230101000000),5,7,1.5),\n";
    for (int i = 2; i < 300; ++i) text += fmt::format("({},TS(20230102030405),{},7,{}.25),\n", i, i * 3, i);
    text += "(300,TS(20230101000000),5,7,2.5);";
    TempDir tmp;
    WriteFile(tmp / "rows.sql", text);
    TMyUniLoader fromFile;
    TRecLoader expected;
    fromFile.FUniLoadFN = tmp / "rows.sql";
    expected.TableName = fromFile.GetUniTblNam();
    expected.OnPutData = [&](TDALoader& s) { fromFile.UniLoadPutFromFile(s); };
    expected.Load();
    ASSERT_EQ(expected.Rows().size(), 300u);

    for (const size_t piece : {size_t(1), size_t(7), size_t(64), text.size()}) {
        SCOPED_TRACE(piece);
        TChunkQueue queue(2);  // the maker waits for the reader now and then
        std::thread maker([&] {
            for (size_t at = 0; at < text.size(); at += piece) ASSERT_TRUE(queue.Push(text.substr(at, piece)));
            queue.Close();
        });
        TChunkLines lines(queue);
        std::string first;
        ASSERT_TRUE(lines.Next(first));
        TMyUniLoader l;
        TRecLoader d;
        d.TableName = l.ExtractTblNam(first);
        d.OnPutData = [&](TDALoader& s) {
            l.UniLoadPutFromLines(s, first, [&](std::string& line) { return lines.Next(line); });
        };
        d.Load();
        maker.join();
        EXPECT_FALSE(l.FIsErr) << l.GetErrMsg();
        EXPECT_EQ(d.TableName, "pa_u2c10m1_0001f");
        EXPECT_EQ(d.Rows(), expected.Rows());
    }
}

// Either side may give up: a waiting maker is released, the reader sees the end at once and
// learns why; nothing queued is delivered after it.
TEST(SQLLoader, AQueueGivenUpReleasesBothSides)
{
    TChunkQueue queue(1);
    ASSERT_TRUE(queue.Push("a\nb"));
    std::thread maker([&] { EXPECT_FALSE(queue.Push("c\n")); });  // waits: the queue is full
    queue.Cancel();
    maker.join();
    TChunkLines lines(queue);
    std::string line;
    EXPECT_FALSE(lines.Next(line));
    EXPECT_TRUE(queue.Cancelled());
    EXPECT_FALSE(queue.Push("d\n"));

    TChunkQueue closed(4);
    ASSERT_TRUE(closed.Push("x\n\ny"));
    closed.Close();
    TChunkLines rest(closed);
    std::vector<std::string> got;
    while (rest.Next(line)) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"x", "", "y"}));
    EXPECT_FALSE(closed.Cancelled());
}
