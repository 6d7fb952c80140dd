// The bulk loader on an open connection, through each server's own bulk path: PostgreSQL
// "COPY ... FROM STDIN" fed through libpq as the rows come; MariaDB/MySQL "LOAD DATA LOCAL
// INFILE" fed from memory in chunks by a client-side handler (no file is read: the server's
// request for a local file is answered with our rows only, and refused outside a load).
// Rows travel in the servers' common text form (tab between values, backslash escapes). The rows
// go to the server on a thread of the loader's own while the caller makes the next ones, so the
// client's work and the server's overlap; each server gets one statement for the whole load.
#pragma once

#include "MvSQLConn.h"
#include "SQLLoader.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace mv {

class TSQLBulkLoader : public TDALoader {
public:
    explicit TSQLBulkLoader(TSQLConn& Conn);
    ~TSQLBulkLoader() override;
    TSQLBulkLoader(const TSQLBulkLoader&) = delete;
    TSQLBulkLoader& operator=(const TSQLBulkLoader&) = delete;

    void PutColumnData(int32_t Col, int32_t Row, const TLoadValue& Val) override;
    // Refuses a table name that is no identifier; raises ESQLError on a server failure.
    void Load() override;
    // Rows handed to the server by the last load.
    int64_t RowsLoaded() const { return FRows; }
    // Whether the connection supports a bulk path (PostgreSQL, MariaDB/MySQL).
    bool Supported() const { return FKind != kNone; }

    // Bytes of rows collected before they are handed to the sending thread, and how many such
    // chunks may wait for it.
    static constexpr size_t CChunk = 1u << 20;
    static constexpr size_t CChunksQueued = 8;
    // Rows collected longer than this go to the server without waiting for a whole chunk.
    static constexpr std::chrono::milliseconds CSendEvery{1000};

    // Feeds text in the servers' common row form straight to the bulk path of `Conn` (the
    // reference path of the benchmark and the way a prepared file is loaded as it stands).
    static void LoadRowText(TSQLConn& Conn, const std::string& Table, std::string_view Text);

    // The thread that hands the chunks to the server, and the queue it takes them from.
    class TSender;

    // The watch of the connection's socket during a load, and the loader's look at it.
    class TPeerWatch;
    struct TWatchOn;

private:
    enum TKind { kNone, kPG, kMySQL };
    void Flush(bool last);
    void StartSender();

    TSQLConn& FConn;
    TKind FKind = kNone;
    void* FHandle = nullptr;  // PGconn* or MYSQL*
    std::string FBuf;
    int32_t FCurRow = 0;
    int64_t FRows = 0;
    uint32_t FRowsUnlooked = 0;  // the clock is looked at every 64 rows
    std::chrono::steady_clock::time_point FSendBy;
    std::unique_ptr<TSender> FSender;
    TPeerWatch* FWatch = nullptr;
    const std::atomic<bool>* FPeerClosed = nullptr;
};

// Appends a text value in the servers' row form: backslash, tab, newline and CR escaped.
void AppendRowText(std::string& out, std::string_view s);

} // namespace mv
