// Reading a Nova file for the import: its kind by the record reader's rule, and its rows converted
// into the text of the dialect in SQLSyntax behind where the station's rows end.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "FileReadOutContext.h"
#include "FileReadOutEvtSQL.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecSQL.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

namespace {

const std::vector<std::string> CConvertEvtCols = {"ID",    "TIME",   "TSUTC",  "EvID",  "EvSym",  "EvVAL",
                                                  "EvVAL1", "EvVal2", "EvDura", "EvPar", "Phases", "Status"};
const std::vector<std::string> CConvertAllEvtCols = {"ID",     "TIME",   "TSUTC",    "STOPDT", "STOPTSUTC", "STAT",
                                                     "VERS",   "EVID",   "STOPEvID", "EVSYM",  "UC",        "EvVAL",
                                                     "EvVAL1", "TAGGED", "CAUSE",    "CMT",    "RECAB",     "STATUS"};

std::string ConvertFilePath(const std::string& dir, const std::string& name)
{
    return (std::filesystem::path(dir.empty() ? "." : dir) / name).string();
}

// What a record file's reading gives the conversion of its records.
struct TRecFileRead {
    TBytes Stream;
    std::vector<TTblStrc> Data;
    std::vector<std::string> Dbl;
    int32_t RecSize = 0;
    uint32_t Rate = 0;
    mv_context_t Ctx{};
    time_tz_t Tz{};
    TRecPlace Place;
    std::string CutWhy;  // the file ends inside its records
};

}  // namespace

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

// An event file's events not stored; those left out are in Out.LeftOut and Out.Skipped.
bool ConvertEventFile(const std::string& FN, const TNovaImport& Imp, TNovaResume& State, TNovaImportResult& Out)
{
    TReadResult& res = Out.Res;
    Out.AllFN = ConvertFilePath(Imp.WorkDir, Out.Table + "_all.sql");
    Out.Create = NovaEvtCreate(Out.Table);
    std::vector<TEvtStrc> evt;
    std::vector<std::string> err;
    bool valid = false;
    int32_t evtCnt = 0;
    State.AllEvt.Redo = State.AllRedo;
    const bool allKnown = State.AllRedo || State.AllEvt.StoredAt;
    ReadEventToFile(Imp.StatID, FN, Out.TextFN, Out.AllFN, Imp.GetNovaPtr, {}, evt, Imp.RecLst, err, Out.Table, valid,
                    State.MvCtx, State.TmSet, State.EvtLast, State.EvtSym, evtCnt, Out.AllRows, Out.EvtReas,
                    CConvertAllEvtCols, CConvertEvtCols, &res, allKnown ? &State.AllEvt : nullptr,
                    Imp.EvtBatchSink ? &Imp.EvtBatchSink : nullptr, &Out.LeftOut, &State.EvtSymsAtLast);
    Out.Rows = evtCnt;
    // every event left out, the stored ones among them
    for (const TLeftOutSpan& s : Out.LeftOut.By) Out.Skipped += s.Count;
    Out.Skipped += static_cast<int32_t>(Out.LeftOut.SetBackOlder.size());
    return res.Ok() || Out.Rows > 0;
}

// A record file's header, data points and records (an interval file's read a block at a time as
// they are converted: a year of them read whole into fresh memory took a fifth of the import
// before its first row went out), and the configuration it was recorded under. False when the
// file gives nothing to convert.
bool ReadRecordFile(const std::string& FN, const TNovaImport& Imp, const TRecSource& Src, TRecFileRead& R,
                    TNovaImportResult& Out)
{
    TReadResult& res = Out.Res;
    int64_t tsMin = 0, tsMax = 0;
    envMan_usrDat_t usr{};
    std::vector<TVecIdxStruct> vec;
    const bool interval = Out.Kind == nfInterval;
    const bool read = AnalyseRecData(Src, Out.Cls, R.Stream, R.Data, vec, R.Dbl, Imp.GetNovaPtr, R.RecSize, R.Rate, R.Ctx,
                                     R.Tz, tsMin, tsMax, usr, &res, interval ? &R.Place : nullptr);
    // a record out of range leaves the others usable; the conversion skips it
    if (!read && (interval || R.Stream.empty() || R.Data.size() < 2)) return false;
    R.CutWhy = res.Outcome == roTruncated ? res.Text : std::string();
    res.Reset();
    srb_sysEnvHeader_t head;
    bool headOK = false;
    uint32_t r2 = 0;
    time_tz_t tz2{};
    TDataClass c2{};
    ReadSysEnvHeader(0, TRecSource(FN), head, headOK, r2, tz2, c2);
    Out.Config = SetContext(R.Ctx, R.Tz, usr, head.seh.serial);
    Out.ConfigTS = TMvTimeProgs::TSFromFile(R.Ctx.starttime, R.Tz);
    Out.MvCtx = R.Ctx;
    Out.TmSet = R.Tz;
    Out.UsrDat = usr;
    Out.HasConfig = true;
    return true;
}

// An oscillogram's recording, unless it is stored: a recording that starts no later than the
// newest stored sample was imported before; one of which fewer samples are stored than the file
// holds (an import stopped midway on a table that cannot roll back, a file cut short) goes in
// again whole in their place, under its RecID: numbered from its lowest ID when it is the last,
// else behind the table.
bool ConvertOscillogramFile(const std::string& FN, TRecFileRead& R, TNovaResume& State, TNovaImportResult& Out)
{
    TReadResult& res = Out.Res;
    const bool recB = Out.Cls == mv_RecB_1;
    Out.Create = NovaRecABCreate(Out.Table, R.Data, recB);
    if (Out.Create.empty()) {
        res.Fail(roBad, "a data point's name is no column name");
        return false;
    }
    std::vector<std::string> flds = {"ID", "TIME", "TSUTC", "RecID"};
    for (size_t k = recB ? 1 : 0; k < R.Data.size(); ++k) flds.push_back(R.Data[k].Short);
    const TMvTimeStamp start = Out.ConfigTS;
    const size_t n = R.Stream.size() / static_cast<size_t>(R.RecSize);
    int32_t recID = State.RecID + 1;
    if (start.TSUTC <= State.MvTSHigh.TSUTC) {
        const int64_t first = RecABFirstStamp(R.Stream, R.RecSize, start, R.Rate, recB);
        TNovaResume::TStoredRec stored;
        if (State.FindRec) stored = State.FindRec(first);
        else if (State.RecFirst == first) stored = {State.RecID, State.RecCount, State.RecLowID};
        const bool cut = stored.RecID > 0 && stored.Count > 0 && stored.Count < n && stored.LowID > 0;
        if (!cut) {
            Out.Skipped = static_cast<int32_t>(n);
            TellRecordingStored(FN, first, Out.Skipped, Out);
            TellCut(FN, R.CutWhy, Out);
            return true;
        }
        recID = stored.RecID;
        Out.ReplaceRecID = recID;
        if (recID == State.RecID) State.IdxHigh = stored.LowID - 1;
    }
    TMvTimeStamp last = State.MvTSHigh;
    const int32_t bias = static_cast<int32_t>((start.TSLoc - start.TSUTC) / CNanoPerSec);
    Out.Rows = ReadRecABFile(Out.TextFN, R.Stream, R.RecSize, R.Data, Out.Table, recID, start, bias, R.Rate, recB, flds,
                             State.IdxHigh, last, &res);
    if (Out.Rows > 0) {
        State.RecID = std::max(State.RecID, recID);
        if (last.TSUTC > State.MvTSHigh.TSUTC) State.MvTSHigh = last;
        Out.LastStored = last;
    }
    if (res.Ok()) TellCut(FN, R.CutWhy, Out);
    return res.Ok();
}

// An interval file's records newer than the stored ones, and the harmonic rows of those that
// exceed (stored records' too, where they still owe them).
bool ConvertIntervalFile(const std::string& FN, const TNovaImport& Imp, const TRecSource& Src, TRecFileRead& R,
                         TNovaResume& State, TNovaImportResult& Out)
{
    TReadResult& res = Out.Res;
    const int32_t maxCols = Imp.MaxCols > 0 ? Imp.MaxCols : SQLSyntax->GetMaxSQLColNum();
    Out.RecCTable = NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl);
    Out.RecCFN = ConvertFilePath(Imp.WorkDir, Out.RecCTable + ".sql");
    Out.Create = NovaSyncCreate(Out.Table, R.Data, ms0, maxCols);
    if (Out.Create.empty()) {
        res.Fail(roBad, "a data point's name is no column name");
        return false;
    }
    std::vector<std::string> flds = {"ID", "TIME", "TSUTC"};
    for (const TSyncColumn& c : SyncDataColumns(R.Data, ms0, maxCols)) {
        if (c.Typ == vtExtreme) flds.push_back("ts_" + c.Name);
        flds.push_back(c.Name);
    }
    std::vector<std::string> recCLst;
    bool dirMode = false;
    const std::vector<float> thn(std::begin(R.Ctx.thn), std::end(R.Ctx.thn));
    std::remove(Out.RecCFN.c_str());
    Out.Rows = ReadSyncDataFile(Out.TextFN, Out.RecCFN, true, Src, R.Place, R.RecSize, R.Data, Out.Table, Out.RecCTable,
                                maxCols, ms0, R.Tz, static_cast<TLeiterSys>(R.Ctx.netz), thn, flds, Imp.RecCChk, recCLst,
                                State.RecC_ID, State.RecC_RecID, State.IdxHigh, State.MvTSHigh, Out.Skipped, dirMode,
                                Out.DirStr, &res, Imp.RowSink ? &Imp.RowSink : nullptr,
                                State.RecCRedo ? &State.RecC : nullptr, Imp.BatchSink ? &Imp.BatchSink : nullptr,
                                &Out.LeftOut);
    Out.HrmRecords = static_cast<int32_t>(recCLst.size());
    if (Out.Rows > 0) Out.LastStored = State.MvTSHigh;
    if (!dirMode) Out.DirStr.clear();
    if (!res.Ok()) return false;
    TellNotStored(R.Data, R.Dbl, maxCols, Out);
    TellCut(FN, R.CutWhy, Out);
    return true;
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
    if (const std::string tooLong = NamesTooLong(FN, Imp); !tooLong.empty()) {
        res.Fail(roBad, tooLong);
        WriteLogFile("Nova import: " + tooLong);
        return false;
    }
    Out.Table = NovaTblName(Imp.StatID, Out.Kind == nfEvents ? mv_Evt_1 : Out.Cls, Imp.Hdl);
    Out.TextFN = ConvertFilePath(Imp.WorkDir, Out.Table + ".sql");
    if (Out.Kind == nfEvents) return ConvertEventFile(FN, Imp, State, Out);

    const TRecSource src(FN);
    TRecFileRead r;
    if (!ReadRecordFile(FN, Imp, src, r, Out)) return false;
    if (Out.Kind == nfOscillogram) return ConvertOscillogramFile(FN, r, State, Out);
    return ConvertIntervalFile(FN, Imp, src, r, State, Out);
}

}  // namespace mv
