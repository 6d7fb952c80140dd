#include "FakeComUnit.h"
#include "MessDBFixture.h"
#include "MvTestSupport.h"

#include <functional>

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

using TCmdMessDB = std::tuple<int, int, int>;

struct MessDBTest : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    int connDone = 0;
    std::vector<std::string> questions;
    TThreadedMessageCallBack answer;

    void SetUp() override
    {
        unit.OnConnDone = [this](TSender, bool ok) { connDone += ok; };
        unit.DisplayConnMessage = [this](const std::string& t, TMsgDlgType type, TThreadedMessageCallBack cb,
                                         TMsgDlgButtons b, TMsgDlgBtn d) {
            EXPECT_EQ(type, mtInformation);
            EXPECT_EQ(b, mbYes | mbNo);
            EXPECT_EQ(d, mbYes);
            questions.push_back(t);
            answer = std::move(cb);
        };
    }
    void VersionFileArrives(const std::string& text)
    {
        unit.CheckFileVersions();
        EXPECT_EQ(unit.SentCmds().back(), (TCmdMessDB{7, 0, 1}));
        EXPECT_EQ(unit.ScratchpadJob(), spLangTXT);
        TBytes f = MakeAnswer(7, 0, 1, Bytes(text));
        unit.Evaluate(f);
    }
};

} // namespace

TEST(MessDBVersion, ReadFromTheVersionFile)
{
    struct TCase {
        const char* Text;
        uint32_t Version;
    } cases[] = {
        {"x lang.gz 3\r\nx MappingDB.gz 12\r\n", 12},
        {"x mappingdb.GZ 7\r\n", 7},        // other letter case
        {"x MappingDB.gz  15 ", 15},        // no line ending at all
        {"x MappingDB.gz abc\r\n", 0},      // not a number
        {"x other.gz 9\r\n", 0},            // no dictionary line
        {"", 0},
        {"x MappingDB.gz 4\r\nx MappingDB.gz 5\r\n", 4},  // the first line counts
    };
    for (const auto& tc : cases) EXPECT_EQ(TComUnit::ReadMessDBVersion(tc.Text), tc.Version) << tc.Text;
}

TEST_F(MessDBTest, NewerVersionAskedAndFetched)
{
    unit.SetMessDBVersion(11);
    VersionFileArrives("a MappingDB.gz 12\r\n");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(unit.ScratchpadFleLst(), std::vector<std::string>{"MappingDB.gz"});
    EXPECT_EQ(unit.MessDBVersion(), 12u);
    EXPECT_EQ(connDone, 0);
    unit.ClearStreamAndBuffer();
    answer(nullptr, mrYes);
    EXPECT_TRUE(unit.NewXMLFiles());
    EXPECT_EQ(unit.ScratchpadJob(), spXML);
    EXPECT_EQ(unit.SentCmds().back(), (TCmdMessDB{7, 0, 1}));
    const TBytes& f = unit.Sent.back().Bytes;
    ASSERT_EQ(f.size(), 88u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 20)), "MappingDB.gz");
}

TEST_F(MessDBTest, SameVersionConnectsAtOnce)
{
    unit.SetMessDBVersion(12);
    VersionFileArrives("a MappingDB.gz 12\r\n");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(connDone, 1);
}

TEST_F(MessDBTest, AMissingVersionFileOrDictionaryConnectsWithTheDictionaryInUse)
{
    int beeps = 0;
    unit.Shell().Beep = [&] { ++beeps; };
    unit.SetMessDBVersion(5);
    unit.CheckFileVersions();
    TBytes none = MakeAnswer(7, 0, 0, {});
    unit.Evaluate(none);
    EXPECT_EQ(connDone, 1);
    EXPECT_EQ(unit.ScratchpadJob(), spNone);

    VersionFileArrives("a MappingDB.gz 6\r\n");
    ASSERT_TRUE(answer);
    unit.ClearStreamAndBuffer();
    answer(nullptr, mrYes);
    ASSERT_EQ(unit.ScratchpadJob(), spXML);
    TBytes gone = MakeAnswer(7, 0, 0, {});
    unit.Evaluate(gone);
    EXPECT_EQ(connDone, 2);
    EXPECT_TRUE(unit.ScratchpadFleLst().empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(MessDBTest, DecliningKeepsTheOldDictionary)
{
    unit.SetMessDBVersion(1);
    VersionFileArrives("a MappingDB.gz 2\r\n");
    ASSERT_TRUE(answer);
    answer(nullptr, mrNo);
    EXPECT_EQ(connDone, 1);
    EXPECT_FALSE(unit.NewXMLFiles());
}

TEST_F(MessDBTest, ABadDictionaryIsRefusedAndTheOldOneStays)
{
    TempDir dir;
    unit.IniFolder = dir.s();
    const std::string inUse = dir / "MappingDB.db";
    WriteFile(inUse, "the dictionary in use");
    std::vector<std::string> reported;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { reported.push_back(fn); };
    const std::string made = dir / "made.db";

    struct TCase {
        const char* Name;
        std::function<TBytes()> Packed;
        const char* Why;
    } cases[] = {
        {"not gzip", [] { return Bytes("plain bytes"); }, "gzip"},
        {"not a database",
         [] {
             TBytes p;
             ZipBytes(Bytes("SQLite format 3 but nothing else"), p);
             return p;
         },
         ""},
        {"cut in half",
         [&] {
             TBytes db = MakeMessDB(made, 12), p;
             db.resize(db.size() / 2);
             ZipBytes(db, p);
             return p;
         },
         ""},
        {"a column missing",
         [&] {
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "ALTER TABLE MAIN DROP COLUMN Phase;"), p);
             return p;
         },
         "MAIN.Phase"},
        {"a view in place of a table",
         [&] {
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DROP TABLE English; CREATE VIEW English AS SELECT * FROM German;"), p);
             return p;
         },
         "English"},
        {"no quantities",
         [&] {
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DELETE FROM nova;"), p);
             return p;
         },
         "no quantities"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        unit.Log.clear();
        connDone = 0;
        unit.ScratchpadFleLst() = {"MappingDB.gz"};
        unit.SetScratchpadJob(spXML);
        TBytes f = MakeAnswer(7, 0, 1, tc.Packed());
        unit.Evaluate(f);
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(Slurp(inUse), "the dictionary in use");
        EXPECT_TRUE(unit.Logged("was refused")) << tc.Name;
        EXPECT_TRUE(unit.Logged(tc.Why));
        EXPECT_EQ(connDone, 1);  // the connection goes on with the old dictionary
        // no temporary file is left beside it
        for (const auto& e : std::filesystem::directory_iterator(dir.dir))
            EXPECT_EQ(e.path().filename().string().rfind("MappingDB.db.", 0), std::string::npos) << e.path();
    }
    unit.ScratchpadFleLst() = {"MappingDB.gz"};
    unit.SetScratchpadJob(spXML);
    TBytes good;
    ZipBytes(MakeMessDB(made, 12), good);
    TBytes f = MakeAnswer(7, 0, 1, good);
    unit.Evaluate(f);
    EXPECT_EQ(reported, std::vector<std::string>{inUse});
}
