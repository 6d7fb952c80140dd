/*
 * Exercises the dictionary loader and the record helpers of MvMessClass.h against small SQLite
 * files written on the spot. Most tests take a database filled from one shared SQL script, create
 * a Nova, event or base dictionary on it, and compare lookups with values that can be traced back
 * to single rows of the script. Others replace, remove or spoil the file to pin down what loading
 * and reloading do then. The last ones need no database: they feed number texts, phases and
 * harmonic numbers straight into the conversion functions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "MessFixtureDB.h"
#include "MvMessClass.h"

using namespace mv;
using mv::testing::CMessSchema;
using mv::testing::TMessFixtureDir;

namespace {

// Quantities, groups, events and triggers with the awkward rows the loader must sort out.
const std::string CFixture = std::string(CMessSchema) + R"SQL(
PRAGMA user_version = 42;
INSERT INTO MAIN VALUES
 (1,'U1','V','ule','L1',NULL),
 (2,'F','Hz','frq','None',NULL),
 (3,'I2','A','il','L2',0),
 (4,'u1','V','ule','L1',NULL),
 (5,'THD1','%','thdu','L1',NULL),
 (6,'dip','','VD','None',NULL),
 (7,'trgu1_uv_a','','cond','None',NULL),
 (8,'swell','','VS','None',NULL),
 (9,'','','ule','None',NULL),
 (10,'U2H5','%','hrmuo','L2',5),
 (100,'frq','','mv_grouping','None',1),
 (101,'ule','','mv_grouping','None',2),
 (102,'orphan','','mv_grouping','None',3);
INSERT INTO German VALUES
 (1,'U1de','Spannung L1'),(2,'','Frequenz'),(3,'  ','  '),(4,'u1b','Zweite Zeile'),
 (6,'dip','Einbruch'),(7,'trgu1_uv_a','U1 unterschritten'),(8,'swell',''),(9,'',''),(10,'U2H5','Harmonische'),
 (100,'frq','Frequenzgruppe'),(101,'ule','');
INSERT INTO English VALUES
 (1,'U1en','Voltage L1'),(2,'Fen','Frequency'),(3,'I2en','Current L2'),(4,'u1b','Second row'),
 (5,'THD1','THD L1'),(6,'dip','Dip'),(7,'trgu1_uv_a','U1 below'),(8,'swell','Swell'),(9,'Sym9','Nine'),
 (10,'U2H5','Harmonic'),(100,'frq','Frequency group'),(101,'ule','Phase voltages');
INSERT INTO mv_grouping VALUES ('frq','F'),('ule','U');
INSERT INTO nova VALUES
 (1,16842754,'float32',3),
 (4,16842754,'float32',5),
 (2,'','float32',3),
 (2,NULL,'float32',3),
 (5,16842760,'float32',3),
 (2,4294967295,'Float64',8),
 (3,16908289,'extreme',5),
 (10,33620224,'float32',3),
 (6,17039395,'event',11),
 (7,17104896,'bit32',13),
 (8,17039399,'event',11);
)SQL";

// googletest builds a new fixture object for each TEST_F, so the database is written afresh and a
// test may overwrite or delete it without affecting the next one.
class MessClassTest : public ::testing::Test {
protected:
    // Must stay declared before fn: members are initialised in declaration order, and the
    // initialiser of fn already calls dir.
    TMessFixtureDir dir;
    std::string fn = dir.MakeDB("MappingDB.db", CFixture);
};

// Follows nova row (1,16842754,'float32',3) to MAIN row 1 and German row 1. The unit, group and
// phase come from MAIN, the designation from German, the type and class from nova.
TEST_F(MessClassTest, NovaEntryIsFilledFromAllTables)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    TMessRec r;
    ASSERT_TRUE(d->GetMessRec(16842754u, r));
    EXPECT_EQ(r.UID, "16842754");
    // MAIN holds 'U1'; the record carries it in lower case. The German symbol 'U1de' is not used
    // here, and Syno stays empty as checked below.
    EXPECT_EQ(r.Short, "u1");
    EXPECT_EQ(r.Unt, "V");
    EXPECT_EQ(r.ValTyp, vtFloat32);
    EXPECT_EQ(r.ValGrp, valule);
    EXPECT_EQ(r.Phase, phL1);
    EXPECT_EQ(r.DataCls, 3);  // the first of the two rows with this ID
    // Temp keeps the group as the word found in MAIN, next to the enum value valule made from the
    // same word.
    EXPECT_EQ(r.Temp, "ule");
    EXPECT_EQ(r.Design, "Spannung L1");
    EXPECT_EQ(r.Syno, "");
    EXPECT_EQ(r.FreeUse, 0);

    // The text form and the returning forms give the same record.
    EXPECT_EQ(d->GetMessRec("16842754").Short, "u1");
    EXPECT_EQ(d->GetMessRec(16842754u).Design, "Spannung L1");

    // MAIN row 10 ends in 5, which becomes the harmonic number; in row 1 that column is NULL.
    TMessRec h = d->GetMessRec(33620224u);
    EXPECT_EQ(h.HrmNum, 5);
    EXPECT_EQ(h.ValGrp, valhrmuo);
    EXPECT_EQ(h.Phase, phL2);

    // Data types are words without regard to case; the largest 32-bit ID survives as text.
    TMessRec f = d->GetMessRec(4294967295u);
    EXPECT_EQ(f.ValTyp, vtFloat64);
    EXPECT_EQ(f.UID, "4294967295");
    EXPECT_EQ(f.Phase, phNone);
    EXPECT_EQ(d->GetMessRec(16908289u).ValTyp, vtExtreme);
}

// Eleven nova rows shrink to seven entries: one repeats 16842754, two have an empty or NULL ID,
// and one points to MAIN row 5, which German lacks.
TEST_F(MessClassTest, NovaRowsThatAreNotLoaded)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    // Loaded: 16842754 (once), 4294967295, 16908289, 33620224, 17039395, 17104896, 17039399.
    EXPECT_EQ(d->MeasDictCount(), 7);
    // Empty or missing device ID: not loaded (the empty ID is no key).
    EXPECT_FALSE(d->GetMessRec("", *std::make_unique<TMessRec>()));
    // A quantity without a row in the language table is an unknown ID, English row or not.
    TMessRec r;
    EXPECT_FALSE(d->GetMessRec(16842760u, r));
    // The failed lookup still fills Design with the ID in decimal and, in brackets, in hex:
    // 16842760 is 0x1010008.
    EXPECT_EQ(r.Design, "16842760 (1010008)");
    // The Nova dictionary defines no groups.
    EXPECT_EQ(d->GetGroupTxt("frq"), "frq_UNKNOWN");
}

TEST_F(MessClassTest, UnknownIdGivesOnlyADesignation)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    TMessRec r;
    // Stale values go in on purpose: a failed lookup must reset the whole record, or a caller
    // reusing r would see data of the previous quantity.
    r.Short = "stale";
    r.DataCls = 9;
    EXPECT_FALSE(d->GetMessRec(12345u, r));
    TMessRec want;
    want.Design = "12345 (3039)";
    EXPECT_EQ(r.Short, want.Short);
    EXPECT_EQ(r.DataCls, 0);
    EXPECT_EQ(r.UID, "");
    EXPECT_EQ(r.ValTyp, vtUnknown);
    EXPECT_EQ(r.Design, want.Design);
    // A text that is no number shows 0 as its hex part, while the text itself keeps the caller's
    // spelling, as the next line shows with "AbC".
    EXPECT_EQ(d->GetMessRec("abc").Design, "abc (0)");
    EXPECT_EQ(d->GetMessRec("AbC").Design, "AbC (0)");
    // Unlike the Design of a failed GetMessRec, GetDesign hands back the bare key without a hex
    // part.
    EXPECT_EQ(d->GetDesign("NoSuchThing"), "NoSuchThing");
}

TEST_F(MessClassTest, EventsAreKeyedBySymbolWithoutEnglishFallback)
{
    auto e = TMessClass::Create<TMessClassNovaEvents>(fn, mviU2, laDE);
    EXPECT_EQ(e->MeasDictCount(), 3);  // classes 11 and 13 only
    EXPECT_EQ(e->GetDesign("dip"), "Einbruch");
    EXPECT_EQ(e->GetDesign("TRGU1_UV_A"), "U1 unterschritten");  // looked up lower-cased
    // German has '' for this row and English has 'Swell'; the event dictionary returns the empty
    // text, where the base dictionary would turn to English.
    EXPECT_EQ(e->GetDesign("swell"), "");                       // the language's text only
    EXPECT_EQ(e->GetDesign("u1"), "u1");                        // class 3: not an event
    TMessRec r;
    ASSERT_TRUE(e->GetMessRec("Dip", r));
    // The ID is that of MAIN row 6, not the device ID 17039395 from nova.
    EXPECT_EQ(r.UID, "6");  // the dictionary row's ID
    EXPECT_EQ(r.Short, "dip");
    EXPECT_EQ(r.Unt, "");
    // The nova row says class 11, but the event record leaves the class at 0, so callers cannot
    // tell the event classes apart by it.
    EXPECT_EQ(r.DataCls, 0);
}

// Covers the order in which symbol and designation are chosen from the German, MAIN and English
// rows, and the group texts, which the Nova dictionary does not have.
TEST_F(MessClassTest, BaseDictionaryKeysBySymbolAndReadsGroups)
{
    auto b = TMessClass::Create<TMessClass>(fn, mviU2, laGE);
    EXPECT_EQ(b->Langu(), "German");
    TMessRec r;
    ASSERT_TRUE(b->GetMessRec("U1", r));  // found under its lower-case key
    EXPECT_EQ(r.UID, "1");                // the first of the two "u1" rows wins
    EXPECT_EQ(r.Syno, "U1de");
    EXPECT_EQ(r.Design, "Spannung L1");
    EXPECT_EQ(r.Phase, phL1);
    EXPECT_EQ(r.Temp, "ule");

    // Symbol: the language's, else the record's own, and only then the English one.
    EXPECT_EQ(b->GetMessRec("f").Syno, "f");
    // The empty symbol is a valid key here, unlike the empty device ID in the Nova dictionary. Row
    // 9 is empty in both German and MAIN, so the English 'Sym9' is taken.
    EXPECT_EQ(b->GetMessRec("").Syno, "Sym9");
    // Designation: the language's unless blank, else English.
    EXPECT_EQ(b->GetMessRec("i2").Syno, "i2");
    // German row 3 holds only spaces. They count as no text, so English row 3 supplies the
    // designation.
    EXPECT_EQ(b->GetMessRec("i2").Design, "Current L2");
    EXPECT_FALSE(b->GetMessRec("thd1", r));  // no German row

    EXPECT_EQ(b->GetGroupTxt("frq"), "Frequenzgruppe");
    // The German text for this group is empty, so the English one steps in.
    EXPECT_EQ(b->GetGroupTxt("ule"), "Phase voltages");
    EXPECT_EQ(b->GetGroupTxt("orphan"), "");   // kept by the left joins, without texts
    // Group names are matched with regard to case, while symbols are looked up in lower case. The
    // suffix is added to the name as the caller wrote it.
    EXPECT_EQ(b->GetGroupTxt("FRQ"), "FRQ_UNKNOWN");
    EXPECT_EQ(b->GetGroupTxt("nope"), "nope_UNKNOWN");
}

TEST_F(MessClassTest, LanguageChoosesTheTextTable)
{
    // laDE and laGE both lead to the table German.
    EXPECT_EQ(TMessClass::Create<TMessClassNova>(fn, mviU2, laDE)->Langu(), "German");
    EXPECT_EQ(TMessClass::Create<TMessClassNova>(fn, mviU2, laGE)->Langu(), "German");
    auto en = TMessClass::Create<TMessClass>(fn, mviU2, laEN);
    EXPECT_EQ(en->Langu(), "English");
    EXPECT_EQ(en->GetMessRec("u1").Syno, "U1en");
    EXPECT_EQ(en->GetMessRec("u1").Design, "Voltage L1");
    // Row 5 exists in English but not in German, so the same symbol that is unknown in the German
    // dictionary is found here.
    EXPECT_EQ(en->GetMessRec("thd1").Design, "THD L1");
}

TEST_F(MessClassTest, FillKeyLstListsTheSymbolsOfTheClasses)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    // The list starts with an entry to show that FillKeyLst replaces the contents instead of
    // adding to them.
    TKeyLst kl{{"old", 1}};
    d->FillKeyLst(kl, TByteSet{uint8_t(3)});
    std::vector<std::string> syms;
    for (auto& k : kl) syms.push_back(k.Text);
    // Sorted before comparing, so the test does not depend on the order in which the dictionary
    // delivers its symbols.
    std::sort(syms.begin(), syms.end());
    // Class 3 also appears on rows for F and THD1, but those were not loaded: F has no device ID
    // there, and THD1 has no German row. Only u1 and u2h5 remain.
    EXPECT_EQ(syms, (std::vector<std::string>{"u1", "u2h5"}));
    d->FillKeyLst(kl, TByteSet{});
    EXPECT_TRUE(kl.empty());
}

TEST_F(MessClassTest, VersionAndVerInfo)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    EXPECT_EQ(d->Version(), 42);
    EXPECT_EQ(d->VerInfo(), "VER=42 Langu=German Cnt=7");
    EXPECT_EQ(d->DBFN(), fn);
    // The comparison is exact, order included: names with capitals come before those in lower
    // case. A table added to the test schema has to be added here too.
    EXPECT_EQ(d->FDBTblLst, (std::vector<std::string>{"English", "German", "MAIN", "mv_grouping", "nova"}));
}

// Written with TEST and under another suite name, since googletest does not allow TEST and TEST_F
// in the same suite.
TEST(MessClass, MissingFileGivesAnEmptyDictionary)
{
    TMessFixtureDir dir;
    auto d = TMessClass::Create<TMessClassNova>(dir.Path("none.db").string(), mviU2, laDE);
    EXPECT_EQ(d->Version(), 0);
    EXPECT_EQ(d->MeasDictCount(), 0);
    EXPECT_EQ(d->VerInfo(), "VER=0 Langu=German Cnt=0");
    EXPECT_TRUE(d->FDBTblLst.empty());
    EXPECT_EQ(d->GetMessRec(12345u).Design, "12345 (3039)");
    // An empty file name is treated like a missing file: no exception, just no entries.
    EXPECT_EQ(TMessClass::Create<TMessClassNovaEvents>("", mviU2, laDE)->MeasDictCount(), 0);
}

TEST_F(MessClassTest, ClassReferenceCreatesItsMember)
{
    // The reference is a variable that can be pointed at another class later, as done below; the
    // dynamic_cast checks that the object really has the chosen class.
    TMessClassRef ref = &CreateMessClass<TMessClassNovaEvents>;
    auto e = ref(fn, mviU2, laDE);
    EXPECT_NE(dynamic_cast<TMessClassNovaEvents*>(e.get()), nullptr);
    EXPECT_EQ(e->GetDesign("dip"), "Einbruch");
    ref = &CreateMessClass<TMessClassNova>;
    EXPECT_EQ(ref(fn, mviU2, laDE)->MeasDictCount(), 7);
}

TEST_F(MessClassTest, BadFilesRaiseInsteadOfCrashing)
{
    // A language table the file lacks.
    try {
        TMessClass::Create<TMessClassNova>(fn, mviU2, laFR);
        // Reached only if Create did not throw. The catch takes EMessDBError alone, so an
        // exception of another type also fails the test.
        FAIL() << "no error";
    } catch (const EMessDBError& e) {
        // The message has to name the table that is absent, so that a user can tell which language
        // the file lacks.
        EXPECT_NE(std::string(e.what()).find("French"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TMessClass::Create<TMessClassNovaEvents>(fn, mviU2, laIT), EMessDBError);
    // Not an SQLite file, and a file of the right kind without the tables.
    const std::string text = dir.Path("text.db").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Create opens the file.
    std::ofstream(text) << "this is no database, just some text that is long enough to look like a header\n";
    EXPECT_THROW(TMessClass::Create<TMessClassNova>(text, mviU2, laDE), EMessDBError);
    const std::string empty = dir.MakeDB("empty.db", "CREATE TABLE x (a);");
    EXPECT_THROW(TMessClass::Create<TMessClassNova>(empty, mviU2, laDE), EMessDBError);
    // A column missing from a table the statement needs.
    const std::string nocol = dir.MakeDB(
        "nocol.db", "CREATE TABLE MAIN (ID INTEGER, Short TEXT);CREATE TABLE German (ID, Short, Text);"
                    "CREATE TABLE English (ID, Short, Text);CREATE TABLE nova (ID, NovaID, DataType, DataClass);");
    // All four tables exist, but MAIN has just ID and Short where the fixture fills six columns,
    // so the failure comes from the columns and not from a table.
    EXPECT_THROW(TMessClass::Create<TMessClassNova>(nocol, mviU2, laDE), EMessDBError);
}

TEST_F(MessClassTest, ReadOnlyCopyServesAndStaysUnchanged)
{
    const std::string ro = dir.Path("ro").string();
    // The copy gets a folder of its own, so that the folder can be locked and the files in it
    // counted at the end.
    std::filesystem::create_directory(ro);
    const std::string copy = ro + "/MappingDB.db";
    std::filesystem::copy_file(fn, copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0444), 0);
    // The folder is locked last, because creating the copy needs write permission on it. Under
    // root these modes do not hold back writes; the comparisons at the end then carry the test.
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    const std::string before = TMessFixtureDir::ReadAll(copy);
    struct stat st0 {};
    ASSERT_EQ(::stat(copy.c_str(), &st0), 0);
    {
        // The inner block destroys all three dictionaries before the second stat, so anything
        // written while closing would be noticed as well.
        auto d = TMessClass::Create<TMessClassNova>(copy, mviU2, laDE);
        auto e = TMessClass::Create<TMessClassNovaEvents>(copy, mviU2, laDE);
        auto b = TMessClass::Create<TMessClass>(copy, mviU2, laDE);
        EXPECT_EQ(d->GetMessRec(16842754u).Short, "u1");
        EXPECT_EQ(e->GetDesign("dip"), "Einbruch");
        EXPECT_EQ(b->GetGroupTxt("frq"), "Frequenzgruppe");
        d->ReloadDB();
        EXPECT_EQ(d->MeasDictCount(), 7);
    }
    struct stat st1 {};
    ASSERT_EQ(::stat(copy.c_str(), &st1), 0);
    EXPECT_EQ(TMessFixtureDir::ReadAll(copy), before);
    // Modification time is compared to the nanosecond. Access time is left out, since plain
    // reading may change it.
    EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
    // The mask drops the file type bits of st_mode and keeps the permissions.
    EXPECT_EQ(st1.st_mode & 07777, 0444u);
    size_t files = 0;
    for (auto& f : std::filesystem::directory_iterator(ro)) {
        (void)f;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no journal, WAL or lock file beside it
}

TEST_F(MessClassTest, FileNamesWithUriCharacters)
{
    // The file is opened through an SQLite URI: these characters must not end or bend the path.
    for (const char* name : {"a b", "q?x=1", "h#frag", "pct%41", "umlaut-\xC3\xBC", "semi;colon"}) {
        // The odd characters go into the folder name. Unescaped in a URI, '?' would start the
        // query, '#' the fragment, and "pct%41" would be read as "pctA".
        const auto sub = dir.Path(name);
        std::filesystem::create_directory(sub);
        const std::string copy = (sub / "MappingDB.db").string();
        std::filesystem::copy_file(fn, copy);
        auto d = TMessClass::Create<TMessClassNova>(copy, mviU2, laDE);
        EXPECT_EQ(d->MeasDictCount(), 7) << name;
        // DBFN gives back the plain path as passed in, not the escaped form.
        EXPECT_EQ(d->DBFN(), copy);
    }
    // A relative name is taken from the working folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path(""));
    auto d = TMessClass::Create<TMessClassNova>("MappingDB.db", mviU2, laDE);
    // The working folder belongs to the whole process, so it is put back before the check, and
    // later tests see the old one.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(d->MeasDictCount(), 7);
}

TEST(MessClass, OddValuesInADownloadedFileDoNotBreakLoading)
{
    // A device may hand over a newer dictionary; whatever the columns hold, loading stays sound.
    TMessFixtureDir dir;
    // Each row puts a value of the wrong type or size into some column: text, blob, NULL,
    // negative, fractional or too large. SQLite does not force column types here, so such rows can
    // be stored.
    const std::string fn = dir.MakeDB("odd.db", std::string(CMessSchema) + R"SQL(
        INSERT INTO MAIN VALUES (1,'a','V','ule','L1','seven'),(2,X'6200FF','V',NULL,NULL,300),
                                (3,NULL,NULL,NULL,NULL,-1),(4,'d','V','nonsense','L9',2.7);
        INSERT INTO German SELECT ID, Short, 'x' FROM MAIN;
        INSERT INTO English SELECT ID, Short, 'y' FROM MAIN;
        INSERT INTO nova VALUES (1,-1,'float32',3),(2,1099511627781,X'00',70000),(3,'abc',NULL,NULL),
                                (4,3.9,'vtFloat32','3'),(4,'  12',NULL,3);)SQL");
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    TMessRec r;
    ASSERT_TRUE(d->GetMessRec(4294967295u, r));  // -1 keeps its low 32 bits
    EXPECT_EQ(r.HrmNum, 0);                      // "seven" is no number
    // 1099511627781 is 2^40 + 5; the low 32 bits leave 5 as the key.
    ASSERT_TRUE(d->GetMessRec(5u, r));           // 2^40 + 5
    // The blob X'6200FF' becomes three bytes. The explicit length is needed, or the string would
    // end at the zero byte.
    EXPECT_EQ(r.Short, std::string("b\0\xFF", 3));
    // Too large values wrap instead of being clamped: 70000 - 65536 = 4464 for the class, and 300
    // - 256 = 44 for the harmonic number below.
    EXPECT_EQ(r.DataCls, uint16_t(70000));
    EXPECT_EQ(r.HrmNum, uint8_t(300));
    EXPECT_EQ(r.Phase, phNone);
    ASSERT_TRUE(d->GetMessRec(0u, r));  // a text that is no number counts as 0
    EXPECT_EQ(r.Short, "");
    ASSERT_TRUE(d->GetMessRec(3u, r));  // a real is cut to its integer part
    // 'nonsense' and the phase 'L9' are unknown words; they map to the neutral values and the row
    // is still loaded.
    EXPECT_EQ(r.ValGrp, valunknown);
    EXPECT_EQ(r.Phase, phNone);
    EXPECT_EQ(r.ValTyp, vtUnknown);  // "vtFloat32" is a name, not a word
    EXPECT_EQ(r.DataCls, 3);
    // Five nova rows give four entries. The keys found above are 4294967295, 5, 0 and 3, so the
    // row with '  12' adds no entry of its own.
    EXPECT_EQ(d->MeasDictCount(), 4);
}

TEST_F(MessClassTest, ReloadReadsTheFileAgain)
{
    auto d = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);
    ASSERT_EQ(d->MeasDictCount(), 7);
    // The file is not held open: it can be replaced while the dictionary lives.
    dir.MakeDB("MappingDB.db", std::string(CMessSchema) + R"SQL(
        PRAGMA user_version = 43;
        INSERT INTO MAIN VALUES (1,'u3','V','ule','L3',NULL);
        INSERT INTO German VALUES (1,'u3','Spannung L3');
        INSERT INTO English VALUES (1,'u3','Voltage L3');
        INSERT INTO nova VALUES (1,16842756,'float32',3);)SQL");
    d->ReloadDB();
    EXPECT_EQ(d->Version(), 43);
    EXPECT_EQ(d->MeasDictCount(), 1);
    EXPECT_EQ(d->GetMessRec(16842756u).Short, "u3");
    // The ID from the former file is gone, so a reload replaces the entries and does not merge
    // them. The make_unique only supplies a throwaway record for the reference parameter.
    EXPECT_FALSE(d->GetMessRec(16842754u, *std::make_unique<TMessRec>()));

    // Gone: empty, the version stays.
    std::filesystem::remove(fn);
    d->ReloadDB();
    EXPECT_EQ(d->MeasDictCount(), 0);
    // A new object on a missing file reports version 0, but a reload keeps the last version read,
    // here 43, although the entries are dropped.
    EXPECT_EQ(d->Version(), 43);

    // Broken: the error reaches the caller, the object stays usable.
    std::ofstream(fn) << std::string(4096, 'x');
    EXPECT_THROW(d->ReloadDB(), EMessDBError);
    // The failed reload leaves no old entries behind; lookups then behave as in an empty
    // dictionary.
    EXPECT_EQ(d->MeasDictCount(), 0);
    EXPECT_EQ(d->GetMessRec(1u).Design, "1 (1)");
}

TEST(MessClass, StrToHexToStr)
{
    // The whole text must be a signed 64-bit number, of which the low 32 bits are printed in hex:
    // 4294967297 is 2^32 + 1 and gives 1, -1 gives FFFFFFFF. A trailing letter or a value out of
    // range gives 0; clamping 9223372036854775808 to the maximum would give FFFFFFFF instead.
    const std::pair<const char*, const char*> cases[] = {
        {"12345", "3039"}, {"-1", "FFFFFFFF"}, {"4294967296", "0"}, {"4294967297", "1"}, {"12a", "0"},
        {"", "0"}, {"-", "0"}, {"+255", "FF"}, {"9223372036854775807", "FFFFFFFF"},
        {"9223372036854775808", "0"}, {"-9223372036854775808", "0"}, {"-9223372036854775809", "0"},
        {"99999999999999999999999", "0"}, {"0", "0"}, {"17039395", "1040023"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(TMessClass::StrToHexToStr(in), want) << in;
}

TEST(MessRec, HarmonicPowerSymbols)
{
    struct Case {
        TMvValGrp grp;
        TGridPhase ph;
        uint8_t n;
        bool ok;
        const char* u;
    };
    // The rows probe both edges of the harmonic number, with 2 and 50 accepted and 1 and 51
    // refused. They also show that the neutral phase, a phase pair and a plain power group are
    // refused.
    const Case cases[] = {
        {valhrmp, phL2, 5, true, "U2H5"},  {valhrmq, phL1, 2, true, "U1H2"},  {valhrms, phL3, 50, true, "U3H50"},
        {valhrmp, phL2, 51, false, ""},    {valhrmp, phL2, 1, false, ""},     {valhrmp, phN, 5, false, ""},
        {valhrmp, ph12, 5, false, ""},     {valpwrp, phL1, 5, false, ""},
    };
    for (const auto& c : cases) {
        TMessRec r;
        r.ValGrp = c.grp;
        r.Phase = c.ph;
        r.HrmNum = c.n;
        // Filled with "x" so that an output left untouched shows up, on success as well as on
        // failure.
        std::string u = "x", i = "x", up = "x", ip = "x";
        EXPECT_EQ(r.GetHrmPwrSyms(u, i, up, ip), c.ok);
        EXPECT_EQ(u, c.u);
        if (c.ok) {
            EXPECT_EQ(i, "I" + u.substr(1));
            // For "U2H5" this splits after "U2H" and puts the P before the number: "U2HP5". The
            // current form ip is checked in full only with the single record below.
            EXPECT_EQ(up, u.substr(0, 3) + "P" + u.substr(3));
        } else {
            EXPECT_EQ(i + up + ip, "");
        }
    }
    TMessRec r;
    r.ValGrp = valhrmp;
    r.Phase = phL2;
    r.HrmNum = 5;
    std::string u, i, up, ip;
    ASSERT_TRUE(r.GetHrmPwrSyms(u, i, up, ip));
    EXPECT_EQ(i, "I2H5");
    EXPECT_EQ(up, "U2HP5");
    EXPECT_EQ(ip, "I2HP5");
}

TEST(MessRec, PhaseMappingsAndTddFormula)
{
    const std::tuple<TGridPhase, TGridPhase, bool, TGridPhase> cases[] = {
        // phase, Get4Pase, Get3Pase ok, Get3Pase result (phN stands for "left unchanged")
        {phNone, phN, false, phN}, {phL1, phL1, true, phL1}, {phL2, phL2, true, phL2}, {phL3, phL3, true, phL3},
        {phN, phN, false, phN},    {ph12, phL1, true, phL1}, {ph23, phL2, true, phL2}, {ph31, phL3, true, phL3},
        {ph123, phN, false, phN},
    };
    for (auto [ph, four, ok3, three] : cases) {
        TMessRec r;
        r.Phase = ph;
        // ph123 is not among the expected results, so a Get4Pase that returned true without
        // setting p would be caught. It always succeeds here, with phN for the phases that have no
        // single line.
        TGridPhase p = ph123;
        EXPECT_TRUE(r.Get4Pase(p));
        EXPECT_EQ(p, four) << int(ph);
        // phN is the marker for an untouched output: where Get3Pase returns false, p must still
        // hold it. A pair gives its first phase, so ph31 becomes phL3.
        p = phN;
        EXPECT_EQ(r.Get3Pase(p), ok3) << int(ph);
        EXPECT_EQ(p, three) << int(ph);
    }
    TMessRec r;
    r.Phase = phL2;
    EXPECT_EQ(r.GetTDDFormula(), "i2_thc / 100");
    r.Phase = ph12;
    // The pair ph12 uses the current of phase 1, in line with the Get3Pase mapping above.
    EXPECT_EQ(r.GetTDDFormula(), "i1_thc / 100");
}

}  // namespace
