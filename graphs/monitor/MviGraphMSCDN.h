// Switch-on currents: for a series of switch-on events the three phase currents of each event as
// coloured points, one column per event in time order, against a trip and a warning threshold.
// Also the symbol-and-unit record of the detail graphs.
#pragma once

#include "MviGraphControl.h"
#include "MyItemList.h"

#include <array>
#include <string>

namespace mv {

struct TSymUnit {
    std::string FSym, FUnt, FTxt;
    TMvValGrp FGrp{};
    // "U [kV]"
    std::string SymbUnit(TBaseUnit bu) const;
};

struct TMSCDNCls {
    TDateTime DT = 0;
    std::array<double, 3> II{};  // L1, L2, L3 in amperes
};

class TMSCDNLst : public TMyItemList<TMSCDNCls> {
public:
    TMSCDNCls* AddKey(TDateTime DT, double I1, double I2, double I3);
};

class TMviGraphMSCDN : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphMSCDN(QWidget* AOwner = nullptr);
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    // The upper end of the current scale in amperes for the events and thresholds held now.
    double ScaleMax() const;

    TLogNotify FOnInfoEvent;
    QRect FLeg, FYScl, FXScl, FMain;
    TDateTime FDTMin = 0, FDTMax = 0;
    double FTrgThresh = 0, FWarnThresh = 0;
    TMSCDNLst FMSCDNLst;
};

} // namespace mv
