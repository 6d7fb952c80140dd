#include "MvSQLConn.h"

#include "MvSQLLoad.h"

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

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace mv {

namespace {

// The milliseconds left until a deadline; at least 1, so a wait never means "for ever".
int SQLConnMsLeft(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 1, INT32_MAX));
}

bool SQLConnPassed(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() >= end; }

// Seconds the client libraries' own connect limit is given beyond the open's deadline, so that the
// open's watch, not the library, ends a silent open: the library frees its connection when it
// gives up, and the watch must not be reading it then.
constexpr int CSQLDriverConnectMarginS = 1;

// The socket of the driver's MariaDB or PostgreSQL connection, open or still opening; -1 without.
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

// The open's deadline over the driver's own work: past it, the connection the driver is opening
// is shut down, whatever it waits for (the login, the character set or date style statements it
// sends before it calls the connection open, each of which would wait for the read time-out).
class TSQLOpenWatch {
public:
    TSQLOpenWatch(const QSqlDatabase& db, std::chrono::steady_clock::time_point end)
        : FDb(db), FEnd(end), FThread([this] { Run(); })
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
        // The socket is known only once the driver has made it: look again until the open ends.
        while (!FStop) {
            if (const int fd = SQLDriverSocket(FDb); fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
                FCut = true;
                return;
            }
            FCv.wait_for(g, std::chrono::milliseconds(20), [this] { return FStop; });
        }
    }
    const QSqlDatabase& FDb;
    const std::chrono::steady_clock::time_point FEnd;
    std::mutex FLock;
    std::condition_variable FCv;
    bool FStop = false;
    bool FCut = false;
    std::thread FThread;
};

// Reads exactly n bytes before the deadline; empty on time-out or a closed connection.
QByteArray ReadExact(QSslSocket& s, qint64 n, std::chrono::steady_clock::time_point end)
{
    QByteArray r;
    while (r.size() < n) {
        if (SQLConnPassed(end)) return {};
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(SQLConnMsLeft(end))) return {};
        r += s.read(n - r.size());
    }
    return r;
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
    const QByteArray head = ReadExact(s, 4, t);
    if (head.size() != 4) return err = "no greeting from the server", false;
    const qint64 len = static_cast<uint8_t>(head[0]) | static_cast<uint8_t>(head[1]) << 8 |
                       static_cast<uint8_t>(head[2]) << 16;
    const QByteArray p = ReadExact(s, len, t);
    if (p.size() != len || len < 1)
        return err = SQLConnPassed(t) ? "the server's greeting did not arrive in time" : "no greeting from the server", false;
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
    const QByteArray a = ReadExact(s, 1, t);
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
        // the client libraries count in whole seconds; a server that accepts and stays silent,
        // or answers nothing to a statement, is given up after these; the open's own watch ends
        // a silent open first
        const int connectS = (SQLConnMsLeft(end) + 999) / 1000 + CSQLDriverConnectMarginS;
        const int readS = std::max(1, (FDeadlines.ReadMs + 999) / 1000);
        if (FKind == "mysql")
            options = fmt::format("MYSQL_OPT_CONNECT_TIMEOUT={0};MYSQL_OPT_READ_TIMEOUT={1};MYSQL_OPT_WRITE_TIMEOUT={1}",
                                  connectS, readS) +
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
    {
        TSQLOpenWatch watch(FDb, end);
        opened = FDb.open();
        cut = watch.Cut();
    }
    if (!opened || cut) {
        const std::string why = cut ? fmt::format("not opened within {} ms", FDeadlines.ConnectMs)
                                    : FDb.lastError().text().toStdString();
        FDb.setPassword({});
        Close();
        return Fail(fmt::format("connection to {}:{} failed: {}", p.Server, p.Port, why));
    }
    FDb.setPassword({});
    SQLRefuseLocalFiles(*this);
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
