// The one reading of a number a user types into a window: every parameter field, spin box and
// the older devices' panels read a typed number here, so that one text is one value wherever it
// is typed.
//
// The window's decimal mark is `decimalSep` ("," in a German window, "." in a C one); the other
// mark is its group mark. Blanks and line ends around the text are dropped (a pasted cell brings
// its line end). Then:
// - a lead of "0" (or none: ",5"), with or without a sign, before a mark never starts a group:
//   "0.500" is a half in every window;
// - in a whole-number field, the window's group mark between groups of three digits is a group
//   mark: "1.000" is one thousand in a German window, "1,000" in a C one;
// - otherwise one mark followed by exactly three digits after a lead of one to three digits not
//   starting with "0" ("2.500", "12,125", "1.000" in a C window's whole-number field) reads two
//   ways: no value, both readings told;
// - two or more groups of three with the window's group mark ("1.000.000" in a German window), or
//   both marks in the window's order ("1.000,5"), are grouping;
// - any other single mark is the decimal mark, whichever of the two it is ("2.5" and "2,5").
// An exponent may follow ("1,5E3"); no "inf", "nan", hexadecimal or digits of other scripts. A
// number too large for a double (10,000 digits, "1e999") is the largest double of its sign: a
// number beyond every limit, not "no number"; one too small to hold ("1e-999") is no number.
#pragma once

#include <string>
#include <string_view>

namespace mv {

enum class TTypedNumberKind { Whole, Decimal };

struct TTypedNumber {
    enum TState { NoNumber, Number, TwoReadings };
    TState State = NoNumber;
    // Number: the value. TwoReadings: the reading with the mark as a group mark ("2.500" as 2500).
    double Value = 0;
    // TwoReadings: the reading with the mark as the decimal mark ("2.500" as 2.5).
    double Other = 0;
    // Number: the digits as typed, "." as decimal mark and no group marks, the sign as typed; what
    // a machine text of the value is made of without rounding through a double.
    std::string Plain;

    bool IsNumber() const { return State == Number; }
};

TTypedNumber ReadTypedNumber(std::string_view text, char decimalSep, TTypedNumberKind kind);

// A typed text shortened for a message: up to `keep` characters as they stand, a longer one as
// its first characters, "…" and its length ("99999999999999999999… (10000 Zeichen)"). UTF-8 is
// cut between characters only.
std::string ShortTypedText(std::string_view text, size_t keep = 40);

} // namespace mv
