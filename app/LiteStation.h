// The device tile: a 220 x 220 card with the device's type and serial number, its address, plant,
// feeder and device names, a setup button and up to four window buttons; its shadow colour shows
// the last connection check. A tile is dragged by pressing anywhere but on a button.
#pragma once

#include "NovaComTypes.h"

#include <QFrame>
#include <QPointF>

#include <pugixml.hpp>

class QLabel;
class QToolButton;

namespace mv {

// Shadow colours (ARGB).
inline constexpr uint32_t CShadowNew = 0xFF000000;
inline constexpr uint32_t CShadowOffline = 0xFFFFA500;
inline constexpr uint32_t CShadowSerial = 0xFF00008B;
inline constexpr uint32_t CShadowOK = 0xFF008000;
inline constexpr uint32_t CShadowFailed = 0xFFFF0000;
// What a tile's shadow colour says, as its hint tells it.
const char* StationShadowHint(uint32_t argb);

// Type text at the head of the tile's ID line ("MVI-KA nova\r\n"); empty for other types.
std::string StationTypeText(TDevType t);

// Mime type of a dragged tile; the data is the tile's id in decimal.
inline constexpr const char* CStationMime = "application/x-morvane-station";

class TStation : public QFrame {
    Q_OBJECT
public:
    explicit TStation(QWidget* parent = nullptr);

    QFrame* rctShadowBack = nullptr;
    QWidget* lytStatBase = nullptr;
    QFrame* rctTop = nullptr;
    QLabel* txtID = nullptr;
    QLabel* FimgLock = nullptr;
    QToolButton* lytSetup = nullptr;
    QFrame* rctCenter = nullptr;
    QLabel* txtIP = nullptr;
    QLabel* txtAnlage = nullptr;
    QLabel* txtFeld = nullptr;
    QLabel* txtGeraet = nullptr;
    QFrame* rctBottom = nullptr;
    QToolButton* lytPara = nullptr;
    QToolButton* lytOnline = nullptr;
    QToolButton* lytOffline = nullptr;
    QToolButton* lytImport = nullptr;

    std::string FIP, FAnlage, FFeld, FGeraet;
    uint16_t FPort = 0;
    uint32_t FSN = 0;
    bool FIsSerial = false;
    TIpVer FIPver = ipverV4;
    TConType FConType = ctCCCI;
    TDevType FKind = devtypNova;
    bool FIsoFflineStation = false;
    bool FUseHttps = false;
    uint16_t FParaPort = 0;
    pugi::xml_node FXMLNode;
    // Identifies the tile for the whole run (a list position does not: tiles come and go).
    uint64_t FTileId = 0;

    void SetType(TDevType newType);
    void ChangeSN(uint32_t sn, TDevType devType);
    void WriteFields(const std::string& ip, uint16_t port, const std::string& anlage, const std::string& feld,
                     const std::string& geraet);
    void SetIsOffline(bool value);
    bool IsOffline() const { return FIsoFflineStation; }
    void SetConType(TConType value);
    // A station of the settings file that cannot be connected as it stands: the tile says why and
    // how to mend it, opens no device window, and can still be deleted.
    void SetFault(const std::string& field, const std::string& value, const std::string& settingsFile);
    const std::string& Fault() const { return FFault; }
    void SetShadowColor(uint32_t argb);
    uint32_t ShadowColor() const { return FShadow; }

signals:
    // The pointer moved over the tile (position inside the tile).
    void StatPnlMouseMove(TStation* tile, QPointF pos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    uint32_t FShadow = CShadowNew;
    std::string FFault;
    QPoint FPressPos;
    bool FPressed = false;
};

} // namespace mv
