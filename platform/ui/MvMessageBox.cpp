/*
 * Builds message boxes with German button texts and shows them either without waiting or in a
 * nested event loop. Both forms share MakeBox and read the answer from the clicked button once the
 * box has closed; the asynchronous one first moves to the application's thread when called from
 * elsewhere.
 */
#include "MvMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QThread>

namespace mv {

namespace {

QMessageBox* MakeBox(const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons, QWidget* parent)
{
    auto* box = new QMessageBox(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    box->setObjectName(QStringLiteral("MvMessageBox"));
    const std::pair<QMessageBox::StandardButton, const char*> german[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"},
        {QMessageBox::Cancel, "Abbrechen"}, {QMessageBox::Abort, "Abbrechen"}};
    // button() gives null for a button the box does not have.
    for (const auto& [b, t] : german)
        if (QAbstractButton* btn = box->button(b)) btn->setText(QString::fromUtf8(t));
    return box;
}

} // namespace

void MessageBoxAsync(const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                     TMsgBoxDone done, QWidget* parent)
{
    // The parent may be destroyed before a queued show runs; the box then opens without one.
    QPointer<QWidget> par(parent);
    auto show = [text, icon, buttons, done = std::move(done), par]() {
        QMessageBox* box = MakeBox(text, icon, buttons, par.data());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::finished, box, [box, done] {
            const auto pressed = box->standardButton(box->clickedButton());
            if (done) done(pressed);
        });
        box->show();
    };
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object nothing is shown and `done` is never called.
    if (!app) return;
    if (QThread::currentThread() == app->thread()) show();
    else QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

QMessageBox::StandardButton MessageBoxSync(const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons, QWidget* parent)
{
    QMessageBox* box = MakeBox(text, icon, buttons, parent);
    box->exec();
    const auto pressed = box->standardButton(box->clickedButton());
    // The answer is read before this, since the clicked button belongs to the box.
    delete box;
    return pressed;
}

} // namespace mv
