// The selection window of the network adapter query: one radio item "caption=address" per
// adapter; a click picks the address and closes the window (it has no border and no cancel).
#pragma once

#include "MvStrLists.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QVBoxLayout;

namespace mv {

class TNetworkCons : public QDialog {
    Q_OBJECT
public:
    explicit TNetworkCons(QWidget* parent = nullptr);
    // Fills the window, shows it modally and answers the chosen address.
    std::string SetCons(const TStringList& conLst);
    // Filling without showing (used by SetCons).
    void FillCons(const TStringList& conLst);
    QGroupBox* rgConnections = nullptr;

private slots:
    void rgConnectionsClick();

private:
    QVBoxLayout* FItems = nullptr;
    std::string FChosenIP;
};

// Lets the core's adapter query ask the user through TNetworkCons.
void InstallNetworkChooser();

} // namespace mv
