// Recorders A, B and S: sampled traces, a first record followed by re-trigger records that the
// reader joins into one stored record while it stays under 50000 samples.
#include "MviClassRecEvt.h"

#include "MviClassCatalog.h"
#include "MvNewFile.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

namespace {

// Stands in the pre-trigger field of a re-trigger record. ChkPreTrg therefore turns it into 0
// instead of letting it count as a number of samples.
constexpr uint32_t CReTrgMark = 4294967295u;
constexpr int64_t CMaxSeqSamples = 50000;
// Bytes before the first sample: handle 2, index 4, sample count 4, pre-trigger 4, event number 2,
// time stamp 8, and 4 more that are decoded for class S only.
constexpr size_t CRecHead = 28;

std::string Fixed3(double v) { return fmt::sprintf("%.3f", v); }

} // namespace

TMviValRecAB::TMviValRecAB(bool Bin, TDataClass Cls, const TMvVerNum& VN) : TMviValRecEvt(Bin, Cls, VN)
{
    FMvRecTyp = MvRecFromCls(Cls);
    FMvRecSpeci = CMvRecSpeci[FMvRecTyp];
    // Ten time steps, held between 20 and the recorder's MaxTOut. The inner max keeps the upper
    // bound from falling below 20, because std::clamp is undefined when its bounds are crossed.
    FMvTmOutStep = std::clamp<uint32_t>(10 * CMvTmStep[Cls], 20, uint32_t(std::max(20, FMvRecSpeci.MaxTOut)));
    FSQLInfo = MviUniDump();
}

// ---------------------------------------------------------------------------------------------
// Commands and state

std::string TMviValRecAB::GetConfStr()
{
    // The record length is asked for ahead of the configuration proper, so it arrives as the first
    // line of the answer. AnalyseConfig relies on that order.
    FLastCmd = fmt::sprintf("%s%sRec%sLen%s#,fsp# %s.%d,%s %sC.%d 0 *", StationCode(), FPreFixCmd,
                            std::string(1, FMvRecSpeci.Kenn), MvBusBarAsString(MvHardware(), MvBusBar()), FPreFixCmd,
                            MvClassID(), FRead, FPreFixCmd, MvClassID());
    return FLastCmd;
}

// Cuts the record length off as the first line and hands the rest to the base class. A line that
// is no number counts as 3; zero or a negative length is refused before any setting changes.
bool TMviValRecAB::AnalyseConfig(const std::string& Val, bool Curr)
{
    std::string rest = Val;
    const int32_t len = StrToIntDef(Trim(ExtractToCrLf(rest)), 3);
    // The resume point divides by the record length.
    if (len <= 0) {
        FLastErr = fmt::sprintf("%s: configuration refused: record length %d", StatClsName(), len);
        Log(FLastErr);
        return false;
    }
    FMvRecSpeci.Len = len;
    return TMviVal::AnalyseConfig(rest, Curr);
}

// The base class decides first, and the test then reads FNextAction instead of Val, so it acts on
// the state that was really taken.
void TMviValRecAB::SetNextAction(TNextAction Val)
{
    TMviVal::SetNextAction(Val);
    if (FNextAction != nxReady || FMvFType != 1 || FMvFuell != 100) return;
    // A full linear memory read to its end: cleared once per index, then the configuration again.
    if (FClearIdx < FNextIdx) {
        if (OnClearData) OnClearData(this, FTag, mviLinClear, GetClearInfo(), GetClearCommand());
        // Remembering the index keeps the owner from being asked again on each later pass, until
        // FNextIdx has moved beyond it.
        FClearIdx = FNextIdx;
        ++FClearCnt;
    }
    FNextAction = nxGetConf;
}

// A full linear memory also counts as something to do, even when the base class sees nothing next.
bool TMviValRecAB::GetCheckNext() const { return TMviVal::GetCheckNext() || (FMvFType == 1 && FMvFuell == 100); }

void TMviValRecAB::SetNextIndex(int32_t Idx)
{
    // Idx is a distance back from the absolute index, not a ring position: with AI() at 1000 and
    // Idx 10 the next index is 990. The subtraction runs in 64 bits because AI() is unsigned.
    FNextIdx = int32_t(std::clamp<int64_t>(int64_t(AI()) - Idx, INT32_MIN, INT32_MAX));
}

// ns is the sample step in nanoseconds: 100000 gives 10000 samples per second. A step of zero
// gives 0 instead of a division by zero.
double TMviValRecAB::GetSampleRate() const { return FMvRecSpeci.ns > 0 ? 1e9 / FMvRecSpeci.ns : 0.0; }

// ---------------------------------------------------------------------------------------------
// Data answer

int32_t TMviValRecAB::AnalyseValues(const std::string& Val)
{
    const TBytes bytes = AnswerBytes(Val);
    const int32_t size = FConfVV->FIndexSize;
    const int32_t records = AnswerRecords(bytes, CRecHead);
    int32_t errors = 0;
    const bool isS = FMvCls == mv_RecS_1 || FMvCls == mv_RecS_2;
    for (int32_t k = 0; k < records; ++k) {
        const TByteSpan rec = TByteSpan(bytes).subspan(size_t(k) * size_t(size), size_t(size));
        // A foreign handle means the configuration held here no longer fits the answer. The rest
        // is dropped and the configuration requested; records handled earlier in the loop have
        // already been passed on.
        if (KonvertMviHandle(rec[0], rec[1]) != FMvClsHdl) {
            SetNextAction(nxGetConf);
            return 0;
        }
        const uint32_t idx = KonvertMviDWord(rec.subspan(2, 4));
        FSampleNum = KonvertMviDWord(rec.subspan(6, 4));
        FPreTrigger = KonvertMviDWord(rec.subspan(10, 4));
        FEvID = KonvertMviUInt16(rec[14], rec[15]);
        // Set before the stamp is taken over, because the flag is tested again further down, after
        // the calls in between.
        FMvNewRec = true;
        SetMviTimeStamp(FConfVV->FConvertTime->ConvertTimeStamp(rec.subspan(16, 8), false));
        if (isS) FRippleFreq = KonvertMviFloat(rec.subspan(24, 4));
        SetValFromTriggerLst(FPreTrigger == CReTrgMark);
        // No mains frequency is decoded from the record, so the nominal one goes into the
        // catalogue row.
        FFrqMains = FFrqNom;
        FNextIdx = int32_t(std::min<uint32_t>(idx, INT32_MAX));
        // Only an index above the last stored one is taken. FSQLLastIdx starts at -1, so index 0
        // passes in an empty table.
        if (FMvNewRec && FNextIdx > FSQLLastIdx) {
            const size_t chn = size_t(ChNum());
            // 3 channels of 1000 samples need 28 + 12000 = 12028 bytes. The product is 64 bits
            // wide, since a large sample count from the device would wrap in 32 bits and pass the
            // check.
            const uint64_t need = CRecHead + 4ull * chn * FSampleNum;
            if (FSampleNum == 0 || need > rec.size()) {
                RefuseRecord(fmt::sprintf("%u samples of %u channels in %d bytes", FSampleNum, chn, size));
                ++errors;
            } else {
                // The first vtBit32 channel is the binary one; -1 means there is none, and then no
                // channel number matches it.
                FBinChnIdx = -1;
                for (size_t c = 0; c < chn && c < FMvValue.size(); ++c)
                    if (FMvValue[c].MvValTyp == vtBit32) {
                        FBinChnIdx = int32_t(c);
                        break;
                    }
                FBinChn = FBinChnIdx >= 0;
                FRecABCVal.assign(chn, std::vector<float>(FSampleNum));
                for (size_t j = 0; j < FSampleNum; ++j)
                    for (size_t c = 0; c < chn; ++c) {
                        // The device sends sample by sample, all channels side by side, while
                        // FRecABCVal is kept channel by channel. With 3 channels, channel 1 of
                        // sample 2 lies at 28 + 4 * (1 + 2 * 3) = 56.
                        const TByteSpan v = rec.subspan(CRecHead + 4 * (c + j * chn), 4);
                        // The binary word keeps its exact bits inside the float slot, and BinWord
                        // takes them out again. A numeric conversion would lose low bits of large
                        // words.
                        FRecABCVal[c][j] = int32_t(c) == FBinChnIdx ? std::bit_cast<float>(KonvertMviDWord(v))
                                                                    : KonvertMviFloat(v);
                    }
                NotifyRecord();
            }
        } else {
            ++errors;
            ++FErrDblRec;
            FNextAction = nxGetConf;
        }
        // Runs for accepted, refused and doubled records alike.
        StepNextIdx();
    }
    return FinishAnswer(records, errors);
}

// ---------------------------------------------------------------------------------------------
// Re-trigger sequences

int32_t TMviValRecAB::ChkPreTrg() const
{
    return FPreTrigger == CReTrgMark ? 0 : int32_t(std::min<uint32_t>(FPreTrigger, INT32_MAX));
}

// Tells whether the current record continues the running sequence. It is not a pure query: when no
// start index is known it also sets the start index and the reference stamp.
bool TMviValRecAB::GetReTrgSequence()
{
    if (FPreTrigger != CReTrgMark || FSampleNum == 0) return false;
    // A re-trigger record without its first record in this reader (after a restart): the start
    // follows from the samples the last catalogued record holds.
    if (FReTrgStartIdx == 0) {
        // Example: index 120, 3000 catalogued samples and 1000 per record give 120 - 3 = 117 as
        // the start.
        FReTrgStartIdx = int32_t(int64_t(FNextIdx) - int64_t(FSQLLastRecCnt) / int64_t(FSampleNum));
        FReTrgTS = FMviKTmStamp;
    }
    // The record must follow without a gap, and the samples before it must stay below the limit.
    // With 1000 per record, FReTrgNum 49 still joins, while 50 starts a new stored record.
    return int64_t(FReTrgStartIdx) + FReTrgNum == FNextIdx && int64_t(FReTrgNum) * FSampleNum < CMaxSeqSamples;
}

TMvTimeStamp TMviValRecAB::SampleStamp(int32_t Idx) const
{
    // The record's stamp belongs to the trigger, so samples before it get a negative offset: with
    // 100 pre-trigger samples and a step of 100000 ns, sample 0 lies 10 ms earlier.
    const int64_t off = int64_t(std::trunc((double(Idx) - ChkPreTrg()) * FMvRecSpeci.ns));
    return {TMvTimeProgs::IncNSecs(FMviKTmStamp.TSLoc, off), FMviKTmStamp.TSUTC + off};
}

// ---------------------------------------------------------------------------------------------
// Record table and sample file

std::string TMviValRecAB::CreateAt(int32_t Num) const
{
    // Field 0 stands for three columns, local time, UTC and RecID, matching the names that SymbAt
    // gives for it.
    if (Num == 0) return MviDialect().GetCreateTimeUTCRecID();
    return TMviVal::CreateAt(Num);
}

std::string TMviValRecAB::GetSQLCreateTable()
{
    if (FSQLTblNam.empty() || !CheckChannelSymbols()) return {};
    return CreateRecTable(GetFieldCount());
}

std::string TMviValRecAB::GetSQLCreateTblIdx() const
{
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetCrtIdxRecIDTimeUTC(FSQLTblNam);
}

uint32_t TMviValRecAB::BinWord(int32_t Chn, int32_t Idx) const
{
    // Undoes the bit cast of AnalyseValues. Neither index is checked here, so callers must stay
    // within FRecABCVal.
    return std::bit_cast<uint32_t>(FRecABCVal[size_t(Chn)][size_t(Idx)]);
}

std::string TMviValRecAB::GetSQLInsertTable()
{
    // Writes the samples as insert text to a file and returns the file's name, not a statement. An
    // empty result means that there was nothing to write or that writing failed.
    if (FSQLTblNam.empty() || FRecABCVal.empty()) return {};
    int64_t p = 0;
    TMvTimeStamp ref{};
    int64_t recID = 0;
    if (GetReTrgSequence()) {
        // Samples of the sequence that precede this record; the row offsets continue from there.
        // The rows also take the RecID of the sequence's first record, which is what joins them.
        FReTrgLen = int32_t(std::min<int64_t>(int64_t(FReTrgNum) * FSampleNum, INT32_MAX));
        p = int64_t(FReTrgLen) - FReTrgPre;
        ref = FReTrgTS;
        recID = int64_t(FNextIdx) - FReTrgNum;
    } else {
        FReTrgLen = 0;
        p = 1 - int64_t(ChkPreTrg());
        FReTrgTS = FMviKTmStamp;
        ref = FMviKTmStamp;
        recID = FNextIdx;
    }
    // Must be read before GetTextFileName, which already counts the index as stored.
    const int32_t lastStored = FSQLLastIdx;
    const std::string fn = GetTextFileName(FNextIdx);
    TNewFile out(fn, 0666);
    const TSQLMySQL& d = MviDialect();
    const bool uni = MviUniStruct();
    const std::string sepa = d.FieldSepa(), lineSepa = d.LineSepa(), lineStart = d.LineStartVari();
    const std::string head = fmt::sprintf(std::string(CInsDumpHead), FSQLTblNam);
    const std::string rowHead = uni ? fmt::sprintf(std::string(CInsDumpLine[1]), FSQLTblNam) : std::string();
    const size_t n = FSampleNum;
    std::string line;
    for (size_t j = 0; j < n; ++j) {
        // Each offset is worked out from the row number instead of being added to the previous
        // one, so cut-off fractions of a step cannot add up over a long record.
        const int64_t off = int64_t(std::trunc((double(j) + double(p)) * FMvRecSpeci.ns));
        const TMvTimeStamp ts{TMvTimeProgs::IncNSecs(ref.TSLoc, off), ref.TSUTC + off};
        if (j == 0) FMvRecABTS1 = ts;
        if (j + 1 == n) FMvRecABTS2 = ts;
        // Without the uni form, rows go out in blocks of 250 under one head. For 600 samples,
        // heads stand before rows 0, 250 and 500, and the stops follow rows 249, 499 and 599.
        if (!uni && j % 250 == 0) out.Write(head + lineSepa);
        line = lineStart + rowHead + d.GetIdentityVal(uint32_t(FSQLMaxID)) + d.MvTStoStrVari(ts) + sepa +
               std::to_string(recID);
        for (size_t c = 0; c < FRecABCVal.size(); ++c) {
            line += sepa;
            // the word unsigned: the binary column holds 32 unsigned bits
            line += int32_t(c) == FBinChnIdx ? std::to_string(BinWord(int32_t(c), int32_t(j)))
                                             : TSQLMySQL::SglToPasStr(FRecABCVal[c][j]);
        }
        line += d.LineStop(uni || j + 1 == n || j % 250 == 249);
        line += lineSepa;
        out.Write(line);
        // FSQLMaxID is the next free row number, not the highest one used.
        ++FSQLMaxID;
    }
    if (!out.Commit()) {
        // Taking the index back lets the same record pass the test in AnalyseValues when it is
        // read again.
        FSQLLastIdx = lastStored;
        // what the user is told: the file and the cause in German
        FLastErr = fmt::sprintf("%s: %s", StatClsName(),
                                out.ErrorCode() ? WriteFailureText(fn, out.ErrorCode())
                                                : "Die Datei " + fn + " kann nicht gespeichert werden.");
        Log(FLastErr);
        return {};
    }
    return fn;
}

std::string TMviValRecAB::GetSQLInsertRecABCD() const
{
    if (FSQLTblNam.empty()) return {};
    const TMvEvtReason reas = StartsTextAZ(FEvSymb, "TRGSW") ? reaDT : rea__;
    return MviDialect().GetInsMviRecLink(FMviKTmStamp, FMvRecTyp, FullStatName() + BBExt(), FSQLTblNam, FEvSymb, FEvID,
                                         uint32_t(std::max(FNextIdx, 0)), FSampleNum, 10240, float(FUC[1]), FFrqMains,
                                         0, reas, std::string(1, CMinus));
}

std::string TMviValRecAB::GetSQLLastRecCnt() const
{
    if (FSQLTblNam.empty()) return {};
    const TSQLMySQL& d = MviDialect();
    const std::string tbl = std::string(CMvSysTblName[tyRecord]);
    const std::string cmp = d.GetCompareStr(flTabName, FSQLTblNam);
    // The inner select finds the highest RecID of this table and station, the outer one the sample
    // count stored with it. GetReTrgSequence needs that count to find the start of a sequence
    // after a restart.
    return fmt::sprintf("SELECT %s FROM %s WHERE %s %s %s=(SELECT MAX(%s) FROM %s WHERE %s %s %s)", "Sample", tbl, cmp,
                        d.OpAnd(), "RecID", "RecID", tbl, cmp, d.OpAnd(),
                        d.GetEqualStr(flStat, FullStatName() + BBExt()));
}

void TMviValRecAB::GetTSMvData(TMvTimeStamp& TS1, TMvTimeStamp& TS2) const
{
    // Both stamps are set while GetSQLInsertTable writes its rows, so they describe the last
    // record written there.
    TS1 = FMvRecABTS1;
    TS2 = FMvRecABTS2;
}

void TMviValRecAB::SetSQLMinMaxVal(const std::string& Itm)
{
    FSQLAvail = true;
    const TDateTime y2000 = EncodeDate(2000, 1, 1);
    // Once a minimum time after 2000 is held, a further row is only logged, so a repeated answer
    // cannot set the reading position back.
    const bool dblErr = FSQLMinDT > y2000;
    if (!dblErr) {
        // the device records that the last catalogued sequence spans, less one
        const int32_t k = FMvRecSpeci.Len > 0 ? FSQLLastRecCnt / FMvRecSpeci.Len - 1 : -1;
        // Each call takes its field off the front of s, so the reads must keep the column order of
        // the row.
        std::string s = Itm;
        FSQLMinID = IntFromStr(s, 0);
        // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
        FSQLMinDT = std::max(DateTimeFromStr(s, 0, TFormatSettings::Invariant()), y2000);
        FSQLMinUTC = Int64FromStr(s, 0);
        FSQLMaxID = IntFromStr(s, 0) + 1;
        FSQLMaxDT = std::max(DateTimeFromStr(s, 0, TFormatSettings::Invariant()), y2000);
        FSQLMaxUTC = Int64FromStr(s, 0);
        // A joined sequence is stored under its first index, so the index of its last device
        // record is worked out here: RecID 117 with 3000 samples at length 1000 gives k = 2 and
        // 119. FSQLLastRecCnt and the record length must be known by then.
        FSQLRecID = int32_t(std::clamp<int64_t>(int64_t(IntFromStr(s, 0)) + k, INT32_MIN, INT32_MAX));
        ResumeAt(FSQLRecID);
    }
    Log(fmt::sprintf("%s_%s_%s: TblNam=%s FI=%d SQL=%d/%s DblErr=%s - %s", "IMPORTANT", MvClassName(), StatClsName(),
                     FSQLTblNam, FNextIdx, FSQLMaxID, DateTimeToStr(FSQLMaxDT, UserFormatSettings()),
                     dblErr ? "True" : "False", Itm));
}

// ---------------------------------------------------------------------------------------------
// Display

std::string TMviValRecAB::SymbAt(int32_t Num) const
{
    if (Num == 0) return "TIME;TSUTC;RecID";
    if (Num >= 1 && Num <= ChNum() && Num <= int32_t(FMvValue.size())) return FMvValue[size_t(Num - 1)].Syno;
    return fmt::sprintf("Err_%d", Num);
}

std::string TMviValRecAB::StringAt(int32_t Num) const
{
    // A trace has no single current value to show, so channels answer with a fixed text.
    return Num == 0 ? TMvTimeProgs::NovaTS_to_StrMicSec(FMviKTmStamp.TSLoc) : std::string("OK");
}

std::string TMviValRecAB::BinPattern(uint32_t Word) const
{
    std::string s;
    // Shows the low 16 bits, highest first, in groups of four. The separator is the same character
    // as a clear bit, so a reader must go by position: 0x8001 gives a plus, 17 minus signs and a
    // plus.
    for (int b = 15; b >= 0; --b) {
        s += (Word >> b) & 1 ? '+' : '-';
        if (b % 4 == 0 && b > 0) s += '-';
    }
    return s;
}

void TMviValRecAB::OneDataRecord(int32_t Idx, int64_t& TS, std::span<uint32_t> VV) const
{
    // The stamp is set even for an index outside the record; VV then stays untouched. Values are
    // raw 32-bit words, so the caller must read analogue channels as float bits.
    TS = SampleStamp(Idx).TSLoc;
    if (Idx < 0 || FRecABCVal.empty() || size_t(Idx) >= FRecABCVal[0].size()) return;
    for (size_t j = 0; j < VV.size() && j < FRecABCVal.size(); ++j) VV[j] = BinWord(int32_t(j), Idx);
}

void TMviValRecAB::FillColumn(int32_t Chn, std::vector<std::string>& C)
{
    // C[0] is left alone and the rows start at C[1]. The check for an empty list also keeps
    // C.size() - 1 from wrapping.
    if (C.empty() || FRecABCVal.empty()) return;
    const size_t rows = std::min(C.size() - 1, FRecABCVal[0].size());
    if (Chn == 0) {
        for (size_t j = 0; j < rows; ++j)
            C[j + 1] = fmt::sprintf("%d: %s", j + 1, MviDialect().MvTStoStrDump(SampleStamp(int32_t(j))));
        return;
    }
    const size_t c = size_t(Chn - 1);
    // Channels count from 1 here. A negative number wraps in the line above and is caught by the
    // first test.
    if (Chn < 1 || c >= FRecABCVal.size()) return;
    for (size_t j = 0; j < rows; ++j)
        C[j + 1] = int32_t(c) == FBinChnIdx ? BinPattern(BinWord(int32_t(c), int32_t(j))) : Fixed3(FRecABCVal[c][j]);
}

std::string TMviValRecAB::DataAsString() const
{
    std::string r;
    if (FRecABCVal.empty()) return r;
    const TSQLMySQL& d = MviDialect();
    // Takes the smaller of the configured and the decoded channel count, as the two can differ
    // once a new configuration has arrived.
    const size_t chn = std::min<size_t>(size_t(std::max(0, GetFieldCount() - 1)), FRecABCVal.size());
    for (size_t j = 0; j < FRecABCVal[0].size(); ++j) {
        r += d.MvTStoStrVari(SampleStamp(int32_t(j)));
        for (size_t c = 0; c < chn; ++c) {
            r += ';';
            r += int32_t(c) == FBinChnIdx ? BinPattern(BinWord(int32_t(c), int32_t(j)))
                                          : TSQLMySQL::SglToPasStr(FRecABCVal[c][j]);
        }
        r += "\r\n";
    }
    return r;
}

} // namespace mv
