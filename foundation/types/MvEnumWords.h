// Declared names of enumerations and the external words derived from them.
//
// Declare an enumeration with MV_ENUM; the value list is written once and becomes both the
// enum and its name table, so the two can never drift apart:
//
//     MV_ENUM(TMvValTyp, uint8_t, vtUnknown, vtTmStamp, vtFloat32 /* ... */);
//     // -> enum TMvValTyp : uint8_t { vtUnknown, ... };
//     // -> constexpr std::array<std::string_view, N> TMvValTypNames = {"vtUnknown", ...};
//
// Words (a value's name less its fixed prefix) and look-ups:
//
//     EnumName(vtFloat32)                        -> "vtFloat32"
//     EnumWord(vtFloat32, "vt")                  -> "Float32"   (cuts as many chars as the prefix has)
//     EnumFindWord<TMvValTyp>("float32", "vt")   -> vtFloat32   (prefix + word, case of A-Z ignored)
//     EnumFindWord<TMvValTyp>("nope", "vt")      -> vtUnknown   (the default: ordinal 0 unless given)
//     EnumFind<TMvValTyp>("VTFLOAT32")           -> vtFloat32   (full name)
//
// Values carry no explicit numbers (ordinals 0, 1, 2 ... as declared); MV_ENUM refuses "= n".
// An enum declared by hand joins in with MV_ENUM_TABLE(Type, Table, LastValue).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace mv {

// Only the letters A to Z fold; bytes of UTF-8 sequences and other characters compare as they are.
constexpr char UpCaseAZ(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

constexpr bool SameTextAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpCaseAZ(a[i]) != UpCaseAZ(b[i])) return false;
    return true;
}

constexpr bool StartsTextAZ(std::string_view s, std::string_view head)
{
    return s.size() >= head.size() && SameTextAZ(s.substr(0, head.size()), head);
}

constexpr char LowCaseAZ(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline std::string UpperCaseAZ(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = UpCaseAZ(c);
    return r;
}

inline std::string LowerCaseAZ(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = LowCaseAZ(c);
    return r;
}

namespace enumwords {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr size_t CountNames(std::string_view list)
{
    size_t n = 1;
    for (char c : list)
        if (c == ',') ++n;
    return n;
}

constexpr bool IsIdentifier(std::string_view s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Splits the stringised value list "a, b, c" into its names.
template <size_t N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view list)
{
    std::array<std::string_view, N> names{};
    size_t idx = 0;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',') {
            size_t b = start, e = i;
            while (b < e && IsBlank(list[b])) ++b;
            while (e > b && IsBlank(list[e - 1])) --e;
            names[idx++] = list.substr(b, e - b);
            start = i + 1;
        }
    }
    return names;
}

template <size_t N>
constexpr bool AllIdentifiers(const std::array<std::string_view, N>& names)
{
    for (auto n : names)
        if (!IsIdentifier(n)) return false;
    return true;
}

}  // namespace enumwords

// clang-format off
#define MV_ENUM(Type, Base, ...)                                                                  \
    enum Type : Base { __VA_ARGS__ };                                                             \
    inline constexpr auto Type##Names = ::mv::enumwords::SplitNames<                              \
        ::mv::enumwords::CountNames(#__VA_ARGS__)>(#__VA_ARGS__);                                 \
    static_assert(::mv::enumwords::AllIdentifiers(Type##Names),                                   \
                  #Type ": values must be plain names without explicit numbers");                 \
    static_assert(Type##Names.size() - 1 <= size_t(std::numeric_limits<Base>::max()));            \
    constexpr std::span<const std::string_view> MvEnumNames(Type) { return Type##Names; }

// For an enum declared by hand: Table is a std::array<std::string_view, N> of its names in order.
#define MV_ENUM_TABLE(Type, Table, LastValue)                                                     \
    static_assert(Table.size() == size_t(LastValue) + 1, #Type ": name table and enum differ");   \
    constexpr std::span<const std::string_view> MvEnumNames(Type) { return Table; }
// clang-format on

template <class E>
concept TNamedEnum = std::is_enum_v<E> && requires(E e) { MvEnumNames(e); };

template <TNamedEnum E>
constexpr std::span<const std::string_view> EnumNames() { return MvEnumNames(E{}); }

template <TNamedEnum E>
inline constexpr size_t EnumCount = MvEnumNames(E{}).size();

template <TNamedEnum E>
inline constexpr E EnumLast = E(EnumCount<E> - 1);

// Declared name; empty for an ordinal outside the enumeration.
template <TNamedEnum E>
constexpr std::string_view EnumName(E v)
{
    auto names = EnumNames<E>();
    auto i = size_t(std::underlying_type_t<E>(v));
    return i < names.size() ? names[i] : std::string_view{};
}

// Declared name less its first `cut` characters (a fixed count per enumeration).
template <TNamedEnum E>
constexpr std::string_view EnumWord(E v, size_t cut)
{
    auto n = EnumName(v);
    return cut < n.size() ? n.substr(cut) : std::string_view{};
}

// Declared name less as many characters as `prefix` has (they are not compared).
template <TNamedEnum E>
constexpr std::string_view EnumWord(E v, std::string_view prefix) { return EnumWord(v, prefix.size()); }

// The first value whose declared name equals `name` without regard to the case of A-Z.
template <TNamedEnum E>
constexpr std::optional<E> EnumLookup(std::string_view name, std::string_view prefix = {})
{
    auto names = EnumNames<E>();
    for (size_t i = 0; i < names.size(); ++i) {
        auto n = names[i];
        if (StartsTextAZ(n, prefix) && SameTextAZ(n.substr(prefix.size()), name)) return E(i);
    }
    return std::nullopt;
}

// Value of a full declared name; `def` (the first value unless given) for an unknown name.
template <TNamedEnum E>
constexpr E EnumFind(std::string_view name, E def = E{})
{
    return EnumLookup<E>(name).value_or(def);
}

// Value named `prefix` + `word`; `def` (the first value unless given) for an unknown word.
template <TNamedEnum E>
constexpr E EnumFindWord(std::string_view word, std::string_view prefix, E def = E{})
{
    return EnumLookup<E>(word, prefix).value_or(def);
}

}  // namespace mv
