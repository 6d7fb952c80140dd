// The program's database connection: the settings of a TSQLConnection opened through QtSql
// (QMYSQL, QPSQL; QODBC for SQL Server, QOCI for Oracle where those drivers are installed).
// An encrypted connection (Tag 1) first checks the server's TLS certificate itself: TLS 1.2 at
// least, the chain against the CA file of the settings or the system's CAs, the host name, or a
// pinned SHA-256 fingerprint; the driver then checks the chain again on its own connection. No
// password leaves before both checks pass; none is ever put into an error text.
#pragma once

#include "SQLunit.h"

#include <QSqlDatabase>
#include <QTemporaryFile>

#include <memory>
#include <string>

namespace mv {

// The Qt driver of a provider name (A-Z case ignored); empty for an unknown one.
std::string SQLQtDriverName(const std::string& ProviderName);

// The TLS check before a connection: the server's own way into TLS ("mysql": its greeting and
// the TLS request packet; "postgres": the TLS request), then the handshake with the handler's
// checks. True with the server's certificate (PEM); false with the reason in Error.
bool ProbeSQLServerTLS(const std::string& Kind, const std::string& Host, int32_t Port, const TSQLTLSHandler& Handler,
                       std::string& CertPem, std::string& Error, int32_t TimeoutMs = 10000);

// Time limits of a connection (tests set short ones). ConnectMs bounds the whole opening: the TLS
// check, the greeting, the login and the driver's first statements; ReadMs bounds the wait for one answer of the server.
struct TSQLDeadlines {
    int32_t ConnectMs = 30000;
    int32_t ReadMs = 300000;
};

class TSQLConn {
public:
    // Name: the connection's name, unique in the program.
    explicit TSQLConn(std::string Name);
    ~TSQLConn();
    TSQLConn(const TSQLConn&) = delete;
    TSQLConn& operator=(const TSQLConn&) = delete;

    void SetDeadlines(const TSQLDeadlines& d) { FDeadlines = d; }
    const TSQLDeadlines& Deadlines() const { return FDeadlines; }
    // Opens with the settings; false with LastError.
    bool Open(const TSQLConnection& Params);
    void Close();
    bool IsOpen() const { return FDb.isOpen(); }
    // The server's version text for SetSQLVer; empty when not open.
    std::string ServerVersion();
    QSqlDatabase& Db() { return FDb; }
    // The socket of the open MariaDB or PostgreSQL connection; -1 without one.
    int Socket();
    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(const std::string& msg);
    bool PrepareTLS(const TSQLConnection& p, const std::string& kind, std::string& caFile, int32_t timeoutMs);

    std::string FName;
    QSqlDatabase FDb;
    std::string FKind;
    std::string FLastError;
    std::unique_ptr<QTemporaryFile> FCAFile;
    TSQLDeadlines FDeadlines;
};

} // namespace mv
