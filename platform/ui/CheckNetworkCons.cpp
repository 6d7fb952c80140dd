/*
 * Asks the user for one of several network addresses in a modal, frameless window. SetCons fills
 * it with radio buttons, runs it and returns FChosenIP, which the click slot stores before closing
 * the window. InstallNetworkChooser puts this behind the FNetworkChooser hook, with a new dialog
 * for each query.
 */
#include "CheckNetworkCons.h"

#include "MvNetAdapters.h"
#include "MvQtText.h"

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mv {

TNetworkCons::TNetworkCons(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("NetworkCons");
    resize(651, 338);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    rgConnections = new QGroupBox(this);
    rgConnections->setObjectName("rgConnections");
    lay->addWidget(rgConnections);
    FItems = new QVBoxLayout(rgConnections);
}

void TNetworkCons::FillCons(const TStringList& conLst)
{
    rgConnections->setTitle(tr("In Ihrem System existieren mehrere aktive Netzwerkkarten - Wählen Sie die IP, unter "
                               "der dieser Server erreicht werden soll: "));
    for (int32_t i = 0; i < conLst.Count(); ++i) {
        auto* rb = new QRadioButton(ToQ(conLst[i]), rgConnections);
        rb->setObjectName(QString("rgItem%1").arg(i));
        rb->setProperty("address", ToQ(conLst.ValueFromIndex(i)));
        connect(rb, &QRadioButton::clicked, this, &TNetworkCons::rgConnectionsClick);
        FItems->addWidget(rb);
    }
    resize(width(), 40 * conLst.Count());
}

std::string TNetworkCons::SetCons(const TStringList& conLst)
{
    FillCons(conLst);
    exec();
    // Closing without a click, as Escape does in a QDialog, leaves FChosenIP empty in a new
    // dialog.
    return FChosenIP;
}

void TNetworkCons::rgConnectionsClick()
{
    // One slot serves all buttons, so sender() tells which was clicked.
    auto* rb = qobject_cast<QRadioButton*>(sender());
    if (!rb || !rb->isChecked()) return;
    FChosenIP = FromQ(rb->property("address").toString());
    accept();
}

void InstallNetworkChooser()
{
    FNetworkChooser = [](const TStringList& l) {
        // Centred on the program's window, as its owner.
        TNetworkCons dlg(QApplication::activeWindow());
        return dlg.SetCons(l);
    };
}

} // namespace mv

#include "moc_CheckNetworkCons.cpp"
