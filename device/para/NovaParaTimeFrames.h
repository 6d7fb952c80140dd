// The time-source frames of the parameter window's time page: one per synchronisation method,
// their controls named by the parameter IDs they show.
#pragma once

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace mv {

class TtimeControlframe : public QWidget {
public:
    TtimeControlframe(QWidget* owner, const QString& caption);
    QGroupBox* grpbx = nullptr;
};

// Manual: the PC's and the device's date and time, and the button that sets the device clock.
class TtimeControlframe_MANUAL : public TtimeControlframe {
public:
    explicit TtimeControlframe_MANUAL(QWidget* owner);
    QLineEdit *edtPCDate = nullptr, *edtPCTime = nullptr, *edtDeviceDate = nullptr, *edtDeviceTime = nullptr;
    QPushButton* btnSendPCTime = nullptr;
    QProgressBar* andctrTime = nullptr;
};

// A receiver on the second serial port (DCF 77, IEEE 1344, IRIG-B).
class TtimeControlframeReceiver : public TtimeControlframe {
public:
    TtimeControlframeReceiver(QWidget* owner, const QString& caption);
    QLineEdit* edtAnschluss = nullptr;
};
class TtimeControlframe_DCF77 : public TtimeControlframeReceiver {
public:
    explicit TtimeControlframe_DCF77(QWidget* owner);
};
class TtimeControlframe_IEEE1344 : public TtimeControlframeReceiver {
public:
    explicit TtimeControlframe_IEEE1344(QWidget* owner);
};
class TtimeControlframe_IRIGB03 : public TtimeControlframeReceiver {
public:
    explicit TtimeControlframe_IRIGB03(QWidget* owner);
};
class TtimeControlframe_IRIGB47 : public TtimeControlframeReceiver {
public:
    explicit TtimeControlframe_IRIGB47(QWidget* owner);
};

// An NMEA clock on the serial ports.
class TtimeControlframeNMEA : public TtimeControlframe {
public:
    TtimeControlframeNMEA(QWidget* owner, const QString& caption);
};
class TtimeControlframe_NMEARMC : public TtimeControlframeNMEA {
public:
    explicit TtimeControlframe_NMEARMC(QWidget* owner);
};
class TtimeControlframe_NMEAZDA : public TtimeControlframeNMEA {
public:
    explicit TtimeControlframe_NMEAZDA(QWidget* owner);
};

class TtimeControlframe_NTP : public TtimeControlframe {
public:
    explicit TtimeControlframe_NTP(QWidget* owner);
};

// The frame of method `index` (0..7), or none.
TtimeControlframe* CreateTimeFrame(int index, QWidget* owner);

} // namespace mv
