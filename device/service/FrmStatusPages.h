// The pages of the device status window that show the status result: overview, CCCI and
// network, drives, system load and recording files, protocol clients and time synchronisation.
// The window clears a page, fills its lists and calls its build routine; the list pages make
// one name-value row per entry at run time and free them on the next clear.
#pragma once

#include "StatusText.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace mv {

// Overview: identity, device time, running time and the free share of flash and SD card.
class TFrameMain : public QWidget {
    Q_OBJECT
public:
    explicit TFrameMain(QWidget* owner);
    QScrollArea* ScrollBox = nullptr;
    QLineEdit *edtTime = nullptr, *edtAnlage = nullptr, *edtFeld = nullptr, *edtGeraet = nullptr,
              *edtFirmware = nullptr, *edtRevNum = nullptr, *edtArtikelNum = nullptr, *edtSerial = nullptr,
              *edtLaufzeit = nullptr;
    QProgressBar *pbSystem = nullptr, *pbSDKarte = nullptr;
    QLabel *lblSystemText = nullptr, *lblSDKarteText = nullptr;
};

// One name-value row at index i of a box: name field (width w1), value holder (width w2) with the
// value field; a load bar instead of a panel when `load` is given.
struct TStatusRowLook {
    int W1 = 100, W2 = 150;
    bool Bar = false;
    double Load = 0;
    bool TrimValue = false;
};

// The name-value rows of one group, drawn by one widget: each visible row is painted by stamp
// widgets of the look it had as widgets of its own (a name label, a framed value label or a load
// bar), so a result of thousands of lines builds no widget per line and frees none on refresh.
class TStatusRows : public QWidget {
    Q_OBJECT
public:
    explicit TStatusRows(QWidget* box);
    void Add(QStringView Name, QStringView Value, const TStatusRowLook& Look);
    // Texts in UTF-8.
    void Add(std::string_view Name, std::string_view Value, const TStatusRowLook& Look);
    // Room for that many more rows and UTF-8 bytes of their texts.
    void Reserve(size_t Rows, size_t Utf8Bytes)
    {
        FRows.reserve(FRows.size() + Rows);
        FText.reserve(FText.size() + static_cast<qsizetype>(Utf8Bytes));
    }
    size_t Count() const { return FRows.size(); }
    // The row's name and value texts as shown.
    QString NameText(size_t i) const { return FText.mid(FRows[i].NameAt, FRows[i].NameLen); }
    QString ValueText(size_t i) const { return FText.mid(FRows[i].ValueAt, FRows[i].ValueLen); }
    // The stamp set up as row i's name (Value false) or value field, at that row's size.
    QLabel* Stamp(size_t i, bool Value);
    QRect NameRect(size_t i) const;
    QRect ValueRect(size_t i) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The texts of all rows stand in one string, so that a result of thousands of lines makes
    // no string per line.
    struct TRow {
        qsizetype NameAt, NameLen, ValueAt, ValueLen;
        TStatusRowLook Look;
    };
    qsizetype Append(std::string_view Utf8);
    void AddRow(qsizetype NameAt, qsizetype ValueAt, const TStatusRowLook& Look);
    QString FText;
    std::vector<TRow> FRows;
    QLabel* FName = nullptr;
    QLabel* FValue = nullptr;
    QProgressBar* FBar = nullptr;
    QLabel* FBarText = nullptr;
    QWidget* SetUp(size_t i, bool Value);
};

// The widths of row names in a page's font, kept across results: a device names the same
// entries at each refresh, and measuring a text costs its shaping.
class TStatusNameWidths {
public:
    int Width(const QWidget* page, std::string_view name);

private:
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    QFont FFont;
    std::unordered_map<std::string, int, THash, std::equal_to<>> FWidths;
};

class TFrameCCCI : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCCCI(QWidget* owner);
    ~TFrameCCCI() override;
    TStatusLines CCCILst;
    TStatusLines FLstNetwork;
    std::vector<QObject*> FObjList;
    QScrollArea* ScrollBox1 = nullptr;
    void ClearForm();
    void SetData();

private:
    QVBoxLayout* FBox = nullptr;
    TStatusNameWidths FNameWidths;
};

struct TSysloadRec {
    std::string Syspart;
    float Load = 0;
};

class TFrameSystem : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSystem(QWidget* owner);
    ~TFrameSystem() override;
    std::vector<TSysloadRec> FLstSysLoad;
    TStatusLines FLstLog;
    std::vector<QObject*> FObjList;
    QGroupBox *grpboxSysLoad = nullptr, *grpboxSysFiles = nullptr;
    void ClearForm();
    void SetSystemData();
};

class TFrameModBus : public QWidget {
    Q_OBJECT
public:
    explicit TFrameModBus(QWidget* owner);
    ~TFrameModBus() override;
    TStatusLines FLstModBus, FLstIEC104, FLstIEC850;
    std::vector<QObject*> FObjList;
    QScrollArea* ScrollBox1 = nullptr;
    void ClearForm();
    void SetModbusData();

private:
    QVBoxLayout* FBox = nullptr;
    TStatusNameWidths FNameWidths;
};

class TStatusRing;

class TFrameDrives : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDrives(QWidget* owner);
    QScrollArea* VertScrollBox1 = nullptr;
    QGroupBox *grpboxFlashDrive = nullptr, *grpboxRamdrive = nullptr, *grpboxSD = nullptr;
    QLabel *txtFlashTotalVal = nullptr, *txtFlashUsedVal = nullptr, *txtFlashFreeVal = nullptr,
           *txtFlashBadVal = nullptr;
    QLabel *txtRamTotalVal = nullptr, *txtRamUsedVal = nullptr, *txtRamFreeVal = nullptr, *txtRamBadVal = nullptr;
    QLabel *txtSDTotalVal = nullptr, *txtSDUsedVal = nullptr, *txtSDFreeVal = nullptr, *txtSDBadVal = nullptr;
    QWidget *pbArcFlash = nullptr, *pbArcRam = nullptr, *pbArcSD = nullptr;
    QImage FBMPFlash, FBMPRam, FBMPSD;
    void PrepareBitmaps();
    // Paints a ring: used, bad and free from twelve o'clock clockwise; nothing when total is 0.
    static void PaintRing(QImage& bmp, uint64_t total, uint64_t used, uint64_t bad, uint64_t free);
};

class TFrameNTP : public QWidget {
    Q_OBJECT
public:
    explicit TFrameNTP(QWidget* owner);
    ~TFrameNTP() override;
    TStatusLines FLstNTP1, FLstNTP2, FLstNTP3, FLstNTP4;
    std::map<std::string, std::string> FLstTime;
    std::vector<QObject*> FObjList;
    QScrollArea* ScrollBox1 = nullptr;
    void ClearForm();
    void CheckDCF() { CheckDCFValues(FLstTime); }
    // Throws TStatusConvertError when "lastsync" or "utc.soc" is not a number.
    void SetNTPData();

private:
    QHBoxLayout* FBox = nullptr;
};

} // namespace mv
