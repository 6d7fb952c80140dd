// One row of named columns for the readers that take a query (the configuration and
// complete-value readout): rows that come from elsewhere than an open query.
#pragma once

#include "SQLunit.h"

#include <map>
#include <optional>
#include <string>

namespace mv {

// Column names are found without regard to A-Z case, as the servers name them. Numbers are read
// with "." as decimal separator; a text that is no number raises ESQLError, a missing column
// ESQLFieldNotFound. Statements are not run: ExecSQL and Open raise ESQLError.
class TSQLNamedRow : public TSQLQuery {
public:
    void Set(const std::string& name, const std::string& value) { FCols[LowerCaseAZ(name)] = value; }
    void SetNull(const std::string& name) { FCols[LowerCaseAZ(name)] = std::nullopt; }
    void Clear() { FCols.clear(); }

    void ExecSQL(const std::string& sql) override;
    void Open(const std::string& sql) override;
    bool Eof() const override { return false; }
    void Next() override {}
    std::string FieldAsString(int32_t idx) const override;
    bool HasField(const std::string& name) const override { return FCols.count(LowerCaseAZ(name)) != 0; }
    std::string FieldAsString(const std::string& name) const override;
    double FieldAsFloat(const std::string& name) const override;
    int64_t FieldAsInt64(const std::string& name) const override;
    bool FieldIsNull(const std::string& name) const override;

private:
    const std::optional<std::string>& Col(const std::string& name) const;
    std::map<std::string, std::optional<std::string>> FCols;
};

} // namespace mv
