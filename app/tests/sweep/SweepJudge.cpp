#include "SweepJudge.h"

#include <QChar>
#include <QList>
#include <QString>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>
#include <string_view>

namespace mv::test {

namespace {

bool SweepJudgeDigit(char c) { return c >= '0' && c <= '9'; }

// A digit of any script as its ASCII digit, the minus and plus signs of other blocks as ASCII
// signs, white space of any kind as a blank; the rest stays.
std::string SweepJudgeFold(const std::string& text)
{
    std::string out;
    for (const char32_t cp : QString::fromStdString(text).toUcs4()) {
        const int d = QChar::digitValue(cp);
        if (d >= 0 && QChar::category(cp) == QChar::Number_DecimalDigit)
            out += static_cast<char>('0' + d);
        else if (cp == 0x2212 || cp == 0xFE63 || cp == 0xFF0D)
            out += '-';
        else if (cp == 0xFF0B || cp == 0xFE62)
            out += '+';
        else if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (QChar::isSpace(cp))
            out += ' ';
        else
            out += QString::fromUcs4(&cp, 1).toStdString();
    }
    return out;
}

bool SweepJudgeAllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), SweepJudgeDigit);
}

// "1.000.000" with `mark`: a lead of 1-3 digits not starting with 0, then groups of three.
bool SweepJudgeGrouped(std::string_view s, char mark, std::string& digits)
{
    digits.clear();
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t p = s.find(mark, start);
        const std::string_view part = s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
        if (!SweepJudgeAllDigits(part)) return false;
        if (first ? part.size() > 3 || part[0] == '0' : part.size() != 3) return false;
        digits += part;
        if (p == std::string_view::npos) return !first;
        first = false;
        start = p + 1;
    }
}

double SweepJudgeNumber(const std::string& whole, const std::string& frac, const std::string& exponent, bool minus)
{
    const std::string c = (minus ? "-" : "") + (whole.empty() ? std::string("0") : whole) + "." +
                          (frac.empty() ? std::string("0") : frac) + (exponent.empty() ? "" : "e" + exponent);
    // A machine text: read in the C locale whatever the user's (a German C library locale takes
    // "2.5" for 2).
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    errno = 0;
    double v = strtod_l(c.c_str(), nullptr, cLocale);
    // Below the smallest number is still not 0 for a reader.
    if (v == 0 && errno == ERANGE && c.find_first_of("123456789") < c.find('e')) v = std::copysign(1e-300, minus ? -1 : 1);
    return v;
}

} // namespace

TSweepReading SweepRead(const std::string& text, char decimal, bool whole, const std::string& unit)
{
    TSweepReading r;
    std::string s = SweepJudgeFold(text);
    const auto trim = [&s] {
        const size_t a = s.find_first_not_of(" \t\r\n");
        s = a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
    };
    trim();
    if (!unit.empty() && s.size() > unit.size() && s.compare(s.size() - unit.size(), unit.size(), unit) == 0) {
        s.resize(s.size() - unit.size());
        trim();
    }
    bool minus = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        minus = s[0] == '-';
        s.erase(0, 1);
    }
    std::string exponent;
    if (const size_t e = s.find_first_of("eE"); e != std::string::npos) {
        exponent = s.substr(e + 1);
        s.resize(e);
        std::string_view x = exponent;
        if (!x.empty() && (x[0] == '+' || x[0] == '-')) x.remove_prefix(1);
        if (!SweepJudgeAllDigits(x)) return r;
        if (exponent.size() > 6) exponent = exponent[0] == '-' ? "-999999" : "999999";
    }
    if (s.find_first_not_of("0123456789.,") != std::string::npos || s.find_first_of("0123456789") == std::string::npos)
        return r;
    const char other = decimal == ',' ? '.' : ',';
    const size_t nd = static_cast<size_t>(std::count(s.begin(), s.end(), decimal));
    const size_t no = static_cast<size_t>(std::count(s.begin(), s.end(), other));
    std::string digits;
    if (nd == 0 && no == 0) {
        r.Values.push_back(SweepJudgeNumber(s, "", exponent, minus));
    } else if (nd > 0 && no > 0) {
        // Both marks: the one that comes once and last is the decimal mark, the other groups.
        const char last = s[s.find_last_of(".,")];
        const char group = last == '.' ? ',' : '.';
        const size_t p = s.rfind(last);
        if (std::count(s.begin(), s.end(), last) == 1 && SweepJudgeGrouped(std::string_view(s).substr(0, p), group, digits) &&
            s.find(group, p) == std::string::npos && (p + 1 == s.size() || SweepJudgeAllDigits(std::string_view(s).substr(p + 1))))
            r.Values.push_back(SweepJudgeNumber(digits, s.substr(p + 1), exponent, minus));
    } else {
        const char mark = nd > 0 ? decimal : other;
        const size_t p = s.find(mark);
        if (nd + no > 1) {
            if (SweepJudgeGrouped(s, mark, digits)) r.Values.push_back(SweepJudgeNumber(digits, "", exponent, minus));
            return r;
        }
        const std::string a = s.substr(0, p), b = s.substr(p + 1);
        const double asDecimal = SweepJudgeNumber(a, b, exponent, minus);
        const bool groupLike = b.size() == 3 && !a.empty() && a.size() <= 3 && a[0] != '0';
        // In a whole-number field only the window's group mark groups: its decimal mark there may
        // still be one ("2,500" in a German window), as the group mark may elsewhere.
        if (groupLike && whole && mark == other)
            r.Values.push_back(SweepJudgeNumber(a + b, "", exponent, minus));
        else if (groupLike && (whole || mark == other))
            r.Values = {SweepJudgeNumber(a + b, "", exponent, minus), asDecimal};
        else
            r.Values.push_back(asDecimal);
    }
    return r;
}

namespace {

bool SweepJudgeHuge(double v) { return !std::isfinite(v) || std::fabs(v) >= 1e300; }

} // namespace

bool SweepSameNumber(double a, double b, double tolerance)
{
    if (SweepJudgeHuge(a) || SweepJudgeHuge(b))
        return SweepJudgeHuge(a) && SweepJudgeHuge(b) && std::signbit(a) == std::signbit(b);
    return std::fabs(a - b) <= std::max(tolerance, 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}));
}

bool SweepNamesNumber(const std::string& message, double v, double tolerance, char decimal)
{
    const std::string m = SweepJudgeFold(message);
    for (size_t i = 0; i < m.size();) {
        if (!SweepJudgeDigit(m[i])) {
            ++i;
            continue;
        }
        size_t a = i, b = i;
        while (b < m.size() && (SweepJudgeDigit(m[b]) || ((m[b] == '.' || m[b] == ',') && b + 1 < m.size() &&
                                                          SweepJudgeDigit(m[b + 1]))))
            ++b;
        i = b;
        // A number that is part of a word ("L1") names no value.
        if (a > 0 && (std::isalpha(static_cast<unsigned char>(m[a - 1])) || m[a - 1] == '_')) continue;
        if (a > 0 && (m[a - 1] == '-' || m[a - 1] == '+') && (a == 1 || !SweepJudgeDigit(m[a - 2]))) --a;
        const TSweepReading r = SweepRead(m.substr(a, b - a), decimal, false);
        if (r.Values.size() == 1 && SweepSameNumber(r.Values[0], v, tolerance)) return true;
    }
    return false;
}

bool SweepFault(TSweepVerdict v)
{
    return v != TSweepVerdict::Taken && v != TSweepVerdict::Corrected && v != TSweepVerdict::Refused &&
           v != TSweepVerdict::Stopped && v != TSweepVerdict::Unsent;
}

const char* SweepVerdictName(TSweepVerdict v)
{
    switch (v) {
    case TSweepVerdict::Taken: return "taken";
    case TSweepVerdict::Corrected: return "corrected";
    case TSweepVerdict::Refused: return "refused";
    case TSweepVerdict::Stopped: return "stopped send";
    case TSweepVerdict::Unsent: return "not sent";
    case TSweepVerdict::Dropped: return "FAULT dropped";
    case TSweepVerdict::ClosedAfterNo: return "FAULT closed after Nein";
    case TSweepVerdict::LineEnd: return "FAULT line end kept";
    case TSweepVerdict::SilentChange: return "FAULT silent change";
    case TSweepVerdict::WrongValueNamed: return "FAULT value not named";
    case TSweepVerdict::WrongRule: return "FAULT wrong rule";
    case TSweepVerdict::OneOfTwoReadings: return "FAULT one of two readings";
    case TSweepVerdict::LimitLost: return "FAULT limit lost";
    case TSweepVerdict::SentUnseen: return "FAULT sent unseen";
    case TSweepVerdict::ChangedLater: return "FAULT changed later";
    case TSweepVerdict::DeviceDiffers: return "FAULT device differs";
    case TSweepVerdict::SendHung: return "FAULT send hung";
    case TSweepVerdict::StoppedSilently: return "FAULT stopped silently";
    case TSweepVerdict::StopLetThrough: return "FAULT stop let through";
    }
    return "?";
}

namespace {

struct TSweepJudgeField {
    const TSweepFacts& F;

    TSweepReading Read(const std::string& t) const { return SweepRead(t, F.Decimal, F.Whole, F.Unit); }
    // A dash of another block is the dash a reader reads.
    static std::string Trimmed(const std::string& t)
    {
        return QString::fromStdString(SweepJudgeFold(t)).trimmed().toStdString();
    }
    // The same value: one reading each and equal, or (no number) the same text.
    bool Same(const std::string& a, const std::string& b) const
    {
        if (F.Numeric) {
            const TSweepReading x = Read(a), y = Read(b);
            if (x.Number() || y.Number())
                return x.Values.size() == 1 && y.Values.size() == 1 && SweepSameNumber(x.Values[0], y.Values[0], 0);
        }
        return Trimmed(a) == Trimmed(b);
    }
    // The device holds what the page showed (`shown`: a text of the window, `device`: C writing).
    bool Holds(const std::string& device, const std::string& shown) const
    {
        if (!F.Numeric) return Trimmed(device) == Trimmed(shown);
        const TSweepReading d = SweepRead(device, '.', false), s = Read(shown);
        if (d.Values.size() != 1 || s.Values.size() != 1) return Trimmed(device) == Trimmed(shown);
        return SweepSameNumber(d.Values[0], s.Values[0], F.Tolerance);
    }
    // The message names the value: its number, or its text.
    bool Names(const std::string& message, const std::string& value) const
    {
        std::string m = message;
        // The field's own name ("Schwelle 5", "U L1") is no value of a number field.
        if (F.Numeric)
            for (const std::vector<std::string>* names : {&F.Names, &F.Labels})
                for (const std::string& n : *names)
                    if (!n.empty())
                        for (size_t p = m.find(n); p != std::string::npos; p = m.find(n, p)) m.replace(p, n.size(), " ");
        if (F.Numeric) {
            const TSweepReading r = Read(value);
            if (r.Values.size() == 1) return SweepNamesNumber(m, r.Values[0], 0, F.Decimal);
        }
        return Trimmed(value).empty() || m.find(Trimmed(value)) != std::string::npos;
    }
    // The message says of this field (by name, or without naming any) that its value lies out of
    // range, or is no whole number.
    bool ClaimsRule(const std::string& message, const char* rule) const
    {
        for (size_t p = message.find(rule); p != std::string::npos; p = message.find(rule, p + 1)) {
            const size_t from = message.rfind("Der eingegebene Wert", p);
            const std::string sentence = message.substr(from == std::string::npos ? 0 : from, p - (from == std::string::npos ? 0 : from));
            if (sentence == "Der eingegebene Wert liegt im " || NamedBy(sentence, true)) return true;
        }
        return false;
    }
    bool NamedBy(const std::string& message, bool byLabel = false) const
    {
        std::vector<std::string> names = F.Names;
        if (byLabel) names.insert(names.end(), F.Labels.begin(), F.Labels.end());
        for (const std::string& n : names) {
            if (n.empty()) continue;
            for (size_t p = message.find(n); p != std::string::npos; p = message.find(n, p + 1)) {
                const size_t e = p + n.size();
                // "Schwelle 1" is not "Schwelle 10".
                if (e == message.size() || !std::isalnum(static_cast<unsigned char>(message[e]))) return true;
            }
        }
        return false;
    }
};

TSweepJudgement SweepJudgeFault(TSweepVerdict v, std::string why) { return {v, std::move(why)}; }

// A typed text for a reason: 10,000 digits as their start and length.
std::string ShortSweepText(const std::string& t)
{
    return t.size() > 40 ? t.substr(0, 12) + "...(" + std::to_string(t.size()) + ")" : t;
}

} // namespace

TSweepJudgement SweepJudge(const TSweepFacts& f)
{
    const TSweepJudgeField j{f};
    using V = TSweepVerdict;
    if (f.Closed) {
        if (f.Asked) return SweepJudgeFault(V::ClosedAfterNo, "the question was answered \"Nein\", the window closed anyway");
        if (!j.Same(f.Typed, f.Before)) return SweepJudgeFault(V::Dropped, "the edit was dropped without the question");
        return {V::Taken, {}};
    }
    if (f.Send == TSweepSend::Hung) return SweepJudgeFault(V::SendHung, "the send did not end");
    for (const std::string* t : {&f.Shown, &f.Final})
        if (t->find_first_of("\r\n\t") != std::string::npos)
            return SweepJudgeFault(V::LineEnd, "the field keeps a line end or a tab: \"" + *t + "\"");
    V outcome = V::Taken;
    const TSweepReading typed = f.Numeric ? j.Read(f.Typed) : TSweepReading{};
    if (typed.Ambiguous()) {
        // Two numbers in one text: kept as it was, with both named.
        if (!j.Same(f.Shown, f.Before))
            return SweepJudgeFault(V::OneOfTwoReadings,
                                   fmt::format("\"{}\" reads {} or {}, shown as \"{}\"", f.Typed, typed.Values[0],
                                               typed.Values[1], f.Shown));
        const std::string m = f.Message;
        if (!SweepNamesNumber(m, typed.Values[0], 0, f.Decimal) || !SweepNamesNumber(m, typed.Values[1], 0, f.Decimal))
            return SweepJudgeFault(V::OneOfTwoReadings,
                                   fmt::format("\"{}\" reads {} or {}, the message does not name both", f.Typed,
                                               typed.Values[0], typed.Values[1]));
        outcome = V::Refused;
    } else if (j.Same(f.Typed, f.Shown)) {
        outcome = V::Taken;
    } else if (f.Message.empty()) {
        return SweepJudgeFault(V::SilentChange, "shown as \"" + f.Shown + "\" without a word");
    } else if (typed.Values.size() == 1 && f.Lo <= f.Hi &&
               ((typed.Values[0] >= f.Lo && typed.Values[0] <= f.Hi && j.ClaimsRule(f.Message, "ungültigen Bereich")) ||
                (typed.Values[0] == std::trunc(typed.Values[0]) && j.ClaimsRule(f.Message, "keine ganze Zahl")))) {
        return SweepJudgeFault(V::WrongRule, fmt::format("\"{}\" reads {}, which the field takes, yet the message gives "
                                                         "a rule it does not break",
                                                         f.Typed, typed.Values[0]));
    } else if (!f.Numeric && f.Lo <= f.Hi && j.ClaimsRule(f.Message, "ungültigen Bereich") &&
               QString::fromStdString(j.Trimmed(f.Typed)).size() >= f.Lo &&
               QString::fromStdString(j.Trimmed(f.Typed)).size() <= f.Hi) {
        return SweepJudgeFault(V::WrongRule, fmt::format("\"{}\" is {} characters long, which the field takes, yet "
                                                         "the message calls it out of range",
                                                         f.Typed, QString::fromStdString(j.Trimmed(f.Typed)).size()));
    } else if (!(f.InPlace && (!f.Numeric || j.Same(f.Shown, f.Before))) && !j.Names(f.Message, f.Shown)) {
        // A key refused in place excuses the naming in a name, which shows what stays as it is
        // typed, and in a number only where the field shows the value held: a key dropped from
        // "1e3" leaves "13", a number nobody typed, which the message must name.
        return SweepJudgeFault(V::WrongValueNamed, "the message does not name the value \"" + f.Shown + "\" that goes" +
                                                       (f.InPlace ? " (a key was refused in place)" : ""));
    } else if (f.CommitBySend && f.SentAtOnce && !j.Same(f.Shown, f.AtCommit)) {
        return SweepJudgeFault(V::SentUnseen, "corrected at the click on \"Senden\" and sent at once, unseen");
    } else {
        outcome = j.Same(f.Shown, f.Before) ? V::Refused : V::Corrected;
    }
    // A number outside the field's range (beyond every limit or just past one: "1e30" as much as
    // "1e400") goes as the end it passed, or the held value stays; any other value (0 from a
    // conversion that overflowed) is a number nobody typed.
    if (typed.Values.size() == 1 && f.Lo <= f.Hi && (typed.Values[0] > f.Hi || typed.Values[0] < f.Lo) &&
        outcome != V::Refused) {
        const double end = typed.Values[0] > f.Hi ? f.Hi : f.Lo;
        const TSweepReading shown = j.Read(f.Shown);
        // (The value held: shown before the typing, or the one the set holds, which a page filled
        // anew shows again.)
        const bool held = j.Same(f.Shown, f.Before) || (!f.DeviceBefore.empty() && j.Holds(f.DeviceBefore, f.Shown));
        if (!held && (shown.Values.size() != 1 ||
            !SweepSameNumber(shown.Values[0], end, std::max({f.Tolerance, 1e-5, 1e-6 * std::fabs(end)}))))
            return SweepJudgeFault(V::LimitLost, fmt::format("\"{}\" lies outside the range, yet goes as \"{}\", not "
                                                             "as the limit {} it passed",
                                                             ShortSweepText(f.Typed), f.Shown, end));
    }
    // Left showing one value, at the send showing another: said, naming the field.
    if (!j.Same(f.Shown, f.Final) && !j.NamedBy(f.Later, true))
        return SweepJudgeFault(V::ChangedLater, "left as \"" + f.Shown + "\", at the send \"" + f.Final +
                                                    "\", and nothing said names the field");
    if (f.Send == TSweepSend::Stopped) {
        if (f.SendTold.empty()) return SweepJudgeFault(V::StoppedSilently, "the send was stopped without a word");
        if (!j.Holds(f.Device, f.DeviceBefore))
            return SweepJudgeFault(V::StopLetThrough, "the send was stopped, yet the device holds \"" + f.Device +
                                                          "\" where it held \"" + f.DeviceBefore + "\"");
        // Stopped by another field: whatever this one showed never reached the device.
        return {j.NamedBy(f.SendTold) ? V::Stopped : V::Unsent, {}};
    }
    if (!j.Holds(f.Device, f.Final))
        return SweepJudgeFault(V::DeviceDiffers,
                               "the page showed \"" + f.Final + "\", the device holds \"" + f.Device + "\"");
    return {outcome, {}};
}

} // namespace mv::test
