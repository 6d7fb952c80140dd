/*
 * Turns binary measuring records into insert text, or CSV rows, for database tables. ReadRecABFile
 * handles records that carry no full time stamp of their own and works out their times. Both
 * ReadSyncDataFile forms wrap their input in a TRecFeed and run the same ReadSyncRecords, which
 * sorts stamped records into new, stored and left-out ones and adds harmonic rows for records
 * above a threshold. Each writer holds one finished row back, because a row's ending depends on
 * whether another follows. Row numbers and the newest stamp are references that go on counting
 * from the caller's values.
 */
#include "FileReadOutRecSQL.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <fstream>
#include <iterator>

#include "FileReadOutSQLText.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"

namespace mv {

namespace {

// Added once to the stored mark before reading, so a record at most this far above it counts as
// the stored newest one and not as new.
constexpr int64_t CMarkStep = CSameRecordNs;
constexpr uint32_t CRecBMaxCount = 9999999;  // 100-ns steps within a second
constexpr float CCurrFundMin = 0.1f;         // fundamental / 100 above this: the current's row is written
// Stored single values read back as text may carry six digits only: a harmonic row of the file
// is the stored one when every value is this close.
constexpr float CRecCSameRel = 2e-5f;

// A value of type T at Offs of the record; bytes missing from a shorter data point stay zero.
template <class T>
T ReadAt(const uint8_t* rec, int32_t recSize, int32_t offs, int32_t len)
{
    // Starting from zero is what makes a partial copy well defined, and memcpy allows offsets that
    // are not aligned for T.
    T v{};
    if (offs < 0 || len <= 0 || offs >= recSize) return v;
    // The smallest of three limits wins: with recSize 18, offs 16 and len 4 only 2 bytes are
    // copied, so nothing behind the record is read.
    const size_t n = std::min<size_t>({sizeof(T), static_cast<size_t>(len), static_cast<size_t>(recSize - offs)});
    std::memcpy(&v, rec + offs, n);
    return v;
}

// The status word is a 32-bit set of flags, whatever the dictionary says of it.
TMvValTyp ValTypOf(const std::vector<TTblStrc>& lst, size_t i)
{
    // Without this the status word would have no column, since ColsOf gives 0 for an unknown type.
    return i == 1 && lst[i].ValTyp == vtUnknown ? vtBit32 : lst[i].ValTyp;
}

// Table columns a data point takes. An extreme needs two, its stamp and its value; 0 keeps the
// type out of the row. The switch in ReadSyncRecords must append just as many fields for each
// type, or values and column names no longer match.
int32_t ColsOf(TMvValTyp t)
{
    switch (t) {
    case vtInt32:
    case vtFloat32:
    case vtFloat64:
    case vtBit32:
    case vtBitVector: return 1;
    case vtExtreme: return 2;
    default: return 0;
    }
}

constexpr std::array<const char*, 6> CRowNam = {"U1H", "U2H", "U3H", "I1H", "I2H", "I3H"};
constexpr std::array<const char*, 6> CRowNamLL = {"U12H", "U23H", "U31H", "I1H", "I2H", "I3H"};

}  // namespace

// While Count is 0, First and Last hold no stamp, so the first one sets both instead of being
// compared with them.
void TLeftOutSpan::Add(int64_t UTC)
{
    First = Count == 0 ? UTC : std::min(First, UTC);
    Last = Count == 0 ? UTC : std::max(Last, UTC);
    ++Count;
}

// Joins two spans. An empty Other must be skipped because its First and Last are no stamps and
// would falsify the minimum and maximum.
void TLeftOutSpan::Add(const TLeftOutSpan& Other)
{
    if (Other.Count == 0) return;
    First = Count == 0 ? Other.First : std::min(First, Other.First);
    Last = Count == 0 ? Other.Last : std::max(Last, Other.Last);
    Count += Other.Count;
}

// An entry of Owners holds from its key up to the next key, so the entry before upper_bound
// decides. With keys 10 and 20, RecID 15 belongs to the entry at 10, 20 to the one at 20, and 9
// lies before the first entry and is unknown.
TRecCResume::TOwner TRecCResume::OwnerOf(uint32_t RecID) const
{
    auto at = Owners.upper_bound(RecID);
    if (at == Owners.begin()) return owUnknown;
    return std::prev(at)->second == Cls ? owOurs : owOther;
}

// Recognises a voltage harmonic by the bytes of SrcID and gives its row 0..2. The second byte must
// be 3, 5 or 7, or 11, 13 or 15 for ls3Ltr. For example 0x02050300 has bytes 2, 5 and 3 and gives
// row (5 - 3) / 2 = 1 outside ls3Ltr. Order 1 is refused. Row stays as it was when the answer is
// false.
bool IsRecCVolt(uint32_t SrcID, TLeiterSys Leiter, uint32_t& Row)
{
    const uint32_t grp = SrcID >> 24, vec = (SrcID >> 16) & 0xFF, ord = (SrcID >> 8) & 0xFF;
    if (grp != 2 || ord <= 1) return false;
    const uint32_t first = Leiter == ls3Ltr ? 11 : 3;
    if (vec < first || vec > first + 4 || (vec - first) % 2 != 0) return false;
    Row = (vec - first) / 2;
    return true;
}

// The same for currents, with 37, 39 and 41 as second byte: 0x02270100 has 39 there and gives row
// 1. Order 1 is accepted here because the fundamental is needed to scale the current's harmonics.
bool IsRecCCurr(uint32_t SrcID, uint32_t& Row)
{
    const uint32_t grp = SrcID >> 24, vec = (SrcID >> 16) & 0xFF, ord = (SrcID >> 8) & 0xFF;
    if (grp != 2 || ord < 1 || vec < 37 || vec > 41 || (vec - 37) % 2 != 0) return false;
    Row = (vec - 37) / 2;
    return true;
}

// Names the data columns in the order in which ReadSyncRecords appends their values. Both loops
// start at entry 1, count from 4 and test MaxCols after each entry, so a change to the choice or
// the limit has to be made in both.
std::vector<TSyncColumn> SyncDataColumns(const std::vector<TTblStrc>& DataLst, TmsModul Modul, int32_t MaxCols)
{
    std::vector<TSyncColumn> r;
    int32_t cnt = 4;
    for (size_t i = 1; i < DataLst.size(); ++i) {
        const TMvValTyp t = ValTypOf(DataLst, i);
        if ((i == 1 || DataLst[i].ms == Modul) && ColsOf(t) > 0) {
            r.push_back({DataLst[i].Short, t});
            cnt += ColsOf(t);
        }
        if (cnt >= MaxCols) break;
    }
    return r;
}

// Writes one row per record and returns their number. With RecB the time comes from a 100-ns
// counter at the start of the record, otherwise from the record's index and SampleRate. IdxHigh
// rises by one per record, and mvts is left at the stamp of the last one. A refusal returns 0 and
// tells its reason in Res.
int32_t ReadRecABFile(const std::string& TxtFN, const TBytes& MemStream, int32_t MemRecSize,
                      const std::vector<TTblStrc>& DataLst, const std::string& SQLTbl, int32_t RecID,
                      const TMvTimeStamp& TSStart, int32_t BiasSec, uint32_t SampleRate, bool RecB,
                      const std::vector<std::string>& FldLst, uint32_t& IdxHigh, TMvTimeStamp& mvts, TReadResult* Res)
{
    TReadResult res;
    // Also keeps zero and negative sizes away from the division below. Res is left untouched on
    // this way out.
    if (MemRecSize <= 3) return 0;
    const TSQLMySQL* d = sqltext::Dialect(res);
    if (!d || !sqltext::CheckTable(SQLTbl, res)) {
        PassResult(Res, std::move(res));
        return 0;
    }
    // the sample times divide by the rate
    if (!RecB && SampleRate == 0) {
        res.Fail(roBad, "sample rate 0: the samples have no time");
        PassResult(Res, std::move(res));
        return 0;
    }
    sqltext::TTextOut out;
    if (!out.OpenFile(TxtFN, res)) {
        PassResult(Res, std::move(res));
        return 0;
    }
    // With uni each row is closed as a statement of its own and no head is written. Otherwise a
    // head opens each block of CRecABBlockRows rows; CSV has one header line and no heads.
    const bool uni = d->GetUniStruct();
    const bool csv = sqltext::IsCSV(*d);
    const std::string sep = d->FieldSepa(), lsep = d->LineSepa(), lstart = d->LineStartVari();
    const std::string prefix = fmt::sprintf(std::string(CInsDumpLine[uni ? 1 : 0]), SQLTbl);
    const std::string head = fmt::sprintf(std::string(CInsDumpHead), SQLTbl);
    if (csv) out.Put(sqltext::CSVHeader(*d, FldLst));

    // Only whole records count: 1000 bytes at 48 bytes a record give 20 rows, and the last 40
    // bytes are not read.
    const size_t n = MemStream.size() / static_cast<size_t>(MemRecSize);
    // The RecB counter runs within a second, so its base is the start stamp cut to the whole
    // second: 12.345 s becomes 12 s.
    const int64_t startSec = TSStart.TSUTC / CNanoPerSec * CNanoPerSec;
    int64_t elapsed = 0;
    uint32_t prevCount = 0;
    std::string pending, row;
    // Writes the held row, whose index is i. The head goes before the first row of a block, and
    // the ending closes the statement at the block's last row or at the last row of all.
    auto write = [&](size_t i, bool last) {
        if (!uni && !csv && i % CRecABBlockRows == 0) out.Put(head + lsep);
        const bool end = last || uni || i % CRecABBlockRows == CRecABBlockRows - 1;
        out.Put(lstart);
        out.Put(pending);
        out.Put(d->LineStop(end));
        out.Put(lsep);
    };
    for (size_t j = 0; j < n; ++j) {
        const uint8_t* rec = MemStream.data() + j * static_cast<size_t>(MemRecSize);
        ++IdxHigh;
        if (RecB) {
            // The cap keeps the stamp inside its second: 12000000 becomes 9999999, which is
            // 999999900 ns.
            const uint32_t count = std::min(ReadAt<uint32_t>(rec, MemRecSize, 0, 4), CRecBMaxCount);
            // The counter falls only when a new second begins. Counts 9999000 and then 2500 raise
            // elapsed by one, and the second record lies 1 s and 250 µs behind startSec. An equal
            // count stays in the same second.
            if (count < prevCount) ++elapsed;
            prevCount = count;
            mvts.TSUTC = startSec + elapsed * CNanoPerSec + static_cast<int64_t>(count) * 100;
        } else {
            int64_t t = 0;
            // Worked out from the start stamp and the index, not from the stamp before.
            GetSampleTS(TSStart.TSUTC, j, SampleRate, t);
            mvts.TSUTC = t;
        }
        mvts.TSLoc = mvts.TSUTC + static_cast<int64_t>(BiasSec) * CNanoPerSec;
        row = prefix + d->GetIdentityVal(IdxHigh) + d->MvTStoStrVari(mvts) + sep + std::to_string(RecID);
        // With RecB entry 0 is the counter, already used for the time, so the values start at
        // entry 1.
        for (size_t k = RecB ? 1 : 0; k < DataLst.size(); ++k) {
            row += sep;
            row += TSQLMySQL::SglToPasStr(ReadAt<float>(rec, MemRecSize, DataLst[k].Offs, DataLst[k].Len));
        }
        // Now that record j exists, the held row j - 1 is known not to be the last. The swap then
        // makes record j the held one.
        if (j > 0) write(j - 1, false);
        pending.swap(row);
    }
    if (n > 0) write(n - 1, true);
    out.Close(res);
    PassResult(Res, std::move(res));
    return static_cast<int32_t>(n);
}

// The stamp ReadRecABFile would give the first record, found without writing anything. When there
// is no whole record, or the rate is 0 without RecB, it is the start stamp itself.
int64_t RecABFirstStamp(const TBytes& MemStream, int32_t MemRecSize, const TMvTimeStamp& TSStart, uint32_t SampleRate,
                        bool RecB)
{
    if (MemRecSize <= 3 || MemStream.size() < static_cast<size_t>(MemRecSize)) return TSStart.TSUTC;
    if (RecB) {
        const uint32_t count = std::min(ReadAt<uint32_t>(MemStream.data(), MemRecSize, 0, 4), CRecBMaxCount);
        return TSStart.TSUTC / CNanoPerSec * CNanoPerSec + static_cast<int64_t>(count) * 100;
    }
    int64_t t = TSStart.TSUTC;
    if (SampleRate > 0) GetSampleTS(TSStart.TSUTC, 0, SampleRate, t);
    return t;
}

namespace mv_recsql_detail {

// The records in rising order: from memory, or read from a file a block at a time into one
// buffer that is used again.
class TRecFeed {
public:
    // A size of zero or less gives a feed without records instead of a division by zero.
    // Incomplete bytes at the end are not counted.
    TRecFeed(TByteSpan Mem, int32_t Size)
        : FMem(Mem), FSize(Size > 0 ? size_t(Size) : 0), FCount(FSize ? Mem.size() / FSize : 0) {}
    // Here the count is the one Place states; At lowers it if the source ends sooner.
    TRecFeed(const TRecSource& Src, const TRecPlace& Place, int32_t Size)
        : FSrc(&Src), FPos(Place.Pos), FSize(Size > 0 ? size_t(Size) : 0), FCount(FSize ? Place.Count : 0) {}
    size_t Count() const { return FCount; }
    // Record r, asked for in rising order; nullptr (and no more records) when the file ends before it.
    const uint8_t* At(size_t r)
    {
        // There is no bounds check in memory, so r must be below Count(). A pointer from a file
        // source holds only until At loads the next block into the same buffer.
        if (!FSrc) return FMem.data() + r * FSize;
        if (r < FFirst || r >= FFirst + FHave) {
            constexpr size_t CBlock = size_t(1) << 20;
            // Reads as many whole records as fit into 1 MiB, but at least one and no more than are
            // left. At 400 bytes a record that is 2621 records.
            FBuf.resize(std::min(FCount - r, std::max<size_t>(1, CBlock / FSize)) * FSize);
            const size_t got = FSrc->ReadAt(FPos + uint64_t(r) * FSize, FBuf.data(), FBuf.size());
            FFirst = r;
            // A record read only in part is dropped. If not even one is whole, the count is cut to
            // r, which also ends the caller's loop.
            FHave = got / FSize;
            if (FHave == 0) {
                FCount = r;
                return nullptr;
            }
        }
        return FBuf.data() + (r - FFirst) * FSize;
    }

private:
    TByteSpan FMem;
    // Null means the records come from FMem.
    const TRecSource* FSrc = nullptr;
    uint64_t FPos = 0;
    size_t FSize = 0;
    size_t FCount = 0;
    TBytes FBuf;
    // FBuf holds the records FFirst to FFirst + FHave - 1. FHave starts at 0, so the first call of
    // At loads a block.
    size_t FFirst = 0, FHave = 0;
};

// Passes over the records once. A new one becomes a row, with harmonic rows if a voltage harmonic
// exceeds its threshold; a stored one may give its harmonic rows again through Resume; the others
// are only counted by cause. The rows go to one target: batches, the direct string, the sink or
// the file. Returns the number of new rows, 0 after a refusal or when the file cannot be opened.
int32_t ReadSyncRecords(const std::string& Txt_FN, const std::string& RecC_FN, bool ModeViaRAM, TRecFeed& Recs,
                        int32_t MemRecSize, std::vector<TTblStrc>& DataLst, const std::string& SQLClsTbl,
                        const std::string& SQLRecCTbl, int32_t MaxCols, TmsModul Modul, const time_tz_t& TmSet,
                        TLeiterSys Leiter, std::span<const float> thn, const std::vector<std::string>& FldLst,
                        bool RecCChk, std::vector<std::string>& RecCLst, uint32_t& RecC_ID, uint32_t& RecC_RecID,
                        uint32_t& IdxHigh, TMvTimeStamp& MvTSHigh, int32_t& RecSkip, bool& DirMode,
                        std::string& DirStr, TReadResult* Res, const TTextSink* Sink, TRecCResume* Resume,
                        const TSyncBatchSink* Batch, TRecsLeftOut* LeftOut)
{
    TReadResult res;
    DirStr.clear();
    DirMode = false;
    RecSkip = 0;
    int32_t rows = 0;
    const TSQLMySQL* d = sqltext::Dialect(res);
    auto refuse = [&](std::string text) {
        res.Fail(roBad, std::move(text));
        PassResult(Res, std::move(res));
        return 0;
    };
    if (!d) return refuse(res.Text);
    if (!sqltext::CheckTable(SQLClsTbl, res) || (RecCChk && !sqltext::CheckTable(SQLRecCTbl, res)))
        return refuse(res.Text);
    // The thresholds are indexed by order - 2 without a further check, so a shorter list would be
    // read past its end.
    if (RecCChk && thn.size() < CHrmOrders)
        return refuse(fmt::format("{} harmonic thresholds, {} expected", thn.size(), CHrmOrders));
    const bool uni = d->GetUniStruct();
    const bool csv = sqltext::IsCSV(*d);
    tmStamp_t validMin{}, validMax{};
    TM.TS_Valid(validMin, validMax);
    // The unshifted mark stays here, because telling older records from a repeat of the newest
    // needs both values. MvTSHigh keeps the added step when no new row follows.
    const int64_t storedHigh = MvTSHigh.TSUTC;
    MvTSHigh.TSUTC = TMvTimeProgs::IncNSecs(MvTSHigh.TSUTC, CMarkStep);
    TRecsLeftOut leftOut;
    TRecsLeftOut& left = LeftOut ? *LeftOut : leftOut;
    // The counts apply to this call alone, even when the caller passes the same object again.
    left = TRecsLeftOut();
    left.StoredHigh = storedHigh;
    left.ValidMin = validMin;
    left.ValidMax = validMax;
    if (MemRecSize < 16) {
        PassResult(Res, std::move(res));
        return 0;
    }
    if (DataLst.size() < 2) return refuse("no status word among the data points");

    const std::string sep = d->FieldSepa(), lsep = d->LineSepa(), lstart = d->LineStartVari();
    const std::string prefix = fmt::sprintf(std::string(CInsDumpLine[uni ? 1 : 0]), SQLClsTbl);
    const std::string head = fmt::sprintf(std::string(CInsDumpHead), SQLClsTbl);
    const std::string recCPrefix = RecCChk ? fmt::sprintf(std::string(CInsDumpLine[uni ? 1 : 0]), SQLRecCTbl) : "";
    const std::string recCHead = RecCChk ? fmt::sprintf(std::string(CInsDumpHead), SQLRecCTbl) : "";
    const std::string csvHead = csv ? sqltext::CSVHeader(*d, FldLst) : "";
    const auto& rowNam = Leiter == ls3Ltr ? CRowNamLL : CRowNam;
    const size_t phaseBase = Leiter == ls3Ltr ? 5 : 1;  // CPhaseTxt: "l1".. or "l12"..

    // The harmonic table (rows U1..U3, I1..I3; orders 2..50) and the current fundamentals keep a
    // record's values until a later record carries new ones.
    std::array<std::array<float, CHrmOrders>, 6> hrm{};
    // Zero until a current's order 1 has been read, which keeps that current's harmonic row out
    // until then.
    std::array<float, 3> fund{};
    std::string recC;  // the harmonic text
    // Lets the status word pass the module test of the value loop like any other entry. The
    // caller's list is changed by this.
    DataLst[1].ms = Modul;

    sqltext::TTextOut out;
    bool opened = false;
    const size_t n = Recs.Count();
    std::string pending, row;
    std::string pendingRecC, rowRecC;  // the harmonic rows of the pending record and of this one
    std::string batchRows;             // the rows of the batch not handed on yet
    bool failed = false;
    // Hands on rows and harmonic text together. Text without rows is possible, when only stored
    // records gave harmonic rows. Both strings are cleared because a moved-from string has no
    // defined content and both are filled again.
    auto flushBatch = [&] {
        if (!batchRows.empty() || !recC.empty()) (*Batch)(std::move(batchRows), std::move(recC));
        batchRows.clear();
        recC.clear();
    };
    auto write = [&](int32_t i, bool last) {
        // The target is opened with the first row, so a call without new rows leaves an earlier
        // row file alone.
        if (!opened) {
            opened = true;
            // Estimates the whole text from the first row: 500 bytes and 10000 records, 2000 of
            // them skipped, give 4000000 bytes to compare with the limit.
            const int64_t estimate = static_cast<int64_t>(pending.size()) * (static_cast<int64_t>(n) - RecSkip);
            DirMode = !Batch && ModeViaRAM && FGlobal.UniLoad && estimate < CSyncDirModeLimit;
            if (DirMode) out.OpenMemory(DirStr);
            else if (Batch) out.OpenMemory(batchRows);
            else if (Sink) out.OpenSink(*Sink);
            else if (!out.OpenFile(Txt_FN, res)) failed = true;
            if (csv) out.Put(csvHead);
        }
        // Added only now, when the record's own row is written, so both end up in the same batch.
        recC += pendingRecC;
        pendingRecC.clear();
        if (!uni && !csv && i % CSyncBlockRows == 0) out.Put(head + lsep);
        // Kept apart from uni: there each row closes its statement, but batches still go out only
        // after CSyncBlockRows rows.
        const bool blockEnd = last || i % CSyncBlockRows == CSyncBlockRows - 1;
        out.Put(lstart);
        out.Put(pending);
        out.Put(d->LineStop(blockEnd || uni));
        out.Put(lsep);
        if (Batch && blockEnd) flushBatch();
    };
    // The harmonic rows of a record: its row numbers (0..5) and their values.
    struct THrmRow {
        size_t R = 0;
        std::array<float, CHrmOrders> V{};
    };
    auto recCRows = [&] {
        std::vector<THrmRow> out;
        for (size_t r = 0; r < 6; ++r) {
            // A fundamental of 8 gives 0.08 and the current's row is left out. The negated
            // comparison also leaves it out when the fundamental is NaN.
            if (r >= 3 && !(fund[r - 3] / 100 > CCurrFundMin)) continue;
            THrmRow h{r, {}};
            // Currents become percent of their fundamental, voltages stay as read: a harmonic of 2
            // at a fundamental of 50 gives 2 / 0.5 = 4.
            const float scale = r >= 3 ? fund[r - 3] / 100 : 1.0f;
            for (size_t o = 0; o < CHrmOrders; ++o) h.V[o] = hrm[r][o] / scale;
            out.push_back(h);
        }
        return out;
    };
    // The harmonic rows of a record, with its stamp and its values.
    auto writeRecC = [&](const std::string& evName, const TMvTimeStamp& ts, std::string& to) {
        // Unless uni or CSV is set, each record forms its own statement here, closed by its last
        // row. RecC_ID counts rows and RecC_RecID counts records, so three voltages and one
        // current use four IDs and one RecID.
        const std::vector<THrmRow> rows = recCRows();
        if (!uni && !csv) to += recCHead + lsep;
        for (size_t k = 0; k < rows.size(); ++k) {
            std::string line = recCPrefix + d->GetIdentityVal(RecC_ID) + d->MvTStoStrVari(ts) + sep +
                               std::to_string(RecC_RecID) + sep + d->QuotedStr(rowNam[rows[k].R]) + sep +
                               d->QuotedStr(evName);
            for (size_t h = 0; h < CHrmOrders; ++h) line += sep + TSQLMySQL::SglToPasStr(rows[k].V[h]);
            to += lstart + line + d->LineStop(uni || k + 1 == rows.size()) + lsep;
            ++RecC_ID;
        }
        RecCLst.push_back(fmt::format("{}={};{}", evName, int64_t{ts.TSLoc}, int64_t{ts.TSUTC}));
        ++RecC_RecID;
    };
    // How much of a record's harmonic rows the stored rows at its stamp hold: the stored record
    // (one RecID) this class wrote there, its rows in Have. None: another class's rows or none at
    // all. Where no import mark tells the writer, the record whose every row is one of them.
    auto sameValue = [](float a, float b) {
        // NaN equals nothing in a plain comparison, so two NaN values are matched here and a
        // single one is a difference.
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        // The tolerance is relative to the larger value: 100 and 100.001 count as equal, 100 and
        // 100.003 do not. Two zeros pass because the limit itself is included.
        return std::fabs(a - b) <= CRecCSameRel * std::max(std::fabs(a), std::fabs(b));
    };
    auto storedOf = [&](const std::string& evName, int64_t utc, std::vector<const TStoredRecCRow*>& Have) {
        Have.clear();
        const auto at = Resume->Stored.find(utc);
        if (at == Resume->Stored.end()) return;
        const std::vector<THrmRow> want = recCRows();
        // Rows at one stamp may come from several records, so they are grouped by RecID and judged
        // as a group.
        std::map<uint32_t, std::vector<const TStoredRecCRow*>> byRec;
        for (const TStoredRecCRow& s : at->second) byRec[s.RecID].push_back(&s);
        for (const auto& [recID, rows] : byRec) {
            const TRecCResume::TOwner owner = Resume->OwnerOf(recID);
            if (owner == TRecCResume::owOther) continue;
            // A known owner settles it without comparing values. With an unknown owner each stored
            // row must match the event name and one of the wanted rows in all its values.
            const bool ours = owner == TRecCResume::owOurs || std::all_of(rows.begin(), rows.end(), [&](const TStoredRecCRow* s) {
                if (!SameTextAZ(s->Ev, evName)) return false;
                return std::any_of(want.begin(), want.end(), [&](const THrmRow& w) {
                    if (!SameTextAZ(s->Row, rowNam[w.R])) return false;
                    for (size_t o = 0; o < CHrmOrders; ++o)
                        if (!sameValue(s->H[o], w.V[o])) return false;
                    return true;
                });
            });
            // The largest fitting group is kept, at equal size the one with the lower RecID. Have
            // points into Resume->Stored, which must not change while it is used.
            if (ours && rows.size() > Have.size()) Have = rows;
        }
    };
    // Stored records newer than the newest stored harmonic row give their harmonic rows again.
    const bool redo = RecCChk && Resume;
    int64_t fileHigh = 0;  // the newest in-range stamp of the file so far
    bool fileSeen = false;
    std::vector<int64_t> fileOlder;  // the file's rising stamps not newer than the stored rows

    // The count is asked for on each pass because At can lower it when the file ends early.
    for (size_t r = 0; r < Recs.Count() && !failed; ++r) {
        const uint8_t* rec = Recs.At(r);
        if (!rec) break;
        tmStamp_t ts;
        std::memcpy(&ts, rec, sizeof(ts));
        const TMvTimeStamp mts = TMvTimeProgs::TSFromFile(ts, TmSet);
        const bool inRange = ts.soc >= validMin.soc && ts.soc <= validMax.soc;
        // MvTSHigh moves with each new row, so a repeated or earlier stamp further on in the file
        // is not new either.
        const bool newRow = inRange && mts.TSUTC > MvTSHigh.TSUTC;
        // A record not newer than one before it in the file was never stored, whatever the table
        // holds at its stamp: the clock went back, and the cause is the file's own.
        const bool setBack = inRange && !newRow && fileSeen && mts.TSUTC <= fileHigh;
        // one not newer than the stored rows at a stamp the file did not give before may be a
        // stored record itself (the file imported again after a newer one): the table tells
        const bool setBackStored =
            setBack && mts.TSUTC <= storedHigh && !std::binary_search(fileOlder.begin(), fileOlder.end(), mts.TSUTC);
        if (inRange) {
            if (!fileSeen || mts.TSUTC > fileHigh) {
                // Added only when above fileHigh, which keeps the list sorted as the binary search
                // above requires.
                if (mts.TSUTC <= storedHigh) fileOlder.push_back(mts.TSUTC);
            }
            // Stamps out of range never get here; a single one far in the future would make all
            // later records look set back.
            fileHigh = fileSeen ? std::max(fileHigh, mts.TSUTC) : mts.TSUTC;
            fileSeen = true;
        }
        // only while no new row came: the stored records precede the new ones
        const bool recCOnly = !newRow && !setBack && inRange && redo && rows == 0 && mts.TSUTC <= storedHigh &&
                              mts.TSUTC >= Resume->From;
        if (!newRow && !recCOnly) {
            ++RecSkip;
            // These go to a list of their own and into none of the counts by cause, since only the
            // table can tell whether they are stored.
            if (setBackStored) {
                left.SetBackOlder.push_back(mts.TSUTC);
                continue;
            }
            // The order decides when several causes fit: range first, then the clock, then age.
            // What remains lies above storedHigh by no more than CMarkStep.
            const TLeftOutWhy why = !inRange ? lwOutOfRange
                                    : setBack ? lwSetBack
                                    : mts.TSUTC <= storedHigh ? lwOlder
                                                              : lwSameAsNewest;
            left.By[why].Add(mts.TSUTC);
            if (why == lwOlder) left.Older.push_back(mts.TSUTC);
            continue;
        }
        if (newRow) {
            // Raised before the row is built, so the row carries its own new number.
            ++IdxHigh;
            MvTSHigh = mts;
        }
        bool exceed = false;
        std::string evName;
        row = prefix + std::to_string(IdxHigh) + sep + d->MvTStoStrVari(mts);
        int32_t cnt = 4;
        // Stored records run through this loop too: their values update the harmonic table and the
        // fundamentals and decide whether a threshold is exceeded. Their row text is then dropped.
        for (size_t i = 1; i < DataLst.size(); ++i) {
            const TTblStrc& e = DataLst[i];
            if (e.ms == Modul) {
                const TMvValTyp t = ValTypOf(DataLst, i);
                switch (t) {
                case vtInt32:
                    row += sep;
                    row += std::to_string(ReadAt<int32_t>(rec, MemRecSize, e.Offs, e.Len));
                    break;
                case vtFloat32: {
                    const float v = ReadAt<float>(rec, MemRecSize, e.Offs, e.Len);
                    row += sep;
                    d->AppendSgl(row, v);
                    uint32_t hr = 0;
                    const uint32_t ord = e.getHrmNum();
                    if (RecCChk && ord >= 2 && ord <= 50 && IsRecCVolt(e.SrcID, Leiter, hr)) {
                        // Each value is kept, even after the threshold test has succeeded, because
                        // the harmonic rows need the full set.
                        hrm[hr][ord - 2] = v;
                        // The first value above its threshold, in the order of the data points,
                        // names the event; later ones do not change it. A value equal to the
                        // threshold does not count.
                        if (!exceed && thn[ord - 2] < v) {
                            exceed = true;
                            evName = fmt::format("UHN_{}_H{}", CPhaseTxt[phaseBase + hr], ord);
                        }
                    } else if (RecCChk && IsRecCCurr(e.SrcID, hr)) {
                        // Order 1 becomes the scale, the others go into rows 3 to 5: current 1
                        // with order 5 lands in hrm[4][3].
                        if (ord == 1) fund[hr] = v;
                        else if (ord <= 50) hrm[hr + 3][ord - 2] = v;
                    }
                    break;
                }
                case vtFloat64:
                    row += sep;
                    row += TSQLMySQL::DblToPasStr(ReadAt<double>(rec, MemRecSize, e.Offs, e.Len));
                    break;
                case vtBit32:
                case vtBitVector:
                    row += sep;
                    row += std::to_string(ReadAt<uint32_t>(rec, MemRecSize, e.Offs, e.Len));
                    break;
                case vtExtreme: {
                    ext_t x = ReadAt<ext_t>(rec, MemRecSize, e.Offs, e.Len);
                    // The stamp of an extreme is written in whole seconds.
                    x.time.fracsec = 0;
                    row += sep + d->MvUnixToStrVari(TMvTimeProgs::TStoLinear(TMvTimeProgs::TSNormalizeLocal(x.time, TmSet)));
                    row += sep + TSQLMySQL::SglToPasStr(x.value);
                    break;
                }
                default: break;
                }
                cnt += ColsOf(t);
            }
            if (cnt >= MaxCols) break;
        }
        // A stored record counts as skipped whatever happens next. It gives harmonic text only if
        // a threshold was exceeded and the table holds fewer of its rows than it should.
        if (recCOnly) {
            ++RecSkip;
            left.By[lwOlder].Add(mts.TSUTC);
            left.Older.push_back(mts.TSUTC);
            if (!exceed) continue;
            std::vector<const TStoredRecCRow*> have;
            storedOf(evName, mts.TSUTC, have);
            const size_t want = recCRows().size();
            if (have.size() >= want) continue;
            if (have.empty()) {
                writeRecC(evName, mts, recC);
                continue;
            }
            // cut short: its stored rows go, its whole set comes again under its RecID, with its
            // numbers when they are the table's last ones
            uint32_t lowID = have[0]->ID, highID = have[0]->ID;
            for (const TStoredRecCRow* h : have) {
                lowID = std::min(lowID, h->ID);
                highID = std::max(highID, h->ID);
            }
            Resume->Replace.emplace_back(mts.TSUTC, have[0]->RecID);
            const uint32_t id = RecC_ID, recID = RecC_RecID;
            // If the stored part has IDs 41 to 43, TopID is 43 and RecC_ID is 44, a set of six is
            // written as 41 to 46 and counting goes on at 47. If later rows exist, the set takes
            // new numbers from RecC_ID instead.
            const bool top = highID >= Resume->TopID;
            if (top) RecC_ID = lowID;
            RecC_RecID = have[0]->RecID;
            writeRecC(evName, mts, recC);
            RecC_ID = top ? std::max(RecC_ID, id) : RecC_ID;
            // writeRecC has counted on from the old RecID, so the number for the next new record
            // must be put back.
            RecC_RecID = recID;
            continue;
        }
        // a record's harmonic rows go out with that record
        if (exceed) writeRecC(evName, mts, rowRecC);
        if (rows > 0) write(rows - 1, false);
        pending.swap(row);
        pendingRecC.swap(rowRecC);
        rowRecC.clear();
        ++rows;
    }
    if (rows > 0 && !failed) write(rows - 1, true);
    // Needed for harmonic text of stored records when no new row came; after a last row it finds
    // both strings empty and does nothing.
    if (Batch) flushBatch();
    // the rows and their harmonic rows replace the files of an earlier read-out together
    sqltext::TTextOut outRecC;
    if (!Batch && !recC.empty() && !failed && outRecC.OpenFile(RecC_FN, res)) outRecC.Put(recC);
    sqltext::TTextOut::CloseTogether({&out, &outRecC}, res);
    PassResult(Res, std::move(res));
    return failed ? 0 : rows;
}

}  // namespace mv_recsql_detail

int32_t ReadSyncDataFile(const std::string& Txt_FN, const std::string& RecC_FN, bool ModeViaRAM,
                         const TBytes& MemStream, int32_t MemRecSize, std::vector<TTblStrc>& DataLst,
                         const std::string& SQLClsTbl, const std::string& SQLRecCTbl, int32_t MaxCols,
                         TmsModul Modul, const time_tz_t& TmSet, TLeiterSys Leiter, std::span<const float> thn,
                         const std::vector<std::string>& FldLst, bool RecCChk, std::vector<std::string>& RecCLst,
                         uint32_t& RecC_ID, uint32_t& RecC_RecID, uint32_t& IdxHigh, TMvTimeStamp& MvTSHigh,
                         int32_t& RecSkip, bool& DirMode, std::string& DirStr, TReadResult* Res,
                         const TTextSink* Sink, TRecCResume* Resume, const TSyncBatchSink* Batch,
                         TRecsLeftOut* LeftOut)
{
    mv_recsql_detail::TRecFeed recs(MemStream, MemRecSize);
    return mv_recsql_detail::ReadSyncRecords(Txt_FN, RecC_FN, ModeViaRAM, recs, MemRecSize, DataLst, SQLClsTbl,
                                             SQLRecCTbl, MaxCols, Modul, TmSet, Leiter, thn, FldLst, RecCChk, RecCLst,
                                             RecC_ID, RecC_RecID, IdxHigh, MvTSHigh, RecSkip, DirMode, DirStr, Res,
                                             Sink, Resume, Batch, LeftOut);
}

// Reads from the source block by block. If it ends before Place.Count records, the rows found
// until then are still finished and counted.
int32_t ReadSyncDataFile(const std::string& Txt_FN, const std::string& RecC_FN, bool ModeViaRAM,
                         const TRecSource& Src, const TRecPlace& Place, int32_t MemRecSize,
                         std::vector<TTblStrc>& DataLst, const std::string& SQLClsTbl, const std::string& SQLRecCTbl,
                         int32_t MaxCols, TmsModul Modul, const time_tz_t& TmSet, TLeiterSys Leiter,
                         std::span<const float> thn, const std::vector<std::string>& FldLst, bool RecCChk,
                         std::vector<std::string>& RecCLst, uint32_t& RecC_ID, uint32_t& RecC_RecID,
                         uint32_t& IdxHigh, TMvTimeStamp& MvTSHigh, int32_t& RecSkip, bool& DirMode,
                         std::string& DirStr, TReadResult* Res, const TTextSink* Sink, TRecCResume* Resume,
                         const TSyncBatchSink* Batch, TRecsLeftOut* LeftOut)
{
    mv_recsql_detail::TRecFeed recs(Src, Place, MemRecSize);
    return mv_recsql_detail::ReadSyncRecords(Txt_FN, RecC_FN, ModeViaRAM, recs, MemRecSize, DataLst, SQLClsTbl,
                                             SQLRecCTbl, MaxCols, Modul, TmSet, Leiter, thn, FldLst, RecCChk, RecCLst,
                                             RecC_ID, RecC_RecID, IdxHigh, MvTSHigh, RecSkip, DirMode, DirStr, Res,
                                             Sink, Resume, Batch, LeftOut);
}

}  // namespace mv
