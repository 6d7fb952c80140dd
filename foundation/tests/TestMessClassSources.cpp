/*
 * Creates the Export, MviK, Tornet, CSV and Comtrade classes over one small database and compares
 * their records and lists with its rows. Each test gets its own file from MessSourcesTest, opens
 * it through TMessClass::Create with a variant and a language, then queries the result by symbol,
 * device number or event number. The expected values are worked out from the SQL text below, so a
 * change to one row can reach several tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MessFixtureDB.h"
#include "MvMessClassSources.h"

using namespace mv;
using mv::testing::CMessSchema;
using mv::testing::TMessFixtureDir;

namespace {

// The ID ties the tables together: MAIN gives the symbol, and the other tables refer to it. IDs
// 70000 and 70001 have their classes in morvane_virtual instead of nova. ID 2 has two class 3 rows
// in nova under different device numbers, and its German row has a blank text and a symbol of its
// own; several tests depend on these differences.
const std::string CSourcesFixture = std::string(CMessSchema) + R"SQL(
CREATE TABLE morvane_virtual (ID INTEGER, DataType TEXT, DataClass INTEGER);
CREATE TABLE mvik_I3 (ID INTEGER, mvik_id, DataType TEXT, DataClass INTEGER);
CREATE TABLE mvik_U3 (ID INTEGER, mvik_id, DataType TEXT, DataClass INTEGER);
CREATE TABLE para_mvik (context TEXT, mvik_U2_1 TEXT, mvik_U2_2 TEXT, mvik_U3_1 TEXT, mvik_U3_2 TEXT,
                        mvik_I2 TEXT, mvik_I3 TEXT);
CREATE TABLE tornet (ID INTEGER, tornet_id TEXT, Struct TEXT, Offset INTEGER);
INSERT INTO MAIN VALUES
 (1,'U1','V','ule','L1',NULL),
 (2,'I1','A','il','L1',NULL),
 (3,'dip','','VD','None',NULL),
 (4,'mkdip_u1e','','VD','L1',NULL),
 (5,'mkdip_u1ex','','VD','L1',NULL),
 (6,'U1H5','%','hrmuo','L1',5),
 (7,'tnvd1','','VD','L1',NULL),
 (8,'tnvd1x','','VD','L1',NULL),
 (9,'tnxbin','','Bin','123',NULL),
 (10,'','','Sys','None',NULL),
 (11,'stat','','cond','None',NULL),
 (100,'ule','','mv_grouping','None',1),
 (70000,'l1_p_h5','W','hrmp','L1',5),
 (70001,'i1_tdd','%','tddi','L1',NULL);
INSERT INTO German SELECT ID, Short, 'de ' || Short FROM MAIN;
INSERT INTO English SELECT ID, Short, 'en ' || Short FROM MAIN;
UPDATE German SET Text = '' WHERE ID = 2;
UPDATE German SET Short = 'I1de' WHERE ID = 2;
INSERT INTO mv_grouping VALUES ('ule','U');
INSERT INTO nova VALUES
 (1,16842754,'float32',3),
 (1,16842754,'float32',7),
 (2,16908290,'float32',3),
 (2,16908290,'float32',9),
 (6,33620224,'float32',9),
 (6,33620224,'float32',10),
 (1,16842754,'float32',10),
 (3,17039395,'event',11),
 (2,16908291,'float32',3);
INSERT INTO morvane_virtual VALUES (70000,'float32',3),(70001,'float32',5),(70000,'float32',4);
INSERT INTO mvik_I3 VALUES
 (1,2,'Float32',3),(2,40,'word',3),(6,105,'BIT',3),(11,999,'Blob',3),
 (4,900,'Word',12),(5,901,'Word',12),(1,2,'Float32',5),(2,'','Float32',3);
INSERT INTO mvik_U3 VALUES (1,2,'Float32',3);
INSERT INTO para_mvik VALUES
 ('fnom','R10','W10','R110','W110','P10','P110'),
 ('uc','R11','W11','R111','W111','P11','P111'),
 ('thn5','R12','W12','R112','W112','P12','P112'),
 ('nonsense','R13','W13','R113','W113','P13','P113'),
 ('fnom','R99','W99','R199','W199','P99','P199');
INSERT INTO tornet VALUES
 (1,'U1','CYC',NULL),(2,'I1','CYC',NULL),(1,'U1','AB',NULL),
 (7,'','DaZUDEZ',2),(8,'','DaZUDEZ',3),(9,'','DaZUDEZ',5),(10,'','DaZUDEZ',6);
)SQL";

class MessSourcesTest : public ::testing::Test {
protected:
    // Must stay declared before fn: members are initialised in declaration order, and fn's
    // initialiser calls dir.MakeDB.
    TMessFixtureDir dir;
    std::string fn = dir.MakeDB("MappingDB.db", CSourcesFixture);
};

TEST_F(MessSourcesTest, ExportKeysBySymbolAndCollectsClasses)
{
    auto x = TMessClass::Create<TMessClassExport>(fn, mviU2, laDE);
    TMessRec r;
    ASSERT_TRUE(x->GetMessRec("U1", r));
    // The nova rows of ID 1 carry classes 3, 7 and 10, folded into one mask: 8 + 128 + 1024 =
    // 1160.
    EXPECT_EQ(r.DataCls, (1u << 3) | (1u << 7) | (1u << 10));
    EXPECT_EQ(r.UID, "1");  // the dictionary row's ID, not the device's
    EXPECT_EQ(r.FreeUse, 0);
    EXPECT_EQ(r.ValTyp, vtFloat32);
    EXPECT_EQ(r.ValGrp, valule);
    EXPECT_EQ(r.Design, "de U1");
    EXPECT_EQ(x->GetMessRec("i1").Design, "en I1");  // English when the language text is blank
    // Classes 3, 9 and 3 again: the second class 3 row has another device number but adds no
    // further bit, so the mask is 8 + 512 = 520.
    EXPECT_EQ(x->GetMessRec("i1").DataCls, (1u << 3) | (1u << 9));

    TMessRec v = x->GetMessRec("l1_p_h5");
    EXPECT_EQ(v.FreeUse, 1);
    // These classes come from the two morvane_virtual rows of ID 70000: 8 + 16 = 24.
    EXPECT_EQ(v.DataCls, (1u << 3) | (1u << 4));
    EXPECT_EQ(v.ValGrp, valhrmp);
    EXPECT_EQ(v.HrmNum, 5);

    EXPECT_FALSE(x->GetMessRec("dip", r));  // class 11 is no export class
    EXPECT_EQ(x->GetGroupTxt("ule"), "de ule");  // the group statement ran
}

TEST_F(MessSourcesTest, ExportKeyListMarksComputedQuantities)
{
    auto x = TMessClass::Create<TMessClassExport>(fn, mviU2, laDE);
    TKeyLst kl;
    x->FillKeyLst(kl, TByteSet{uint8_t(3)});
    // Sorted here so that the comparison does not depend on the order in which FillKeyLst returns
    // the entries.
    std::sort(kl.begin(), kl.end(), [](auto& a, auto& b) { return a.Text < b.Text; });
    // IDs from morvane_virtual get bit 31 added, 70000 + 2147483648 = 2147553648, while IDs from
    // nova stay plain. i1 has two class 3 rows but appears once, since the key is the ID.
    EXPECT_EQ(kl, (TKeyLst{{"i1", 2}, {"l1_p_h5", 70000u + 2147483648u}, {"u1", 1}}));
    // kl still holds the previous result, so the call has to replace it, not append. No row has
    // class 200, which adds nothing.
    x->FillKeyLst(kl, TByteSet{uint8_t(5), uint8_t(200)});
    EXPECT_EQ(kl, (TKeyLst{{"i1_tdd", 70001u + 2147483648u}}));
    x->FillKeyLst(kl, TByteSet{uint8_t(11)});
    EXPECT_TRUE(kl.empty());
}

TEST_F(MessSourcesTest, MviKVariantReadsItsTableAndParameters)
{
    auto k = TMessClass::Create<TMessClassMviK>(fn, mviI3, laDE);
    EXPECT_EQ(k->MeasDictCount(), 6);  // 2, 40, 105, 999, 900, 901; the empty ID is skipped
    TMessRec r;
    ASSERT_TRUE(k->GetMessRec(2u, r));
    EXPECT_EQ(r.Short, "u1");
    EXPECT_EQ(r.Syno, "U1");
    EXPECT_EQ(r.DataCls, 3);  // the first row of a key wins
    EXPECT_EQ(r.ValTyp, vtFloat32);
    EXPECT_EQ(r.ValGrp, valule);

    // The case of the type name does not matter: word and Word both give vtUInt16, and BIT gives
    // vtBit32.
    const std::pair<uint32_t, TMvValTyp> types[] = {{40, vtUInt16}, {105, vtBit32}, {999, vtUInt32}, {900, vtUInt16}};
    for (auto [id, vt] : types) EXPECT_EQ(k->GetMessRec(id).ValTyp, vt) << id;

    // Keys 900 and 901 lead to mkdip_u1e and mkdip_u1ex, whose MAIN rows differ only in ID and the
    // final x; FreeUse tells them apart.
    TMessRec start = k->GetMessRec(900u), end = k->GetMessRec(901u);
    EXPECT_EQ(start.FreeUse, 0);
    EXPECT_EQ(end.FreeUse, 1);
    EXPECT_EQ(end.ENGrp, evVD);
    EXPECT_EQ(end.ValGrp, valunknown);
    EXPECT_EQ(k->GetMessRec(105u).ValGrp, valhrmuo);

    TMvParaRec pr;
    ASSERT_TRUE(k->GetParaRec("fnom", pr));
    EXPECT_EQ(pr.Ctx, scfnom);
    EXPECT_EQ(pr.Cmd, "P110");  // the variant's own column; the first row of a key wins
    ASSERT_TRUE(k->GetParaRec("thn5", pr));
    EXPECT_EQ(pr.Ctx, scthn);
    EXPECT_FALSE(k->GetParaRec("nonsense", pr));  // no context field
    EXPECT_FALSE(k->GetParaRec("FNOM", pr));      // case-sensitive
    // pr was last filled for thn5; after the failed lookups its Short has to be empty.
    EXPECT_EQ(pr.Short, "");
}

TEST_F(MessSourcesTest, MviKVoltageVariantJoinsTwoCommands)
{
    auto k = TMessClass::Create<TMessClassMviK>(fn, mviU3, laDE);
    EXPECT_EQ(k->MeasDictCount(), 1);
    TMvParaRec pr;
    ASSERT_TRUE(k->GetParaRec("uc", pr));
    // This variant has two columns in para_mvik, mvik_U3_1 and mvik_U3_2, whose values are joined
    // with a comma. The I3 variant has one column and gives a single command.
    EXPECT_EQ(pr.Cmd, "R111,W111");
    // A variant whose table the file lacks.
    EXPECT_THROW(TMessClass::Create<TMessClassMviK>(fn, mviI4, laDE), EMessDBError);
    // para_mvik does have an mvik_I2 column, but a parameter column alone is not enough to create
    // the variant.
    EXPECT_THROW(TMessClass::Create<TMessClassMviK>(fn, mviI2, laDE), EMessDBError);
}

TEST_F(MessSourcesTest, TornetSubstitutesSymbolsAndListsEvents)
{
    auto t = TMessClass::Create<TMessClassTornet>(fn, mviU2, laDE);
    EXPECT_EQ(t->GetShort("AB", "u1"), "U1");  // AB_U1, the symbol as stored
    // The Struct name is matched without regard to case: cyc finds the CYC row.
    EXPECT_EQ(t->GetShort("cyc", "i1"), "I1");
    EXPECT_EQ(t->GetShort("AB", "i1"), "i1");  // not found: unchanged
    // No measurement records are held here, so the lookup below yields a Design made of the key
    // and 0.
    EXPECT_EQ(t->MeasDictCount(), 0);
    EXPECT_EQ(t->GetMessRec("u1").Design, "u1 (0)");

    TKeyLst kl;
    t->FillKeyLst(kl, TByteSet{});
    // The seven tornet rows are split: the three CYC and AB rows land here, the repeated U1
    // included, and the four DaZUDEZ rows go to FEventLst.
    EXPECT_EQ(kl, (TKeyLst{{"U1", 0}, {"I1", 0}, {"U1", 0}}));

    // The text starts with the Offset, followed by values of the MAIN row: Offset 3 with ID 8
    // gives 3=tnvd1x;VD;L1. Its number 1 matches the Stop flag that GetEventRec(3) reports below.
    EXPECT_EQ(t->FEventLst, (TKeyLst{{"2=tnvd1;VD;L1", 0}, {"3=tnvd1x;VD;L1", 1}, {"5=tnxbin;Bin;123", 0},
                                     {"6=;Sys;None", 1}}));
    TDaZudezRec er;
    ASSERT_TRUE(t->GetEventRec(3, er));
    EXPECT_EQ(er.Short, "tnvd1x");
    EXPECT_TRUE(er.Stop);
    EXPECT_EQ(er.EvtGrp, evtVD);
    EXPECT_EQ(er.Phase, phL1);
    ASSERT_TRUE(t->GetEventRec(5, er));
    EXPECT_FALSE(er.Stop);  // the first "x" is not the last character
    EXPECT_EQ(er.EvtGrp, evtBin);
    EXPECT_EQ(er.Phase, ph123);
    // An unknown event number returns false but still overwrites the record, with a name built
    // from the number.
    EXPECT_FALSE(t->GetEventRec(7, er));
    EXPECT_EQ(er.Short, "Evt_7");
    EXPECT_FALSE(er.Stop);

    t->ReloadDB();  // lists are rebuilt, not appended to
    EXPECT_EQ(t->FEventLst.size(), 4u);
    t->FillKeyLst(kl, TByteSet{});
    EXPECT_EQ(kl.size(), 3u);
}

TEST_F(MessSourcesTest, CsvReadsClassThreeByDeviceId)
{
    auto c = TMessClass::Create<TMessClassCSV>(fn, mviU2, laDE);
    // There is one entry for each class 3 row of nova, keyed by device number, so i1 appears twice
    // here but only once in the export list.
    EXPECT_EQ(c->FCSVShorts, (TKeyLst{{"u1", 16842754}, {"i1", 16908290}, {"i1", 16908291}}));
    TMessRec r;
    ASSERT_TRUE(c->GetMessRec(16908290u, r));
    // Syno comes from the German row's own symbol, while FCSVShorts above shows the MAIN symbol in
    // lower case.
    EXPECT_EQ(r.Syno, "I1de");
    EXPECT_EQ(r.Design, "");  // the language's text only
    EXPECT_EQ(r.DataCls, 0);
    EXPECT_EQ(r.Temp, "");
    EXPECT_EQ(r.ValGrp, valil);
    c->ReloadDB();
    EXPECT_EQ(c->FCSVShorts.size(), 3u);
}

TEST_F(MessSourcesTest, ComtradeChoosesRecordClassByVariant)
{
    auto a = TMessClass::Create<TMessClassComtrade>(fn, mviErr, laDE);
    EXPECT_FALSE(a->RecB());
    // With mviErr the list holds the class 9 rows of nova, IDs 2 and 6.
    EXPECT_EQ(a->FRecABShorts, (TKeyLst{{"i1", 16908290}, {"u1h5", 33620224}}));
    auto b = TMessClass::Create<TMessClassComtrade>(fn, mviU2, laDE);
    EXPECT_TRUE(b->RecB());
    // With mviU2 it holds the class 10 rows instead, IDs 6 and 1, in the order they were inserted.
    EXPECT_EQ(b->FRecABShorts, (TKeyLst{{"u1h5", 33620224}, {"u1", 16842754}}));
    EXPECT_EQ(b->GetMessRec(33620224u).HrmNum, 5);
}

}  // namespace
