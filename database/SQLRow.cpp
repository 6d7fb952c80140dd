/*
 * Answers field reads from a set of named, optional texts instead of a running statement. Lookups
 * by name go through Col, which lower-cases the name, so the keys of FCols must be lower case; an
 * unknown name raises ESQLFieldNotFound. A NULL reads as empty text or 0, and text that does not
 * convert raises ESQLError.
 */
#include "SQLRow.h"

#include "MvSettingStr.h"

#include <cmath>

namespace mv {

void TSQLNamedRow::ExecSQL(const std::string&) { throw ESQLError("a row of named columns runs no statement"); }
void TSQLNamedRow::Open(const std::string&) { throw ESQLError("a row of named columns runs no statement"); }

std::string TSQLNamedRow::FieldAsString(int32_t idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) >= FCols.size()) throw ESQLFieldNotFound("Field index out of range");
    auto it = FCols.begin();
    // The index counts in the iteration order of FCols.
    std::advance(it, idx);
    return it->second.value_or(std::string());
}

const std::optional<std::string>& TSQLNamedRow::Col(const std::string& name) const
{
    const auto it = FCols.find(LowerCaseAZ(name));
    if (it == FCols.end()) throw ESQLFieldNotFound("Field '" + name + "' not found");
    return it->second;
}

std::string TSQLNamedRow::FieldAsString(const std::string& name) const { return Col(name).value_or(std::string()); }

bool TSQLNamedRow::FieldIsNull(const std::string& name) const { return !Col(name).has_value(); }

double TSQLNamedRow::FieldAsFloat(const std::string& name) const
{
    const auto& v = Col(name);
    if (!v) return 0;
    double d;
    // The decimal point is fixed as '.', and text that parses to infinity or NaN is refused too.
    if (!TryStrToFloat(Trim(*v), d, '.') || !std::isfinite(d))
        throw ESQLError("'" + *v + "' is not a valid floating point value (field '" + name + "')");
    return d;
}

int64_t TSQLNamedRow::FieldAsInt64(const std::string& name) const
{
    const auto& v = Col(name);
    if (!v) return 0;
    int64_t i;
    if (!TryStrToInt64(Trim(*v), i)) throw ESQLError("'" + *v + "' is not a valid integer value (field '" + name + "')");
    return i;
}

} // namespace mv
