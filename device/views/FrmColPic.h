// The colour choice of the device windows' curves: a borderless dialog with a colour panel above
// an Abort and an OK button.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>

class QColorDialog;
class QPushButton;

namespace mv {

class TFormColPic : public QDialog {
    Q_OBJECT
public:
    explicit TFormColPic(QWidget* owner = nullptr);

    QColorDialog* clrpnl = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnok = nullptr;

    // 0xAARRGGBB
    void SetColor(uint32_t argb);
    uint32_t Color() const;
    void SetImages(const QImage& bmpOk, const QImage& bmpAbort);

    void btnAbortClick();
    void btnokClick();
};

} // namespace mv
