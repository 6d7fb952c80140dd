// The small dialog before an RCM report: who accepted the plant, a comment, the date, and whether
// the fault-current part is printed.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace mv {

class TRCMData : public QDialog {
    Q_OBJECT
public:
    explicit TRCMData(QWidget* Owner = nullptr);

    QLineEdit* edtUser = nullptr;
    QLineEdit* edtComment = nullptr;
    QLineEdit* edtDate = nullptr;
    QCheckBox* cbxFCM = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAbort = nullptr;  // the window has no close box: the way out without a report

    void FormCreate();
    void btnOkClick() { accept(); }
};

} // namespace mv
