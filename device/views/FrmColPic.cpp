/*
 * Builds the colour dialog and hands the choice back as a number with alpha. A caller sets the
 * start colour, runs the dialog and reads the colour when the result is 1. Aborting does not
 * restore the start colour, so the result has to be checked first.
 */
#include "FrmColPic.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace mv {

TFormColPic::TFormColPic(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormColPic"));
    setWindowTitle(QStringLiteral("ColorPic"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The platform's colour panel, embedded without its own buttons.
    clrpnl = new QColorDialog(Qt::white, this);
    clrpnl->setObjectName(QStringLiteral("clrpnl"));
    // A QColorDialog is a window of its own by default; as a plain widget it stays inside the
    // layout. That also needs Qt's own dialog, since a native one cannot be embedded.
    clrpnl->setWindowFlags(Qt::Widget);
    clrpnl->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    v->addWidget(clrpnl, 1);
    auto* row = new QWidget(this);
    row->setFixedHeight(28);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(5, 0, 5, 0);
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), row);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnok = new QPushButton(QStringLiteral("OK"), row);
    btnok->setObjectName(QStringLiteral("btnok"));
    h->addWidget(btnAbort, 1);
    h->addWidget(btnok, 1);
    v->addWidget(row);
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
    connect(btnok, &QPushButton::clicked, this, [this] { btnokClick(); });
}

void TFormColPic::SetColor(uint32_t argb) { clrpnl->setCurrentColor(QColor::fromRgba(argb)); }

uint32_t TFormColPic::Color() const { return clrpnl->currentColor().rgba(); }

void TFormColPic::SetImages(const QImage& bmpOk, const QImage& bmpAbort)
{
    if (!bmpOk.isNull()) btnok->setIcon(QIcon(QPixmap::fromImage(bmpOk)));
    if (!bmpAbort.isNull()) btnAbort->setIcon(QIcon(QPixmap::fromImage(bmpAbort)));
}

// 2 is neither QDialog::Accepted (1) nor Rejected (0), so callers must compare with 1, not test
// for nonzero.
void TFormColPic::btnAbortClick() { done(2); }
void TFormColPic::btnokClick() { done(1); }

} // namespace mv

#include "moc_FrmColPic.cpp"
