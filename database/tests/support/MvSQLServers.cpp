/*
 * Provides the test programs with database servers by running a shell script and reading its
 * KEY=VALUE answer. A server is first looked for in the file of the whole test run; without that
 * file the program starts one itself, with retries. The result is kept in a function-local static,
 * so each accessor does this work once, and a failure is kept as well. Folders and databases made
 * on the way are entered in one guard object, whose destructor cleans up at program exit. The
 * connection class at the end opens QtSql connections to such a server under unique names.
 */
#include "MvSQLServers.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

namespace mv_sqlservers_detail {

// Made before the guard, which is created on first use, so the guard's destructor can still use it
// at exit. The path is put in single quotes in each command and must not contain one itself.
const std::string CScript = std::string(MV_SOURCE_DIR) + "/tools/sqlservers.sh";

// Stops the program's own servers and drops its databases on the shared ones at its end.
struct TSQLServerGuard {
    std::vector<std::string> Dirs;
    std::vector<std::pair<std::string, std::string>> DataBases;  // server folder, database
    ~TSQLServerGuard()
    {
        // Databases go first: a second database may be on one of the program's own servers, and
        // dropping it needs that server running. A failed drop is reported and the loop goes on.
        for (const auto& [dir, db] : DataBases) {
            const std::string cmd = "'" + CScript + "' dropdb '" + dir + "' " + db + " >/dev/null";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "test database %s not dropped\n", db.c_str());
        }
        for (const auto& d : Dirs) {
            const std::string cmd = "'" + CScript + "' stop '" + d + "' >/dev/null 2>&1";
            [[maybe_unused]] int rc = std::system(cmd.c_str());
        }
    }
};
TSQLServerGuard& SQLServerGuard()
{
    static TSQLServerGuard g;
    return g;
}

using TSQLServerLines = std::map<std::string, std::string>;

// Reading with [] gives an empty text for a key that is not there and adds it to the map, hence
// the non-const parameter. A missing PORT becomes 0, which the callers take as having no server.
void TakeSQLServerLines(TSQLServer& s, TSQLServerLines& kv)
{
    s.Host = kv["HOST"];
    s.Socket = kv["SOCKET"];
    s.User = kv["USER"];
    s.Pass = kv["PASS"];
    s.DataBase = kv["DATABASE"];
    s.CAFile = kv["CAFILE"];
    s.OtherCAFile = kv["OTHERCA"];
    s.ServerCert = kv["SERVERCERT"];
    s.Port = std::atoi(kv["PORT"].c_str());
}

TSQLServer StartSQLServer(const std::string& kind, const std::string& tag)
{
    TSQLServer s;
    s.Kind = kind;
    // Process id, kind and tag make the folder unique, for example mvsql_4711_mariadb_private.
    // Parallel test programs, and the private and ordinary servers of one program, therefore stay
    // apart.
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("mvsql_" + std::to_string(::getpid()) + "_" + kind + tag)).string();
    const std::string errFile = dir + ".err";
    std::error_code ec;
    // whatever an earlier attempt left running there
    const std::string stop = "'" + CScript + "' stop '" + dir + "' >/dev/null 2>&1";
    [[maybe_unused]] int stopped = std::system(stop.c_str());
    auto& dirs = SQLServerGuard().Dirs;
    // Entered before the start, so a server that comes up only halfway is stopped at exit too.
    // Retries use the same folder, which is entered once.
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    // The script's error output goes to a file because popen delivers standard output only, and
    // the two must not mix: one is parsed, the other becomes the error text.
    const std::string cmd = "'" + CScript + "' start " + kind + " '" + dir + "' " + std::to_string(::getpid()) +
                            " 2>'" + errFile + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        s.Error = "cannot run " + CScript;
        return s;
    }
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // Called after the output was read to its end; otherwise a script with more output than the
    // pipe holds could block while this waits for it.
    const int st = ::pclose(p);
    std::ifstream ef(errFile);
    const std::string err((std::istreambuf_iterator<char>(ef)), std::istreambuf_iterator<char>());
    std::filesystem::remove(errFile, ec);
    // A script ended by a signal has no exit code and counts as -1, an ordinary failure.
    const int rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Exit code 77 reports missing server programs. It is kept apart from a failure so that the
    // retry loop stops and the tests are skipped instead of failed.
    if (rc == 77) {
        s.Missing = true;
        s.Error = err;
        return s;
    }
    if (rc != 0) {
        s.Error = "exit code " + std::to_string(rc) + ": " + err;
        return s;
    }
    TSQLServerLines kv;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Split at the first equals sign, so a value may contain further ones. Lines without any
        // are ignored.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    TakeSQLServerLines(s, kv);
    // Stays empty on the returns above, and the outage functions refuse a server without a folder.
    s.Dir = dir;
    if (s.Port == 0) s.Error = "no port in the answer: " + out + err;
    return s;
}

// A free port is picked before the server binds it, so a server started at the same moment may
// take it first: a failed start is tried again.
TSQLServer StartSQLServerRetried(const std::string& kind, const std::string& tag = "")
{
    TSQLServer s;
    for (int attempt = 0; attempt < 3; ++attempt) {
        s = StartSQLServer(kind, tag);
        // Missing programs will not appear on a second try. After three failures the last attempt
        // is returned with its error text.
        if (s.Ok() || s.Missing) break;
    }
    return s;
}

// The program's own database on the server of the run, named after the program and its process.
std::string OwnDataBaseName()
{
    std::error_code ec;
    std::string prog = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    std::string name = "mvt_";
    // Only a-z, 0-9 and the underscore are kept, because the name goes unquoted into shell
    // commands. "Test-SQL" in process 4711 gives mvt_testsql_4711. The cut at 40 characters leaves
    // room for the process id and the "_2" of a second database within the name limits of both
    // servers.
    for (char c : prog) {
        if (name.size() >= 40) break;
        // The cast is needed because tolower is undefined for negative char values.
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '_') name += l;
    }
    return name + "_" + std::to_string(::getpid());
}

// The server of the whole test run from the file the CTest fixture wrote (MV_SQLSERVERS names
// it), with a database of the program's own; nothing when there is no such file.
std::optional<TSQLServer> SharedSQLServer(const std::string& kind)
{
    const char* file = std::getenv("MV_SQLSERVERS");
    // Only an unset, empty or unreadable file leads to a server of the program's own. Once the
    // file is open, a problem is returned as a server with Missing or Error set, and no other
    // server is started in its place.
    if (!file || !*file) return std::nullopt;
    std::ifstream f(file);
    if (!f) return std::nullopt;
    TSQLServerLines kv;
    const std::string prefix = kind + ".";
    for (std::string line; std::getline(f, line);) {
        const size_t eq = line.find('=');
        // Takes the lines of this kind and removes the prefix: "mariadb.PORT=3307" becomes PORT
        // with the value 3307.
        if (eq != std::string::npos && line.rfind(prefix, 0) == 0)
            kv[line.substr(prefix.size(), eq - prefix.size())] = line.substr(eq + 1);
    }
    TSQLServer s;
    s.Kind = kind;
    s.Shared = true;
    if (kv.count("MISSING")) {
        s.Missing = true;
        s.Error = kv["MISSING"];
        return s;
    }
    TakeSQLServerLines(s, kv);
    s.Dir = kv["DIR"];
    if (s.Port == 0 || s.Dir.empty()) {
        s.Error = std::string("no ") + kind + " server in " + file;
        return s;
    }
    // Must follow TakeSQLServerLines, which sets the database named in the file.
    s.DataBase = OwnDataBaseName();
    const std::string cmd = "'" + CScript + "' createdb '" + s.Dir + "' " + s.DataBase;
    if (std::system(cmd.c_str()) != 0) {
        s.Error = "database " + s.DataBase + " not created on the shared server";
        return s;
    }
    // Entered only once the database exists, so the guard does not try to drop one that was never
    // made.
    SQLServerGuard().DataBases.emplace_back(s.Dir, s.DataBase);
    return s;
}

TSQLServer SharedOrOwnSQLServer(const std::string& kind)
{
    if (auto s = SharedSQLServer(kind)) return *s;
    return StartSQLServerRetried(kind);
}

} // namespace mv_sqlservers_detail

void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    // Qt's list of database connections is made before the application object, so it outlives the
    // object's clean-up at exit: made after it, it was gone by then and the program crashed at its end.
    (void)QSqlDatabase::connectionNames();
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must live as long
    // as the application object.
    static int argc = 1;
    static char name[] = "mvtest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

const TSQLServer& MariaDBServer()
{
    // Initialised on the first call only. A failed start is remembered too, so later tests see the
    // same error without waiting for new attempts.
    static const TSQLServer s = mv_sqlservers_detail::SharedOrOwnSQLServer("mariadb");
    return s;
}

const TSQLServer& PostgreSQLServer()
{
    static const TSQLServer s = mv_sqlservers_detail::SharedOrOwnSQLServer("postgres");
    return s;
}

const TSQLServer& PrivateMariaDBServer()
{
    // Does not look at the shared file, since these servers get halted and crashed. The tag gives
    // them a folder apart from the ordinary server's.
    static const TSQLServer s = mv_sqlservers_detail::StartSQLServerRetried("mariadb", "_private");
    return s;
}

const TSQLServer& PrivatePostgreSQLServer()
{
    static const TSQLServer s = mv_sqlservers_detail::StartSQLServerRetried("postgres", "_private");
    return s;
}

const TSQLServer& SecondDataBase(const TSQLServer& server)
{
    static std::map<std::string, TSQLServer> made;
    const std::string key = server.Dir + "/" + server.DataBase;
    // A std::map keeps its elements in place when others are added, so references handed out
    // earlier stay valid.
    if (const auto at = made.find(key); at != made.end()) return at->second;
    TSQLServer s = server;
    s.DataBase = server.DataBase + "_2";
    // For a server that is not usable the copy keeps its Missing and Error, and the caller's check
    // reports the original reason.
    if (server.Ok()) {
        const std::string cmd =
            "'" + mv_sqlservers_detail::CScript + "' createdb '" + server.Dir + "' " + s.DataBase + " >/dev/null";
        if (std::system(cmd.c_str()) == 0)
            mv_sqlservers_detail::SQLServerGuard().DataBases.emplace_back(server.Dir, s.DataBase);
        else
            s.Error = "database " + s.DataBase + " not created";
    }
    return made.emplace(key, s).first->second;
}

// Other test programs work on the shared server at the same time, so it is refused here, before
// the script runs. This covers halt, resume and crash alike.
static bool RunSQLServerScript(const std::string& verb, const TSQLServer& server)
{
    if (server.Dir.empty()) return false;
    if (server.Shared) {
        std::fprintf(stderr, "the shared %s server is not for an outage: take a private one\n", server.Kind.c_str());
        return false;
    }
    const std::string cmd = "'" + mv_sqlservers_detail::CScript + "' " + verb + " '" + server.Dir + "' >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

const std::vector<TSQLKind>& SQLKinds()
{
    // Holds the accessor functions, not their results, so listing the kinds starts no server.
    static const std::vector<TSQLKind> k = {{"mariadb", MariaDBServer, "MySQL"},
                                            {"postgres", PostgreSQLServer, "PostgreSQL"}};
    return k;
}

const std::vector<TSQLKind>& PrivateSQLKinds()
{
    static const std::vector<TSQLKind> k = {{"mariadb", PrivateMariaDBServer, "MySQL"},
                                            {"postgres", PrivatePostgreSQLServer, "PostgreSQL"}};
    return k;
}

::mv::TSQLConnection SQLParams(const TSQLServer& s, const char* provider)
{
    ::mv::TSQLConnection c;
    c.ProviderName = provider;
    c.Server = s.Host;
    c.Port = s.Port;
    c.Username = s.User;
    c.Password = s.Pass;
    c.Database = s.DataBase;
    return c;
}

::mv::TStringList SQLConLst(const TSQLServer& s, const char* provider)
{
    ::mv::TStringList sl;
    ::mv::SQLSyntax->GetSQLParams(SQLParams(s, provider), sl);
    return sl;
}

bool HaltSQLServer(const TSQLServer& server) { return RunSQLServerScript("halt", server); }
bool ResumeSQLServer(const TSQLServer& server) { return RunSQLServerScript("resume", server); }
bool CrashSQLServer(const TSQLServer& server) { return RunSQLServerScript("crash", server); }

TSQLTestConn::TSQLTestConn(const TSQLServer& server)
{
    // Qt's database drivers are plugins and need the application object before a connection is
    // added.
    EnsureApp();
    static std::atomic<int> counter{0};
    // addDatabase replaces an existing connection of the same name, so a counter keeps several
    // connections of one program apart.
    FName = QString::fromStdString("mvtest_" + server.Kind + "_" + std::to_string(++counter));
    FDb = QSqlDatabase::addDatabase(server.Kind == "mariadb" ? "QMYSQL" : "QPSQL", FName);
    FDb.setHostName(QString::fromStdString(server.Host));
    FDb.setPort(server.Port);
    FDb.setUserName(QString::fromStdString(server.User));
    FDb.setPassword(QString::fromStdString(server.Pass));
    FDb.setDatabaseName(QString::fromStdString(server.DataBase));
    // A failed open does not throw. The caller has to ask IsOpen and finds the reason in
    // LastError.
    if (!FDb.open()) LastError = FDb.lastError().text().toStdString();
}

TSQLTestConn::~TSQLTestConn()
{
    FDb.close();
    // The member must let go of the connection before removeDatabase; otherwise Qt warns that the
    // connection is still in use.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

bool TSQLTestConn::Exec(const std::string& sql)
{
    QSqlQuery q(FDb);
    if (q.exec(QString::fromStdString(sql))) return true;
    LastError = q.lastError().text().toStdString() + " [" + sql.substr(0, 300) + "]";
    return false;
}

std::vector<std::vector<QVariant>> TSQLTestConn::Rows(const std::string& sql)
{
    std::vector<std::vector<QVariant>> rows;
    QSqlQuery q(FDb);
    // Rows are read once from front to back and copied, so Qt need not cache the result for going
    // backwards.
    q.setForwardOnly(true);
    if (!q.exec(QString::fromStdString(sql))) {
        LastError = q.lastError().text().toStdString() + " [" + sql.substr(0, 300) + "]";
        return rows;
    }
    const int n = q.record().count();
    while (q.next()) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < n; ++i) row.push_back(q.value(i));
    }
    return rows;
}

std::string TSQLTestConn::Value(const std::string& sql)
{
    const auto rows = Rows(sql);
    // A failed query, a result without rows and a NULL value all come back as an empty text. Only
    // the failure sets LastError.
    if (rows.empty() || rows[0].empty()) return {};
    return rows[0][0].toString().toStdString();
}

} // namespace mv::test
