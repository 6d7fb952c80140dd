// The layer's query interface over a QtSql connection. On a PostgreSQL connection, statements
// run through ExecSQLAhead are sent ahead of their answers (TSQLAhead); anything else waits for
// them first.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <string>

#include "SQLunit.h"

namespace mv {

class TSQLAhead;

class TQtSQLQuery : public TSQLQuery {
public:
    explicit TQtSQLQuery(QSqlDatabase db);
    ~TQtSQLQuery() override;
    void ExecSQL(const std::string& sql) override;
    void ExecSQLAhead(const std::string& sql) override;
    void WaitAhead() override;
    void Open(const std::string& sql) override;
    bool Eof() const override { return FEof; }
    void Next() override { FEof = !FQ.next(); }
    std::string FieldAsString(int32_t idx) const override;
    bool HasField(const std::string& name) const override;
    std::string FieldAsString(const std::string& name) const override;
    double FieldAsFloat(const std::string& name) const override;
    int64_t FieldAsInt64(const std::string& name) const override;
    bool FieldIsNull(const std::string& name) const override;
    // Statements of ExecSQLAhead that went ahead of their answers, and the most that waited for
    // their answers at once (TSQLAhead).
    size_t SentAhead() const;
    size_t MostUnanswered() const;

private:
    QVariant Val(const std::string& name) const;
    QSqlDatabase FDb;
    QSqlQuery FQ;
    bool FEof = true;
    std::unique_ptr<TSQLAhead> FAhead;
};

}  // namespace mv
