// The import of a Nova file through a connection, step by step: the file read and classified, the
// station's lock taken, its tables checked, where its rows end read, the rows converted and
// written with the marks of the harmonic rows' writers, what was left out told, and a
// configuration row stored for a file recorded under a configuration not stored yet.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "FileReadOutContext.h"
#include "FileReadOutEvtSQL.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "SQLLoader.h"
#include "SQLRecords.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

namespace {

// A failure before any row of the file could be stored, told in the result (unless one is told).
void TellNothingStored(const std::string& FN, const std::string& Why, TNovaImportResult& Out)
{
    if (!Out.Res.Ok()) return;
    Out.Rows = 0;
    Out.Res.Fail(roBad, fmt::format("{}: import failed: {}; nothing of the file stored", FN, ImportOneLine(Why)));
    WriteLogFile("Nova import: " + Out.Res.Text);
}

// One import of a file with the station's lock held: the rows converted behind where the
// station's rows end and written, through statements in batches or through the bulk loader.
class TNovaImportRun {
public:
    TNovaImportRun(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp, TNovaFileKind Kind,
                   TDataClass Cls, TNovaImportResult& Out)
        : FQry(Qry), FBulk(Bulk), FFN(FN), FImp(Imp), FKind(Kind), FCls(Cls), FOut(Out)
    {
    }
    bool Run();

private:
    bool RefuseTwin();
    void MarkOwner();
    void CreateTables();
    void ReplaceRecC();
    void RunBatch(const std::string& Rows, const std::string& Companion);
    void CloseGroup(bool Commit);
    bool ConvertStreamed();
    bool ConvertInBatches(bool ViaBulk);
    void WriteRows(bool ViaBulk, bool Streamed);
    // A stored configuration row: the record, the firmware and the file it came with.
    struct TStoredConfig {
        TMvDBCtxRec Config;
        std::string Firmware, File;
    };
    bool StoreConfig();
    void KeepConfigAfter(const TStoredConfig& Before);
    int64_t StationRowAfter(int64_t After);
    int32_t LeftOutSoFar() const;
    void TellFailed(const std::string& Why);
    bool RunSteps();

    TSQLQuery& FQry;
    TDALoader* FBulk;
    const std::string& FFN;
    const TNovaImport& FImp;
    const TNovaFileKind FKind;
    const TDataClass FCls;
    TNovaImportResult& FOut;
    TImportTables FT;
    TNovaResume FSt;
    uint32_t FFirstRecID = 1;  // the first RecID of the harmonic rows this import may give
    bool FOwnLoaded = false;   // the marks were read, their table brought up to date
    bool FCreated = false;
    int32_t FBatches = 0;
    int32_t FInGroup = 0;  // batches of the open transaction; 0: none open
    int64_t FStartID = 0;  // the newest row of the table before this import
    bool FStartRead = false;  // FStartID is known: rows of the file may be stored
    // the records or events left out when the newest group of rows (a load) began
    int32_t FSkippedAtGroup = 0;
};

// Two stations whose rows of all events would carry one name: the event file is refused.
bool TNovaImportRun::RefuseTwin()
{
    if (FKind != nfEvents) return false;
    const std::string twin = AllEvtNameTwin(FQry, FImp.StatID);
    if (twin.empty()) return false;
    FOut = TNovaImportResult();
    FOut.Kind = FKind;
    FOut.Cls = mv_Evt_1;
    FOut.Res.Fail(roBad, fmt::format("station >{}< refused: the table of all events names stations by their "
                                     "first 20 letters, and station >{}< is named the same there (\"{}\"); give "
                                     "one of them another station ID",
                                     FImp.StatID, twin, AllEvtStation(FImp.StatID)));
    WriteLogFile("Nova import: " + FOut.Res.Text);
    return true;
}

// The harmonic rows this import may give are marked as this class's before the first is written;
// marks from there on are of imports that wrote nothing.
void TNovaImportRun::MarkOwner()
{
    if (FT.OwnTbl.empty()) return;
    if (!FT.HaveOwn) RunStatements(FQry, NovaRecCOwnerCreate(FT.OwnTbl));
    else if (!FOwnLoaded) EnsureRecCOwnerStamps(FQry, FT.OwnTbl);
    FQry.ExecSQL(fmt::format("DELETE FROM {} WHERE ID>={}", FT.OwnTbl, FFirstRecID));
    const auto below = FSt.RecC.Owners.lower_bound(FFirstRecID);
    if (below == FSt.RecC.Owners.begin() || std::prev(below)->second != FCls)
        FQry.ExecSQL(fmt::format("INSERT INTO {} (ID,Cls) VALUES ({},{})", FT.OwnTbl, FFirstRecID, int(FCls)));
}

void TNovaImportRun::CreateTables()
{
    if (FCreated) return;
    FCreated = true;
    if (!FT.Have) RunStatements(FQry, FOut.Create);
    if (!FT.HaveRecC && FT.WithRecC) RunStatements(FQry, NovaRecCCreate(FT.RecCTbl));
    MarkOwner();
}

// The stored rows of records cut short, and only theirs, before their complete sets.
void TNovaImportRun::ReplaceRecC()
{
    for (const auto& [utc, recID] : FSt.RecC.Replace)
        FQry.ExecSQL(fmt::format("DELETE FROM {} WHERE TSUTC={} {} RecID={}", FT.RecCTbl, utc, SQLSyntax->OpAnd(), recID));
}

// Statements: a batch of rows with the rows that belong to them, in groups of batches that are
// each one transaction, so that a stopped import leaves whole batches and the server's answer to
// a commit is waited for once a group, not once a batch. The bulk loader: each table's load is
// whole or nothing where the server rolls back, the harmonic rows after the rows. What stored
// rows still owe (a table that cannot roll back, an import stopped between two loads) the next
// import makes again from the file, from where the companion rows end.
void TNovaImportRun::RunBatch(const std::string& Rows, const std::string& Companion)
{
    if (FInGroup == 0) FSkippedAtGroup = LeftOutSoFar();
    CreateTables();
    if (FInGroup == 0) {
        const std::string begin = ImportTransStart();
        if (!begin.empty()) FQry.ExecSQL(begin);
    }
    ++FInGroup;
    try {
        if (FBatches++ == 0) ReplaceRecC();
        RunSQLText(FQry, Rows);
        RunSQLText(FQry, Companion);
    } catch (...) {
        CloseGroup(false);
        throw;
    }
    if (FInGroup >= std::max(FImp.GroupBatches, int32_t(1))) CloseGroup(true);
}

// The open group committed, or rolled back when the import stops (a connection gone took it).
// A commit that fails rolls the group back too: left open, the failure's own count of the rows
// stored would see the group's rows, and the connection's next user would commit them.
void TNovaImportRun::CloseGroup(bool Commit)
{
    if (FInGroup == 0) return;
    FInGroup = 0;
    if (!Commit) {
        RollBackQuietly(FQry);
        return;
    }
    try {
        FQry.ExecSQL("COMMIT");
    } catch (...) {
        RollBackQuietly(FQry);
        throw;
    }
}

// What the conversion has left out so far: an event file's events are each given their fate
// before the first row leaves; an interval file's records are counted as they are read.
int32_t TNovaImportRun::LeftOutSoFar() const
{
    if (FKind != nfEvents) return FOut.Skipped;
    int32_t n = static_cast<int32_t>(FOut.LeftOut.SetBackOlder.size());
    for (const TLeftOutSpan& s : FOut.LeftOut.By) n += s.Count;
    return n;
}

// An interval file's rows loaded while they are converted: this thread converts, the loader reads
// the rows on a thread of its own from a queue. The tables are made before the first rows leave;
// a conversion that fails stops the load, which then leaves no rows. False when the file is
// refused.
bool TNovaImportRun::ConvertStreamed()
{
    TChunkQueue queue(8);
    std::thread loader;
    std::exception_ptr loadError;
    TMyUniLoader reader;
    TDALoader& bulk = *FBulk;
    auto load = [&] {
        try {
            TChunkLines lines(queue);
            std::string first;
            if (!lines.Next(first)) return;
            bulk.TableName = reader.ExtractTblNam(first);
            if (bulk.TableName.empty()) throw ESQLError("the converted rows name no table");
            bulk.OnPutData = [&](TDALoader& d) {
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
            } forget{bulk};
            bulk.Load();
            if (reader.FIsErr) throw ESQLError(reader.GetErrMsg());
        } catch (...) {
            loadError = std::current_exception();
            queue.Cancel();
        }
    };
    TNovaImport imp = FImp;
    imp.RowSink = [&](std::string&& piece) {
        if (!loader.joinable()) {
            FSkippedAtGroup = LeftOutSoFar();
            CreateTables();
            loader = std::thread(load);
        }
        if (!queue.Push(std::move(piece))) throw ESQLError("load stopped");
    };
    bool converted = false;
    try {
        converted = ConvertNovaFile(FFN, imp, FSt, FOut);
    } catch (...) {
        queue.Cancel();
        if (loader.joinable()) loader.join();
        if (loadError) std::rethrow_exception(loadError);
        throw;
    }
    if (converted) queue.Close();
    else queue.Cancel();
    // no rows, or few kept in memory: nothing went through the queue
    const bool streamed = loader.joinable();
    if (streamed) loader.join();
    if (!converted) return false;
    if (loadError) std::rethrow_exception(loadError);
    WriteRows(true, streamed);
    return true;
}

// The rows converted into a text, or (statements) run in batches as they are converted.
bool TNovaImportRun::ConvertInBatches(bool ViaBulk)
{
    TNovaImport imp = FImp;
    if (!ViaBulk) {
        imp.BatchSink = [this](const std::string& r, const std::string& c) { RunBatch(r, c); };
        imp.EvtBatchSink = [this](const std::string& r, const std::string& c) { RunBatch(r, c); };
    }
    bool converted = false;
    try {
        converted = ConvertNovaFile(FFN, imp, FSt, FOut);
    } catch (...) {
        CloseGroup(false);
        throw;
    }
    // the batches of a file refused midway stay, as whole batches always did
    CloseGroup(true);
    if (!converted) return false;
    WriteRows(ViaBulk, false);
    return true;
}

// The tables, then the rows the conversion left in a text.
void TNovaImportRun::WriteRows(bool ViaBulk, bool Streamed)
{
    if (!Streamed) FSkippedAtGroup = LeftOutSoFar();
    CreateTables();
    const std::string replaceRec = fmt::format("DELETE FROM {} WHERE RecID={}", FT.Tbl, FOut.ReplaceRecID);
    // The texts of one conversion (the rows and the harmonic rows) are read as one set: held while
    // they are read, so that no writer of the folder's sets (another import of the station) is
    // between its renames meanwhile, and a set left half is told rather than stored.
    std::optional<TFileSetRead> reading;
    if (!Streamed && (FOut.Rows > 0 || FOut.HrmRecords > 0) && !FOut.TextFN.empty()) {
        reading.emplace(FOut.TextFN.substr(0, FOut.TextFN.rfind('/') + 1));
        for (const std::string& fn : {FOut.TextFN, FOut.RecCFN})
            if (const THalfFileSet* half = fn.empty() ? nullptr : reading->HalfOf(fn.substr(fn.rfind('/') + 1)))
                throw ESQLError(half->Text);
    }
    if (ViaBulk) {
        if (FOut.ReplaceRecID > 0 && FOut.Rows > 0) FQry.ExecSQL(replaceRec);
        if (FOut.Rows > 0 && !Streamed) RunImportLoader(*FBulk, FOut.TextFN, FOut.DirStr);
        if (FOut.HrmRecords > 0) {
            ReplaceRecC();
            RunImportLoader(*FBulk, FOut.RecCFN, {});
        }
    } else if (FKind == nfOscillogram && FOut.Rows > 0) {
        // a recording in one transaction: one stopped midway would count as imported
        InImportTransaction(FQry, [&] {
            if (FOut.ReplaceRecID > 0) FQry.ExecSQL(replaceRec);
            RunSQLFile(FQry, FOut.TextFN);
        });
    }
}

// The configuration the file was recorded under, when the station's configuration in force at
// the file's start (the newest stored row not newer than it) is another. Only a file that stored
// rows of its own: one whose records were all left out (older than the stored ones, or stored
// before) recorded nothing the database holds, and its row would change the configuration in force
// of the rows stored after its start. The table keeps one row a station and start time: a row
// already there at the file's start is the stored configuration of that time, never a failure;
// one that differs is named in the result. False when the table cannot hold it: the rows are
// stored; a configuration beyond the table's character set is reported, and a later import of the
// station tries it again.
bool TNovaImportRun::StoreConfig()
{
    if (!FOut.HasConfig || FOut.Rows <= 0) return true;
    try {
        const std::string cfg(CMvSysTblName[tyConfig]);
        const std::string stat = SQLSyntax->GetEqualStr(flStat, StoredText(FImp.StatID, CConfigStatLen));
        const std::string andOp = " " + SQLSyntax->OpAnd() + " ";
        auto readStored = [&] {
            TMvDBCtxRec stored;
            SQLSyntax->RTTISQLtoStruct(RTTIInfo<TMvDBCtxRec>(), &stored, FQry, {});
            return stored;
        };
        auto storedSame = [&] { return CompareContext(FOut.MvCtx, FOut.TmSet, FOut.UsrDat, readStored(), true); };
        // the row at the file's start, which the table's key holds once
        FQry.Open(fmt::format("SELECT * FROM {} WHERE {}{}{}={}{}MvHWID={}", cfg, stat, andOp, GetStdFldNam(flTime),
                              SQLSyntax->MvUnixToStrDump(FOut.ConfigTS.TSLoc), andOp,
                              SQLSyntax->QuotedStr(std::string(CMvHWID[hwNova]))));
        if (!FQry.Eof()) {
            if (storedSame()) return true;
            const std::string text = fmt::format(
                "{}: configuration not stored: the station has another configuration stored at the file's start ({})",
                FFN, FormatDateTime("yyyy-mm-dd hh:nn:ss", TMvTimeProgs::NovaTS_to_DateTime(FOut.ConfigTS.TSLoc),
                                    TFormatSettings::Invariant()));
            FOut.Res.Text = FOut.Res.Text.empty() ? text : FOut.Res.Text + "; " + text;
            WriteLogFile("Nova import: " + text);
            return true;
        }
        // the configuration in force at the file's start; the first of a station covers every older
        // record
        FQry.Open(SQLSyntax->GetLimitCmd("*", cfg, fmt::format("WHERE {}{}{}<={}", stat, andOp, GetStdFldNam(flTSUTC), FOut.ConfigTS.TSUTC),
                                         "ORDER BY " + GetStdFldNam(flTSUTC) + " DESC", 1));
        std::optional<TStoredConfig> before;
        if (!FQry.Eof()) {
            if (storedSame()) return true;
            before = TStoredConfig{readStored(), Trim(FQry.FieldAsString("VERS")), Trim(FQry.FieldAsString("FILENAME"))};
        }
        bool first = FQry.Eof();
        if (first) {
            FQry.Open(SQLSyntax->GetLimitCmd(GetStdFldNam(flTSUTC), cfg, "WHERE " + stat, "", 1));
            first = FQry.Eof();
        }
        FOut.ConfigSQL = MakeContextStr(FImp.StatID, FImp.Firmware, FFN, "", first, FOut.Config, FOut.ConfigTS);
        FQry.ExecSQL(FOut.ConfigSQL);
        if (before) KeepConfigAfter(*before);
    } catch (const ESQLError& e) {
        FOut.Res.Fail(roBad, std::string("configuration row not stored: ") + e.what());
        return false;
    }
    return true;
}

// The station's rows stored after the file (a file older than rows of another class or handle)
// were recorded under the configuration in force before the file's: it goes on right behind the
// file's last record (its UTC stamp and a nanosecond; the time of that second), unless a
// configuration of the station starts between the file's start and those rows. So the
// configuration in force at every stored row is the one its file was recorded under, in whatever
// order the files came.
void TNovaImportRun::KeepConfigAfter(const TStoredConfig& Before)
{
    const TMvTimeStamp end = FOut.LastStored;
    if (end.TSUTC < FOut.ConfigTS.TSUTC) return;
    const int64_t next = StationRowAfter(end.TSUTC);
    if (next == 0) return;
    const std::string cfg(CMvSysTblName[tyConfig]);
    const std::string stat = SQLSyntax->GetEqualStr(flStat, StoredText(FImp.StatID, CConfigStatLen));
    const std::string andOp = " " + SQLSyntax->OpAnd() + " ", utc = GetStdFldNam(flTSUTC);
    FQry.Open(fmt::format("SELECT COUNT(*) FROM {} WHERE {}{}{}>{}{}{}<={}", cfg, stat, andOp, utc, FOut.ConfigTS.TSUTC,
                          andOp, utc, next));
    if (!FQry.Eof() && ImportNum(FQry, 0) > 0) return;
    // the table keeps one row a station and second: the file's own row may stand in the second of
    // its last record, then the next second goes on
    TMvTimeStamp at{end.TSLoc, end.TSUTC + 1};
    for (int k = 0; k < 2; ++k, at = TMvTimeStamp{TMvTimeProgs::IncNSecs(end.TSLoc, CNanoPerSec), end.TSUTC + CNanoPerSec}) {
        if (at.TSUTC > next) return;
        FQry.Open(fmt::format("SELECT COUNT(*) FROM {} WHERE {}{}{}={}{}MvHWID={}", cfg, stat, andOp, GetStdFldNam(flTime),
                              SQLSyntax->MvUnixToStrDump(at.TSLoc), andOp, SQLSyntax->QuotedStr(std::string(CMvHWID[hwNova]))));
        if (!FQry.Eof() && ImportNum(FQry, 0) > 0) continue;
        FQry.ExecSQL(MakeContextStr(FImp.StatID, Before.Firmware, Before.File, "", false, Before.Config, at));
        return;
    }
}

// The UTC stamp of the station's oldest stored row after After, in any of its tables (0: none).
int64_t TNovaImportRun::StationRowAfter(int64_t After)
{
    std::vector<std::string> prefixes;  // "vn" + station + "_" + class + "_", the handle's 5 digits behind
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const std::string t = NovaTblName(FImp.StatID, static_cast<TDataClass>(c), 0);
        if (t.size() > 5) prefixes.push_back(t.substr(0, t.size() - 5));
    }
    auto stations = [&](const std::string& tbl) {
        const std::string t = LowerCaseAZ(tbl);
        for (const std::string& p : prefixes)
            if (t.size() == p.size() + 5 && t.starts_with(p) &&
                std::all_of(t.end() - 5, t.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
                return true;
        return false;
    };
    std::vector<std::string> tables;
    for (const std::string& t : SQLSyntax->FSQLTblLst)
        if (stations(t)) tables.push_back(t);
    int64_t next = 0;
    for (const std::string& t : tables) {
        FQry.Open(fmt::format("SELECT MIN(TSUTC) FROM {} WHERE TSUTC>{}", t, After));
        const int64_t n = FQry.Eof() ? 0 : ImportNum(FQry, 0);
        if (n > After && (next == 0 || n < next)) next = n;
    }
    return next;
}

// An import that failed midway may have stored whole batches of rows, which stay (the next import
// goes on behind them): the result says how many, instead of none.
void TNovaImportRun::TellFailed(const std::string& Why)
{
    // The same on every server: a server that answers each statement at once stops the conversion
    // earlier than one whose failures come back with a later statement or the commit; what was
    // left out when the group (the load) the failure stopped began is the same (an event file's
    // events all have their fates then).
    FOut.Skipped = FSkippedAtGroup;
    std::string stored;
    try {
        int64_t n = 0;
        if (!FStartRead) {
            TellNothingStored(FFN, Why, FOut);
            return;
        }
        if (FCreated || FT.Have) {
            FQry.Open(fmt::format("SELECT COUNT(*) FROM {} WHERE ID>{}", FT.Tbl, FStartID));
            n = FQry.Eof() ? 0 : ImportNum(FQry, 0);
        }
        FOut.Rows = static_cast<int32_t>(n);
        stored = fmt::format("{} row(s) of the file stored before the failure", n);
        // a table this import made and left empty is no station's: it goes (a twin check would
        // count it, and nothing is lost)
        if (n == 0 && FCreated && !FT.Have) {
            FQry.ExecSQL(SQLSyntax->GetDropTable(FT.Tbl));
            stored += ", the table it made removed";
        }
    } catch (const std::exception&) {
        FOut.Rows = 0;
        stored = "how many rows of the file were stored before the failure is not known (the server does not answer)";
    }
    FOut.Res.Fail(roBad, fmt::format("{}: import failed: {}; {}", FFN, ImportOneLine(Why), stored));
    WriteLogFile("Nova import: " + FOut.Res.Text);
}

// Every failure of the import's steps is told in the result, with the rows of the file stored
// before it, and raised again.
bool TNovaImportRun::Run()
{
    FOut = TNovaImportResult();
    FOut.Kind = FKind;
    FOut.Cls = FKind == nfEvents ? mv_Evt_1 : FCls;
    try {
        return RunSteps();
    } catch (const std::exception& e) {
        TellFailed(e.what());
        throw;
    }
}

bool TNovaImportRun::RunSteps()
{
    SQLSyntax->GetTblNames(FQry);
    FT = ImportTablesOf(FImp, FKind, FCls);
    RepairCrashedTables(FQry, ImportTables(FImp, FKind, FCls));
    if (RefuseTwin()) return false;
    ReadWhereRowsEnd(FQry, FImp, FKind, FCls, FT, FSt);
    FFirstRecID = FSt.RecC_RecID;
    FOwnLoaded = FT.HaveOwn && FT.HaveRecC;
    const bool viaBulk = FBulk && FGlobal.UniLoad && FKind != nfEvents;
    if (FT.Have) {
        FQry.Open("SELECT MAX(ID) FROM " + FT.Tbl);
        FStartID = FQry.Eof() ? 0 : ImportNum(FQry, 0);
    }
    FStartRead = true;
    const bool converted = viaBulk && FKind == nfInterval ? ConvertStreamed() : ConvertInBatches(viaBulk);
    if (!converted) return false;
    // the new mark gets the stamp of its first record, by which a renumbering is seen
    if (FT.WithRecC && !FT.OwnTbl.empty() && FOut.HrmRecords > 0) StampRecCOwner(FQry, FT.RecCTbl, FT.OwnTbl, FFirstRecID);
    if (FKind != nfOscillogram) TellLeftOut(FQry, FT.Tbl, FFN, FKind == nfEvents, FOut);
    return StoreConfig();
}

// The import with the lock held; a MyISAM table of a server killed midway that the server's own
// look on opening passed (another connection opened it first) fails the load that rebuilds its
// index; the table is then known as damaged: repaired, and the import goes on from where it
// stands.
bool ImportNovaLocked(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                      TNovaFileKind Kind, TDataClass Cls, TNovaImportResult& Out)
{
    try {
        return TNovaImportRun(Qry, Bulk, FN, Imp, Kind, Cls, Out).Run();
    } catch (const ESQLError& e) {
        if (!SQLSyntax->IsMySQL()) throw;
        bool mended = false;
        try {
            SQLSyntax->GetTblNames(Qry);
            mended = RepairCrashedTables(Qry, ImportTables(Imp, Kind, Cls));
        } catch (const std::exception& r) {
            WriteLogFile(fmt::format("Nova import {}: no repair after \"{}\": {}", FN, e.what(), r.what()));
        }
        if (!mended) throw;
        WriteLogFile(fmt::format("Nova import {}: {}; table repaired, the import runs again", FN, e.what()));
    }
    return TNovaImportRun(Qry, Bulk, FN, Imp, Kind, Cls, Out).Run();
}

// A lock another connection still holds after the wait: nothing imported.
bool RefuseStillImported(const std::string& FN, const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls,
                         const TStationImportLock& Lock, TNovaImportResult& Out)
{
    Out = TNovaImportResult();
    Out.Kind = Kind;
    Out.Cls = Kind == nfEvents ? mv_Evt_1 : Cls;
    Out.Res.Fail(roBad, fmt::format("{}: {} is still being imported on another connection after {} s: "
                                    "nothing imported, import the file again later",
                                    FN, Lock.What(), (Imp.LockWaitMs + 999) / 1000));
    WriteLogFile("Nova import: " + Out.Res.Text);
    return false;
}

}  // namespace

bool ImportNovaFile(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                    TNovaImportResult& Out)
{
    TDataClass cls{};
    const TNovaFileKind kind = NovaFileKind(FN, cls);
    const std::string tbl = NovaTblName(Imp.StatID, kind == nfEvents ? mv_Evt_1 : cls, Imp.Hdl);
    // a file or station refused (names the server cannot hold too): before the lock and any table
    if (!SQLSyntax || kind == nfUnknown || tbl.empty() || !NamesTooLong(FN, Imp).empty()) {
        TNovaResume st;
        return ConvertNovaFile(FN, Imp, st, Out);
    }

    // a failure before the import's steps (the lock: a connection the server ended) is told in
    // the result as every later one is
    Out = TNovaImportResult();
    Out.Kind = kind;
    Out.Cls = kind == nfEvents ? mv_Evt_1 : cls;
    TStationImportLock lock(Qry, Imp.StatID);
    try {
        if (!lock.Take(Imp.LockWaitMs)) return RefuseStillImported(FN, Imp, kind, cls, lock, Out);
    } catch (const std::exception& e) {
        TellNothingStored(FN, e.what(), Out);
        throw;
    }
    // Two stations whose rows of all events carry one name (their first 20 letters): their event
    // imports one at a time too, so that the second finds the first's events and is refused
    // before it makes a table.
    std::unique_ptr<TStationImportLock> nameLock;
    try {
        if (kind == nfEvents) {
            nameLock = std::make_unique<TStationImportLock>(
                Qry, "~" + AllEvtStation(Imp.StatID),
                fmt::format("the station name >{}< of the table of all events", AllEvtStation(Imp.StatID)));
            if (!nameLock->Take(Imp.LockWaitMs)) return RefuseStillImported(FN, Imp, kind, cls, *nameLock, Out);
        }
        return ImportNovaLocked(Qry, Bulk, FN, Imp, kind, cls, Out);
    } catch (const std::exception& e) {
        lock.Lost(e.what());
        if (nameLock) nameLock->Lost(e.what());
        TellNothingStored(FN, e.what(), Out);
        throw;
    }
}

}  // namespace mv
