// The table descriptor: its kind and class from the name, symbol selection, and the field list of
// a SELECT (unions, split tables with their joins, harmonics shown in volts or percent, refused
// names) in every dialect and under a German locale.
#include "SysVisuTable.h"
#include "support/SysVisuSym.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

namespace {

// A 10-minute table of a station with two standard columns and harmonic columns.
struct TVisuTable {
    // T.pStat refers to this St, so changes a test makes to the station later are seen by the
    // descriptor. For the same reason the fixture must not be copied.
    TStationRec St;
    TTblRec T;

    explicit TVisuTable(const char* name = "vnstat7_c10m_00102")
    {
        St.FID = "stat7";
        // Two nominal currents: ILoad is used for percentages as long as it is set, FINom takes
        // over when ILoad is 0. The different values show which one was used.
        St.FDS.Basic.FINom = 100;
        St.FDS.THrmUsr.ILoad = 12.5f;
        T.SetTblName(name);
        T.pStat = &St;
        T.FStdFldSet = {flID, flTime};
        T.FAllSym = {Sym("ID", valunknown, phNone, 0), Sym("Time", valunknown, phNone, 0)};
        // ID and Time have index 0 and 1, so f is 2, u1h1 is 3 and u1h5 is 4; tests rely on these
        // numbers. u2h5 and i2h5 have no column of order 1 in their phase, which serves the cases
        // without a fundamental.
        Add(Sym("f", valfrq, phNone, 0, ms0, "Hz"));
        Add(Sym("u1h1", valhrmuo, phL1, 1, ms0, "V"));
        Add(Sym("u1h5", valhrmuo, phL1, 5, ms0, "%"));
        Add(Sym("u2h5", valhrmuo, phL2, 5, ms0, "%"));
        Add(Sym("i1h1", valhrmio, phL1, 1, ms0, "A"));
        Add(Sym("i1h5", valhrmio, phL1, 5, ms0, "A"));
        Add(Sym("i2h5", valhrmie, phL2, 5, ms0, "A"));
        Add(Sym("u1fb3", valfbandu, phL1, 0, ms0, "V"));
        Add(Sym("thdu1", valthdu, phL1, 0, ms0, "%"));
    }
    // Every column goes through CheckBO with its group, order and phase as well; a plain push_back
    // to FAllSym would skip that.
    void Add(const TSymRec& s)
    {
        T.FAllSym.push_back(s);
        T.CheckBO(s.ValGrp, s.HrmNum, s.Phase);
    }
    // Only listed symbols may be asked for: a standard column such as ID gives -1, which the cast
    // turns into a huge index. Adding a symbol can invalidate the reference, so tests fetch it
    // anew.
    TSymRec& S(const char* sym) { return T.FAllSym[size_t(T.GetSymLstIdx(sym))]; }
};

// The destructor restores dialect and user format however the test ends. FGlobal.FS is not covered
// and has to be restored by the test itself.
struct TDialectGuard {
    ~TDialectGuard()
    {
        CreateSQLSyntax("MySQL");
        SetUserFormatSettings(TFormatSettings::Invariant());
    }
};

} // namespace

TEST(SysVisuTable, KindClassAndIntervalFromTheName)
{
    // The interval comes from the class part of the name: c10m gives 600 s, c2h1 gives 2 * 3600 =
    // 7200 s, and c200ms, below one second, gives 0. The trailing _2 of a recorder table changes
    // neither kind nor context.
    struct {
        const char* name;
        TTblTypeInfo typ;
        bool rec, evt;
        int32_t intDur;
        const char* ctx;
    } const cases[] = {
        {"vnstat7_c10m_00102", tyClsData, false, false, 600, "C10m1"},
        {"vnstat7_c200ms_00102", tyClsData, false, false, 0, "C200ms1"},
        {"vnstat7_crecb_00102_2", tyClsData, true, false, 0, "CRecB1"},
        {"vnstat7_cevent_00102", tyClsData, false, true, 0, "CEvent1"},
        {"pa_u2c10m2_00001", tyClsData, false, false, 600, "C10m2"},
        {"qa_ext1_u3_c2h1_00010", tyClsData, false, false, 7200, "C2h1"},
        {"ctstat_creca1_00004", tyComtradeData, true, false, 0, "CRecA1"},
        {"m5dev1_recb", tyMobileData, true, false, 0, "CRecB1"},
        {"mvconfig", tyConfig, false, false, 0, "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTblRec t;
        // Before a name is set the interval is 600 and MinID is the largest 32-bit number, so no
        // ID of that width lies above it.
        EXPECT_EQ(t.IntDurSec(), 600);
        EXPECT_EQ(t.MinID, 0xFFFFFFFFu);
        t.SetTblName(c.name);
        EXPECT_EQ(t.FTblTyp, c.typ);
        EXPECT_EQ(t.IsRecTbl(), c.rec);
        EXPECT_EQ(t.IsEvtTbl(), c.evt);
        // Zero stands for the interval given by the name; a value such as 15 is taken as it is.
        t.SetIntDurSec(0);
        EXPECT_EQ(t.IntDurSec(), c.intDur);
        EXPECT_EQ(t.GetContext(), c.ctx);
        t.SetIntDurSec(15);
        EXPECT_EQ(t.IntDurSec(), 15);
    }
}

TEST(SysVisuTable, SelectionByNameWithoutRegardToCase)
{
    TVisuTable f;
    TTblRec& t = f.T;
    EXPECT_EQ(t.GetSysCount(), 2);
    EXPECT_EQ(t.GetSymLstIdx("ID"), -1);  // standard columns are not symbols
    EXPECT_EQ(t.GetSymLstIdx("U1H5"), 4);
    // The list tolerates a blank after the comma and skips the unknown name, so 3 of the 4 entries
    // count.
    t.SetSelSymbs("F,u1H5,nothing, i2h5", true);
    EXPECT_EQ(t.GetSelCount(), 3);
    EXPECT_TRUE(t.TestSelSymb("f"));
    EXPECT_FALSE(t.TestSelSymb("u1h1"));
    EXPECT_FALSE(t.TestSelSymb("nothing"));
    // With false the names join the present selection, 3 + 1 = 4. With true the selection is
    // cleared first, which leaves 1.
    t.SetSelSymbs("u1h1", false);
    EXPECT_EQ(t.GetSelCount(), 4);
    t.SetSelSymbs("u1h1", true);
    EXPECT_EQ(t.GetSelCount(), 1);

    // A symbol with a formula appears in the selection list as its formula text, since that is
    // what a SELECT needs. FormulaSyms names the columns it reads.
    f.S("u1h1").Formula = "u1h1*2 as dbl";
    f.S("u1h1").FormulaSyms = "u1h1";
    t.SetSelSymbs("f,u1h1", true);
    TObjStrList sl;
    t.GetSelSymLst(sl);
    EXPECT_EQ(sl.Items(), (std::vector<std::string>{"f", "u1h1*2 as dbl"}));
    // The objects are positions in FAllSym, counted with the two standard columns, and not
    // positions in the selection.
    EXPECT_EQ(sl.Objects(0), 2u);
    EXPECT_EQ(sl.Objects(1), 3u);
    EXPECT_EQ(t.FValGrpSet, (TMvValGrpSet{valfrq, valhrmuo}));
    sl.Clear();
    t.GetSelCompleteLst(sl);
    // Each entry pairs a symbol with the columns its formula reads; EMPTY stands for a symbol
    // without a formula.
    EXPECT_EQ(sl.Items(), (std::vector<std::string>{"f=EMPTY", "u1h1=u1h1"}));
    EXPECT_EQ(t.GetGroupStr(), "stat7: frq,hrmuo");
    t.GetAllSymLst(sl);
    // sl still holds two entries from before, so the count of 9 also shows that the list is
    // refilled and not extended.
    EXPECT_EQ(sl.Count(), int32_t(t.FAllSym.size()) - 2);
}

TEST(SysVisuTable, EventTablesSelectEvents)
{
    TVisuTable f("vnstat7_cevent_00102");
    TTblRec& t = f.T;
    // The table still has its nine value symbols, but for an event table selection, lists and
    // counts work on FAllEvt. The objects are positions there: 1 and 2 for swell and int.
    t.FAllEvt = {{false, "dip", "", "", evtVD, phL1}, {true, "swell", "", "", evtVS, phL2}, {true, "int", "", "", evtINT, phL3}};
    EXPECT_EQ(t.GetSelCount(), 2);
    TObjStrList sl;
    t.GetSelSymLst(sl);
    EXPECT_EQ(sl.Items(), (std::vector<std::string>{"swell", "int"}));
    EXPECT_EQ(sl.Objects(0), 1u);
    EXPECT_EQ(sl.Objects(1), 2u);
    EXPECT_EQ(t.FEvtGrpSet, (TMvEvtGrpSet{evtVS, evtINT}));
    t.GetAllSymLst(sl);
    EXPECT_EQ(sl.Count(), 3);
}

TEST(SysVisuTable, PlainFieldListOfOneTableAndOfAUnion)
{
    TVisuTable f;
    f.T.SetSelSymbs("f,u1h5", true);
    // SQLFldStr returns the columns and also leaves the tables to read in FTblLst, the join text
    // in FSplitJoin and the display flags, so these are checked after the call.
    EXPECT_EQ(f.T.SQLFldStr(false), "ID,Time,f,u1h5");
    EXPECT_EQ(f.T.FTblLst.Items(), (std::vector<std::string>{"vnstat7_c10m_00102"}));
    EXPECT_TRUE(f.T.FSplitJoin.empty());
    EXPECT_FALSE(f.T.FHrmDispU);

    TVisuTable u("vnstat7_c10m_00102;vnstat7_c10m_00103");
    EXPECT_EQ(u.T.FTblLst.Count(), 2);
    u.T.SetSelSymbs("f", true);
    // The table's own formula goes behind the selected columns as it stands, with its alias.
    u.T.SQLFormula = "f*2 as f2";
    EXPECT_EQ(u.T.SQLFldStr(false), "ID,Time,f,f*2 as f2");
    EXPECT_EQ(u.T.SQLFormulaNum(), 1);
    EXPECT_EQ(u.T.FTblLst.Items(), (std::vector<std::string>{"vnstat7_c10m_00102", "vnstat7_c10m_00103"}));

    // a temporary copy replaces the table
    u.T.TmpTblAct = true;
    u.T.TmpTblNam = "tmp_1";
    u.T.SQLFormula.clear();
    EXPECT_EQ(u.T.SQLFldStr(false), "ID,Time,f");
    EXPECT_EQ(u.T.FTblLst.Items(), (std::vector<std::string>{"tmp_1"}));
    u.T.ResetTblInfo();
    EXPECT_FALSE(u.T.TmpTblAct);
    EXPECT_EQ(u.T.FTblLst.Count(), 2);

    // the extreme's time stamp precedes the value
    f.S("f").FldTyp = sfExtTS;
    f.T.SetSelSymbs("f", true);
    EXPECT_EQ(f.T.SQLFldStr(true), "ID,Time,TS_f,f");
    EXPECT_EQ(f.T.SQLFldStr(false), "ID,Time,f");
}

TEST(SysVisuTable, HarmonicsShownInVoltsOrPercent)
{
    // In volts, u1h5 of 5 % at a fundamental of 230 V gives 5/100*230 = 11.5 V. In percent of the
    // nominal current, i2h5 of 2.5 A gives 2.5/12.5*100 = 20 %. A converted column gets a new
    // alias; one left alone keeps name and unit.
    struct {
        THrmVoltDisp dv;
        THrmCurrDisp dc;
        const char* sel;
        const char* fields;
        bool dispU, dispI;
        const char* unit;  // the shown unit of the last selected column
    } const cases[] = {
        // order 1 stays as it is, order 5 becomes volts through the fundamental of its phase
        {hvVolt, hcAmpere, "u1h1,u1h5", "ID,Time,u1h1,u1h5/100*u1h1 as _u1h5", true, false, "V"},
        // no fundamental for L2: not converted
        {hvVolt, hcAmpere, "u2h5", "ID,Time,u2h5", false, false, "%"},
        {hvPercBaseOszi, hcAmpere, "u1h5", "ID,Time,u1h5", false, false, "%"},
        // THD (order 0) is never multiplied out
        {hvVolt, hcAmpere, "thdu1", "ID,Time,thdu1", false, false, "%"},
        // frequency band in percent of the fundamental
        {hvPercBaseOszi, hcAmpere, "u1fb3", "ID,Time,u1fb3/u1h1*100 as vu1fb3", true, false, "%"},
        {hvVolt, hcAmpere, "u1fb3", "ID,Time,u1fb3", false, false, "V"},
        // currents in percent of the fundamental, or of the nominal current even without one
        {hvPercBaseOszi, hcPercBasic, "i1h5", "ID,Time,i1h5/i1h1*100 as _i1h5", false, true, "%"},
        {hvPercBaseOszi, hcPercBasic, "i2h5", "ID,Time,i2h5", false, false, "A"},
        {hvPercBaseOszi, hcPercNomi, "i2h5", "ID,Time,i2h5/12.5*100 as _i2h5", false, true, "%"},
        {hvPercBaseOszi, hcAmpere, "i1h5", "ID,Time,i1h5", false, false, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Each case needs a fresh table, because SQLFldStr leaves its flags and the replaced units
        // behind. The display settings have to be in place before the call.
        TVisuTable f;
        f.St.FDS.THrmUsr.DispVolt = c.dv;
        f.St.FDS.THrmUsr.DispCurr = c.dc;
        f.T.SetSelSymbs(c.sel, true);
        EXPECT_EQ(f.T.SQLFldStr(false), c.fields);
        EXPECT_EQ(f.T.FHrmDispU, c.dispU);
        EXPECT_EQ(f.T.FHrmDispI, c.dispI);
        // Without a comma rfind gives npos, and npos + 1 wraps to 0, so a single name is taken
        // whole.
        std::string last(c.sel);
        last = last.substr(last.rfind(',') + 1);
        EXPECT_EQ(f.S(last.c_str()).FrmUnit(), c.unit);
    }
}

TEST(SysVisuTable, NumbersWithAPointInEveryDialectAndLocale)
{
    // In a German locale 12.5 would be written 12,5, and the comma would split the expression into
    // two columns. The guard and the saved FGlobal.FS put both settings back.
    TDialectGuard guard;
    SetUserFormatSettings(TFormatSettings::German());
    const TFormatSettings oldFS = FGlobal.FS;
    FGlobal.FS = TFormatSettings::German();
    for (const char* dialect : {"MySQL", "PostgreSQL", "ORACLE", "SQL Server"}) {
        SCOPED_TRACE(dialect);
        CreateSQLSyntax(dialect);
        TVisuTable f;
        f.St.FDS.THrmUsr.DispCurr = hcPercNomi;
        f.T.SetSelSymbs("i1h5,u1h5", true);
        // The columns follow the order of the table's symbols and not that of the selection: u1h5
        // comes first although i1h5 was named first.
        EXPECT_EQ(f.T.SQLFldStr(false), "ID,Time,u1h5,i1h5/12.5*100 as _i1h5");
        std::string syms;
        // The arguments are the source column and the alias of the result; syms returns the
        // columns the formula reads.
        EXPECT_EQ(f.T.GetTDDFormula("i1_thc", "i1_tdd", syms), "i1_thc/12.5*100 as i1_tdd");
        EXPECT_EQ(syms, "i1_thc");
        // a changed nominal current rewrites the demand distortion columns
        f.Add(Sym("i1_tdd", valtddi, phL1, 0));
        f.S("i1_tdd").Formula = f.T.GetTDDFormula("i1_thc", "i1_tdd", syms);
        // With ILoad at 0 the formula must fall back to FINom. The number 1234.75 also shows that
        // no thousands separator gets into the SQL, and it is exact as a float, so no rounding
        // digits appear.
        f.St.FDS.THrmUsr.ILoad = 0;
        f.St.FDS.Basic.FINom = 1234.75f;
        f.T.UpdatTDDFormula();
        EXPECT_EQ(f.S("i1_tdd").Formula, "i1_thc/1234.75*100 as i1_tdd");
    }
    FGlobal.FS = oldFS;
}

TEST(SysVisuTable, SplitTablesJoinWhatTheSelectionNeeds)
{
    TVisuTable f("v1stat7_c10m_00102");
    TTblRec& t = f.T;
    // ms0 is the table of the name itself. ms1 and ms2 get theirs from FSplitTbl, and here ms1
    // points to the same physical table as ms0.
    t.FSplitSet = {ms0, ms1, ms2};
    t.FSplitTbl[ms1] = "v1stat7_c10m_00102";
    t.FSplitTbl[ms2] = "v2stat7_c10m_00102";
    f.S("u1h5").msTbl = ms2;
    f.S("i1h5").msTbl = ms2;
    f.S("i1h1").msTbl = ms1;
    // Both ms7 symbols are virtual: they have no table of their own, and only FormulaSyms tells
    // which parts their formula needs.
    f.Add(Sym("virt", valunknown, phNone, 0, ms7));
    f.S("virt").Formula = "t2.u1h5+t0.f as virt";
    f.S("virt").FormulaSyms = "u1h5,f";
    f.Add(Sym("virt0", valunknown, phNone, 0, ms7));
    f.S("virt0").Formula = "t0.f*2 as virt0";
    f.S("virt0").FormulaSyms = "f";
    EXPECT_TRUE(t.IsSplitTbl());

    // everything in the main table: read plainly, without aliases
    t.SetSelSymbs("f,u1h1,virt0", true);
    EXPECT_EQ(t.SQLFldStr(false), "ID,Time,f,u1h1,f*2 as virt0");
    EXPECT_TRUE(t.FSplitJoin.empty());
    EXPECT_EQ(t.FTblLst.Items(), (std::vector<std::string>{"v1stat7_c10m_00102"}));

    // a virtual column joins the tables of the columns it computes with
    t.SetSelSymbs("f,virt", true);
    EXPECT_EQ(t.SQLFldStr(false), "t0.ID,t0.Time,t0.f,t2.u1h5+t0.f as virt");
    EXPECT_EQ(t.FSplitJoin, "v1stat7_c10m_00102 t0 INNER JOIN v2stat7_c10m_00102 t2 ON t0.ID=t2.ID");

    // one column of table 2: joined on ID
    t.SetSelSymbs("f,u1h5", true);
    EXPECT_EQ(t.SQLFldStr(false), "t0.ID,t0.Time,t0.f,t2.u1h5");
    EXPECT_EQ(t.FSplitPreFix, "t0.");
    EXPECT_EQ(t.FSplitJoin, "v1stat7_c10m_00102 t0 INNER JOIN v2stat7_c10m_00102 t2 ON t0.ID=t2.ID");
    // The complete join text is the single entry of FTblLst, so it can take the place of a table
    // name after FROM.
    EXPECT_EQ(t.FTblLst.Items(), (std::vector<std::string>{t.FSplitJoin}));

    // a conversion takes its fundamental from the table that holds it, and joins that table
    f.St.FDS.THrmUsr.DispVolt = hvVolt;
    f.St.FDS.THrmUsr.DispCurr = hcPercBasic;
    // i1h5 in percent divides by i1h1 from t1, so t1 is joined although none of its columns is
    // selected. u1h1 for the volts comes from t0, which is there anyway.
    t.SetSelSymbs("u1h5,i1h5,virt", true);
    EXPECT_EQ(t.SQLFldStr(false),
              "t0.ID,t0.Time,t2.u1h5/100*t0.u1h1 as _u1h5,t2.i1h5/t1.i1h1*100 as _i1h5,t2.u1h5+t0.f as virt");
    EXPECT_EQ(t.FSplitJoin, "v1stat7_c10m_00102 t0 INNER JOIN v1stat7_c10m_00102 t1 ON t0.ID=t1.ID"
                            " INNER JOIN v2stat7_c10m_00102 t2 ON t0.ID=t2.ID");

    // One name for each part in the set, the main table first; a table that serves two parts is
    // named twice.
    EXPECT_EQ(t.GetSplitNames(), "v1stat7_c10m_00102,v1stat7_c10m_00102,v2stat7_c10m_00102");
    // Aliases are removed without regard to case, but only for parts of this table: ms3 is not in
    // the set, so t3. stays.
    EXPECT_EQ(t.RemoveSplitIdx("T1.a+t2.b-t3.c"), "a+b-t3.c");
}

TEST(SysVisuTable, HarmonicPowerFormulas)
{
    TVisuTable f("v1stat7_c10m_00102");
    TTblRec& t = f.T;
    std::string syms;
    // Each TPwrSym pairs a column with the split part it lies in, from which the alias is made.
    // The formulas take the names from here, so the columns need not exist in the fixture.
    TPwrSym U{ms2, "u1h5"}, ubo{ms0, "u1h1"}, I{ms3, "i1h5"}, pu{ms2, "u1hp5"}, pi{ms3, "i1hp5"};
    // not yet a split table: no aliases
    EXPECT_EQ(t.GetAppPwrFormula(U, ubo, I, "l1_s_h5", syms), "u1h5/100*u1h1*i1h5 as l1_s_h5");
    EXPECT_EQ(syms, "u1h5,u1h1,i1h5");
    t.FSplitSet = {ms0, ms1, ms2, ms3};
    // The first argument chooses the kind: false gives active power with COS, true reactive power
    // with SIN. The angles are in degrees and their difference is voltage minus current, which
    // sets the sign of the reactive power.
    EXPECT_EQ(t.GetPwrFormula(false, U, ubo, I, pu, pi, "l1_p_h5", syms),
              "t2.u1h5/100*t0.u1h1*t3.i1h5*COS(RADIANS(t2.u1hp5-t3.i1hp5)) as l1_p_h5");
    EXPECT_EQ(t.GetPwrFormula(true, U, ubo, I, pu, pi, "l1_q_h5", syms),
              "t2.u1h5/100*t0.u1h1*t3.i1h5*SIN(RADIANS(t2.u1hp5-t3.i1hp5)) as l1_q_h5");
    EXPECT_EQ(syms, "u1h5,u1h1,i1h5,u1hp5,i1hp5");
    // The parts used by the formulas are collected: ms1 is in the table's set but no column came
    // from it, so it is missing.
    EXPECT_EQ(t.FSplitPwrHrmSet, (TmsModulSet{ms0, ms2, ms3}));
    EXPECT_EQ(TTblRec::GetHrmPwrSym(phL2, phReactive, 7), "l2_q_h7");
    EXPECT_EQ(TTblRec::GetTDDSym(phL3), "i3_tdd");
    EXPECT_EQ(TTblRec::GetTDDSym(phN), "i0_tdd");
}

TEST(SysVisuTable, RefusedNamesBuildNoFieldList)
{
    TVisuTable f;
    f.Add(Sym("u1h5;DROP TABLE x", valfrq, phNone, 0));
    f.T.SetSelSymbs("f", true);
    // Setting the flag by hand brings the bad name straight to SQLFldStr. One refused name empties
    // the whole list, f included, and no table remains, so the caller must take an empty text as
    // no query.
    f.T.FAllSym.back().Sele = true;
    EXPECT_EQ(f.T.SQLFldStr(false), "");
    EXPECT_EQ(f.T.FTblLst.Count(), 0);

    // The blank makes the second table name invalid, and this refuses the union as a whole rather
    // than reading only the first table.
    TVisuTable u("vnstat7_c10m_00102;x y");
    u.T.SetSelSymbs("f", true);
    EXPECT_EQ(u.T.SQLFldStr(false), "");

    TVisuTable s("v1stat7_c10m_00102");
    s.T.FSplitSet = {ms0, ms1, ms2};
    s.T.FSplitTbl[ms2] = "v2 t2; DELETE FROM y";
    // u1h5 is moved to ms2 so that the selection really needs the join with the refused name;
    // FSplitJoin must not keep a partial text.
    s.S("u1h5").msTbl = ms2;
    s.T.SetSelSymbs("u1h5", true);
    EXPECT_EQ(s.T.SQLFldStr(false), "");
    EXPECT_TRUE(s.T.FSplitJoin.empty());
}

TEST(SysVisuTable, WindowsThatShowATable)
{
    // Table and curve windows differ only for tnonl, which has a curve but no table. crecc,
    // mvconfig and dazudez open in neither.
    struct {
        const char* name;
        bool table, curve;
    } const cases[] = {
        {"vnstat7_c10m_00102", true, true},     {"vnstat7_crecb_00102_2", true, true},
        {"vnstat7_cevent_00102", true, true},   {"vnstat7_crecc_00102", false, false},
        {"pa_u2c10m2_00001", true, true},       {"vnstat7_tnonl_00001", false, true},
        {"m0dev1_cyc10t", true, true},          {"mvconfig", false, false},
        {"dazudez", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTblRec t;
        t.SetTblName(c.name);
        EXPECT_EQ(t.AllowedTbl(frmTable), c.table);
        EXPECT_EQ(t.AllowedTbl(frmCurve), c.curve);
        EXPECT_TRUE(t.AllowedTbl(frmExplorer));
        EXPECT_TRUE(t.AllowedTbl(frmDiDovora));
        EXPECT_FALSE(t.AllowedTbl(frmRecABSGraph));
        EXPECT_FALSE(t.AllowedTbl(frmRecCGraph));
        // These two windows are compared with the type found from the name, not with a column of
        // the cases, which ties each of them to exactly one type.
        EXPECT_EQ(t.AllowedTbl(frmDaZudez), t.FTblTyp == tyAllEvt);
        EXPECT_EQ(t.AllowedTbl(frmRecABC), t.FTblTyp == tyRecord);
    }
}

TEST(SysVisuTable, TextsOfTheStatusBoxAndTitles)
{
    // The firm name is global and would show in the titles of other tests, so it is saved here and
    // put back at the end.
    const std::string oldFirm = FGlobal.FirmName;
    FGlobal.FirmName = "Firm";
    TVisuTable f("v1stat7_c10m_00102");
    TTblRec& t = f.T;
    f.St.FPlant = "Plant";
    f.St.FDevice = "Dev";
    f.St.FField = "Feeder";
    f.St.FDS.Basic.FSerialNo = "4711";
    t.DTStart = EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
    // The ten minutes between start and stop appear as "10:00 Min." in the status text.
    t.DTStop = EncodeDateTime(2024, 3, 1, 0, 10, 0, 0);
    t.FRowCnt = 1234567;
    EXPECT_EQ(t.DeviceID(), "stat7");
    EXPECT_EQ(t.PlantDevice(), "Plant - Dev");
    EXPECT_EQ(t.GetTitle(), "Firm [Plant - Dev]");
    EXPECT_EQ(t.GetSubTitel(), "Feeder - Dev ");
    EXPECT_EQ(t.StatusClsName(), "10-Minuten-Mittel/Extrem");
    const std::string dt = TMvTimeProgs::TwoDTAsString(t.DTStart, t.DTStop);
    EXPECT_EQ(t.StatusTableTime(), "v1stat7_c10m_00102 - " + dt);

    // the split parts with their symbols and columns, virtual columns counted apart
    t.FSplitSet = {ms0, ms1, ms2};
    t.FSplitTbl[ms1] = "v1stat7_c10m_00102";
    t.FSplitTbl[ms2] = "v2stat7_c10m_00102";
    // The column counts are set by hand and only printed. The symbol counts come from FAllSym, ID
    // and Time included: 11 less one each moved to ms1 and ms2 leaves 9 for the main table, and
    // virt is counted apart, 11 + 1 = 12.
    t.FSplitColCnt[ms0] = 12;
    t.FSplitColCnt[ms1] = 3;
    t.FSplitColCnt[ms2] = 40;
    f.S("u1h5").msTbl = ms2;
    f.S("i1h1").msTbl = ms1;
    f.Add(Sym("virt", valunknown, phNone, 0, ms7));
    EXPECT_EQ(t.StatusText(), "Plant - Dev\r\nSeriennummer=4711\r\nTabelle=v1stat7_c10m_00102 - 1,234,567 Zeilen \r\n"
                              "Dauer=10:00 Min. " + dt + "\r\n9 Meßgröße(n) / 12 Spalten\r\n\r\n"
                              "Gesplittete Tabellen:\r\nv1stat7_c10m_00102: 1 Meßgröße(n) / 3 Spalten\r\n"
                              "v2stat7_c10m_00102: 1 Meßgröße(n) / 40 Spalten\r\n\r\n"
                              "Meßgröße(n): 11 + 1 virtuelle = 12");

    // without a station
    TTblRec sys;
    // With no station the texts come from the table name: a system table gets its title, a data
    // table such as the one below the station ID inside its name. The title is then the firm
    // alone.
    sys.SetTblName("mvconfig");
    sys.FRowCnt = 3;
    EXPECT_EQ(sys.PlantDevice(), "Setup: Geräte");
    EXPECT_EQ(sys.GetTitle(), "Firm");
    EXPECT_EQ(sys.GetSubTitel(), "");
    EXPECT_EQ(sys.SysTableInfo(), "System-Tabelle: Setup: Geräte - " +
                                      TMvTimeProgs::TwoDTAsString(sys.DTStart, sys.DTStop) + " 3 Zeilen");
    TTblRec lone;
    lone.SetTblName("vnstat9_c10m_00001");
    EXPECT_EQ(lone.PlantDevice(), "stat9");
    FGlobal.FirmName = oldFirm;
}

TEST(SysVisuTable, StatusLabelByStationKind)
{
    // None of these descriptors has a station. The label is the class text, except for the last
    // case, which shows the station ID found in the name.
    struct {
        const char* name;
        const char* label;
    } const cases[] = {
        {"zfstat123", "Zyklische Messwerte"},
        {"m0dev1_cyc150t", "Zyklische Messdaten"},  // 3-second class of a mobile device
        {"m0dev1_cyc", "10-Minuten-Mittel/Extrem"},
        {"m5dev1_recb", "10ms-TRMS-Rekorder (RecB)"},
        {"vnstat7_c10m_00102", "stat7"},
    };
    for (const auto& c : cases) {
        TTblRec t;
        t.SetTblName(c.name);
        EXPECT_EQ(t.StatusIDDate(), std::string(c.label) + " " + TMvTimeProgs::TwoDateAsString(t.DTStart, t.DTStop))
            << c.name;
    }
}

TEST(SysVisuTable, UnitsAndHarmonicDisplayTexts)
{
    TSymRec s = Sym("i1h5", valhrmio, phL1, 5, ms0, "A");
    s.Syno = "I1 H5";
    s.Desig = "Harmonische";
    struct {
        TMvValGrp vg;
        THrmVoltDisp dv;
        THrmCurrDisp dc;
        bool replace;
        const char* shown;
    } const cases[] = {
        {valhrmio, hvVolt, hcAmpere, false, "I1 H5 [A]"},     {valhrmie, hvVolt, hcPercBasic, true, "I1 H5 [%]"},
        {valhrmio, hvVolt, hcPercNomi, true, "I1 H5 [%]"},    {valhrmuo, hvVolt, hcPercNomi, true, "I1 H5 [V]"},
        {valhrmue, hvPercBaseOszi, hcAmpere, false, "I1 H5 [A]"}, {valfrq, hvVolt, hcPercBasic, false, "I1 H5 [A]"},
    };
    for (const auto& c : cases) {
        // The same symbol runs through all cases, so ChkReplaceUnit must also take an earlier
        // replacement back. Voltage groups follow the first setting, current groups the second,
        // and the frequency keeps its unit.
        s.ValGrp = c.vg;
        s.ChkReplaceUnit(c.dv, c.dc);
        EXPECT_EQ(s.ReplaceUnt, c.replace) << c.shown;
        EXPECT_EQ(s.FrmSynoUnt(), c.shown);
    }
    EXPECT_EQ(s.FrmSynoUntTxt(), "I1 H5 [A] - Harmonische");

    TVisuTable f;
    f.St.FDS.THrmUsr.DispVolt = hvVolt;
    f.St.FDS.THrmUsr.DispCurr = hcPercNomi;
    f.T.SetSelSymbs("u1h5,i1h5", true);
    // The returned text is not needed here. The call sets the flags that GetHrmDisp reads, and it
    // has to be repeated after the new selection, where f alone clears them and the text becomes
    // empty.
    f.T.SQLFldStr(false);
    EXPECT_EQ(f.T.GetHrmDisp(), ",U_Hx in [V], I_Hx in [%] des Nominalwertes - 12.5 A");
    f.T.SetSelSymbs("f", true);
    f.T.SQLFldStr(false);
    EXPECT_EQ(f.T.GetHrmDisp(), "");
}
