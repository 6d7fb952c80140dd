// The sweep's judge on planted cases: every verdict it gives, each fault among them, reached by a
// case made to show it, and the reader of typed numbers on the forms a German and a C window meet.
#include "SweepJudge.h"
#include "MvGermanUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace mv::test;

namespace {

// One row of the reader table, filled by position, so the order of the four fields must stay as
// the rows write them.
struct TSweepReadCase {
    const char* Text;
    char Decimal;
    bool Whole;
    // Order counts, because the whole vector is compared: the reading with the mark as a group
    // mark stands first, as in {2500, 2.5} for "2.500" in a German window.
    std::vector<double> Values;  // empty: no number; two: reads two ways
};

// A field "Grenzwert [%]" of a German window that held 10; each case changes what it plants.
TSweepFacts SweepJudgeField()
{
    // Fields left at their defaults matter as well: numeric, not whole, no range (Hi -1 below Lo
    // 0), no message, send done. Unchanged, these facts are the plain case of 20 typed, shown and
    // sent, so whatever a case plants is the one reason for another verdict.
    TSweepFacts f;
    f.Decimal = ',';
    f.Names = {"Grenzwert"};
    // All four texts start equal. A case that sets Typed alone therefore also says that the field
    // showed "20" after it, and one that models a change has to set Shown and Final too.
    f.Typed = f.Shown = f.Final = f.AtCommit = "20";
    f.Before = "10";
    f.Device = "20";
    // Differs from Device on purpose: by default the new value has reached the device. A case
    // whose send was stopped must put Device back to "10", or it states that the value went
    // through.
    f.DeviceBefore = "10";
    return f;
}

} // namespace

// Runs one table twice, first without and then with a TGermanUser, and expects the same readings
// both times. The window's decimal mark comes in as an argument, so a difference between the
// passes would mean that the reading depends on the surroundings.
TEST(SweepJudge, ReadsTypedNumbersAsAReaderOfTheWindowDoes)
{
    // The product overflows to infinity, which equals itself, so rows for "1e400" and "-1e400" can
    // be compared like the others.
    const double big = 1e300 * 1e300;  // beyond every double
    // Many rows repeat a text with one setting changed. "2,500" reads as 2.5 in a German window,
    // as 2500 or 2.5 in a German whole-number field, as 2500 or 2.5 in a window with a decimal
    // point, and as 2500 alone in a whole-number field there. "0.500" has one reading, since a
    // group of thousands does not start with a lone 0. "+0.125" still reads as 0.125 in a
    // whole-number field: the reader reports the number and leaves its fitness to the judge.
    const TSweepReadCase cases[] = {
        {"20", ',', false, {20}},
        {" 20 ", ',', false, {20}},
        {"20\n", ',', false, {20}},
        {"2\t0", ',', false, {}},
        {"2\n0", ',', false, {}},
        {"abc", ',', false, {}},
        {"", ',', false, {}},
        {"2,5", ',', false, {2.5}},
        {"2.5", ',', false, {2.5}},
        {"2.5", '.', false, {2.5}},
        {"2,50", '.', false, {2.5}},
        {"0.500", ',', false, {0.5}},
        {"-0,500", '.', false, {-0.5}},
        {"+0.125", ',', true, {0.125}},
        {"2.500", ',', false, {2500, 2.5}},
        {"-12.125", ',', false, {-12125, -12.125}},
        {"2,500", '.', false, {2500, 2.5}},
        {"2,500", ',', false, {2.5}},
        {"2.500", '.', false, {2.5}},
        {"2.500", ',', true, {2500}},
        // a whole-number field groups only with the window's group mark, as the window's reader does
        {"2,500", ',', true, {2500, 2.5}},
        {"2.500", '.', true, {2500, 2.5}},
        {"2,500", '.', true, {2500}},
        {"1.000.000", ',', false, {1000000}},
        {"1,000,000", ',', false, {1000000}},
        {"1.000.00", ',', false, {}},
        {"1.000,5", ',', false, {1000.5}},
        {"-1,000.5", ',', false, {-1000.5}},
        {"1,000.5", '.', false, {1000.5}},
        {"1.0.5,5", ',', false, {}},
        {",5", ',', false, {0.5}},
        {"5,", ',', false, {5}},
        {"1e2", ',', false, {100}},
        {"1e400", ',', false, {big}},
        {"-1e400", '.', false, {-big}},
        {"1e-400", ',', false, {1e-300}},
        {"1e", ',', false, {}},
        {"\xD9\xA5", ',', false, {5}},            // ARABIC-INDIC DIGIT FIVE
        {"\xEF\xBC\x91\xEF\xBC\x92", ',', true, {12}},  // FULLWIDTH ONE TWO
        {"\xE2\x88\x92" "5", ',', false, {-5}},   // MINUS SIGN
        {"20 %", ',', false, {20}},
        {"20%", ',', false, {20}},
        {"20 V", ',', false, {}},
    };
    // The same for a German user: the C library's locale is no reader's rule.
    for (const bool german : {false, true}) {
        // Declared outside the `if` so that the object, once made, lives to the end of the pass
        // and covers all rows; inside the `if` it would be gone before the first one is read.
        std::optional<mv::test::TGermanUser> user;
        if (german) user.emplace();
        for (const TSweepReadCase& c : cases) {
            // The unit "%" goes with all rows: "20 %" and "20%" give 20, "20 V" gives no number,
            // and a text without a unit reads as usual.
            const TSweepReading r = SweepRead(c.Text, c.Decimal, c.Whole, "%");
            // Compares exactly, in count, order and value, with no tolerance. That is why "1e-400"
            // has to come back as precisely 1e-300 and not as 0.
            EXPECT_EQ(r.Values, c.Values) << '"' << c.Text << "\" in a window of '" << c.Decimal << "'"
                                          << (c.Whole ? ", whole" : "") << (german ? ", German user" : "");
        }
    }
}

// Guards against finding a value by plain text search: 10 is not named by "100", nor 0 by "1000",
// nor 1 by the "L1" of a field name. A minus counts as a sign in "Grenze -5" but not in "Bereich
// 1-5", where it joins two numbers.
TEST(SweepJudge, NamesTheNumberNotADigitOfAnother)
{
    const struct {
        const char* Message;
        double Value;
        bool Names;
    } cases[] = {
        {"Der Wert 100 bleibt.", 100, true},
        {"Der Wert 100 bleibt.", 10, false},
        {"Maximaler Wert: 1000 Standard Wert: 5", 0, false},
        {"auf den Wert 4,5 gesetzt.", 4.5, true},
        {"auf den Wert 4,5 gesetzt.", 5, false},
        {"Spannungswandlerfaktor U L1 zeigt 3", 1, false},
        {"\"2.500\" kann 2500 oder 2,5 bedeuten", 2500, true},
        {"\"2.500\" ist unklar", 2.5, false},
        {"Grenze -5 gilt", -5, true},
        {"Bereich 1-5", -5, false},
        // a number beyond every limit is named only by one beyond every limit on its side
        {"Der Wert 5 bleibt.", 1e300 * 1e300, false},
        {"Der Wert 1e400 bleibt.", 1e300 * 1e300, false},
    };
    // Tolerance 0 and a German decimal mark for all rows. With that mark "2.500" has two readings
    // and so does not name 2.5, while the "2500" written out beside it does name 2500.
    for (const auto& c : cases)
        EXPECT_EQ(SweepNamesNumber(c.Message, c.Value, 0, ','), c.Names) << c.Message << " / " << c.Value;
}

// Each row plants one situation on the facts of SweepJudgeField, and the judge must return the
// row's verdict. Many rows come as near twins that differ in one detail, such as the message or
// the side of the range, so they also fix which verdict wins when several could fit. Change one of
// a pair only with the other in view.
TEST(SweepJudge, ReachesEveryVerdictOnAPlantedCase)
{
    using V = TSweepVerdict;
    struct TCase {
        const char* Plant;
        V Verdict;
        // A plain function pointer, so the lambdas in the table cannot capture; everything a case
        // needs is written inside it.
        void (*Make)(TSweepFacts&);
    };
    const TCase cases[] = {
        {"typed, shown, sent", V::Taken, [](TSweepFacts&) {}},
        {"the same number written otherwise", V::Taken, [](TSweepFacts& f) { f.Typed = "+20,0"; }},
        {"text field taken", V::Taken,
         [](TSweepFacts& f) {
             f.Numeric = false;
             f.Typed = " Feld7 ";
             // Spaces at the ends may go without a message: " Feld7 " shown as "Feld7" still
             // counts as taken.
             f.Shown = f.Final = f.Device = "Feld7";
         }},
        {"out of range, corrected with the value named", V::Corrected,
         [](TSweepFacts& f) {
             f.Typed = "999";
             f.Shown = f.Final = f.Device = "100";
             f.Message = "Der Wert liegt im ungültigen Bereich, auf den Wert 100 gesetzt.";
         }},
        {"letters, refused with the held value named", V::Refused,
         [](TSweepFacts& f) {
             f.Typed = "abc";
             f.Shown = f.Final = "10";
             // The field returns to the 10 it showed before the typing and the message names 10.
             // Going back to the held value is what makes this a refusal and not a correction.
             f.Device = "10";
             f.Message = "\"abc\" ist keine Zahl. Der Wert 10 bleibt.";
         }},
        {"a key refused as typed", V::Refused,
         [](TSweepFacts& f) {
             f.Typed = "a";
             f.Shown = f.Final = "10";
             f.Device = "10";
             f.Message = "Das Zeichen \"a\" wird nicht übernommen";
             // The message names no number at all. It passes because the key was refused in place
             // and the field still shows the earlier 10; the "1e3" case below shows where this
             // leniency ends.
             f.InPlace = true;
         }},
        {"two readings refused, both named", V::Refused,
         [](TSweepFacts& f) {
             f.Typed = "2.500";
             f.Shown = f.Final = "10";
             f.Device = "10";
             f.Message = "\"2.500\" kann 2500 oder 2,5 bedeuten. Der Wert 10 bleibt.";
         }},
        {"the send stopped by this field", V::Stopped,
         [](TSweepFacts& f) {
             f.Send = TSweepSend::Stopped;
             f.SendTold = "Grenzwert passt nicht zum Nennwert.";
             f.Device = "10";
         }},
        {"the send stopped naming a word that is also a field's label", V::Unsent,
         [](TSweepFacts& f) {
             f.Send = TSweepSend::Stopped;
             f.SendTold = "Bitte prüfen Sie die Nennspannung: das Gerät hält 50 bis 500 V.";
             f.Numeric = false;
             f.Names = {"Gerätebezeichnung Gerät"};
             // The label "Gerät" occurs in the message as an ordinary word ("das Gerät hält"). A
             // label alone must not pin a stopped send on this field, so the expected verdict is
             // Unsent and not Stopped.
             f.Labels = {"Gerät"};
             f.Typed = f.Shown = f.Final = "Feld7";
             // Both device texts are replaced, because the default "10" in DeviceBefore against
             // "NovaSim" would look like a change made despite the stop.
             f.Device = f.DeviceBefore = "NovaSim";
         }},
        {"the send stopped by another field: this value never went", V::Unsent,
         [](TSweepFacts& f) {
             f.Send = TSweepSend::Stopped;
             f.SendTold = "Grenzwert 2 passt nicht.";
             // The name has to match with its number: "Grenzwert 2" in the message is another
             // field than "Grenzwert 1", although the first word is the same.
             f.Names = {"Grenzwert 1"};
             f.Device = "10";
         }},
        {"beyond every limit, taken at the limit with the range message", V::Corrected,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "1e400";
             f.Shown = f.Final = f.Device = "100";
             f.Message = "Der eingegebene Wert für Grenzwert liegt im ungültigen Bereich. Der Parameter wird auf "
                         "den Wert 100 gesetzt!";
         }},
        {"10,000 digits refused, the held value kept", V::Refused,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             // Ten thousand nines are far beyond the largest double, about 1.8e308. Keeping the
             // held 10 is an accepted answer to that, just as going to the limit 100 is in the
             // case before.
             f.Typed = std::string(10000, '9');
             f.Shown = f.Final = "10";
             f.Device = "10";
             f.Message = "Die Eingabe wird verworfen. Der Wert 10 bleibt.";
         }},
        {"closed with nothing to keep", V::Taken,
         [](TSweepFacts& f) {
             f.Closed = true;
             // Typed equals Before, so there is no edit to lose and closing without the question
             // is fine. The case below leaves "20" against "10" and is Dropped.
             f.Typed = "10";
         }},
        // the faults
        {"closed without the question", V::Dropped, [](TSweepFacts& f) { f.Closed = true; }},
        {"closed after \"Nein\"", V::ClosedAfterNo,
         [](TSweepFacts& f) {
             f.Closed = true;
             f.Asked = true;
         }},
        {"a line end kept", V::LineEnd,
         [](TSweepFacts& f) {
             f.Numeric = false;
             // The line end runs through all the texts and the device alike, so nothing differs
             // between them and the kept character itself is the only thing to find.
             f.Typed = f.Shown = f.Final = f.Device = "Feld7\n";
         }},
        {"a tab kept", V::LineEnd,
         [](TSweepFacts& f) { f.Typed = f.Shown = f.Final = "1\t2"; }},
        {"\"0.500\" shown as 500 without a word", V::SilentChange,
         [](TSweepFacts& f) {
             f.Typed = "0.500";
             // "0.500" has the single reading 0.5, so 500 is another number. With no message the
             // verdict is SilentChange, not OneOfTwoReadings.
             f.Shown = f.Final = f.Device = "500";
         }},
        {"changed with a message that names another value", V::WrongValueNamed,
         [](TSweepFacts& f) {
             f.Typed = "999";
             f.Shown = f.Final = f.Device = "100";
             // The message holds the numbers 0 and 1000, and neither is the 100 that goes; the
             // "100" inside "1000" does not count.
             f.Message = "Minimaler Wert: 0 Maximaler Wert: 1000";
         }},
        {"\"0.500\" called out of range and set to 100", V::WrongRule,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "0.500";
             f.Shown = f.Final = f.Device = "100";
             // The message names the right value, 100, but its reason is untrue: 0.5 lies within 0
             // to 100. So a correctly named value does not excuse a wrong rule.
             f.Message = "Der eingegebene Wert für Grenzwert liegt im ungültigen Bereich. Der Parameter wird auf "
                         "den Wert 100 gesetzt!";
         }},
        {"a name with a tab inside called out of range", V::WrongRule,
         [](TSweepFacts& f) {
             f.Numeric = false;
             f.Lo = 0;
             f.Hi = 32;
             f.Typed = "F\teld7";
             f.Shown = f.Final = f.Device = "Feld7";
             f.Names = {"Feld"};
             f.Message = "Der eingegebene Wert für Feld liegt im ungültigen Bereich. Der Parameter wird auf den Wert "
                         "Feld7 gesetzt!";
         }},
        {"a name called out of range by its label alone", V::WrongRule,
         [](TSweepFacts& f) {
             f.Numeric = false;
             f.Lo = 0;
             f.Hi = 32;
             f.Typed = "Fe\tld7";
             f.Shown = f.Final = f.Device = "Feld7";
             f.Names = {"Gerätebezeichnung Feld"};
             // Here the label is enough: the message says only "Feld", not the full name, and its
             // range claim is still held against this field.
             f.Labels = {"Feld"};
             f.Message = "Der eingegebene Wert für Feld liegt im ungültigen Bereich.";
         }},
        {"a name pasted with a tab, the tab dropped and said", V::Corrected,
         [](TSweepFacts& f) {
             f.Numeric = false;
             f.Lo = 0;
             f.Hi = 32;
             f.Typed = "F\teld7";
             f.Shown = f.Final = f.Device = "Feld7";
             f.Names = {"Feld"};
             // Same typing and same result as the two range cases above, but the message gives the
             // tab as the reason and names what the field shows, so the change counts as properly
             // said.
             f.Message = "Ein Name nimmt keinen Tabulator; das Feld zeigt Feld7.";
         }},
        {"\"1.000\" called no whole number", V::WrongRule,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 10000;
             f.Whole = true;
             // In a German whole-number field "1.000" reads one way, as 1000, which is whole and
             // within 0 to 10000. Calling it no whole number is therefore wrong, even though the
             // held 10 is kept and named.
             f.Typed = "1.000";
             f.Message = "Der eingegebene Wert 1.000 für Grenzwert ist keine ganze Zahl. Der Wert 10 bleibt.";
             f.Shown = f.Final = f.Device = "10";
         }},
        {"out of range truly, said so", V::Corrected,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "101";
             f.Shown = f.Final = f.Device = "100";
             f.Message = "Der eingegebene Wert liegt im ungültigen Bereich. Der Parameter wird auf den Wert 100 gesetzt!";
         }},
        {"a value named only as a digit of the field's name", V::WrongValueNamed,
         [](TSweepFacts& f) {
             // The 5 in the message belongs to the field's name and so does not tell the user that
             // the value is now 5.
             f.Names = {"Grenzwert 5"};
             f.Typed = "abc";
             f.Shown = f.Final = f.Device = "5";
             f.Message = "Für Grenzwert 5 ist keine Zahl eingegeben.";
         }},
        {"\"2.500\" taken as 2500", V::OneOfTwoReadings,
         [](TSweepFacts& f) {
             f.Typed = "2.500";
             f.Shown = f.Final = f.Device = "2500";
             // Naming 2500 does not help: the text could also mean 2.5, and the window must ask
             // instead of picking.
             f.Message = "liegt im ungültigen Bereich, auf den Wert 2500 gesetzt";
         }},
        {"\"2,500\" sent as 2500 in a German window's whole-number field", V::OneOfTwoReadings,
         [](TSweepFacts& f) {
             f.Whole = true;
             f.Typed = "2,500";
             f.Shown = f.Final = f.Device = "2500";
         }},
        {"\"1e400\" shown as 0 without a word", V::SilentChange,
         [](TSweepFacts& f) {
             f.Typed = "1e400";
             // Goes without a word, hence SilentChange; the next case also ends at 0 but has a
             // message, and then the lost limit is what counts.
             f.Shown = f.Final = f.Device = "0";
         }},
        {"\"-1e400\" shown as 0, the message naming 0", V::LimitLost,
         [](TSweepFacts& f) {
             f.Lo = -100;
             f.Hi = 100;
             f.Typed = "-1e400";
             // -1e400 passes the lower limit, so -100 or the held 10 would do. 0 is neither, and a
             // message that names it does not mend that.
             f.Shown = f.Final = f.Device = "0";
             f.Message = "Der eingegebene Wert -1e400 für Grenzwert wird als 0 übernommen: das Gerät hält höchstens "
                         "fünf Nachkommastellen.";
         }},
        {"10,000 digits at the lower limit", V::LimitLost,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = std::string(10000, '9');
             // 0 is an end of the range, but the wrong one: the number passed the upper limit of
             // 100.
             f.Shown = f.Final = f.Device = "0";
             f.Message = "Der eingegebene Wert liegt im ungültigen Bereich. Der Parameter wird auf den Wert 0 gesetzt!";
         }},
        {"\"1e308\" shown as 1e308 where the field ends at 100", V::LimitLost,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             // Shown, kept and sent just as typed, yet a fault, because 1e308 is beyond the
             // range's end at 100. Agreement between all the texts is not enough.
             f.Typed = f.Shown = f.Final = f.Device = "1e308";
         }},
        // A key dropped as it was typed leaves another number: the in-place note does not name it.
        {"\"1e3\" kept key by key as 13", V::WrongValueNamed,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100000;
             f.Whole = true;
             f.Typed = "1e3";
             // The "e" is dropped and the "3" typed after it joins the "1", which gives 13. The
             // note was written at the refused key and says that the field shows 1, so nothing
             // names the 13 that goes.
             f.Shown = f.Final = f.Device = "13";
             f.Message = "Intervall: es sind nur ganze Zahlen von 0 bis 100000 zugelassen. Das Zeichen \"e\" wird "
                         "nicht übernommen; das Feld zeigt 1.";
             f.InPlace = true;
         }},
        {"\"\xE2\x88\x92" "2401\" kept key by key as 2401", V::WrongValueNamed,
         [](TSweepFacts& f) {
             f.Lo = -100000;
             f.Hi = 100000;
             f.Whole = true;
             // The literal is split because a hex escape takes in all hex digits that follow;
             // joined, the digits of 2401 would become part of it. The case loses the minus sign,
             // so -2401 is kept as 2401 while the note still speaks of 10.
             f.Typed = "\xE2\x88\x92" "2401";
             f.Shown = f.Final = f.Device = "2401";
             f.Message = "Das Zeichen \"\xE2\x88\x92\" wird nicht übernommen; das Feld zeigt 10.";
             f.InPlace = true;
         }},
        // A number past the range by far less than every limit: its end, or the held value.
        {"\"1e30\" sent as 0 with a five-decimals message", V::LimitLost,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "1e30";
             // 1e30 is an ordinary double, well below the 1e300 from which numbers count as beyond
             // every limit, but it passes the upper end 100 and is held to the same rule.
             f.Shown = f.Final = f.Device = "0";
             f.Message = "Der eingegebene Wert 1e30 für Grenzwert wird als 0 übernommen: das Gerät hält höchstens "
                         "fünf Nachkommastellen.";
         }},
        {"\"-5\" below a range from 0, sent as 5 with a message naming 5", V::LimitLost,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "-5";
             // 5 lies inside the range and is named, but a number below the range may only become
             // its lower end 0 or leave the held 10.
             f.Shown = f.Final = f.Device = "5";
             f.Message = "Der eingegebene Wert -5 für Grenzwert wird als 5 übernommen.";
         }},
        {"\"1e30\" taken at the upper end with the range message", V::Corrected,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "1e30";
             f.Shown = f.Final = f.Device = "100";
             f.Message = "Der eingegebene Wert für Grenzwert liegt im ungültigen Bereich. Der Parameter wird auf "
                         "den Wert 100 gesetzt!";
         }},
        {"\"1e30\" refused, the held value kept", V::Refused,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "1e30";
             f.Shown = f.Final = f.Device = "10";
             f.Message = "Die Eingabe \"1e30\" wird verworfen. Der Wert 10 bleibt.";
         }},
        {"\"1e30\" back at the value the set holds when the page is filled anew", V::Corrected,
         [](TSweepFacts& f) {
             f.Lo = 0;
             f.Hi = 100;
             f.Typed = "1e30";
             // Before is "0" while the device held 10, so the field ends neither at what it showed
             // before nor at the limit 100. It is accepted because 10 is what the device held and
             // the message names it.
             f.Before = "0";
             f.Shown = f.Final = f.Device = "10";
             f.Message = "Der Parameter wird auf den Wert 100 gesetzt! Bitte prüfen Sie die Nennspannung. Der Wert 10 "
                         "bleibt.";
         }},
        {"a name's key refused in place, the name showing what stays", V::Corrected,
         [](TSweepFacts& f) {
             f.Numeric = false;
             f.Typed = "Fe\xC2\xB0ld7";
             f.Shown = f.Final = f.Device = "Feld7";
             f.Message = "Das Zeichen \"\xC2\xB0\" wird nicht übernommen.";
             // Unlike a numeric field, a name may lose a refused key and keep the rest without the
             // note spelling out the result: "Feld7" is not in the message and the verdict is
             // still Corrected.
             f.InPlace = true;
         }},
        {"\"2.500\" refused naming one reading", V::OneOfTwoReadings,
         [](TSweepFacts& f) {
             f.Typed = "2.500";
             f.Shown = f.Final = f.Device = "10";
             // The held value is named, but of the two meanings of "2.500" neither 2500 nor 2,5 is
             // written out, so the user does not learn why the text was refused.
             f.Message = "\"2.500\" liegt über 100. Der Wert 10 bleibt.";
         }},
        {"corrected at the click on \"Senden\" and sent at once", V::SentUnseen,
         [](TSweepFacts& f) {
             f.Typed = f.AtCommit = "999";
             f.Shown = f.Final = f.Device = "100";
             f.Message = "auf den Wert 100 gesetzt";
             // AtCommit still holds "999" when the send is clicked, and the corrected 100 goes in
             // the same step. The message is right, but the user had no chance to see it before
             // the value went.
             f.CommitBySend = f.SentAtOnce = true;
         }},
        {"changed by another field's commit, said", V::Taken,
         [](TSweepFacts& f) {
             f.Final = f.Device = "30";
             // Shown stays "20" and only Final moves to "30", so the change came after the field
             // was left. Later makes it acceptable by naming both the field and the new value.
             f.Later = "Mit Grenzwert 2 = 60 zeigt Grenzwert nun 30.";
         }},
        {"changed by another field's commit, said by its label", V::Taken,
         [](TSweepFacts& f) {
             f.Final = f.Device = "30";
             f.Names = {"Spannungswandlerfaktor U L2"};
             f.Labels = {"U L2"};
             // The full name of this field does not appear; its label "U L2" counts here because
             // the message speaks of another field, U L1, by its full name.
             f.Later = "Mit Spannungswandlerfaktor U L1 = 60 hält das Gerät: U L2 zeigt nun 30.";
         }},
        {"changed after it was left, nothing said", V::ChangedLater,
         [](TSweepFacts& f) {
             f.Final = f.Device = "10";
             f.Later = "Grenzwert 2 liegt im ungültigen Bereich.";
             // Later does speak, but of "Grenzwert 2"; for "Grenzwert 1" that is the same as
             // silence.
             f.Names = {"Grenzwert 1"};
         }},
        {"a typographic dash in a name", V::Taken,
         [](TSweepFacts& f) {
             f.Numeric = false;
             // The literal is split because F is a hex digit and would be drawn into the escape.
             // The sign becomes a plain hyphen without a message, which is accepted in a name.
             f.Typed = "\xE2\x88\x92" "Feld7";
             f.Shown = f.Final = f.Device = "-Feld7";
         }},
        {"the device holds another value", V::DeviceDiffers, [](TSweepFacts& f) { f.Device = "500"; }},
        {"the page showed 1e400, the device holds 0", V::DeviceDiffers,
         [](TSweepFacts& f) {
             f.Typed = f.Shown = f.Final = "1e400";
             // The page kept "1e400" as typed, and without a range no limit is at stake, so only
             // the comparison with the device can show the loss.
             f.Device = "0";
         }},
        {"the device holds a rounded value beyond its resolution", V::DeviceDiffers,
         [](TSweepFacts& f) {
             f.Typed = f.Shown = f.Final = "20,5";
             f.Device = "21";
             // 20.5 and 21 lie 0.5 apart, more than the 0.1 that the device's resolution allows.
             f.Tolerance = 0.1;
         }},
        {"the send never ended", V::SendHung, [](TSweepFacts& f) { f.Send = TSweepSend::Hung; }},
        {"the send stopped without a word", V::StoppedSilently,
         [](TSweepFacts& f) {
             f.Send = TSweepSend::Stopped;
             // Set back to the old value so that the missing message is the only thing wrong.
             f.Device = "10";
         }},
        {"the send stopped, yet the value went", V::StopLetThrough,
         [](TSweepFacts& f) {
             f.Send = TSweepSend::Stopped;
             // The message alone would make this Stopped. Device is left at the default "20"
             // against "10" before, which says that the value changed in spite of the stop.
             f.SendTold = "Grenzwert passt nicht.";
         }},
    };
    std::set<V> reached;
    for (const TCase& c : cases) {
        // Made anew for each case, so nothing planted by one row reaches the next and the rows may
        // stand in any order.
        TSweepFacts f = SweepJudgeField();
        c.Make(f);
        const TSweepJudgement j = SweepJudge(f);
        // The verdicts are compared by name so that a failure prints words instead of numbers; the
        // std::string on one side makes it a comparison of text, not of pointers.
        EXPECT_EQ(SweepVerdictName(j.Verdict), std::string(SweepVerdictName(c.Verdict))) << c.Plant << ": " << j.Why;
        // Ties the two results together: a fault must come with a reason, and a verdict that is no
        // fault must come without one.
        EXPECT_EQ(SweepFault(j.Verdict), !j.Why.empty()) << c.Plant;
        // Stores what the judge returned, not what the row expected. The loop below counts from 0
        // to StopLetThrough, so the enumerators must stay without gaps and StopLetThrough last; a
        // verdict added after it needs the bound moved.
        reached.insert(j.Verdict);
    }
    // Each verdict the judge knows is reached by a case above.
    for (int v = 0; v <= static_cast<int>(V::StopLetThrough); ++v)
        EXPECT_TRUE(reached.count(static_cast<V>(v))) << SweepVerdictName(static_cast<V>(v)) << " is never reached";
}
