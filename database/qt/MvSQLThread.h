// The SQL worker: a thread with its own database connection that runs queued jobs (statements,
// dump script restores, bulk loads from a file or from text, the dictionary file stored in
// pieces) one after the other, paces itself by the measured job durations and backs off after
// errors. Any thread queues jobs; the notices (status, delay, error, life sign, progress) reach the
// owner as queued calls on its event loop, so the worker never waits for the user interface and
// never touches a widget.
//
// A lost connection keeps the queue: the job that met the loss is put back at the head (a load
// or file store ran in one transaction, a dump restore goes on after its last statement) and the
// queue runs in order once the connection is back. Only a worker told to close while its server
// stays away drops jobs, and then says how many. A server that stops answering counts as lost
// once a call has waited its read time-out; a closing worker waits no longer than CloseWaitMs.
// An exception in a job is reported and the worker goes on with the next one.
#pragma once

#include "MvEventLoop.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "SQLLoader.h"
#include "SQLunit.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mv {

// What a dump restore does after a failed statement, by "go on after errors".
enum TErrorAction : uint8_t { eaAbort, eaContinue };
inline constexpr std::array<TErrorAction, 2> CErrAction = {eaAbort, eaContinue};
// The stored dictionary: its name in the file store and the size of its pieces.
inline constexpr std::string_view CMappingDBBlob = "MappingDB";
inline constexpr size_t CBlobPiece = 800000;

// One queued job.
class TStrThrRec {
public:
    uint64_t Hdl = 0;
    TMviKSQLInfo Typ = sqlDum;
    uint16_t Idx = 0;
    std::string Cmd;
    // statements of a dump script already run, when a lost connection interrupted its restore
    int64_t Done = 0;
};

// The locked first-in-first-out job queue; it owns its jobs.
class TStrThrLst {
public:
    // An empty text is refused (null, nothing queued); else the job appended at the end.
    TStrThrRec* AddItem(const std::string& qq, uint64_t Hdl, TMviKSQLInfo Typ, uint16_t Idx);
    // Removes the first job and answers its text; an empty queue answers "" and leaves the outputs.
    std::string GetTopItm(uint64_t& Hdl, TMviKSQLInfo& Typ, uint16_t& Idx);
    // The whole first job, removed; false on an empty queue.
    bool TakeTop(TStrThrRec& rec);
    // Puts a job back at the head.
    void PutBack(TStrThrRec rec);
    int32_t LstCount() const;
    // True when no queued job carries Hdl.
    bool LstChkHdl(uint64_t Hdl) const;
    void AtFree(int32_t Ind);
    void ClearItems();

private:
    mutable std::mutex FLock;
    std::deque<std::unique_ptr<TStrThrRec>> FItems;
};

// The worker's time: milliseconds of a monotonic clock, and its pause.
class TSQLWorkerClock {
public:
    virtual ~TSQLWorkerClock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
};
std::shared_ptr<TSQLWorkerClock> SQLWorkerSystemClock();

// A database failure with the server's error code (0 when it has none).
class ESQLServerError : public ESQLError {
public:
    ESQLServerError(const std::string& msg, int32_t code, bool lost = false) : ESQLError(msg), Code(code), Lost(lost) {}
    int32_t Code;
    bool Lost;  // the server said the connection ends (shut down, killed, gone)
};

// The worker's side of the database, created and used on the worker's thread only.
class TSQLWorkerDB {
public:
    virtual ~TSQLWorkerDB() = default;
    // Raises ESQLServerError when the server cannot be reached.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // Whether the connection still stands (asked after a failure).
    virtual bool Alive() = 0;
    virtual void ExecSQL(const std::string& sql) = 0;
    // A statement with one named blob parameter.
    virtual void ExecBlob(const std::string& sql, const std::string& param, const std::string& bytes) = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The bulk loader on this connection; null when there is none.
    virtual TDALoader* Loader() = 0;
    // From any thread: cuts the connection, so a call waiting on a server that stands still
    // returns (as a lost connection).
    virtual void Interrupt() {}
};

// The database side on the program's connection, configured from the settings lines.
// A call that waits longer than the read time-out for its answer is cut off and fails as a lost
// connection.
std::unique_ptr<TSQLWorkerDB> NewSQLWorkerDB(const TStringList& ConLst, const std::string& Name,
                                             const TSQLDeadlines& Deadlines = {});

// The statements of the file store the worker needs: the dialect object's unless set (no text
// while there is no dialect object).
struct TSQLBlobStatements {
    std::function<std::string(const std::string& FilNam, TBlobType BT)> FileDelete =
        [](const std::string& FilNam, TBlobType BT) {
            return SQLSyntax ? SQLSyntax->GetBlobFileDelete(FilNam, BT) : std::string();
        };
    std::function<std::string(const std::string& FilNam, const std::string& PrgNam, const std::string& UsrNam,
                              TBlobType BT)>
        Insert = [](const std::string& FilNam, const std::string& PrgNam, const std::string& UsrNam, TBlobType BT) {
            return SQLSyntax ? SQLSyntax->GetBlobInsert(FilNam, PrgNam, UsrNam, BT) : std::string();
        };
};

// The text of a statement for logs and notices: the first `len` characters, or, for a statement
// on the users table or with a password, only its kind.
std::string SQLLogText(const std::string& sql, size_t len);

class TManaThread {
public:
    struct TOptions {
        TMvEventLoop* Loop = nullptr;  // where the notices run; MvMainLoop() when null
        std::shared_ptr<TSQLWorkerClock> Clock;
        std::function<std::unique_ptr<TSQLWorkerDB>()> NewDB;  // tests; else the program's connection
        TSQLBlobStatements Blob;
        TSQLDeadlines Deadlines;  // of the program's connection
        // After a close request, a job that has waited this long on its server is cut off; the
        // server counts as lost and the queue is dropped.
        int32_t CloseWaitMs = 10000;
    };
    // Starts the worker with a connection from the settings lines; a connection that cannot be
    // opened raises ESQLServerError here.
    TManaThread(int32_t Idx, const TStringList& ConLst);
    TManaThread(int32_t Idx, const TStringList& ConLst, TOptions Opt);
    ~TManaThread();
    TManaThread(const TManaThread&) = delete;
    TManaThread& operator=(const TManaThread&) = delete;

    TStrThrRec* AddItem(const std::string& qq, uint64_t Hdl, TMviKSQLInfo Typ, uint16_t Idx);
    bool LstChkHdl(uint64_t Hdl) const { return FCmdLst.LstChkHdl(Hdl); }
    int32_t GetLstCount() const { return FCmdLst.LstCount(); }
    uint32_t GetErrCount() const { return FSQLUniDumpErr + FSQLErrNum; }
    bool GetCanClose() const;
    bool IsStillActive() const;
    void SetSleepTime(int32_t Val);
    std::string StatusString() const;
    // Appends `ss` as one line to the text file `FN`; false when the line is not there: another
    // line was being written, or the file cannot be written (then logged, and `err`, when given,
    // names the file and the cause).
    bool WriteToCmdFile(const std::string& FN, const std::string& ss, std::string* err = nullptr);
    void ExceptInfo(const std::string& Ort, const std::string& ErrInf, const std::string& SQL);

    // properties
    void SetOnStatusInfo(TThreadStatusInfo ev) { FOnStatusInfo = std::move(ev); }
    void SetOnSQLDelay(TSQLDelayInfo ev) { FOnSQLDelay = std::move(ev); }
    void SetOnSQLErr(TSQLAnswerEvent ev) { FOnSQLErrInfo = std::move(ev); }
    void SetOnSQLProgessInfo(TSQLProgessInfo ev) { FOnSQLProgessInfo = std::move(ev); }
    void SetOnSQLLifeSign(TSQLLifeSign ev) { FOnSQLLifeSign = std::move(ev); }
    uint8_t ThreadIdx() const { return FThreadIdx; }
    void SetThreadIdx(uint8_t v) { FThreadIdx = v; }
    int32_t SleepTime() const { return FSleepTm; }
    bool CloseFlag() const { return FCloseFlag; }
    void SetCloseFlag(bool v);
    bool CanClose() const { return GetCanClose(); }
    uint32_t RestorePerc() const { return FRestorePerc; }
    uint32_t CmdErrCnt() const { return GetErrCount(); }
    int32_t CmdLstCnt() const { return GetLstCount(); }
    // The last error text; read it in the error notice, where it is the notice's own text.
    std::string LastErr() const;
    // Whether the thread has ended (after closing).
    bool Terminated() const { return FFinished; }
    int64_t CmdDura() const { return FCmdDura; }
    // Jobs dropped because the worker closed while its server stayed away.
    uint32_t DroppedNum() const { return FDroppedNum; }

private:
    void Execute();
    void WatchClose();
    void Pass();
    void RunJob(TStrThrRec& job);
    void RunStatement(const std::string& sql);
    void RunDump(TStrThrRec& job);
    void RunLoad(const std::string& fn);
    void RunLoadRAM(const std::string& text);
    void RunToDesktop(const std::string& cmd);
    // Lost connection: put the job back, tell it; true when the job was put back.
    bool HandleLost(TStrThrRec& job, const std::string& cause);
    bool Reconnect();
    void DropQueue();
    int64_t MeasureDuration();
    int64_t AdaptivePause() const;
    void DelayCheck(const std::string& label, const std::string& fn);
    void DumpError(const std::string& msg, int32_t code, const std::string& sql);
    void Progress(int32_t perc);
    void Post(std::function<void()> call);
    void RaiseErr();

    TOptions FOpt;
    TThreadStatusInfo FOnStatusInfo;
    TSQLDelayInfo FOnSQLDelay;
    TSQLAnswerEvent FOnSQLErrInfo;
    TSQLLifeSign FOnSQLLifeSign;
    TSQLProgessInfo FOnSQLProgessInfo;
    std::unique_ptr<TSQLWorkerDB> FDB;
    std::unique_ptr<TMyUniLoader> FMyUniLoader;
    TStrThrLst FCmdLst;
    std::atomic<uint32_t> FSQLUniDumpErr{0};
    std::atomic<uint32_t> FSQLErrNum{0};
    std::atomic<uint32_t> FRestorePerc{0};
    TErrorAction FUniErrAct = eaAbort;  // the error action of the current restore
    std::atomic<uint8_t> FThreadIdx{0};
    std::string FDelayInfo;
    mutable std::mutex FErrLock;
    std::string FErrInfo;
    std::atomic<int32_t> FSleepTm{10};
    std::atomic<int32_t> FSleepMax{0};
    int64_t FDTLifeSign = 0;
    int64_t FDTWaitAfterErr = 0;
    std::atomic<int64_t> FTickLifSign{0};
    std::atomic<int64_t> FCmdDura{10};
    int64_t FPassStart = 0;
    std::atomic<uint32_t> FAllNum{0};
    std::atomic<uint32_t> FViaRAMNum{0};
    std::atomic<uint32_t> FViaLoadNum{0};
    std::atomic<uint32_t> FViaDumpNum{0};
    std::atomic<uint32_t> FDelayNum{0};
    std::atomic<uint32_t> FDroppedNum{0};
    std::atomic<bool> FInAction{false};
    std::atomic<bool> FCloseFlag{false};
    std::atomic<bool> FWriteFlag{false};
    std::atomic<bool> FTerminate{false};
    std::atomic<bool> FFinished{false};
    bool FConnected = false;
    uint64_t FHdl = 0;
    uint16_t FAnswerIdx = 0;
    uint32_t FAnswerDelay = 0;
    TMviKSQLInfo FTyp = sqlDum;
    int32_t FConnLostNumb = 0;
    std::string FConnLostCause = "Unknown";
    std::string FLastFN;
    std::shared_ptr<bool> FAlive;
    // the close watch: it cuts a job that keeps a closing worker waiting
    std::mutex FDBLock;
    std::mutex FWatchLock;
    std::condition_variable FWatchCv;
    bool FWatchStop = false;
    std::atomic<uint64_t> FJobSeq{0};
    std::atomic<bool> FFrozen{false};
    std::thread FWatch;
    std::thread FThread;
};

} // namespace mv
