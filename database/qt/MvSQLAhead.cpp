#include "MvSQLAhead.h"

#include <libpq-fe.h>

#include "MvSQLNative.h"
#include "SQLunit.h"

namespace mv {

namespace {

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

TSQLAhead::TSQLAhead(QSqlDatabase& Db) : FPg(SQLNativeHandle(Db, "PGconn*", "pg_conn*")) {}

TSQLAhead::~TSQLAhead()
{
    // the connection goes back to the driver as it knew it, whatever the run did
    Wait();
}

bool TSQLAhead::Send(const std::string& Sql)
{
    auto* pg = static_cast<PGconn*>(FPg);
    if (!pg) return false;
    if (!FOn) {
        // Only inside a transaction: outside one the server would make the run one transaction,
        // and a failure would take the statements before it along. Nor is a connection still
        // delivering rows, or in a transaction the server already gave up, entered: the statement
        // then goes the usual way and meets what it would have met.
        if (PQtransactionStatus(pg) != PQTRANS_INTRANS) return false;
        if (PQenterPipelineMode(pg) != 1) return false;
        FOn = true;
        FSent = FDone = 0;
        FFirstError.clear();
    }
    if (PQsendQueryParams(pg, Sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
        if (FFirstError.empty()) FFirstError = Trimmed(PQerrorMessage(pg));
    } else {
        ++FSent;
        Take(false);
    }
    if (!FFirstError.empty()) {
        const std::string err = Wait();
        throw ESQLError(err);
    }
    return true;
}

// Answers read: those already come (Block false) or all of them. A statement's answer is its
// result followed by an empty one.
void TSQLAhead::Take(bool Block)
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
        const ExecStatusType st = PQresultStatus(r);
        // statements after a failure come back aborted: the failure itself is the one to tell
        if (st == PGRES_FATAL_ERROR && FFirstError.empty()) {
            FFirstError = Trimmed(PQresultErrorMessage(r));
            if (FFirstError.empty()) FFirstError = "the server refused a statement";
        }
        PQclear(r);
    }
}

std::string TSQLAhead::Wait()
{
    auto* pg = static_cast<PGconn*>(FPg);
    if (!FOn) return {};
    FOn = false;
    if (PQstatus(pg) != CONNECTION_BAD && PQpipelineSync(pg) == 1) {
        Take(true);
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
    std::string err;
    err.swap(FFirstError);
    return err;
}

}  // namespace mv
