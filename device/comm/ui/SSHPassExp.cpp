/*
 * Builds a fixed-size modal dialog and wires its two password entries and two buttons to handlers.
 * Key releases in the entries come through the event filter, button clicks through lambdas, and
 * both ways of confirming end in btnOKClick. That method alone fills FNewPW, so NewPW() stays
 * empty until an entry has been accepted.
 */
#include "SSHPassExp.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace mv {

TFrmNewPass::TFrmNewPass(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("FrmNewPass");
    setWindowTitle("Renew Password");
    setFixedSize(267, 188);
    setModal(true);

    lblInfo = new QLabel("Das bisherige Passwort ist abgelaufen, bitte vergeben Sie ein neues Passwort.", this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    lblHint = new QLabel("Hinweis: Das neue Passwort muss sich in 5 Stellen zum alten Passwort unterscheiden. "
                         "Zusätzlich ist die parametrierte Passwortrichtlinie zu beachten.",
                         this);
    lblHint->setObjectName("lblHint");
    lblHint->setWordWrap(true);
    QFont small = lblHint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblHint->setFont(small);
    edtNewPW = new QLineEdit(this);
    edtNewPW->setObjectName("edtNewPW");
    edtNewPW->setPlaceholderText("Neues Passwort");
    edtNewPW->setEchoMode(QLineEdit::Password);
    edtNewPWConf = new QLineEdit(this);
    edtNewPWConf->setObjectName("edtNewPWConf");
    edtNewPWConf->setPlaceholderText("Passwort bestätigen");
    edtNewPWConf->setEchoMode(QLineEdit::Password);
    btnOK = new QPushButton("Übernehmen", this);
    btnOK->setObjectName("btnOK");
    // With auto-default on, QDialog would click this button when Enter is pressed in the first
    // entry, before the confirmation is filled in.
    btnOK->setAutoDefault(false);
    btnAbort = new QPushButton("Abbrechen", this);
    btnAbort->setObjectName("btnAbort");
    btnAbort->setAutoDefault(false);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(4);
    lay->addWidget(lblInfo);
    lay->addWidget(lblHint);
    lay->addWidget(edtNewPW);
    lay->addWidget(edtNewPWConf);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbort);
    lay->addLayout(buttons);
    // The selector depends on the object name set above. It also keeps the border off the message
    // box, which is a child QDialog and inherits this sheet.
    setStyleSheet("QDialog#FrmNewPass { border: 1px solid #808080; background: #F4F4F4; }");

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
    edtNewPW->installEventFilter(this);
    edtNewPWConf->installEventFilter(this);
}

TFrmNewPass::~TFrmNewPass()
{
    // The entries held a secret.
    FNewPW.fill(QChar(0));
    edtNewPW->clear();
    edtNewPWConf->clear();
}

bool TFrmNewPass::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (obj == edtNewPW) edtNewPWKeyUp(key);
        else if (obj == edtNewPWConf) edtNewPWConfKeyUp(key);
    }
    // The key handlers only watch: the event still goes on to the entry.
    return QDialog::eventFilter(obj, ev);
}

void TFrmNewPass::edtNewPWKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) edtNewPWConf->setFocus();
}

void TFrmNewPass::edtNewPWConfKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) btnOKClick();
}

void TFrmNewPass::btnOKClick()
{
    const QString pw = edtNewPW->text();
    // Two empty entries are equal too, so emptiness needs its own test. "Geheim1" against
    // "geheim1" falls through to the warning.
    if (!pw.isEmpty() && pw == edtNewPWConf->text()) {
        // Stored before done(), so the password is already there when the opener learns of the
        // result.
        FNewPW = pw;
        done(QDialog::Accepted);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), "Bitte Überprüfen Sie Ihre Eingabe!",
                                QMessageBox::Ok, this);
    box->setObjectName("msgCheckInput");
    // open() returns at once, so the box must outlive this call and deletes itself when closed.
    // The dialog stays open with both entries unchanged.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TFrmNewPass::btnAbortClick() { done(QDialog::Rejected); }

} // namespace mv

#include "moc_SSHPassExp.cpp"
