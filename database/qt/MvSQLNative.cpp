/*
 * Reaches below the Qt driver to the client library's own connection handle and replaces its
 * local-file callbacks there. Init takes the handler object as the callbacks' state, Read hands
 * out that object's memory block, and Error words the failure. SQLRefuseLocalFiles installs a
 * handler that stays inactive.
 */
#include "MvSQLNative.h"

#include <QSqlDriver>
#include <QVariant>

#include <mysql.h>

#include <algorithm>
#include <cstring>

namespace mv {

void* SQLNativeHandle(QSqlDatabase& Db, const char* Type, const char* StructType)
{
    if (!Db.isOpen() || !Db.driver()) return nullptr;
    QVariant v = Db.driver()->handle();
    if (!v.isValid() || !v.typeName()) return nullptr;
    if (std::strcmp(v.typeName(), Type) != 0 && std::strcmp(v.typeName(), StructType) != 0) return nullptr;
    // The variant holds the pointer itself, so its data is read as a pointer to a pointer.
    return *static_cast<void**>(v.data());
}

int TSQLInfile::Init(void** ptr, const char*, void* user)
{
    *ptr = user;
    auto* self = static_cast<TSQLInfile*>(user);
    // Non-zero stops the load, and the library then asks Error for the text; *ptr is already set
    // for that.
    if (!self || !self->Active) return 1;
    self->Pos = 0;
    return 0;
}

int TSQLInfile::Read(void* ptr, char* buf, unsigned int len)
{
    auto* self = static_cast<TSQLInfile*>(ptr);
    return CopyOut(self->Data, self->Pos, buf, len);
}

int TSQLInfile::Error(void* ptr, char* msg, unsigned int len)
{
    const auto* self = static_cast<TSQLInfile*>(ptr);
    return ErrorText(self && self->Active ? "load failed" : "local files are not served", msg, len);
}

int TSQLInfile::CopyOut(std::string_view data, size_t& pos, char* buf, unsigned int len)
{
    // pos must not exceed data.size(), or the subtraction wraps. At the end n is 0, which means
    // end of file.
    const size_t n = std::min<size_t>(len, data.size() - pos);
    std::memcpy(buf, data.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
}

int TSQLInfile::ErrorText(const char* text, char* msg, unsigned int len)
{
    if (len > 0) {
        std::strncpy(msg, text, len - 1);
        msg[len - 1] = '\0';
    }
    return 2000;
}

void SQLInstallInfile(void* M, TSQLInfile* H)
{
    // one refusing handler for connections outside a load
    static TSQLInfile refuser;
    // The connection keeps this pointer, so H must outlive its use there.
    mysql_set_local_infile_handler(static_cast<MYSQL*>(M), &TSQLInfile::Init, &TSQLInfile::Read, &TSQLInfile::End,
                                   &TSQLInfile::Error, H ? H : &refuser);
}

void SQLRefuseLocalFiles(QSqlDatabase& Db)
{
    if (void* m = SQLNativeHandle(Db, "MYSQL*", "st_mysql*")) SQLInstallInfile(m);
}

}  // namespace mv
