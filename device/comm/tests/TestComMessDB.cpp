/*
 * Plays the device's side of a dictionary update and watches how the communication unit reacts,
 * with no real device. The version file is answered first. If it names a newer dictionary the user
 * is asked, and after a Yes the packed file is requested, unpacked, tested and copied into a fresh
 * database under IniFolder. The scratchpad job tells the unit what an arriving answer is for, so a
 * test either goes through these steps in order or sets job and file list itself before calling
 * Evaluate. The later tests call CopyMessDB directly, to try its limits and to compare a copied
 * dictionary with its source.
 */
#include "FakeComUnit.h"
#include "MessDBFixture.h"
#include "MvTestSupport.h"
#include "MvMessClass.h"
#include "MvMessClassSources.h"

#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

using TCmdMessDB = std::tuple<int, int, int>;

struct MessDBTest : ::testing::Test {
    TMvManualLoop loop;
    // Built on the loop above, so the loop has to be declared first: members are constructed in
    // this order and destroyed in reverse.
    TFakeComUnit unit{loop};
    // Counts only connections reported with ok true, because adding false leaves it unchanged.
    int connDone = 0;
    std::vector<std::string> questions;
    // The callback of the last question, kept so that a test can look at the unit while the
    // question is still open and give the answer later.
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
    // Runs the first step: the unit asks for the version file and gets the given text as the
    // answer. The dictionary itself is later requested with the same command 7, 0, 1, so the job
    // is checked too; only spLangTXT shows that the text will be read as a version list.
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

// Zero is the result whenever no version can be read, be it a missing line, a missing number or an
// empty text.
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

// With 11 in use and 12 offered, the connection is held back while the question is open, so
// connDone is still 0. The file list and the new version number are already set at that point,
// before the user has answered.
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
    // Must hold before the name is read below: the 12 letters lie at bytes 20 to 31 and the
    // closing zero at 32, well inside 88 bytes.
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

// Covers both places where the device may have no file to give: first for the version list, then
// for the dictionary after a Yes. Each ends in one more completed connection and without a beep,
// so connDone goes from 0 to 1 to 2.
TEST_F(MessDBTest, AMissingVersionFileOrDictionaryConnectsWithTheDictionaryInUse)
{
    int beeps = 0;
    unit.Shell().Beep = [&] { ++beeps; };
    unit.SetMessDBVersion(5);
    unit.CheckFileVersions();
    // A 0 in the third place and no data is the answer for a file that isn't there; a delivered
    // file has a 1.
    TBytes none = MakeAnswer(7, 0, 0, {});
    unit.Evaluate(none);
    EXPECT_EQ(connDone, 1);
    EXPECT_EQ(unit.ScratchpadJob(), spNone);

    VersionFileArrives("a MappingDB.gz 6\r\n");
    ASSERT_TRUE(answer);
    unit.ClearStreamAndBuffer();
    answer(nullptr, mrYes);
    // Stops the test if the unit is not waiting for the dictionary, since the empty answer below
    // would then be tested against the wrong step.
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
    // Plain text rather than a database, so that any write to the file shows up in the comparison
    // after each case.
    WriteFile(inUse, "the dictionary in use");
    std::vector<std::string> reported;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { reported.push_back(fn); };
    const std::string made = dir / "made.db";

    struct TCase {
        const char* Name;
        // A function, so that each file is built only when its case runs. The cases share the path
        // made.db and therefore must be built one after the other.
        std::function<TBytes()> Packed;
        const char* Why;
    } cases[] = {
        {"not gzip", [] { return Bytes("plain bytes"); }, "gzip"},
        {"not a database",
         [] {
             // Unpacks without trouble, so the refusal has to come from the contents. A real
             // SQLite header has a zero byte after the 3, here there is a space.
             TBytes p;
             ZipBytes(Bytes("SQLite format 3 but nothing else"), p);
             return p;
         },
         ""},
        {"cut in half",
         [&] {
             // The header at the start survives the cut, but the pages in the second half are
             // gone.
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
             // The view offers the same columns as the German table, so a query by name would
             // succeed; only the kind of object gives it away.
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DROP TABLE English; CREATE VIEW English AS SELECT * FROM German;"), p);
             return p;
         },
         "English"},
        {"French a recursive view",
         [&] {
             // The recursion has no end condition, so reading every row of this view would never
             // finish. The expected reason is about the kind of object, which can be told without
             // fetching a row.
             TBytes p;
             ZipBytes(MakeMessDB(made, 12,
                                 "DROP TABLE French; CREATE VIEW French AS WITH RECURSIVE r(ID, Short, Text) AS "
                                 "(SELECT 1,'a','b' UNION ALL SELECT ID+1,Short,Text FROM r) SELECT * FROM r;"),
                      p);
             return p;
         },
         "French is no plain table"},
        {"a language table missing",
         [&] {
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DROP TABLE Polish;"), p);
             return p;
         },
         "table Polish missing"},
        {"a table the older devices read missing",
         [&] {
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DROP TABLE tornet;"), p);
             return p;
         },
         "table tornet missing"},
        {"a generated column that never ends",
         [&] {
             // The table is made with a width of 3, so the insert is cheap. Then the schema text
             // is changed to 300000000, and from there on each read of Text would build 300
             // million characters. The refusal must therefore name the computed column instead of
             // reading it.
             TBytes p;
             ZipBytes(MakeMessDB(made, 12,
                                 "DROP TABLE Dutch; CREATE TABLE Dutch(ID INTEGER, Short TEXT, "
                                 "Text TEXT AS (printf('%.*c', 3, 'x'))); INSERT INTO Dutch(ID) VALUES(1);"
                                 "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql, '3, ', "
                                 "'300000000, ') WHERE name='Dutch'; PRAGMA writable_schema=OFF;"),
                      p);
             return p;
         },
         "column Dutch.Text computed"},
        {"a value longer than any dictionary text",
         [&] {
             // The schema is in order here; only the stored value of two million characters is out
             // of bounds, so the fault shows up with the data.
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "INSERT INTO Italian VALUES(2, 'x', printf('%.*c', 2000000, 'x'));"), p);
             return p;
         },
         "Italian"},
        {"a virtual table",
         [&] {
             // SQLite lists a virtual table with the type "table" as well, so the type alone can't
             // tell it from a plain one.
             TBytes p;
             ZipBytes(MakeMessDB(made, 12, "DROP TABLE Czech; CREATE VIRTUAL TABLE Czech USING fts4(ID, Short, Text);"),
                      p);
             return p;
         },
         "Czech is no plain table"},
        {"no quantities",
         [&] {
             // All tables and columns are present, but an empty nova makes the dictionary useless,
             // so a correct schema alone is not enough.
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
        // Puts the unit where a Yes would have left it, without the version file and the question.
        // It is needed for each case, as the previous answer has ended the job.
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
    // The same unit still takes an unaltered dictionary after all the refusals, which also shows
    // that the cases failed because of their changes and not because of the base file.
    unit.ScratchpadFleLst() = {"MappingDB.gz"};
    unit.SetScratchpadJob(spXML);
    TBytes good;
    ZipBytes(MakeMessDB(made, 12), good);
    TBytes f = MakeAnswer(7, 0, 1, good);
    unit.Evaluate(f);
    EXPECT_EQ(reported, std::vector<std::string>{inUse});
}

// An index on an expression (or any other part of the delivered file's schema) is never
// computed and never installed: the rows are copied into the program's own schema.
TEST_F(MessDBTest, AnExpensiveIndexIsNeitherComputedNorInstalled)
{
    TempDir dir;
    unit.IniFolder = dir.s();
    std::vector<std::string> reported;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { reported.push_back(fn); };
    // made cheap, then changed in the schema as a hostile file would be
    const TBytes db = MakeMessDB(dir / "made.db", 12,
                                 "CREATE INDEX slow ON MAIN(length(printf('%.*c', 3, Short)));"
                                 "CREATE TRIGGER t AFTER INSERT ON MAIN BEGIN DELETE FROM nova; END;"
                                 "PRAGMA writable_schema=ON;"
                                 "UPDATE sqlite_master SET sql=replace(sql, '3, Short', '300000000, Short') "
                                 "WHERE name='slow'; PRAGMA writable_schema=OFF;");
    TBytes packed;
    ASSERT_TRUE(ZipBytes(db, packed));
    unit.ScratchpadFleLst() = {"MappingDB.gz"};
    unit.SetScratchpadJob(spXML);
    TBytes f = MakeAnswer(7, 0, 1, packed);
    unit.Evaluate(f);
    ASSERT_EQ(reported, std::vector<std::string>{dir / "MappingDB.db"}) << ::testing::PrintToString(unit.Log);
    EXPECT_EQ(connDone, 1);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(reported[0].c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string objects;
    // Collects the schema as "type:name " entries, so that the searches below can look for a type,
    // a name or both. The callback captures nothing, as SQLite needs a plain function pointer, and
    // gets the string through the void pointer.
    sqlite3_exec(
        raw, "SELECT type, name FROM sqlite_master ORDER BY name",
        [](void* o, int, char** v, char**) {
            *static_cast<std::string*>(o) += std::string(v[0]) + ":" + v[1] + " ";
            // Any other value would make sqlite3_exec stop after this row.
            return 0;
        },
        &objects, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(objects.find("slow"), std::string::npos) << objects;
    // Had the trigger come along and fired, each row inserted into MAIN would have emptied nova.
    EXPECT_EQ(objects.find("trigger"), std::string::npos) << objects;
    EXPECT_EQ(objects.find("extra"), std::string::npos) << objects;
    EXPECT_NE(objects.find("table:French"), std::string::npos) << objects;
    // Reads a French text through the normal dictionary class, to show that the rows arrived and
    // not just the tables.
    auto nova = TMessClass::Create<TMessClassNova>(reported[0], mviU2, laFR);
    EXPECT_EQ(nova->GetMessRec(100u).Design, "Tension L1");
}

// Every statement of a copy stays within its bounds; a copy that would pass one is refused.
TEST(MessDBCopy, BoundsOfTheCopy)
{
    TempDir dir;
    // Adds 4999 rows with the IDs 2 to 5000 and the texts s2 to s5000, to give the copy enough
    // work to run into the limits.
    const TBytes db = MakeMessDB(dir / "made.db", 7,
                                 "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x+1 FROM c WHERE x<5000) "
                                 "INSERT INTO MAIN(ID, Short) SELECT x, 's' || x FROM c;");
    // Only a view of db, which has to stay alive and unchanged while the cases run.
    const std::string_view bytes(reinterpret_cast<const char*>(db.data()), db.size());
    struct TCase {
        const char* Name;
        // Filled by position: time, steps, total bytes, length of one value. A case must write out
        // the limits before the one it tests; those left out keep their defaults.
        TMessDBCopyLimits Limits;
        const char* Why;  // empty: copied
    } cases[] = {
        {"the defaults", {}, ""},
        {"no steps", {std::chrono::milliseconds(20000), 0}, "too much work"},
        {"no time", {std::chrono::milliseconds(-1)}, "too slow"},
        {"few bytes", {std::chrono::milliseconds(20000), 2'000'000'000, 40}, "more data"},
        {"short values", {std::chrono::milliseconds(20000), 2'000'000'000, 1u << 20, 5}, "too big"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string copy, why;
        EXPECT_EQ(CopyMessDB(bytes, copy, why, tc.Limits), *tc.Why == 0) << why;
        // An empty reason is found in any text, so this line tests only the refused cases.
        EXPECT_NE(why.find(tc.Why), std::string::npos) << why;
        // A refused copy must hand back nothing, not the part copied so far.
        EXPECT_EQ(copy.empty(), *tc.Why != 0);
    }
}

// The shipped dictionary, copied, reads alike in every dictionary and language.
TEST(MessDBCopy, TheShippedDictionaryReadsAlikeAfterTheCopy)
{
    TempDir dir;
    const std::string shipped = MV_MAPPINGDB_FILE, copied = dir / "MappingDB.db";
    const std::string bytes = Slurp(shipped);
    ASSERT_FALSE(bytes.empty());
    std::string copy, why;
    ASSERT_TRUE(CopyMessDB(bytes, copy, why)) << why;
    WriteFile(copied, copy);
    // Steps through the languages by number, which needs the values from laDE to laIT to follow
    // each other without gaps.
    for (int l = laDE; l <= laIT; ++l) {
        SCOPED_TRACE(l);
        const auto lang = static_cast<TLangu>(l);
        auto a = TMessClass::Create<TMessClassNova>(shipped, mviU2, lang);
        auto b = TMessClass::Create<TMessClassNova>(copied, mviU2, lang);
        EXPECT_EQ(a->Version(), b->Version());
        // Without this, two dictionaries that both failed to load would count as alike.
        EXPECT_GT(b->MeasDictCount(), 100);
        EXPECT_EQ(a->MeasDictCount(), b->MeasDictCount());
        auto ea = TMessClass::Create<TMessClassNovaEvents>(shipped, mviU2, lang);
        auto eb = TMessClass::Create<TMessClassNovaEvents>(copied, mviU2, lang);
        EXPECT_EQ(ea->MeasDictCount(), eb->MeasDictCount());
        auto ga = TMessClass::Create<TMessClass>(shipped, mviU2, lang);
        auto gb = TMessClass::Create<TMessClass>(copied, mviU2, lang);
        EXPECT_EQ(ga->MeasDictCount(), gb->MeasDictCount());
        EXPECT_EQ(ga->GetGroupTxt("frq"), gb->GetGroupTxt("frq"));
        if (lang != laEN) continue;  // the older devices' dictionaries in one language
        EXPECT_EQ(TMessClass::Create<TMessClassExport>(shipped, mviU2, lang)->MeasDictCount(),
                  TMessClass::Create<TMessClassExport>(copied, mviU2, lang)->MeasDictCount());
        EXPECT_EQ(TMessClass::Create<TMessClassCSV>(shipped, mviU2, lang)->MeasDictCount(),
                  TMessClass::Create<TMessClassCSV>(copied, mviU2, lang)->MeasDictCount());
        // This dictionary is compared for two device versions, the others for mviU2 only.
        for (const TVirtuVer vv : {mviU2, mviI3}) {
            EXPECT_EQ(TMessClass::Create<TMessClassMviK>(shipped, vv, lang)->MeasDictCount(),
                      TMessClass::Create<TMessClassMviK>(copied, vv, lang)->MeasDictCount());
        }
        auto ta = TMessClass::Create<TMessClassTornet>(shipped, mviU2, lang);
        auto tb = TMessClass::Create<TMessClassTornet>(copied, mviU2, lang);
        EXPECT_EQ(ta->MeasDictCount(), tb->MeasDictCount());
    }
}
