#include "MvSQLLoad.h"
#include "MvSQLNative.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

// The thread that sends the chunks the caller makes. A failed send cancels the queue, so the
// caller learns of it at its next chunk; a caller that gives up cancels it too, and the sender's
// statement ends with an error.
class TSQLBulkLoader::TSender {
public:
    explicit TSender(std::function<void(TSender&)> body) : FQueue(CChunksQueued)
    {
        FThread = std::thread([this, body = std::move(body)] {
            try {
                body(*this);
            } catch (const std::exception& e) {
                Fail(e.what());
            }
        });
    }
    ~TSender() { Abort(); }
    TSender(const TSender&) = delete;
    TSender& operator=(const TSender&) = delete;

    // Caller: raises when the sending failed.
    void Push(std::string&& chunk)
    {
        if (!FQueue.Push(std::move(chunk))) throw ESQLError(Error());
    }
    // Caller: no more chunks; waits until all are sent and raises the sender's error.
    void Finish()
    {
        FQueue.Close();
        Join();
        if (const std::string e = Error(); !e.empty()) throw ESQLError(e);
    }
    // Caller: gave up. Never raises.
    void Abort()
    {
        FQueue.Cancel();
        Join();
    }
    TChunkQueue& Queue() { return FQueue; }
    // The sending failed: no row made from now on reaches the server.
    bool Failed() const { return FFailed.load(std::memory_order_relaxed); }

private:
    void Fail(const std::string& error)
    {
        {
            std::lock_guard lock(FMutex);
            if (FError.empty()) FError = error.empty() ? "bulk load failed" : error;
        }
        FFailed = true;
        FQueue.Cancel();
    }
    std::string Error()
    {
        std::lock_guard lock(FMutex);
        return FError.empty() && FQueue.Cancelled() ? "bulk load: the sending ended early" : FError;
    }
    void Join()
    {
        if (FThread.joinable()) FThread.join();
    }
    TChunkQueue FQueue;
    std::mutex FMutex;
    std::string FError;
    std::atomic<bool> FFailed{false};
    std::thread FThread;
};


namespace {

// The driver's native handle when its type is one of the two names (the typedef's or the struct's).
void* NativeHandle(TSQLConn& c, const char* type, const char* structType)
{
    return c.IsOpen() ? SQLNativeHandle(c.Db(), type, structType) : nullptr;
}

std::string PGError(PGconn* pg)
{
    std::string s = PQerrorMessage(pg);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Ends a COPY and reads its outcome; raises on a server error.
void PGEndCopy(PGconn* pg, const char* abortMsg)
{
    if (PQputCopyEnd(pg, abortMsg) != 1) throw ESQLError("COPY: " + PGError(pg));
    std::string err;
    while (PGresult* r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && err.empty()) err = PQresultErrorMessage(r);
        PQclear(r);
    }
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    if (!err.empty() && !abortMsg) throw ESQLError("COPY: " + err);
}

void PGBeginCopy(PGconn* pg, const std::string& table)
{
    PGresult* r = PQexec(pg, ("COPY " + table + " FROM STDIN").c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COPY_IN;
    const std::string err = r ? PQresultErrorMessage(r) : PGError(pg);
    PQclear(r);
    if (!ok) throw ESQLError("COPY: " + err);
}

void PGPut(PGconn* pg, std::string_view data)
{
    if (!data.empty() && PQputCopyData(pg, data.data(), static_cast<int>(data.size())) != 1)
        throw ESQLError("COPY: " + PGError(pg));
}

void MySQLLoadChunk(MYSQL* m, const std::string& table, std::string_view data)
{
    TSQLInfile h;
    h.Data = data;
    h.Active = true;
    SQLInstallInfile(m, &h);
    // the server asks for exactly this name, which the handler ignores
    const std::string sql = "LOAD DATA LOCAL INFILE 'mvbulk' INTO TABLE `" + table + "` CHARACTER SET utf8mb4";
    const int rc = mysql_real_query(m, sql.data(), sql.size());
    SQLInstallInfile(m);
    if (rc != 0) throw ESQLError("LOAD DATA: " + std::string(mysql_error(m)));
}

// Serves the one local-file request of a streamed LOAD DATA from the sender's queue: the rows are
// read as the caller makes them. Any other request is refused.
struct TMySQLStreamInfile {
    TChunkQueue* Queue = nullptr;
    std::string Chunk;
    size_t Pos = 0;
    bool Served = false;

    static int Init(void** ptr, const char*, void* user)
    {
        *ptr = user;
        auto* self = static_cast<TMySQLStreamInfile*>(user);
        if (!self || self->Served) return 1;
        self->Served = true;
        return 0;
    }
    static int Read(void* ptr, char* buf, unsigned int len)
    {
        auto* self = static_cast<TMySQLStreamInfile*>(ptr);
        while (self->Pos >= self->Chunk.size()) {
            self->Pos = 0;
            self->Chunk.clear();
            if (!self->Queue->Pop(self->Chunk)) return self->Queue->Cancelled() ? -1 : 0;
        }
        return TSQLInfile::CopyOut(self->Chunk, self->Pos, buf, len);
    }
    static void End(void*) {}
    static int Error(void* ptr, char* msg, unsigned int len)
    {
        const auto* self = static_cast<TMySQLStreamInfile*>(ptr);
        return TSQLInfile::ErrorText(self && self->Served ? "load abandoned" : "local files are not served",
                                                  msg, len);
    }
};

// Watches the connection's socket while a load runs. A server that closed its side has ended the
// connection (it stops, or ends the session); it never does so in a load it goes on with. The
// socket is then shut, so that a client library waiting to send more rows ends at once instead of
// after its long wait limit. A load the server goes on reading, however long, is left alone. The
// socket is watched through a descriptor of its own: the library may close its own on an error.
} // namespace

class TSQLBulkLoader::TPeerWatch {
public:
    explicit TPeerWatch(int fd) : FFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
    {
        if (FFd >= 0) FThread = std::thread([this] { Run(); });
    }
    ~TPeerWatch()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FCv.notify_all();
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    TPeerWatch(const TPeerWatch&) = delete;
    TPeerWatch& operator=(const TPeerWatch&) = delete;
    // The server has closed its side: whatever is still sent is lost (libpq keeps taking rows
    // after a failed send and tells only at the load's end).
    bool Closed() const { return FClosed.load(std::memory_order_relaxed); }
    const std::atomic<bool>& ClosedFlag() const { return FClosed; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(FLock);
        while (!FCv.wait_for(g, std::chrono::milliseconds(50), [this] { return FStop; })) {
            tcp_info ti{};
            socklen_t len = sizeof ti;
            // no TCP connection (a local socket): nothing to watch
            if (::getsockopt(FFd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return;
            const auto st = ti.tcpi_state;
            if (st == TCP_CLOSE_WAIT || st == TCP_LAST_ACK || st == TCP_CLOSING || st == TCP_CLOSE) {
                FClosed = true;
                ::shutdown(FFd, SHUT_RDWR);
                return;
            }
        }
    }
    int FFd;
    std::mutex FLock;
    std::condition_variable FCv;
    bool FStop = false;
    std::atomic<bool> FClosed{false};
    std::thread FThread;
};

namespace {

using TLoadPeerWatch = TSQLBulkLoader::TPeerWatch;

constexpr const char* CLoadServerGone = "bulk load: the server closed the connection";

// A COPY's rows sent so far: a server that ended the connection (its last words read, if any)
// fails the load here and not only at its end.
void PGCheckAlive(PGconn* pg, const TLoadPeerWatch& watch)
{
    if (watch.Closed() || PQconsumeInput(pg) == 0 || PQstatus(pg) == CONNECTION_BAD) {
        const std::string why = PGError(pg);
        throw ESQLError(why.empty() ? std::string(CLoadServerGone) : "COPY: " + why);
    }
}

void MySQLQuery(MYSQL* m, const char* sql)
{
    if (mysql_real_query(m, sql, std::strlen(sql)) != 0) throw ESQLError(std::string(sql) + ": " + mysql_error(m));
}

template <class T>
void AppendNum(std::string& out, T v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Append2(std::string& out, unsigned v, char after)
{
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
    if (after) out += after;
}

} // namespace

void AppendRowText(std::string& out, std::string_view s)
{
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char* esc = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!esc && c != '\0') continue;
        out.append(s.substr(from, i - from));
        if (esc) out += esc;  // a NUL is left out: neither server keeps one in a text
        from = i + 1;
    }
    out.append(s.substr(from));
}

TSQLBulkLoader::TSQLBulkLoader(TSQLConn& Conn) : FConn(Conn)
{
    if ((FHandle = NativeHandle(Conn, "PGconn*", "pg_conn*")))
        FKind = kPG;
    else if ((FHandle = NativeHandle(Conn, "MYSQL*", "st_mysql*"))) {
        FKind = kMySQL;
        SQLInstallInfile(FHandle);
    }
}

TSQLBulkLoader::~TSQLBulkLoader() = default;

void TSQLBulkLoader::PutColumnData(int32_t Col, int32_t Row, const TLoadValue& Val)
{
    if (Col == 0) {
        // a load that can no longer arrive stops its maker at the next row
        if (FPeerClosed && FPeerClosed->load(std::memory_order_relaxed)) throw ESQLError(CLoadServerGone);
        if (FSender && FSender->Failed()) FSender->Finish();
        if (FCurRow != 0) FBuf += '\n';
        // a slow maker (a loaded computer) hands on what it has at least every CSendEvery, so
        // that the server, which waits for the rows, hears of the load in that time
        if (FBuf.size() >= CChunk || ((++FRowsUnlooked & 63) == 0 && std::chrono::steady_clock::now() >= FSendBy)) Flush(false);
        FCurRow = Row;
        ++FRows;
    } else {
        FBuf += '\t';
    }
    switch (Val.Kind) {
    case ldDbl:
        // the digits as read: a number written anew would cost more than the server's reading
        if (!Val.Str.empty()) FBuf.append(Val.Str);
        else AppendNum(FBuf, Val.Dbl);
        break;
    case ldInt:
    case ldUInt: AppendNum(FBuf, Val.Int); break;
    case ldTS:
        AppendNum(FBuf, unsigned(Val.Year));
        FBuf += '-';
        Append2(FBuf, Val.Month, '-');
        Append2(FBuf, Val.Day, ' ');
        Append2(FBuf, Val.Hour, ':');
        Append2(FBuf, Val.Min, ':');
        Append2(FBuf, Val.Sec, 0);
        break;
    case ldString: AppendRowText(FBuf, Val.Str); break;
    }
}

void TSQLBulkLoader::StartSender()
{
    if (FKind == kPG) {
        auto* pg = static_cast<PGconn*>(FHandle);
        FSender = std::make_unique<TSender>([pg, watch = FWatch](TSender& s) {
            for (std::string chunk; s.Queue().Pop(chunk);) {
                PGPut(pg, chunk);
                if (watch) PGCheckAlive(pg, *watch);
            }
        });
    } else {
        auto* m = static_cast<MYSQL*>(FHandle);
        FSender = std::make_unique<TSender>([m, table = TableName](TSender& s) {
            mysql_thread_init();
            TMySQLStreamInfile h;
            h.Queue = &s.Queue();
            mysql_set_local_infile_handler(m, &TMySQLStreamInfile::Init, &TMySQLStreamInfile::Read,
                                           &TMySQLStreamInfile::End, &TMySQLStreamInfile::Error, &h);
            // the server asks for exactly this name, which the handler ignores
            const std::string sql =
                "LOAD DATA LOCAL INFILE 'mvbulk' INTO TABLE `" + table + "` CHARACTER SET utf8mb4";
            const int rc = mysql_real_query(m, sql.data(), sql.size());
            SQLInstallInfile(m);
            std::string err = rc != 0 ? "LOAD DATA: " + std::string(mysql_error(m)) : std::string();
            mysql_thread_end();
            if (rc != 0) throw ESQLError(err);
        });
    }
}

void TSQLBulkLoader::Flush(bool last)
{
    FSendBy = std::chrono::steady_clock::now() + CSendEvery;
    if (last && FCurRow != 0) FBuf += '\n';
    if (!FBuf.empty()) {
        // MariaDB's statement starts with the first rows: a load without rows sends none
        if (!FSender) StartSender();
        std::string chunk;
        chunk.reserve(CChunk + CChunk / 8);
        chunk.swap(FBuf);
        FSender->Push(std::move(chunk));
    }
    if (last) FCurRow = 0;
}

// The loader looks at the watch of its connection while a load runs.
struct TSQLBulkLoader::TWatchOn {
    TSQLBulkLoader& L;
    TWatchOn(TSQLBulkLoader& l, TLoadPeerWatch& w) : L(l)
    {
        L.FWatch = &w;
        L.FPeerClosed = &w.ClosedFlag();
    }
    ~TWatchOn()
    {
        L.FWatch = nullptr;
        L.FPeerClosed = nullptr;
    }
    TWatchOn(const TWatchOn&) = delete;
    TWatchOn& operator=(const TWatchOn&) = delete;
};

void TSQLBulkLoader::Load()
{
    FRows = 0;
    FCurRow = 0;
    FBuf.clear();
    FSender.reset();
    if (FKind == kNone) throw ESQLError("bulk load: the connection has no bulk path");
    if (!IsSQLIdent(TableName)) throw ESQLError("bulk load: invalid table name \"" + Utf8Left(TableName, 64) + "\"");
    FBuf.reserve(CChunk + CChunk / 8);
    FSendBy = std::chrono::steady_clock::now() + CSendEvery;
    if (FKind == kPG) {
        auto* pg = static_cast<PGconn*>(FHandle);
        TLoadPeerWatch watch(PQsocket(pg));
        const TWatchOn on(*this, watch);
        PGBeginCopy(pg, TableName);
        StartSender();
        try {
            if (OnPutData) OnPutData(*this);
            Flush(true);
            FSender->Finish();
        } catch (...) {
            FBuf.clear();
            FSender.reset();  // gives up and joins
            PGEndCopy(pg, "load abandoned");
            throw;
        }
        FSender.reset();
        PGEndCopy(pg, nullptr);
    } else {
        // one transaction, as a COPY is one: a load the connection lost midway leaves no rows
        auto* m = static_cast<MYSQL*>(FHandle);
        TLoadPeerWatch watch(static_cast<int>(mysql_get_socket(m)));
        const TWatchOn on(*this, watch);
        // The server ends a load whose next rows do not come within its net_read_timeout (30 s
        // by default), as on a loaded computer whose conversion is slow: the session waits as
        // long as the program waits for the server's answers (never less than the server's own).
        const int waitS = std::max(1, (FConn.Deadlines().ReadMs + 999) / 1000);
        MySQLQuery(m, ("SET SESSION net_read_timeout=GREATEST(@@SESSION.net_read_timeout," + std::to_string(waitS) + ")").c_str());
        MySQLQuery(m, "START TRANSACTION");
        try {
            if (OnPutData) OnPutData(*this);
            Flush(true);
            if (FSender) FSender->Finish();
        } catch (...) {
            FBuf.clear();
            FSender.reset();
            mysql_real_query(m, "ROLLBACK", 8);
            throw;
        }
        FSender.reset();
        MySQLQuery(m, "COMMIT");
    }
}

void TSQLBulkLoader::LoadRowText(TSQLConn& Conn, const std::string& Table, std::string_view Text)
{
    if (!IsSQLIdent(Table)) throw ESQLError("bulk load: invalid table name");
    // as in a load of rows: a server that closed its side ends the load at once, not after the
    // library's long wait limit
    if (auto* pg = static_cast<PGconn*>(NativeHandle(Conn, "PGconn*", "pg_conn*"))) {
        TLoadPeerWatch watch(PQsocket(pg));
        PGBeginCopy(pg, Table);
        try {
            for (size_t at = 0; at < Text.size(); at += CChunk) {
                PGPut(pg, Text.substr(at, CChunk));
                PGCheckAlive(pg, watch);
            }
        } catch (...) {
            PGEndCopy(pg, "load abandoned");
            throw;
        }
        PGEndCopy(pg, nullptr);
    } else if (auto* m = static_cast<MYSQL*>(NativeHandle(Conn, "MYSQL*", "st_mysql*"))) {
        TLoadPeerWatch watch(static_cast<int>(mysql_get_socket(m)));
        MySQLLoadChunk(m, Table, Text);
    } else {
        throw ESQLError("bulk load: the connection has no bulk path");
    }
}

} // namespace mv
