// The verdict on one typed value of the parameter sweep: what the user typed, what the field showed
// after each step, what was said, how the window closed or sent, and what the device holds in the
// end. Kept apart from the window so that every verdict it can reach is tried on planted cases.
// The numbers are read as a reader of the window reads them, by rules of its own, not by the
// window's reader: a judge that shares the window's reader shares its faults.
#pragma once

#include <string>
#include <vector>

namespace mv::test {

// The readings of a typed text. None: no number; two: a text that reads two ways (the group mark
// of the window or its decimal mark), which the window must not pick from.
struct TSweepReading {
    std::vector<double> Values;
    bool Number() const { return !Values.empty(); }
    bool Ambiguous() const { return Values.size() > 1; }
};

// `decimal`: the window's decimal mark; `whole`: a field that takes whole numbers only, where the
// window's group mark between groups of three is a group mark and its decimal mark before three
// digits reads two ways ("2,500" in a German window: 2500 or 2,5); `unit`: the unit the field shows its value in ("" for
// none), which may follow the number.
TSweepReading SweepRead(const std::string& text, char decimal, bool whole, const std::string& unit = {});

// Two numbers are one value: within `tolerance` or a billionth of their size; a number beyond every
// limit (beyond a double, or 1e300 and more) only equals one beyond every limit on its side: a
// relative tolerance of such a size would take every number for it.
bool SweepSameNumber(double a, double b, double tolerance);

// The message names the number `v`: a number written in it reads one way, as `v`, in a window of
// that decimal mark (a number that reads two ways names neither).
bool SweepNamesNumber(const std::string& message, double v, double tolerance, char decimal);

enum class TSweepSend {
    Done,     // the device took the set
    Stopped,  // the window stopped the send, nothing went
    Hung,     // the send began and did not end in time
};

struct TSweepFacts {
    // The field.
    bool Numeric = true;
    bool Whole = false;
    char Decimal = ',';
    std::string Unit;
    double Lo = 0, Hi = -1;  // the range in the unit shown; none where Hi < Lo
    std::vector<std::string> Names;   // how the window's messages name the field
    std::vector<std::string> Labels;  // its label alone ("U L2"), which may name it beside a named field
    // Texts: typed, shown before the typing, shown after the field was left, at the click on "Senden".
    std::string Typed, Before, Shown, Final, AtCommit;
    std::string Message;   // what was said between the typing and the send
    std::string Later;     // what was said in the whole column, for a field changed after it was left
    bool InPlace = false;  // a key refused as it was typed: the field shows what stays
    bool CommitBySend = false, SentAtOnce = false;
    // Left by closing: the question was asked (and answered "Nein"), and the window closed.
    bool Asked = false, Closed = false;
    // The send.
    TSweepSend Send = TSweepSend::Done;
    std::string SendTold;  // what a stopped send said
    // What the device holds, before the column and in the end: a number in C writing for a numeric
    // field, the text for the others; `Tolerance`: how far the device's own resolution lets them lie.
    std::string Device, DeviceBefore;
    double Tolerance = 1e-9;
};

enum class TSweepVerdict {
    Taken,      // goes as typed
    Corrected,  // goes otherwise, said in place with the value that goes
    Refused,    // the held value stays, said in place
    Stopped,    // the send was stopped by this field's message
    Unsent,     // the send was stopped by another field's message: this value never went
    // faults
    Dropped,          // closed without the question with an edit in it
    ClosedAfterNo,    // asked, answered "Nein", closed anyway
    LineEnd,          // the field keeps a line end or a tab
    SilentChange,     // shown otherwise than typed without a word
    WrongValueNamed,  // the message does not name the value that goes
    WrongRule,        // the message calls a value out of range (or not whole) that is not
    OneOfTwoReadings, // a text that reads two ways taken one way, or refused without naming both
    LimitLost,        // a number beyond every limit goes as another value than the limit it passed
    SentUnseen,       // corrected at the click on "Senden" and sent at once
    ChangedLater,     // changed after it was left, and nothing said names it
    DeviceDiffers,    // the device holds another value than the page showed
    SendHung,         // the send did not end
    StoppedSilently,  // the send was stopped without a word
    StopLetThrough,   // the send was stopped but the device's value changed
};

bool SweepFault(TSweepVerdict v);
const char* SweepVerdictName(TSweepVerdict v);

struct TSweepJudgement {
    TSweepVerdict Verdict = TSweepVerdict::Taken;
    std::string Why;  // for a fault: what happened
};

TSweepJudgement SweepJudge(const TSweepFacts& f);

} // namespace mv::test
