#include "FileReadOutImport.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "FileReadOutContext.h"
#include "FileReadOutEvtSQL.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecSQL.h"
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

}  // namespace

std::string NovaTblName(const std::string& StatID, TDataClass Cls, uint32_t Hdl, TmsModul Modul)
{
    const std::string prefix = Modul == ms0 ? std::string(CMvHWID[hwNova]) : fmt::format("v{}", int(Modul));
    const std::string name =
        LowerCaseAZ(fmt::sprintf("%s%s_%s_%.5x", prefix, StatID, GeneClsShortName(Cls, hwNova), Hdl));
    return IsSQLIdent(StatID) && IsSQLIdent(name) ? name : std::string();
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
    return Close(Tbl, SQLSyntax->GetCrtDefaultTable(Tbl), cols);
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
                        Imp.EvtBatchSink ? &Imp.EvtBatchSink : nullptr);
        Out.Rows = evtCnt;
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
        // a recording that starts no later than the newest stored sample was imported before
        if (start.TSUTC <= State.MvTSHigh.TSUTC) {
            Out.Skipped = static_cast<int32_t>(n);
            return true;
        }
        TMvTimeStamp last = State.MvTSHigh;
        const int32_t recID = State.RecID + 1;
        const int32_t bias = static_cast<int32_t>((start.TSLoc - start.TSUTC) / CNanoPerSec);
        Out.Rows = ReadRecABFile(Out.TextFN, stream, recSize, data, Out.Table, recID, start, bias, rate, recB, flds,
                                 State.IdxHigh, last, &res);
        if (Out.Rows > 0) {
            State.RecID = recID;
            State.MvTSHigh = last;
        }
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
                                State.RecCRedo ? &State.RecC : nullptr, Imp.BatchSink ? &Imp.BatchSink : nullptr);
    Out.HrmRecords = static_cast<int32_t>(recCLst.size());
    if (!dirMode) Out.DirStr.clear();
    if (!res.Ok()) return false;
    NameNotStored(data, dbl, maxCols, Out);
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

bool ImportNovaFile(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                    TNovaImportResult& Out)
{
    TDataClass cls{};
    const TNovaFileKind kind = NovaFileKind(FN, cls);
    TNovaResume st;
    const std::string tbl = NovaTblName(Imp.StatID, kind == nfEvents ? mv_Evt_1 : cls, Imp.Hdl);
    const std::string recCTbl = NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl);
    if (!SQLSyntax || kind == nfUnknown || tbl.empty()) return ConvertNovaFile(FN, Imp, st, Out);

    // where the station's rows end
    SQLSyntax->GetTblNames(Qry);
    const bool have = SQLSyntax->GetTblIdxOf(tbl) >= 0;
    const bool haveRecC = SQLSyntax->GetTblIdxOf(recCTbl) >= 0;
    const bool withRecC = kind == nfInterval && Imp.RecCChk;
    const std::string allTbl(CMvSysTblName[tyAllEvt]);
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
    }
    if (haveRecC && withRecC) {
        Qry.Open("SELECT MAX(ID),MAX(RecID),MAX(TSUTC) FROM " + recCTbl);
        if (!Qry.Eof()) {
            st.RecC_ID = static_cast<uint32_t>(Num(Qry, 0)) + 1;
            st.RecC_RecID = static_cast<uint32_t>(Num(Qry, 1)) + 1;
            st.RecC.From = Num(Qry, 2);
        }
        // the newest stored record's harmonic rows, which an import stopped midway may have cut short
        if (st.RecC.From > 0) {
            Qry.Open(fmt::format("SELECT COUNT(*),MIN(ID),MAX(RecID) FROM {} WHERE TSUTC={}", recCTbl, st.RecC.From));
            if (!Qry.Eof()) {
                st.RecC.Have = static_cast<uint32_t>(Num(Qry, 0));
                st.RecC.ID = static_cast<uint32_t>(Num(Qry, 1));
                st.RecC.RecID = static_cast<uint32_t>(Num(Qry, 2));
            }
        }
        st.RecCRedo = have;
    } else {
        st.RecC_ID = st.RecC_RecID = 1;
        st.RecCRedo = have && withRecC;
    }

    const bool viaBulk = Bulk && FGlobal.UniLoad && kind != nfEvents;
    bool created = false;
    auto createTables = [&] {
        if (created) return;
        created = true;
        if (!have) RunStatements(Qry, Out.Create);
        if (!haveRecC && withRecC) RunStatements(Qry, NovaRecCCreate(recCTbl));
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
    const std::string replaceRecC =
        fmt::format("DELETE FROM {} WHERE TSUTC={}", recCTbl, st.RecC.From);  // by a complete set
    int32_t batches = 0;
    auto runBatch = [&](const std::string& rows, const std::string& companion) {
        createTables();
        inTransaction([&] {
            if (batches++ == 0 && st.RecC.Replace) Qry.ExecSQL(replaceRecC);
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
    if (viaBulk) {
        if (Out.Rows > 0 && !streamed) RunLoader(*Bulk, Out.TextFN, Out.DirStr);
        if (Out.HrmRecords > 0) {
            if (st.RecC.Replace) Qry.ExecSQL(replaceRecC);
            RunLoader(*Bulk, Out.RecCFN, {});
        }
    } else if (kind == nfOscillogram && Out.Rows > 0) {
        // a recording in one transaction: one stopped midway would count as imported
        inTransaction([&] { RunSQLFile(Qry, Out.TextFN); });
    }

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

}  // namespace mv
