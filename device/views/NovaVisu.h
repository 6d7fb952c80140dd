// The visualisation window: a connected device's live values. Its start page offers the value
// panel, phasors, oscillogram and spectrum, harmonics, interharmonics and frequency bands, the
// device's own display with its keys and a software trigger. Choosing a display makes its paint
// box (or shows the panel page), starts the matching stream, and every stream record that arrives
// is decoded into the display (UpdateGrid).
//
// Threads: user-interface thread only.
#pragma once

#include "NovaBasic.h"

#include "MvFMPaintBox.h"

#include <QPushButton>

#include <array>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTabWidget;

namespace mv {

namespace MvFMPaintBox {
class TMvPaintBoxCrvFFT;
class TMvPaintBoxCrvTime;
class TMvPaintBoxHarm;
class TMvPaintBoxLoadFlow;
class TMvPaintBoxVecDiag;
} // namespace MvFMPaintBox

// A round lamp of the binary inputs.
class TVisuCircle : public QWidget {
public:
    explicit TVisuCircle(QWidget* parent = nullptr);
    void SetFill(uint32_t Argb);
    uint32_t Fill() const { return FFill; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    uint32_t FFill = 0xFF000000;
};

// Shown in place of the device's display when the device sends no picture of it.
inline constexpr const char* SVisuNoDisplay =
    "Das Gerät hat kein Bild seiner Anzeige geliefert.\nDie Tasten werden an das Gerät gesendet, ihre Wirkung ist hier "
    "nicht zu sehen.";

class TFormVisu : public TFormBasic {
    Q_OBJECT
public:
    explicit TFormVisu(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormVisu() override;

    // Binary input lamps: on and off.
    static constexpr uint32_t CBinOn = 0xFFF28E00;
    static constexpr uint32_t CBinOff = 0xFF92959B;

    // ---- Form parts ----
    QTabWidget* TabCtrlStream = nullptr;
    QWidget *TabItmStart = nullptr, *TabItmOszi = nullptr, *TabItmZeiger = nullptr, *TabItmHrms = nullptr,
            *TabItmPanel = nullptr, *TabItmDisp = nullptr;
    QScrollArea *ScrollBoxOszi = nullptr, *ScrollBoxZeiger = nullptr, *ScrollBoxHrms = nullptr,
                *ScrollBoxPanel = nullptr;
    QPushButton *btnPanel = nullptr, *btnVector = nullptr, *btnOsci = nullptr, *btnFFT = nullptr,
                *btnDisplay = nullptr, *btnTrigger = nullptr;
    QGroupBox* grpBinary = nullptr;  // "Binäreingänge"
    std::array<QLabel*, 6> lblBI3to8{};
    std::array<TVisuCircle*, 8> cirBI{};
    QLabel *imgDev = nullptr, *imgDisp = nullptr;
    QPushButton *rctngltop = nullptr, *rctnglLeft = nullptr, *rctnglCenter = nullptr, *rctnglRight = nullptr,
                *rctnglbot = nullptr;
    QWidget* LytColors = nullptr;
    // btnu1 .. btnIR, tags 0..11.
    std::array<QPushButton*, 12> ColorButtons{};
    QPushButton* btnIR = nullptr;
    QMenu *PopUpOszi = nullptr, *PopupHrms = nullptr, *PopUpVect = nullptr;
    // The watchdog (`tmrDisp`): a 1 s timer on the window's loop while a display's stream is wanted.
    bool WatchdogRunning() const { return FDispTimer != 0; }
    // Shown after "Verbindungsabbruch": the values on the page are from before it.
    QLabel* lblLinkLost = nullptr;
    // Shown while no value block has come for a while (the stream is restarted after 10 s): how
    // long, and that the values on the page are old.
    QLabel* lblValuesLate = nullptr;
    static constexpr int CValuesLateSeconds = 4;

    // ---- Actions ----
    QAction* actMenuBack = nullptr;
    QAction *ActPanel = nullptr, *ActVector = nullptr, *ActOsci = nullptr, *actFFT = nullptr, *ActLoadFlow = nullptr;
    QAction *ActHrmULE = nullptr, *ActHrmULL = nullptr, *ActHrmIL = nullptr, *ActIHrmULE = nullptr,
            *ActIHrmULL = nullptr, *ActIHrmIL = nullptr, *ActFrqBandULE = nullptr, *ActFrqBandULL = nullptr,
            *ActFrqBandIL = nullptr;
    QAction *actAutoScale = nullptr, *actCopyData = nullptr, *actCopyImage = nullptr, *actStack = nullptr;

    // The device picture: into `imgDev` and onto `btnDisplay`.
    void SetDevImage(const QImage& Value);

    // ---- Overrides ----
    void ConnEst(TSender Sender, bool Connected) override;
    void UpdateMIColor() override;
    void UpdateGrid() override;
    void SetNewDisplayImage(TSender Sen, const std::vector<uint8_t>& imgStr) override;
    void PrepareShutdown() override;
    void LinkLost() override;
    void NewOnKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift) override;

    // ---- Handlers ----
    void actMenuBackExecute();
    void btnDisplayClick();
    void btnTriggerClick();
    void SetBinary(TSender Sender, uint32_t BinCnt, const std::vector<uint8_t>& BinStatus);
    void ColButtonClick();
    void tbFFTZoomChangeing();
    void tbFFTZoomTracking();
    void StartStreamProc();
    void StopStreamProc();

    // ---- State the tests read ----
    const TStrucInfo& StrucInf() const { return FStrucInf; }
    const std::vector<int32_t>& OsziArrNumbers() const { return FOsziArrNumbers; }
    bool DisplayActive() const { return FDisplayActive; }
    bool AutoScl() const { return FAutoScl; }
    MvFMPaintBox::TMvPaintBoxCrvTime* OsziBox() const;
    MvFMPaintBox::TMvPaintBoxCrvFFT* FFTBox() const;
    MvFMPaintBox::TMvPaintBoxHarm* HrmBox() const;
    MvFMPaintBox::TMvPaintBoxVecDiag* VectBox() const;
    MvFMPaintBox::TMvPaintBoxLoadFlow* LoadBox() const;

    void FormDestroy();

    // The device's answer to the software trigger: a word in the status bar, a refusal as a message.
    void TriggerAnswered(bool Ok, const std::string& Text);

private:
    void FormCreate();
    void BuildForm();
    QWidget* BuildStartPage();
    QWidget* BuildPanelPage();
    QWidget* BuildDisplayPage();
    void BuildColorBar();
    void BuildActions();
    // Every display action: the display kind, stream, page and paint box of the action's row.
    void ShowDisplay(TNovaDisp Disp, TDataObj Obj, QWidget* Page, bool CheckBack = true);
    void CreateHrmBox(bool Limits);
    void CreateCurveBox(bool Spectrum);
    MvFMPaintBox::TMvPaintBoxCrvFFT* CurveBox() const;
    void SelectOsciValues(MvFMPaintBox::TMvPaintBoxCrvFFT& Box);
    void SetColumnColors(MvFMPaintBox::TMvPaintBoxCrvFFT& Box);
    void CurvePopup(QAction* Act);
    void FreeBoxes();
    void GetNewDispThread();
    void tmrDispTimer();
    void StartWatchdog();
    void StopWatchdog();
    void KeyRect(TBtnControlDevice Btn);

    // Decoders of UpdateGrid; each checks the record's length first.
    bool KnownRecVersion();
    void DecodePanel(TByteSpan Rec, uint8_t Ver);
    void DecodeFrqBands(TByteSpan Rec, uint8_t Ver);
    void DecodeHarmonics(TByteSpan Rec, uint8_t Ver);
    void DecodeVectors(TByteSpan Rec, uint8_t Ver);
    void DecodeLoadFlow(TByteSpan Rec, uint8_t Ver);
    void DecodeOszi(TByteSpan Rec, uint8_t Ver, bool Spectrum);
    void StampBox(MvFMPaintBox::TMvPaintBox& Box, TByteSpan Rec);

    bool FAutoScl = false;
    TStrucInfo FStrucInf{};
    std::vector<int32_t> FOsziArrNumbers;
    MvFMPaintBox::TSingleArray FOsziArr;
    bool FDisplayActive = false;
    TMvTime FLastStream{};  // deadline of the next value block (or display picture)
    TMvTime FLastValues{};  // when the last value block came (or the stream was started)
    bool FValuesLate = false;
    bool FStreamRestarted = false;  // since the last value block
    void ShowValuesLate(int64_t Seconds);
    void ValuesLive();
    TMvTimerId FDispTimer = 0;
    std::vector<QLineEdit*> FPanelEdits;  // by the rows of CPanelFields
    std::shared_ptr<bool> FVisuAlive = std::make_shared<bool>(true);
    bool FVisuDestroyed = false;
};

} // namespace mv
