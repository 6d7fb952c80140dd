/*
 * Supplies the separators, patterns and names used for regional number and date texts, either from
 * fixed tables or from a POSIX locale. FromLocale starts with the invariant table and overwrites
 * what the locale provides, translating its strftime patterns through PosixToPattern. One
 * process-wide slot holds the user's settings; it is filled from the environment on first access,
 * and SetUserFormatSettings replaces its content. References returned by UserFormatSettings point
 * at that slot, so they see a later replacement.
 */
#include "MvFormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mv {

// Only the names are filled in here; separators and patterns come from the member defaults, so
// changing a default in the struct changes these settings too.
TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings fs;
    fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
    fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return fs;
}

TFormatSettings TFormatSettings::German()
{
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.ListSeparator = ';';
    // "/" stands for DateSeparator, so this pattern displays as 31.12.2024.
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongDateFormat = "dddd, d. mmmm yyyy";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "";
    fs.TimePMString = "";
    fs.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // The two escaped bytes are one UTF-8 character. The second escape ends before "r" only
    // because that is not a hexadecimal digit.
    fs.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                         "Juli",   "August",  "September",  "Oktober", "November", "Dezember"};
    fs.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    fs.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    return fs;
}

namespace {

// "%d.%m.%Y" -> "dd/mm/yyyy" (with the separator taken out as DateSeparator).
std::string PosixToPattern(const char* posix, char& dateSepa, char& timeSepa)
{
    // Both separators are in-out: they keep the caller's value when the pattern has none, and the
    // last one found wins.
    std::string out;
    for (const char* p = posix; *p; ++p) {
        if (*p != '%') {
            const char c = *p;
            if (c == '.' || c == '/' || c == '-') {
                dateSepa = c;
                out += '/';
            } else if (c == ':') {
                timeSepa = c;
                out += ':';
            } else {
                out += c;
            }
            continue;
        }
        const char f = *++p;
        // A lone "%" at the end must stop here, or the loop's own step would run past the
        // terminating zero.
        if (!f) break;
        switch (f) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "mm"; break;
        case 'b': case 'h': out += "mmm"; break;
        case 'B': out += "mmmm"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'H': out += "hh"; break;
        case 'I': out += "hh"; break;
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': out += "ampm"; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'R': out += "hh:nn"; break;
        case 'D': out += "mm/dd/yy"; break;
        // This short form hides its separator inside the conversion, so it has to be set by hand.
        case 'F': out += "yyyy/mm/dd"; dateSepa = '-'; break;
        case '%': out += '%'; break;
        default: break;
        }
    }
    return out;
}

char FirstByteOr(const char* s, char def)
{
    // Multi-byte separators (such as a narrow no-break space) have no one-byte form.
    if (!s || !*s || static_cast<unsigned char>(*s) >= 0x80) return def;
    return *s;
}

TFormatSettings& UserSettingsSlot()
{
    // The variables are read again because an empty result from FromLocale does not tell which
    // locale was wanted. With de_DE.UTF-8 asked for but not installed, the German table is used;
    // with fr_FR.UTF-8, the invariant one. The initialisation runs once, even with several
    // threads.
    static TFormatSettings fs = [] {
        if (auto loc = TFormatSettings::FromLocale("")) return *loc;
        const char* lang = std::getenv("LC_ALL");
        if (!lang || !*lang) lang = std::getenv("LC_NUMERIC");
        if (!lang || !*lang) lang = std::getenv("LANG");
        if (lang && std::strncmp(lang, "de", 2) == 0) return TFormatSettings::German();
        return TFormatSettings::Invariant();
    }();
    return fs;
}

} // namespace

std::optional<TFormatSettings> TFormatSettings::FromLocale(const std::string& name)
{
    std::string eff = name;
    if (eff.empty()) {
        // The first variable that is set and not empty decides, so LC_ALL overrides the other two.
        // UserSettingsSlot must keep the same order.
        for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) { eff = v; break; }
        }
    }
    // The C and POSIX locales carry no regional choice of their own.
    if (eff.empty() || eff == "C" || eff == "POSIX" || eff.rfind("C.", 0) == 0) return std::nullopt;
    // A separate locale object leaves the process-wide C locale alone, but must be released with
    // freelocale.
    locale_t loc = newlocale(LC_ALL_MASK, eff.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return std::nullopt;
    const char* dfmt = nl_langinfo_l(D_FMT, loc);
    // Fields not set below, such as ListSeparator and LongDateFormat, keep their invariant values.
    TFormatSettings fs = Invariant();
    fs.DecimalSeparator = FirstByteOr(nl_langinfo_l(RADIXCHAR, loc), '.');
    // Needs DecimalSeparator to be set already: the fallback is chosen to differ from it, so a
    // decimal comma with a multi-byte thousands separator gives ".".
    fs.ThousandSeparator = FirstByteOr(nl_langinfo_l(THOUSEP, loc), fs.DecimalSeparator == ',' ? '.' : ',');
    fs.ShortDateFormat = PosixToPattern(dfmt, fs.DateSeparator, fs.TimeSeparator);
    fs.LongTimeFormat = PosixToPattern(nl_langinfo_l(T_FMT, loc), fs.DateSeparator, fs.TimeSeparator);
    fs.ShortTimeFormat = "hh:nn";
    fs.TimeAMString = nl_langinfo_l(AM_STR, loc);
    fs.TimePMString = nl_langinfo_l(PM_STR, loc);
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc);
        fs.LongMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc);
    }
    // DAY_1 and ABDAY_1 are Sunday, which matches the Sunday-first arrays.
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc);
        fs.LongDayNames[i] = nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), loc);
    }
    // The texts from nl_langinfo_l belong to the locale object, so all of them must be copied into
    // fs before this call.
    freelocale(loc);
    return fs;
}

const TFormatSettings& UserFormatSettings()
{
    return UserSettingsSlot();
}

void SetUserFormatSettings(const TFormatSettings& fs)
{
    // The assignment takes no lock, so it must not run while another thread reads the settings. If
    // this is the first access, the environment is still evaluated before being overwritten.
    UserSettingsSlot() = fs;
}

} // namespace mv
