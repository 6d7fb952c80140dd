// Statements sent ahead of their answers on a connection of the Qt driver, inside a transaction: a
// long run of statements without result rows costs the server's work, not one round trip each.
// PostgreSQL: libpq's pipeline mode; answers that have come are taken as the next statements go,
// so neither side's buffers fill. MariaDB/MySQL: the statements go in pieces of several, each one
// message of statements the server runs one after the other, one piece in flight while the next
// is gathered. Either way the first failure ends the run: the server runs nothing after it, and
// that failure is what Wait gives.
#pragma once

#include <QSqlDatabase>

#include <cstddef>
#include <string>

namespace mv {

class TSQLAhead {
public:
    // Only a PostgreSQL or MariaDB/MySQL connection sends ahead; on any other Send answers false.
    explicit TSQLAhead(QSqlDatabase& Db);
    ~TSQLAhead();
    TSQLAhead(const TSQLAhead&) = delete;
    TSQLAhead& operator=(const TSQLAhead&) = delete;

    // Sends a statement without result rows. False when it cannot be sent ahead (another server, no
    // transaction open, the connection still delivering a query's rows): the caller runs it the
    // usual way. A failure seen among the answers already come ends the run at once and is raised
    // (ESQLError).
    bool Send(const std::string& Sql);
    // Waits for every answer of the run and leaves the connection as the driver knows it; the
    // first failure's text, empty when every statement went. A run left for the destructor to end
    // is a caller's fault (a refusal among its answers would reach nobody): it is logged, and a
    // test build stops there, unless another exception is on its way.
    std::string Wait();
    bool Running() const { return FOn; }
    // Statements that went ahead, over all runs; the most of them at once that waited for their
    // answers (sent, or gathered to be sent, their answers not yet read).
    size_t SentAhead() const { return FSentAhead; }
    size_t MostUnanswered() const { return FMostUnanswered; }

private:
    bool StartPG();
    bool SendPG(const std::string& Sql);
    void TakePG(bool Block);
    void WaitPG();
    bool StartMy();
    void SendMy(const std::string& Sql);
    void FlushMy();
    void TakeMy();
    void WaitMy();

    QSqlDatabase FDb;
    void* FPg = nullptr;  // PGconn*
    void* FMy = nullptr;  // MYSQL*
    bool FOn = false;
    size_t FSent = 0;
    size_t FDone = 0;  // statements whose answer has been read
    size_t FSentAhead = 0;
    size_t FMostUnanswered = 0;
    size_t FInFlightCount = 0;  // statements of the piece in flight
    std::string FPiece;      // statements gathered, not sent yet
    bool FInFlight = false;  // a piece sent, its answers not read
    std::string FFirstError;
};

}  // namespace mv
