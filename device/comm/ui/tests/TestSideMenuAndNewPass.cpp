// The side menu and the password renewal dialog, driven offscreen, with screenshots.
#include "SSHPassExp.h"
#include "SammlerMenu.h"

#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace mv;
using namespace mv::test;

namespace {

struct SideMenu : ::testing::Test {
    QApplication& app = TestApp();
    QWidget main;
    QWidget* bar = nullptr;
    TZelPopupMenu* menu = nullptr;
    QList<QAction*> actions;

    void SetUp() override
    {
        // Away from the offscreen pointer at 0,0: a window under it makes a pointing device that
        // Qt 6.4 cannot free at exit.
        main.setGeometry(300, 300, 640, 360);
        QPalette pal = main.palette();
        pal.setColor(QPalette::Window, Qt::white);
        main.setPalette(pal);
        main.setAutoFillBackground(true);
        bar = new QWidget(&main);
        bar->setObjectName("menuBar");
        QPalette barPal = bar->palette();
        barPal.setColor(QPalette::Window, QColor(0x2F, 0x4F, 0x6F));
        bar->setPalette(barPal);
        bar->setAutoFillBackground(true);
        bar->setGeometry(0, 0, 640, 40);
        menu = new TZelPopupMenu(bar);
        menu->setText("Daten");
        menu->move(0, 5);
        for (const char* name : {"Aufzeichnungen", "Ereignisse", "Parameter"}) {
            auto* a = new QAction(name, &main);
            a->setObjectName(QString("act") + name);
            actions.append(a);
        }
        menu->PopUpSetParent(&main, bar, 40);
        main.show();
    }
    void TearDown() override { delete menu; }
    void WaitAnimations()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return menu->MoveAnimation()->state() == QAbstractAnimation::Stopped &&
                       menu->FadeAnimation()->state() == QAbstractAnimation::Stopped;
            },
            5000));
    }
};

} // namespace

TEST_F(SideMenu, OpensUnderTheBarWithOneButtonPerVisibleAction)
{
    for (int i = 0; i < actions.size(); ++i) EXPECT_EQ(menu->AddButton(actions[i]), i + 1);
    menu->PopUpResize();
    EXPECT_EQ(menu->Callout()->height(), 150);
    EXPECT_TRUE(menu->isVisible());

    int resizeCalls = 0;
    menu->SetMenutButtonResize([&](TSender) { ++resizeCalls; });
    menu->click();
    EXPECT_TRUE(menu->IsExpanded());
    EXPECT_EQ(resizeCalls, 1);
    EXPECT_TRUE(menu->Callout()->isVisible());
    // A button at x 0, 100 wide: the 250-wide panel starts at 0, not at -75.
    EXPECT_EQ(menu->Callout()->x(), 0);
    WaitAnimations();
    EXPECT_EQ(menu->Callout()->y(), 40);
    SaveScreenshot(main, "side-menu-open");

    int triggered = 0;
    QObject::connect(actions[1], &QAction::triggered, [&] { ++triggered; });
    menu->Buttons()[1]->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(menu->Buttons()[1]->text(), "Ereignisse");

    menu->click();
    EXPECT_FALSE(menu->IsExpanded());
    WaitAnimations();
    EXPECT_FALSE(menu->Callout()->isVisible());

    // Hidden and disabled actions follow; with none visible the menu button goes.
    actions[0]->setEnabled(false);
    EXPECT_FALSE(menu->Buttons()[0]->isEnabled());
    actions[2]->setVisible(false);
    menu->PopUpResize();
    EXPECT_EQ(menu->Callout()->height(), 110);
    for (QAction* a : actions) a->setVisible(false);
    menu->PopUpResize();
    EXPECT_FALSE(menu->isVisible());
}

// Fixed entries: every action keeps its place; one that does not apply is a greyed button, so the
// same place is the same entry whatever is selected. With none applying the menu is greyed in its place.
TEST_F(SideMenu, FixedEntriesKeepTheirPlacesAndGreyWhatDoesNotApply)
{
    for (QAction* a : actions) menu->AddButton(a);
    menu->SetFixedEntries(true);
    actions[0]->setVisible(false);
    menu->PopUpResize();
    EXPECT_EQ(menu->Callout()->height(), 150);
    EXPECT_TRUE(menu->isVisible());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(menu->Buttons()[i]->isHidden()) << i;
    EXPECT_FALSE(menu->Buttons()[0]->isEnabled());
    EXPECT_TRUE(menu->Buttons()[1]->isEnabled());
    menu->click();
    WaitAnimations();
    const int placeOfSecond = menu->Buttons()[1]->mapTo(menu->Callout(), QPoint()).y();
    SaveScreenshot(main, "side-menu-fixed");
    actions[0]->setVisible(true);
    actions[2]->setVisible(false);
    menu->PopUpResize();
    WaitAnimations();
    EXPECT_EQ(menu->Callout()->height(), 150);
    EXPECT_TRUE(menu->Buttons()[0]->isEnabled());
    EXPECT_FALSE(menu->Buttons()[2]->isEnabled());
    menu->click();
    WaitAnimations();
    EXPECT_EQ(menu->Buttons()[1]->mapTo(menu->Callout(), QPoint()).y(), placeOfSecond);
    // A greyed entry does not act.
    int triggered = 0;
    QObject::connect(actions[2], &QAction::triggered, [&] { ++triggered; });
    QTest::mouseClick(menu->Buttons()[2], Qt::LeftButton);
    EXPECT_EQ(triggered, 0);
    // With none applying the menu stays in its place, greyed, and does not open.
    for (QAction* a : actions) a->setVisible(false);
    menu->PopUpResize();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton);
    EXPECT_FALSE(menu->IsExpanded());
    actions[1]->setVisible(true);
    menu->PopUpResize();
    EXPECT_TRUE(menu->isEnabled());
}

TEST_F(SideMenu, PanelIsCentredUnderTheButtonAndTurnsAroundWithoutAJump)
{
    menu->AddButton(actions[0]);
    menu->PopUpResize();
    menu->move(200, 5);
    menu->click();
    EXPECT_EQ(menu->Callout()->x(), 200 + 50 - 125);
    WaitAnimations();
    menu->click();  // closing
    QTest::qWait(120);
    const int midway = menu->Callout()->y();
    ASSERT_EQ(menu->MoveAnimation()->state(), QAbstractAnimation::Running);
    menu->click();  // open again before the move ends
    EXPECT_TRUE(menu->IsExpanded());
    EXPECT_EQ(menu->Callout()->y(), midway);
    WaitAnimations();
    EXPECT_EQ(menu->Callout()->y(), 40);
    EXPECT_TRUE(menu->Callout()->isVisible());
}

TEST_F(SideMenu, EscOrAPressOutsideClosesItAndItStaysInsideTheWindowWithWholeCaptions)
{
    auto* longest = new QAction(QString::fromUtf8("Alle Rekorder dieser Klasse herunterladen"), &main);
    menu->AddButton(actions[0]);
    menu->AddButton(longest);
    menu->PopUpResize();
    for (QPushButton* b : menu->Buttons()) {
        menu->click();
        WaitAnimations();
        EXPECT_GE(b->contentsRect().width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
        menu->click();
        WaitAnimations();
    }

    // Esc closes; so does a press elsewhere in the window; a press on the panel does not.
    menu->click();
    ASSERT_TRUE(menu->IsExpanded());
    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_FALSE(menu->IsExpanded());
    WaitAnimations();
    menu->click();
    WaitAnimations();
    QTest::mousePress(menu->Callout(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(menu->Callout(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(menu->IsExpanded());
    QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_FALSE(menu->IsExpanded());
    WaitAnimations();
    EXPECT_FALSE(menu->Callout()->isVisible());

    // A button at the right edge: the panel ends at the window's edge, not past it.
    menu->move(main.width() - menu->width(), 5);
    menu->click();
    WaitAnimations();
    EXPECT_EQ(menu->Callout()->geometry().right(), main.width() - 1);
    SaveScreenshot(main, "side-menu-right-edge");
}

// Hiding the panel sends its buttons no Leave: the one under the mouse then must not open dark
// ("hover") the next time.
TEST_F(SideMenu, AButtonUnderTheMouseWhenEscClosesThePanelOpensWithoutHover)
{
    menu->AddButton(actions[0]);
    menu->AddButton(actions[1]);
    menu->PopUpResize();
    menu->click();
    WaitAnimations();
    QPushButton* b = menu->Buttons()[0];
    const QPointF inside(b->width() / 2.0, b->height() / 2.0);
    QEnterEvent enter(inside, b->mapTo(b->window(), inside), b->mapToGlobal(inside));
    QApplication::sendEvent(b, &enter);
    ASSERT_TRUE(b->underMouse());

    QTest::keyClick(&main, Qt::Key_Escape);
    WaitAnimations();
    ASSERT_FALSE(menu->Callout()->isVisible());
    menu->click();
    WaitAnimations();
    EXPECT_FALSE(b->underMouse());
    SaveScreenshot(main, "side-menu-reopened-after-esc");
}

// Esc in a dialog that an action of the open panel shows is the dialog's: it closes the dialog,
// not the panel behind it.
TEST_F(SideMenu, EscInADialogOfAnActionClosesTheDialogNotThePanel)
{
    int answer = -1;
    bool escMissed = false;
    QObject::connect(actions[0], &QAction::triggered, [&] {
        QMessageBox ask(QMessageBox::Question, "Frage", "Löschen?", QMessageBox::Yes | QMessageBox::No, &main);
        ask.setEscapeButton(QMessageBox::No);
        QTimer::singleShot(50, &ask, [&ask] { QTest::keyClick(&ask, Qt::Key_Escape); });
        // Only where the Esc went astray: the test must not hang on the dialog.
        QTimer::singleShot(2000, &ask, [&] {
            escMissed = true;
            ask.done(QMessageBox::Yes);
        });
        answer = ask.exec();
    });
    menu->AddButton(actions[0]);
    menu->PopUpResize();
    menu->click();
    WaitAnimations();
    menu->Buttons()[0]->click();
    EXPECT_FALSE(escMissed);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_TRUE(menu->IsExpanded());

    QTest::keyClick(&main, Qt::Key_Escape);  // the panel's own Esc still closes it
    EXPECT_FALSE(menu->IsExpanded());
}

TEST(NewPass, AcceptsOnlyTwoEqualEntriesCaseCounting)
{
    TestApp();
    auto closeMessages = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                EXPECT_EQ(box->text(), "Bitte Überprüfen Sie Ihre Eingabe!");
                box->close();
                ++n;
            }
        return n;
    };
    struct TCase {
        const char* pw;
        const char* conf;
        bool accepted;
    };
    const TCase cases[] = {{"", "", false}, {"Geheim1", "geheim1", false}, {"Geheim1", "Geheim2", false},
                           {"Geheim1", "Geheim1", true}};
    for (const auto& c : cases) {
        TFrmNewPass dlg;
        dlg.move(300, 300);  // away from the offscreen pointer, which would make a device Qt cannot free at exit
        dlg.show();
        dlg.edtNewPW->setText(c.pw);
        dlg.edtNewPWConf->setText(c.conf);
        if (c.accepted) SaveScreenshot(dlg, "ssh-new-password");
        dlg.btnOK->click();
        QApplication::processEvents();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.pw << " / " << c.conf;
        EXPECT_EQ(dlg.NewPW(), c.accepted ? QString(c.pw) : QString());
        EXPECT_EQ(closeMessages(), c.accepted ? 0 : 1);
        EXPECT_EQ(dlg.isVisible(), !c.accepted);
    }
    EXPECT_EQ(QString::fromUtf8("Übernehmen"), TFrmNewPass().btnOK->text());
}

TEST(NewPass, EnterMovesOnAndConfirmsAbortCloses)
{
    TestApp();
    TFrmNewPass dlg;
    dlg.move(300, 300);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.edtNewPW->setFocus();
    dlg.edtNewPW->setText("Neu-123");
    dlg.edtNewPWKeyUp(Qt::Key_Return);
    EXPECT_TRUE(dlg.edtNewPWConf->hasFocus());
    dlg.edtNewPWConf->setText("Neu-123");
    dlg.edtNewPWConfKeyUp(Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.NewPW(), "Neu-123");
    EXPECT_EQ(dlg.edtNewPW->echoMode(), QLineEdit::Password);

    TFrmNewPass other;
    other.move(300, 300);
    other.show();
    other.btnAbort->click();
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
}
