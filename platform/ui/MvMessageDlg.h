// The standard message dialog of the interface layer: the original's kinds and buttons with
// German button texts, shown modally and waited for (sync) or opened and answered through a
// callback (async). Callable from any thread: a call from another thread is handed to the
// user-interface thread (async: the caller does not wait; sync: the caller waits for the answer).
#pragma once

#include "MvMsgDlgTypes.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace mv {

using TMsgDlgClose = std::function<void(TModalResult result)>;

// The icon of a dialog kind.
QMessageBox::Icon MsgDlgIcon(TMsgDlgType type);
// German caption of a dialog kind ("Warnung", "Fehler", "Information", "Bestätigung", "").
QString MsgDlgCaption(TMsgDlgType type);

// Builds the box (not shown): icon and caption of the kind, one button per flag of `buttons` in
// the order Ja, Nein, OK, Abbrechen, Abbrechen (abort), Wiederholen, Ignorieren, `defButton` the
// default. Without any button it gets "OK". Each button carries its modal result as the property
// "mvModalResult".
QMessageBox* CreateMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                              TMsgDlgBtn defButton, QWidget* parent = nullptr);

// Opens the dialog application-modal and returns at once; `onClose` gets the result when the user
// closes it (closing by the window frame gives mrCancel). The box frees itself.
void MessageDlgAsync(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defButton,
                     TMsgDlgClose onClose, QWidget* parent = nullptr);

// Shows the dialog modally and returns the result.
TModalResult MessageDlgSync(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defButton, QWidget* parent = nullptr);

} // namespace mv
