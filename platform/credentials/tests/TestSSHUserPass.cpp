/*
 * Drives the login dialog as a user would and checks what AskSSHLoginFor returns and what ends up
 * in the credential store. That call blocks in the dialog's own event loop, so a test first queues
 * its step with OnDialog and then makes the call; the step runs inside that loop and has to end
 * the dialog with a click. Tests of the dialog alone open it without blocking and send it key
 * events. Store and key file lie in a temporary folder for each test.
 */
#include "CredStore.h"
#include "DPAPIunit.h"
#include "MvMsgDlgTypes.h"
#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"
#include "frmSSHUserPass.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

using namespace mv;

namespace {

struct SSHUserPass : ::testing::Test {
    test::TempDir tmp{"sshlogin"};
    void SetUp() override
    {
        // Comes first because widgets cannot be created without a QApplication.
        test::TestApp();
        SetProtectKeyFile(tmp / "protect.key");
        SetCredentialFile(tmp / "credentials.dat");
    }
    void TearDown() override
    {
        SetCredentialFile("");
        SetProtectKeyFile("");
    }
};

// Runs `step` on the login dialog once it is shown modally.
void OnDialog(std::function<void(TSSHUserPass&)> step)
{
    // The timer fires only once an event loop runs, normally that of the dialog's exec(). `step`
    // is copied, as the lambda outlives this function; whatever a step captures by reference must
    // live until the dialog has ended.
    QTimer::singleShot(0, [step] {
        // Up to 200 tries of 5 ms, so about a second before the test is marked as failed.
        for (int i = 0; i < 200; ++i) {
            if (auto* d = qobject_cast<TSSHUserPass*>(QApplication::activeModalWidget())) {
                step(*d);
                return;
            }
            QTest::qWait(5);
        }
        ADD_FAILURE() << "login dialog not shown";
    });
}

// Enter as the fields see it: pressed and released.
void Enter(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent delivers at once and to `w` itself, through the dialog's event filter, wherever
    // the focus is at that moment.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST_F(SSHUserPass, EnterMovesToPasswordThenClosesWithOk)
{
    TSSHUserPass dlg;
    // open() returns at once, unlike exec(), so the test can go on working with the visible
    // dialog.
    dlg.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtUserName->setFocus();
    dlg.edtUserName->setText("admin");
    Enter(dlg.edtUserName);
    // The first Enter may only move the focus; a dialog that took its release for the password
    // field would be closed by now.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.edtPassword->hasFocus());
    dlg.edtPassword->setText("geheim");
    EXPECT_EQ(dlg.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(test::SaveScreenshot(dlg, "SSHUserPass"));
    Enter(dlg.edtPassword);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), mrOk);
}

TEST_F(SSHUserPass, LayoutTexts)
{
    TSSHUserPass dlg;
    EXPECT_EQ(dlg.windowTitle(), "Anmeldung");
    EXPECT_EQ(dlg.edtUserName->placeholderText(), "Username");
    EXPECT_EQ(dlg.edtPassword->placeholderText(), "Password");
    EXPECT_EQ(dlg.ckbSavePassword->text(), "Passwort Speichern");
    EXPECT_FALSE(dlg.ckbSavePassword->isChecked());
    EXPECT_EQ(dlg.btnAbort->text(), "Abbrechen");
    EXPECT_EQ(dlg.btnOK->text(), "OK");
    // Abbrechen left of OK.
    dlg.show();
    // Both positions are mapped to the dialog, which makes them comparable; they are settled only
    // once show() has applied the layout.
    EXPECT_LT(dlg.btnAbort->mapTo(&dlg, QPoint()).x(), dlg.btnOK->mapTo(&dlg, QPoint()).x());
}

TEST_F(SSHUserPass, StoredLoginIsOfferedAndOkKeepsIt)
{
    ASSERT_TRUE(StoreCredential("MRV-127.0.0.1-22", "stored", "s3cret"));
    // A name from the caller that differs from the stored one, to show that the stored login wins.
    std::string user = "fromCmdLine", pass;
    QString seenUser, seenPass;
    bool okFocused = false;
    OnDialog([&](TSSHUserPass& d) {
        seenUser = d.edtUserName->text();
        seenPass = d.edtPassword->text();
        // The dialog's own focusWidget() is asked, which does not depend on the window being the
        // active one.
        okFocused = d.focusWidget() == d.btnOK;
        d.btnOK->click();
    });
    EXPECT_TRUE(AskSSHLoginFor(nullptr, "MRV-127.0.0.1-22", user, pass));
    EXPECT_EQ(seenUser, "stored");
    EXPECT_EQ(seenPass, "s3cret");
    EXPECT_TRUE(okFocused);
    EXPECT_EQ(user, "stored");
    EXPECT_EQ(pass, "s3cret");
}

TEST_F(SSHUserPass, FocusFollowsWhatIsKnown)
{
    struct Case {
        std::string User, Pass;
        const char* Focus;
    };
    // No login is stored for this target, so each case reaches the dialog unchanged: nothing known
    // starts at the user name, a known name at the password, a full login at OK.
    for (const Case& c : {Case{"", "", "edtUserName"}, Case{"admin", "", "edtPassword"}, Case{"admin", "x", "btnOK"}}) {
        std::string u = c.User, p = c.Pass;
        QString focus;
        OnDialog([&](TSSHUserPass& d) {
            focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            d.btnAbort->click();
        });
        EXPECT_FALSE(AskSSHLoginFor(nullptr, "MRV-none-1", u, p));
        EXPECT_EQ(focus, c.Focus) << c.User << "/" << c.Pass;
    }
}

TEST_F(SSHUserPass, TickStoresUntickedLeavesStoreCancelGivesFalse)
{
    std::string u, p;
    OnDialog([](TSSHUserPass& d) {
        d.edtUserName->setText("neu");
        d.edtPassword->setText("pässwort");
        d.ckbSavePassword->setChecked(true);
        d.btnOK->click();
    });
    ASSERT_TRUE(AskSSHLoginFor(nullptr, "MRV-10.1.1.1-5040", u, p));
    std::string su, sp;
    ASSERT_TRUE(ReadCredential("MRV-10.1.1.1-5040", su, sp));
    EXPECT_EQ(su, "neu");
    EXPECT_EQ(sp, "pässwort");

    // The same target again, in a new dialog whose box starts unticked: the caller gets "anders"
    // while the store keeps "pässwort".
    OnDialog([](TSSHUserPass& d) {
        d.edtPassword->setText("anders");
        d.btnOK->click();
    });
    ASSERT_TRUE(AskSSHLoginFor(nullptr, "MRV-10.1.1.1-5040", u, p));
    EXPECT_EQ(p, "anders");
    ASSERT_TRUE(ReadCredential("MRV-10.1.1.1-5040", su, sp));
    EXPECT_EQ(sp, "pässwort");

    // Cancelled after typing: the caller's "keep" must not turn into "typed".
    u = "keep";
    p = "";
    OnDialog([](TSSHUserPass& d) {
        d.edtUserName->setText("typed");
        d.btnAbort->click();
    });
    EXPECT_FALSE(AskSSHLoginFor(nullptr, "MRV-other-1", u, p));
    EXPECT_EQ(u, "keep");
}

// A ticked login that cannot be stored (a full disk) is said with its cause, the store stays as it
// was and the login goes on with what was typed.
TEST_F(SSHUserPass, ALoginThatCannotBeStoredIsSaidWithItsCause)
{
    ASSERT_TRUE(StoreCredential("MRV-10.1.1.1-5040", "alt", "alt-pass"));
    std::vector<std::string> boxes;
    // The message box blocks inside AskSSHLoginFor just as the dialog does. A repeating timer
    // keeps firing in its event loop, notes the text and closes the box; without it the test would
    // hang there.
    QTimer catcher;
    catcher.setInterval(5);
    QObject::connect(&catcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                boxes.push_back(b->text().toStdString());
                b->done(QMessageBox::Ok);
            }
    });
    catcher.start();
    OnDialog([](TSSHUserPass& d) {
        d.edtUserName->setText("neu");
        d.edtPassword->setText("neu-pass");
        d.ckbSavePassword->setChecked(true);
        d.btnOK->click();
    });
    std::string u, p;
    {
        // The scope ends right after the call, so the shortage covers neither the login stored at
        // the start nor the read at the end.
        test::TDoorRoom full(0);
        EXPECT_TRUE(AskSSHLoginFor(nullptr, "MRV-10.1.1.1-5040", u, p));
    }
    EXPECT_EQ(u, "neu");
    EXPECT_EQ(p, "neu-pass");
    // Exactly one box, and an ASSERT because the next lines use boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Die Anmeldung wurde nicht gespeichert. " + WriteFailureText(GetCredentialFile(), ENOSPC));
    // The cause must name the store file the user knows, not the temporary file the write went to.
    EXPECT_EQ(boxes[0].find(".mvtmp-"), std::string::npos) << boxes[0];
    std::string su, sp;
    // The failed replacement must leave the earlier entry readable, with its old password.
    ASSERT_TRUE(ReadCredential("MRV-10.1.1.1-5040", su, sp));
    EXPECT_EQ(sp, "alt-pass");
}
