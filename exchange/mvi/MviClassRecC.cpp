// Recorder C: triggered harmonic snapshots, stored as one row per channel and record with one
// column per harmonic order.
#include "MviClassRecEvt.h"

#include "MviClassCatalog.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <climits>
#include <fmt/printf.h>

namespace mv {

namespace {

// The head as AnalyseValues reads it: class handle in bytes 0-1, record index 2-5, order count
// 6-9, first order 10-13, trigger number 14-15, time stamp 16-23. Bytes 24-27 are skipped and the
// float values start at 28.
constexpr size_t CRecCHead = 28;
// The texts of the channel and trigger columns (MGID, EvID).
constexpr int32_t CRecCTextLen = 10;

} // namespace

TMviValRecC::TMviValRecC(bool Bin, TDataClass Cls, const TMvVerNum& VN) : TMviValRecEvt(Bin, Cls, VN)
{
    // Five class steps, held between 20 and 100: a step of 10 gives 50, a step of 3 gives 20 and a
    // step of 30 gives 100.
    FMvTmOutStep = std::clamp<uint32_t>(5 * CMvTmStep[Cls], 20, 100);
    FMvRecTyp = reRECC;
    // This choice decides what GetSQLInsertTable returns: the SQL text itself for
    // sqlViaUniLoadRAM, otherwise the name of the file it was saved to.
    FSQLInfo = MviUniDump() == sqlViaUniLoad ? sqlViaUniLoadRAM : sqlViaUniDumpAbort;
    FBulkStream.str(std::string());
    // The column where the harmonics begin depends on the dialect. CreateAt, SymbAt, SymbToRow and
    // StringAt all calculate with it, so they must keep using the same value.
    FHeadNum = TSQLMySQL::GetRecCHeaderFlds();
}

std::string TMviValRecC::GetConfStr()
{
    const int32_t bb = CMvBusBarID[MvBusBar()];
    // The first order and the order count are requested ahead of the rest because AnalyseConfig
    // takes exactly these two lines off the answer, in this order, before the base class parses
    // what remains.
    FLastCmd = fmt::sprintf("%sMviRecC1st%d#,MviRecCLen%d#,fsp# Mvi.%d,%s MviC.%d 0 *", StationCode(), bb, bb,
                            MvClassID(), FRead, MvClassID());
    return FLastCmd;
}

bool TMviValRecC::AnalyseConfig(const std::string& Val, bool Curr)
{
    std::string rest = Val;
    // A line that is not a number gives 3. Both values are only provisional, since each data
    // record brings its own count and first order.
    FN1st = uint32_t(StrToIntDef(Trim(ExtractToCrLf(rest)), 3));
    FHNum = uint32_t(StrToIntDef(Trim(ExtractToCrLf(rest)), 3));
    return TMviVal::AnalyseConfig(rest, Curr);
}

void TMviValRecC::SetNextIndex(int32_t Idx)
{
    // Idx counts back from the device's absolute index: with AI() at 1000 and Idx 10, reading
    // resumes at 990. The difference is taken in 64 bits and limited before it is narrowed.
    FNextIdx = int32_t(std::clamp<int64_t>(int64_t(AI()) - Idx, INT32_MIN, INT32_MAX));
}

int32_t TMviValRecC::AnalyseValues(const std::string& Val)
{
    const TBytes bytes = AnswerBytes(Val);
    const int32_t size = FConfVV->FIndexSize;
    const int32_t records = AnswerRecords(bytes, CRecCHead);
    int32_t errors = 0;
    for (int32_t k = 0; k < records; ++k) {
        const TByteSpan rec = TByteSpan(bytes).subspan(size_t(k) * size_t(size), size_t(size));
        // A foreign class handle means the configuration no longer fits the data. The rest of the
        // answer is dropped and the configuration is fetched again; records already notified from
        // this answer stay delivered.
        if (KonvertMviHandle(rec[0], rec[1]) != FMvClsHdl) {
            SetNextAction(nxGetConf);
            return 0;
        }
        FMvNewRec = true;
        FMGID = 0;
        const uint32_t idx = KonvertMviDWord(rec.subspan(2, 4));
        FHNum = KonvertMviDWord(rec.subspan(6, 4));
        FN1st = KonvertMviDWord(rec.subspan(10, 4));
        // Trigger numbers above 63 are cut to 63 before the dictionary lookup in
        // SetValFromTriggerLst.
        FEvID = std::min<uint16_t>(KonvertMviUInt16(rec[14], rec[15]), 63);
        Log(fmt::sprintf("%s:RecC HN=%u Fst=%u EvID=%u", "IMPORTANT", FHNum, FN1st, FEvID));
        SetMviTimeStamp(FConfVV->FConvertTime->ConvertTimeStamp(rec.subspan(16, 8), true));
        SetValFromTriggerLst(false);
        FNextIdx = int32_t(std::min<uint32_t>(idx, INT32_MAX));
        const size_t chn = size_t(ChNum());
        // A record whose index is not above FSQLLastIdx counts as a duplicate and is not notified,
        // so it does not produce a second set of rows.
        if (!FMvNewRec || FNextIdx <= FSQLLastIdx) {
            ++errors;
            ++FErrDblRec;
        } else if (CRecCHead + 4ull * chn * FHNum > rec.size()) {
            // The record must hold the head and all its values: 4 channels with 39 orders need 28
            // + 4 * 4 * 39 = 652 bytes. Without this check, a count sent by the device would lead
            // the loops below past the end of the record.
            RefuseRecord(fmt::sprintf("%u orders of %u channels in %d bytes", FHNum, chn, size));
            ++errors;
        } else {
            FRecABCVal.assign(chn, std::vector<float>(FHNum));
            // The device sends all channels of one order, then the next order, while the matrix is
            // [channel][order]. With 4 channels, order position 2 of channel 1 lies at 28 + 4 * (2
            // * 4 + 1) = 64.
            for (size_t h = 0; h < FHNum; ++h)
                for (size_t c = 0; c < chn; ++c)
                    FRecABCVal[c][h] = KonvertMviFloat(rec.subspan(CRecCHead + 4 * (h * chn + c), 4));
            // The owner must fetch rows and display texts inside this call, because the matrix is
            // released when it returns.
            NotifyRecord();
        }
        // Duplicates and refused records also advance the index. The step comes after the
        // notification, so FNextIdx is still the record's own index while the owner builds its
        // SQL.
        StepNextIdx();
    }
    return FinishAnswer(records, errors);
}

// ---------------------------------------------------------------------------------------------
// Table and rows

std::string TMviValRecC::CreateAt(int32_t Num) const
{
    const TSQLMySQL& d = MviDialect();
    if (Num < FHeadNum) return d.GetCreateRecC(Num);
    // Harmonic columns are named by order, not by position: with FHeadNum 6 and FN1st 2, column 6
    // is order 2 and column 44 is order 40.
    return fmt::sprintf(d.GetCreateValTyp(vtRecC), int64_t(Num) + FN1st - FHeadNum);
}

std::string TMviValRecC::GetSQLCreateTable()
{
    return CreateRecTable(GetFieldCount());
}

std::string TMviValRecC::GetSQLCreateTblIdx() const
{
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetCrtIdxTmRecC(FSQLTblNam);
}

std::string TMviValRecC::GetSQLCreateSequence() const
{
    return RecTableSequence();
}

std::string TMviValRecC::GetSQLInsertTable()
{
    // Outside a notification the matrix is empty, so no statement is built.
    if (FSQLTblNam.empty() || FRecABCVal.empty()) return {};
    const TSQLMySQL& d = MviDialect();
    const bool uni = MviUniStruct();
    const std::string sepa = d.FieldSepa();
    const std::string evSym = d.QuotedStr(FEvSymb, CRecCTextLen);
    const size_t chn = FRecABCVal.size();
    for (size_t j = 0; j < chn; ++j) {
        if (!uni && j % 250 == 0) FBulkStream << fmt::sprintf(std::string(CInsDumpHead), FSQLTblNam) << d.LineSepa();
        // All rows of a record share the stamp, record index and trigger symbol; the ID, channel
        // name and values differ. A channel without a description gets an empty name.
        FBulkStream << d.LineStartVari() << (uni ? fmt::sprintf(std::string(CInsDumpLine[1]), FSQLTblNam) : std::string())
                    << d.GetIdentityVal(uint32_t(FSQLMaxID)) << d.MvTStoStrVari(FMviKTmStamp) << sepa << FNextIdx
                    << sepa << d.QuotedStr(j < FMvValue.size() ? FMvValue[j].Short : std::string(), CRecCTextLen)
                    << sepa << evSym;
        for (float v : FRecABCVal[j]) FBulkStream << sepa << TSQLMySQL::SglToPasStr(v);
        FBulkStream << d.LineStop(uni || j + 1 == chn) << d.LineSepa();
        // Each row uses up one ID, so a record with three channels advances FSQLMaxID by three.
        ++FSQLMaxID;
    }
    std::string r = FBulkStream.str();
    FBulkStream.str(std::string());
    if (FSQLInfo == sqlViaUniLoadRAM) return r;
    // The stored mark is kept from before the file is named and written. If the write fails it is
    // put back, so the lost record does not count as stored.
    const int32_t lastStored = FSQLLastIdx;
    const std::string fn = GetTextFileName(FNextIdx);
    if (!SaveText(fn, r)) {
        FSQLLastIdx = lastStored;
        return {};
    }
    return fn;
}

std::string TMviValRecC::GetSQLInsertRecABCD() const
{
    if (FSQLTblNam.empty()) return {};
    // The index is raised to at least 0 before the unsigned cast, as -1 would otherwise become
    // 4294967295.
    return MviDialect().GetInsMviRecLink(FMviKTmStamp, reRECC, FullStatName() + BBExt(), FSQLTblNam, FEvSymb, FEvID,
                                         uint32_t(std::max(FNextIdx, 0)), FSampleNum, 1, float(FUC[1]), FFrqMains, 0,
                                         rea__, std::string(1, CMinus));
}

// ---------------------------------------------------------------------------------------------
// Display

std::string TMviValRecC::SymbAt(int32_t Num) const
{
    switch (Num) {
    case 0: return GetStdFldNam(flTime);
    case 1: return GetStdFldNam(flTSUTC);
    case 2: return GetStdFldNam(flRecID);
    case 3: return GetStdFldNam(flMGID);
    case 4: return GetStdFldNam(flEvID);
    default: return fmt::sprintf("H%d", int64_t(Num) + FN1st - FHeadNum);
    }
}

void TMviValRecC::SymbToRow(std::vector<std::string>& Row) const
{
    // over the columns of their values (StringAt 2..4); column 1 holds the UTC stamp
    const std::array<TStdFld, 3> head = {flRecID, flMGID, flEvID};
    for (size_t i = 0; i < head.size() && i + 2 < Row.size(); ++i) Row[i + 2] = GetStdFldNam(head[i]);
    for (size_t j = 0; j < FHNum && size_t(FHeadNum) + j < Row.size(); ++j)
        Row[size_t(FHeadNum) + j] = fmt::sprintf("H%d", j + FN1st);
}

std::string TMviValRecC::StringAt(int32_t Num) const
{
    const int32_t fc = GetFieldCount();
    if (fc <= 0 || Num < 0) return {};
    // Num runs through all cells row by row, one row per channel. With 45 columns, cell 97 is
    // column 7 of channel 2, which is the second harmonic value when FHeadNum is 6.
    const size_t ch = size_t(Num / fc);
    const int32_t pos = Num % fc;
    switch (pos) {
    case 0: return TMvTimeProgs::NovaTS_to_Str(FMviKTmStamp.TSLoc);
    case 1: return std::to_string(uint64_t(FMviKTmStamp.TSUTC));
    case 2: return std::to_string(FNextIdx);
    case 3: return ch < FMvValue.size() ? FMvValue[ch].Short : std::string();
    case 4: {
        // a harmonic trigger's symbol without its order ("u1h5" shows as "u1")
        std::string s = FEvSymb;
        // The search starts at position 1, so a symbol that itself begins with "h" keeps that
        // letter.
        const size_t p = s.find('h', 1);
        if (p != std::string::npos) s.erase(p, 2);
        return s;
    }
    default:
        // Columns between the fixed ones and FHeadNum have no text here, nor do values missing
        // from the matrix, which includes every value outside a notification.
        if (pos < FHeadNum || ch >= FRecABCVal.size() || size_t(pos - FHeadNum) >= FRecABCVal[ch].size()) return {};
        return FltToPasStr(FRecABCVal[ch][size_t(pos - FHeadNum)]);
    }
}

void TMviValRecC::FillColumn(int32_t Chn, std::vector<std::string>& C)
{
    // C[0] is the heading and the orders follow from C[1]. On an empty vector the size minus one
    // below would wrap to a huge row count.
    if (C.empty()) return;
    const size_t rows = std::min<size_t>(C.size() - 1, FHNum);
    if (Chn == 0) {
        for (size_t j = 0; j < rows; ++j) C[j + 1] = fmt::sprintf("H%d", j + 2);
        return;
    }
    const size_t c = size_t(Chn - 1);
    if (Chn < 1 || c >= FRecABCVal.size()) return;
    C[0] = fmt::sprintf("ID:%d [%s]", FMGID,
                        DateTimeToStr(TMvTimeProgs::NovaTS_to_DateTime(FMviKTmStamp.TSLoc), UserFormatSettings()));
    for (size_t j = 0; j < rows && j < FRecABCVal[c].size(); ++j) C[j + 1] = fmt::sprintf("%.3f", FRecABCVal[c][j]);
}

} // namespace mv
