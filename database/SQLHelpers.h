// Small pieces shared by the dialect units.
#pragma once

#include "MvSettingStr.h"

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

} // namespace mv::sqldetail
