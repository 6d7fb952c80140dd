#include "MvSQLLoad.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <mysql.h>

#include <charconv>
#include <cstring>

namespace mv {

// Serves the server's request for a local file from one block of memory, and only while a
// load runs; every other request (a hostile server asking for a file) is refused.
struct TSQLBulkLoader::TInfile {
    std::string_view Data;
    size_t Pos = 0;
    bool Active = false;

    static int Init(void** ptr, const char*, void* user)
    {
        *ptr = user;
        auto* self = static_cast<TInfile*>(user);
        if (!self || !self->Active) return 1;
        self->Pos = 0;
        return 0;
    }
    static int Read(void* ptr, char* buf, unsigned int len)
    {
        auto* self = static_cast<TInfile*>(ptr);
        const size_t n = std::min<size_t>(len, self->Data.size() - self->Pos);
        std::memcpy(buf, self->Data.data() + self->Pos, n);
        self->Pos += n;
        return static_cast<int>(n);
    }
    static void End(void*) {}
    static int Error(void* ptr, char* msg, unsigned int len)
    {
        const auto* self = static_cast<TInfile*>(ptr);
        const char* text = self && self->Active ? "load failed" : "local files are not served";
        if (len > 0) {
            std::strncpy(msg, text, len - 1);
            msg[len - 1] = '\0';
        }
        return 2000;
    }
};

namespace {

// One refusing handler for connections outside a load.
TSQLBulkLoader::TInfile& Refuser()
{
    static TSQLBulkLoader::TInfile r;
    return r;
}

void InstallInfile(MYSQL* m, TSQLBulkLoader::TInfile* h)
{
    mysql_set_local_infile_handler(m, &TSQLBulkLoader::TInfile::Init, &TSQLBulkLoader::TInfile::Read,
                                   &TSQLBulkLoader::TInfile::End, &TSQLBulkLoader::TInfile::Error, h);
}

// The driver's native handle when its type is one of the two names (the typedef's or the struct's).
void* NativeHandle(TSQLConn& c, const char* type, const char* structType)
{
    if (!c.IsOpen() || !c.Db().driver()) return nullptr;
    QVariant v = c.Db().driver()->handle();
    if (!v.isValid() || !v.typeName()) return nullptr;
    if (std::strcmp(v.typeName(), type) != 0 && std::strcmp(v.typeName(), structType) != 0) return nullptr;
    return *static_cast<void**>(v.data());
}

std::string PGError(PGconn* pg)
{
    std::string s = PQerrorMessage(pg);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Ends a COPY and reads its outcome; raises on a server error.
void PGEndCopy(PGconn* pg, const char* abortMsg)
{
    if (PQputCopyEnd(pg, abortMsg) != 1) throw ESQLError("COPY: " + PGError(pg));
    std::string err;
    while (PGresult* r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && err.empty()) err = PQresultErrorMessage(r);
        PQclear(r);
    }
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    if (!err.empty() && !abortMsg) throw ESQLError("COPY: " + err);
}

void PGBeginCopy(PGconn* pg, const std::string& table)
{
    PGresult* r = PQexec(pg, ("COPY " + table + " FROM STDIN").c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COPY_IN;
    const std::string err = r ? PQresultErrorMessage(r) : PGError(pg);
    PQclear(r);
    if (!ok) throw ESQLError("COPY: " + err);
}

void PGPut(PGconn* pg, std::string_view data)
{
    if (!data.empty() && PQputCopyData(pg, data.data(), static_cast<int>(data.size())) != 1)
        throw ESQLError("COPY: " + PGError(pg));
}

void MySQLLoadChunk(MYSQL* m, const std::string& table, std::string_view data)
{
    TSQLBulkLoader::TInfile h;
    h.Data = data;
    h.Active = true;
    InstallInfile(m, &h);
    // the server asks for exactly this name, which the handler ignores
    const std::string sql = "LOAD DATA LOCAL INFILE 'mvbulk' INTO TABLE `" + table + "` CHARACTER SET utf8mb4";
    const int rc = mysql_real_query(m, sql.data(), sql.size());
    InstallInfile(m, &Refuser());
    if (rc != 0) throw ESQLError("LOAD DATA: " + std::string(mysql_error(m)));
}

void MySQLQuery(MYSQL* m, const char* sql)
{
    if (mysql_real_query(m, sql, std::strlen(sql)) != 0) throw ESQLError(std::string(sql) + ": " + mysql_error(m));
}

template <class T>
void AppendNum(std::string& out, T v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Append2(std::string& out, unsigned v, char after)
{
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
    if (after) out += after;
}

} // namespace

void SQLRefuseLocalFiles(TSQLConn& Conn)
{
    if (auto* m = static_cast<MYSQL*>(NativeHandle(Conn, "MYSQL*", "st_mysql*"))) InstallInfile(m, &Refuser());
}

void AppendRowText(std::string& out, std::string_view s)
{
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char* esc = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!esc && c != '\0') continue;
        out.append(s.substr(from, i - from));
        if (esc) out += esc;  // a NUL is left out: neither server keeps one in a text
        from = i + 1;
    }
    out.append(s.substr(from));
}

TSQLBulkLoader::TSQLBulkLoader(TSQLConn& Conn) : FConn(Conn)
{
    if ((FHandle = NativeHandle(Conn, "PGconn*", "pg_conn*")))
        FKind = kPG;
    else if ((FHandle = NativeHandle(Conn, "MYSQL*", "st_mysql*"))) {
        FKind = kMySQL;
        InstallInfile(static_cast<MYSQL*>(FHandle), &Refuser());
    }
}

TSQLBulkLoader::~TSQLBulkLoader() = default;

void TSQLBulkLoader::PutColumnData(int32_t Col, int32_t Row, const TLoadValue& Val)
{
    if (Col == 0) {
        if (FCurRow != 0) FBuf += '\n';
        if (FBuf.size() >= (FKind == kPG ? CPGChunk : CMySQLChunk)) Flush(false);
        FCurRow = Row;
        ++FRows;
    } else {
        FBuf += '\t';
    }
    switch (Val.Kind) {
    case ldDbl: AppendNum(FBuf, Val.Dbl); break;
    case ldInt:
    case ldUInt: AppendNum(FBuf, Val.Int); break;
    case ldTS:
        AppendNum(FBuf, unsigned(Val.Year));
        FBuf += '-';
        Append2(FBuf, Val.Month, '-');
        Append2(FBuf, Val.Day, ' ');
        Append2(FBuf, Val.Hour, ':');
        Append2(FBuf, Val.Min, ':');
        Append2(FBuf, Val.Sec, 0);
        break;
    case ldString: AppendRowText(FBuf, Val.Str); break;
    }
}

void TSQLBulkLoader::Flush(bool last)
{
    if (last && FCurRow != 0) FBuf += '\n';
    if (FKind == kPG) {
        PGPut(static_cast<PGconn*>(FHandle), FBuf);
    } else if (!FBuf.empty()) {
        MySQLLoadChunk(static_cast<MYSQL*>(FHandle), TableName, FBuf);
    }
    FBuf.clear();
    if (last) FCurRow = 0;
}

void TSQLBulkLoader::Load()
{
    FRows = 0;
    FCurRow = 0;
    FBuf.clear();
    if (FKind == kNone) throw ESQLError("bulk load: the connection has no bulk path");
    if (!IsSQLIdent(TableName)) throw ESQLError("bulk load: invalid table name \"" + Utf8Left(TableName, 64) + "\"");
    if (FKind == kPG) {
        auto* pg = static_cast<PGconn*>(FHandle);
        PGBeginCopy(pg, TableName);
        try {
            if (OnPutData) OnPutData(*this);
            Flush(true);
        } catch (...) {
            FBuf.clear();
            PGEndCopy(pg, "load abandoned");
            throw;
        }
        PGEndCopy(pg, nullptr);
    } else {
        // one transaction, as a COPY is one: a load the connection lost midway leaves no rows
        auto* m = static_cast<MYSQL*>(FHandle);
        MySQLQuery(m, "START TRANSACTION");
        try {
            if (OnPutData) OnPutData(*this);
            Flush(true);
        } catch (...) {
            FBuf.clear();
            mysql_real_query(m, "ROLLBACK", 8);
            throw;
        }
        MySQLQuery(m, "COMMIT");
    }
}

void TSQLBulkLoader::LoadRowText(TSQLConn& Conn, const std::string& Table, std::string_view Text)
{
    if (!IsSQLIdent(Table)) throw ESQLError("bulk load: invalid table name");
    if (auto* pg = static_cast<PGconn*>(NativeHandle(Conn, "PGconn*", "pg_conn*"))) {
        PGBeginCopy(pg, Table);
        for (size_t at = 0; at < Text.size(); at += CPGChunk) PGPut(pg, Text.substr(at, CPGChunk));
        PGEndCopy(pg, nullptr);
    } else if (auto* m = static_cast<MYSQL*>(NativeHandle(Conn, "MYSQL*", "st_mysql*"))) {
        MySQLLoadChunk(m, Table, Text);
    } else {
        throw ESQLError("bulk load: the connection has no bulk path");
    }
}

} // namespace mv
