/*
 * Builds the message box from a table of buttons and maps the clicked one back to a modal result.
 * CreateMessageDlg stores that result on each button as a property, and ResultOf reads it once the
 * box has finished. The asynchronous and synchronous forms both re-enter themselves on the
 * application's thread when called from another, so they create the box only there.
 */
#include "MvMessageDlg.h"

#include "MvQtText.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace mv {

namespace {

bool OnUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

struct TBtnDef {
    TMsgDlgBtn Flag;
    const char* Text;
    TModalResult Result;
    QMessageBox::ButtonRole Role;
};

// The row order is the order in which the buttons are added; the role tells Qt how to place each.
constexpr TBtnDef CButtons[] = {
    {mbYes, "Ja", mrYes, QMessageBox::YesRole},
    {mbNo, "Nein", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Abbrechen", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "Abbrechen", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "Wiederholen", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "Ignorieren", mrIgnore, QMessageBox::AcceptRole},
};

TModalResult ResultOf(QMessageBox* box)
{
    QAbstractButton* b = box->clickedButton();
    // Without a clicked button, or with one that carries no number, the answer is mrCancel.
    if (!b) return mrCancel;
    bool ok = false;
    const int r = b->property("mvModalResult").toInt(&ok);
    return ok ? static_cast<TModalResult>(r) : mrCancel;
}

} // namespace

QMessageBox::Icon MsgDlgIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warnung");
    case mtError: return QStringLiteral("Fehler");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Bestätigung");
    case mtCustom: break;
    }
    return QString();
}

QMessageBox* CreateMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                              TMsgDlgBtn defButton, QWidget* parent)
{
    auto* box = new QMessageBox(MsgDlgIcon(type), MsgDlgCaption(type), ToQ(text), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("MessageDlg"));
    // Falls back to OK, so that the loop below finds a button to add.
    if ((buttons & 0x7F) == 0) buttons = mbOK;
    for (const auto& d : CButtons) {
        if (!(buttons & d.Flag)) continue;
        QPushButton* b = box->addButton(QString::fromUtf8(d.Text), d.Role);
        b->setProperty("mvModalResult", static_cast<int>(d.Result));
        if (d.Flag == defButton) box->setDefaultButton(b);
        // With both Abbrechen buttons the later row wins, so Escape gives mrAbort. Without either,
        // Qt picks a lone button, or the only one with the No role: closing a Ja/Nein box gives
        // mrNo.
        if (d.Role == QMessageBox::RejectRole) box->setEscapeButton(b);
    }
    return box;
}

void MessageDlgAsync(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defButton,
                     TMsgDlgClose onClose, QWidget* parent)
{
    auto* app = QCoreApplication::instance();
    if (!app) return;
    if (!OnUiThread()) {
        // Captures copies, as the caller's arguments may be gone when the queued call runs;
        // `parent` is a bare pointer and must still exist then.
        QMetaObject::invokeMethod(
            app, [=] { MessageDlgAsync(text, type, buttons, defButton, onClose, parent); }, Qt::QueuedConnection);
        return;
    }
    QMessageBox* box = CreateMessageDlg(text, type, buttons, defButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, onClose](int) {
        if (onClose) onClose(ResultOf(box));
    });
    box->open();
}

TModalResult MessageDlgSync(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defButton, QWidget* parent)
{
    auto* app = QCoreApplication::instance();
    // No application object: no box is shown, and mrNone says so.
    if (!app) return mrNone;
    if (!OnUiThread()) {
        TModalResult r = mrNone;
        // The references hold because the caller blocks until the call is done. The application's
        // thread must be running its event loop and not waiting for the caller, or both stand
        // still.
        QMetaObject::invokeMethod(
            app, [&] { r = MessageDlgSync(text, type, buttons, defButton, parent); }, Qt::BlockingQueuedConnection);
        return r;
    }
    std::unique_ptr<QMessageBox> box(CreateMessageDlg(text, type, buttons, defButton, parent));
    box->exec();
    return ResultOf(box.get());
}

} // namespace mv
