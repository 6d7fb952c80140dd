/*
 * Puts the table descriptors of a database into the orders of the station tree, and finds, removes
 * and lists them. Each order has two comparers, and FGlobal.ImportContainer picks one when the
 * list is sorted. They lead to CmpTbl or CmpContainer, which rank by table type first and then by
 * the keys chosen through TKeys. A comparer returns a negative, zero or positive number, and zero
 * hands the decision to the next key. As the result is not in name order, lookups by name scan the
 * list from its start.
 */
#include "SysVisuTblList.h"

#include "MvGlobalInfo.h"

namespace mv {

namespace {

using TCmp = int32_t (*)(const TTblRec&, const TTblRec&);

// Compares instead of subtracting, because the difference of two dates a quarter of a day apart
// would become 0 as an integer.
int32_t Num(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

const std::string& NoText()
{
    // Static, so that the functions below can return a reference that outlives the call.
    static const std::string empty;
    return empty;
}
// The station's names; a measurement table without its station sorts as if they were empty.
const std::string& Group(const TTblRec& t) { return t.pStat ? t.pStat->FGroup : NoText(); }
const std::string& Plant(const TTblRec& t) { return t.pStat ? t.pStat->FPlant : NoText(); }
const std::string& Field(const TTblRec& t) { return t.pStat ? t.pStat->FField : NoText(); }
const std::string& Device(const TTblRec& t) { return t.pStat ? t.pStat->FDevice : NoText(); }

// The grouping keys of a comparer, then the default order of a station's tables.
enum class TKeys { None, Plant, Grp, GrpPlant };

int32_t GroupedDevise(const TTblRec& a, const TTblRec& b, TKeys k)
{
    int32_t c = 0;
    // With TKeys::None both tests are skipped and c stays 0, which leads straight to the default
    // order. With GrpPlant the plant counts only within equal groups.
    if (k == TKeys::Grp || k == TKeys::GrpPlant) c = CompareText(Group(a), Group(b));
    if (c == 0 && (k == TKeys::Plant || k == TKeys::GrpPlant)) c = CompareText(Plant(a), Plant(b));
    return c != 0 ? c : CompareDefaultDevise(a, b);
}

int32_t CmpTbl(const TTblRec& a, const TTblRec& b, TKeys k)
{
    // Types from tySenviaData on tie here, so tables of different types can get past this step and
    // be mixed by the keys below.
    const int32_t c = CompareType(a.FTblTyp, b.FTblTyp);
    if (c != 0) return c;
    if (CTblMeasureData.Contains(a.FTblTyp)) return GroupedDevise(a, b, k);
    return CompareText(a.TblNam(), b.TblNam());
}

int32_t CmpContainer(const TTblRec& a, const TTblRec& b, TKeys k)
{
    // Unlike CompareType this separates every type, so past this point both tables have the same
    // type and a's type can choose the comparison for both.
    const int32_t c = Num(a.FTblTyp, b.FTblTyp);
    if (c != 0) return c;
    switch (a.FTblTyp) {
    case tyZFAData: return CompareZFA(a, b);
    case tyModBusData:
    case tyCSVData:
    case tyComtradeData:
    case tyMobileData: return CompareMobileComtrade(a, b);
    case tyClsData: return GroupedDevise(a, b, k);
    default: return CompareText(a.TblNam(), b.TblNam());
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Comparers

int32_t SpecialClsSort(TDataClass Cls)
{
    // Makes room for the user classes between the numbered ones. Classes 1 to 9 keep their number,
    // 10 to 24 move up by one to free 10, and from 25 on they move up by two to free 26: 9 stays
    // 9, 10 becomes 11, 24 becomes 25 and 25 becomes 27. The user classes are tested first so that
    // the ranges can't shift them.
    if (Cls == mv_User_1 || Cls == usrWago) return 10;
    if (Cls == mv_User_2) return 26;
    if (Cls >= 1 && Cls <= 9) return Cls;
    if (Cls >= 10 && Cls <= 24) return Cls + 1;
    return Cls + 2;
}

int32_t CompareDefaultDevise(const TTblRec& a, const TTblRec& b)
{
    int32_t c = CompareText(a.FTblInf.IDFullBB, b.FTblInf.IDFullBB);
    if (c == 0) c = Num(a.FTblInf.SplitIdx, b.FTblInf.SplitIdx);
    if (c == 0) c = Num(SpecialClsSort(a.FTblInf.Cls), SpecialClsSort(b.FTblInf.Cls));
    // The end time comes last, so tables equal in ID, split index and class run from the oldest to
    // the newest.
    if (c == 0) c = Num(a.DTStop, b.DTStop);
    return c;
}

int32_t CompareMobileComtrade(const TTblRec& a, const TTblRec& b)
{
    // Group and plant are compared whatever TKeys the caller sorts by, since the container
    // branches of the tree have their own group and plant levels.
    int32_t c = CompareText(Group(a), Group(b));
    if (c == 0) c = CompareText(Plant(a), Plant(b));
    if (c == 0) c = CompareText(a.FTblInf.IDFullBB, b.FTblInf.IDFullBB);
    if (c == 0) c = Num(SpecialClsSort(a.FTblInf.Cls), SpecialClsSort(b.FTblInf.Cls));
    if (c == 0) c = Num(a.DTStop, b.DTStop);
    return c;
}

int32_t CompareZFA(const TTblRec& a, const TTblRec& b)
{
    // The keys run from the outer to the inner tree level. The tree's ZFA checks only notice a
    // change from the previous table, so tables of one group and plant have to lie next to each
    // other.
    int32_t c = CompareText(Group(a), Group(b));
    if (c == 0) c = CompareText(Plant(a), Plant(b));
    if (c == 0) c = CompareText(Field(a), Field(b));
    if (c == 0) c = CompareText(Device(a), Device(b));
    if (c == 0) c = CompareText(a.TblNam(), b.TblNam());
    return c;
}

int32_t CompareType(TTblTypeInfo t1, TTblTypeInfo t2)
{
    // One type below tySenviaData is enough for the numbers to decide, which puts these types
    // ahead of all later ones. Two later types tie.
    if (t1 < tySenviaData || t2 < tySenviaData) return Num(t1, t2);
    return 0;
}

int32_t CmpTbl_IDClsTime(const TTblRec& a, const TTblRec& b) { return CmpTbl(a, b, TKeys::None); }
int32_t CmpTbl_PlantIDClsTime(const TTblRec& a, const TTblRec& b) { return CmpTbl(a, b, TKeys::Plant); }
int32_t CmpTbl_GrpIDClsTime(const TTblRec& a, const TTblRec& b) { return CmpTbl(a, b, TKeys::Grp); }
int32_t CmpTbl_GrpPlantIDClsTime(const TTblRec& a, const TTblRec& b) { return CmpTbl(a, b, TKeys::GrpPlant); }
int32_t CmpTbl_IDClsTimeContainer(const TTblRec& a, const TTblRec& b) { return CmpContainer(a, b, TKeys::None); }
int32_t CmpTbl_PlantIDClsTimeContainer(const TTblRec& a, const TTblRec& b)
{
    return CmpContainer(a, b, TKeys::Plant);
}
int32_t CmpTbl_GrpIDClsTimeContainer(const TTblRec& a, const TTblRec& b) { return CmpContainer(a, b, TKeys::Grp); }
int32_t CmpTbl_GrpPlantIDClsTimeContainer(const TTblRec& a, const TTblRec& b)
{
    return CmpContainer(a, b, TKeys::GrpPlant);
}

// ---------------------------------------------------------------------------------------------
// TTblList

int32_t TTblList::CompareKey(int Idx, std::string_view Key) const
{
    return CompareText(FItems[size_t(Idx)]->TblNam(), Key);
}

// The list is kept in a tree order, not by name, so the entry is searched for from the start.
bool TTblList::DeleteTable(std::string_view Tbl)
{
    for (int i = 0; i < Count(); ++i) {
        if (CompareKey(i, Tbl) == 0) {
            // Only the first match is removed. Returning at once means the loop doesn't depend on
            // what the removal does to the indices.
            AtFree(i);
            return true;
        }
    }
    return false;
}

// Gives the order by ID, class and time, not a plain order by name.
void TTblList::SortByTblName() { SortByIDClsTime(); }

void TTblList::SortByIDClsTime()
{
    // The setting is read once, so one comparer serves the whole sort.
    const TCmp cmp = FGlobal.ImportContainer ? CmpTbl_IDClsTimeContainer : CmpTbl_IDClsTime;
    Sort([cmp](const TTblRec& a, const TTblRec& b) { return cmp(a, b) < 0; });
}

void TTblList::SortByPlantIDClsTime()
{
    const TCmp cmp = FGlobal.ImportContainer ? CmpTbl_PlantIDClsTimeContainer : CmpTbl_PlantIDClsTime;
    Sort([cmp](const TTblRec& a, const TTblRec& b) { return cmp(a, b) < 0; });
}

void TTblList::SortByGrpIDClsTime()
{
    const TCmp cmp = FGlobal.ImportContainer ? CmpTbl_GrpIDClsTimeContainer : CmpTbl_GrpIDClsTime;
    Sort([cmp](const TTblRec& a, const TTblRec& b) { return cmp(a, b) < 0; });
}

void TTblList::SortByGrpPlantIDClsTime()
{
    const TCmp cmp = FGlobal.ImportContainer ? CmpTbl_GrpPlantIDClsTimeContainer : CmpTbl_GrpPlantIDClsTime;
    Sort([cmp](const TTblRec& a, const TTblRec& b) { return cmp(a, b) < 0; });
}

TTblRec* TTblList::FindPtrByName(std::string_view Key) const
{
    // An empty key finds nothing, even if a descriptor has an empty name. A pointer returned below
    // still belongs to the list and is valid only while its entry stays there.
    if (Key.empty()) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (CompareKey(i, Key) == 0) return Items(i);
    return nullptr;
}

void TTblList::GetTblNames(TObjStrList& FN, std::string_view StatID, const TDataClsSet& DCSet) const
{
    FN.Clear();
    for (const auto& t : FItems) {
        TTblTypeInfo typ = tyData;
        // Type and class come from parsing the table's name, not from the fields stored in the
        // descriptor.
        const TTblNameInfo info = AnalyseTblName(t->TblNam(), typ);
        // The station test has to come before the next line, which reads pStat.
        if (!info.Valid || (typ != tyMobileData && typ != tyClsData) || !t->pStat) continue;
        if (!SameTextAZ(t->pStat->FID, StatID) || !DCSet.Contains(info.Cls)) continue;
        // ms0 is always added, so a table without split modules still carries that one bit.
        // SplitSetOf turns the number back into a set.
        FN.AddObject(t->TblNam(), uintptr_t((t->FSplitSet + TmsModulSet{ms0}).ToUInt64()));
    }
}

void TTblList::GetTblByStatIDCls(TObjStrList& TblNam, std::string_view StatID, TDataClass Cls) const
{
    TblNam.Clear();
    for (const auto& t : FItems) {
        TTblTypeInfo typ = tyData;
        const TTblNameInfo info = AnalyseTblName(t->TblNam(), typ);
        if (!info.Valid || !CTblMeasureData.Contains(typ) || info.Cls != Cls || !t->pStat) continue;
        if (!SameTextAZ(t->pStat->FID, StatID) || t->FSQLUnion) continue;
        // The object is a bare pointer that TableOf converts back. It must not be used once the
        // list has freed the table.
        TblNam.AddObject(t->TblNam(), reinterpret_cast<uintptr_t>(t.get()));
    }
}

bool TTblList::CopyToClip() const
{
    TClipLst cl;
    // The names are copied in the list's current order.
    for (const auto& t : FItems) cl.Add(t->TblNam());
    return cl.CopyToClip();
}

} // namespace mv
