/*
 * Asks a modal yes/no question about one connection and deletes nothing itself. The constructor
 * builds the widgets once and SetData fills them for a device; the answer is the dialog's result
 * code plus the state of the two check boxes.
 */
#include "frmDeleteDevice.h"

#include "MvQtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mv {

TformDeleteDevice::TformDeleteDevice(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("formDeleteDevice"));
    setWindowTitle(QStringLiteral("Delete"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->setSpacing(10);
    txtRealyDel = new QLabel(tr("Soll die folgende Verbindung wirklich gelöscht werden?"), this);
    txtRealyDel->setObjectName(QStringLiteral("txtRealyDel"));
    txtIPPort = new QLabel(this);
    txtIPPort->setObjectName(QStringLiteral("txtIPPort"));
    QFont f = txtIPPort->font();
    f.setBold(true);
    txtIPPort->setFont(f);
    txtIPPort->setAlignment(Qt::AlignCenter);
    cbxDeleteDevData = new QCheckBox(tr("Messdaten entfernen"), this);
    cbxDeleteDevData->setObjectName(QStringLiteral("cbxDeleteDevData"));
    cbxDeleteLoginData = new QCheckBox(tr("Anmeldeinformationen entfernen"), this);
    cbxDeleteLoginData->setObjectName(QStringLiteral("cbxDeleteLoginData"));
    cbxDeleteLoginData->hide();
    auto* buttons = new QHBoxLayout;
    btnYes = new QPushButton(tr("Ja"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(tr("Nein"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    // Enter pressed while neither button has the focus answers "Nein", so a stray key does not
    // confirm the deletion.
    btnNo->setDefault(true);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    // The casts give the braced list one element type; with mixed QLabel and QCheckBox pointers it
    // could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(txtRealyDel), static_cast<QWidget*>(txtIPPort),
                       static_cast<QWidget*>(cbxDeleteDevData), static_cast<QWidget*>(cbxDeleteLoginData)})
        lay->addWidget(w);
    lay->addLayout(buttons);
    // Escape bypasses both handlers and ends with QDialog::Rejected, 0, so only a result equal to
    // CResultYes means consent.
    connect(btnYes, &QPushButton::clicked, this, [this] { done(CResultYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(CResultNo); });
}

void TformDeleteDevice::SetData(const std::string& ipPort, bool isSSHDevice)
{
    txtIPPort->setText(ToQ(ipPort));
    cbxDeleteLoginData->setVisible(isSSHDevice);
    // Unticked for other devices too, so the hidden box never reads as a yes; cbxDeleteDevData
    // keeps its state between calls.
    cbxDeleteLoginData->setChecked(isSSHDevice);
    adjustSize();
}

} // namespace mv

#include "moc_frmDeleteDevice.cpp"
