#include "FileReadOutImport.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "FileReadOutContext.h"
#include "FileReadOutEvtSQL.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecSQL.h"
#include "MvFormatSettings.h"
#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "SQLLoader.h"
#include "SQLRecords.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

namespace {

const std::vector<std::string> CEvtCols = {"ID",    "TIME",   "TSUTC",  "EvID",  "EvSym",  "EvVAL",
                                           "EvVAL1", "EvVal2", "EvDura", "EvPar", "Phases", "Status"};
const std::vector<std::string> CAllEvtCols = {"ID",   "TIME",   "TSUTC",  "STOPDT", "STOPTSUTC", "STAT",
                                              "VERS", "EVID",   "STOPEvID", "EVSYM", "UC",       "EvVAL",
                                              "EvVAL1", "TAGGED", "CAUSE", "CMT",   "RECAB",    "STATUS"};
constexpr int32_t CEvSymWidth = 20;  // the exceedance name: "UHN_l12_H50" is wider than the usual 10

std::string Col(TMvValTyp t, const std::string& name)
{
    const std::string pattern = SQLSyntax->GetCreateValTyp(t);
    return t == vtExtreme ? fmt::sprintf(pattern, name, name) : fmt::sprintf(pattern, name);
}

std::string Close(const std::string& tbl, const std::string& head, const std::string& cols)
{
    if (head.empty()) return {};
    const std::string idx = SQLSyntax->GetCrtIdxTimeUTC(tbl);
    return head + cols + ")" + SQLSyntax->MyISAMEngine(false) + ";" + idx;
}

int64_t Num(TSQLQuery& q, int32_t col)
{
    const std::string s = q.FieldAsString(col);
    int64_t v = 0;
    return TryStrToInt64(Trim(s), v) ? v : 0;
}

// A stored float as the database gives it (machine text with a point); NULL or no number is
// a missing value.
float StoredFloat(const std::string& v)
{
    std::string_view t = v;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    float f = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::numeric_limits<float>::quiet_NaN();
    return f;
}

std::string FilePath(const std::string& dir, const std::string& name)
{
    return (std::filesystem::path(dir.empty() ? "." : dir) / name).string();
}

void RunLoader(TDALoader& Bulk, const std::string& FN, const std::string& Mem)
{
    TMyUniLoader l;
    if (Mem.empty()) {
        l.FUniLoadFN = FN;
        Bulk.TableName = l.GetUniTblNam();
        Bulk.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromFile(d); };
    } else {
        std::istringstream in(Mem);
        for (std::string line; std::getline(in, line);) l.FRAMLst.Add(line);
        Bulk.TableName = l.ExtractTblNam(l.FRAMLst.Count() ? l.FRAMLst[0] : std::string());
        Bulk.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromList(d); };
    }
    if (Bulk.TableName.empty()) {
        if (l.FIsErr) throw ESQLError(l.GetErrMsg());
        return;
    }
    Bulk.Load();
    if (l.FIsErr) throw ESQLError(l.GetErrMsg());
}

// The data points of an interval file that got no column, named in the result and the log.
void NameNotStored(const std::vector<TTblStrc>& Data, const std::vector<std::string>& Dbl, int32_t MaxCols,
                   TNovaImportResult& Out)
{
    std::unordered_set<std::string> stored;
    for (const TSyncColumn& c : SyncDataColumns(Data, ms0, MaxCols)) stored.insert(c.Name);
    for (size_t i = 2; i < Data.size(); ++i)
        if (!stored.count(Data[i].Short))
            Out.NotStored.push_back(fmt::format("{} (ID 0x{:08X})", Data[i].Short, Data[i].SrcID));
    for (const std::string& d : Dbl) Out.NotStored.push_back(d + " (named twice)");
    if (Out.NotStored.empty()) return;
    std::string names;
    for (const std::string& n : Out.NotStored) names += (names.empty() ? "" : ", ") + n;
    Out.Res.Text = fmt::format("imported in part: {} data point(s) not stored: {}", Out.NotStored.size(), names);
    WriteLogFile(fmt::format("Nova import {}: {}", Out.Table, Out.Res.Text));
}

// A file that ends inside its records: the records it holds go in, and the result names the file.
void NameCut(const std::string& FN, const std::string& Why, TNovaImportResult& Out)
{
    if (Why.empty()) return;
    const std::string text = fmt::format("{}: file cut short ({}): its complete records imported", FN, Why);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

// A stamp of the texts on left-out records: UTC, to the millisecond (a record 5 ms after another
// is left out as the same one).
std::string LeftOutStamp(int64_t utc)
{
    static const TFormatSettings fixed = TFormatSettings::Invariant();
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", TMvTimeProgs::NovaTS_to_DateTime(utc), fixed);
}

void NameLeftOut(const std::string& FN, const TLeftOutSpan& Span, const std::string& Why, TNovaImportResult& Out,
                 const char* What = "record(s)")
{
    if (Span.Count == 0) return;
    const std::string text = fmt::format("{}: {} {} not imported (from {} to {} UTC): {}", FN, Span.Count, What,
                                         LeftOutStamp(Span.First), LeftOutStamp(Span.Last), Why);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

std::string OutOfRangeWhy(const TRecsLeftOut& L)
{
    const int64_t nano = CNanoPerSec;
    return fmt::format("time stamp outside the valid range from {} to {} UTC", LeftOutStamp(L.ValidMin.soc * nano),
                       LeftOutStamp(L.ValidMax.soc * nano));
}

// The records of an interval file left out, each cause named with how many, from when to when and
// why. Those older than the newest stored row are looked up by their stamps in the table's stamp
// index: a stored stamp is the record itself, stored before; one not stored lies among the stored
// rows (a file cut short, then a newer file, then the whole first one) or less than 10 ms after
// one of them (taken as that record).
void NameLeftOut(TSQLQuery& Qry, const std::string& Tbl, const std::string& FN, TNovaImportResult& Out)
{
    TRecsLeftOut& l = Out.LeftOut;
    std::vector<int64_t>& passed = l.Older;
    TLeftOutSpan close = l.By[lwSameAsNewest], lost;
    if (!passed.empty()) {
        std::sort(passed.begin(), passed.end());
        std::vector<int64_t> stored;
        Qry.Open(fmt::format("SELECT TSUTC FROM {} WHERE TSUTC>={} {} TSUTC<={}", Tbl, passed.front() - CSameRecordNs,
                             SQLSyntax->OpAnd(), passed.back()));
        for (; !Qry.Eof(); Qry.Next()) stored.push_back(Num(Qry, 0));
        std::sort(stored.begin(), stored.end());
        for (const int64_t ts : passed) {
            const auto at = std::lower_bound(stored.begin(), stored.end(), ts);
            if (at != stored.end() && *at == ts) continue;
            ++Out.PassedNotStored;
            if (at != stored.begin() && ts - *std::prev(at) < CSameRecordNs) close.Add(ts);
            else lost.Add(ts);
        }
    }
    NameLeftOut(FN, l.By[lwOutOfRange], OutOfRangeWhy(l), Out);
    NameLeftOut(FN, l.By[lwSetBack], "not newer than a record before them in the file (the device's clock went back or gave a stamp twice)", Out);
    NameLeftOut(FN, close, "less than 10 ms after a stored row, taken as that record", Out);
    NameLeftOut(FN, lost,
                fmt::format("older than the newest row stored before this import ({} UTC); only records newer than it "
                            "are imported",
                            LeftOutStamp(l.StoredHigh)),
                Out);
}

// The statement that opens a transaction of several statements; none where the first statement
// opens one (Oracle). COMMIT and ROLLBACK close it everywhere.
std::string TransStart()
{
    if (SQLSyntax->IsOracle()) return {};
    if (SQLSyntax->IsPostgre()) return "BEGIN";
    return SQLSyntax->IsMSSQL() ? "BEGIN TRANSACTION" : "START TRANSACTION";
}

// Where the station's rows of all events end: the newest event they hold and its rows there.
void LoadAllEvtResume(TSQLQuery& Qry, const std::string& AllTbl, const std::string& StatID, TAllEvtResume& R)
{
    const std::string stat = "STAT=" + SQLSyntax->QuotedStr(AllEvtStation(StatID));
    Qry.Open(fmt::format("SELECT MAX(TSUTC),MAX(STOPTSUTC) FROM {} WHERE {}", AllTbl, stat));
    if (!Qry.Eof()) R.From = std::max(Num(Qry, 0), Num(Qry, 1));
    if (R.From == 0) return;
    // a dip's row starts before its event and ends with it; a row of a single event starts with it
    Qry.Open(fmt::format("SELECT TSUTC,EVSYM FROM {} WHERE {} {} (STOPTSUTC={} OR (STOPTSUTC=0 {} TSUTC={}))", AllTbl,
                         stat, SQLSyntax->OpAnd(), R.From, SQLSyntax->OpAnd(), R.From));
    for (; !Qry.Eof(); Qry.Next()) R.Have.insert({Num(Qry, 0), Qry.FieldAsString(1)});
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
        if (!Qry.Eof()) newest = static_cast<uint32_t>(Num(Qry, 0));
        In = *at;
    }
    if (newest == 0) return 0;
    Qry.Open(fmt::format("SELECT MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, newest));
    if (!Qry.Eof()) Stamp = Num(Qry, 0);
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
        row.ID = static_cast<uint32_t>(Num(Qry, 0));
        row.RecID = static_cast<uint32_t>(Num(Qry, 1));
        row.Row = Trim(Qry.FieldAsString(3));
        row.Ev = Trim(Qry.FieldAsString(4));
        for (size_t o = 0; o < CHrmOrders; ++o) {
            const std::string v = Trim(Qry.FieldAsString(static_cast<int32_t>(5 + o)));
            row.H[o] = StoredFloat(v);
        }
        R.Stored[Num(Qry, 2)].push_back(std::move(row));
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
    if (!Qry.Eof() && Num(Qry, 0) > 0) return;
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
        for (; !Qry.Eof(); Qry.Next()) stamps.insert(Num(Qry, 0));
        classes.emplace_back(cls, std::move(stamps));
    }
    std::vector<std::pair<uint32_t, int64_t>> recs;
    Qry.Open(fmt::format("SELECT RecID,MIN(TSUTC) FROM {} GROUP BY RecID ORDER BY RecID", RecCTbl));
    for (; !Qry.Eof(); Qry.Next()) recs.emplace_back(static_cast<uint32_t>(Num(Qry, 0)), Num(Qry, 1));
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
    if (!Qry.Eof() && Num(Qry, 0) > 0) return;
    Qry.ExecSQL("ALTER TABLE " + OwnTbl + " ADD " + Col(vtInt64, "TS").substr(1) + " DEFAULT 0");
}

// A mark's stamp is its first record's (the stamp at its RecID), taken once the record is there:
// RecIDs renumbered move other records under the mark, and the stamp no longer matches.
void StampRecCOwner(TSQLQuery& Qry, const std::string& RecCTbl, const std::string& OwnTbl, uint32_t ID)
{
    Qry.Open(fmt::format("SELECT MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, ID));
    const int64_t ts = Qry.Eof() ? 0 : Num(Qry, 0);
    if (ts != 0) Qry.ExecSQL(fmt::format("UPDATE {} SET TS={} WHERE ID={} {} TS=0", OwnTbl, ts, ID, SQLSyntax->OpAnd()));
}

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
    for (; !Qry.Eof(); Qry.Next()) stamps.push_back(Num(Qry, 0));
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
            const auto m = Marks.upper_bound(static_cast<uint32_t>(Num(Qry, 0)));
            if (m == Marks.begin()) return fmt::format("rows before the first mark (RecID {})", Marks.begin()->first);
            const TDataClass owner = std::prev(m)->second;
            if (++held[Num(Qry, 1)][owner] > 1)
                return fmt::format("two records marked as class {} at one stamp ({})", EnumName(owner), Num(Qry, 1));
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
                for (; !Qry.Eof(); Qry.Next()) have.push_back(Num(Qry, 0));
            }
        std::sort(have.begin(), have.end());
        for (const int64_t s : ts)
            if (!std::binary_search(have.begin(), have.end(), s))
                return fmt::format("a record marked as class {} at a stamp ({}) the class has no row at", EnumName(owner), s);
    }
    return {};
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
            const auto id = static_cast<uint32_t>(Num(Qry, 0));
            marks[id] = static_cast<TDataClass>(Num(Qry, 1));
            stamps[id] = Num(Qry, 2);
        }
    }
    // (a MIN of no rows may read as 0)
    Qry.Open(SQLSyntax->GetLimitCmd("RecID", RecCTbl, "", "ORDER BY RecID", 1));
    if (Qry.Eof()) return marks;
    const uint32_t lowRecID = static_cast<uint32_t>(Num(Qry, 0));
    std::string why;
    if (marks.empty()) why = "no marks of their writers";
    else if (marks.begin()->first > lowRecID) why = fmt::format("rows before the first mark (RecID {})", marks.begin()->first);
    // the newest marks, which the resume reads by
    size_t looked = 0;
    for (auto at = marks.rbegin(); why.empty() && at != marks.rend() && looked < 8; ++at, ++looked) {
        Qry.Open(fmt::format("SELECT COUNT(*),MIN(TSUTC) FROM {} WHERE RecID={}", RecCTbl, at->first));
        const std::string ts = Qry.Eof() || Num(Qry, 0) == 0 ? std::string() : Trim(Qry.FieldAsString(1));
        if (ts.empty()) {
            // only the newest import may have written nothing
            if (at != marks.rbegin()) why = fmt::format("no record at the RecID {} of a mark", at->first);
            continue;
        }
        const int64_t own = stamps[at->first];
        if (own != 0 && std::to_string(own) != ts) {
            why = fmt::format("the record at the RecID {} of a mark is not its own (stamp {}, the mark's {}): RecIDs renumbered",
                              at->first, ts, own);
            break;
        }
        if (own == 0) StampRecCOwner(Qry, RecCTbl, OwnTbl, at->first);
        const std::string t = NovaTblName(Imp.StatID, at->second, Imp.Hdl);
        bool held = !t.empty() && SQLSyntax->GetTblIdxOf(t) >= 0;
        if (held) {
            Qry.Open(fmt::format("SELECT COUNT(*) FROM {} WHERE TSUTC={}", t, ts));
            held = !Qry.Eof() && Num(Qry, 0) > 0;
        }
        if (!held) why = fmt::format("the mark at RecID {} names class {}, which has no row at the record's stamp", at->first,
                                     EnumName(at->second));
    }
    if (why.empty()) why = RecCOwnersContradicted(Qry, Imp, RecCTbl, TopRecID, marks, Cls);
    if (why.empty()) return marks;
    stamps.clear();
    marks = RecCOwnersFromTables(Qry, Imp, RecCTbl, stamps);
    if (!HaveOwn) RunStatements(Qry, NovaRecCOwnerCreate(OwnTbl));
    HaveOwn = true;
    // one statement for all marks where the server takes several rows in one; in a transaction
    // where the table can roll back
    std::vector<std::string> rows;
    for (const auto& [id, cls] : marks) rows.push_back(fmt::format("({},{},{})", id, int(cls), stamps[id]));
    const bool multi = SQLSyntax->IsMySQL() || SQLSyntax->IsPostgre();
    const std::string begin = TransStart();
    if (!begin.empty()) Qry.ExecSQL(begin);
    try {
        Qry.ExecSQL("DELETE FROM " + OwnTbl);
        for (size_t at = 0; at < rows.size();) {
            std::string values;
            for (size_t k = 0; at < rows.size() && (k == 0 || multi); ++k, ++at) values += (k ? "," : "") + rows[at];
            Qry.ExecSQL(fmt::format("INSERT INTO {} (ID,Cls,TS) VALUES {}", OwnTbl, values));
        }
        Qry.ExecSQL("COMMIT");
    } catch (...) {
        try {
            Qry.ExecSQL("ROLLBACK");
        } catch (const std::exception&) {
            // the connection is gone, and with it the transaction
        }
        throw;
    }
    WriteLogFile(fmt::format("Nova import: harmonic rows of {} with {}: {} mark(s) made again from the station's tables",
                             RecCTbl, why, marks.size()));
    return marks;
}

// Another station whose rows of all events carry the same name as StatID's: that table keeps the
// first 20 letters of a station's name, so their rows and where they end cannot be told apart.
// Found by the stations' event tables; empty when there is none.
std::string AllEvtNameTwin(const std::string& StatID)
{
    const std::string own = LowerCaseAZ(StatID), key = AllEvtStation(StatID);
    const std::string head = std::string(CMvHWID[hwNova]), tail = "_" + GeneClsShortName(mv_Evt_1, hwNova) + "_";
    for (int32_t i = 0; i < SQLSyntax->FSQLTblLst.Count(); ++i) {
        const std::string t = LowerCaseAZ(SQLSyntax->FSQLTblLst[i]);
        const size_t at = t.rfind(LowerCaseAZ(tail));
        if (!StartsTextAZ(t, head) || at == std::string::npos || at <= head.size() || t.size() != at + tail.size() + 5)
            continue;
        const std::string other = t.substr(head.size(), at - head.size());
        if (other != own && AllEvtStation(other) == key) return other;
    }
    return {};
}

// What CHECK TABLE or REPAIR TABLE said of a table: empty when it ends well, else the server's
// words. A check's warning counts ("not closed properly": the table's state is not known); a
// repair's warnings only say what it mended ("Number of rows changed").
std::string TableVerdict(TSQLQuery& Qry, const std::string& Stmt, bool Repair)
{
    Qry.Open(Stmt);
    std::string bad, said;
    bool ok = false;
    for (; !Qry.Eof(); Qry.Next()) {
        const std::string type = Trim(Qry.FieldAsString(2)), text = Trim(Qry.FieldAsString(3));
        const bool status = SameTextAZ(type, "status");
        const bool good = status && (SameTextAZ(text, "OK") || SameTextAZ(text, "Table is already up to date"));
        ok = ok || good;
        // a table near the size it may grow to is sound (the load that fills it says so itself)
        const bool nearFull = SameTextAZ(type, "warning") && LowerCaseAZ(text).find("almost full") != std::string::npos;
        if (good || nearFull || SameTextAZ(type, "note") || SameTextAZ(type, "info")) continue;
        said += (said.empty() ? "" : "; ") + type + ": " + text;
        if (!Repair || status || SameTextAZ(type, "error")) bad = said;
    }
    if (!ok && bad.empty()) return said.empty() ? std::string("no answer") : said;
    return bad;
}

// A MariaDB server killed in the middle of writing leaves MyISAM tables whose index may not hold
// what their rows hold (the index blocks were still in the server's memory): a resume point read
// through such an index lies, and the rows behind it would be written twice. Before anything is
// read, each MyISAM table of the import that was not closed properly is checked, and repaired
// (its index made again from its rows) where the check finds fault; a table the repair cannot
// mend stops the import with the table's name and what to run. True when a table was repaired.
// The server gives a table not closed properly a quick look of its own when it first opens it,
// for whichever connection, and takes it as closed from then on; that look reads no rows and
// passes a table whose index lacks rows of its data file. Such a table (checked since the server
// started, and not written since) is checked in full, once for each start of the server in this
// process (a check that passes leaves it looking the same).
bool RecoveredTableChecked(const std::string& Key, int64_t ServerStart, bool Mark)
{
    static std::mutex lock;
    static std::map<std::string, int64_t> checked;
    std::lock_guard<std::mutex> g(lock);
    const auto at = checked.find(Key);
    // the start is worked out from the server's uptime: it may move by a second
    const bool known = at != checked.end() && std::llabs(at->second - ServerStart) <= 2;
    if (Mark) checked[Key] = ServerStart;
    return known;
}

bool RepairCrashedTables(TSQLQuery& Qry, const std::vector<std::string>& Tbls)
{
    if (!SQLSyntax->IsMySQL() || Tbls.empty()) return false;
    std::string names;
    for (const std::string& t : Tbls) names += (names.empty() ? "" : ",") + SQLSyntax->QuotedStr(t);
    Qry.Open("SELECT TABLE_NAME,CHECK_TIME IS NOT NULL AND CHECK_TIME>=s.T AND (UPDATE_TIME IS NULL OR "
             "UPDATE_TIME<=CHECK_TIME),UNIX_TIMESTAMP(s.T),CONCAT(@@hostname,':',@@port,'/',DATABASE(),'.') "
             "FROM information_schema.TABLES,(SELECT NOW()-INTERVAL VARIABLE_VALUE SECOND T FROM "
             "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='UPTIME') s WHERE TABLE_SCHEMA=DATABASE() AND "
             "UPPER(ENGINE)='MYISAM' AND TABLE_NAME IN (" + names + ")");
    struct TLooked {
        std::string Name, Key;
        bool Full;
        int64_t Start;
    };
    std::vector<TLooked> myisam;
    for (; !Qry.Eof(); Qry.Next()) {
        TLooked t{Trim(Qry.FieldAsString(0)), Qry.FieldAsString(3) + Trim(Qry.FieldAsString(0)),
                  Trim(Qry.FieldAsString(1)) == "1", Num(Qry, 2)};
        t.Full = t.Full && !RecoveredTableChecked(t.Key, t.Start, false);
        myisam.push_back(std::move(t));
    }
    bool repaired = false;
    for (const TLooked& l : myisam) {
        const std::string& t = l.Name;
        const std::string fault = TableVerdict(Qry, "CHECK TABLE " + t + (l.Full ? " MEDIUM" : " FAST"), false);
        if (l.Full && fault.empty()) RecoveredTableChecked(l.Key, l.Start, true);
        if (fault.empty()) continue;
        WriteLogFile(fmt::format("Nova import: table {} not sound after a stop of the server ({}): REPAIR TABLE", t, fault));
        const std::string left = TableVerdict(Qry, "REPAIR TABLE " + t, true);
        repaired = true;
        if (left.empty() && TableVerdict(Qry, "CHECK TABLE " + t, false).empty()) {
            RecoveredTableChecked(l.Key, l.Start, true);
            continue;
        }
        throw ESQLError(fmt::format("table {} is damaged ({}) and REPAIR TABLE did not mend it ({}): run \"REPAIR TABLE {} "
                                    "EXTENDED\" on the server before the next import",
                                    t, fault, left.empty() ? "the check after it still fails" : left, t));
    }
    return repaired;
}


// A server's message on one line of the log.
std::string OneLine(std::string_view text)
{
    std::string r;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank && (r.empty() || r.back() == ' ')) continue;
        r += blank ? ' ' : c;
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// One import of a station at a time, on every connection: two imports that read where the
// station's rows end at once number their rows alike (the harmonic table is the station's, shared
// by all its classes). The server's own named lock of the database and the station is held from
// before anything is read until the import ends; the server drops it with a connection that goes
// away. Only the same station of the same database waits: not the same station ID in another
// database of the server, nor another station.
// MariaDB/MySQL: GET_LOCK, whose names are the server's: the database's name and the station's
// (their SHA-256 digest where they are longer than the 64 characters MySQL takes). PostgreSQL: a
// session's advisory lock, which is the database's, keyed by 64 bits of the station's digest.
// Other servers have no lock here.
class TStationImportLock {
public:
    TStationImportLock(TSQLQuery& Qry, const std::string& StatID) : FQry(Qry), FStat(StatID) {}
    ~TStationImportLock()
    {
        if (!FHeld) return;
        try {
            FQry.Open(FFree);
        } catch (const std::exception& e) {
            // a connection that is gone took the lock with it
            // (a driver may give no text once its connection is lost: the import's own error tells)
            const std::string why = OneLine(e.what()), lost = OneLine(FLost);
            std::string cause = why.empty() ? lost : why;
            if (cause.empty()) cause = "the server gave no reason";
            if (!why.empty() && !lost.empty() && lost != why) cause += "; the import ended on: " + lost;
            WriteLogFile(fmt::format("Nova import: lock of {} not given back ({})", What(), cause));
        }
    }
    TStationImportLock(const TStationImportLock&) = delete;
    TStationImportLock& operator=(const TStationImportLock&) = delete;

    // Takes the lock, waiting up to WaitMs while another connection holds it; false when it
    // still does then. Errors of the server raise ESQLError.
    bool Take(int32_t WaitMs)
    {
        if (!Prepare()) return true;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(std::max(WaitMs, 0));
        for (bool told = false;; told = true) {
            FQry.Open(FTake);
            const std::string got = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
            if (got.empty() || SameTextAZ(got, "NULL")) throw ESQLError("the server gave no answer to " + FTake);
            FHeld = got == "1" || SameTextAZ(got, "t") || SameTextAZ(got, "true");
            const auto now = std::chrono::steady_clock::now();
            const double waited = std::chrono::duration<double>(now - start).count();
            if (FHeld) {
                if (told) WriteLogFile(fmt::format("Nova import: {}: the other import ended after {:.1f} s", What(), waited));
                return true;
            }
            if (now >= end) return false;
            if (!told)
                WriteLogFile(fmt::format("Nova import: {} is being imported on another connection: waiting up to {} s",
                                         What(), (WaitMs + 999) / 1000));
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), end - now));
        }
    }
    // "station >X< of database >D<"
    std::string What() const { return fmt::format("station >{}< of database >{}<", FStat, FDb); }
    // What ended the import while the lock was held, for the log when the lock cannot be given back.
    void Lost(const std::string& Why) { FLost = Why; }

private:
    // The lock's statements for the station in the connection's database; false without a lock.
    bool Prepare()
    {
        const bool maria = SQLSyntax->IsMySQL();
        if (!maria && !SQLSyntax->IsPostgre()) return false;
        FQry.Open(maria ? "SELECT DATABASE()" : "SELECT current_database()");
        FDb = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
        const std::string key = LowerCaseAZ(FStat);
        if (maria) {
            std::string name = "mvimport." + FDb + "." + key;
            if (name.size() > 64) name = "mvimport." + SQLDigestHex(FDb + "\n" + key).substr(0, 55);
            FTake = "SELECT GET_LOCK(" + SQLSyntax->QuotedStr(name) + ",0)";
            FFree = "SELECT RELEASE_LOCK(" + SQLSyntax->QuotedStr(name) + ")";
        } else {
            const uint64_t bits = std::stoull(SQLDigestHex("mvimport\n" + key).substr(0, 16), nullptr, 16);
            const std::string arg = std::to_string(static_cast<int64_t>(bits));
            FTake = "SELECT pg_try_advisory_lock(" + arg + ")";
            FFree = "SELECT pg_advisory_unlock(" + arg + ")";
        }
        return true;
    }
    TSQLQuery& FQry;
    std::string FStat, FDb, FTake, FFree, FLost;
    bool FHeld = false;
};

}  // namespace

std::string NovaTblName(const std::string& StatID, TDataClass Cls, uint32_t Hdl, TmsModul Modul)
{
    const std::string prefix = Modul == ms0 ? std::string(CMvHWID[hwNova]) : fmt::format("v{}", int(Modul));
    const std::string name =
        LowerCaseAZ(fmt::sprintf("%s%s_%s_%.5x", prefix, StatID, GeneClsShortName(Cls, hwNova), Hdl));
    return IsSQLIdent(StatID) && IsSQLIdent(name) ? name : std::string();
}

std::string NovaRecCOwnerTbl(const std::string& StatID, uint32_t Hdl)
{
    // as long as the harmonic table's name, and of no class: table lists pass it by
    const std::string name = LowerCaseAZ(fmt::sprintf("%s%s_rcid_%.5x", CMvHWID[hwNova], StatID, Hdl));
    return IsSQLIdent(StatID) && IsSQLIdent(name) ? name : std::string();
}

std::string NovaRecCOwnerCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    const std::string head = SQLSyntax->GetCrtDefaultTable(Tbl);
    return head.empty() ? head : head + Col(vtInt32, "Cls") + Col(vtInt64, "TS") + " DEFAULT 0)" + SQLSyntax->MyISAMEngine(false);
}

std::string NovaSyncCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, TmsModul Modul,
                           int32_t MaxCols)
{
    if (!SQLSyntax) return {};
    std::string cols = SQLSyntax->GetCreateTimeUTC();
    for (const TSyncColumn& c : SyncDataColumns(DataLst, Modul, MaxCols)) {
        if (!IsSQLIdent(c.Name)) return {};
        cols += Col(c.Typ, c.Name);
    }
    return Close(Tbl, SQLSyntax->GetCrtDefaultTable(Tbl), cols);
}

std::string NovaRecCCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    std::string cols;
    for (int32_t i = 0; i < TSQLMySQL::GetRecCHeaderFlds(); ++i) {
        if (i != 4) {
            cols += SQLSyntax->GetCreateRecC(i);
            continue;
        }
        cols += ',';
        cols += GetStdFldNam(flEvID);
        cols += ' ';
        cols += SQLSyntax->GetVarCharType(CEvSymWidth);
    }
    cols += SQLSyntax->RTTIArrToCreate("h%d", vtFloat32, 2, 50, true);
    const std::string head = SQLSyntax->GetCrtDefaultTable(Tbl);
    // RecID too: the resume looks records up by it
    return head.empty() ? head : head + cols + ")" + SQLSyntax->MyISAMEngine(false) + ";" + SQLSyntax->GetCrtIdxTmRecC(Tbl);
}

std::string NovaRecABCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, bool RecB)
{
    if (!SQLSyntax) return {};
    std::string cols = SQLSyntax->GetCreateTimeUTCRecID();
    for (size_t k = RecB ? 1 : 0; k < DataLst.size(); ++k) {
        if (!IsSQLIdent(DataLst[k].Short)) return {};
        cols += Col(vtFloat32, DataLst[k].Short);
    }
    return Close(Tbl, SQLSyntax->GetCrtDefaultTable(Tbl), cols);
}

std::string NovaEvtCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    std::string cols;
    for (int32_t i = 0; i < 11; ++i) cols += SQLSyntax->GetCreateNovaEvt(i);
    return Close(Tbl, SQLSyntax->GetCrtAutoIncTable(Tbl), cols);
}

TNovaFileKind NovaFileKind(const std::string& FN, TDataClass& Cls, TReadResult* Res)
{
    const TRecSource src(FN);
    Cls = mv_Dum;
    if (RefuseUnopened(src, Res)) return nfUnknown;
    TReadResult res;
    if (!NovaFilClsKnown(FN)) {
        res.Fail(roNotThisKind, "the class word of its name names no class");
        PassResult(Res, std::move(res));
        return nfUnknown;
    }
    bool bin = false, trg = false;
    TDataClass named = mv_Dum;
    uint32_t sn = 0;
    tmStamp_t ts{};
    if (!SplitNovaFilNam(FN, bin, trg, named, sn, ts)) named = mv_Dum;
    srb_sysEnvHeader_t head;
    bool ok = false;
    uint32_t rate = 0;
    time_tz_t tz{};
    TReadResult recRes;
    TDataClass cls = mv_Dum;
    ReadSysEnvHeader(0, src, head, ok, rate, tz, cls, &recRes);
    if (ok && StartsTextAZ(GetText(head.usrData.usrTag), "BinIn")) {
        res.Fail(roNotThisKind, "binary-input file: no import of its own");
        PassResult(Res, std::move(res));
        return nfUnknown;
    }
    if (ok && cls != mv_Evt_1 && named != mv_Evt_1) {
        TNovaFileKind kind = nfUnknown;
        if (named != mv_Dum && named != cls)
            res.Fail(roNotThisKind, ClassMismatchText(cls, named));
        else if (cls == mv_RecA_1 || cls == mv_RecB_1)
            kind = nfOscillogram;
        else if (CMvContClsSet.Contains(cls))
            kind = nfInterval;
        else
            res.Fail(roNotThisKind, fmt::format("class {} is no record file of its own", EnumName(cls)));
        if (kind != nfUnknown) Cls = cls;
        PassResult(Res, std::move(res));
        return kind;
    }
    // event files carry their header behind the base frame, whatever class tag it names
    TReadResult evtRes;
    ReadSysEnvHeader(CEvtFileHeadPos, src, head, ok, rate, tz, cls, &evtRes);
    if (ok && named != mv_Dum && named != mv_Evt_1) res.Fail(roNotThisKind, ClassMismatchText(mv_Evt_1, named));
    else if (!ok) res = named == mv_Evt_1 || recRes.Ok() ? evtRes : recRes;
    if (!res.Ok()) {
        PassResult(Res, std::move(res));
        return nfUnknown;
    }
    Cls = mv_Evt_1;
    PassResult(Res, std::move(res));
    return nfEvents;
}

namespace {

// A file whose tables would get a name longer than the server takes (MariaDB refuses it,
// PostgreSQL cuts it) is refused before anything is made: the text names the table, the server's
// limit and the longest station ID with which every table of a station fits (the event and the
// 200 ms tables have the longest names). Empty when the names fit.
std::string NamesTooLong(const std::string& FN, const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls)
{
    const int32_t most = SQLSyntax->GetMaxIdentLen();
    if (most <= 0) return {};
    std::vector<std::string> names{NovaTblName(Imp.StatID, Kind == nfEvents ? mv_Evt_1 : Cls, Imp.Hdl)};
    if (Kind == nfInterval && Imp.RecCChk) {
        names.push_back(NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl));
        names.push_back(NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl));
    }
    std::string longest;
    for (const std::string& n : names)
        if (n.size() > longest.size()) longest = n;
    if (longest.size() <= static_cast<size_t>(most)) return {};
    // what a table's name adds to the station ID, for the longest name a station's tables have
    size_t fixed = NovaRecCOwnerTbl("x", Imp.Hdl).size() - 1;
    for (int32_t c = mv_s02_1; c <= mv_Evt_1; ++c)
        fixed = std::max(fixed, NovaTblName("x", static_cast<TDataClass>(c), Imp.Hdl).size() - 1);
    const std::string text = fmt::format(
        "{}: station ID >{}< ({} characters) refused: its table {} would have a name of {} characters, and the "
        "database server takes names of up to {} characters; every table of a station fits with a station ID of up to "
        "{} characters: give the station a shorter ID",
        FN, Imp.StatID, Imp.StatID.size(), longest, longest.size(), most, most - static_cast<int32_t>(fixed));
    return text;
}

}  // namespace

bool ConvertNovaFile(const std::string& FN, const TNovaImport& Imp, TNovaResume& State, TNovaImportResult& Out)
{
    Out = TNovaImportResult();
    TReadResult& res = Out.Res;
    if (!SQLSyntax) {
        res.Fail(roBad, "no SQL dialect chosen");
        return false;
    }
    if (NovaTblName(Imp.StatID, mv_10m_1, Imp.Hdl).empty()) {
        res.Fail(roBad, fmt::format("refused station ID >{}<: only letters, digits and _", Imp.StatID));
        return false;
    }
    TReadResult kindRes;
    Out.Kind = NovaFileKind(FN, Out.Cls, &kindRes);
    if (Out.Kind == nfUnknown) {
        // the reader's own reason, not a word for every refusal
        res.Fail(kindRes.Ok() ? roNotThisKind : kindRes.Outcome,
                 fmt::format("{}: {}", FN, kindRes.Ok() ? "no Nova record or event file" : kindRes.Text));
        return false;
    }
    if (const std::string tooLong = NamesTooLong(FN, Imp, Out.Kind, Out.Cls); !tooLong.empty()) {
        res.Fail(roBad, tooLong);
        WriteLogFile("Nova import: " + tooLong);
        return false;
    }
    Out.Table = NovaTblName(Imp.StatID, Out.Kind == nfEvents ? mv_Evt_1 : Out.Cls, Imp.Hdl);
    Out.TextFN = FilePath(Imp.WorkDir, Out.Table + ".sql");

    if (Out.Kind == nfEvents) {
        Out.AllFN = FilePath(Imp.WorkDir, Out.Table + "_all.sql");
        Out.Create = NovaEvtCreate(Out.Table);
        std::vector<TEvtStrc> evt;
        std::vector<std::string> err;
        bool valid = false;
        int32_t evtCnt = 0;
        ReadEventToFile(Imp.StatID, FN, Out.TextFN, Out.AllFN, Imp.GetNovaPtr, {}, evt, Imp.RecLst, err, Out.Table,
                        valid, State.MvCtx, State.TmSet, State.EvtLast, State.EvtSym, evtCnt, Out.AllRows,
                        Out.EvtReas, CAllEvtCols, CEvtCols, &res, State.AllRedo ? &State.AllEvt : nullptr,
                        Imp.EvtBatchSink ? &Imp.EvtBatchSink : nullptr, &Out.LeftOut);
        Out.Rows = evtCnt;
        NameLeftOut(FN, Out.LeftOut.By[lwOutOfRange], OutOfRangeWhy(Out.LeftOut), Out, "event(s)");
        NameLeftOut(FN, Out.LeftOut.By[lwSetBack], "earlier than an event before them in the file (the device's clock went back)",
                    Out, "event(s)");
        return res.Ok() || Out.Rows > 0;
    }

    TBytes stream;
    std::vector<TTblStrc> data;
    std::vector<TVecIdxStruct> vec;
    std::vector<std::string> dbl;
    int32_t recSize = 0;
    uint32_t rate = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    int64_t tsMin = 0, tsMax = 0;
    envMan_usrDat_t usr{};
    // An interval file's records are read a block at a time as they are converted: a year of them
    // read whole into fresh memory took a fifth of the import before its first row went out.
    const TRecSource src(FN);
    TRecPlace place;
    const bool interval = Out.Kind == nfInterval;
    const bool read = AnalyseRecData(src, Out.Cls, stream, data, vec, dbl, Imp.GetNovaPtr, recSize, rate, ctx, tz,
                                     tsMin, tsMax, usr, &res, interval ? &place : nullptr);
    // a record out of range leaves the others usable; the conversion skips it
    if (!read && (interval || stream.empty() || data.size() < 2)) return false;
    const std::string cutWhy = res.Outcome == roTruncated ? res.Text : std::string();
    res.Reset();
    srb_sysEnvHeader_t head;
    bool headOK = false;
    uint32_t r2 = 0;
    time_tz_t tz2{};
    TDataClass c2{};
    ReadSysEnvHeader(0, TRecSource(FN), head, headOK, r2, tz2, c2);
    Out.Config = SetContext(ctx, tz, usr, head.seh.serial);
    Out.ConfigTS = TMvTimeProgs::TSFromFile(ctx.starttime, tz);
    Out.MvCtx = ctx;
    Out.TmSet = tz;
    Out.UsrDat = usr;
    Out.HasConfig = true;

    if (Out.Kind == nfOscillogram) {
        const bool recB = Out.Cls == mv_RecB_1;
        Out.Create = NovaRecABCreate(Out.Table, data, recB);
        if (Out.Create.empty()) {
            res.Fail(roBad, "a data point's name is no column name");
            return false;
        }
        std::vector<std::string> flds = {"ID", "TIME", "TSUTC", "RecID"};
        for (size_t k = recB ? 1 : 0; k < data.size(); ++k) flds.push_back(data[k].Short);
        const TMvTimeStamp start = Out.ConfigTS;
        const size_t n = stream.size() / static_cast<size_t>(recSize);
        // A recording that starts no later than the newest stored sample was imported before;
        // one of which fewer samples are stored than the file holds (an import stopped midway on
        // a table that cannot roll back, a file cut short) goes in again whole in their place,
        // under its RecID: numbered from its lowest ID when it is the last, else behind the table.
        int32_t recID = State.RecID + 1;
        if (start.TSUTC <= State.MvTSHigh.TSUTC) {
            const int64_t first = RecABFirstStamp(stream, recSize, start, rate, recB);
            TNovaResume::TStoredRec stored;
            if (State.FindRec) stored = State.FindRec(first);
            else if (State.RecFirst == first) stored = {State.RecID, State.RecCount, State.RecLowID};
            const bool cut = stored.RecID > 0 && stored.Count > 0 && stored.Count < n && stored.LowID > 0;
            if (!cut) {
                Out.Skipped = static_cast<int32_t>(n);
                NameCut(FN, cutWhy, Out);
                return true;
            }
            recID = stored.RecID;
            Out.ReplaceRecID = recID;
            if (recID == State.RecID) State.IdxHigh = stored.LowID - 1;
        }
        TMvTimeStamp last = State.MvTSHigh;
        const int32_t bias = static_cast<int32_t>((start.TSLoc - start.TSUTC) / CNanoPerSec);
        Out.Rows = ReadRecABFile(Out.TextFN, stream, recSize, data, Out.Table, recID, start, bias, rate, recB, flds,
                                 State.IdxHigh, last, &res);
        if (Out.Rows > 0) {
            State.RecID = std::max(State.RecID, recID);
            if (last.TSUTC > State.MvTSHigh.TSUTC) State.MvTSHigh = last;
        }
        if (res.Ok()) NameCut(FN, cutWhy, Out);
        return res.Ok();
    }

    const int32_t maxCols = Imp.MaxCols > 0 ? Imp.MaxCols : SQLSyntax->GetMaxSQLColNum();
    Out.RecCTable = NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl);
    Out.RecCFN = FilePath(Imp.WorkDir, Out.RecCTable + ".sql");
    Out.Create = NovaSyncCreate(Out.Table, data, ms0, maxCols);
    if (Out.Create.empty()) {
        res.Fail(roBad, "a data point's name is no column name");
        return false;
    }
    std::vector<std::string> flds = {"ID", "TIME", "TSUTC"};
    for (const TSyncColumn& c : SyncDataColumns(data, ms0, maxCols)) {
        if (c.Typ == vtExtreme) flds.push_back("ts_" + c.Name);
        flds.push_back(c.Name);
    }
    std::vector<std::string> recCLst;
    bool dirMode = false;
    const std::vector<float> thn(std::begin(ctx.thn), std::end(ctx.thn));
    std::remove(Out.RecCFN.c_str());
    Out.Rows = ReadSyncDataFile(Out.TextFN, Out.RecCFN, true, src, place, recSize, data, Out.Table, Out.RecCTable, maxCols,
                                ms0, tz, static_cast<TLeiterSys>(ctx.netz), thn, flds, Imp.RecCChk, recCLst,
                                State.RecC_ID, State.RecC_RecID, State.IdxHigh, State.MvTSHigh, Out.Skipped, dirMode,
                                Out.DirStr, &res, Imp.RowSink ? &Imp.RowSink : nullptr,
                                State.RecCRedo ? &State.RecC : nullptr, Imp.BatchSink ? &Imp.BatchSink : nullptr,
                                &Out.LeftOut);
    Out.HrmRecords = static_cast<int32_t>(recCLst.size());
    if (!dirMode) Out.DirStr.clear();
    if (!res.Ok()) return false;
    NameNotStored(data, dbl, maxCols, Out);
    NameCut(FN, cutWhy, Out);
    return true;
}

void RunStatements(TSQLQuery& Qry, const std::string& Text)
{
    std::string rest = Text;
    while (!rest.empty()) {
        const std::string stmt = ExtractToChar(rest, ';');
        if (!Trim(stmt).empty()) Qry.ExecSQL(stmt);
    }
}

namespace {

// Statements end their last line with ";"; a row's lines never do.
void RunSQLLines(TSQLQuery& Qry, std::istream& in)
{
    std::string stmt;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        stmt += line;
        if (!line.empty() && line.back() == ';') {
            stmt.pop_back();
            if (!Trim(stmt).empty()) Qry.ExecSQL(stmt);
            stmt.clear();
        } else {
            stmt += '\n';
        }
    }
    if (!Trim(stmt).empty()) Qry.ExecSQL(stmt);
}

}  // namespace

void RunSQLText(TSQLQuery& Qry, const std::string& Text)
{
    std::istringstream in(Text);
    RunSQLLines(Qry, in);
}

void RunSQLFile(TSQLQuery& Qry, const std::string& FN)
{
    std::ifstream in(FN, std::ios::binary);
    if (!in) throw ESQLError("cannot read " + FN);
    RunSQLLines(Qry, in);
}

namespace {

// The station's tables an import of the kind reads and writes that exist (SQLSyntax's table list).
std::vector<std::string> ImportTables(const TNovaImport& Imp, TNovaFileKind kind, TDataClass cls)
{
    std::vector<std::string> r;
    auto add = [&](const std::string& t) {
        if (!t.empty() && SQLSyntax->GetTblIdxOf(t) >= 0) r.push_back(t);
    };
    add(NovaTblName(Imp.StatID, kind == nfEvents ? mv_Evt_1 : cls, Imp.Hdl));
    if (kind == nfInterval && Imp.RecCChk) {
        add(NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl));
        add(NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl));
    }
    if (kind == nfEvents) add(std::string(CMvSysTblName[tyAllEvt]));
    return r;
}

// ImportNovaFile with the station's lock held.
bool ImportNovaLocked(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                      TNovaFileKind kind, TDataClass cls, TNovaImportResult& Out)
{
    TNovaResume st;
    const std::string tbl = NovaTblName(Imp.StatID, kind == nfEvents ? mv_Evt_1 : cls, Imp.Hdl);
    const std::string recCTbl = NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl);
    // where the station's rows end
    SQLSyntax->GetTblNames(Qry);
    const bool have = SQLSyntax->GetTblIdxOf(tbl) >= 0;
    const bool haveRecC = SQLSyntax->GetTblIdxOf(recCTbl) >= 0;
    const bool withRecC = kind == nfInterval && Imp.RecCChk;
    const std::string ownTbl = withRecC ? NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl) : std::string();
    bool haveOwn = !ownTbl.empty() && SQLSyntax->GetTblIdxOf(ownTbl) >= 0;
    const std::string allTbl(CMvSysTblName[tyAllEvt]);
    RepairCrashedTables(Qry, ImportTables(Imp, kind, cls));
    if (kind == nfEvents) {
        if (const std::string twin = AllEvtNameTwin(Imp.StatID); !twin.empty()) {
            Out = TNovaImportResult();
            Out.Kind = kind;
            Out.Cls = mv_Evt_1;
            Out.Res.Fail(roBad, fmt::format("station >{}< refused: the table of all events names stations by their "
                                            "first 20 letters, and station >{}< is named the same there (\"{}\"); give "
                                            "one of them another station ID",
                                            Imp.StatID, twin, AllEvtStation(Imp.StatID)));
            WriteLogFile("Nova import: " + Out.Res.Text);
            return false;
        }
    }
    if (have && kind == nfEvents) {
        Qry.Open(SQLSyntax->GetMaxValCmd("TSUTC,EvSym", tbl, "ID", ""));
        if (!Qry.Eof()) {
            st.EvtLast.TSUTC = Num(Qry, 0);
            st.EvtSym = Qry.FieldAsString(1);
            st.AllRedo = SQLSyntax->GetTblIdxOf(allTbl) >= 0;
            if (st.AllRedo) LoadAllEvtResume(Qry, allTbl, Imp.StatID, st.AllEvt);
        }
    } else if (have) {
        Qry.Open(fmt::format("SELECT MAX(ID),MAX(TSUTC){} FROM {}", kind == nfOscillogram ? ",MAX(RecID)" : "", tbl));
        if (!Qry.Eof()) {
            st.IdxHigh = static_cast<uint32_t>(Num(Qry, 0));
            st.MvTSHigh.TSUTC = Num(Qry, 1);
            if (kind == nfOscillogram) st.RecID = static_cast<int32_t>(Num(Qry, 2));
        }
        if (kind == nfOscillogram && st.RecID > 0) {
            // the recordings that have a sample at the first one's stamp, the one that starts there
            st.FindRec = [&Qry, tbl](int64_t first) {
                TNovaResume::TStoredRec r;
                std::vector<int32_t> ids;
                Qry.Open(fmt::format("SELECT DISTINCT RecID FROM {} WHERE TSUTC={}", tbl, first));
                for (; !Qry.Eof(); Qry.Next()) ids.push_back(static_cast<int32_t>(Num(Qry, 0)));
                for (int32_t id : ids) {
                    Qry.Open(fmt::format("SELECT MIN(TSUTC),COUNT(*),MIN(ID) FROM {} WHERE RecID={}", tbl, id));
                    if (Qry.Eof() || Num(Qry, 0) != first) continue;
                    r = {id, static_cast<uint32_t>(Num(Qry, 1)), static_cast<uint32_t>(Num(Qry, 2))};
                    break;
                }
                return r;
            };
        }
    }
    if (haveRecC && withRecC) {
        EnsureRecCRecIDIndex(Qry, recCTbl);
        // the numbering goes on behind every class's rows
        Qry.Open("SELECT MAX(ID),MAX(RecID) FROM " + recCTbl);
        if (!Qry.Eof()) {
            st.RecC_ID = static_cast<uint32_t>(Num(Qry, 0)) + 1;
            st.RecC_RecID = static_cast<uint32_t>(Num(Qry, 1)) + 1;
        }
        st.RecC.TopID = st.RecC_ID - 1;
        st.RecC.Owners = LoadRecCOwners(Qry, Imp, recCTbl, ownTbl, haveOwn, cls, st.RecC_RecID - 1);
        st.RecC.Cls = cls;
        if (have) LoadRecCResume(Qry, recCTbl, st.RecC_RecID - 1, st.RecC);
        st.RecCRedo = have;
    } else {
        st.RecC_ID = st.RecC_RecID = 1;
        st.RecCRedo = have && withRecC;
    }
    st.RecC.Cls = cls;
    // the harmonic rows this import may give are marked as this class's before the first is written
    const uint32_t firstRecID = st.RecC_RecID;
    const bool ownLoaded = haveOwn && haveRecC;  // the marks were read, their table brought up to date
    auto markOwner = [&] {
        if (ownTbl.empty()) return;
        if (!haveOwn) RunStatements(Qry, NovaRecCOwnerCreate(ownTbl));
        else if (!ownLoaded) EnsureRecCOwnerStamps(Qry, ownTbl);
        // marks from here on are of imports that wrote nothing
        Qry.ExecSQL(fmt::format("DELETE FROM {} WHERE ID>={}", ownTbl, firstRecID));
        const auto below = st.RecC.Owners.lower_bound(firstRecID);
        if (below == st.RecC.Owners.begin() || std::prev(below)->second != cls)
            Qry.ExecSQL(fmt::format("INSERT INTO {} (ID,Cls) VALUES ({},{})", ownTbl, firstRecID, int(cls)));
    };

    const bool viaBulk = Bulk && FGlobal.UniLoad && kind != nfEvents;
    bool created = false;
    auto createTables = [&] {
        if (created) return;
        created = true;
        if (!have) RunStatements(Qry, Out.Create);
        if (!haveRecC && withRecC) RunStatements(Qry, NovaRecCCreate(recCTbl));
        markOwner();
    };
    // Statements: a batch of rows with the rows that belong to them in one transaction, so that a
    // stopped import leaves whole batches. The bulk loader: each table's load is whole or nothing
    // where the server rolls back, the harmonic rows after the rows. What stored rows still owe
    // (a table that cannot roll back, an import stopped between two loads) the next import makes
    // again from the file, from where the companion rows end.
    const std::string begin = TransStart();
    auto inTransaction = [&](const std::function<void()>& work) {
        if (!begin.empty()) Qry.ExecSQL(begin);
        try {
            work();
            Qry.ExecSQL("COMMIT");
        } catch (...) {
            try {
                Qry.ExecSQL("ROLLBACK");
            } catch (const std::exception&) {
                // the connection is gone, and with it the transaction
            }
            throw;
        }
    };
    // the stored rows of records cut short, and only theirs, before their complete sets
    auto replaceRecC = [&] {
        for (const auto& [utc, recID] : st.RecC.Replace)
            Qry.ExecSQL(fmt::format("DELETE FROM {} WHERE TSUTC={} {} RecID={}", recCTbl, utc, SQLSyntax->OpAnd(), recID));
    };
    int32_t batches = 0;
    auto runBatch = [&](const std::string& rows, const std::string& companion) {
        createTables();
        inTransaction([&] {
            if (batches++ == 0) replaceRecC();
            RunSQLText(Qry, rows);
            RunSQLText(Qry, companion);
        });
    };
    bool streamed = false;
    if (viaBulk && kind == nfInterval) {
        // The rows are loaded while they are converted: this thread converts, the loader reads
        // the rows on a thread of its own from a queue. The tables are made before the first rows
        // leave; a conversion that fails stops the load, which then leaves no rows.
        TChunkQueue queue(8);
        std::thread loader;
        std::exception_ptr loadError;
        TMyUniLoader reader;
        TNovaImport imp = Imp;
        imp.RowSink = [&](std::string&& piece) {
            if (!loader.joinable()) {
                createTables();
                loader = std::thread([&] {
                    try {
                        TChunkLines lines(queue);
                        std::string first;
                        if (!lines.Next(first)) return;
                        Bulk->TableName = reader.ExtractTblNam(first);
                        if (Bulk->TableName.empty()) throw ESQLError("the converted rows name no table");
                        Bulk->OnPutData = [&](TDALoader& d) {
                            reader.UniLoadPutFromLines(d, std::move(first), [&](std::string& l) {
                                // a conversion that gave up stops the load with an error
                                if (lines.Next(l)) return true;
                                if (queue.Cancelled()) throw ESQLError("conversion stopped");
                                return false;
                            });
                        };
                        struct TForget {
                            TDALoader& B;
                            ~TForget() { B.OnPutData = nullptr; }  // it reads this thread's locals
                        } forget{*Bulk};
                        Bulk->Load();
                        if (reader.FIsErr) throw ESQLError(reader.GetErrMsg());
                    } catch (...) {
                        loadError = std::current_exception();
                        queue.Cancel();
                    }
                });
            }
            if (!queue.Push(std::move(piece))) throw ESQLError("load stopped");
        };
        bool converted = false;
        try {
            converted = ConvertNovaFile(FN, imp, st, Out);
        } catch (...) {
            queue.Cancel();
            if (loader.joinable()) loader.join();
            if (loadError) std::rethrow_exception(loadError);
            throw;
        }
        if (converted) queue.Close();
        else queue.Cancel();
        // no rows, or few kept in memory: nothing went through the queue
        streamed = loader.joinable();
        if (streamed) loader.join();
        if (!converted) return false;
        if (loadError) std::rethrow_exception(loadError);
    } else {
        TNovaImport imp = Imp;
        if (!viaBulk) {
            imp.BatchSink = runBatch;
            imp.EvtBatchSink = runBatch;
        }
        if (!ConvertNovaFile(FN, imp, st, Out)) return false;
    }

    // the tables, then the rows
    createTables();
    const std::string replaceRec = fmt::format("DELETE FROM {} WHERE RecID={}", tbl, Out.ReplaceRecID);
    if (viaBulk) {
        if (Out.ReplaceRecID > 0 && Out.Rows > 0) Qry.ExecSQL(replaceRec);
        if (Out.Rows > 0 && !streamed) RunLoader(*Bulk, Out.TextFN, Out.DirStr);
        if (Out.HrmRecords > 0) {
            replaceRecC();
            RunLoader(*Bulk, Out.RecCFN, {});
        }
    } else if (kind == nfOscillogram && Out.Rows > 0) {
        // a recording in one transaction: one stopped midway would count as imported
        inTransaction([&] {
            if (Out.ReplaceRecID > 0) Qry.ExecSQL(replaceRec);
            RunSQLFile(Qry, Out.TextFN);
        });
    }

    // the new mark gets the stamp of its first record, by which a renumbering is seen
    if (withRecC && !ownTbl.empty() && Out.HrmRecords > 0) StampRecCOwner(Qry, recCTbl, ownTbl, firstRecID);
    if (kind == nfInterval) NameLeftOut(Qry, tbl, FN, Out);

    // the configuration the file was recorded under, when it is not the stored one
    if (Out.HasConfig) try {
        const std::string cfg(CMvSysTblName[tyConfig]);
        Qry.Open(SQLSyntax->GetLimitCmd("*", cfg, "WHERE " + SQLSyntax->GetEqualStr(flStat, StoredText(Imp.StatID, CConfigStatLen)),
                                        "ORDER BY " + GetStdFldNam(flTSUTC) + " DESC", 1));
        const bool first = Qry.Eof();
        bool same = false;
        if (!first) {
            TMvDBCtxRec stored;
            SQLSyntax->RTTISQLtoStruct(RTTIInfo<TMvDBCtxRec>(), &stored, Qry, {});
            same = CompareContext(Out.MvCtx, Out.TmSet, Out.UsrDat, stored, true);
        }
        if (!same) {
            Out.ConfigSQL = MakeContextStr(Imp.StatID, Imp.Firmware, FN, "", first, Out.Config, Out.ConfigTS);
            Qry.ExecSQL(Out.ConfigSQL);
        }
    } catch (const ESQLError& e) {
        // the rows are stored; a configuration the table cannot hold (texts beyond its character
        // set) is reported, and a later import of the station tries it again
        Out.Res.Fail(roBad, std::string("configuration row not stored: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace

bool ImportNovaFile(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                    TNovaImportResult& Out)
{
    TDataClass cls{};
    const TNovaFileKind kind = NovaFileKind(FN, cls);
    const std::string tbl = NovaTblName(Imp.StatID, kind == nfEvents ? mv_Evt_1 : cls, Imp.Hdl);
    // a file or station refused (names the server cannot hold too): before the lock and any table
    if (!SQLSyntax || kind == nfUnknown || tbl.empty() || !NamesTooLong(FN, Imp, kind, cls).empty()) {
        TNovaResume st;
        return ConvertNovaFile(FN, Imp, st, Out);
    }

    TStationImportLock lock(Qry, Imp.StatID);
    if (!lock.Take(Imp.LockWaitMs)) {
        Out = TNovaImportResult();
        Out.Kind = kind;
        Out.Cls = kind == nfEvents ? mv_Evt_1 : cls;
        Out.Res.Fail(roBad, fmt::format("{}: {} is still being imported on another connection after {} s: "
                                        "nothing imported, import the file again later",
                                        FN, lock.What(), (Imp.LockWaitMs + 999) / 1000));
        WriteLogFile("Nova import: " + Out.Res.Text);
        return false;
    }
    try {
        try {
            return ImportNovaLocked(Qry, Bulk, FN, Imp, kind, cls, Out);
        } catch (const ESQLError& e) {
            // A MyISAM table of a server killed midway that the server's own look on opening passed
            // (another connection opened it first) fails the load that rebuilds its index; the
            // table is then known as damaged: repaired, and the import goes on from where it stands.
            if (!SQLSyntax->IsMySQL()) throw;
            bool mended = false;
            try {
                SQLSyntax->GetTblNames(Qry);
                mended = RepairCrashedTables(Qry, ImportTables(Imp, kind, cls));
            } catch (const std::exception& r) {
                WriteLogFile(fmt::format("Nova import {}: no repair after \"{}\": {}", FN, e.what(), r.what()));
            }
            if (!mended) throw;
            WriteLogFile(fmt::format("Nova import {}: {}; table repaired, the import runs again", FN, e.what()));
        }
        return ImportNovaLocked(Qry, Bulk, FN, Imp, kind, cls, Out);
    } catch (const std::exception& e) {
        lock.Lost(e.what());
        throw;
    }
}

}  // namespace mv
