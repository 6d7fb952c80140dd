// The question before a reachable device is deleted: its connection, whether its measurement
// data and (for an SSH device) its stored login go too, "Ja" or "Nein".
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mv {

class TformDeleteDevice : public QDialog {
    Q_OBJECT
public:
    explicit TformDeleteDevice(QWidget* owner = nullptr);

    QLabel* txtRealyDel = nullptr;
    QLabel* txtIPPort = nullptr;
    QCheckBox* cbxDeleteDevData = nullptr;
    QCheckBox* cbxDeleteLoginData = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;

    // The connection text; the login box is shown and ticked exactly for an SSH device.
    void SetData(const std::string& ipPort, bool isSSHDevice);

    // Modal results of the two buttons.
    static constexpr int CResultYes = 6;
    static constexpr int CResultNo = 7;
};

} // namespace mv
