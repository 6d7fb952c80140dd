// Small pieces shared by the dialect units.
#pragma once

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"
#include "SQLunit.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv::sqldetail {

// "*" for an empty or blank field list.
inline std::string FldsOrAll(const std::string& Flds) { return Trim(Flds).empty() ? std::string("*") : Flds; }

// The entry of a text table, empty outside it.
template <size_t N>
std::string Entry(const std::array<std::string_view, N>& table, int64_t idx)
{
    return idx >= 0 && static_cast<size_t>(idx) < N ? std::string(table[static_cast<size_t>(idx)]) : std::string();
}

// Name of a system table; column name of a standard column; a decimal integer.
inline std::string Tbl(TTblTypeInfo t) { return std::string(CMvSysTblName[t]); }
inline std::string Fld(TStdFld f) { return GetStdFldNam(f); }
inline std::string Num(int64_t v) { return std::to_string(v); }

// Widths of the system tables' user, host and station columns.
constexpr int32_t CUserLen = 30;
constexpr int32_t CHostLen = 30;
constexpr int32_t CStatLen = 20;

// The writing program's user as the system tables keep it (30 characters).
inline std::string WinUser() { return Utf8Left(FGlobal.GetWinUsr(), CUserLen); }

// Voltages and depths: two decimals, halves away from zero, written from the rounded value so
// that 230.456 is stored as 230.46.
inline std::string Round2(float v) { return TSQLMySQL::DblToPasStr(RoundHalfAway(static_cast<double>(v), 2)); }

} // namespace mv::sqldetail
