// The table list: the tree orders (system tables by kind first, the free user interval after the
// n-minute class, container orders), lookups by name and the station filters.
#include "SysVisuTblList.h"

#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace mv;

namespace {

// Stations sit in a deque because tables keep raw pointers to them, and emplace_back on a deque
// leaves earlier elements where they are. A vector could move them when it grows.
struct TList {
    std::deque<TStationRec> Stations;
    TTblList L;

    TStationRec* Station(const char* id, const char* grp = "G", const char* plant = "P")
    {
        TStationRec& s = Stations.emplace_back();
        s.FID = id;
        s.FGroup = grp;
        s.FPlant = plant;
        return &s;
    }
    // Hands the record to the list and returns the list's pointer, so a test can still set fields
    // on it afterwards. Without a station the record stands for a system table.
    TTblRec* Add(const char* name, TStationRec* st = nullptr, TDateTime stop = 0)
    {
        auto t = std::make_unique<TTblRec>();
        t->SetTblName(name);
        t->pStat = st;
        t->DTStop = stop;
        return L.Add(std::move(t));
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> r;
        for (int i = 0; i < L.Count(); ++i) r.push_back(L[i]->TblNam());
        return r;
    }
};

// Switches the global container mode on for one scope, so the flag is reset even when a failed
// ASSERT leaves the test early. The destructor writes false and not the former value, so guards
// must not be nested.
struct TContainerGuard {
    TContainerGuard() { FGlobal.ImportContainer = true; }
    ~TContainerGuard() { FGlobal.ImportContainer = false; }
};

} // namespace

// The keys place the free user interval (10) between the n-minute class (9) and the 2-hour class
// (11). The classes ending in _2 repeat the order 16 higher, for example mv_Day_1 at 12 and
// mv_Day_2 at 28. User and Wago tables share key 10.
TEST(SysVisuTblList, ClassSortKeys)
{
    struct {
        TDataClass cls;
        int32_t key;
    } const cases[] = {{mv_s02_1, 1},   {mv_nm_1, 9},    {mv_User_1, 10}, {usrWago, 10},  {mv_2h_1, 11},
                       {mv_Day_1, 12},  {mv_Evt_1, 17},  {mv_nm_2, 25},   {mv_User_2, 26}, {mv_2h_2, 27},
                       {mv_Day_2, 28},  {mv_Evt_2, 33},  {mv_RecT, 34},   {usrDef, 37},    {mv_Dum, 2}};
    for (const auto& c : cases) EXPECT_EQ(SpecialClsSort(c.cls), c.key) << int(c.cls);
}

TEST(SysVisuTblList, SystemTablesFirstThenStationClassTime)
{
    TList t;
    TStationRec* a = t.Station("alpha");
    TStationRec* b = t.Station("Beta");
    t.Add("vnbeta_c10m_00001", b, 5);
    t.Add("vnalpha_c2h_00001", a, 1);
    t.Add("vnalpha_user1_00001", a, 1);
    t.Add("mvconfig");
    t.Add("vnalpha_cnm_00001", a, 1);
    t.Add("vnalpha_c10m_00002", a, 9);
    t.Add("dazudez");
    t.Add("vnalpha_c10m_00001", a, 3);
    t.Add("v2alpha_c10m_00001", a, 3);
    t.Add("mvdesktop");
    // Station outranks class and class outranks time: Beta's 10-minute table ends at 5, yet
    // follows alpha's table that ends at 9. "alpha" precedes "Beta" only because case is ignored.
    // The v2 table comes after alpha's 2-hour table although it holds 10-minute data.
    const std::vector<std::string> want = {
        "mvdesktop",          "dazudez",           "mvconfig",           "vnalpha_c10m_00001",
        "vnalpha_c10m_00002", "vnalpha_cnm_00001", "vnalpha_user1_00001", "vnalpha_c2h_00001",
        "v2alpha_c10m_00001", "vnbeta_c10m_00001"};
    t.L.SortByIDClsTime();
    EXPECT_EQ(t.Names(), want);
    // Starts from the list sorted above, so this checks that the name order leaves the sequence as
    // it is.
    t.L.SortByTblName();
    EXPECT_EQ(t.Names(), want);
}

TEST(SysVisuTblList, GroupAndPlantOrders)
{
    TList t;
    TStationRec* a = t.Station("a", "south", "P2");
    TStationRec* b = t.Station("b", "North", "P2");
    TStationRec* c = t.Station("c", "north", "P1");
    t.Add("vnc_c10m_00001", c);
    t.Add("vna_c10m_00001", a);
    t.Add("vnb_c10m_00001", b);
    t.Add("mvconfig");
    // Plant P1 holds only c; within P2 the station ID decides, so a comes before b although their
    // groups differ.
    t.L.SortByPlantIDClsTime();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"mvconfig", "vnc_c10m_00001", "vna_c10m_00001", "vnb_c10m_00001"}));
    // "North" and "north" count as one group, so b and c are ordered by ID and a follows with
    // "south".
    t.L.SortByGrpIDClsTime();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"mvconfig", "vnb_c10m_00001", "vnc_c10m_00001", "vna_c10m_00001"}));
    // Inside the shared north group the plant now decides before the ID: c in P1 moves ahead of b
    // in P2.
    t.L.SortByGrpPlantIDClsTime();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"mvconfig", "vnc_c10m_00001", "vnb_c10m_00001", "vna_c10m_00001"}));
}

TEST(SysVisuTblList, ContainerOrdersGroupByKindFirst)
{
    TContainerGuard guard;
    TList t;
    TStationRec* z = t.Station("zf1", "G", "P");
    TStationRec* m1 = t.Station("dev1", "B", "P");
    TStationRec* m2 = t.Station("dev2", "A", "P");
    TStationRec* n = t.Station("n1", "A", "P");
    t.Add("vnn1_c10m_00001", n);
    t.Add("m0dev1_cyc10t", m1);
    t.Add("zfstat123", z);
    t.Add("mbdev2_cyc", m2);
    t.Add("mvconfig");
    // Kind outranks group here: the ZFA table in group G precedes the mobile ones in A and B, and
    // the Nova table comes last although its group is A.
    t.L.SortByGrpIDClsTime();
    // kinds in their order (system 15, ZFA 17, mobile 21, older devices and Nova 22); mobile by group
    EXPECT_EQ(t.Names(),
              (std::vector<std::string>{"mvconfig", "zfstat123", "mbdev2_cyc", "m0dev1_cyc10t", "vnn1_c10m_00001"}));
}

TEST(SysVisuTblList, LookupsAndDeletionByName)
{
    TList t;
    TStationRec* a = t.Station("alpha");
    t.Add("vnalpha_c2h_00001", a);
    t.Add("vnalpha_c10m_00001", a);
    t.Add("mvconfig");
    t.L.SortByIDClsTime();
    EXPECT_EQ(t.L.FindPtrByName(""), nullptr);
    ASSERT_NE(t.L.FindPtrByName("VNALPHA_C2H_00001"), nullptr);
    EXPECT_EQ(t.L.FindPtrByName("VNALPHA_C2H_00001")->TblNam(), "vnalpha_c2h_00001");
    EXPECT_EQ(t.L.FindPtrByName("nothing"), nullptr);
    // the list is in tree order, not by name, and every entry is still found
    for (const char* name : {"vnalpha_c2h_00001", "MVCONFIG", "vnalpha_c10m_00001"}) EXPECT_TRUE(t.L.DeleteTable(name)) << name;
    // The upper-case spelling was deleted in the loop, so the lower-case one must no longer be
    // found.
    EXPECT_FALSE(t.L.DeleteTable("mvconfig"));
    EXPECT_EQ(t.L.Count(), 0);
}

TEST(SysVisuTblList, TablesOfAStation)
{
    TList t;
    TStationRec* a = t.Station("Alpha");
    TStationRec* b = t.Station("beta");
    t.Add("vnalpha_c10m_00001", a)->FSplitSet = {ms0, ms1, ms2};
    t.Add("vnalpha_c2h_00001", a);
    t.Add("vnalpha_c10m_00002", a)->FSQLUnion = true;
    t.Add("vnbeta_c10m_00001", b);
    t.Add("m0alpha_cyc10t", a);
    t.Add("gyalpha_c10m1_00001", a);
    t.Add("mvconfig");

    TObjStrList sl;
    // The union table passes this filter but the gy table does not. The list was never sorted, so
    // names arrive in the order they were added.
    t.L.GetTblNames(sl, "ALPHA", {mv_10m_1, mv_s02_1});
    EXPECT_EQ(sl.Items(), (std::vector<std::string>{"vnalpha_c10m_00001", "vnalpha_c10m_00002", "m0alpha_cyc10t"}));
    EXPECT_EQ(TTblList::SplitSetOf(sl.Objects(0)), (TmsModulSet{ms0, ms1, ms2}));
    // A table whose split set was left alone reports ms0 alone.
    EXPECT_EQ(TTblList::SplitSetOf(sl.Objects(2)), (TmsModulSet{ms0}));

    // Refills the same list, whose objects now stand for tables instead of split sets; SplitSetOf
    // and TableOf must match the call that filled it. This filter drops the union table and keeps
    // the gy table.
    t.L.GetTblByStatIDCls(sl, "alpha", mv_10m_1);
    EXPECT_EQ(sl.Items(), (std::vector<std::string>{"vnalpha_c10m_00001", "gyalpha_c10m1_00001"}));
    EXPECT_EQ(TTblList::TableOf(sl.Objects(0)), t.L.FindPtrByName("vnalpha_c10m_00001"));

    std::string clip;
    // The hook refers to the local string, so it has to be removed before the test ends.
    SetClipboardHook([&clip](const std::string& text) { clip = text; });
    EXPECT_TRUE(t.L.CopyToClip());
    SetClipboardHook(nullptr);
    // The first 39 characters are two lines: 18 + 2 for the first name with its CR LF and 17 + 2
    // for the second.
    EXPECT_EQ(clip.substr(0, 39), "vnalpha_c10m_00001\r\nvnalpha_c2h_00001\r\n");
}
