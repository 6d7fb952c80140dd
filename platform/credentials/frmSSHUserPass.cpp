/*
 * Puts a small modal login dialog on screen and wraps it in the whole step of asking for a device
 * login. AskSSHLoginFor looks the target up in the credential store, fills and runs the dialog,
 * then hands the typed texts back and stores them if asked. The buttons and the Enter key both end
 * the dialog through done(), and the code passed there is what exec() returns. A result of mrOk
 * alone counts as consent.
 */
#include "frmSSHUserPass.h"

#include "CredStore.h"
#include "MvMessageDlg.h"
#include "MvMsgDlgTypes.h"
#include "MvQtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace mv {

TSSHUserPass::TSSHUserPass(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SSHUserPass"));
    setWindowTitle(QStringLiteral("Anmeldung"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* lyt = new QWidget(this);
    lyt->setObjectName(QStringLiteral("lytCenter"));
    lyt->setFixedWidth(240);
    auto* v = new QVBoxLayout(lyt);
    edtUserName = new QLineEdit(lyt);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->setPlaceholderText(QStringLiteral("Username"));
    v->addWidget(edtUserName);
    edtPassword = new QLineEdit(lyt);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setPlaceholderText(QStringLiteral("Password"));
    v->addWidget(edtPassword);
    ckbSavePassword = new QCheckBox(QStringLiteral("Passwort Speichern"), lyt);
    ckbSavePassword->setObjectName(QStringLiteral("ckbSavePassword"));
    ckbSavePassword->setChecked(false);
    v->addWidget(ckbSavePassword);
    auto* row = new QHBoxLayout();
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), lyt);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    // QDialog makes its push buttons auto-default; left so, Enter pressed elsewhere in the dialog
    // could click Abbrechen.
    btnAbort->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("OK"), lyt);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    row->addWidget(btnAbort);
    row->addWidget(btnOK);
    v->addLayout(row);
    outer->addWidget(lyt, 0, Qt::AlignCenter);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
    // Enter is handled on key release, as the fields' own handlers do.
    edtUserName->installEventFilter(this);
    edtPassword->installEventFilter(this);
}

void TSSHUserPass::btnOKClick() { done(mrOk); }
void TSSHUserPass::btnAbortClick() { done(mrAbort); }

// Sees the keys of both fields before they do. Enter in the user name moves on to the password,
// Enter there ends the dialog like OK; both the main and the keypad key count.
bool TSSHUserPass::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The press must not reach the dialog's own default-button handling.
            if (ev->type() == QEvent::KeyPress) return true;
            // The focus moves on the release, not on the press: otherwise the release of the same
            // keystroke would land in the password field and close the dialog at once.
            if (obj == edtUserName) edtPassword->setFocus();
            if (obj == edtPassword) done(mrOk);
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

bool AskSSHLoginFor(QWidget* owner, const std::string& target, std::string& user, std::string& password)
{
    // Read into locals, because ReadCredential empties its outputs even when the target is
    // unknown; the caller's own login would be lost.
    std::string storedUser, storedPass;
    if (ReadCredential(target, storedUser, storedPass)) {
        user = storedUser;
        password = storedPass;
    }
    auto dlg = std::make_unique<TSSHUserPass>(owner);
    dlg->edtUserName->setText(ToQ(user));
    dlg->edtPassword->setText(ToQ(password));
    // Set before exec(), so that the dialog opens with this widget focused.
    if (user.empty() && password.empty())
        dlg->edtUserName->setFocus();
    else if (!user.empty() && password.empty())
        dlg->edtPassword->setFocus();
    else
        dlg->btnOK->setFocus();
    // Up to here `user` and `password` hold only what was offered, so a cancel passes nothing
    // typed to the caller.
    if (dlg->exec() != mrOk) return false;
    user = FromQ(dlg->edtUserName->text());
    password = FromQ(dlg->edtPassword->text());
    // Without the tick the store is not touched: a login stored earlier stays, even if another
    // password was typed.
    std::string err;
    // the login goes on; the user learns that it will be asked for again
    if (dlg->ckbSavePassword->isChecked() && !StoreCredential(target, user, password, &err))
        MessageDlgSync("Die Anmeldung wurde nicht gespeichert. " + err, mtWarning, mbOK, mbOK, owner);
    return true;
}

} // namespace mv

#include "moc_frmSSHUserPass.cpp"
