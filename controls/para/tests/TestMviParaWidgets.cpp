// The parameter controls as widgets, offscreen: placing of labels and up-down controls, the
// change colours, user edits reaching the models, and the masked input dialog.
#include "MaskInputBox.h"
#include "MviCheck.h"
#include "MviCombo.h"
#include "MviFSpinEdit.h"
#include "MviIntEdit.h"
#include "MviMaskEdit.h"
#include "MviParaWidgets.h"
#include "support/MviParaFakeHost.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace mv;

namespace {

TCMDRec WidgetCmd(std::string cap, std::string ident)
{
    TCMDRec c;
    c.CapHin.Cap = std::move(cap);
    c.CapHin.Hin = "Hinweis";
    c.Ident = std::move(ident);
    // The commands are built from c.Ident because the parameter has been moved from by now. "Mode"
    // gives "mviMode" for reading and "mviMode=" for writing.
    c.RC = "mvi" + c.Ident;
    c.WC = "mvi" + c.Ident + "=";
    return c;
}

// Labels carry the change colour in the WindowText role; the edits and the lists in these tests
// are checked through the Text role instead.
QColor ParaTextColour(const QWidget& w) { return w.palette().color(QPalette::WindowText); }

} // namespace

TEST(ParaWidgets, PanelOfEveryControl)
{
    // Qt needs its application object before the first widget is built, so this call comes first.
    mv::test::TestApp();
    mv::test::TMviParaFakeHost host;
    // The controls created below have the panel or one of its boxes as parent and are deleted with
    // it. The host is declared earlier and so outlives them.
    QWidget panel;
    panel.resize(640, 330);
    panel.setAutoFillBackground(true);

    auto* chk = new TMviCheck(&panel);
    TMviCheckStyle cs;
    cs.Po = {10, 10, 200, 30};
    cs.CMD = WidgetCmd("Aufzeichnung aktiv", "RecOn");
    cs.Val = true;
    chk->SetCheckValues(cs);
    EXPECT_TRUE(chk->isChecked());
    EXPECT_EQ(chk->toolTip(), "Hinweis");
    chk->SetDevelop(true);
    EXPECT_EQ(chk->toolTip(), "TMviCheck;DEFAULT;RecOn");

    auto* box = new QGroupBox(QStringLiteral("Modus"), &panel);
    box->setGeometry(220, 5, 200, 120);
    auto* cmb = new TMviCombo(box);
    TMviComboStyle st;
    st.Po = {10, 40, 180, 64};
    st.CMD = WidgetCmd("Betriebsart", "Mode");
    st.SelTyp = 2;
    st.TxtItm = "0:aus;1:ein;2:auto";
    st.Val = 1;
    st.LstCmd = "mvimodelist";
    cmb->SetComboValues(st);
    // Sharing the group box is what makes this combo box a neighbour of the first one; its own
    // item list is empty, so the four entries found later must come from there.
    auto* cmb2 = new TMviCombo(box);
    st.Po = {10, 90, 180, 114};
    st.CMD = WidgetCmd("", "Mode2");
    st.TxtItm = "";
    cmb2->SetComboValues(st);
    EXPECT_EQ(cmb->currentText(), "1:ein");
    ASSERT_EQ(cmb->Label()->parentWidget(), box);
    // QRect::bottom() is the last row inside the label, so one more is the first row below it,
    // where the combo box starts.
    EXPECT_EQ(cmb->Label()->geometry().bottom() + 1, cmb->y());  // above the combo box
    // A list answer fills the other combo box of the group box once.
    EXPECT_TRUE(cmb->SetValueByHdl("0:aus;1:ein;2:auto;3:test", cmb->Model().Handle, 1));
    EXPECT_EQ(cmb2->count(), 4);
    EXPECT_EQ(cmb->currentIndex(), -1);
    // The new list has dropped the selection, so a value answer under sub-index 0 is needed to set
    // it again.
    cmb->SetValueByHdl("1:x", cmb->Model().Handle, 0);
    EXPECT_EQ(cmb->currentIndex(), 1);
    EXPECT_EQ(ParaTextColour(*cmb->Label()), ToQColor(FGlobal.GetColorChange(false)));
    // Setting the index and closing the popup stand in for a user's pick. Item "3:test" is then
    // written by the number before its colon, 3.
    cmb->setCurrentIndex(3);
    cmb->hidePopup();
    EXPECT_EQ(ParaTextColour(*cmb->Label()), ToQColor(FGlobal.GetColorChange(true)));
    EXPECT_EQ(cmb->GetWriteCmd(true), std::to_string(cmb->Model().Handle) + ";1;mviMode=3");

    auto* lst = new TMviChkLstBox(&panel);
    TMviComboStyle ls;
    ls.Po = {10, 40, 200, 140};
    ls.CMD = WidgetCmd("Phasen", "Phases");
    ls.TxtItm = "L1;L2;L3";
    ls.Val = 5;
    lst->SetComboValues(ls);
    ASSERT_EQ(lst->count(), 4);
    EXPECT_EQ(lst->item(1)->checkState(), Qt::Checked);
    // Row 0 is the caption, so the value 5 ticks L1 and L3, and ticking row 2 adds L2 to make 7.
    lst->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(lst->GetPattern(), 7u);
    EXPECT_EQ(lst->palette().color(QPalette::Text), ToQColor(FGlobal.GetColorChange(true)));

    auto* fed = new TMviFSpinEdit(&panel);
    TMviFloatEditStyle fs;
    fs.Po = {110, 160, 190, 182};
    fs.Min = 0;
    fs.Max = 100;
    fs.LPos = lpLeft;
    fs.CapHin.Cap = "Grenze";
    fs.Ident = "Limit";
    fs.Val = "42.5";
    fed->SetFloatEditValues(fs);
    EXPECT_EQ(fed->text(), "42.5");
    // The panel is not shown yet, so isVisible() would be false for every child; isVisibleTo()
    // asks whether the control would appear along with the panel.
    EXPECT_TRUE(fed->UpDownCtl()->isVisibleTo(&panel));
    // The label ends six pixels before the edit field; the 1 is needed because QRect::right() is
    // the last column inside.
    EXPECT_EQ(fed->Label()->geometry().right() + 1 + 6, fed->x());
    QTest::keyClicks(fed, "7");
    EXPECT_EQ(fed->Model().Text(), "42.57");
    EXPECT_EQ(fed->palette().color(QPalette::Text), ToQColor(FGlobal.GetColorChange(true)));

    auto* med = new TMviMaskEdit(&panel);
    TMviMaskEditStyle ms;
    ms.Po = {110, 200, 205, 222};
    ms.LPos = lpLeft;
    ms.Mask = "!99.99.0000;1;_";
    ms.CMD = WidgetCmd("Datum", "Date");
    ms.Val = "24.12.2023";
    med->SetEditValues(ms);
    EXPECT_EQ(med->Model().Text(), "24.12.2023");
    med->setFocus();
    // The mask overwrites in place, so typing "25" at the start replaces the day and leaves the
    // rest of the date alone.
    med->setCursorPosition(0);
    QTest::keyClicks(med, "25");
    EXPECT_EQ(med->Model().Text(), "25.12.2023");
    EXPECT_EQ(med->GetWriteCmd(true), std::to_string(med->Model().Handle) + ";1;mviDate=25.12.2023");
    EXPECT_EQ(ParaTextColour(*med->Label()), ToQColor(FGlobal.GetColorChange(true)));

    auto* ied = new TMviIntEdit(&panel);
    TMviIntEditStyle is;
    is.Po = {110, 240, 170, 262};
    is.LPos = lpLeft;
    is.Min = 0;
    is.Max = 100000;
    // One step below the up-down's end: the first step reaches 65535, the next is refused and
    // leaves the text as it was, although the field's own limit is 100000.
    is.Val = 65534;
    is.CMD = WidgetCmd("Zähler", "Count");
    ied->SetIntEditValues(is);
    EXPECT_EQ(ied->text(), "65534");
    EXPECT_TRUE(ied->UpDownCtl()->Step(+1));
    EXPECT_EQ(ied->text(), "65535");
    EXPECT_FALSE(ied->UpDownCtl()->Step(+1));
    EXPECT_EQ(ied->text(), "65535");
    // The device may still exceed the up-down's range. Its answer is shown whole and in the
    // unchanged colour; only the key press after it counts as a change.
    ied->SetValueByHdl("70000", ied->Model().Handle);
    EXPECT_EQ(ied->text(), "70000");
    EXPECT_EQ(ied->palette().color(QPalette::Text), ToQColor(FGlobal.GetColorChange(false)));
    QTest::keyClick(ied, Qt::Key_Backspace);
    EXPECT_EQ(ied->palette().color(QPalette::Text), ToQColor(FGlobal.GetColorChange(true)));

    auto* tbox = new QGroupBox(QStringLiteral("Wandler"), &panel);
    tbox->setGeometry(220, 150, 410, 120);
    auto* cur = new TMviTransCurrent(tbox);
    TMviIntEditStyle ts;
    ts.Po = {10, 50, 80, 72};
    ts.Min = 0;
    ts.Max = 1000;
    ts.CMD = WidgetCmd("Stromwandler", "mviratio,5");
    // WidgetCmd has put "mvi" in front of the identifier, which would give "mvimviratio,5", so the
    // read command is set again by hand.
    ts.CMD.RC = "mviratio,5";
    cur->SetIntEditValues(ts);
    // The secondary value has to be known before the answer arrives, because the ratio is
    // converted with it; the 2 on the second line picks the second kind.
    cur->SetSectCurrFac(5, 1000);
    cur->SetValueByHdl("50\r\n2", cur->Model().Handle);
    EXPECT_EQ(cur->text(), "50");
    EXPECT_EQ(cur->ComboMode()->currentText(), "Rokowski-Spulen");
    EXPECT_EQ(cur->LabMode()->text(), "Auswahl:");
    // The list of kinds leaves room for the up-down control by starting two of its widths to the
    // right of the edit.
    EXPECT_EQ(cur->ComboMode()->x(), cur->x() + cur->width() + 2 * cur->UpDownCtl()->width());
    cur->ComboMode()->setCurrentIndex(0);
    EXPECT_EQ(cur->ComboMode()->palette().color(QPalette::Text), ToQColor(FGlobal.GetColorChange(true)));

    panel.show();
    EXPECT_TRUE(mv::test::SaveScreenshot(panel, "para_controls_panel"));
}

// The maximum length holds for typing only: a value set by the program or answered by the device
// is shown whole, as it is written whole; a longer text can still be shortened.
TEST(ParaWidgets, FloatSpinMaxLengthLimitsTypingNotTheValue)
{
    mv::test::TestApp();
    mv::test::TMviParaFakeHost host;
    QWidget panel;
    panel.resize(300, 80);
    auto* fed = new TMviFSpinEdit(&panel);
    host.Add(fed->Model());
    fed->Model().Handle = 12;
    TMviFloatEditStyle fs;
    fs.Po = {10, 10, 90, 32};
    // The limit is three characters while the value set below has four, so the field starts out
    // over its length.
    fs.Len = 3;
    fs.Ident = "Size";
    fs.RC = "R";
    fs.WC = "W=";
    fs.Val = "1000";
    fed->SetFloatEditValues(fs);
    panel.show();
    EXPECT_EQ(fed->text().toStdString(), "1000");
    EXPECT_EQ(fed->Model().GetWriteCmd(true), "12;1;W=1000");
    EXPECT_TRUE(fed->Model().SetValueByHdl("12345", 12));
    EXPECT_EQ(fed->text().toStdString(), "12345");
    fed->setFocus();
    // The cursor goes to the end without a selection; a selected text would be replaced by the
    // next key instead of tried for growth.
    fed->end(false);
    QTest::keyClicks(fed, "6");
    EXPECT_EQ(fed->text().toStdString(), "12345") << "typing does not grow a text past the length";
    QTest::keyClick(fed, Qt::Key_Backspace);
    EXPECT_EQ(fed->text().toStdString(), "1234");
    fed->selectAll();
    // Typing over the selection starts from an empty text, so three characters fit and the last
    // digit, 6, is dropped.
    QTest::keyClicks(fed, "9876");
    EXPECT_EQ(fed->text().toStdString(), "987");
    EXPECT_EQ(fed->Model().Text(), "987");
    // No limits were set in the style, so both appear as 0.
    EXPECT_EQ(fed->toolTip().toStdString(), "R 0-0") << "a styled field keeps its hint";
}

// A step of the up-down over a typed text that names no position puts the held one back as
// Return does, said beside the field, instead of writing the stepped number over it unsaid; a
// text that names one is stepped from.
TEST(ParaFSpinEdit, AStepOverATextWithoutPositionIsRefusedAsReturnRefusesIt)
{
    mv::test::TestApp();
    mv::test::TMviParaFakeHost host;
    QWidget panel;
    panel.resize(300, 120);
    auto* fed = new TMviFSpinEdit(&panel);
    host.Add(fed->Model());
    // The range is 0 to 5000 with a step of 10, which is why 300 steps to 310 further down.
    fed->SetLimits(0, 5000, 10, 0);
    panel.show();
    fed->setFocus();
    fed->selectAll();
    QTest::keyClicks(fed, "250");
    // Return takes the typed 250 over as the held position, the value each refused step has to
    // come back to.
    QTest::keyClick(fed, Qt::Key_Return);
    ASSERT_EQ(fed->text().toStdString(), "250");
    // Each text fails in its own way: no number, no whole number, above the upper limit, below the
    // lower one.
    for (const char* typed : {"abc", "2,5", "9999", "-10"}) {
        SCOPED_TRACE(typed);
        fed->selectAll();
        QTest::keyClicks(fed, typed);
        EXPECT_FALSE(fed->UpDownCtl()->Step(+1));
        EXPECT_EQ(fed->text().toStdString(), "250");
        EXPECT_EQ(fed->ValInt(), 250);
        ASSERT_TRUE(fed->RefusalLabel());
        EXPECT_TRUE(fed->RefusalLabel()->isVisible());
        // Only the part of the message that names the kept value is compared; the full text is
        // printed on failure.
        EXPECT_NE(fed->RefusalLabel()->text().toStdString().find("Es bleibt 250."), std::string::npos)
            << fed->RefusalLabel()->text().toStdString();
    }
    // Here no Return follows: the step reads the typed 300 itself and goes on from it, not from
    // the held 250.
    fed->selectAll();
    QTest::keyClicks(fed, "300");
    EXPECT_TRUE(fed->UpDownCtl()->Step(+1));
    EXPECT_EQ(fed->text().toStdString(), "310");
    EXPECT_TRUE(fed->UpDownCtl()->Step(-1));
    EXPECT_EQ(fed->text().toStdString(), "300");
}

TEST(ParaInputBox, KeysOfTheCharacterSetAndTheLastFieldDecides)
{
    mv::test::TestApp();
    // Prompts and start values belong together by position. The control character in front of
    // "Passwort" makes that field a hidden one.
    auto form = CreateMaskedInputForm("Neuer Eintrag", {"Nummer", "\x01Passwort", "Wert"}, {"", "geheim", ""},
                                      CDefZiffSet, 5, "", nullptr);
    const std::vector<TCustomMaskEdit*> edits = form->Edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[1]->echoMode(), QLineEdit::Password);
    form->show();
    edits[2]->setFocus();
    // The character set lets digits through and drops the "a". Backspace is no digit either, yet
    // it has to keep working, which the next key checks.
    QTest::keyClicks(edits[2], "1a2");
    EXPECT_EQ(edits[2]->text(), "12");
    QTest::keyClick(edits[2], Qt::Key_Backspace);
    EXPECT_EQ(edits[2]->text(), "1");
    EXPECT_TRUE(mv::test::SaveScreenshot(*form, "para_masked_input"));
    // Only the last field decides: the empty first one does not block OK.
    form->findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST(ParaInputBox, MaskMustBeFilledBeforeOk)
{
    mv::test::TestApp();

    // A prompt of one control character alone is no hidden field (no form here: laying out a
    // glyph-less character leaves the font library's fallback cache behind).
    EXPECT_FALSE(MaskedPromptHidden("\x01"));
    // The control character hides a field only when it comes first and a caption follows it.
    EXPECT_TRUE(MaskedPromptHidden("\x01P"));
    EXPECT_FALSE(MaskedPromptHidden("P\x01"));

    auto masked = CreateMaskedInputForm("Zeit", {"Uhrzeit"}, {""}, CDefZiffSet, 5, "00:00;1;_", nullptr);
    ASSERT_EQ(masked->Edits().size(), 1u);
    masked->show();
    // Two of the four digits are filled, so the first click on OK must leave the dialog open; the
    // next keys carry on behind them.
    QTest::keyClicks(masked->Edits()[0], "12");
    masked->findChild<QPushButton*>("btnOK")->click();
    EXPECT_TRUE(masked->isVisible());  // the mask wants four digits
    QTest::keyClicks(masked->Edits()[0], "34");
    masked->findChild<QPushButton*>("btnOK")->click();
    EXPECT_FALSE(masked->isVisible());
    EXPECT_EQ(masked->result(), QDialog::Accepted);
}

TEST(ParaInputBox, ArgumentsAreCheckedAndAHookAnswers)
{

    // The empty value list does not match two prompts, which throws. With no prompts the counts do
    // match, 0 and 0, and the call throws all the same.
    std::vector<std::string> none;
    EXPECT_THROW(MaskedInputBox("x", {"a", "b"}, none, CDefZiffSet, 5, "", nullptr), EInvalidOperation);
    EXPECT_THROW(MaskedInputBox("x", {}, none, CDefZiffSet, 5, "", nullptr), EInvalidOperation);

    mv::test::TMviParaFakeHost host;
    // One answer is queued for two calls. The first returns it with its blanks trimmed; the second
    // finds none, returns false and must leave the value at "17". Both are counted as dialog
    // calls.
    host.DialogAnswers.push_back({true, {"  17 "}});
    std::string v;
    EXPECT_TRUE(MaskedInputBox("x", "Nummer", v, CDefZiffSet, 5, ""));
    EXPECT_EQ(v, "17");
    EXPECT_FALSE(MaskedInputBox("x", "Nummer", v, CDefZiffSet, 5, ""));
    EXPECT_EQ(v, "17");
    EXPECT_EQ(host.DialogCalls, 2);
}
