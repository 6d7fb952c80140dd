// The parameter controls' models against a fake host: the command lines they build, the
// answers they take, print lines, INI and the safety of their value texts.
#include "MviCheck.h"
#include "MviCombo.h"
#include "MviFSpinEdit.h"
#include "MviIntEdit.h"
#include "MviMaskEdit.h"
#include "support/MviParaFakeHost.h"

#include "MvFormatSettings.h"
#include "MvIniFile.h"

#include <gtest/gtest.h>

using namespace mv;
using mv::test::TMviParaFakeHost;

namespace {

// Arguments are taken by value and moved into the record. The default caption "Caption" is the
// text later expected from GetValueByID and from the header of the bit list.
TCMDRec ParaCmd(std::string ident, std::string rc, std::string wc, std::string cap = "Caption")
{
    TCMDRec c;
    c.CapHin.Cap = std::move(cap);
    c.CapHin.Hin = "hint";
    c.Ident = std::move(ident);
    c.RC = std::move(rc);
    c.WC = std::move(wc);
    return c;
}

// The user's regional settings for one test.
class ParaLocaleGuard {
public:
    // The initialiser list runs before the body, so FOld holds the settings that were in force
    // before the test. The destructor puts them back even when a failed ASSERT leaves the test
    // early, which keeps a German decimal comma out of the tests that follow.
    explicit ParaLocaleGuard(const TFormatSettings& fs) : FOld(UserFormatSettings()) { SetUserFormatSettings(fs); }
    ~ParaLocaleGuard() { SetUserFormatSettings(FOld); }

private:
    TFormatSettings FOld;
};

} // namespace

TEST(ParaFrame, PrintLinesKeepTheirWidthAndNeverCutTheKey)
{
    // The key is padded to 20 columns before " = ": one letter plus 19 blanks. A key of 25 letters
    // runs past that width uncut, and the tab form has no padding at all.
    EXPECT_EQ(ParaPrintLine("K", "v", false), "K" + std::string(19, ' ') + " = v");
    EXPECT_EQ(ParaPrintLine("ABCDEFGHIJKLMNOPQRSTUVWXY", "v", false), "ABCDEFGHIJKLMNOPQRSTUVWXY = v");
    EXPECT_EQ(ParaPrintLine("K", "v", true), "K\tv");
    // A name that is empty or only blanks becomes DEFAULT, but " x" keeps its leading blank: the
    // name is tested for content, not trimmed.
    EXPECT_EQ(ParaIniName("  "), "DEFAULT");
    EXPECT_EQ(ParaIniName(""), "DEFAULT");
    EXPECT_EQ(ParaIniName(" x"), " x");
}

TEST(ParaFrame, LineSafetyRefusesEveryLineBreakAndControlCharacter)
{
    // The multi-byte cases are the UTF-8 forms of U+0085, U+2028 and U+2029. The ellipsis e2 80 a6
    // shares its first two bytes with the last two and must pass, so a check has to look at the
    // whole sequence. The literals are split before "b" because a hex escape would otherwise take
    // that letter as a further digit.
    const struct {
        std::string text;
        bool safe;
    } cases[] = {
        {"abc 12.5", true},     {"Grüße µ°", true},        {"a\r\n4711;1;x", false}, {"a\nb", false},
        {"a\rb", false},        {"tab\there", false},      {"\x7f", false},          {"a\xc2\x85" "b", false},
        {"a\xe2\x80\xa8" "b", false}, {"a\xe2\x80\xa9" "b", false}, {"\xe2\x80\xa6", true}, {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ParaTextIsLineSafe(c.text), c.safe) << c.text;
}

TEST(ParaCheck, FrameOfReadWriteAndAnswers)
{
    TMviCheckModel m;
    m.Handle = 4711;
    TMviCheckStyle st;
    st.ID = 3;
    // The value is joined straight onto the write command, so the blank at its end is what
    // separates "mviwc" from "0" in the line expected below.
    st.CMD = ParaCmd("", "mvirc", "mviwc ");
    st.Sect = " ";
    m.SetCheckValues(st);
    EXPECT_EQ(m.Style().CMD.Ident, "DEFAULT");
    EXPECT_EQ(m.Style().Sect, "DEFAULT");
    // Before the first answer an unforced write writes, with the read-back behind it.
    EXPECT_EQ(m.GetWriteCmd(false), "4711;1;mviwc 0\r\n4711;0;mvirc");
    // An answer for another handle is turned down and leaves FromStat false, so the model still
    // counts as never answered.
    EXPECT_FALSE(m.SetValueByHdl("1", 4712));
    EXPECT_FALSE(m.FromStat());
    EXPECT_TRUE(m.SetValueByHdl("0", 4711));  // the read-back of that write
    // Blanks around an answer do not matter here: " 1 " ticks the box.
    EXPECT_TRUE(m.SetValueByHdl(" 1 ", 4711));
    EXPECT_TRUE(m.FromStat());
    EXPECT_TRUE(m.Checked());
    // The device's value now equals the shown one, so an unforced write has nothing to send. The
    // forced write sends its line regardless, and without the read-back line that the unforced
    // form appends.
    EXPECT_EQ(m.GetWriteCmd(false), "");
    EXPECT_EQ(m.GetWriteCmd(true), "4711;1;mviwc 1");
    EXPECT_EQ(m.PrintStr(), "DEFAULT" + std::string(13, ' ') + " = ON");
    // The model gives its caption only for its own ID, 3; another ID gets an empty text.
    EXPECT_EQ(m.GetValueByID(3), "Caption");
    EXPECT_EQ(m.GetValueByID(4), "");
    m.SetDevelop(true);
    EXPECT_EQ(m.GeneHint(), "TMviCheck;DEFAULT;DEFAULT");
}

TEST(ParaCheck, EmptyReadCommandAndBadAnswer)
{
    TMviParaFakeHost host;
    TMviCheckModel m;
    m.Handle = 9;
    TMviCheckStyle st;
    // Starting ticked makes the fallback visible: the bad answer below has to turn the state to
    // false, not merely leave it alone.
    st.Val = true;
    m.SetCheckValues(st);
    host.Add(m);
    // An empty read command still yields a line with handle and sub-index.
    EXPECT_EQ(m.GetReadCmd(), "9;0;");
    // True means that the answer was meant for this handle, not that it could be read. The
    // unreadable "yes" unticks the box and is reported as an error quoting the text.
    EXPECT_TRUE(m.SetValueByHdl("yes", 9));
    EXPECT_FALSE(m.Checked());
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_NE(host.Errors[0].Text.find("yes"), std::string::npos);
    EXPECT_EQ(host.Errors[0].ClassName, "TMviCheck");
}

TEST(ParaCheck, FailedWriteStaysShownAndIsRetried)
{
    TMviParaFakeHost host;
    // The fake device answers the read command RC with "0" until a write through WC replaces that
    // value.
    host.Register("RC", "WC", "0");
    TMviCheckModel m;
    m.Handle = 7;
    TMviCheckStyle st;
    st.CMD = ParaCmd("Flag", "RC", "WC");
    m.SetCheckValues(st);
    host.Add(m);
    host.ReadAll();
    EXPECT_FALSE(m.Checked());
    // From here the shown state and Style().Val differ. The refused write must leave both as they
    // are, since this difference is what makes the next unforced WriteAll send the line again.
    m.SetChecked(true);
    host.RefuseWrites = true;
    host.WriteAll(false);
    EXPECT_TRUE(m.Checked());
    EXPECT_FALSE(m.Style().Val);  // the device's value stays the reference
    EXPECT_TRUE(m.Changed());
    ASSERT_EQ(host.Errors.size(), 1u);
    host.RefuseWrites = false;
    // The accepted write is followed by its read-back, and that answer moves Style().Val to true
    // and clears the change.
    host.WriteAll(false);
    EXPECT_EQ(host.Param("RC"), "1");
    EXPECT_TRUE(m.Style().Val);
    EXPECT_FALSE(m.Changed());
    EXPECT_EQ(m.GetWriteCmd(false), "");
    // The write line's own answer (sub-index 1) is no read-back.
    m.SetChecked(false);
    // The call returns true because the handle fits, yet "0" under sub-index 1 does not replace
    // the reference value.
    EXPECT_TRUE(m.SetValueByHdl("0", 7, 1));
    EXPECT_TRUE(m.Style().Val);
}

TEST(ParaCheck, IniKeepsTheShownState)
{
    TMviParaFakeHost host;
    TMviCheckModel m;
    TMviCheckStyle st;
    st.CMD = ParaCmd("Key", "R", "W");
    st.Sect = "Sec";
    m.SetCheckValues(st);
    m.SetChecked(true);
    // Style().Val is still false here, so the "1" in the INI can only come from the shown state.
    m.WriteToIni(host.Ini);
    EXPECT_EQ(host.Ini.ReadString("Sec", "Key", ""), "1");
    TMviCheckModel n;
    n.SetCheckValues(st);
    // Reading the INI changes what is shown and nothing else: the device value stays false and
    // FromStat does not claim an answer.
    n.ReadFromIni(host.Ini);
    EXPECT_TRUE(n.Checked());
    EXPECT_FALSE(n.Style().Val);
    EXPECT_FALSE(n.FromStat());
}

namespace {

// The selection type decides which part of an item is compared with an answer and written back. An
// empty lstCmd leaves the model without a list line.
TMviComboStyle ComboStyle(int32_t selTyp, std::string items, int32_t val = 0, std::string lstCmd = "")
{
    TMviComboStyle st;
    st.ID = 1;
    st.CMD = ParaCmd("Mode", "mvimode", "mvimode=");
    st.Sect = "S";
    st.SelTyp = selTyp;
    st.TxtItm = std::move(items);
    st.Val = val;
    st.LstCmd = std::move(lstCmd);
    return st;
}

} // namespace

// Type 2 compares the number before the colon, so "1:x" finds "1:ein" and "7:ein" finds nothing.
// Type 0 compares the text behind the colon without regard to case, so "x:EIN" fits, while "ein"
// without a colon does not. Type 1 takes the answer as the index itself: "2" is the third item and
// "5" lies outside a list of three.
TEST(ParaCombo, AnswersAreMatchedBySelectionType)
{
    const struct {
        int32_t selTyp;
        const char* items;
        const char* answer;
        int32_t index;
        const char* written;  // value text of a forced write of that selection
    } cases[] = {
        {2, "0:aus;1:ein", "1:x", 1, "1"},
        {2, "0:aus;1:ein", " 0:whatever ", 0, "0"},
        {2, "0:aus;1:ein", "7:ein", -1, nullptr},
        {0, "aus;ein", "Mode:ein", 1, "ein"},
        {0, "aus;ein", "ein", -1, nullptr},
        {0, "aus;ein", "x:EIN", 1, "ein"},
        {1, "a;b;c", "2", 2, "2"},
        {1, "a;b;c", "5", -1, nullptr},
        {1, "a;b;c", "zz", 0, "0"},
    };
    for (const auto& c : cases) {
        TMviParaFakeHost host;
        TMviComboModel m;
        m.Handle = 4711;
        m.SetComboValues(ComboStyle(c.selTyp, c.items));
        host.Add(m);
        EXPECT_TRUE(m.SetValueByHdl(c.answer, 4711, 0));
        EXPECT_EQ(m.ItemIndex(), c.index) << c.answer;
        EXPECT_EQ(m.Style().Val, c.index);
        // "zz" needs its own condition: it is no number and is reported, yet it ends on the valid
        // index 0 instead of -1.
        const bool bad = c.index < 0 || std::string(c.answer) == "zz";
        EXPECT_EQ(host.Errors.size(), bad ? 1u : 0u) << c.answer;
        // Cases that end without a selection have no value text to write, so their entry is null
        // and the write is not checked.
        if (c.written) {
            EXPECT_EQ(m.GetWriteCmd(true), std::string("4711;1;mvimode=") + c.written);
        }
    }
}

TEST(ParaCombo, ListLineComesFirstAndFillsTheNeighboursOnce)
{
    TMviComboModel m;
    m.Handle = 10;
    m.SetComboValues(ComboStyle(1, "x", 0, "mvilist"));
    // The sub-index tells the two answers apart: 1 brings the list, 0 the value. In the read and
    // in the read-back after a write, the list line stands ahead of the value line.
    EXPECT_EQ(m.GetReadCmd(), "10;1;mvilist\r\n10;0;mvimode");
    EXPECT_EQ(m.GetWriteCmd(false), "10;1;mvimode=0\r\n10;1;mvilist\r\n10;0;mvimode");
    TMviComboModel neighbour;
    m.OnListToNeighbours = [&](const TStringList& l) { neighbour.SetItemList(l); };
    // An empty item in the middle is kept, while the semicolon at the end adds none, which makes
    // three items. A new list also drops the selection and FromStat, so the combo box waits for a
    // value answer again.
    EXPECT_TRUE(m.SetValueByHdl("a;;c;", 10, 1));
    ASSERT_EQ(m.Items().Count(), 3);
    EXPECT_EQ(m.Items()[1], "");
    EXPECT_EQ(m.ItemIndex(), -1);
    EXPECT_FALSE(m.FromStat());
    EXPECT_EQ(neighbour.Items().Count(), 3);
    EXPECT_TRUE(m.SetValueByHdl("p;q", 10, 1));
    EXPECT_EQ(m.Items().Count(), 2);
    EXPECT_EQ(neighbour.Items().Count(), 3);  // only the first list reaches a neighbour
    EXPECT_TRUE(m.SetValueByHdl("", 10, 0));   // an empty answer is ignored
    EXPECT_FALSE(m.FromStat());
}

TEST(ParaCombo, IniClampsAndWritesNeedASafeSelection)
{
    TMviParaFakeHost host;
    TMviComboModel m;
    m.Handle = 5;
    m.SetComboValues(ComboStyle(0, "a;b;c"));
    host.Add(m);
    // Index 7 lies past the three items and is pulled back to the last one, 2, which prints as
    // "c".
    host.Ini.WriteInteger("S", "Mode", 7);
    m.ReadFromIni(host.Ini);
    EXPECT_EQ(m.ItemIndex(), 2);
    EXPECT_EQ(m.PrintStr(), "Mode                 = c");
    // An item that came from the device with a line break is never written.
    TMviComboModel l;
    l.Handle = 6;
    l.SetComboValues(ComboStyle(0, "", 0, "L"));
    host.Add(l);
    // The second item holds a vertical tab. Selection type 0 writes the item's text, so choosing
    // it would put a control character into the command line; the write comes back empty and is
    // reported, as is the one with no selection.
    l.SetValueByHdl("ok;bad\x0b" "item", 6, 1);
    l.SetItemIndex(1);
    EXPECT_EQ(l.GetWriteCmd(true), "");
    l.SetItemIndex(-1);
    EXPECT_EQ(l.GetWriteCmd(true), "");
    EXPECT_EQ(host.Errors.size(), 2u);
    // With no items there is no last one to clamp to, so the stored 7 ends as -1.
    TMviComboModel e;
    e.SetComboValues(ComboStyle(0, ""));
    e.ReadFromIni(host.Ini);
    EXPECT_EQ(e.ItemIndex(), -1);
}

// Item 0 is the header with the caption, so item n stands for bit n-1. The value 5 has bits 0 and
// 2 set and ticks A and C; ticking item 2 adds bit 1 and gives 7.
TEST(ParaBitList, PatternOfTickedItems)
{
    TMviChkLstModel m;
    m.Handle = 4711;
    m.SetComboValues(ComboStyle(0, "A;B;C", 5));
    ASSERT_EQ(m.Items().size(), 4u);
    EXPECT_TRUE(m.Items()[0].Header);
    EXPECT_EQ(m.Items()[0].Text, "Caption");
    EXPECT_TRUE(m.Items()[1].Checked);
    EXPECT_FALSE(m.Items()[2].Checked);
    EXPECT_TRUE(m.Items()[3].Checked);
    EXPECT_EQ(m.PrintStr(), "Mode                 = 5");
    EXPECT_FALSE(m.Changed());
    m.SetItemChecked(2, true);
    EXPECT_EQ(m.GetPattern(), 7u);
    EXPECT_TRUE(m.Changed());
    EXPECT_EQ(m.GetWriteCmd(true), "4711;1;mvimode=7");

    std::string many;
    // Thirty-two items use every bit of the pattern. Item 32 is bit 31, which is written as the
    // signed decimal -2147483648 but printed in hex as 80000000. In the other direction the answer
    // "-1" sets all 32 bits.
    for (int i = 0; i < 32; ++i) many += "i" + std::to_string(i) + ";";
    TMviChkLstModel b;
    b.Handle = 1;
    TMviComboStyle st = ComboStyle(0, many, 0);
    // A blank caption still gets a header row, so the offset between items and bits stays the
    // same.
    st.CMD.CapHin.Cap = " ";
    b.SetComboValues(st);
    EXPECT_EQ(b.Items()[0].Text, "EMPTY");
    b.SetItemChecked(32, true);
    EXPECT_EQ(b.GetWriteCmd(true), "1;1;mvimode=-2147483648");
    EXPECT_EQ(b.PrintStr(), "Mode                 = 80000000");
    EXPECT_TRUE(b.SetValueByHdl("-1", 1));
    EXPECT_EQ(b.GetPattern(), 0xFFFFFFFFu);
}

TEST(ParaFloatEdit, UpDownLimitsHintAndList)
{
    TMviFSpinEditModel m;
    TMviFloatEditStyle st;
    st.Min = 0;
    // The up-down control depends on the span of the limits: 0 to 10 leaves it hidden, 0 to 11
    // shows it.
    st.Max = 10;
    st.RC = "R";
    m.SetFloatEditValues(st);
    EXPECT_FALSE(m.UpDown().Visible);
    st.Max = 11;
    m.SetFloatEditValues(st);
    EXPECT_TRUE(m.UpDown().Visible);
    m.SetLimits(5, 50, 5, 20);
    EXPECT_EQ(m.ValInt(), 5);
    st.Max = 100;
    m.SetFloatEditValues(st);
    // The plain hint is the read command with the limits. The develop hint puts class, section and
    // identifier in front, with DEFAULT for the two names left empty.
    EXPECT_EQ(m.GeneHint(), "R 0-100");
    m.SetDevelop(true);
    EXPECT_EQ(m.GeneHint(), "TMviFSpinEdit;DEFAULT;DEFAULT;R;0-100");
    // Once a value list is set, the index picks the shown text from it, counted from 0.
    m.SetValLst("eins;zwei");
    m.SetIndLst(1);
    EXPECT_EQ(m.Text(), "zwei");
    m.SetIndLst(0);
    EXPECT_EQ(m.Text(), "eins");
    // The two sides of ".." are converted apart: "3" becomes the lower limit, and the unreadable
    // "x" gives 0 instead of keeping the former 100.
    st.ConvertMinMax("3..x");
    EXPECT_EQ(st.Min, 3);
    EXPECT_EQ(st.Max, 0);
}

TEST(ParaFloatEdit, CommaBecomesPointForDeviceAndIni)
{
    ParaLocaleGuard german(TFormatSettings::German());
    TMviParaFakeHost host;
    TMviFSpinEditModel m;
    m.Handle = 4711;
    TMviFloatEditStyle st;
    st.Ident = "Level";
    st.Section = "S";
    st.RC = "R";
    st.WC = "W=";
    st.Val = "1";
    m.SetFloatEditValues(st);
    host.Add(m);
    // The text follows the German settings, but the command line and the INI carry a point. The
    // INI value is then shown as stored, with its point, and not turned back into a comma.
    m.SetText("12,5");
    EXPECT_EQ(m.GetWriteCmd(true), "4711;1;W=12.5");
    m.WriteToIni(host.Ini);
    EXPECT_EQ(host.Ini.ReadString("S", "Level", ""), "12.5");
    m.SetText("0");
    m.ReadFromIni(host.Ini);
    EXPECT_EQ(m.Text(), "12.5");
    // Blanks of an answer stay; nothing is written until the text changes.
    EXPECT_TRUE(m.SetValueByHdl(" 7 ", 4711));
    EXPECT_EQ(m.Text(), " 7 ");
    EXPECT_EQ(m.GetWriteCmd(false), "");
    // "abc" is a changed text but no number, so it is not written. The text with a line break
    // would add a second command line and is refused even when forced. Each refusal adds one
    // error.
    m.SetText("abc");
    EXPECT_EQ(m.GetWriteCmd(false), "");
    m.SetText("1\r\n4711;1;evil");
    EXPECT_EQ(m.GetWriteCmd(true), "");
    EXPECT_EQ(host.Errors.size(), 2u);
    // With a value list the chosen entry is what is sent, so "Ein" goes out although it is no
    // number.
    m.SetValLst("Aus;Ein");
    m.SetIndLst(1);
    EXPECT_EQ(m.GetWriteCmd(true), "4711;1;W=Ein");
}

TEST(ParaMaskEdit, FillCharacterCaseRuleAndIniFilter)
{
    TMviParaFakeHost host;
    TMviMaskEditModel m;
    m.Handle = 4711;
    TMviMaskEditStyle st;
    st.CMD = ParaCmd("Id", "R", "W=");
    st.Sect = "S";
    // The fill character takes the place of blanks inside the text when it is written. The outer
    // blanks are trimmed first, so " 12 34 " goes out as "12_34", not "_12_34_".
    st.Literal = u'_';
    st.Val = " 12 34 ";
    m.SetEditValues(st);
    host.Add(m);
    EXPECT_EQ(m.Text(), "12 34");
    EXPECT_EQ(m.GetWriteCmd(false), "4711;1;W=12_34\r\n4711;0;R");
    EXPECT_TRUE(m.SetValueByHdl("12_34", 4711));
    // Shown text and answer are compared in their written form: "12 34" becomes "12_34", equals
    // the last answer and is not sent again.
    m.SetText("12 34");
    EXPECT_EQ(m.GetWriteCmd(false), "");
    // Letter case: no change colour, but written.
    TMviMaskEditModel c;
    c.Handle = 2;
    st.Literal = 0;
    st.Val = "abc";
    c.SetEditValues(st);
    c.SetValueByHdl("abc", 2);
    c.SetText("ABC");
    EXPECT_FALSE(c.Changed());
    EXPECT_EQ(c.GetWriteCmd(false), "2;1;W=ABC\r\n2;0;R");
    // SetDefault on a text with a trailing blank: the trimmed write value differs.
    c.SetValueByHdl("abc", 2);
    c.SetText("abc ");
    c.SetDefault();
    EXPECT_EQ(c.GetWriteCmd(false), "2;1;W=abc\r\n2;0;R");
    // The filter on INI texts drops the tab and the two-byte "ä" but keeps "µ", so the letters a,
    // b and c close up.
    host.Ini.WriteString("S", "Id", "a\tb\xc3\xa4" "c\xc2\xb5");
    c.ReadFromIni(host.Ini);
    EXPECT_EQ(c.Text(), "abc\xc2\xb5");
    c.SetText("x\ny");
    EXPECT_EQ(c.GetWriteCmd(true), "");
}

namespace {

TMviIntEditStyle IntStyle(int32_t min, int32_t max, int32_t val = 0)
{
    TMviIntEditStyle st;
    st.Min = min;
    st.Max = max;
    st.Val = val;
    st.Sect = "S";
    st.CMD = ParaCmd("K", "R", "W=");
    return st;
}

} // namespace

// Out-of-range numbers are clamped without an error: 25 becomes 10 and -7 becomes -5. Text without
// a number falls to the lower limit and is reported. "4;9" counts up to the semicolon only. The
// up-down position has a range of its own, 0 to 65535, so 70000 is shown whole while the position
// stops at 65535, and -5 gives position 0.
TEST(ParaIntEdit, AnswersAreClampedAndTheUpDownStaysBelow65536)
{
    const struct {
        int32_t min, max;
        const char* answer;
        const char* text;
        int32_t position;
        size_t errors;
    } cases[] = {
        {1, 10, "25", "10", 10, 0},      {1, 10, "x", "1", 1, 1},          {1, 10, "4;9", "4", 4, 0},
        {0, 100000, "70000", "70000", 65535, 0}, {-5, 5, "-7", "-5", 0, 0},
    };
    for (const auto& c : cases) {
        TMviParaFakeHost host;
        TMviIntEditModel m;
        m.Handle = 3;
        m.SetIntEditValues(IntStyle(c.min, c.max));
        host.Add(m);
        EXPECT_TRUE(m.SetValueByHdl(c.answer, 3));
        EXPECT_EQ(m.Text(), c.text) << c.answer;
        EXPECT_EQ(m.UpDown().Position, c.position) << c.answer;
        EXPECT_EQ(host.Errors.size(), c.errors);
    }
    TMviIntEditModel m;
    m.SetIntEditValues(IntStyle(0, 100000));
    EXPECT_EQ(m.UpDown().Max, 65535);
    // The flag starts as true so that the refused step is seen to clear it; the allowed step then
    // has to set it again.
    bool colour = true;
    EXPECT_FALSE(m.UpDownChanging(65536, colour));
    EXPECT_FALSE(colour);
    EXPECT_TRUE(m.UpDownChanging(65535, colour));
    EXPECT_TRUE(colour);
}

TEST(ParaIntEdit, WritesTheShownValueAndHints)
{
    TMviIntEditModel m;
    m.Handle = 8;
    TMviIntEditStyle st = IntStyle(0, 9, 3);
    st.CMD.Ident = "K";
    m.SetIntEditValues(st);
    EXPECT_EQ(m.GetWriteCmd(false), "8;1;W=3\r\n8;0;R");
    m.SetValueByHdl("3", 8);
    // Each answer becomes the new reference. Typing 4 again after 6 therefore counts as unchanged,
    // although the value first set was 3.
    m.SetValueByHdl("4", 8);
    EXPECT_EQ(m.GetWriteCmd(false), "");
    m.SetText("6");
    EXPECT_TRUE(m.Changed());
    m.SetText("4");
    EXPECT_FALSE(m.Changed());
    // The position is still 4 from the text before, so 4 is written, while the print line shows
    // the raw "zz".
    m.SetText("zz");  // counts as the up-down position
    EXPECT_EQ(m.GetWriteCmd(true), "8;1;W=4");
    m.SetDevelop(true);
    EXPECT_EQ(m.GeneHint(), "TMviIntEdit;S;K;R;0-9");
    EXPECT_EQ(m.PrintStr(), "K                    = zz");
}

TEST(ParaTransEdit, VoltageLinesAndAnswers)
{
    TMviTransVoltageModel m;
    m.Handle = 4711;
    TMviIntEditStyle st = IntStyle(0, 1000);
    st.CMD.RC = "R";
    m.SetIntEditValues(st);
    // The answer is accepted, but without a secondary value it cannot be converted, so the
    // position stays at 0.
    EXPECT_TRUE(m.SetValueByHdl("200", 4711));
    EXPECT_EQ(m.UpDown().Position, 0);  // secondary value never set
    m.SetSectVoltFac(100);
    EXPECT_TRUE(m.SetValueByHdl("200", 4711));
    EXPECT_EQ(m.UpDown().Position, 50);
    EXPECT_EQ(m.Text(), "50");
    EXPECT_EQ(m.GetWriteCmd(false), "");
    // The two lines together carry the ratio the device answered: 20000 / 100 = 200. Typing 50
    // into a fresh model below gives the same pair, which checks the conversion in both
    // directions.
    EXPECT_EQ(m.GetWriteCmd(true), "4711;1;mvisec 1..4=100\r\n4711;1;mvipri 1..4=20000");
    TMviTransVoltageModel n;
    n.Handle = 4711;
    n.SetIntEditValues(st);
    n.SetSectVoltFac(100);
    n.SetText("50");
    EXPECT_EQ(n.GetWriteCmd(false), "4711;1;mvisec 1..4=100\r\n4711;1;mvipri 1..4=20000\r\n4711;0;R");
    // Values are rounded to four decimals: 0.123456 becomes 0.1235 and 2.00005 goes up to 2.0001.
    EXPECT_EQ(TransValueText(0.123456), "0.1235");
    EXPECT_EQ(TransValueText(2.00005), "2.0001");
}

TEST(ParaTransEdit, CurrentKindAndReadBack)
{
    TMviParaFakeHost host;
    TMviTransCurrentModel m;
    m.Handle = 12;
    TMviIntEditStyle st = IntStyle(0, 1000);
    st.CMD.RC = "mviratio,5";
    m.SetIntEditValues(st);
    host.Add(m);
    m.SetSectCurrFac(5, 1);
    // The first line of the answer is the ratio, the second the kind. Kind 2 selects index 1, the
    // coil, and an answer without a second line selects index 0, the clamp. With a secondary value
    // of 1 the ratio 50 shows as 0, with 1000 as 50.
    EXPECT_TRUE(m.SetValueByHdl("50\r\n2", 12));
    EXPECT_EQ(m.ModeIndex(), 1);
    EXPECT_EQ(m.MobileTrans(), trCoil);
    EXPECT_EQ(m.Text(), "0");
    m.SetSectCurrFac(5, 1000);
    EXPECT_TRUE(m.SetValueByHdl("50\r\n2", 12));
    EXPECT_EQ(m.Text(), "50");
    EXPECT_TRUE(m.SetValueByHdl("50", 12));
    EXPECT_EQ(m.ModeIndex(), 0);
    EXPECT_EQ(m.MobileTrans(), trClamp);
    // Setting the style a second time must not add the kinds again; the list keeps its four
    // entries.
    m.SetIntEditValues(st);
    EXPECT_EQ(m.ModeItems().size(), 4u);
    // A write does not make itself the reference: the kind list stays changed until read back.
    m.SetModeIndex(1);
    m.SetText("3");
    // The kind line ends with a line break of its own, so an empty line stands between it and the
    // read-back. Index 1 is sent as kind 2, and 3000 / 1000 gives the ratio 3.
    EXPECT_EQ(m.GetWriteCmd(false),
              "12;1;mvisec 5..8=1000\r\n12;1;mvipri 5..8=3000\r\n12;1;mviratio=2\r\n\r\n12;0;mviratio,5");
    EXPECT_TRUE(m.ModeChanged());
    EXPECT_EQ(m.GetWriteCmd(true), "12;1;mvisec 5..8=1000\r\n12;1;mvipri 5..8=3000\r\n12;1;mviratio=2\r\n");
    EXPECT_TRUE(m.SetValueByHdl("3\r\n2", 12));
    EXPECT_FALSE(m.ModeChanged());
    EXPECT_FALSE(m.Changed());
    EXPECT_EQ(m.Style().Val, 3);
    EXPECT_TRUE(host.Errors.empty());
}

TEST(ParaFakeHost, ReadsAllAndWritesOnlyWhatChanged)
{
    TMviParaFakeHost host;
    host.Register("mvicheck", "mvicheck=", "1");
    host.Register("mvimode", "mvimode=", "1:ein");
    host.Register("R", "W=", "5");
    TMviCheckModel chk;
    chk.Handle = 1;
    TMviCheckStyle cs;
    cs.CMD = ParaCmd("C", "mvicheck", "mvicheck=");
    chk.SetCheckValues(cs);
    TMviComboModel cmb;
    cmb.Handle = 2;
    cmb.SetComboValues(ComboStyle(2, "0:aus;1:ein"));
    TMviIntEditModel ie;
    ie.Handle = 3;
    ie.SetIntEditValues(IntStyle(0, 10));
    // The list needs its base pointer type spelled out, since the three models are of different
    // classes.
    for (TMviParaModel* m : std::initializer_list<TMviParaModel*>{&chk, &cmb, &ie}) host.Add(*m);
    host.ReadAll();
    EXPECT_TRUE(chk.Checked());
    EXPECT_EQ(cmb.ItemIndex(), 1);
    EXPECT_EQ(ie.Text(), "5");
    // ReadAll has filled the line log, so it is emptied to leave only what the write adds.
    host.Lines.clear();
    host.WriteAll(false);
    EXPECT_TRUE(host.Lines.empty());
    ie.SetText("6");
    host.WriteAll(false);
    // Only the changed edit sends anything: its write line, then the read-back under sub-index 0,
    // whose answer clears the change.
    ASSERT_EQ(host.Lines.size(), 2u);
    EXPECT_EQ(host.Lines[0].Cmd, "W=6");
    EXPECT_EQ(host.Lines[1].Sub, 0u);
    EXPECT_EQ(host.Param("R"), "6");
    EXPECT_FALSE(ie.Changed());
    host.Lines.clear();
    host.WriteAll(true);
    // A forced write sends one line for each of the three models and no read-backs.
    EXPECT_EQ(host.Lines.size(), 3u);
}
