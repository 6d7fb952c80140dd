#include "MvTypedNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

namespace mv {

namespace {

bool TypedNumberDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TypedNumberTrim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether a number out of a double's reach lies above it (not below): its first significant digit
// stands left of the decimal mark once the exponent is applied. "0,000…01" with a sign-less exponent
// is as small as "1e-999", and "5e-999" as small despite its whole digit.
bool TypedNumberLarge(const std::string& m, std::string_view e)
{
    const size_t point = m.find('.') == std::string::npos ? m.size() : m.find('.');
    const size_t first = m.find_first_of("123456789");
    if (first == std::string::npos) return false;
    // Places of the first digit left of the mark (0 or less: right of it).
    long long places = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
    if (e.size() > 1) {
        std::string_view d = e.substr(1);
        const bool minus = d.front() == '-';
        if (d.front() == '+' || d.front() == '-') d.remove_prefix(1);
        long long x = 0;
        for (char c : d) x = std::min(x * 10 + (c - '0'), 1000000000LL);
        places += minus ? -x : x;
    }
    return places > 0;
}

// `sign` and the mantissa `m` ("." as decimal mark, digits only besides it) and the exponent `e`
// ("" or "e-3") as a double; false for no finite number.
bool TypedNumberValue(std::string_view sign, const std::string& m, std::string_view e, double& out)
{
    std::string s;
    if (sign == "-") s += '-';
    s += m;
    s += e;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ptr != s.data() + s.size()) return false;
    if (r.ec == std::errc::result_out_of_range && TypedNumberLarge(m, e)) {
        // Too large for a double (10,000 digits, "1e999"): still a number, beyond every limit.
        out = sign == "-" ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        return true;
    }
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

} // namespace

TTypedNumber ReadTypedNumber(std::string_view text, char decimalSep, TTypedNumberKind kind)
{
    TTypedNumber out;
    std::string_view t = TypedNumberTrim(text);
    std::string_view sign;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        sign = t.substr(0, 1);
        t.remove_prefix(1);
    }
    // The exponent: "e" or "E", a sign, digits, at the end.
    std::string_view exp;
    if (const size_t e = t.find_first_of("eE"); e != std::string_view::npos) {
        exp = t.substr(e);
        t = t.substr(0, e);
        std::string_view d = exp.substr(1);
        if (!d.empty() && (d.front() == '+' || d.front() == '-')) d.remove_prefix(1);
        if (d.empty()) return out;
        for (char c : d)
            if (!TypedNumberDigit(c)) return out;
    }
    if (t.empty()) return out;
    const char group = decimalSep == '.' ? ',' : '.';
    size_t marks = 0, groupMarks = 0, decimalMarks = 0, digits = 0;
    for (char c : t) {
        if (TypedNumberDigit(c))
            ++digits;
        else if (c == group)
            ++marks, ++groupMarks;
        else if (c == decimalSep)
            ++marks, ++decimalMarks;
        else
            return out;
    }
    if (digits == 0) return out;
    const size_t lead = t.find_first_of(".,") == std::string_view::npos ? t.size() : t.find_first_of(".,");
    // A lead of one to three digits that does not start with "0" is the only one a group follows.
    const bool groupLead = lead >= 1 && lead <= 3 && t.front() != '0';
    const auto finish = [&](const std::string& mantissa) {
        if (TypedNumberValue(sign, mantissa, exp, out.Value)) {
            out.State = TTypedNumber::Number;
            out.Plain = std::fabs(out.Value) == std::numeric_limits<double>::max()
                            ? fmt::format("{}", out.Value)
                            : std::string(sign) + mantissa + std::string(exp);
        }
        return out;
    };
    if (marks == 0) return finish(std::string(t));
    // Groups of three with `g` between them from the lead on, then optionally the decimal mark
    // and its digits: the mantissa without the group marks, or "" when the text is not so grouped.
    const auto ungrouped = [&](char g, bool decimalAfter) {
        if (!groupLead) return std::string();
        std::string m(t.substr(0, lead));
        size_t i = lead;
        while (i < t.size() && t[i] == g) {
            for (size_t k = 1; k <= 3; ++k)
                if (i + k >= t.size() || !TypedNumberDigit(t[i + k])) return std::string();
            m.append(t.substr(i + 1, 3));
            i += 4;
        }
        if (i < t.size() && decimalAfter && t[i] == decimalSep && i + 1 < t.size()) {
            m += '.';
            for (++i; i < t.size() && TypedNumberDigit(t[i]); ++i) m += t[i];
        }
        return i == t.size() ? m : std::string();
    };
    if (groupMarks > 0 && decimalMarks > 0) {
        // Both marks: grouping only in the window's order, the decimal mark once, last.
        if (decimalMarks != 1) return out;
        const std::string m = ungrouped(group, true);
        return m.empty() ? out : finish(m);
    }
    const char mark = groupMarks > 0 ? group : decimalSep;
    if (marks >= 2) {
        // Two or more of one mark: groups of three with the window's group mark, or no number.
        if (mark != group) return out;
        const std::string m = ungrouped(group, false);
        return m.empty() ? out : finish(m);
    }
    const std::string_view tail = t.substr(lead + 1);
    std::string asDecimal(t.substr(0, lead));
    if (asDecimal.empty()) asDecimal = "0";
    asDecimal += '.';
    asDecimal += tail.empty() ? std::string_view("0") : tail;
    if (groupLead && tail.size() == 3) {
        const std::string asGroup = std::string(t.substr(0, lead)) + std::string(tail);
        // The window's group mark groups in a whole-number field; its decimal mark there may
        // still be one ("1.000" in a C window: one, or one thousand).
        if (kind == TTypedNumberKind::Whole && mark == group) return finish(asGroup);
        double g = 0, d = 0;
        if (TypedNumberValue(sign, asGroup, exp, g) && TypedNumberValue(sign, asDecimal, exp, d)) {
            out.State = TTypedNumber::TwoReadings;
            out.Value = g;
            out.Other = d;
        }
        return out;
    }
    return finish(asDecimal);
}

std::string ShortTypedText(std::string_view text, size_t keep)
{
    size_t chars = 0;
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == keep / 2) cut = i;
        ++chars;
    }
    if (chars <= keep) return std::string(text);
    return fmt::format("{}… ({} Zeichen)", text.substr(0, cut), chars);
}

} // namespace mv
