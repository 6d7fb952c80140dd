// The bulk loader's reader of dump text: one row per line in the INSERT form the layer writes
// ("INSERT INTO t VALUES(" on the first line, "(" on the others, values joined by ",", the row
// end "),"/");"), turned into typed values and handed to a bulk loader column by column.
//
// A line is read and checked whole before any of its values is handed on, so a line that fails
// leaves no partial row. Quoted texts are read to their closing quote: commas and doubled quotes
// inside stay in the value (backslash escapes too when the dialect writes them).
#pragma once

#include "MvEnumWords.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "SQLunit.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Kind of one column's value.
MV_ENUM(TLoader, uint8_t, ldDbl, ldInt, ldUInt, ldTS, ldString);

// One value as the bulk loader receives it.
struct TLoadValue {
    TLoader Kind = ldDbl;
    double Dbl = 0;
    int64_t Int = 0;  // ldInt; ldUInt as a signed 64-bit value
    uint16_t Year = 2000, Month = 1, Day = 1, Hour = 0, Min = 0, Sec = 0;  // ldTS
    // ldString: the text, UTF-8; ldDbl: the number as it was read (a loader may pass it on as it
    // stands, the same value without writing it anew). Valid while the row is being put.
    std::string_view Str;
};

// The bulk loader the reader feeds: a table, a data callback that puts every row in one call,
// and the load that calls it once.
class TDALoader {
public:
    virtual ~TDALoader() = default;
    std::string TableName;
    std::function<void(TDALoader& Sender)> OnPutData;
    // Col counted from 0 in table order, Row from 1.
    virtual void PutColumnData(int32_t Col, int32_t Row, const TLoadValue& Val) = 0;
    // Calls OnPutData once; a server failure raises ESQLError.
    virtual void Load() = 0;
};

// A bounded queue of text chunks between a thread that makes them and one that takes them, so
// the two work at once. Either side may give up; the other then stops at its next call.
class TChunkQueue {
public:
    explicit TChunkQueue(size_t MaxChunks) : FMax(MaxChunks < 1 ? 1 : MaxChunks) {}
    // Producer: queues a chunk, waiting while the queue is full; false once cancelled.
    bool Push(std::string&& Chunk);
    // Producer: no more chunks; the consumer takes what is queued, then the end.
    void Close();
    // Either side: gives up; what is queued is dropped.
    void Cancel();
    // Consumer: the next chunk, waiting for one; false at the end or once cancelled.
    bool Pop(std::string& Chunk);
    bool Cancelled() const;

private:
    mutable std::mutex FMutex;
    std::condition_variable FCond;
    std::deque<std::string> FQueue;
    size_t FMax;
    bool FClosed = false, FCancelled = false;
};

// The lines of the chunks a queue delivers (a line may span chunks), without their line ends.
class TChunkLines {
public:
    explicit TChunkLines(TChunkQueue& Queue) : FQueue(Queue) {}
    // False at the end of the text (or once the queue was cancelled).
    bool Next(std::string& Line);

private:
    TChunkQueue& FQueue;
    std::string FChunk;
    size_t FPos = 0;
    bool FEnd = false;
};

class TMyUniLoader {
public:
    TMyUniLoader();

    // The table name of a first line; resets FRowNum.
    std::string ExtractTblNam(const std::string& ss);
    // ExtractTblNam of the first line of FUniLoadFN; empty for an empty file, and for a file that
    // cannot be read or names no table, with the error set.
    std::string GetUniTblNam();
    // "ERROR:<message> [R:<row>;C:<col>]" after a failed load, else empty.
    std::string GetErrMsg() const;
    // The value kinds of the table's columns from the prepared first line.
    void AnalyseFirstLine(std::string_view ALine);
    // Puts one prepared line as row FRowNum; false (nothing put) when a value does not convert.
    bool UniLoadOneLine(TDALoader& DALoad, std::string_view ALine);
    // The two data callbacks: every line of FUniLoadFN or of FRAMLst.
    void UniLoadPutFromFile(TDALoader& Sender);
    void UniLoadPutFromList(TDALoader& Sender);
    // The data callback over lines from `Next` (false at the end), the first of them `First`.
    void UniLoadPutFromLines(TDALoader& Sender, std::string First, const std::function<bool(std::string&)>& Next);

    int32_t FRowNum = 0;
    TDataClass FDataClass = mv_Dum;
    bool FIsErr = false;
    std::string FErrMsg;
    int32_t FErrCol = 0;
    int32_t FErrRow = 0;
    std::string FTblNam;
    std::vector<TLoader> FTypLst;
    TRestoreProgress FOnRestoreProgress;
    TStringList FRAMLst;
    std::string FUniLoadFN;

private:
    // Every load starts with no rows and no error of an earlier one.
    void StartLoad();
    void Refuse(const std::string& Msg);
    // The line's last two characters replaced by ",".
    static void Prepare(std::string& line);
    bool ReadValue(TLoader kind, std::string_view line, size_t& pos, TLoadValue& v, std::string& err);
    bool ReadText(std::string_view line, size_t& pos, std::string& out, bool& escaped, std::string_view& raw) const;
    bool FBackslash = false;  // the dialect escapes backslashes in texts
    std::vector<TLoadValue> FRow;
    std::vector<std::string> FTexts;
};

} // namespace mv
