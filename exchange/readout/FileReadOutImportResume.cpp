// Where a station's rows end, read before a file is converted behind them: the newest row and
// stamp of the file's table, the newest stored event, and what stored rows may still owe (the
// harmonic rows of interval records, by the marks of which class wrote which; the rows of all
// events of stored events).
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_set>

#include "FileReadOutEvtSQL.h"
#include "FileReadOutRecSQL.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

namespace {

// A stored float as the database gives it (machine text with a point); NULL or no number is
// a missing value.
float RecCStoredFloat(const std::string& v)
{
    std::string_view t = v;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    float f = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::numeric_limits<float>::quiet_NaN();
    return f;
}

// Where the station's rows of all events end: the newest event they hold and its rows there.
void LoadAllEvtResume(TSQLQuery& Qry, const std::string& AllTbl, const std::string& StatID, TAllEvtResume& R)
{
    const std::string stat = "STAT=" + SQLSyntax->QuotedStr(AllEvtStation(StatID));
    Qry.Open(fmt::format("SELECT MAX(TSUTC),MAX(STOPTSUTC) FROM {} WHERE {}", AllTbl, stat));
    if (!Qry.Eof()) R.From = std::max(ImportNum(Qry, 0), ImportNum(Qry, 1));
    if (R.From == 0) return;
    // a dip's row starts before its event and ends with it; a row of a single event starts with it
    Qry.Open(fmt::format("SELECT TSUTC,EVSYM FROM {} WHERE {} {} (STOPTSUTC={} OR (STOPTSUTC=0 {} TSUTC={}))", AllTbl,
                         stat, SQLSyntax->OpAnd(), R.From, SQLSyntax->OpAnd(), R.From));
    for (; !Qry.Eof(); Qry.Next()) R.Have.insert({ImportNum(Qry, 0), Qry.FieldAsString(1)});
}

// The class's own ranges of RecIDs by the marks: [first, end) each, the newest last.
std::vector<std::pair<uint32_t, uint32_t>> OwnRecCRanges(const TRecCResume& R, uint32_t TopRecID)
{
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (auto at = R.Owners.begin(); at != R.Owners.end(); ++at) {
        if (at->second != R.Cls) continue;
        const auto next = std::next(at);
        const uint32_t end = next == R.Owners.end() ? std::max(TopRecID + 1, at->first) : next->first;
        if (end > at->first) r.emplace_back(at->first, end);
    }
    return r;
}

// The class's newest harmonic record by the marks (0: none), the range of RecIDs it lies in, and its
// UTC stamp.
uint32_t NewestOwnRecC(TSQLQuery& Qry, const std::string& RecCTbl, uint32_t TopRecID, const TRecCResume& R,
                       std::pair<uint32_t, uint32_t>& In, int64_t& Stamp)
{
    const auto ranges = OwnRecCRanges(R, TopRecID);
    uint32_t newest = 0;
    Stamp = 0;
    for (auto at = ranges.rbegin(); at != ranges.rend() && newest == 0; ++at) {
        Qry.Open(fmt::format("SELECT MAX(RecID) FROM {} WHERE RecID>={} {} RecID<{}", RecCTbl, at->first, SQLSyntax->OpAnd(), at->second));
        if (!Qry.Eof()) newest = static_cast<uint32_t>(ImportNum(Qry, 0));
        In = *at;
    }
    if (newest == 0) return 0;
    Qry.Open(fmt::format("SELECT MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, newest));
    if (!Qry.Eof()) Stamp = ImportNum(Qry, 0);
    return newest;
}

// What the class may still owe of its harmonic rows in RecCTbl, the station's harmonic table that
// its other interval classes share. Which rows are the class's the marks of the imports tell
// (Owners, ranges of RecIDs): stored records are looked at from the stamp of the class's newest
// harmonic row on, and the rows of its newest range from that stamp on are read for the
// comparison with the file (a class's records are numbered in the order of their stamps: rows
// made again for stored records come before the newer ones of the same import). Each look-up is a step in the RecID index, however many rows the
// station's tables hold; a class without harmonic rows reads none.
void LoadRecCResume(TSQLQuery& Qry, const std::string& RecCTbl, uint32_t TopRecID, TRecCResume& R)
{
    std::pair<uint32_t, uint32_t> in{0, 0};
    if (NewestOwnRecC(Qry, RecCTbl, TopRecID, R, in, R.From) == 0) return;
    std::string cols = "ID,RecID,TSUTC," + GetStdFldNam(flMGID) + "," + GetStdFldNam(flEvID);
    for (size_t o = 0; o < CHrmOrders; ++o) cols += fmt::format(",h{}", o + 2);
    const std::string andOp = SQLSyntax->OpAnd();
    Qry.Open(fmt::format("SELECT {} FROM {} WHERE RecID>={} {} RecID<{} {} TSUTC>={}", cols, RecCTbl, in.first, andOp, in.second,
                         andOp, R.From));
    for (; !Qry.Eof(); Qry.Next()) {
        TStoredRecCRow row;
        row.ID = static_cast<uint32_t>(ImportNum(Qry, 0));
        row.RecID = static_cast<uint32_t>(ImportNum(Qry, 1));
        row.Row = Trim(Qry.FieldAsString(3));
        row.Ev = Trim(Qry.FieldAsString(4));
        for (size_t o = 0; o < CHrmOrders; ++o) {
            const std::string v = Trim(Qry.FieldAsString(static_cast<int32_t>(5 + o)));
            row.H[o] = RecCStoredFloat(v);
        }
        R.Stored[ImportNum(Qry, 2)].push_back(std::move(row));
    }
}

// The harmonic table's index on RecID, which tables of earlier versions lack: made once.
void EnsureRecCRecIDIndex(TSQLQuery& Qry, const std::string& RecCTbl)
{
    std::string sql;
    if (SQLSyntax->IsMySQL())
        sql = "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
              SQLSyntax->QuotedStr(RecCTbl) + " AND UPPER(COLUMN_NAME)='RECID' AND SEQ_IN_INDEX=1";
    else if (SQLSyntax->IsPostgre())
        sql = "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND tablename=" +
              SQLSyntax->QuotedStr(LowerCaseAZ(RecCTbl)) + " AND indexdef ILIKE '%(recid)%'";
    else
        return;
    Qry.Open(sql);
    if (!Qry.Eof() && ImportNum(Qry, 0) > 0) return;
    WriteLogFile(fmt::format("Nova import: table {} gets an index on RecID", RecCTbl));
    RunStatements(Qry, SQLSyntax->GetCrtIdxFldSet(RecCTbl, {flRecID}));
}

// Which class wrote which rows of the station's harmonic table, for rows that no mark (or no mark
// that holds) names: told by the stamps the station's interval tables hold. A class's records
// come in the order of their stamps, each import's in a run of RecIDs; a record at a stamp that
// two classes have goes to the run it continues, unless that run cannot go on and the other's can
// (the next record is newer, at a stamp only the other class has).
std::map<uint32_t, TDataClass> RecCOwnersFromTables(TSQLQuery& Qry, const TNovaImport& Imp, const std::string& RecCTbl,
                                                    std::map<uint32_t, int64_t>& Stamps)
{
    std::vector<std::pair<TDataClass, std::unordered_set<int64_t>>> classes;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const auto cls = static_cast<TDataClass>(c);
        if (!CMvContClsSet.Contains(cls)) continue;
        const std::string t = NovaTblName(Imp.StatID, cls, Imp.Hdl);
        if (t.empty() || SQLSyntax->GetTblIdxOf(t) < 0) continue;
        std::unordered_set<int64_t> stamps;
        Qry.Open(fmt::format("SELECT DISTINCT r.TSUTC FROM {} r WHERE EXISTS (SELECT 1 FROM {} c WHERE c.TSUTC=r.TSUTC)", RecCTbl, t));
        for (; !Qry.Eof(); Qry.Next()) stamps.insert(ImportNum(Qry, 0));
        classes.emplace_back(cls, std::move(stamps));
    }
    std::vector<std::pair<uint32_t, int64_t>> recs;
    Qry.Open(fmt::format("SELECT RecID,MIN(TSUTC) FROM {} GROUP BY RecID ORDER BY RecID", RecCTbl));
    for (; !Qry.Eof(); Qry.Next()) recs.emplace_back(static_cast<uint32_t>(ImportNum(Qry, 0)), ImportNum(Qry, 1));
    auto has = [&](size_t k, int64_t ts) { return classes[k].second.count(ts) > 0; };
    std::map<uint32_t, TDataClass> marks;
    std::vector<int64_t> last(classes.size(), std::numeric_limits<int64_t>::min());
    size_t cur = classes.size();  // none yet
    for (size_t i = 0; i < recs.size(); ++i) {
        const int64_t ts = recs[i].second;
        auto goesOn = [&](size_t k) { return k < classes.size() && has(k, ts) && ts > last[k]; };
        size_t pick = classes.size();
        if (goesOn(cur)) {
            pick = cur;
            // the run ends here when the next record is at a stamp only another class has
            const int64_t next = i + 1 < recs.size() ? recs[i + 1].second : ts;
            if (next > ts && !has(cur, next))
                for (size_t k = 0; k < classes.size(); ++k)
                    if (k != cur && goesOn(k) && has(k, next)) pick = k;
        } else {
            for (size_t k = 0; k < classes.size() && pick == classes.size(); ++k)
                if (goesOn(k)) pick = k;
            for (size_t k = 0; k < classes.size() && pick == classes.size(); ++k)
                if (has(k, ts)) pick = k;
        }
        // rows at a stamp no class has: the run they stand in
        if (pick == classes.size()) pick = cur;
        if (pick == classes.size()) continue;
        if (pick != cur || marks.empty()) {
            const size_t at = marks.empty() ? 0 : i;
            marks[recs[at].first] = classes[pick].first;
            Stamps[recs[at].first] = recs[at].second;
        }
        cur = pick;
        last[cur] = std::max(last[cur], ts);
    }
    return marks;
}

}  // namespace

// The marks' table of an earlier version has no stamps: it gets the column (0: not known yet).
void EnsureRecCOwnerStamps(TSQLQuery& Qry, const std::string& OwnTbl)
{
    std::string sql;
    if (SQLSyntax->IsMySQL())
        sql = "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
              SQLSyntax->QuotedStr(OwnTbl) + " AND UPPER(COLUMN_NAME)='TS'";
    else if (SQLSyntax->IsPostgre())
        sql = "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema=current_schema() AND table_name=" +
              SQLSyntax->QuotedStr(LowerCaseAZ(OwnTbl)) + " AND column_name='ts'";
    else
        return;
    Qry.Open(sql);
    if (!Qry.Eof() && ImportNum(Qry, 0) > 0) return;
    Qry.ExecSQL("ALTER TABLE " + OwnTbl + " ADD " + NovaColumn(vtInt64, "TS").substr(1) + " DEFAULT 0");
}

// A mark's stamp is its first record's (the stamp at its RecID), taken once the record is there:
// RecIDs renumbered move other records under the mark, and the stamp no longer matches.
void StampRecCOwner(TSQLQuery& Qry, const std::string& RecCTbl, const std::string& OwnTbl, uint32_t ID)
{
    Qry.Open(fmt::format("SELECT MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, ID));
    const int64_t ts = Qry.Eof() ? 0 : ImportNum(Qry, 0);
    if (ts != 0) Qry.ExecSQL(fmt::format("UPDATE {} SET TS={} WHERE ID={} {} TS=0", OwnTbl, ts, ID, SQLSyntax->OpAnd()));
}

namespace {

// What in the harmonic rows the resume of class Cls reads by the marks contradicts them: the rows
// at the stamps of the class's stored records from its newest harmonic record on (all of them
// when the marks give it none), each record's class by the marks. Two records of one class at
// one stamp, or a record of a class that has no row at its stamp, say the marks are wrong (a mark
// deleted, a rebuild of them stopped midway, RecIDs renumbered). Empty when nothing does.
std::string RecCOwnersContradicted(TSQLQuery& Qry, const TNovaImport& Imp, const std::string& RecCTbl, uint32_t TopRecID,
                                   const std::map<uint32_t, TDataClass>& Marks, TDataClass Cls)
{
    const std::string clsTbl = NovaTblName(Imp.StatID, Cls, Imp.Hdl);
    if (clsTbl.empty() || SQLSyntax->GetTblIdxOf(clsTbl) < 0) return {};
    TRecCResume r;
    r.Owners = Marks;
    r.Cls = Cls;
    std::pair<uint32_t, uint32_t> in{0, 0};
    int64_t from = 0;
    NewestOwnRecC(Qry, RecCTbl, TopRecID, r, in, from);
    std::vector<int64_t> stamps;
    Qry.Open(fmt::format("SELECT TSUTC FROM {} WHERE TSUTC>={}", clsTbl, from));
    for (; !Qry.Eof(); Qry.Next()) stamps.push_back(ImportNum(Qry, 0));
    // the records at those stamps, a few hundred stamps a look-up in the stamp index
    constexpr size_t CChunk = 500;
    auto inList = [&](const std::vector<int64_t>& v, size_t at) {
        std::string l;
        for (size_t k = at; k < std::min(v.size(), at + CChunk); ++k) l += (l.empty() ? "" : ",") + std::to_string(v[k]);
        return l;
    };
    std::map<int64_t, std::map<TDataClass, uint32_t>> held;  // stamp: class by the marks, its records there
    for (size_t at = 0; at < stamps.size(); at += CChunk) {
        Qry.Open(fmt::format("SELECT DISTINCT RecID,TSUTC FROM {} WHERE TSUTC IN ({})", RecCTbl, inList(stamps, at)));
        for (; !Qry.Eof(); Qry.Next()) {
            const auto m = Marks.upper_bound(static_cast<uint32_t>(ImportNum(Qry, 0)));
            if (m == Marks.begin()) return fmt::format("rows before the first mark (RecID {})", Marks.begin()->first);
            const TDataClass owner = std::prev(m)->second;
            if (++held[ImportNum(Qry, 1)][owner] > 1)
                return fmt::format("two records marked as class {} at one stamp ({})", EnumName(owner), ImportNum(Qry, 1));
        }
    }
    // a record marked as another class's at a stamp that class has no row at
    std::map<TDataClass, std::vector<int64_t>> other;
    for (const auto& [ts, owners] : held)
        for (const auto& [owner, n] : owners)
            if (owner != Cls) other[owner].push_back(ts);
    for (const auto& [owner, ts] : other) {
        const std::string t = NovaTblName(Imp.StatID, owner, Imp.Hdl);
        std::vector<int64_t> have;
        if (!t.empty() && SQLSyntax->GetTblIdxOf(t) >= 0)
            for (size_t at = 0; at < ts.size(); at += CChunk) {
                Qry.Open(fmt::format("SELECT TSUTC FROM {} WHERE TSUTC IN ({})", t, inList(ts, at)));
                for (; !Qry.Eof(); Qry.Next()) have.push_back(ImportNum(Qry, 0));
            }
        std::sort(have.begin(), have.end());
        for (const int64_t s : ts)
            if (!std::binary_search(have.begin(), have.end(), s))
                return fmt::format("a record marked as class {} at a stamp ({}) the class has no row at", EnumName(owner), s);
    }
    return {};
}

// Why the newest marks, which the resume reads by, do not hold (empty when they do): a mark with no
// record at its RecID before the newest, a record at a mark's RecID at another stamp than the
// mark's own, a mark naming a class with no row at its record's stamp. Stamps are taken for marks
// that lack them.
std::string NewestRecCOwnersWrong(TSQLQuery& Qry, const TNovaImport& Imp, const std::string& RecCTbl,
                                  const std::string& OwnTbl, const std::map<uint32_t, TDataClass>& Marks,
                                  std::map<uint32_t, int64_t>& Stamps)
{
    size_t looked = 0;
    for (auto at = Marks.rbegin(); at != Marks.rend() && looked < 8; ++at, ++looked) {
        Qry.Open(fmt::format("SELECT COUNT(*),MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, at->first));
        const std::string ts = Qry.Eof() || ImportNum(Qry, 0) == 0 ? std::string() : Trim(Qry.FieldAsString(1));
        if (ts.empty()) {
            // only the newest import may have written nothing
            if (at != Marks.rbegin()) return fmt::format("no record at the RecID {} of a mark", at->first);
            continue;
        }
        const int64_t own = Stamps[at->first];
        if (own != 0 && std::to_string(own) != ts)
            return fmt::format("the record at the RecID {} of a mark is not its own (stamp {}, the mark's {}): RecIDs renumbered",
                               at->first, ts, own);
        if (own == 0) StampRecCOwner(Qry, RecCTbl, OwnTbl, at->first);
        const std::string t = NovaTblName(Imp.StatID, at->second, Imp.Hdl);
        bool held = !t.empty() && SQLSyntax->GetTblIdxOf(t) >= 0;
        if (held) {
            Qry.Open(fmt::format("SELECT COUNT(*) FROM {} WHERE TSUTC={}", t, ts));
            held = !Qry.Eof() && ImportNum(Qry, 0) > 0;
        }
        if (!held)
            return fmt::format("the mark at RecID {} names class {}, which has no row at the record's stamp", at->first,
                               EnumName(at->second));
    }
    return {};
}

// The marks made again from the station's tables, replacing the stored ones whole: one statement
// for all marks where the server takes several rows in one; in a transaction where the table can
// roll back.
std::map<uint32_t, TDataClass> RebuildRecCOwners(TSQLQuery& Qry, const TNovaImport& Imp, const std::string& RecCTbl,
                                                 const std::string& OwnTbl, bool& HaveOwn, const std::string& Why)
{
    std::map<uint32_t, int64_t> stamps;
    const std::map<uint32_t, TDataClass> marks = RecCOwnersFromTables(Qry, Imp, RecCTbl, stamps);
    if (!HaveOwn) RunStatements(Qry, NovaRecCOwnerCreate(OwnTbl));
    HaveOwn = true;
    std::vector<std::string> rows;
    for (const auto& [id, cls] : marks) rows.push_back(fmt::format("({},{},{})", id, int(cls), stamps[id]));
    const bool multi = SQLSyntax->IsMySQL() || SQLSyntax->IsPostgre();
    InImportTransaction(Qry, [&] {
        Qry.ExecSQL("DELETE FROM " + OwnTbl);
        for (size_t at = 0; at < rows.size();) {
            std::string values;
            for (size_t k = 0; at < rows.size() && (k == 0 || multi); ++k, ++at) values += (k ? "," : "") + rows[at];
            Qry.ExecSQL(fmt::format("INSERT INTO {} (ID,Cls,TS) VALUES {}", OwnTbl, values));
        }
    });
    WriteLogFile(fmt::format("Nova import: harmonic rows of {} with {}: {} mark(s) made again from the station's tables",
                             RecCTbl, Why, marks.size()));
    return marks;
}

// The marks of the station's harmonic rows, checked against the rows: marks that leave rows
// before them (rows of an earlier version, a table of marks emptied), whose RecID holds a record
// at a stamp the marked class does not have or at another stamp than the mark's own (RecIDs
// renumbered), or that the rows the resume of class Cls reads contradict, are made again from the
// station's tables, and so is a first table of marks beside stored rows. The marks are replaced
// whole or not at all: a rebuild stopped midway leaves none, and the next import makes them again.
std::map<uint32_t, TDataClass> LoadRecCOwners(TSQLQuery& Qry, const TNovaImport& Imp, const std::string& RecCTbl,
                                              const std::string& OwnTbl, bool& HaveOwn, TDataClass Cls, uint32_t TopRecID)
{
    std::map<uint32_t, TDataClass> marks;
    std::map<uint32_t, int64_t> stamps;
    if (HaveOwn) {
        EnsureRecCOwnerStamps(Qry, OwnTbl);
        Qry.Open("SELECT ID,Cls,TS FROM " + OwnTbl);
        for (; !Qry.Eof(); Qry.Next()) {
            const auto id = static_cast<uint32_t>(ImportNum(Qry, 0));
            marks[id] = static_cast<TDataClass>(ImportNum(Qry, 1));
            stamps[id] = ImportNum(Qry, 2);
        }
    }
    // (a MIN of no rows may read as 0)
    Qry.Open(SQLSyntax->GetLimitCmd("RecID", RecCTbl, "", "ORDER BY RecID", 1));
    if (Qry.Eof()) return marks;
    const uint32_t lowRecID = static_cast<uint32_t>(ImportNum(Qry, 0));
    std::string why;
    if (marks.empty()) why = "no marks of their writers";
    else if (marks.begin()->first > lowRecID) why = fmt::format("rows before the first mark (RecID {})", marks.begin()->first);
    if (why.empty()) why = NewestRecCOwnersWrong(Qry, Imp, RecCTbl, OwnTbl, marks, stamps);
    if (why.empty()) why = RecCOwnersContradicted(Qry, Imp, RecCTbl, TopRecID, marks, Cls);
    if (why.empty()) return marks;
    return RebuildRecCOwners(Qry, Imp, RecCTbl, OwnTbl, HaveOwn, why);
}

}  // namespace

TImportTables ImportTablesOf(const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls)
{
    TImportTables t;
    t.Tbl = NovaTblName(Imp.StatID, Kind == nfEvents ? mv_Evt_1 : Cls, Imp.Hdl);
    t.RecCTbl = NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl);
    t.Have = SQLSyntax->GetTblIdxOf(t.Tbl) >= 0;
    t.HaveRecC = SQLSyntax->GetTblIdxOf(t.RecCTbl) >= 0;
    t.WithRecC = Kind == nfInterval && Imp.RecCChk;
    if (t.WithRecC) t.OwnTbl = NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl);
    t.HaveOwn = !t.OwnTbl.empty() && SQLSyntax->GetTblIdxOf(t.OwnTbl) >= 0;
    return t;
}

namespace {

// The station's rows of all events when it has no stored events (its event table made again):
// every row's key, which no row of the file may give again.
void LoadAllEvtKeys(TSQLQuery& Qry, const std::string& AllTbl, const std::string& StatID, TNovaResume& St)
{
    Qry.Open(fmt::format("SELECT TSUTC,EVSYM,STOPTSUTC FROM {} WHERE STAT={}", AllTbl,
                         SQLSyntax->QuotedStr(AllEvtStation(StatID))));
    for (; !Qry.Eof(); Qry.Next()) {
        St.AllEvt.Have.insert({ImportNum(Qry, 0), Trim(Qry.FieldAsString(1))});
        St.AllEvt.From = std::max({St.AllEvt.From, ImportNum(Qry, 0), ImportNum(Qry, 2)});
    }
    St.AllRedo = !St.AllEvt.Have.empty();
}

// The station's rows of all events at the given starts (sorted), a few hundred starts a look-up in
// the index of the table's key.
std::set<std::pair<int64_t, std::string>> AllEvtKeysAt(TSQLQuery& Qry, const std::string& AllTbl,
                                                       const std::string& StatID, const std::vector<int64_t>& Starts)
{
    constexpr size_t CChunk = 500;
    std::set<std::pair<int64_t, std::string>> r;
    const std::string stat = "STAT=" + SQLSyntax->QuotedStr(AllEvtStation(StatID));
    for (size_t at = 0; at < Starts.size(); at += CChunk) {
        std::string in;
        for (size_t k = at; k < std::min(Starts.size(), at + CChunk); ++k) in += (in.empty() ? "" : ",") + std::to_string(Starts[k]);
        Qry.Open(fmt::format("SELECT TSUTC,EVSYM FROM {} WHERE TSUTC IN ({}) {} {}", AllTbl, in, SQLSyntax->OpAnd(), stat));
        for (; !Qry.Eof(); Qry.Next()) r.insert({ImportNum(Qry, 0), LowerCaseAZ(Trim(Qry.FieldAsString(1)))});
    }
    return r;
}

// The newest stored event, and where the station's rows of all events end.
void ReadWhereEventsEnd(TSQLQuery& Qry, const TNovaImport& Imp, const TImportTables& T, TNovaResume& St)
{
    const std::string allTbl(CMvSysTblName[tyAllEvt]);
    const bool haveAll = SQLSyntax->GetTblIdxOf(allTbl) >= 0;
    if (haveAll)
        St.AllEvt.StoredAt = [&Qry, allTbl, stat = Imp.StatID](const std::vector<int64_t>& starts) {
            return AllEvtKeysAt(Qry, allTbl, stat, starts);
        };
    if (!T.Have) {
        if (haveAll) LoadAllEvtKeys(Qry, allTbl, Imp.StatID, St);
        return;
    }
    Qry.Open(SQLSyntax->GetMaxValCmd("TSUTC,EvSym", T.Tbl, "ID", ""));
    if (Qry.Eof()) {
        if (haveAll) LoadAllEvtKeys(Qry, allTbl, Imp.StatID, St);
        return;
    }
    St.EvtLast.TSUTC = ImportNum(Qry, 0);
    St.EvtSym = Qry.FieldAsString(1);
    Qry.Open(fmt::format("SELECT EvSym FROM {} WHERE TSUTC={}", T.Tbl, St.EvtLast.TSUTC));
    for (; !Qry.Eof(); Qry.Next()) St.EvtSymsAtLast.push_back(Trim(Qry.FieldAsString(0)));
    St.AllRedo = haveAll;
    if (St.AllRedo) LoadAllEvtResume(Qry, allTbl, Imp.StatID, St.AllEvt);
}

// The newest row, stamp and recording of a record table.
void ReadWhereRecordsEnd(TSQLQuery& Qry, TNovaFileKind Kind, const std::string& Tbl, TNovaResume& St)
{
    Qry.Open(fmt::format("SELECT MAX(ID),MAX(TSUTC){} FROM {}", Kind == nfOscillogram ? ",MAX(RecID)" : "", Tbl));
    if (!Qry.Eof()) {
        St.IdxHigh = static_cast<uint32_t>(ImportNum(Qry, 0));
        St.MvTSHigh.TSUTC = ImportNum(Qry, 1);
        if (Kind == nfOscillogram) St.RecID = static_cast<int32_t>(ImportNum(Qry, 2));
    }
    if (Kind != nfOscillogram || St.RecID <= 0) return;
    // the recordings that have a sample at the first one's stamp, the one that starts there
    St.FindRec = [&Qry, Tbl](int64_t first) {
        TNovaResume::TStoredRec r;
        std::vector<int32_t> ids;
        Qry.Open(fmt::format("SELECT DISTINCT RecID FROM {} WHERE TSUTC={}", Tbl, first));
        for (; !Qry.Eof(); Qry.Next()) ids.push_back(static_cast<int32_t>(ImportNum(Qry, 0)));
        for (int32_t id : ids) {
            Qry.Open(fmt::format("SELECT MIN(TSUTC),COUNT(*),MIN(ID) FROM {} WHERE RecID={}", Tbl, id));
            if (Qry.Eof() || ImportNum(Qry, 0) != first) continue;
            r = {id, static_cast<uint32_t>(ImportNum(Qry, 1)), static_cast<uint32_t>(ImportNum(Qry, 2))};
            break;
        }
        return r;
    };
}

}  // namespace

void ReadWhereRowsEnd(TSQLQuery& Qry, const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls, TImportTables& T,
                      TNovaResume& St)
{
    if (Kind == nfEvents) ReadWhereEventsEnd(Qry, Imp, T, St);
    else if (T.Have) ReadWhereRecordsEnd(Qry, Kind, T.Tbl, St);
    if (T.HaveRecC && T.WithRecC) {
        EnsureRecCRecIDIndex(Qry, T.RecCTbl);
        // the numbering goes on behind every class's rows
        Qry.Open("SELECT MAX(ID),MAX(RecID) FROM " + T.RecCTbl);
        if (!Qry.Eof()) {
            St.RecC_ID = static_cast<uint32_t>(ImportNum(Qry, 0)) + 1;
            St.RecC_RecID = static_cast<uint32_t>(ImportNum(Qry, 1)) + 1;
        }
        St.RecC.TopID = St.RecC_ID - 1;
        St.RecC.Owners = LoadRecCOwners(Qry, Imp, T.RecCTbl, T.OwnTbl, T.HaveOwn, Cls, St.RecC_RecID - 1);
        St.RecC.Cls = Cls;
        if (T.Have) LoadRecCResume(Qry, T.RecCTbl, St.RecC_RecID - 1, St.RecC);
        St.RecCRedo = T.Have;
    } else {
        St.RecC_ID = St.RecC_RecID = 1;
        St.RecCRedo = T.Have && T.WithRecC;
    }
    St.RecC.Cls = Cls;
}

}  // namespace mv
