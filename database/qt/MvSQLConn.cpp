#include "MvSQLConn.h"

#include "MvSQLNative.h"

#include "MvEnumWords.h"
#include "UnitLog.h"

#include <QCryptographicHash>
#include <QSqlDriver>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QVariant>

#include <fmt/format.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <ma_pvio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace mv {

namespace {

// The milliseconds left until a deadline, rounded up: a wait of them ends at the deadline or
// after it, never a fraction before, where the time-out would be taken for a closed connection.
// At least 1, so a wait never means "for ever".
int SQLConnMsLeft(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 1, INT32_MAX));
}

bool SQLConnPassed(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() >= end; }

// The socket of the driver's MariaDB or PostgreSQL connection; -1 without. Only on the thread
// that owns the connection, and only while no open is running on it.
int SQLDriverSocket(const QSqlDatabase& db)
{
    if (!db.driver()) return -1;
    QVariant v = db.driver()->handle();
    if (!v.isValid() || !v.typeName()) return -1;
    const std::string type = v.typeName();
    void* h = *static_cast<void**>(v.data());
    if (!h) return -1;
    if (type == "MYSQL*" || type == "st_mysql*") return static_cast<int>(mysql_get_socket(static_cast<MYSQL*>(h)));
    if (type == "PGconn*" || type == "pg_conn*") return PQsocket(static_cast<PGconn*>(h));
    return -1;
}

// A MariaDB connection's limits for one wait on the server (seconds), set on the open connection:
// the I/O object's own, which the library reads before each wait, and the options a reconnection
// starts from. False when the handle is no MariaDB connection.
bool SetMySQLWaitLimits(const QSqlDatabase& db, int ReadS, int WriteS)
{
    if (!db.driver()) return false;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || !v.typeName()) return false;
    const std::string type = v.typeName();
    if (type != "MYSQL*" && type != "st_mysql*") return false;
    auto* m = *static_cast<MYSQL* const*>(v.data());
    if (!m || !m->net.pvio || !m->net.pvio->methods || !m->net.pvio->methods->set_timeout) return false;
    const unsigned r = static_cast<unsigned>(ReadS), w = static_cast<unsigned>(WriteS);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &r);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &w);
    m->net.pvio->methods->set_timeout(m->net.pvio, PVIO_READ_TIMEOUT, ReadS);
    m->net.pvio->methods->set_timeout(m->net.pvio, PVIO_WRITE_TIMEOUT, WriteS);
    return true;
}

// The one descriptor that thread Tid of this process waits on in poll or ppoll, as the kernel
// tells of the thread; -1 when it waits on nothing of that kind.
int PolledDescriptor(pid_t Tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(Tid) + "/syscall");
    std::string nr, fds, count;
    if (!(in >> nr >> fds >> count)) return -1;
    const long call = std::strtol(nr.c_str(), nullptr, 10);
    bool waits = call == SYS_ppoll;
#ifdef SYS_poll
    waits = waits || call == SYS_poll;
#endif
    if (!waits || std::strtoul(count.c_str(), nullptr, 0) != 1) return -1;
    pollfd p{};
    iovec local{&p, sizeof p};
    iovec remote{reinterpret_cast<void*>(std::strtoul(fds.c_str(), nullptr, 0)), sizeof p};
    if (process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof p)) return -1;
    return p.fd;
}

// The open's deadline over a driver that has no limit of its own for a wait (libpq has none for
// the statements the driver sends once logged in: the encoding, the date style). Past the
// deadline, the socket the opening thread waits on in poll is shut down. The driver's state is
// never read here: the descriptor is the one the kernel names as the thread's wait, copied, and
// shut only when the thread still waits on it after the copy was made, so the copy is of the
// driver's own socket, whatever happens to the number later.
class TSQLOpenWatch {
public:
    TSQLOpenWatch(pid_t tid, std::chrono::steady_clock::time_point end)
        : FTid(tid), FEnd(end), FThread([this] { Run(); })
    {
    }
    ~TSQLOpenWatch()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FCv.notify_all();
        FThread.join();
    }
    TSQLOpenWatch(const TSQLOpenWatch&) = delete;
    TSQLOpenWatch& operator=(const TSQLOpenWatch&) = delete;
    bool Cut()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FCut;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(FLock);
        if (FCv.wait_until(g, FEnd, [this] { return FStop; })) return;
        // the thread may be between two waits, and the driver may try again on a new socket
        // (libpq does, without TLS after a TLS attempt): look again until the open ends
        while (!FStop) {
            if (const int fd = PolledDescriptor(FTid); fd >= 0) {
                const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (own >= 0) {
                    int type = 0;
                    socklen_t len = sizeof type;
                    if (::getsockopt(own, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && PolledDescriptor(FTid) == fd) {
                        ::shutdown(own, SHUT_RDWR);
                        FCut = true;
                    }
                    ::close(own);
                }
            }
            FCv.wait_for(g, std::chrono::milliseconds(20), [this] { return FStop; });
        }
    }
    const pid_t FTid;
    const std::chrono::steady_clock::time_point FEnd;
    std::mutex FLock;
    std::condition_variable FCv;
    bool FStop = false;
    bool FCut = false;
    std::thread FThread;
};

enum class TReadEnd { Whole, Late, Closed };

// Reads exactly n bytes into r before the deadline. A wait that ends early without bytes and
// without a closed connection (a time-out of the socket's own) waits on for the time left.
TReadEnd ReadExact(QSslSocket& s, qint64 n, std::chrono::steady_clock::time_point end, QByteArray& r)
{
    r.clear();
    while (r.size() < n) {
        if (s.bytesAvailable() == 0) {
            if (SQLConnPassed(end)) return TReadEnd::Late;
            if (!s.waitForReadyRead(SQLConnMsLeft(end)) && s.error() != QAbstractSocket::SocketTimeoutError)
                return TReadEnd::Closed;
            if (s.bytesAvailable() == 0 && s.state() != QAbstractSocket::ConnectedState) return TReadEnd::Closed;
        }
        r += s.read(n - r.size());
    }
    return TReadEnd::Whole;
}

// A server's text in a message: printable ASCII only, at most 200 characters.
std::string Printable(const QByteArray& b)
{
    std::string r;
    for (char c : b.left(200)) r += (c >= 0x20 && c < 0x7f) ? c : '?';
    return r;
}

// MariaDB/MySQL: the greeting must offer TLS; the TLS request carries no user and no password.
bool MySQLStartTLS(QSslSocket& s, std::chrono::steady_clock::time_point t, std::string& err)
{
    QByteArray head, p;
    TReadEnd got = ReadExact(s, 4, t, head);
    qint64 len = 0;
    if (got == TReadEnd::Whole) {
        len = static_cast<uint8_t>(head[0]) | static_cast<uint8_t>(head[1]) << 8 | static_cast<uint8_t>(head[2]) << 16;
        got = len < 1 ? TReadEnd::Closed : ReadExact(s, len, t, p);
    }
    if (got == TReadEnd::Late) return err = "the server's greeting did not arrive in time", false;
    if (got == TReadEnd::Closed) return err = "no greeting from the server", false;
    if (static_cast<uint8_t>(p[0]) == 0xFF) return err = "the server refused: " + Printable(p.mid(3)), false;
    const qsizetype nul = p.indexOf('\0', 1);
    const qsizetype capPos = nul + 1 + 4 + 8 + 1;
    if (nul < 0 || capPos + 2 > p.size()) return err = "the server's greeting is not understood", false;
    const uint16_t caps = static_cast<uint8_t>(p[capPos]) | static_cast<uint8_t>(p[capPos + 1]) << 8;
    if ((caps & 0x0800) == 0) return err = "the server does not offer TLS", false;
    // long password, protocol 4.1, TLS, secure connection; 16 MiB packets; utf8
    QByteArray req(4 + 32, '\0');
    req[0] = 32;
    req[3] = 1;
    const uint32_t flags = 0x0001 | 0x0200 | 0x0800 | 0x8000;
    for (int i = 0; i < 4; ++i) req[4 + i] = static_cast<char>(flags >> (8 * i));
    req[4 + 7] = 0x01;
    req[4 + 8] = 0x21;
    s.write(req);
    if (!s.waitForBytesWritten(SQLConnMsLeft(t))) return err = "the TLS request could not be sent", false;
    return true;
}

// PostgreSQL: the TLS request code 80877103; the server answers S or N.
bool PostgresStartTLS(QSslSocket& s, std::chrono::steady_clock::time_point t, std::string& err)
{
    static const char req[8] = {0, 0, 0, 8, 0x04, static_cast<char>(0xd2), 0x16, 0x2f};
    s.write(req, 8);
    if (!s.waitForBytesWritten(SQLConnMsLeft(t))) return err = "the TLS request could not be sent", false;
    QByteArray a;
    if (ReadExact(s, 1, t, a) == TReadEnd::Late) return err = "the server did not answer the TLS request in time", false;
    if (a == "S") return true;
    if (a == "N") return err = "the server does not offer TLS", false;
    return err = "the server did not answer the TLS request", false;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SafeOptionValue(const std::string& v) { return v.find_first_of(";{}\r\n") == std::string::npos; }

} // namespace

std::string SQLQtDriverName(const std::string& ProviderName)
{
    if (SameTextAZ(ProviderName, CMySQL)) return "QMYSQL";
    if (SameTextAZ(ProviderName, CPostgreSQL)) return "QPSQL";
    if (SameTextAZ(ProviderName, CMSSQL)) return "QODBC";
    if (SameTextAZ(ProviderName, COracle)) return "QOCI";
    return {};
}

bool ProbeSQLServerTLS(const std::string& Kind, const std::string& Host, int32_t Port, const TSQLTLSHandler& Handler,
                       std::string& CertPem, std::string& Error, int32_t TimeoutMs)
{
    CertPem.clear();
    Error.clear();
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setProtocol(QSsl::TlsV1_2OrLater);
    const bool pinned = !Handler.PinnedSHA256.empty();
    if (!Handler.CAFile.empty()) {
        const auto cas = QSslCertificate::fromPath(Q(Handler.CAFile), QSsl::Pem);
        if (cas.isEmpty() && !pinned) return Error = "the CA file " + Handler.CAFile + " holds no certificate", false;
        cfg.setCaCertificates(cas);
    } else {
        cfg.setCaCertificates(QSslConfiguration::systemCaCertificates());
    }
    // a pinned certificate stands for itself: no chain and no name to check
    cfg.setPeerVerifyMode(pinned || !Handler.VerifyPeer ? QSslSocket::QueryPeer : QSslSocket::VerifyPeer);
    // one deadline for everything: a server that drips its greeting gets no more time than a silent one
    // (the TLS library is loaded before it starts)
    QSslSocket::supportsSsl();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int32_t>(TimeoutMs, 1));
    QSslSocket s;
    s.setSslConfiguration(cfg);
    s.connectToHost(Q(Host), static_cast<quint16>(Port));
    if (!s.waitForConnected(SQLConnMsLeft(end)))
        return Error = fmt::format("{}:{} cannot be reached ({})", Host, Port, s.errorString().toStdString()), false;
    const bool started = Kind == "mysql" ? MySQLStartTLS(s, end, Error) : PostgresStartTLS(s, end, Error);
    if (!started) {
        s.abort();
        return false;
    }
    s.startClientEncryption();
    if (SQLConnPassed(end) || !s.waitForEncrypted(SQLConnMsLeft(end))) {
        // a handshake cut by the deadline says nothing about the certificate
        if (!s.isEncrypted() && (SQLConnPassed(end) || s.error() == QAbstractSocket::SocketTimeoutError)) {
            s.abort();
            return Error = "the TLS handshake did not end in time", false;
        }
        std::string why;
        for (const auto& e : s.sslHandshakeErrors()) why += (why.empty() ? "" : "; ") + e.errorString().toStdString();
        if (why.empty()) why = s.errorString().toStdString();
        s.abort();
        return Error = "the server's certificate is not trusted: " + why, false;
    }
    const QSslCertificate cert = s.peerCertificate();
    s.abort();
    if (pinned) {
        const std::string fp = cert.digest(QCryptographicHash::Sha256).toHex().toStdString();
        if (fp != Handler.PinnedSHA256)
            return Error = "the server's certificate (SHA-256 " + fp + ") is not the pinned one", false;
    }
    CertPem = cert.toPem().toStdString();
    return true;
}

TSQLConn::TSQLConn(std::string Name) : FName(std::move(Name)) {}

TSQLConn::~TSQLConn() { Close(); }

bool TSQLConn::Fail(const std::string& msg)
{
    FLastError = msg;
    WriteLogFile("SQL: " + msg);
    return false;
}

void TSQLConn::Close()
{
    if (FDb.isValid()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(Q(FName));
    }
    FCAFile.reset();
}

bool TSQLConn::PrepareTLS(const TSQLConnection& p, const std::string& kind, std::string& caFile, int32_t timeoutMs)
{
    TSQLTLSHandler h;
    if (p.IOHandler)
        h = *p.IOHandler;
    else
        SetSSLHandlerDetails(h);
    // the checks themselves are never switched off
    h.VerifyPeer = h.VerifyHostName = true;
    std::string pem, err;
    if (!ProbeSQLServerTLS(kind, p.Server, p.Port, h, pem, err, timeoutMs))
        return Fail(fmt::format("TLS connection to {}:{} refused: {}", p.Server, p.Port, err));
    if (!h.CAFile.empty() && h.PinnedSHA256.empty()) {
        caFile = h.CAFile;
    } else {
        // the pinned certificate, or the system's CAs, as the driver's CA file
        FCAFile = std::make_unique<QTemporaryFile>();
        if (!FCAFile->open()) return Fail("no temporary file for the CA certificates");
        if (!h.PinnedSHA256.empty())
            FCAFile->write(QByteArray::fromStdString(pem));
        else
            for (const auto& c : QSslConfiguration::systemCaCertificates()) FCAFile->write(c.toPem());
        FCAFile->flush();
        caFile = FCAFile->fileName().toStdString();
    }
    if (!SafeOptionValue(caFile)) return Fail("the CA file name must not hold ; { or }: " + caFile);
    return true;
}

bool TSQLConn::Open(const TSQLConnection& p)
{
    Close();
    FLastError.clear();
    // one deadline for the whole open: the TLS check, the driver's login and its first statements
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int32_t>(FDeadlines.ConnectMs, 1));
    const std::string drv = SQLQtDriverName(p.ProviderName);
    if (drv.empty()) return Fail("unknown database provider \"" + p.ProviderName + "\"");
    FKind = drv == "QMYSQL" ? "mysql" : drv == "QPSQL" ? "postgres" : drv == "QODBC" ? "odbc" : "oci";
    const bool enc = p.Tag == 1;
    std::string options;
    if (FKind == "mysql" || FKind == "postgres") {
        std::string ca;
        if (enc && !PrepareTLS(p, FKind, ca, SQLConnMsLeft(end))) return false;
        const bool pinned = p.IOHandler && !p.IOHandler->PinnedSHA256.empty();
        // The client libraries count in whole seconds. MariaDB's own limits for each wait end
        // the open at its deadline (the greeting, the login, the driver's first statements);
        // the working limits are set once it is open. libpq's connect limit covers the login;
        // the statements the driver sends then have no limit in libpq: the open's watch ends them.
        const int connectS = (SQLConnMsLeft(end) + 999) / 1000;
        const int readS = std::max(1, (FDeadlines.ReadMs + 999) / 1000);
        if (FKind == "mysql")
            options = fmt::format("MYSQL_OPT_CONNECT_TIMEOUT={0};MYSQL_OPT_READ_TIMEOUT={0};MYSQL_OPT_WRITE_TIMEOUT={0}",
                                  connectS) +
                      (enc ? ";SSL_CA=" + ca : std::string());
        else
            // libpq has no read time-out: a host that went away is noticed by TCP (unacknowledged
            // data, keep-alive probes); a server process that stands still by the worker's watch
            options = fmt::format("connect_timeout={};keepalives=1;keepalives_idle=30;keepalives_interval=10;"
                                  "keepalives_count=3;tcp_user_timeout={};",
                                  std::max(2, connectS), int64_t(readS) * 1000) +
                      (enc ? "sslmode=" + std::string(pinned ? "verify-ca" : "verify-full") + ";sslrootcert=" + ca +
                                 ";ssl_min_protocol_version=TLSv1.2"
                           : std::string("sslmode=prefer"));
    }
    // The "Encryption" line shapes only the MySQL, SQL Server and PostgreSQL options: Oracle
    // settings (which mostly have none, and so read as encrypted) open as they always did.
    if (!QSqlDatabase::isDriverAvailable(Q(drv)))
        return Fail("driver not available: " + drv + " (" + p.ProviderName + ")");
    FDb = QSqlDatabase::addDatabase(Q(drv), Q(FName));
    if (FKind == "odbc") {
        for (const auto* v : {&p.Server, &p.Database, &p.Username})
            if (!SafeOptionValue(*v)) return Fail("server, database and user must not hold ; { or }");
        std::string cs = "DRIVER={ODBC Driver 18 for SQL Server};SERVER=" + p.Server + ";DATABASE=" + p.Database +
                         ";Encrypt=" + (enc ? "yes" : "no") + ";TrustServerCertificate=no";
        if (p.Username.empty()) cs += ";Trusted_Connection=yes";
        FDb.setDatabaseName(Q(cs));
    } else if (FKind == "oci") {
        FDb.setDatabaseName(Q(p.Server));
    } else {
        FDb.setHostName(Q(p.Server));
        FDb.setPort(p.Port);
        FDb.setDatabaseName(Q(p.Database));
        FDb.setConnectOptions(Q(options));
    }
    FDb.setUserName(Q(p.Username));
    FDb.setPassword(Q(p.Password));
    bool opened = false, cut = false;
    if (FKind == "postgres") {
        TSQLOpenWatch watch(static_cast<pid_t>(::gettid()), end);
        opened = FDb.open();
        cut = watch.Cut();
    } else {
        opened = FDb.open();
    }
    // a limit of the library met at the deadline
    cut = cut || (!opened && SQLConnPassed(end));
    if (opened && !cut && FKind == "mysql") {
        const int readS = std::max(1, (FDeadlines.ReadMs + 999) / 1000);
        if (!SetMySQLWaitLimits(FDb, readS, readS)) {
            FDb.setPassword({});
            Close();
            return Fail(fmt::format("connection to {}:{} failed: the driver's handle is no MariaDB connection", p.Server, p.Port));
        }
    }
    if (!opened || cut) {
        const std::string why = cut ? fmt::format("not opened within {} ms", FDeadlines.ConnectMs)
                                    : FDb.lastError().text().toStdString();
        FDb.setPassword({});
        Close();
        return Fail(fmt::format("connection to {}:{} failed: {}", p.Server, p.Port, why));
    }
    FDb.setPassword({});
    SQLRefuseLocalFiles(FDb);
    return true;
}

int TSQLConn::Socket() { return IsOpen() ? SQLDriverSocket(FDb) : -1; }

std::string TSQLConn::ServerVersion()
{
    if (!IsOpen()) return {};
    QSqlQuery q(FDb);
    const char* sql = FKind == "mysql" ? "SELECT VERSION()" : FKind == "postgres" ? "SHOW server_version"
                      : FKind == "odbc"  ? "SELECT @@VERSION"
                                         : "SELECT banner FROM v$version";
    if (!q.exec(sql) || !q.next()) return {};
    return q.value(0).toString().toStdString();
}

} // namespace mv
