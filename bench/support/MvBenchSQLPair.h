// The test MariaDB and PostgreSQL servers a benchmark measures on: on each server that started, a
// test connection and the program's own connection; at the end of the run both closed, the
// dialect object dropped and the benchmark's folder removed.
#pragma once

#include "MvBenchRun.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "MvSQLConn.h"
#include "SQLunit.h"
#include "support/MvSQLServers.h"

namespace mv::bench {

struct TBenchSQLServer {
    const char* Name;  // "MariaDB", "PostgreSQL"
    const mv::test::TSQLServer* Srv;
    const char* Provider;
    std::unique_ptr<mv::test::TSQLTestConn> Test;
    std::unique_ptr<TSQLConn> Conn;
};

// The processor time (s) the server process behind the program's connection has used so far, read
// from the system (the test server runs on this machine): PostgreSQL serves each connection from
// a process of its own; -1 where it cannot be told (MariaDB serves every connection from one).
inline double ServerCpuSeconds(TBenchSQLServer& s)
{
    if (std::string(s.Name) != "PostgreSQL" || !s.Conn) return -1;
    QSqlQuery q(s.Conn->Db());
    if (!q.exec("SELECT pg_backend_pid()") || !q.next()) return -1;
    std::ifstream f("/proc/" + q.value(0).toString().toStdString() + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // fields 3.. after the name; utime and stime are fields 14 and 15
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Opens both connections (the program's named ConnPrefix + the server's name) and makes the
// server's dialect the global one; false, said on standard error, when the server cannot be used.
inline bool OpenBenchSQLServer(TBenchSQLServer& s, const std::string& ConnPrefix)
{
    if (!s.Srv->Ok()) {
        std::fprintf(stderr, "%s not started: %s\n", s.Name, s.Srv->Error.c_str());
        RegisterUnmeasured(s.Name, "server not started: " + s.Srv->Error);
        return false;
    }
    s.Test = std::make_unique<mv::test::TSQLTestConn>(*s.Srv);
    s.Conn = std::make_unique<TSQLConn>(ConnPrefix + s.Name);
    if (!s.Conn->Open(mv::test::SQLParams(*s.Srv, s.Provider))) {
        std::fprintf(stderr, "%s: %s\n", s.Name, s.Conn->LastError().c_str());
        RegisterUnmeasured(s.Name, s.Conn->LastError());
        return false;
    }
    CreateSQLSyntax(s.Provider);
    return true;
}

// Runs the registered benchmarks, then closes the servers' connections and removes Dir.
template <class TServers>
int RunBenchSQL(TServers& Servers, const std::filesystem::path& Dir)
{
    const int rc = RunAll();
    benchmark::Shutdown();
    for (auto& s : Servers) {
        s.Conn.reset();
        s.Test.reset();
    }
    SQLSyntax.reset();
    std::filesystem::remove_all(Dir);
    return rc;
}

} // namespace mv::bench
