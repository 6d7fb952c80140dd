// The parameter group boxes as widgets, offscreen: each box drawn after its style, button
// presses reaching the host, changed values coloured, Offline boxes with disabled buttons.
#include "MviGrpBoxWidgets.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace mv;

namespace {

TCMDRec GrpWidgetCmd(const char* cap)
{
    TCMDRec c;
    c.CapHin.Cap = cap;
    c.CapHin.Hin = "Hinweis";
    c.Ident = "KEY";
    c.RC = "R";
    c.WC = "W ";
    return c;
}

} // namespace

TEST(ParaGrpBoxWidgets, BoxesShowTheirValuesAndSendOnTheirButtons)
{
    mv::test::TestApp();
    if (FGlobal.StyleBackCol == 0 && FGlobal.StylePenCol == 0) FGlobal.Create();
    // Shared by all hooked boxes and never cleared, so counts add up over the whole test and
    // back() is the latest request. Being declared before the boxes, it outlives them.
    std::vector<std::string> sent;
    auto hook = [&](TMvGrpBox& b) {
        b.Box().OnReqData = [&](TSender, TStatKenn, const std::string& t, uint64_t) { sent.push_back(t); };
    };

    TMvGrpKRing kring;
    hook(kring);
    TMviGrpKRingStyle ks;
    ks.Cmd = GrpWidgetCmd("K-RING");
    kring.SetGrpKRingValues(ks);
    // The answer must carry the box's own handle. It becomes the reference that the choice below
    // is compared with.
    kring.Box().SetValueByHdl("2W+/62K5", kring.Box().Handle);
    kring.Model().BaudIdx = 1;  // the user's choice differs from the device's
    // The model was changed directly, past the combo boxes, so the widgets have to be brought up
    // to it.
    kring.Sync();
    kring.resize(220, 260);
    kring.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kring));
    EXPECT_EQ(kring.title(), QStringLiteral("K-RING"));
    // Relies on the baud rate label being the first label found among the children.
    auto* baudLab = kring.findChildren<QLabel*>().front();
    EXPECT_EQ(baudLab->palette().color(QPalette::WindowText), ToQColor(FGlobal.GetColorChange(true)));
    QTest::mouseClick(kring.Buttons()[0], Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    // The handle in front is not fixed here, so the search starts at the ";". Baud index 1 goes
    // out as 125k in place of the answered 62K5.
    EXPECT_NE(sent[0].find(";0;W 2W+/125k\r\n"), std::string::npos);
    EXPECT_TRUE(mv::test::SaveScreenshot(kring, "para_grpbox_kring"));

    TMvGrpComPort com;
    // Must be set before the values, since that call fixes the state of the buttons; a later
    // change would not alter it.
    com.Box().Offline = true;
    TMviComPortStyle cs;
    cs.Cmd = GrpWidgetCmd("COM 2");
    // Four list positions: port, baud rate, parity and handshake. The second is 1, which the
    // second combo box shows as 19200.
    cs.Val = "1;1;0;1";
    com.SetGrpComPortValues(cs);
    EXPECT_FALSE(com.Buttons()[0]->isEnabled());
    com.resize(220, 280);
    com.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&com));
    EXPECT_EQ(com.findChildren<QComboBox*>()[1]->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(mv::test::SaveScreenshot(com, "para_grpbox_comport"));

    TMvCallback cb;
    hook(cb);
    cb.SetGrpComPortValues(cs);
    cb.Model().SetAllStats("A1:;B2:");
    cb.resize(260, 420);
    cb.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cb));
    QTest::mouseClick(cb.Buttons()[0], Qt::LeftButton);
    // One text is left over from the K-RING box, and this press adds nine.
    EXPECT_EQ(sent.size(), 10u);  // seven programs, H21 and the handler with start and read
    EXPECT_TRUE(mv::test::SaveScreenshot(cb, "para_grpbox_callback"));

    TMvSoWiSetup dst;
    hook(dst);
    TMviPickerStyle ps;
    ps.Cmd = GrpWidgetCmd("Sommerzeit");
    dst.SetGrpPickerValues(ps);
    dst.resize(460, 220);
    dst.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dst));
    QTest::mouseClick(dst.Buttons()[0], Qt::LeftButton);
    // Only the beginning is compared: the year follows, and this test sets none.
    EXPECT_NE(sent.back().find(";0;mviDSTT# 2 "), std::string::npos);
    EXPECT_TRUE(mv::test::SaveScreenshot(dst, "para_grpbox_dst"));

    TMvGrpDTPick clock;
    hook(clock);
    ps.Cmd = GrpWidgetCmd("Uhr");
    clock.SetGrpPickerValues(ps);
    // A fixed answer fills the pickers, so the text sent by the button below does not depend on
    // the PC's clock.
    clock.Box().SetValueByHdl("24.12.23 18:30:00", clock.Box().Handle);
    clock.resize(520, 70);
    clock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clock));
    QTest::mouseClick(clock.Buttons()[1], Qt::LeftButton);
    EXPECT_NE(sent.back().find(";0;date~//=24.12.23 18:30:00,date~//"), std::string::npos);
    EXPECT_TRUE(mv::test::SaveScreenshot(clock, "para_grpbox_clock"));

    TMvGrpMskBut id;
    hook(id);
    TMviMskButStyle ms;
    ms.Typ = trKenn;
    ms.BtnCap = "Senden";
    ms.Cmd = GrpWidgetCmd("Stations-ID");
    id.SetGrpMskButValues(ms);
    id.resize(260, 80);
    id.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&id));
    auto* edit = id.findChild<QLineEdit*>();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("B"));
    // Sent as a hand-made event that carries the character as text. sendEvent delivers it at once,
    // so the next line can already check that the field did not take it.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ä"));
    QApplication::sendEvent(edit, &umlaut);
    EXPECT_EQ(id.Model().Text, "B");
    QTest::mouseClick(id.Buttons()[0], Qt::LeftButton);
    // The letter B stands for station 11, and the box has moved to that address.
    EXPECT_EQ(id.Model().StatKenn, 11);
    EXPECT_TRUE(mv::test::SaveScreenshot(id, "para_grpbox_station_id"));
}
