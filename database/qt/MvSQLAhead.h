// Statements sent ahead of their answers on a PostgreSQL connection of the Qt driver (libpq's
// pipeline mode): a long run of statements without result rows costs the server's work, not one
// round trip each. Answers that have come are taken as the next statements go, so neither side's
// buffers fill; the first failure ends the run: the server skips the rest up to the end of the run,
// and that failure is what Wait gives.
#pragma once

#include <QSqlDatabase>

#include <cstddef>
#include <string>

namespace mv {

class TSQLAhead {
public:
    // Only a PostgreSQL connection sends ahead; on any other Send answers false.
    explicit TSQLAhead(QSqlDatabase& Db);
    ~TSQLAhead();
    TSQLAhead(const TSQLAhead&) = delete;
    TSQLAhead& operator=(const TSQLAhead&) = delete;

    // Sends a statement without result rows. False when it cannot be sent ahead (another server, no
    // transaction open, the connection still delivering a query's rows): the caller runs it the
    // usual way. A failure
    // seen among the answers already come ends the run at once and is raised (ESQLError).
    bool Send(const std::string& Sql);
    // Waits for every answer of the run and leaves the connection as the driver knows it; the
    // first failure's text, empty when every statement went.
    std::string Wait();
    bool Running() const { return FOn; }

private:
    void Take(bool Block);

    void* FPg = nullptr;  // PGconn*
    bool FOn = false;
    size_t FSent = 0;
    size_t FDone = 0;  // statements whose answer has been read
    std::string FFirstError;
};

}  // namespace mv
