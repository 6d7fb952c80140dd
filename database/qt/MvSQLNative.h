// The servers' own client handles under a connection of the Qt drivers, and what is set on them
// below the driver: the MariaDB/MySQL handler of the server's requests for local files, which
// serves only a bulk load's own rows, during the load, and refuses every other request (the
// client library would otherwise send any file a server names).
#pragma once

#include <QSqlDatabase>

#include <cstddef>
#include <string_view>

namespace mv {

// The driver's native handle of an open connection when its type is one of the two names (the
// typedef's or the struct's); null otherwise.
void* SQLNativeHandle(QSqlDatabase& Db, const char* Type, const char* StructType);

// Serves the server's request for a local file from one block of memory, and only while a load
// runs (Active); every other request (a hostile server asking for a file) is refused.
struct TSQLInfile {
    std::string_view Data;
    size_t Pos = 0;
    bool Active = false;

    static int Init(void** ptr, const char*, void* user);
    static int Read(void* ptr, char* buf, unsigned int len);
    static void End(void*) {}
    static int Error(void* ptr, char* msg, unsigned int len);
    // Hands the client library the next bytes of `data` from `pos` on.
    static int CopyOut(std::string_view data, size_t& pos, char* buf, unsigned int len);
    // The error text given to the client library; its error number.
    static int ErrorText(const char* text, char* msg, unsigned int len);
};

// Installs H as the local-file handler of the MariaDB/MySQL connection M (a MYSQL*); without H
// the one that refuses every request.
void SQLInstallInfile(void* M, TSQLInfile* H = nullptr);

// A MariaDB/MySQL connection answers the server's requests for local files with a refusal;
// nothing for other connections.
void SQLRefuseLocalFiles(QSqlDatabase& Db);

}  // namespace mv
