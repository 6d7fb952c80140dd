// The SSH login dialog: user name, masked password, "Passwort Speichern", Abbrechen and OK.
// It reads and writes nothing outside its controls; AskSSHLoginFor is the whole step of asking
// before a device window connects (offer a stored login, store it on request).
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace mv {

class TSSHUserPass : public QDialog {
    Q_OBJECT
public:
    explicit TSSHUserPass(QWidget* owner = nullptr);

    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* ckbSavePassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbort = nullptr;

    void btnOKClick();
    void btnAbortClick();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
};

// Asks for the login of the device `target` ("MRV-%s-%s"): a stored login replaces `user` and
// `password`; the focus goes to the first empty field, else to OK. On OK the two texts are
// returned (and stored when "Passwort Speichern" is ticked) and the result is true; any other
// end gives false and leaves `user` and `password` as offered.
bool AskSSHLoginFor(QWidget* owner, const std::string& target, std::string& user, std::string& password);

} // namespace mv
