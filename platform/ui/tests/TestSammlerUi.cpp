/*
 * Exercises the widget helpers: moving content to another window, the password box in its waiting
 * and its callback form, special folders and picture resources. The waiting box blocks its caller,
 * so AnswerNextBox must be called before it and does its work from a timer inside the box's own
 * event loop. In the callback form the box is opened first and the test turns the loop itself.
 */
#include "SammlerUi.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "MvQtTestSupport.h"

using namespace mv;

namespace {

QApplication& SammlerUiApp() { return mv::test::TestApp(); }

// Answers the input box that is about to open.
void AnswerNextBox(const QString& text, bool accept, bool* sawMask = nullptr)
{
    // The timer fires after this function has returned, so the lambda copies its arguments. The
    // bool behind sawMask must live until then. If no input box is visible at that moment nothing
    // is answered, and there is no second try.
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QInputDialog*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            if (sawMask) *sawMask = dlg->textEchoMode() == QLineEdit::Password;
            dlg->setTextValue(text);
            if (accept)
                dlg->accept();
            else
                dlg->reject();
            // One call answers one box, so each further box needs a call of its own.
            return;
        }
    });
}

// The line edits below `root` in the order Tab visits them, starting at `first`.
std::vector<QWidget*> TabSeq(QWidget* root, QWidget* first)
{
    std::vector<QWidget*> v;
    QWidget* w = first;
    do {
        // Qt's focus chain is a ring through the whole window, with widgets that are no line edits
        // or lie outside root. These are skipped, and the walk ends when it is back at first.
        if (qobject_cast<QLineEdit*>(w) && root->isAncestorOf(w)) v.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != first);
    return v;
}

} // namespace

TEST(SammlerUi, SetNewParentKeepsTabOrder)
{
    SammlerUiApp();
    QWidget oldWin, newWin;
    auto* content = new QWidget(&oldWin);
    auto* lay = new QVBoxLayout(content);
    auto* e1 = new QLineEdit(content);
    auto* e2 = new QLineEdit(content);
    auto* e3 = new QLineEdit(content);
    lay->addWidget(e1);
    lay->addWidget(e2);
    lay->addWidget(e3);
    // Tab positions 3, 1, 2 for e1, e2, e3.
    QWidget::setTabOrder(e2, e3);
    // Each call links one pair, and together they give the chain e2, e3, e1, which differs from
    // the order of creation and of the layout.
    QWidget::setTabOrder(e3, e1);
    const auto order = TabSeq(content, e2);
    ASSERT_EQ(order, (std::vector<QWidget*>{e2, e3, e1}));
    auto* before = new QLineEdit(&newWin);  // the new parent has its own chain
    SetNewParent(&newWin, content);
    EXPECT_EQ(content->parentWidget(), &newWin);
    // The same walk after the move must give the same sequence, although the new window already
    // had a line edit in its own chain.
    EXPECT_EQ(TabSeq(content, e2), order);
    EXPECT_TRUE(newWin.updatesEnabled());
    (void)before;
}

TEST(SammlerUi, PasswordBoxSyncComparesWithoutCase)
{
    SammlerUiApp();
    bool masked = false;
    AnswerNextBox("SeRvIcE", true, &masked);
    // The typed "SeRvIcE" passes for "service", as case does not count.
    EXPECT_TRUE(showPasswortBox(true, "Service", "Passwort:", "service"));
    EXPECT_TRUE(masked);
    AnswerNextBox("wrong", true);
    EXPECT_FALSE(showPasswortBox(true, "Service", "Passwort:", "service"));
    // The password is right here but the box is cancelled, which counts as a refusal.
    AnswerNextBox("service", false);
    EXPECT_FALSE(showPasswortBox(true, "Service", "Passwort:", "service"));
}

TEST(SammlerUi, PasswordBoxAsyncHandsTheAnswerOver)
{
    SammlerUiApp();
    bool called = false, accepted = false;
    QString entry;
    showPasswortBox(false, "Service", "Passwort:", "", [&](bool ok, const QString& e) {
        called = true;
        accepted = ok;
        entry = e;
    });
    AnswerNextBox("abc", true);
    // The bound of 50 rounds turns a callback that never comes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 50 && !called; ++i) QApplication::processEvents();
    EXPECT_TRUE(called);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(entry, "abc");
    // The box frees itself once closed (left over, it would outlive the application).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QInputDialog*>(w), nullptr);
}

TEST(SammlerUi, FoldersAndResources)
{
    SammlerUiApp();
    const QString appData = GetSpecialFolder(26);
    EXPECT_FALSE(appData.isEmpty());
    EXPECT_FALSE(appData.endsWith('/'));
    // An unknown folder number gives an empty string, whereas an unknown picture name throws.
    EXPECT_TRUE(GetSpecialFolder(9999).isEmpty());
    QImage img;
    EXPECT_THROW(GetImageFromRessource("no-such-picture", img), EResNotFound);
}
