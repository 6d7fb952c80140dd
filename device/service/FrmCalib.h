// The calibration wizard of a Nova device: requirements, identification, test conditions, then
// the calibration proper (zero, reference, state of each input) with the device's Lua calibration
// commands, and at the end the certificate, made by the report library before the device closes
// its calibration and is reset. Waits run on the window's event loop, so tests drive them on a
// virtual clock.
#pragma once

#include "NovaBasic.h"
#include "NovaReportLib.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QShortcut;
class QStackedWidget;

namespace mv {

class TFrame5;

// Steps after the certificate: the calibration is being closed, then the device reset, then the window closes.
inline constexpr int CCalibStepClosing = 1000;
inline constexpr int CCalibStepResetting = 1001;
inline constexpr int CCalibStepClosed = 1002;

// Texts of a step the user waits for: stopped, left, or past stopping.
inline constexpr const char* SCalibCancelled = "Kalibration abgebrochen";
inline constexpr const char* SCalibCancelAfterAnswer = "Die Kalibration wird nach der Antwort des Geräts abgebrochen …";
inline constexpr const char* SCalibFinishing =
    "Das Prüfzertifikat ist erstellt; das Gerät schließt die Kalibration ab und startet neu. Das lässt sich nicht "
    "mehr abbrechen.";
// A command the device did not answer in time: its text, the seconds waited.
inline constexpr const char* SCalibNoAnswer =
    "Das Gerät hat auf „%s“ nicht innerhalb von %d s geantwortet. Die Kalibration wurde abgebrochen; das Gerät hat "
    "die offene Kalibration verworfen.";
inline constexpr const char* SCalibLeaveStep = "Ein Kalibrierschritt läuft noch.\r\n\r\nKalibration abbrechen und schließen?";
inline constexpr const char* SCalibLeaveFinishing =
    "Das Gerät schließt die Kalibration noch ab und startet neu.\r\n\r\nFenster trotzdem schließen?";

class TFrmCalib : public TFormBasic {
    Q_OBJECT
public:
    explicit TFrmCalib(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFrmCalib() override;

    // ---- Properties the host sets ----
    void SetSoftware(const std::string& v) { FSWVer = v; }
    std::function<void()> CloseCalib;
    // Where the report library lies (default: beside the program).
    void SetReportLib(const std::string& path) { FReportLib = TNovaReportLib(path); }

    // ---- Form ----
    QStackedWidget* tbcCalib = nullptr;
    QWidget *tbtmStart = nullptr, *TbtmEinrichtung = nullptr, *tbtmBedingungen = nullptr, *tbtmKailb = nullptr;
    QPushButton* rctgnlStart = nullptr;
    QLabel* txtError = nullptr;
    QLineEdit *edtDeviceType = nullptr, *edtSN = nullptr, *edtFrei1 = nullptr, *EdtFrei1Val = nullptr,
              *EdtFrei2 = nullptr, *EdtFrei2Val = nullptr, *edtUser = nullptr, *edtDate = nullptr, *edtTime = nullptr;
    QPlainTextEdit* mmoVorschrift = nullptr;
    QLineEdit *edtAirTemp = nullptr, *edtRelAirHum = nullptr, *edtPressure = nullptr, *edtSW = nullptr;
    std::array<QLineEdit*, 2> edtModel{}, edtSerNum{}, edtChkNum{}, edtCalTo{}, edtCert{};
    QGroupBox* grpAnnotation = nullptr;
    QLineEdit* edtannotation = nullptr;
    QPushButton* btnStandardwerte = nullptr;
    QWidget* lytframe = nullptr;
    std::array<QLabel*, 7> rrBoxes{};  // rrsrc, rrFrequ, rrNull, rrSrcCon, rrRef, rrCheck, rrFinal
    QWidget* pnl1 = nullptr;
    QWidget* rctnglAni = nullptr;
    QWidget* lytbcknxt = nullptr;
    QPushButton *rctgnlBack = nullptr, *rctnglRestartCalib = nullptr, *rctngSaveExit = nullptr, *rctnglNext = nullptr,
                *rctglAbort = nullptr;
    QPropertyAnimation *fltnmtnProgress = nullptr, *fltnmtnIdle = nullptr;
    // Stops the step under way (shown over the bar while one runs).
    QPushButton* btnCalibCancel = nullptr;

    // ---- Wizard ----
    void ConnEst(TSender Sender, bool Connected) override;
    void NextStep();
    void SendCalibCommand(const std::string& Cmd);
    void CheckLUAResult(const std::string& Answer);
    void CheckStatus(const std::string& Answer);
    void SetStat(int Index, int Kind);
    bool ConvertReferenz();
    void WaitProc(int Seconds);
    void StartWaitAni(int Seconds);
    void StartIdleAni();

    // ---- Handlers ----
    void sbtnStartClick();
    void btnNextClick();
    void rctgnlBackClick();
    void rctnglRestartCalibClick();
    void rctglAbortClick();
    void fltnmtnProgressFinish();
    void rctngSaveExitClick();
    void StandardwerteClick();

    // A step under way (a command the device answers, a measuring time) is what the user waits
    // for: it holds off the idle time-out and leaving asks. A wait stops at once, a command after
    // the device's answer (its measurement is not cut off); the certificate's closing steps run on.
    bool TransferRunning() const override;
    std::string TransferNotCancellable() const override;
    void CancelTransfer() override;
    bool CanCloseQuery() override;

    // How long a calibration command waits for the device's answer.
    int CommandDeadlineMs = 60000;

    int Step() const { return FStep; }
    bool Status() const { return FStatus; }
    QWidget* ActiveFrame() const { return FActiveFrame; }
    const std::map<std::string, std::string>& ReportDict() const { return FReportDict; }
    // The colour kind of a progress box (0 grey, 1 current, 2 done, else red).
    int StatKind(int Index) const { return FStatKinds.at(static_cast<size_t>(Index)); }
    // The certificate's file name for the serial number and the run's date.
    static std::string CertificateName(const std::string& SN, const std::string& IsoDate);

private:
    void BuildCalibForm();
    template <class F>
    F* ShowFrame();
    void ShowPage(QWidget* page);
    void SetButtons(int step);
    TFrame5* StatusFrame() const;
    // The answer to a closing command: after the calibration's close the reset, after the reset the window.
    void ClosingAnswer();

    std::string FRefI, FRefU;
    bool FSixtyHz = false;  // the reference frequency chosen for this run
    bool FStatus = false;
    // The status lines that were not confirmed in this run, with what the device said, for the
    // reason shown beside a failed result.
    std::vector<QString> FUnconfirmed;
    std::string FSWVer;
    QWidget* FActiveFrame = nullptr;
    std::map<std::string, std::string> FReportDict;
    int FStep = 0;
    std::array<int, 7> FStatKinds{};
    std::string FRunDate;   // yyyy-mm-dd of the run, for the certificate's file name
    uint64_t FWaitId = 0;   // the wait whose end is due; a later wait or a stop cancels it
    bool FWaiting = false;
    bool FTimedWait = false;    // the step under way is a measuring time, not a command
    bool FCancelAsked = false;  // stop the run when the command under way is answered
    // Ends the run after a cancel: the device drops its open calibration, the start page follows.
    void StopRun();
    // The command under way had no answer by its deadline: the run ends as after a cancel.
    void CommandUnanswered(const std::string& Cmd);
    // The link closed at a deadline is open again: the device is told to drop its calibration.
    bool FDropOnReopen = false;
    // The cancel button and Esc follow the step under way.
    void ShowStepControls();
    QShortcut* FEscStop = nullptr;
    TNovaReportLib FReportLib;
    std::shared_ptr<bool> FCalibAlive = std::make_shared<bool>(true);
};

} // namespace mv
