/*
 * Works off a queue of SQL jobs on a thread that owns its own server connection. The TManaThread
 * constructor starts that thread and waits until the connection is open; Execute then repeats
 * Pass, which takes one job at a time from the front and hands it to RunJob. A job that meets a
 * dead connection throws TLostConn, goes back to the front and is tried again after a reconnect. A
 * second thread, WatchClose, interrupts a job that holds up closing. Events reach their handlers
 * through Post, on the main loop when there is one.
 */
#include "MvSQLThread.h"

#include "MvCodec.h"
#include "MvGlobalProgInfo.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "UnitLog.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sys/socket.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mv {

// --- the queue ---

TStrThrRec* TStrThrLst::AddItem(const std::string& qq, uint64_t Hdl, TMviKSQLInfo Typ, uint16_t Idx)
{
    // Empty text is not queued and gives null, so an empty result of GetTopItm can stand for an
    // empty queue.
    if (qq.empty()) return nullptr;
    auto rec = std::make_unique<TStrThrRec>();
    rec->Cmd = qq;
    rec->Hdl = Hdl;
    rec->Typ = Typ;
    rec->Idx = Idx;
    std::lock_guard<std::mutex> g(FLock);
    FItems.push_back(std::move(rec));
    // The list keeps ownership: the pointer holds only until the record is taken, erased or
    // cleared, which the worker may do at any moment.
    return FItems.back().get();
}

std::string TStrThrLst::GetTopItm(uint64_t& Hdl, TMviKSQLInfo& Typ, uint16_t& Idx)
{
    TStrThrRec r;
    // On an empty queue the three output parameters keep their former values.
    if (!TakeTop(r)) return {};
    Hdl = r.Hdl;
    Typ = r.Typ;
    Idx = r.Idx;
    return r.Cmd;
}

bool TStrThrLst::TakeTop(TStrThrRec& rec)
{
    std::lock_guard<std::mutex> g(FLock);
    if (FItems.empty()) return false;
    // Moves the content out under the lock; the caller then owns the job alone and can run it
    // without blocking AddItem.
    rec = std::move(*FItems.front());
    FItems.pop_front();
    return true;
}

void TStrThrLst::PutBack(TStrThrRec rec)
{
    std::lock_guard<std::mutex> g(FLock);
    // To the front, not the end: the interrupted job must run before those queued after it, or
    // statements would change their order.
    FItems.push_front(std::make_unique<TStrThrRec>(std::move(rec)));
}

int32_t TStrThrLst::LstCount() const
{
    std::lock_guard<std::mutex> g(FLock);
    return static_cast<int32_t>(FItems.size());
}

// True means that no waiting job carries this handle; a job the worker has already taken is not
// seen here.
bool TStrThrLst::LstChkHdl(uint64_t Hdl) const
{
    std::lock_guard<std::mutex> g(FLock);
    for (const auto& r : FItems)
        if (r->Hdl == Hdl) return false;
    return true;
}

void TStrThrLst::AtFree(int32_t Ind)
{
    std::lock_guard<std::mutex> g(FLock);
    if (Ind >= 0 && size_t(Ind) < FItems.size()) FItems.erase(FItems.begin() + Ind);
}

void TStrThrLst::ClearItems()
{
    std::lock_guard<std::mutex> g(FLock);
    FItems.clear();
}

// --- clock, texts ---

namespace {

// Built on the steady clock, so a change of the system time neither shortens nor stretches a wait.
// The values are good for differences only, not as dates.
class TSystemClock final : public TSQLWorkerClock {
public:
    int64_t NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// A lost connection met by a job; the job goes back to the queue.
struct TLostConn {
    std::string Cause;
};

// Error texts made safe for logs and displays: control characters, apostrophes and slashes.
std::string SafeText(std::string s)
{
    for (char& c : s)
        if (CDefInvalidSet.Test(static_cast<uint8_t>(c))) c = CUnderLn;
    return s;
}

std::string FileNameOnly(const std::string& fn) { return std::filesystem::path(fn).filename().string(); }

// A size for the delay message only, so a file that cannot be read counts as 0 instead of
// throwing.
int64_t FileSizeOf(const std::string& fn)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(fn, ec);
    return ec ? 0 : static_cast<int64_t>(n);
}

// Throws runtime_error, not an SQL error: Pass reports it as a failed job and the connection is
// not questioned.
std::string ReadWhole(const std::string& fn)
{
    std::ifstream in(fn, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + fn);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + fn);
    return s;
}

// The statements of a dump script: split at ";" outside quoted texts and identifiers; leading
// blanks and whole comment lines ("--", "#") dropped; each with the offset of its end.
std::vector<std::pair<std::string, size_t>> SplitScript(const std::string& text, bool backslash)
{
    // For the 25 bytes of "SELECT 1;", a line "-- x" and "SELECT ';'" (each line but the last
    // ended by one newline) the result is "SELECT 1" with end 9 and "SELECT ';'" with end 25. The
    // ends serve as a measure of progress.
    std::vector<std::pair<std::string, size_t>> r;
    std::string cur;
    char quote = 0;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Looks for a comment only while the statement has no text yet; a comment line within a
        // statement stays in it and goes to the server.
        if (!quote && lineStart && cur.find_first_not_of(" \t\r\n") == std::string::npos &&
            (c == '#' || (c == '-' && i + 1 < text.size() && text[i + 1] == '-'))) {
            const size_t nl = text.find('\n', i);
            // Stops on the newline and the loop steps past it; lineStart is still true, so several
            // comment lines in a row are dropped.
            i = nl == std::string::npos ? text.size() : nl;
            continue;
        }
        lineStart = c == '\n';
        if (quote) {
            cur += c;
            // Takes the escaped character along with the backslash, so that \' does not end the
            // quoted text.
            if (backslash && c == '\\' && i + 1 < text.size()) cur += text[++i];
            else if (c == quote) {
                // A doubled quote, as in 'it''s', is a literal one and the text goes on.
                if (i + 1 < text.size() && text[i + 1] == quote) cur += text[++i];
                else quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') quote = c;
        if (c == ';') {
            const size_t b = cur.find_first_not_of(" \t\r\n");
            if (b != std::string::npos) r.emplace_back(cur.substr(b), i + 1);
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last statement needs no ";"; its end is the end of the text.
    const size_t b = cur.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) r.emplace_back(cur.substr(b), text.size());
    return r;
}

// --- the program's connection ---

// Cuts a connection from outside the thread that waits on it: when one call has waited longer
// than its read time-out, or when asked. Shutting the socket down makes the waiting read return
// at once; the descriptor itself stays with the client library.
class TSQLConnCutter {
public:
    TSQLConnCutter() : FThread([this] { Run(); }) {}
    ~TSQLConnCutter()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FCv.notify_all();
        FThread.join();
    }
    TSQLConnCutter(const TSQLConnCutter&) = delete;
    TSQLConnCutter& operator=(const TSQLConnCutter&) = delete;

    // A new socket also clears the cut mark, so a reopened connection starts as not cut. With -1 a
    // later Cut only sets the mark.
    void SetSocket(int fd)
    {
        std::lock_guard<std::mutex> g(FLock);
        FFd = fd;
        FCut = false;
    }
    void Arm(int32_t ms)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            // At least 1 ms, so a time-out of zero or below still gives a deadline in the future.
            FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int32_t>(ms, 1));
            FArmed = true;
        }
        // Wakes Run, which may be waiting without a deadline or for an older one.
        FCv.notify_all();
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> g(FLock);
        FArmed = false;
    }
    void Cut()
    {
        std::lock_guard<std::mutex> g(FLock);
        CutLocked();
    }
    bool WasCut()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FCut;
    }

private:
    // The caller holds FLock. The mark stays until the next SetSocket, so the waiting call can
    // tell a cut from an ordinary error.
    void CutLocked()
    {
        if (FFd >= 0) ::shutdown(FFd, SHUT_RDWR);
        FCut = true;
    }
    void Run()
    {
        std::unique_lock<std::mutex> g(FLock);
        while (!FStop) {
            if (!FArmed) {
                FCv.wait(g);
                continue;
            }
            // A time-out alone does not prove a late call: before the lock was regained, the call
            // may have ended (FArmed is false) or a new one may have set a later deadline.
            if (FCv.wait_until(g, FDeadline) == std::cv_status::timeout && FArmed &&
                std::chrono::steady_clock::now() >= FDeadline) {
                // One deadline cuts once; the loop then goes back to waiting without a time.
                FArmed = false;
                CutLocked();
            }
        }
    }
    std::mutex FLock;
    std::condition_variable FCv;
    int FFd = -1;
    bool FArmed = false;
    bool FCut = false;
    bool FStop = false;
    std::chrono::steady_clock::time_point FDeadline;
    // Declared last, because members are built in this order and Run uses the lock and the flags
    // as soon as the thread starts.
    std::thread FThread;
};

// One call under the read time-out.
class TSQLCallWatch {
public:
    // The cutter has a single deadline, so watches must not be nested: the end of the inner one
    // would disarm the outer one too.
    TSQLCallWatch(TSQLConnCutter& c, int32_t ms) : FCutter(c) { FCutter.Arm(ms); }
    ~TSQLCallWatch() { FCutter.Disarm(); }
    TSQLCallWatch(const TSQLCallWatch&) = delete;
    TSQLCallWatch& operator=(const TSQLCallWatch&) = delete;

private:
    TSQLConnCutter& FCutter;
};

// The worker's database over one Qt connection, which Open can renew any number of times.
// Statements, probes and transaction calls run under a TSQLCallWatch, so a silent server ends them
// with an error; Raise then marks that error as a lost connection.
class TQtWorkerDB final : public TSQLWorkerDB {
public:
    TQtWorkerDB(const TStringList& ConLst, std::string Name, const TSQLDeadlines& d) : FName(std::move(Name)), FDeadlines(d)
    {
        // Thrown while the worker thread starts up, so it reaches the caller of the TManaThread
        // constructor as a failed start.
        if (!SQLSyntax) throw ESQLServerError("no SQL dialect object", 0);
        SQLSyntax->SetSQLConnParams(FParams, &FTLS, ConLst);
    }
    ~TQtWorkerDB() override { Close(); }
    void Open() override
    {
        Close();
        // Each attempt gets a name of its own, such as x_1 and then x_2, so a reconnect does not
        // meet the name of the connection before it.
        FConn = std::make_unique<TSQLConn>(FName + "_" + std::to_string(++FOpened));
        FConn->SetDeadlines(FDeadlines);
        if (!FConn->Open(FParams)) {
            // The text has to be fetched before the reset destroys the connection that holds it.
            const std::string err = FConn->LastError();
            FConn.reset();
            throw ESQLServerError(err, 0);
        }
        FCutter.SetSocket(FConn->Socket());
        FLoader = std::make_unique<TSQLBulkLoader>(*FConn);
    }
    void Close() override
    {
        // The socket is withdrawn first: once the connection is closed, the system may give the
        // same descriptor number to another file, which a late cut would then shut down. The
        // loader goes next, as it was built on the connection.
        FCutter.SetSocket(-1);
        FLoader.reset();
        if (FConn) FConn->Close();
        FConn.reset();
    }
    bool IsOpen() override { return FConn && FConn->IsOpen(); }
    bool Alive() override
    {
        // After a cut no probe is sent; the answer stays false until Open brings a new socket.
        if (!IsOpen() || FCutter.WasCut()) return false;
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        QSqlQuery q(FConn->Db());
        return q.exec("SELECT 1");
    }
    void ExecSQL(const std::string& sql) override
    {
        if (!IsOpen()) throw ESQLServerError("not connected", 0);
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        QSqlQuery q(FConn->Db());
        if (!q.exec(QString::fromStdString(sql))) Raise(q.lastError());
    }
    void ExecBlob(const std::string& sql, const std::string& param, const std::string& bytes) override
    {
        if (!IsOpen()) throw ESQLServerError("not connected", 0);
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        QSqlQuery q(FConn->Db());
        if (!q.prepare(QString::fromStdString(sql))) Raise(q.lastError());
        // The bytes are bound as a value instead of written into the statement, so zero bytes and
        // quotes in them need no escaping. param comes without its colon.
        q.bindValue(QString::fromStdString(":" + param), QByteArray(bytes.data(), qsizetype(bytes.size())));
        if (!q.exec()) Raise(q.lastError());
    }
    void StartTransaction() override
    {
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        // Without a connection there is no driver error to ask for; the blank one makes Raise say
        // "not connected".
        if (!IsOpen() || !FConn->Db().transaction()) Raise(IsOpen() ? FConn->Db().lastError() : QSqlError());
    }
    void Commit() override
    {
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        if (!IsOpen() || !FConn->Db().commit()) Raise(IsOpen() ? FConn->Db().lastError() : QSqlError());
    }
    void Rollback() override
    {
        TSQLCallWatch w(FCutter, FDeadlines.ReadMs);
        // The result is dropped: callers are already handling an error and ask Alive afterwards.
        if (IsOpen()) FConn->Db().rollback();
    }
    TDALoader* Loader() override { return FLoader && FLoader->Supported() ? FLoader.get() : nullptr; }
    // Called from the watching thread while the worker sits in a call; it needs only the cutter's
    // lock, which is not held during calls.
    void Interrupt() override { FCutter.Cut(); }

private:
    // Turns a driver error into ESQLServerError. The cut is tested first, since after a shutdown
    // the driver's own code depends on where the call was interrupted. Lost tells the jobs to give
    // up and reconnect instead of reporting a bad statement.
    [[noreturn]] void Raise(const QSqlError& e)
    {
        // a call cut off for want of an answer: the server is as good as gone
        if (FCutter.WasCut()) throw ESQLServerError("no answer from the server in time", 0, true);
        bool ok = false;
        const QString native = e.nativeErrorCode();
        const int32_t code = native.toInt(&ok);
        // MariaDB: shutdown in progress, connection killed, cannot connect, gone away, lost;
        // PostgreSQL: SQLSTATE classes 08 (connection) and 57P (operator intervention)
        const bool lost = (ok && (code == 1053 || code == 1927 || code == 2002 || code == 2003 || code == 2006 ||
                                  code == 2013)) ||
                          (!ok && (native.startsWith("08") || native.startsWith("57P")));
        throw ESQLServerError(e.text().isEmpty() ? std::string("not connected") : e.text().toStdString(), ok ? code : 0,
                              lost);
    }
    std::string FName;
    TSQLDeadlines FDeadlines;
    TSQLConnCutter FCutter;
    int FOpened = 0;
    TSQLConnection FParams;
    TSQLTLSHandler FTLS;
    std::unique_ptr<TSQLConn> FConn;
    std::unique_ptr<TSQLBulkLoader> FLoader;
};

} // namespace

std::shared_ptr<TSQLWorkerClock> SQLWorkerSystemClock()
{
    static const std::shared_ptr<TSQLWorkerClock> c = std::make_shared<TSystemClock>();
    return c;
}

std::unique_ptr<TSQLWorkerDB> NewSQLWorkerDB(const TStringList& ConLst, const std::string& Name,
                                             const TSQLDeadlines& Deadlines)
{
    return std::make_unique<TQtWorkerDB>(ConLst, Name, Deadlines);
}

// Gives the first part of a statement for logs, or just its first word when it mentions "password"
// or the whole word "users": "INSERT INTO users ..." becomes "INSERT on users (statement not
// shown)". Callers compare the result with Utf8Left of the same length to learn whether the text
// was withheld.
std::string SQLLogText(const std::string& sql, size_t len)
{
    const std::string low = LowerCaseAZ(sql);
    bool secret = low.find("password") != std::string::npos;
    for (size_t p = low.find("users"); !secret && p != std::string::npos; p = low.find("users", p + 1)) {
        const auto word = [&](size_t i) { return i < low.size() && (std::isalnum(uint8_t(low[i])) || low[i] == '_'); };
        // The neighbours decide: "app.users" matches, "users_log" does not, as the underscore
        // counts as part of a word.
        secret = (p == 0 || !word(p - 1)) && !word(p + 5);
    }
    if (!secret) return Utf8Left(sql, int32_t(len));
    const size_t b = sql.find_first_not_of(" \t\r\n(");
    const size_t e = b == std::string::npos ? b : sql.find_first_of(" \t\r\n(", b);
    // For a statement of one word e is npos, and the length e - b still reaches to the end.
    const std::string kind = b == std::string::npos ? std::string() : UpperCaseAZ(sql.substr(b, e - b));
    return kind + " on users (statement not shown)";
}

// --- the worker ---

TManaThread::TManaThread(int32_t Idx, const TStringList& ConLst) : TManaThread(Idx, ConLst, TOptions{}) {}

TManaThread::TManaThread(int32_t Idx, const TStringList& ConLst, TOptions Opt) : FOpt(std::move(Opt))
{
    FThreadIdx = static_cast<uint8_t>(Idx);
    if (!FOpt.Clock) FOpt.Clock = SQLWorkerSystemClock();
    if (!FOpt.Loop) FOpt.Loop = MvMainLoop();
    if (!FOpt.NewDB) {
        static std::atomic<int> counter{0};
        // The counter keeps names apart when a worker with the same index is created again:
        // mvsqlworker_1_1, then mvsqlworker_1_2.
        const std::string name = fmt::format("mvsqlworker_{}_{}", Idx, ++counter);
        FOpt.NewDB = [ConLst, name, d = FOpt.Deadlines] { return NewSQLWorkerDB(ConLst, name, d); };
    }
    const int64_t now = FOpt.Clock->NowMs();
    FTickLifSign = now;
    FDTLifeSign = now;
    FDTWaitAfterErr = now;
    FAlive = std::make_shared<bool>(true);
    std::promise<std::string> opened;
    auto result = opened.get_future();
    // The connection is made inside the thread because Qt allows its use only in the thread that
    // created it. The constructor blocks on the promise meanwhile, so a failed connection can be
    // thrown to its caller.
    FThread = std::thread([this, &opened] {
        try {
            FDB = FOpt.NewDB();
            if (FGlobal.UniLoad) {
                FMyUniLoader = std::make_unique<TMyUniLoader>();
                FMyUniLoader->FOnRestoreProgress = [this](void*, int32_t p) { Progress(p); };
            }
            FDB->Open();
            FConnected = true;
        } catch (const std::exception& e) {
            FDB.reset();
            FFinished = true;
            // An empty string means success to the waiting constructor, so an exception without
            // text needs a substitute.
            opened.set_value(e.what()[0] ? e.what() : "connection failed");
            return;
        }
        opened.set_value({});
        Execute();
    });
    const std::string err = result.get();
    if (!err.empty()) {
        // A constructor that throws gets no destructor call, and a std::thread destroyed while
        // joinable ends the program.
        FThread.join();
        throw ESQLServerError(err, 0);
    }
    FWatch = std::thread([this] { WatchClose(); });
}

TManaThread::~TManaThread()
{
    // Lets the running job finish but starts no further one; jobs still queued are discarded with
    // the list. To have them worked off, set the close flag and wait for the worker to end first.
    FTerminate = true;
    {
        std::lock_guard<std::mutex> g(FWatchLock);
        FWatchStop = true;
    }
    FWatchCv.notify_all();
    if (FWatch.joinable()) FWatch.join();
    // Once the thread is joined nothing more is posted; calls still waiting in the loop then find
    // FAlive false and do nothing.
    if (FThread.joinable()) FThread.join();
    *FAlive = false;
}

// Asks for an orderly end: Pass goes on with the queue, now without the pauses after errors, and
// stops when it is empty.
void TManaThread::SetCloseFlag(bool v)
{
    FCloseFlag = v;
    FWatchCv.notify_all();
}

// Measures in real time how long one job has kept a closing worker busy, looking about every 50
// ms. It interrupts the connection after CloseWaitMs, which frees the worker from a call that
// would otherwise block the end of the program.
void TManaThread::WatchClose()
{
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> g(FWatchLock);
    uint64_t seq = 0;
    clock::time_point since{};
    while (!FWatchStop && !FFinished) {
        FWatchCv.wait_for(g, std::chrono::milliseconds(50));
        if (!FCloseFlag || !FInAction) {
            since = {};
            continue;
        }
        // the same job since the close request (or since it began, when later)
        const uint64_t now = FJobSeq;
        // Another job number means that the worker is getting on, so the wait starts anew; many
        // short jobs in a row do not trigger the interrupt.
        if (since == clock::time_point{} || now != seq) {
            seq = now;
            since = clock::now();
            continue;
        }
        if (clock::now() - since >= std::chrono::milliseconds(FOpt.CloseWaitMs) && !FFrozen) {
            // Stays set: the interrupt comes once, and Pass will not reconnect for the rest of the
            // queue.
            FFrozen = true;
            WriteLogFile(fmt::format("SQL worker {}: closing, and its server has not answered for {} ms",
                                     int(FThreadIdx.load()), FOpt.CloseWaitMs));
            // Keeps Execute from destroying FDB between the test and the call.
            std::lock_guard<std::mutex> d(FDBLock);
            if (FDB) FDB->Interrupt();
        }
    }
}

TStrThrRec* TManaThread::AddItem(const std::string& qq, uint64_t Hdl, TMviKSQLInfo Typ, uint16_t Idx)
{
    return FCmdLst.AddItem(qq, Hdl, Typ, Idx);
}

bool TManaThread::GetCanClose() const { return FCloseFlag && FCmdLst.LstCount() == 0 && !FInAction; }

// Counts from the start of the last job, or from construction before the first; from 60000 ms on
// the answer is false, whether the worker is busy or idle.
bool TManaThread::IsStillActive() const { return FOpt.Clock->NowMs() - FTickLifSign < 60000; }

void TManaThread::SetSleepTime(int32_t Val)
{
    // Values outside 2 to 200 ms are pulled to the nearer limit; the longest pause follows as
    // three times that, so 1 gives 2 and 6, and 100 gives 100 and 300.
    FSleepTm = std::clamp(Val, 2, 200);
    FSleepMax = 3 * FSleepTm;
}

std::string TManaThread::StatusString() const
{
    return fmt::sprintf("%s_%d: Lst=%d All=%u Dump=%u Load=%u RAM=%u SQL%s=%d %s=%d/%d%s", "STATUS", int(FThreadIdx.load()),
                        GetLstCount(), FAllNum.load(), FViaDumpNum.load(), FViaLoadNum.load(), FViaRAMNum.load(),
                        "ERROR", GetErrCount(), "DELAY", FSleepTm.load(), FCmdDura.load(), Cms);
}

std::string TManaThread::LastErr() const
{
    std::lock_guard<std::mutex> g(FErrLock);
    return FErrInfo;
}

bool TManaThread::WriteToCmdFile(const std::string& FN, const std::string& ss, std::string* err)
{
    if (err) err->clear();
    // One writer at a time: a second caller returns at once instead of waiting. It gets false with
    // err empty, while a failed write gives false with a text, so the caller can tell "try again"
    // from "disk trouble".
    if (FWriteFlag.exchange(true)) return false;
    // Through the append door: a link or anything but a regular file at the name is refused, and
    // a line that does not fit (a full disk) is left out whole.
    std::string why;
    int code = 0;
    const bool ok = AppendFileBytes(FN, Utf8ToAnsi(ss) + "\r\n", 0666, &why, &code);
    if (!ok) {
        // the log may lie on the same full disk: the caller learns it too
        WriteLogFile("SQL command file: " + why);
        if (err) *err = WriteFailureText(FN, code);
    }
    FWriteFlag = false;
    return ok;
}

// Runs a call on the main loop, or directly on the calling thread when there is no loop. The flag
// is shared, so it outlives the worker, but it is a plain bool: the worker must be destroyed on
// the loop's thread, or the test could pass while the object goes away.
void TManaThread::Post(std::function<void()> call)
{
    if (!FOpt.Loop) {
        call();
        return;
    }
    std::shared_ptr<bool> alive = FAlive;
    FOpt.Loop->Post([alive, call = std::move(call)] {
        if (*alive) call();
    });
}

// Copies the text and the job's data before posting, because the next job may have overwritten the
// members by the time the handler runs.
void TManaThread::RaiseErr()
{
    const std::string info = LastErr();
    WriteLogFile(info);
    const uint8_t idx = FThreadIdx;
    const uint64_t hdl = FHdl;
    const TMviKSQLInfo typ = FTyp;
    const uint16_t ai = FAnswerIdx;
    const uint32_t delay = FAnswerDelay;
    Post([this, idx, info, hdl, typ, ai, delay] {
        if (FOnSQLErrInfo) FOnSQLErrInfo(this, idx, info, uintptr_t(hdl), typ, ai, delay);
    });
}

void TManaThread::ExceptInfo(const std::string& Ort, const std::string& ErrInf, const std::string& SQL)
{
    const uint32_t num = ++FSQLErrNum;
    // Holds back the next job for 500 ms, unless the worker is closing.
    FDTWaitAfterErr = FOpt.Clock->NowMs() + 500;
    {
        // The lock must be released before RaiseErr, which takes it again through LastErr.
        std::lock_guard<std::mutex> g(FErrLock);
        FErrInfo = fmt::sprintf("SQL%s_%d: Num=%d %s %s -> %s", "EXCEPT", int(FThreadIdx.load()), num, Ort, ErrInf, SafeText(SQL));
    }
    RaiseErr();
}

void TManaThread::DumpError(const std::string& msg, int32_t code, const std::string& sql)
{
    const uint32_t num = ++FSQLUniDumpErr;
    FDTWaitAfterErr = FOpt.Clock->NowMs() + 500;
    const std::string shown = SQLLogText(sql, 150);
    // A shown text that differs from the cut statement was withheld; the server's message could
    // quote the same statement, so it is withheld too.
    const std::string why = shown == Utf8Left(sql, 150) ? msg : "statement failed";
    {
        std::lock_guard<std::mutex> g(FErrLock);
        FErrInfo = fmt::sprintf("SQL%s_%d: UniDumpNum=%d FILE=%s [CODE=%d/%s] SQL=%s", "ERROR", int(FThreadIdx.load()), num, FLastFN,
                                code, why, SafeText(shown));
    }
    RaiseErr();
}

void TManaThread::Progress(int32_t perc)
{
    FRestorePerc = uint32_t(perc);
    const std::string fn = FLastFN;
    const int32_t remain = GetLstCount();
    Post([this, fn, perc, remain] {
        if (FOnSQLProgessInfo) FOnSQLProgessInfo(this, fn, perc, remain);
    });
}

int64_t TManaThread::AdaptivePause() const
{
    // The smoothed job time, kept between the two limits: with 20 and 60 ms, a duration of 5 gives
    // 20, 45 gives 45 and 500 gives 60. A slow server is thus asked less often.
    return std::max<int64_t>(FSleepTm, std::min<int64_t>(FSleepMax, FCmdDura));
}

int64_t TManaThread::MeasureDuration()
{
    const int64_t dura = FOpt.Clock->NowMs() - FPassStart;
    // Smooths the duration so that one slow job hardly counts: 100 before and 200 now give 110.
    // The caller gets the unsmoothed time, which runs from the start of the pass and so includes a
    // reconnect.
    FCmdDura = static_cast<int64_t>(std::nearbyint(0.9 * double(FCmdDura) + 0.1 * double(dura)));
    return dura;
}

void TManaThread::DelayCheck(const std::string& label, const std::string& fn)
{
    const int64_t dura = MeasureDuration();
    // Up to two seconds a file job is not reported, but its time has already gone into the
    // average.
    if (dura <= 2000) return;
    const uint32_t n = ++FDelayNum;
    FDelayInfo = fmt::sprintf("%d_%s: %s Num=%u/%u/%u Dura=%d%s %s FS=%d", int(FThreadIdx.load()), "DELAY", label, n,
                              FAllNum.load(), FViaDumpNum.load(), dura, Cms, FileNameOnly(fn), FileSizeOf(fn));
    const std::string info = FDelayInfo;
    const uint8_t idx = FThreadIdx;
    Post([this, idx, info] {
        if (FOnSQLDelay) FOnSQLDelay(this, idx, info);
    });
}

void TManaThread::Execute()
{
    while (!FTerminate) Pass();
    if (FDB) FDB->Close();
    {
        // WatchClose may be about to interrupt, so the object is destroyed under its lock. This
        // happens in the worker thread, where the connection was made.
        std::lock_guard<std::mutex> d(FDBLock);
        FDB.reset();
    }
    FFinished = true;
    // Wakes the watcher, which ends on FFinished.
    FWatchCv.notify_all();
}

// Opens the same FDB object again. After a failure the queue is left alone and the next attempt
// waits 30 seconds; a closing worker does not wait, as Pass then drops the queue.
bool TManaThread::Reconnect()
{
    try {
        FDB->Open();
        FConnected = true;
        WriteLogFile(fmt::format("SQL worker {}: connected again, {} jobs queued", int(FThreadIdx.load()), GetLstCount()));
        return true;
    } catch (const std::exception& e) {
        FDTWaitAfterErr = FOpt.Clock->NowMs() + 30000;
        {
            std::lock_guard<std::mutex> g(FErrLock);
            FErrInfo = fmt::sprintf("SQL%s_LOST=%s Numb=%d LstCnt=%d", "ERROR", "Connect", FConnLostNumb, GetLstCount());
        }
        RaiseErr();
        return false;
    }
}

// The way out for a closing worker without a connection: with the list empty, the next Pass finds
// GetCanClose true and ends the thread. The number of discarded jobs is reported.
void TManaThread::DropQueue()
{
    const int32_t n = GetLstCount();
    FCmdLst.ClearItems();
    FDroppedNum += uint32_t(n);
    {
        std::lock_guard<std::mutex> g(FErrLock);
        FErrInfo = fmt::sprintf("SQL%s_%s=%s Numb=%d LstCnt=%d Dropped=%d", "DisConnect", "ERROR", FConnLostCause,
                                FConnLostNumb, 0, n);
    }
    RaiseErr();
}

// Reports the cause, closes the connection, returns the job to the queue and blocks new attempts
// for 30 seconds. The record is moved away, so the caller must not use it afterwards.
bool TManaThread::HandleLost(TStrThrRec& job, const std::string& cause)
{
    ++FConnLostNumb;
    FConnLostCause = cause;
    {
        std::lock_guard<std::mutex> g(FErrLock);
        FErrInfo = fmt::sprintf("SQL%s_LOST=%s Numb=%d", "ERROR", cause, FConnLostNumb);
    }
    RaiseErr();
    if (FDB) FDB->Close();
    FConnected = false;
    // the job had no effect (one statement, or one transaction) or says how far it got
    FCmdLst.PutBack(std::move(job));
    FDTWaitAfterErr = FOpt.Clock->NowMs() + 30000;
    {
        // The second report comes after PutBack, so its count includes the returned job.
        std::lock_guard<std::mutex> g(FErrLock);
        FErrInfo = fmt::sprintf("SQL%s_%s=%s Numb=%d LstCnt=%d", "DisConnect", "ERROR", FConnLostCause, FConnLostNumb,
                                GetLstCount());
    }
    RaiseErr();
    return true;
}

// One step of the worker: run a job if one is due, else end when closing is complete, else give a
// sign of life once a minute, else sleep. Jobs held back after an error fall through to the later
// branches, so the waiting worker sleeps instead of spinning.
void TManaThread::Pass()
{
    const int64_t now = FOpt.Clock->NowMs();
    FPassStart = now;
    // A closing worker ignores the waits after errors, so that its queue empties without delay.
    if (GetLstCount() > 0 && (FCloseFlag || now > FDTWaitAfterErr)) {
        // a server that kept a closing worker waiting is not asked again
        if (!FConnected && ((FCloseFlag && FFrozen) || !Reconnect())) {
            if (FCloseFlag) DropQueue();
            return;
        }
        ++FJobSeq;
        // Set before the job leaves the list, and cleared only after it is finished or put back.
        // GetCanClose reads the list first and this flag second, so it does not take the worker
        // for idle while a job is in hand.
        FInAction = true;
        FTickLifSign = now;
        TStrThrRec job;
        if (!FCmdLst.TakeTop(job) || job.Cmd.empty()) {
            FInAction = false;
            return;
        }
        // Kept as members because RaiseErr reports them with every error of this job.
        FHdl = job.Hdl;
        FTyp = job.Typ;
        FAnswerIdx = job.Idx;
        bool putBack = false;
        try {
            RunJob(job);
        } catch (const TLostConn& l) {
            putBack = HandleLost(job, l.Cause);
        } catch (const std::exception& e) {
            ExceptInfo(GetMviKSQLInfoNam(job.Typ), e.what(), SQLLogText(job.Cmd, 250));
        } catch (...) {
            ExceptInfo(GetMviKSQLInfoNam(job.Typ), "unknown exception", SQLLogText(job.Cmd, 250));
        }
        // A job put back is counted when it has really been done.
        if (!putBack) {
            const uint32_t all = ++FAllNum;
            // Reports the status at job 20, 70, 120 and so on.
            if (all % 50 == 20) {
                const std::string info = StatusString();
                const uint8_t idx = FThreadIdx;
                const int32_t cnt = GetLstCount();
                Post([this, idx, cnt, info] {
                    if (FOnStatusInfo) FOnStatusInfo(this, idx, cnt, info);
                });
            }
        }
        FInAction = false;
    } else if (GetCanClose()) {
        // Reached with an empty queue only; FTerminate then ends the loop in Execute.
        if (FDB) FDB->Close();
        FConnected = false;
        FTerminate = true;
    } else if (now - FDTLifeSign > 60000) {
        FDTLifeSign = now;
        const uint8_t idx = FThreadIdx;
        const int32_t done = int32_t(FAllNum.load()), cnt = GetLstCount();
        // Time since the last job began, not since the last sign of life.
        const uint32_t ticks = uint32_t(now - FTickLifSign);
        Post([this, idx, done, cnt, ticks] {
            if (FOnSQLLifeSign) FOnSQLLifeSign(this, idx, done, cnt, ticks);
        });
    } else {
        FOpt.Clock->SleepMs(AdaptivePause());
    }
}

void TManaThread::RunJob(TStrThrRec& job)
{
    switch (job.Typ) {
    case sqlDum: RunStatement(job.Cmd); break;
    case sqlViaUniDumpAbort:
    // The dump gets the whole record instead of its text, because it notes its progress in Done,
    // which has to survive a PutBack.
    case sqlViaUniDumpContinue: RunDump(job); break;
    case sqlViaUniLoad: RunLoad(job.Cmd); break;
    case sqlViaUniLoadRAM: RunLoadRAM(job.Cmd); break;
    case sqlToDesktop: RunToDesktop(job.Cmd); break;
    }
}

void TManaThread::RunStatement(const std::string& sql)
{
    try {
        FDB->ExecSQL(sql);
    } catch (const ESQLServerError& e) {
        // Not each loss shows in the error code, so a probe decides the rest. A live connection
        // means that the statement itself failed, and repeating it would not help.
        if (e.Lost || !FDB->Alive()) throw TLostConn{"Execute"};
        const std::string shown = SQLLogText(sql, 250);
        // a server's message may quote the statement: not for one that holds a password
        const std::string why = shown == Utf8Left(sql, 250) ? e.what() : fmt::format("server error {}", e.Code);
        ExceptInfo("ExecSQL", why, shown);
        return;
    }
    // Measured before the pause, which would otherwise count as duration and lengthen itself.
    const int64_t dura = MeasureDuration();
    FOpt.Clock->SleepMs(AdaptivePause());
    // Reports a statement that took more than six times the set pause: over 600 ms at 100 ms.
    if (dura > 6 * FSleepTm) {
        ++FDelayNum;
        FDelayInfo = StatusString();
        const std::string info = FDelayInfo;
        const uint8_t idx = FThreadIdx;
        Post([this, idx, info] {
            if (FOnSQLDelay) FOnSQLDelay(this, idx, info);
        });
    }
}

// Runs a script file statement by statement, outside a common transaction. Done holds the number
// of statements dealt with, so a job that comes back after a lost connection goes on there. The
// file is read again then and must be unchanged, or the index would point to another statement.
void TManaThread::RunDump(TStrThrRec& job)
{
    // A job resumed past its first statement has been counted already.
    if (job.Done == 0) ++FViaDumpNum;
    FLastFN = FileNameOnly(job.Cmd);
    FUniErrAct = CErrAction[job.Typ == sqlViaUniDumpContinue];
    const std::string text = ReadWhole(job.Cmd);
    // Asks the dialect how it quotes a single backslash: if it comes back unchanged between the
    // quotes, it is an ordinary character, otherwise SplitScript must treat it as an escape.
    const bool backslash = SQLSyntax && SQLSyntax->QuotedStr("\\") != "'\\'";
    const auto stmts = SplitScript(text, backslash);
    int32_t lastPerc = -1;
    for (size_t i = size_t(job.Done); i < stmts.size(); ++i) {
        try {
            FDB->ExecSQL(stmts[i].first);
        } catch (const ESQLServerError& e) {
            if (e.Lost || !FDB->Alive()) {
                // Points at the failed statement itself: with index 3, the three before it are not
                // repeated and this one is sent again.
                job.Done = int64_t(i);
                throw TLostConn{"Execute"};
            }
            DumpError(e.what(), e.Code, stmts[i].first);
            // With any other action the failed statement counts as dealt with and the script goes
            // on.
            if (FUniErrAct == eaAbort) break;
        }
        job.Done = int64_t(i) + 1;
        // Progress by position in the text, not by number of statements: an end at 9 of 25 bytes
        // gives 36. It is posted only when the whole percentage changes, which keeps a long script
        // from flooding the loop.
        const int32_t perc = text.empty() ? 100 : int32_t(stmts[i].second * 100 / text.size());
        if (perc != lastPerc) {
            lastPerc = perc;
            Progress(perc);
        }
    }
    DelayCheck(std::string(CUniLoad[0]), job.Cmd);
}

void TManaThread::RunLoad(const std::string& fn)
{
    ++FViaLoadNum;
    FLastFN = FileNameOnly(fn);
    // Asked for with each job, since a reconnect replaces the loader.
    TDALoader* loader = FDB->Loader();
    if (!FMyUniLoader || !loader) {
        ExceptInfo(std::string(CUniLoad[1]), "no bulk loader on this worker", FLastFN);
        return;
    }
    FMyUniLoader->FUniLoadFN = fn;
    // File and RAM jobs share one loader, so each sets its own source of rows before Load.
    loader->OnPutData = [this](TDALoader& s) { FMyUniLoader->UniLoadPutFromFile(s); };
    loader->TableName = FMyUniLoader->GetUniTblNam();
    if (!loader->TableName.empty()) {
        try {
            loader->Load();
        } catch (const ESQLError& e) {
            // This exception type carries no mark for a lost connection, so only the probe can
            // tell.
            if (!FDB->Alive()) throw TLostConn{"Execute"};
            ExceptInfo(std::string(CUniLoad[1]), e.what(), FLastFN);
            return;
        }
    }
    // The unit loader notes its errors in a flag instead of throwing, so a Load that returned
    // normally is not yet a success. Without a table name no load ran, and this flag alone decides
    // what is reported.
    if (FMyUniLoader->FIsErr) {
        if (!FDB->Alive()) throw TLostConn{"Execute"};
        ExceptInfo(std::string(CUniLoad[1]), FMyUniLoader->GetErrMsg(), FLastFN);
    } else {
        DelayCheck(std::string(CUniLoad[1]), fn);
    }
}

void TManaThread::RunLoadRAM(const std::string& text)
{
    ++FViaRAMNum;
    FLastFN = "LOAD_RAM";
    TDALoader* loader = FDB->Loader();
    if (!FMyUniLoader || !loader) {
        ExceptInfo(std::string(CUniLoad[1]), "no bulk loader on this worker", Utf8Left(text, 150));
        return;
    }
    TStringList& lst = FMyUniLoader->FRAMLst;
    lst.Clear();
    // Cuts the text into lines ended by LF or CR LF. "T", "a" and "b" on three lines give three
    // entries whether or not a newline follows the last; blank lines in between are kept as empty
    // entries.
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lst.Add(std::move(line));
        at = nl + 1;
    }
    if (lst.Count() == 0) return;
    loader->OnPutData = [this](TDALoader& s) { FMyUniLoader->UniLoadPutFromList(s); };
    // The table name is drawn from the first line, so that line must come first in the job's text.
    loader->TableName = FMyUniLoader->ExtractTblNam(lst[0]);
    try {
        loader->Load();
    } catch (const ESQLError& e) {
        if (!FDB->Alive()) throw TLostConn{"Execute"};
        ExceptInfo(std::string(CUniLoad[1]), e.what(), Utf8Left(text, 150));
        return;
    }
    if (FMyUniLoader->FIsErr) {
        if (!FDB->Alive()) throw TLostConn{"Execute"};
        ExceptInfo(std::string(CUniLoad[1]), FMyUniLoader->GetErrMsg(), Utf8Left(text, 150));
    }
}

// Stores a file in the database in numbered pieces. The command holds the user and the file name
// with CSepa between them; without it the file name is empty, ReadWhole throws and the stored file
// stays as it is.
void TManaThread::RunToDesktop(const std::string& cmd)
{
    const size_t sep = cmd.find(CSepa);
    std::string usr = cmd.substr(0, sep);
    const std::string fn = sep == std::string::npos ? std::string() : cmd.substr(sep + 1);
    // Read before the transaction begins, so an unreadable file does not touch the database.
    const std::string bytes = ReadWhole(fn);
    if (!FOpt.Blob.FileDelete || !FOpt.Blob.Insert) {
        ExceptInfo("ExecSQL", "the file store statements are not available", fn);
        return;
    }
    // the old pieces go only together with the new ones: a failed piece leaves the stored file as it was
    try {
        FDB->StartTransaction();
        FDB->ExecSQL(FOpt.Blob.FileDelete(std::string(CMappingDBBlob), blGZ));
        const std::string param = GetStdFldNam(flContext);
        int piece = 0;
        // Pieces are numbered from 00: a file one byte longer than two pieces gives 00, 01 and 02,
        // the last holding one byte. An empty file gives none, and only the delete is committed.
        for (size_t at = 0; at < bytes.size(); at += CBlobPiece, ++piece) {
            const std::string name = fmt::sprintf("%s%.2d", CMappingDBBlob, piece);
            FDB->ExecBlob(FOpt.Blob.Insert(name, FGlobal.AppNam, usr, blGZ), param, bytes.substr(at, CBlobPiece));
            // The user from the command goes with piece 00 only; later pieces carry the name from
            // GetWinUsr.
            usr = GetWinUsr(FGlobal);
        }
        FDB->Commit();
    } catch (const ESQLError& e) {
        // Has to come before the probe: within a failed transaction PostgreSQL rejects every
        // statement, so Alive would take a live connection for a lost one.
        FDB->Rollback();
        const auto* se = dynamic_cast<const ESQLServerError*>(&e);
        // After a loss the whole job is repeated from the delete on, as nothing of the open
        // transaction was kept.
        if ((se && se->Lost) || !FDB->Alive()) throw TLostConn{"Execute"};
        ExceptInfo("ExecSQL", e.what(), fn);
    }
}

} // namespace mv
