/*
 * Runs SQL over one QtSql connection and reads the current row's fields as plain C++ types.
 * ExecSQL and Open first collect the answers still due from ExecSQLAhead, so an earlier failure
 * surfaces as ESQLError before the new statement runs. Open also fetches the first row, so Eof and
 * the field readers work without a Next.
 */
#include "MvSQLQuery.h"

#include <QSqlError>
#include <QSqlRecord>

#include "MvSQLAhead.h"

namespace mv {

TQtSQLQuery::TQtSQLQuery(QSqlDatabase db) : FDb(db), FQ(db) {}

TQtSQLQuery::~TQtSQLQuery() = default;

void TQtSQLQuery::ExecSQL(const std::string& sql)
{
    WaitAhead();
    QSqlQuery q(FDb);
    if (!q.exec(QString::fromStdString(sql))) throw ESQLError(q.lastError().text().toStdString());
}

void TQtSQLQuery::ExecSQLAhead(const std::string& sql)
{
    if (!FAhead) FAhead = std::make_unique<TSQLAhead>(FDb);
    // A statement that cannot go ahead runs the plain way; ExecSQL waits for those sent before it,
    // which keeps the order.
    if (!FAhead->Send(sql)) TQtSQLQuery::ExecSQL(sql);
}

size_t TQtSQLQuery::SentAhead() const { return FAhead ? FAhead->SentAhead() : 0; }
size_t TQtSQLQuery::MostUnanswered() const { return FAhead ? FAhead->MostUnanswered() : 0; }

void TQtSQLQuery::WaitAhead()
{
    if (!FAhead || !FAhead->Running()) return;
    if (const std::string err = FAhead->Wait(); !err.empty()) throw ESQLError(err);
}

void TQtSQLQuery::Open(const std::string& sql)
{
    WaitAhead();
    FQ = QSqlQuery(FDb);
    // Has to be set before exec; the rows can then only be read onward, as Next does.
    FQ.setForwardOnly(true);
    if (!FQ.exec(QString::fromStdString(sql))) throw ESQLError(FQ.lastError().text().toStdString());
    FEof = !FQ.next();
}

std::string TQtSQLQuery::FieldAsString(int32_t idx) const { return FQ.value(idx).toString().toStdString(); }

bool TQtSQLQuery::HasField(const std::string& name) const
{
    return FQ.record().indexOf(QString::fromStdString(name)) >= 0;
}

QVariant TQtSQLQuery::Val(const std::string& name) const
{
    const int i = FQ.record().indexOf(QString::fromStdString(name));
    if (i < 0) throw ESQLFieldNotFound("Field '" + name + "' not found");
    return FQ.value(i);
}

std::string TQtSQLQuery::FieldAsString(const std::string& name) const { return Val(name).toString().toStdString(); }
double TQtSQLQuery::FieldAsFloat(const std::string& name) const { return Val(name).toDouble(); }
int64_t TQtSQLQuery::FieldAsInt64(const std::string& name) const { return Val(name).toLongLong(); }
bool TQtSQLQuery::FieldIsNull(const std::string& name) const
{
    // Called for its throw alone: isNull would answer true for an unknown name.
    Val(name);
    return FQ.isNull(QString::fromStdString(name));
}

}  // namespace mv
