// The table list of the connected database (FSQLTblLst).
#include "SQLunit.h"

#include <algorithm>
#include <numeric>

namespace mv {

namespace {

// Older system tables, never listed; the first five of them are configuration tables.
constexpr std::array<std::string_view, 12> COldSysTbls = {
    "mvconf_i2", "mvconf_u2", "mvconf_i3", "mvconf_u3", "mvconf_i4", "mvistatistic", "mvnormstat", "mven50160",
    "mvischedule", "gpscoordi", "mvload", "mvconf_s1"};
// Removal order used by GetTblNames: the five configuration tables keep their COldSysTbls order,
// so FSQLOldConf fills as i2, u2, i3, u3, i4.
constexpr std::array<std::string_view, 12> COldSysTblOrder = {
    "mvistatistic", "mvnormstat", "mven50160", "mvischedule", "gpscoordi", "mvload",
    "mvconf_i2", "mvconf_u2", "mvconf_i3", "mvconf_u3", "mvconf_i4", "mvconf_s1"};

// GetTblNames sorts with this and AddTblName searches with it; both must use the same order or
// lower_bound finds the wrong place.
bool LessNoCase(const std::string& a, const std::string& b) { return LowerCaseAZ(a) < LowerCaseAZ(b); }

} // namespace

void TSQLMySQL::AddTblName(const std::string& name)
{
    if (!FSQLTblSorted) {
        FSQLTblLst.Add(name);
        return;
    }
    const auto& items = FSQLTblLst.Items();
    const auto it = std::lower_bound(items.begin(), items.end(), name, LessNoCase);
    FSQLTblLst.Insert(static_cast<int32_t>(it - items.begin()), name);
}

void TSQLMySQL::GetTblNames(TSQLQuery& UniQry)
{
    FSQLOldConf.Clear();
    FSQLTblSorted = false;
    FSQLTblLst.Clear();
    FSQLTblTypes.clear();
    UniQry.Open(GetTableNames());
    std::vector<std::string> names;
    // Lower case here lets the lower-case names of COldSysTblOrder match whatever case the server
    // reports.
    for (; !UniQry.Eof(); UniQry.Next()) names.push_back(LowerCaseAZ(UniQry.FieldAsString(0)));
    std::sort(names.begin(), names.end(), LessNoCase);
    for (auto& n : names) FSQLTblLst.Add(std::move(n));
    FSQLTblSorted = true;
    for (std::string_view old : COldSysTblOrder) {
        const int32_t i = FSQLTblLst.IndexOf(old);
        if (i < 0) continue;
        FSQLTblLst.Delete(i);
        // Only the first five go to FSQLOldConf; mvconf_s1, at index 11, leaves the list without
        // being noted there.
        if (std::find(COldSysTbls.begin(), COldSysTbls.begin() + 5, old) != COldSysTbls.begin() + 5)
            FSQLOldConf.Add(std::string(old));
    }
}

void TSQLMySQL::SortTblLst()
{
    // Ordering by type first breaks the plain name order, so AddTblName must append from here on.
    FSQLTblSorted = false;
    std::vector<std::pair<TTblTypeInfo, std::string>> v;
    for (const auto& n : FSQLTblLst) {
        TTblTypeInfo typ = tyData;
        AnalyseTblName(n, typ);
        v.emplace_back(typ, n);
    }
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return LessNoCase(a.second, b.second);
    });
    // v holds copies, so both lists can be rebuilt in step: FSQLTblTypes[i] is the type of
    // FSQLTblLst[i].
    FSQLTblLst.Clear();
    FSQLTblTypes.clear();
    for (auto& [t, n] : v) {
        FSQLTblLst.Add(n);
        FSQLTblTypes.push_back(t);
    }
}

// The search is linear, since after SortTblLst the names are ordered only within their type.
int32_t TSQLMySQL::GetTblIdxOf(const std::string& TblNam) const
{
    for (int32_t i = 0; i < FSQLTblLst.Count(); ++i)
        if (SameTextAZ(FSQLTblLst[i], TblNam)) return i;
    return -1;
}

} // namespace mv
