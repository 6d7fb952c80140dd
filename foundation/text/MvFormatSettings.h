// Regional number and date formats as an explicit object. Readers and writers that follow the
// user's regional settings take one of these; nothing here touches the process-wide C locale.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace mv {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    // Date and time patterns in the class library's notation: d dd ddd dddd, m mm mmm mmmm,
    // yy yyyy, h hh, n nn (minutes; "mm" right after an hour also means minutes), s ss, z zzz,
    // "/" = DateSeparator, ":" = TimeSeparator, quoted text kept as it stands.
    std::string ShortDateFormat = "yyyy/mm/dd";
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{};
    std::array<std::string, 12> LongMonthNames{};
    std::array<std::string, 7> ShortDayNames{};  // Sunday first
    std::array<std::string, 7> LongDayNames{};   // Sunday first
    int TwoDigitYearCenturyWindow = 50;

    // English names, "." decimals, ISO-like dates: the same on every machine.
    static TFormatSettings Invariant();
    // German regional settings: "," decimals, "." thousands, "dd.mm.yyyy", "So".."Sa".
    static TFormatSettings German();
    // The settings of a named POSIX locale ("" = the user's environment); nothing when that
    // locale is not installed.
    static std::optional<TFormatSettings> FromLocale(const std::string& name);
};

// The user's regional settings: taken from the environment's locale on first use (German
// settings when the environment asks for a German locale that is not installed, else the
// invariant ones). Written only at start-up, through SetUserFormatSettings.
const TFormatSettings& UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& fs);

} // namespace mv
