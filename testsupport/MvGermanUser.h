// A test's scope in which the process runs as for a German user: the C library's locale (what
// strtod, printf and strftime follow) and the user's format settings are German, restored at the
// end. Machine texts must read and write the same in it; shown texts follow it.
#pragma once

#include "MvFormatSettings.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace mv::test {

class TGermanUser {
public:
    TGermanUser() : FSaved(std::setlocale(LC_ALL, nullptr)), FSavedFS(UserFormatSettings())
    {
        Ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        EXPECT_TRUE(Ok) << "the locale de_DE.UTF-8 is missing: tools/install-deps.sh generates it";
        SetUserFormatSettings(TFormatSettings::German());
    }
    ~TGermanUser()
    {
        std::setlocale(LC_ALL, FSaved.c_str());
        SetUserFormatSettings(FSavedFS);
    }
    TGermanUser(const TGermanUser&) = delete;
    TGermanUser& operator=(const TGermanUser&) = delete;

    bool Ok = false;

private:
    std::string FSaved;
    TFormatSettings FSavedFS;
};

// A shown text as the tests write it ("12.35 kV") in the user's format: every point between two
// digits becomes the user's decimal separator. For texts without dotted dates or versions.
inline std::string Shown(std::string text)
{
    const char sep = UserFormatSettings().DecimalSeparator;
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            text[i] = sep;
    return text;
}

// A number as the user reads it in a shown text ("50,013" for a German user); 0 when it is none.
inline double ShownNumber(std::string text)
{
    const char sep = UserFormatSettings().DecimalSeparator;
    for (char& c : text)
        if (c == sep) c = '.';
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    double v = 0;
    std::from_chars(text.data() + b + (text[b] == '+' ? 1 : 0), text.data() + text.size(), v);
    return v;
}

} // namespace mv::test
