// The password renewal dialog: asks twice for a new password when the old one has expired and
// hands it to whoever opened it. It checks only that both entries are the same (case counts);
// the rules its hint names are the device's to enforce.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mv {

class TFrmNewPass : public QDialog {
    Q_OBJECT

public:
    explicit TFrmNewPass(QWidget* parent = nullptr);
    ~TFrmNewPass() override;

    const QString& NewPW() const { return FNewPW; }

    QLabel* lblInfo;
    QLabel* lblHint;
    QLineEdit* edtNewPW;
    QLineEdit* edtNewPWConf;
    QPushButton* btnOK;
    QPushButton* btnAbort;

    void btnOKClick();
    void btnAbortClick();
    // Key released in the entries: Enter moves on to the confirmation, and there confirms.
    void edtNewPWKeyUp(int key);
    void edtNewPWConfKeyUp(int key);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    QString FNewPW;
};

} // namespace mv
