// Live database servers for the tests: a MariaDB and a PostgreSQL instance on loopback started by
// tools/sqlservers.sh. Under ctest they run once for the whole run (a fixture writes their
// connections to the file MV_SQLSERVERS names) and each program works in a database of its own,
// dropped at its end; run without that file, a program starts its own servers on first use and
// stops them at its end. Connections go through QtSql.
#pragma once

#include "MvSQLQuery.h"
#include "SQLunit.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <string>
#include <vector>

namespace mv::test {

struct TSQLServer {
    std::string Kind;  // "mariadb" or "postgres"
    std::string Host, Socket, User, Pass, DataBase;
    // TLS: the test CA that signed the server certificate (for 127.0.0.1 only), an unrelated CA
    std::string CAFile, OtherCAFile, ServerCert;
    int Port = 0;
    std::string Dir;       // the server's folder
    bool Shared = false;   // the server of the whole test run: never halted
    bool Missing = false;  // the server programs are not installed
    std::string Error;     // why it did not start
    bool Ok() const { return Port != 0 && Error.empty(); }
};

// A QCoreApplication for the test program, made on first call.
void EnsureApp();

const TSQLServer& MariaDBServer();
const TSQLServer& PostgreSQLServer();
// Servers of the program's own even under ctest, for tests that stop and start them.
const TSQLServer& PrivateMariaDBServer();
const TSQLServer& PrivatePostgreSQLServer();

// A second database of the program on the same server (the server's connection with another
// database), made on first use and dropped at the program's end; Error set when it could not be made.
const TSQLServer& SecondDataBase(const TSQLServer& server);

// The two test servers with the provider name of their dialect, for tests that run on both.
struct TSQLKind {
    const char* name;  // "mariadb", "postgres"
    const TSQLServer& (*server)();
    const char* provider;  // "MySQL", "PostgreSQL"
};
const std::vector<TSQLKind>& SQLKinds();
const std::vector<TSQLKind>& PrivateSQLKinds();
// The connection settings of a test server.
::mv::TSQLConnection SQLParams(const TSQLServer& s, const char* provider);
// The same as settings lines (SQLSyntax must exist).
::mv::TStringList SQLConLst(const TSQLServer& s, const char* provider);

// An outage: the server stopped cleanly (its folder kept), and started again as it was; each
// waits until done. False when the script failed or the server is the shared one.
bool HaltSQLServer(const TSQLServer& server);
bool ResumeSQLServer(const TSQLServer& server);
// A crash: the MariaDB server killed with SIGKILL (folder kept; ResumeSQLServer starts it again).
bool CrashSQLServer(const TSQLServer& server);

// An open QtSql connection to a test server (QMYSQL or QPSQL), removed again with the object.
class TSQLTestConn {
public:
    explicit TSQLTestConn(const TSQLServer& server);
    ~TSQLTestConn();
    TSQLTestConn(const TSQLTestConn&) = delete;
    TSQLTestConn& operator=(const TSQLTestConn&) = delete;

    bool IsOpen() const { return FDb.isOpen(); }
    // Runs one statement; false with LastError on failure.
    bool Exec(const std::string& sql);
    // Runs a query; every row's values, in column order.
    std::vector<std::vector<QVariant>> Rows(const std::string& sql);
    // The first value of the first row as text; empty without one.
    std::string Value(const std::string& sql);
    QSqlDatabase& Db() { return FDb; }

    std::string LastError;

private:
    QString FName;
    QSqlDatabase FDb;
};


// The layer's query interface over a QtSql connection; every statement it ran or sent is kept in
// Executed.
class TQtQuery : public ::mv::TQtSQLQuery {
public:
    explicit TQtQuery(QSqlDatabase db) : TQtSQLQuery(db) {}
    void ExecSQL(const std::string& sql) override
    {
        Executed.push_back(sql);
        TQtSQLQuery::ExecSQL(sql);
    }
    void ExecSQLAhead(const std::string& sql) override
    {
        Executed.push_back(sql);
        TQtSQLQuery::ExecSQLAhead(sql);
    }
    void Open(const std::string& sql) override
    {
        Executed.push_back(sql);
        TQtSQLQuery::Open(sql);
    }

    std::vector<std::string> Executed;
};

} // namespace mv::test

// Skips the test when the server programs are missing; fails it when the server did not start
// (for test files, which include gtest).
#define MV_REQUIRE_SQL_SERVER(server)                                                                \
    do {                                                                                             \
        const ::mv::test::TSQLServer& mvSrv_ = (server);                                             \
        if (mvSrv_.Missing) GTEST_SKIP() << mvSrv_.Kind << " server programs not installed "         \
                                            "(tools/install-deps.sh installs them)";                 \
        ASSERT_TRUE(mvSrv_.Ok()) << mvSrv_.Kind << " did not start: " << mvSrv_.Error;               \
    } while (0)
