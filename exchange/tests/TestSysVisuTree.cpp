// The station tree: for one list of stations the four orders give their shapes (station IDs
// compared without regard to case, stations without a group, hardware without an image); the
// level checks of the base class and of the container branches.
#include "SysVisuTree.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace mv;

namespace {

// The caller's tree view.
struct TNode {
    std::string Text;
    // Each child is allocated on its own, so the raw node pointers held by the tree stay valid
    // while this vector grows.
    std::vector<std::unique_ptr<TNode>> Kids;

    TNode* Add(std::string text)
    {
        Kids.push_back(std::make_unique<TNode>());
        Kids.back()->Text = std::move(text);
        return Kids.back().get();
    }
    // Prints the children only, so the root's own text never shows up. Each level adds two spaces,
    // starting from none at depth 0.
    void Print(std::string& out, int depth) const
    {
        for (const auto& k : Kids) {
            out += std::string(size_t(depth) * 2, ' ') + k->Text + "\n";
            k->Print(out, depth + 1);
        }
    }
};

// The station tree stores nodes as untyped references and leaves their type to the caller. A null
// reference stays null, which the parent choice in Walk depends on.
TNode* N(TTreeNodeRef r) { return static_cast<TNode*>(r); }

struct TDatabase {
    // Tables point into this container, so it must keep elements in place as stations are added.
    std::deque<TStationRec> Stations;
    TTblList Tables;

    TStationRec& Station(const char* id, const char* grp, const char* plant)
    {
        TStationRec& s = Stations.emplace_back();
        s.FID = id;
        s.FGroup = grp;
        s.FPlant = plant;
        return s;
    }
    void Table(const char* name, TStationRec* st)
    {
        auto t = std::make_unique<TTblRec>();
        t->SetTblName(name);
        t->pStat = st;
        Tables.Add(std::move(t));
    }

    // Two stations whose IDs differ in case only, one without a group on hardware without an
    // image, a system table; added in no particular order.
    TDatabase()
    {
        // The order of these calls matters to the tests: Stations.front() is "ST1" and Stations[1]
        // is "st1", and both are addressed by position further down.
        TStationRec& st1 = Station("ST1", "North", "P2");
        TStationRec& st1Lower = Station("st1", "North", "P2");
        TStationRec& sen = Station("sen", "", "P1");
        TStationRec& alpha = Station("alpha", "North", "P1");
        Table("vnst1_c2h_00001", &st1Lower);
        Table("gysen_c2h1_00001", &sen);
        Table("vnalpha_c10m_00001", &alpha);
        Table("mvconfig", nullptr);
        Table("vnST1_c10m_00001", &st1);
        Table("gysen_c10m1_00001", &sen);
        Table("vnalpha_c2h_00001", &alpha);
    }
};

// Walks the sorted tables as a visualisation program does and prints the tree it builds.
std::string Walk(TSQLStationTree& tree, TTblList& tables)
{
    // The list has to be attached before sorting, because SortTables takes no argument. The checks
    // below compare each table with the one before, so they need the sorted order.
    tree.FTblLst = &tables;
    tree.SortTables();
    TNode root;
    TNode* sys = nullptr;
    // Sized once for all tables, so the address passed to the checks stays valid throughout the
    // walk.
    std::vector<TTreeRec> recs(size_t(tables.Count()));
    for (int i = 0; i < tables.Count(); ++i) {
        TTreeRec& rec = recs[size_t(i)];
        rec.FpTbl = tables[i];
        rec.FImgIdx = tree.FImageTable;
        // System tables have no station and skip every check, which leaves the tree's remembered
        // names untouched. They share one node, created when the first of them appears.
        if (!rec.FpTbl->pStat) {
            if (!sys) sys = root.Add("System");
            sys->Add(rec.FpTbl->TblNam());
            continue;
        }
        // The checks run from the outermost level inwards, since a new group must take effect
        // before the plant is examined. The plant node is dropped so that stations of the new
        // group cannot end up under a plant of the former one.
        if (tree.CheckNewGroup(&rec)) {
            tree.FGrpNode = root.Add("G:" + tree.FGrpName);
            tree.FPlantNode = nullptr;
        }
        if (tree.CheckNewPlant(&rec)) {
            // In an order without groups the group node stays null and the plant goes directly
            // under the root.
            TNode* parent = tree.FGrpNode ? N(tree.FGrpNode) : &root;
            tree.FPlantNode = parent->Add("P:" + tree.FPlantName);
        }
        const bool newStat = tree.CheckNewStat(&rec);
        if (newStat) {
            // The station hangs under the deepest level the chosen order has opened: plant,
            // otherwise group, otherwise root.
            TNode* parent = tree.FPlantNode ? N(tree.FPlantNode) : tree.FGrpNode ? N(tree.FGrpNode) : &root;
            tree.FStatNode = parent->Add("S:" + tree.FStatID + "[" + std::to_string(tree.FStatImg) + "]");
        }
        // Passing newStat on forces a class node for a new station. Otherwise two neighbouring
        // stations with 10-minute tables would share the node of the first.
        if (tree.CheckNewClass(&rec, newStat))
            tree.FClassNode = N(tree.FStatNode)->Add("C:" + tree.FClassName + "[" + std::to_string(tree.FClassImage) + "]");
        N(tree.FClassNode)->Add(rec.FpTbl->TblNam());
    }
    std::string out;
    root.Print(out, 0);
    return out;
}

} // namespace

TEST(SysVisuTree, ShapesOfTheFourOrders)
{
    const std::string sys = "System\n  mvconfig\n";
    // The number after the station is its hardware image, 36 for Nova. The 39 after the class is
    // the tree's FImageTable, which Walk puts into the record and CheckNewClass copies to
    // FClassImage.
    const std::string alpha = "S:alpha[36]\n"
                              "  C:10-Minuten-Mittel/Extrem[39]\n    vnalpha_c10m_00001\n"
                              "  C:2-Stunden-Mittel[39]\n    vnalpha_c2h_00001\n";
    // The hardware of this station has no image, hence -1; its class nodes still show the table
    // image.
    const std::string sen = "S:sen[-1]\n"
                            "  C:10-Minuten-Mittel/Extrem[39]\n    gysen_c10m1_00001\n"
                            "  C:2-Stunden-Mittel[39]\n    gysen_c2h1_00001\n";
    // one station for "ST1" and "st1"
    const std::string st1 = "S:ST1[36]\n"
                            "  C:10-Minuten-Mittel/Extrem[39]\n    vnST1_c10m_00001\n"
                            "  C:2-Stunden-Mittel[39]\n    vnst1_c2h_00001\n";
    // Shifts a block by n levels of two spaces. The block must end in a line break: without one,
    // find returns npos, e + 1 wraps to 0 and the loop starts over for ever.
    auto indent = [](const std::string& s, int n) {
        std::string r, pad(size_t(n) * 2, ' ');
        size_t i = 0;
        while (i < s.size()) {
            const size_t e = s.find('\n', i);
            r += pad + s.substr(i, e - i + 1);
            i = e + 1;
        }
        return r;
    };
    // With an empty group, the second table of "sen" opens another group node, but its station is
    // not new. The class is therefore added to the station node under the first group, and the
    // second "G:" stays without tables.
    struct {
        TSortTree order;
        std::string shape;
    } const cases[] = {
        {soIDClsTim, sys + alpha + sen + st1},
        {soPlantIDClsTim, sys + "P:P1\n" + indent(alpha, 1) + indent(sen, 1) + "P:P2\n" + indent(st1, 1)},
        // a station without a group opens a group node with each of its tables
        {soGrpIDClsTim, sys + "G:\n" + indent(sen, 1) + "G:\n" + "G:North\n" + indent(alpha, 1) + indent(st1, 1)},
        {soGrpPlantIDClsTim, sys + "G:\n  P:P1\n" + indent(sen, 2) + "G:\n  P:P1\n" + "G:North\n  P:P1\n" +
                                 indent(alpha, 2) + "  P:P2\n" + indent(st1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.order));
        // Each order gets a fresh database and tree, because sorting rearranges the tables and the
        // checks remember the last names.
        TDatabase db;
        auto tree = CreateSQLStationTree(c.order);
        EXPECT_FALSE(tree->FShowClsText);
        EXPECT_EQ(tree->FPlantImage, CImgMvPlant);
        EXPECT_EQ(tree->FGroupImage, CImgMvGroup);
        EXPECT_EQ(Walk(*tree, db.Tables), c.shape);
    }
}

TEST(SysVisuTree, ClassNodesFollowTheClassNotTheStation)
{
    TDatabase db;
    TSQLTreeIDClsTime tree;
    // Both tables hold 10-minute data but carry different images, so the image shows which record
    // the class node was taken from.
    TTreeRec a{db.Tables.FindPtrByName("vnalpha_c10m_00001"), treeDefClsTable, 7};
    TTreeRec b{db.Tables.FindPtrByName("vnST1_c10m_00001"), treeDefClsTable, 9};
    EXPECT_TRUE(tree.CheckNewStat(&a));
    EXPECT_TRUE(tree.CheckNewClass(&a, false));
    EXPECT_EQ(tree.FClassImage, 7);
    EXPECT_TRUE(tree.CheckNewStat(&b));
    // Same class and no new station reported: the node is kept although the record belongs to
    // another station. Only the flag in the next call makes it new.
    EXPECT_FALSE(tree.CheckNewClass(&b, false));
    EXPECT_TRUE(tree.CheckNewClass(&b, true));
    EXPECT_EQ(tree.FClassImage, 9);

    // hardware without an image
    TTblRec noHw, regulon;
    // Both records share one station, so only the first can count as new, whatever their hardware.
    noHw.pStat = regulon.pStat = &db.Stations.front();
    regulon.FTblInf.HW = hwRegulon;
    TTreeRec r1{&noHw, treeDefClsTable, 0}, r2{&regulon, treeDefClsTable, 0};
    // Forgets the last station, which was this same "ST1"; otherwise the next check would return
    // false.
    tree.FStatID.clear();
    EXPECT_TRUE(tree.CheckNewStat(&r1));
    EXPECT_EQ(tree.FStatImg, -1);
    EXPECT_FALSE(tree.CheckNewStat(&r2));
    EXPECT_EQ(CImgHW[hwRegulon], -1);
    EXPECT_EQ(CImgHW[hwNova], 36);
}

TEST(SysVisuTree, BaseClassAndContainerChecks)
{
    TDatabase db;
    TSQLTreeIDClsTime base;  // the checks of TSQLStationTree that the variant keeps
    // Stubs the two overridden methods so that an object can be created and every other check runs
    // as the base class defines it.
    struct TBase : TSQLStationTree {
        void SortTables() override {}
        bool CheckNewStat(const TTreeRec*) override { return false; }
    } plain;
    EXPECT_TRUE(plain.FShowClsText);
    EXPECT_EQ(plain.FImageTable, CImgTable);
    TTreeRec st1{db.Tables.FindPtrByName("vnST1_c10m_00001"), treeComtradeTable, 0};
    TTreeRec st1Lower{db.Tables.FindPtrByName("vnst1_c2h_00001"), treeComtradeTable, 0};
    TTreeRec alpha{db.Tables.FindPtrByName("vnalpha_c2h_00001"), treeComtradeTable, 0};
    TTreeRec sys{db.Tables.FindPtrByName("mvconfig"), treeSysTable, 0};
    // The base class opens no class node even when told that the station is new, and its name and
    // image keep their starting values.
    EXPECT_FALSE(plain.CheckNewClass(&st1, true));
    EXPECT_EQ(plain.FClassName, "EMPTY");
    EXPECT_EQ(plain.FClassImage, CImgEmptySheet);
    EXPECT_FALSE(plain.CheckNewGroup(&st1));
    EXPECT_FALSE(plain.CheckNewPlant(&st1));
    EXPECT_FALSE(base.CheckNewGroup(&st1));

    EXPECT_FALSE(plain.CheckNewComtradeStat(&sys));  // an empty key is no new station
    EXPECT_TRUE(plain.CheckNewComtradeStat(&st1));
    EXPECT_FALSE(plain.CheckNewComtradeStat(&st1Lower));
    EXPECT_TRUE(plain.CheckNewComtradeStat(&alpha));
    // The same station is new to Modbus, mobile and virtual in turn, so having been seen by one
    // branch does not hide it from the next.
    EXPECT_TRUE(plain.CheckNewModbusStat(&st1));
    EXPECT_TRUE(plain.CheckNewMobileStat(&st1));
    EXPECT_TRUE(plain.CheckNewVirtu(&st1));
    EXPECT_FALSE(plain.CheckNewVirtu(&st1));

    // a new group forgets the plant, so the first plant of the next group opens a node
    EXPECT_TRUE(plain.CheckNewMobileGrp(&st1));
    EXPECT_TRUE(plain.CheckNewMobilePlant(&st1));
    EXPECT_FALSE(plain.CheckNewMobileGrp(&st1Lower));
    EXPECT_FALSE(plain.CheckNewMobilePlant(&st1Lower));
    // Moves "st1" to another group and leaves its plant at P2. The plant check can then succeed
    // only because the group change made the tree forget the plant.
    db.Stations[1].FGroup = "South";
    EXPECT_TRUE(plain.CheckNewMobileGrp(&st1Lower));
    EXPECT_TRUE(plain.CheckNewMobilePlant(&st1Lower));

    // ZFA: a new group or plant resets the lower names to "EMPTY"
    EXPECT_TRUE(plain.CheckNewZFAGrp(&st1));
    EXPECT_TRUE(plain.CheckNewZFAPlant(&st1));
    EXPECT_TRUE(plain.CheckNewZFAStation(&st1));
    EXPECT_FALSE(plain.CheckNewZFAStation(&st1Lower));
    // Only the group differs from "ST1" now. Plant P2 and the station ID, equal apart from case,
    // still count as new because the group check reset both.
    EXPECT_TRUE(plain.CheckNewZFAGrp(&st1Lower));  // "South"
    EXPECT_TRUE(plain.CheckNewZFAPlant(&st1Lower));
    EXPECT_TRUE(plain.CheckNewZFAStation(&st1Lower));
    EXPECT_TRUE(plain.CheckNewComtradeGrp(&st1));
    EXPECT_TRUE(plain.CheckNewComtradePlant(&st1));
    EXPECT_TRUE(plain.CheckNewModbusGrp(&st1));
    EXPECT_TRUE(plain.CheckNewModbusPlant(&st1));
    EXPECT_FALSE(plain.CheckNewModbusPlant(&st1));
}

TEST(SysVisuTree, FirstPlantOfEveryGroupOpensANode)
{
    // two groups whose plants share a name; group and plant names differ in case only
    TDatabase db;
    // Tables go first, since they point to the stations cleared on the next line.
    db.Tables.FreeItems();
    db.Stations.clear();
    TStationRec& a = db.Station("a", "East", "Main");
    TStationRec& b = db.Station("b", "west", "MAIN");
    TStationRec& c = db.Station("c", "WEST", "main");
    db.Table("vna_c10m_00001", &a);
    db.Table("vnb_c10m_00001", &b);
    db.Table("vnc_c10m_00001", &c);
    TSQLTreeGrpPlantIDClsTime tree;
    // At b the plant "MAIN" equals the previous "Main" when case is ignored, yet it opens a node
    // because the group has changed. At c both group and plant match those of b, so only a station
    // node is added, and the nodes keep b's spelling.
    EXPECT_EQ(Walk(tree, db.Tables), "G:East\n  P:Main\n    S:a[36]\n      C:10-Minuten-Mittel/Extrem[39]\n"
                                     "        vna_c10m_00001\n"
                                     "G:west\n  P:MAIN\n    S:b[36]\n      C:10-Minuten-Mittel/Extrem[39]\n"
                                     "        vnb_c10m_00001\n"
                                     "    S:c[36]\n      C:10-Minuten-Mittel/Extrem[39]\n        vnc_c10m_00001\n");
    // a second pass starts from the names the first ended with
    TTreeRec again{db.Tables.FindPtrByName("vnc_c10m_00001"), treeDefClsTable, 0};
    // The tree does not reset itself between passes. A record that matches the last one walked
    // opens nothing at any level.
    EXPECT_FALSE(tree.CheckNewGroup(&again));
    EXPECT_FALSE(tree.CheckNewPlant(&again));
    EXPECT_FALSE(tree.CheckNewStat(&again));
}
