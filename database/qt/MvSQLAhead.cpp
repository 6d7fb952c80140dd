#include "MvSQLAhead.h"

#include <libpq-fe.h>
#include <mysql.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "MvSQLNative.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

namespace {

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A piece of this size goes while the next is gathered: large enough that the wait for its answers
// is rare, small enough that the server starts early.
constexpr size_t CMyPiece = 64 * 1024;

}  // namespace

TSQLAhead::TSQLAhead(QSqlDatabase& Db)
    : FDb(Db), FPg(SQLNativeHandle(Db, "PGconn*", "pg_conn*")),
      FMy(FPg ? nullptr : SQLNativeHandle(Db, "MYSQL*", "st_mysql*"))
{
}

TSQLAhead::~TSQLAhead()
{
    if (!FOn) return;
    // the connection goes back to the driver as it knew it, whatever the run did; but what the
    // server said of the run reaches nobody
    const size_t sent = FSent;
    const std::string err = Wait();
    const std::string told = fmt::format("SQL: a run of {} statement(s) sent ahead was never waited for: {}", sent,
                                         err.empty() ? std::string("all went") : "the server refused: " + err);
    WriteLogFile(told);
#ifdef MV_TEST_BUILD
    if (std::uncaught_exceptions() == 0) {
        std::fprintf(stderr, "%s\n", told.c_str());
        std::abort();
    }
#endif
}

bool TSQLAhead::Send(const std::string& Sql)
{
    if (!FOn) {
        // Only inside a transaction: outside one PostgreSQL would make the run one transaction,
        // and a failure would take the statements before it along.
        if (!(FPg ? StartPG() : FMy ? StartMy() : false)) return false;
        FOn = true;
        FSent = FDone = FInFlightCount = 0;
        FPiece.clear();
        FInFlight = false;
        FFirstError.clear();
    }
    if (FPg ? SendPG(Sql) : (SendMy(Sql), true)) {
        ++FSentAhead;
        FMostUnanswered = std::max(FMostUnanswered, FSent - FDone);
    }
    if (!FFirstError.empty()) {
        const std::string err = Wait();
        throw ESQLError(err);
    }
    return true;
}

std::string TSQLAhead::Wait()
{
    if (!FOn) return {};
    FOn = false;
    // a connection closed (or opened anew) meanwhile took the run with it: its handle is gone
    const bool same = FPg ? SQLNativeHandle(FDb, "PGconn*", "pg_conn*") == FPg
                          : SQLNativeHandle(FDb, "MYSQL*", "st_mysql*") == FMy;
    if (!same) {
        FPiece.clear();
        FInFlight = false;
        FFirstError = "the connection was closed before the statements sent ahead were answered";
    } else if (FPg) WaitPG();
    else WaitMy();
    std::string err;
    err.swap(FFirstError);
    return err;
}

// A connection still delivering rows, or in a transaction the server already gave up, is not
// entered: the statement then goes the usual way and meets what it would have met.
bool TSQLAhead::StartPG()
{
    auto* pg = static_cast<PGconn*>(FPg);
    return PQtransactionStatus(pg) == PQTRANS_INTRANS && PQenterPipelineMode(pg) == 1;
}

bool TSQLAhead::SendPG(const std::string& Sql)
{
    auto* pg = static_cast<PGconn*>(FPg);
    if (PQsendQueryParams(pg, Sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
        if (FFirstError.empty()) FFirstError = Trimmed(PQerrorMessage(pg));
        return false;
    }
    ++FSent;
    TakePG(false);
    return true;
}

// Answers read: those already come (Block false) or all of them. A statement's answer is its
// result followed by an empty one.
void TSQLAhead::TakePG(bool Block)
{
    auto* pg = static_cast<PGconn*>(FPg);
    while (FDone < FSent) {
        if (PQstatus(pg) == CONNECTION_BAD) {
            if (FFirstError.empty()) FFirstError = Trimmed(PQerrorMessage(pg));
            FDone = FSent;
            return;
        }
        if (!Block) {
            if (PQconsumeInput(pg) != 1) {
                if (FFirstError.empty()) FFirstError = Trimmed(PQerrorMessage(pg));
                FDone = FSent;
                return;
            }
            if (PQisBusy(pg)) return;
        }
        PGresult* r = PQgetResult(pg);
        if (!r) {
            ++FDone;
            continue;
        }
        // statements after a failure come back aborted: the failure itself is the one to tell
        if (PQresultStatus(r) == PGRES_FATAL_ERROR && FFirstError.empty()) {
            FFirstError = Trimmed(PQresultErrorMessage(r));
            if (FFirstError.empty()) FFirstError = "the server refused a statement";
        }
        PQclear(r);
    }
}

void TSQLAhead::WaitPG()
{
    auto* pg = static_cast<PGconn*>(FPg);
    if (PQstatus(pg) != CONNECTION_BAD && PQpipelineSync(pg) == 1) {
        TakePG(true);
        // the end of the run; a connection lost on the way gives no more
        while (PGresult* r = PQgetResult(pg)) {
            const ExecStatusType st = PQresultStatus(r);
            PQclear(r);
            if (st == PGRES_PIPELINE_SYNC) break;
        }
        PQexitPipelineMode(pg);
    } else {
        if (FFirstError.empty()) FFirstError = Trimmed(PQerrorMessage(pg));
        if (FFirstError.empty()) FFirstError = "the connection to the server is lost";
        FDone = FSent;
    }
}

// A piece is one message of statements: the server runs them one after the other and stops at the
// first failure. It may take several statements only while a run is on.
bool TSQLAhead::StartMy()
{
    auto* m = static_cast<MYSQL*>(FMy);
    unsigned int status = 0;
    if (mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    if (!(status & SERVER_STATUS_IN_TRANS)) return false;
    return mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_ON) == 0;
}

void TSQLAhead::SendMy(const std::string& Sql)
{
    // a line break before the separator: a statement ending in a comment still ends
    if (!FPiece.empty()) FPiece += "\n;\n";
    FPiece += Sql;
    ++FSent;
    if (FPiece.size() >= CMyPiece) FlushMy();
}

// The piece gathered goes once the one in flight is answered.
void TSQLAhead::FlushMy()
{
    auto* m = static_cast<MYSQL*>(FMy);
    if (FInFlight) TakeMy();
    if (!FFirstError.empty() || FPiece.empty()) return;
    if (mysql_send_query(m, FPiece.data(), static_cast<unsigned long>(FPiece.size())) != 0) {
        FFirstError = Trimmed(mysql_error(m));
        if (FFirstError.empty()) FFirstError = "the statements could not be sent";
    } else {
        FInFlight = true;
        FInFlightCount = FSent - FDone;
    }
    FPiece.clear();
}

// The answers of the piece in flight, each statement's in turn; the server sends none after a
// failure.
void TSQLAhead::TakeMy()
{
    auto* m = static_cast<MYSQL*>(FMy);
    FInFlight = false;
    FDone += FInFlightCount;
    FInFlightCount = 0;
    auto fail = [&] {
        if (FFirstError.empty()) FFirstError = Trimmed(mysql_error(m));
        if (FFirstError.empty()) FFirstError = "the server refused a statement";
    };
    if (mysql_read_query_result(m) != 0) return fail();
    for (;;) {
        if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
        const int next = mysql_next_result(m);
        if (next > 0) return fail();
        if (next < 0) return;
    }
}

void TSQLAhead::WaitMy()
{
    auto* m = static_cast<MYSQL*>(FMy);
    FlushMy();
    if (FInFlight) TakeMy();
    FPiece.clear();
    FDone = FSent;
    FInFlightCount = 0;
    // one statement a message again, as the driver expects; a connection lost has nothing to set
    mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
}

}  // namespace mv
