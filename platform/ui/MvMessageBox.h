// Message boxes with German buttons ("OK", "Ja", "Nein", "Abbrechen"). The asynchronous form
// shows the box and returns at once, calling back with the pressed button when it closes; it may
// be called from any thread (the box is shown on the user-interface thread). The synchronous
// form waits for the answer; user-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace mv {

using TMsgBoxDone = std::function<void(QMessageBox::StandardButton pressed)>;

void MessageBoxAsync(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                     QMessageBox::StandardButtons buttons = QMessageBox::Ok, TMsgBoxDone done = nullptr,
                     QWidget* parent = nullptr);
QMessageBox::StandardButton MessageBoxSync(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QWidget* parent = nullptr);

} // namespace mv
