// The selection dialog of the parameter window: which software modules are sent to the device,
// or which parameters go into the CSV list. It borrows a list of "key=value" lines and writes
// the choice back into it on OK.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace mv {

class TFrmParaSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFrmParaSelect(QWidget* owner = nullptr);

    QLabel* TxtDescSelect = nullptr;
    QListWidget* lstSel = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnOk = nullptr;

    void SetImages(const QImage& ok, const QImage& abort);
    // The borrowed lines; changed in place on OK.
    void SetSL(std::vector<std::string>* sl) { FSL = sl; }
    // Modules to send: lines whose value is "1", each unchecked one becomes "<key>=0" at the end.
    void CreateSelect(const std::string& ip);
    // Parameters of the CSV list: every line, each unchecked one is deleted.
    void CreateCopySelect();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void OkSelect();
    void OkCopy();
    std::vector<std::string>* FSL = nullptr;
    bool FCopy = false;
};

} // namespace mv
