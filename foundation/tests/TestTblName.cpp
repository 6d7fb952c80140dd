/*
 * Runs fixed table names through AnalyseTblName, which sorts a name into a type and a TTblNameInfo
 * record, and through ChangeTblName, which takes the old name, a new station text and that record
 * to build the new name. The record links the two calls: it must come from a parse of the same
 * name, or the old station text may not be found. Later tests check the lookups around the
 * grammar, between enum values and short texts, stations and hardware, or bus bars and suffixes.
 * The tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "MvEnumNames.h"
#include "MvTblName.h"

#include <string>

using namespace mv;

namespace {

// One row of the round trip: the input name, the type expected through the reference parameter,
// the fields expected in the returned record, and last the station text for the rename. Rows are
// filled by position, so moving a field here means moving it in each row as well.
struct TNameCase {
    const char* name;
    TTblTypeInfo tblTyp;
    TMvTblTyp kind;
    // The rows with a letter and digit fit ten times the letter's place, counted from a as 0, plus
    // the digit, plus one: b1 gives 10 + 1 + 1 = 12 and z4 gives 250 + 4 + 1 = 255. An underscore
    // counts as digit 0, so a_ gives 1. The Nova rows have 1 whatever their text.
    int sk;
    TVirtuVer vv;
    TMvHardware hw;
    TMvMainVer mai;
    TDataClass cls;
    // Read as hexadecimal: 0001f gives 31 and 00102 gives 0x102. It is 0 where the name carries no
    // handle, as in the mobile rows.
    int32_t mainHdl;
    // The optional last group, also hexadecimal, so 1b gives 0x1b; 0 when it is absent. In the
    // rows here it turns a 10m table into a temporary one that is not valid, while crecs and crecb
    // tables with such a group stay valid.
    uint16_t subHdl;
    TMvBusBar bb;
    const char* idFull;
    // The same as idFull except on hwMvUU, where an underscore and the bus bar number follow: A_
    // on ltg2 becomes A__2.
    const char* idFullBB;
    bool valid;
    bool isTmp;
    TStationType st;
    TmsModul split;
    const char* station;  // the station text that rebuilds the same name
};

// Rows with valid false are still taken apart as far as the name allows: ctstat_c10m1_00004 keeps
// its class and handle 4, though the Comtrade row with creca1 is the valid one. A new form of name
// needs a row here, as the round trip below takes its cases from nowhere else.
const TNameCase kCases[] = {
    // standard MVI-K tables
    {"pa_u2c10m1_0001f", tyClsData, tnMvStd, 1, mviU2, hwMvUU, maiMv2, mv_10m_1, 31, 0, ltg1, "A_", "A__1", true, false, stMvDef, ms0, "a_"},
    {"pa_u2c10m1_0001f_3", tyClsData, tnMvStd, 1, mviU2, hwMvUU, maiMv2, mv_10m_1, 31, 3, ltg1, "A_", "A__1", false, true, stMvDef, ms0, "a_"},
    {"pa_u2c10m2_00001", tyClsData, tnMvStd, 1, mviU2, hwMvUU, maiMv2, mv_10m_2, 1, 0, ltg2, "A_", "A__2", true, false, stMvDef, ms0, "a_"},
    {"pb1i3c10m_00a00", tyClsData, tnMvStd, 12, mviI3, hwMvUI, maiMv3, mv_10m_1, 0xa00, 0, ltg1, "B1", "B1", true, false, stMvDef, ms0, "b1"},
    {"pz4i4crecb_fffff", tyClsData, tnMvStd, 255, mviI4, hwMvUI, maiMv4, mv_RecB_1, 0xfffff, 0, ltg1, "Z4", "Z4", true, false, stMvDef, ms0, "z4"},
    // extended MVI-K tables
    {"qa_ext1_u3_c2h1_00010", tyClsData, tnMvExt, 1, mviU3, hwMvUU, maiMv3, mv_2h_1, 16, 0, ltg1, "A_ext1", "A_ext1_1", true, false, stMvDef, ms0, "a_ext1"},
    {"qc2x_i2_crecs_00007_1b", tyClsData, tnMvExt, 23, mviI2, hwMvUI, maiMv2, mv_RecS_1, 7, 0x1b, ltg1, "C2x", "C2x", true, false, stMvDef, ms0, "c2x"},
    // Nova tables, whole and split, with monthly (temporary) parts
    {"vnstat7_c10m_00102", tyClsData, tnNova, 1, mviS1, hwNova, maiMv4, mv_10m_1, 0x102, 0, ltg1, "stat7", "stat7", true, false, stNova, ms0, "stat7"},
    {"v3stat7_c10m_00102", tyClsData, tnSplit, 1, mviS1, hwNova, maiMv4, mv_10m_1, 0x102, 0, ltg1, "stat7", "stat7", true, false, stNova, ms3, "stat7"},
    {"vnstat7_c10m_00102_2", tyClsData, tnNova, 1, mviS1, hwNova, maiMv4, mv_10m_1, 0x102, 2, ltg1, "stat7", "stat7", false, true, stNova, ms0, "stat7"},
    {"vnstat7_crecb_00102_2", tyClsData, tnNova, 1, mviS1, hwNova, maiMv4, mv_RecB_1, 0x102, 2, ltg1, "stat7", "stat7", true, false, stNova, ms0, "stat7"},
    {"vnstat7_tnonl_00001", tyClsData, tnNova, 1, mviS1, hwNova, maiMv4, vn_Onl, 1, 0, ltg1, "stat7", "stat7", true, false, stNova, ms0, "stat7"},
    // hardware-prefixed tables
    {"gystat_c10m1_00001", tySenviaData, tnDum, 61, mviI3, hwSenvia, maiMv3, mv_10m_1, 1, 0, ltg1, "stat", "stat", true, false, stSenvia, ms0, "stat"},
    {"obstat_c2h1_00002", tyModBusData, tnDum, 141, mviI3, hwModBus, maiMv3, mv_2h_1, 2, 0, ltg1, "stat", "stat", true, false, stModBus, ms0, "stat"},
    {"csstat_c1s1_00003", tyCSVData, tnDum, 21, mviI3, hwCsv, maiMv3, mv_1s_1, 3, 0, ltg1, "stat", "stat", true, false, stCSV, ms0, "stat"},
    {"ctstat_c10m1_00004", tyComtradeData, tnDum, 21, mviI3, hwComtrade, maiMv3, mv_10m_1, 4, 0, ltg1, "stat", "stat", false, false, stComtrade, ms0, "stat"},
    {"ctstat_creca1_00004", tyComtradeData, tnDum, 21, mviI3, hwComtrade, maiMv3, mv_RecA_1, 4, 0, ltg1, "stat", "stat", true, false, stComtrade, ms0, "stat"},
    {"zfstat123", tyZFAData, tnDum, 251, mviI3, hwZfa, maiMv3, mv_Dum, 0, 0, ltg1, "stat123", "stat123", false, false, stZFA, ms0, "stat123"},
    // mobile tables ("mb" is mobile, not the ModBus prefix "ob")
    {"m0dev1_cyc10t", tyMobileData, tnDum, 121, mviB1, hwMobile, maiMv4, mv_s02_1, 0, 0, ltg1, "dev1", "dev1", true, false, stMobile, ms0, "dev1"},
    {"m5dev1_recb", tyMobileData, tnDum, 121, mviB1, hwMobile, maiMv4, mv_RecB_1, 0, 0, ltg1, "dev1", "dev1", true, false, stMobile, ms5, "dev1"},
    {"mbdev_cyc", tyMobileData, tnDum, 121, mviB1, hwMobile, maiMv4, mv_10m_1, 0, 0, ltg1, "dev", "dev", true, false, stMobile, ms0, "dev"},
    {"m1dev_nothing", tyMobileData, tnDum, 121, mviB1, hwMobile, maiMv4, usrDef, 0, 0, ltg1, "dev", "dev", false, false, stMobile, ms1, "dev"},
};

} // namespace

TEST(TblName, GrammarRoundTrip)
{
    for (const TNameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // No row expects tyData, so a parse that forgets to set the type fails the next check.
        TTblTypeInfo typ = tyData;
        const TTblNameInfo i = AnalyseTblName(c.name, typ);
        EXPECT_EQ(typ, c.tblTyp);
        EXPECT_EQ(i.TblTyp, c.kind);
        EXPECT_EQ(i.SK, c.sk);
        EXPECT_EQ(i.VV, c.vv);
        EXPECT_EQ(i.HW, c.hw);
        EXPECT_EQ(i.Mai, c.mai);
        EXPECT_EQ(i.Cls, c.cls);
        EXPECT_EQ(i.MainHdl, c.mainHdl);
        EXPECT_EQ(i.SubHdl, c.subHdl);
        EXPECT_EQ(i.BB, c.bb);
        EXPECT_EQ(i.IDFull, c.idFull);
        EXPECT_EQ(i.IDFullBB, c.idFullBB);
        EXPECT_EQ(i.Valid, c.valid);
        EXPECT_EQ(i.IsTmpTbl, c.isTmp);
        EXPECT_EQ(i.ST, c.st);
        EXPECT_EQ(i.SplitIdx, c.split);
        EXPECT_EQ(i.StdID, c.name[0] == 'p');
        EXPECT_TRUE(i.Usr.empty());
        // Renaming for its own station gives the name back.
        EXPECT_EQ(ChangeTblName(c.name, c.station, i), c.name);
    }
}

TEST(TblName, SystemTablesAndShortNames)
{
    // The type value doubles as the index into CMvSysTblName, so the order of that table must
    // follow the enum from 0 up to tyConfig. A system table gets its type alone: the record has no
    // station and is not valid.
    for (size_t t = 0; t <= size_t(tyConfig); ++t) {
        TTblTypeInfo typ = tyClsData;
        std::string name(CMvSysTblName[t]);
        const TTblNameInfo i = AnalyseTblName(name, typ);
        EXPECT_EQ(typ, TTblTypeInfo(t)) << name;
        EXPECT_TRUE(i.IDFull.empty());
        EXPECT_FALSE(i.Valid);
        EXPECT_EQ(i.HW, hwDum);
    }
    TTblTypeInfo typ = tyData;
    AnalyseTblName("MVCONFIG", typ);
    EXPECT_EQ(typ, tyConfig);
    // Texts too short for the grammar must end in tyClsData with an empty record. The last one
    // starts like a standard table, yet its letter must not yet count, so SK stays 0 and not 1.
    for (const char* shortName : {"", "abc", "pa_u"}) {
        typ = tyData;
        const TTblNameInfo i = AnalyseTblName(shortName, typ);
        EXPECT_EQ(typ, tyClsData);
        EXPECT_EQ(i.SK, 0);
        EXPECT_FALSE(i.Valid);
    }
    // A first letter of no grammar: the record stays empty.
    typ = tyData;
    // The class and handle in this name are well formed, but they are not read once the first
    // letter fits no grammar, hence mv_Dum below.
    const TTblNameInfo i = AnalyseTblName("xyzab_c10m1_00001", typ);
    EXPECT_EQ(typ, tyClsData);
    EXPECT_EQ(i.Cls, mv_Dum);
    EXPECT_TRUE(i.IDFull.empty());
}

TEST(TblName, SplitPartsOneToSeven)
{
    // The digit after v is the part number, and taking '0' off turns the character into it: '3'
    // gives 3. The new station s10 is one character longer than s9, so the rest of the name has to
    // move along while the part digit stays: v3s9_c2h_00001 becomes v3s10_c2h_00001.
    for (char part = '1'; part <= '7'; ++part) {
        const std::string name = std::string("v") + part + "s9_c2h_00001";
        TTblTypeInfo typ;
        const TTblNameInfo i = AnalyseTblName(name, typ);
        EXPECT_EQ(i.TblTyp, tnSplit) << name;
        EXPECT_EQ(i.SplitIdx, TmsModul(part - '0'));
        EXPECT_EQ(ChangeTblName(name, "s10", i), std::string("v") + part + "s10_c2h_00001");
    }
}

// The length of the new station text picks the form of an MVI-K name. Two characters give the
// short p form, so qa_ext1_u3_c2h1 with c3 becomes pc3u3c2h1; a longer text such as b1new gives
// the q form with underscores between the groups. Nova and hardware-prefixed names keep their
// prefix, and the new text is put in lower case.
TEST(TblName, ChangeForAnotherStation)
{
    struct Case { const char* oldName; const char* station; const char* expected; };
    for (const Case& c : {
             Case{"pa_u2c10m1_0001f", "b1", "pb1u2c10m1_0001f"},
             Case{"pa_u2c10m1_0001f_1a", "B_", "pb_u2c10m1_0001f_1a"},
             Case{"pa_u2c10m1_0001f", "b1new", "qb1new_u2_c10m1_0001f"},
             Case{"qa_ext1_u3_c2h1_00010", "c3", "pc3u3c2h1_00010"},
             Case{"pb1i3c10m_00a00", "C2", "pc2i3c10m_00a00"},
             Case{"vnstat7_c10m_00102_2", "Other9", "vnother9_c10m_00102_2"},
             Case{"gystat_c10m1_00001", "north", "gynorth_c10m1_00001"},
             Case{"m0dev1_cyc10t", "dev2", "m0dev2_cyc10t"},
         }) {
        TTblTypeInfo typ;
        const TTblNameInfo i = AnalyseTblName(c.oldName, typ);
        const std::string renamed = ChangeTblName(c.oldName, c.station, i);
        EXPECT_EQ(renamed, c.expected) << c.oldName;
        // Handles stay as they were.
        const TTblNameInfo j = AnalyseTblName(renamed, typ);
        EXPECT_EQ(j.MainHdl, i.MainHdl) << renamed;
        EXPECT_EQ(j.SubHdl, i.SubHdl) << renamed;
        EXPECT_EQ(j.Cls, i.Cls) << renamed;
    }

    // The old station text is not in the name: the new one ends up in front.
    TTblNameInfo info;
    // Filled by hand, since a parse would return a station that does occur in the name; zzz does
    // not.
    info.HW = hwNova;
    info.IDFullBB = "zzz";
    EXPECT_EQ(ChangeTblName("vnstat7_c10m_00102", "New", info), "newvnstat7_c10m_00102");
}

TEST(TblName, DataClasses)
{
    // The hardware decides whether bus bar one shows: hwMvUU writes the 1, hwMvUI leaves it out. A
    // second bus bar keeps its 2 on hwNova.
    EXPECT_EQ(GeneClsShortName(mv_10m_1, hwMvUU), "C10m1");
    EXPECT_EQ(GeneClsShortName(mv_10m_1, hwMvUI), "C10m");
    EXPECT_EQ(GeneClsShortName(mv_Evt_1, hwNova), "CEvent");
    EXPECT_EQ(GeneClsShortName(mv_10m_2, hwNova), "C10m2");
    EXPECT_EQ(GeneClsShortName(vn_Onl, hwNova), "tnOnl");

    // Blanks around the text and its case do not matter, and a missing bus bar digit means bus bar
    // one, so both spellings give mv_10m_1.
    EXPECT_EQ(StrToDataClass(" c10m1 "), mv_10m_1);
    EXPECT_EQ(StrToDataClass("c10m"), mv_10m_1);
    EXPECT_EQ(StrToDataClass("CRECT"), mv_RecT);
    EXPECT_EQ(StrToDataClass("wago"), usrWago);
    EXPECT_EQ(StrToDataClass("nope"), mv_Dum);
    EXPECT_EQ(StrToDataClass(""), mv_Dum);

    // The text follows the order of the enum, not the order in which the set was written: 2h is
    // listed first here and comes out last.
    EXPECT_EQ(DataClassSetToStr({mv_2h_1, mv_10m_1}), "C10m1,C2h1");
    EXPECT_EQ(DataClassSetToStr({}), "");
    // The default holds a class that none of the texts below names, so a result shows whether it
    // was parsed or fell back. Empty text and a bare comment fall back; an unknown word does not,
    // it gives a set holding mv_Dum.
    const TDataClsSet def{mv_RecA_1};
    EXPECT_EQ(StrToDataClassSet("C10m1,c2h1 // comment", def), (TDataClsSet{mv_10m_1, mv_2h_1}));
    EXPECT_EQ(StrToDataClassSet("C10m1;C2h", def), (TDataClsSet{mv_10m_1, mv_2h_1}));
    EXPECT_EQ(StrToDataClassSet("", def), def);
    EXPECT_EQ(StrToDataClassSet("  // only a comment", def), def);
    EXPECT_EQ(StrToDataClassSet("xyz", def), TDataClsSet{mv_Dum});

    EXPECT_TRUE(CMvBB2Set.Contains(mv_User_2));
    EXPECT_FALSE(CMvBB2Set.Contains(mv_RecT));
    EXPECT_TRUE(CMvContClsSet.Contains(usrWago));
    EXPECT_FALSE(CMvContClsSet.Contains(mv_RecA_1));
}

TEST(TblName, StationsAndBusBars)
{
    EXPECT_EQ(StationTypeToHW(stSenvia), hwSenvia);
    EXPECT_EQ(StationTypeToHW(stMvDef), hwMvUI);
    EXPECT_EQ(StationTypeToHW(stRegulon), hwRegulon);
    // The mapping is not one to one: both MVI-K kinds lead to stMvDef, which leads back to hwMvUI,
    // so hwMvUU is lost on a round trip.
    EXPECT_EQ(HWToStationType(hwMvUU), stMvDef);
    EXPECT_EQ(HWToStationType(hwMvUI), stMvDef);
    EXPECT_EQ(HWToStationType(hwComtrade), stComtrade);
    EXPECT_EQ(HWToStationType(hwNova), stNova);

    EXPECT_EQ(MvBusBarSymbExt(hwMvUU, ltg2), "_2");
    EXPECT_EQ(MvBusBarSymbExt(hwMvUI, ltg2), "");
    // Takes off the prefix and the trailing digits, whereas the parsed IDFull of the same name
    // keeps them as stat123.
    EXPECT_EQ(ZFAStatFromTblName("zfstat123"), "stat");
    EXPECT_EQ(ZFAStatFromTblName("zf"), "");

    // The out parameter changes on success alone: after B1_2 sets ltg2, the failed call must leave
    // it, and B1_1 must set it back.
    TMvBusBar bb = ltg1;
    EXPECT_TRUE(IsMviKUUByStatID("B1_2", bb));
    EXPECT_EQ(bb, ltg2);
    EXPECT_FALSE(IsMviKUUByStatID("A__2", bb));  // its first "_" is not the second-to-last character
    EXPECT_EQ(bb, ltg2);
    EXPECT_TRUE(IsMviKUUByStatID("B1_1", bb));
    EXPECT_EQ(bb, ltg1);
    EXPECT_FALSE(IsMviKUUByStatID("stat", bb));
    EXPECT_FALSE(IsMviKUUByStatID("", bb));

    uint8_t b = 9;
    EXPECT_FALSE(IsMviKUUSymbol("_2", b));
    EXPECT_TRUE(IsMviKUUSymbol("U1_2", b));
    EXPECT_EQ(b, 2);
    // Unlike the call above, a failed one can change its out parameter: b was 2 and ends as 0. Use
    // b only after a true result.
    EXPECT_FALSE(IsMviKUUSymbol("U1_0", b));
    EXPECT_FALSE(IsMviKUUSymbol("U1_x", b));
    EXPECT_EQ(b, 0);
}

TEST(TblName, WordTables)
{
    EXPECT_EQ(GetTornet100ClsNam(tbcyc10t), "cyc10t");
    EXPECT_EQ(GetTornet100ClsTyp("RECB2"), tbrecb2);
    // The lookup knows the text without the enumerator's tb prefix, so the full enumerator name
    // ends in the dummy value.
    EXPECT_EQ(GetTornet100ClsTyp("tbrecb"), tbdum);
    EXPECT_EQ(GetTornetFileFromCls(mv_RecS_1), tbrecs);
    EXPECT_EQ(GetTornetFileFromCls(mv_Day_2), tbdum);
    EXPECT_EQ(GetOBISClsNam(kz32_5), "32_5");
    // Reading accepts dots between the groups, though the name is written with an underscore.
    EXPECT_EQ(GetOBISKZTyp("32.5"), kz32_5);
    EXPECT_EQ(GetOBISKZTyp("72.5.13"), kz72_5_13);
    EXPECT_EQ(GetOBISKZTyp("99.9"), kzDumm);
    EXPECT_EQ(GetMvRecTypNam(reRECA), "RECA");
    EXPECT_EQ(GetMvRecTypTyp("recs"), reRECS);
    EXPECT_EQ(GetMvRecTypTyp("x"), reNone);
    // Quoted, separated by commas and in enum order, whatever the order in the set; an empty set
    // gives no quotes at all.
    EXPECT_EQ(GetMvRecTypSetStr({reRECB, reRECA}), "'RECA','RECB'");
    EXPECT_EQ(GetMvRecTypSetStr({}), "");
    EXPECT_EQ(GetGridPhaseNam(ph123), "123");
    EXPECT_EQ(GetGridPhaseTyp("l1"), phL1);
    EXPECT_EQ(GetGridPhaseTyp("L4"), phNone);
    EXPECT_EQ(GetBlobTypeNam(blPNG), "PNG");
    EXPECT_EQ(GetBlobTypeTyp("gz"), blGZ);
    // The other lookups here answer an unmatched word with a none or dummy value; this one gives
    // blXML, so that result does not prove the text said XML.
    EXPECT_EQ(GetBlobTypeTyp("doc"), blXML);
    EXPECT_EQ(GetSQLParaNam(myPassWord), "PassWord");
    EXPECT_EQ(GetSQLParaNam(myHostName), "HostName");
}
