// The firmware update of one Nova device from an update package (a ZIP archive with a ".tgz"
// image and ".txt" change logs): optional parameter backup, unpacking into a fresh folder of its
// own, upload of every file but the change logs (one scratchpad file at a time, or by FTP where
// the link is not a secured one), the change log for confirmation, then the device's update
// command and its result. In a mass update the same without questions, reported to the host.
#pragma once

#include "NovaBasic.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace mv {

enum TKind : uint8_t { KndFirmware, KndStatus, KndMassFW };

// Texts of the window.
inline constexpr const char* SFlashInvalid = "Die Updatedatei scheint ungültig zu sein!";
inline constexpr const char* SFlashUploadFailed = "Fehler beim Hochladen der Firmware";
inline constexpr const char* SFlashDone = "Update abgeschlossen!";
inline constexpr const char* SFlashNotDone = "ACHTUNG: Das Update war nicht erfolgreich!";
inline constexpr const char* SFlashMassFailed = "Update fehlgeschlagen";
// Followed by the device's own answer to an update it refused.
inline constexpr const char* SFlashDeviceSays = "Das Gerät meldet: ";
inline constexpr const char* SFlashInterrupted = "Verbindung während des Updates unterbrochen";
inline constexpr const char* SFlashUnreadable = "Die Updatedatei kann nicht gelesen werden!";
inline constexpr const char* SFlashUnpackFailed = "Die Updatedatei kann nicht entpackt werden.";
inline constexpr const char* SFlashChecksum = "Die Prüfsumme der Updatedatei stimmt nicht!";
inline constexpr const char* SFlashBackupFailed = "Parametersicherung fehlgeschlagen";
inline constexpr const char* SFlashWithoutBackup =
    "Die Parametersicherung wurde nicht gespeichert. Wollen Sie das Firmwareupdate ohne Parametersicherung "
    "durchführen?";
inline constexpr const char* SFlashNoChangelog = "Das Update-Paket enthält kein Änderungsprotokoll (keine .txt-Datei).";
inline constexpr const char* SFlashBackupReplace = "Die Datei %s existiert bereits. Wollen Sie sie wirklich überschreiben?";
// Said while the device installs (the update cannot be stopped then) and after a cancelled upload.
inline constexpr const char* SFlashInstalling =
    "Das Gerät installiert die neue Firmware. Die Installation kann nicht abgebrochen werden, bitte warten Sie auf "
    "das Ergebnis.";
inline constexpr const char* SFlashUploadCancelled =
    "Firmwareupdate abgebrochen: das Gerät arbeitet mit der bisherigen Firmware weiter.";
inline constexpr const char* SFlashPartStillComing =
    " Der Teil der Firmware, der schon unterwegs ist, muss über die serielle Verbindung noch ankommen";
inline constexpr const char* SFlashLeaveUpload = "Die Firmware wird noch zum Gerät übertragen.";
inline constexpr const char* SFlashLeaveInstall =
    "Das Gerät installiert die neue Firmware noch. Die Installation läuft im Gerät weiter, ihr Ergebnis wird "
    "dann nicht angezeigt.\r\n\r\nFenster trotzdem schließen?";
inline constexpr const char* SFlashBackupQuestion =
    "Wir empfehlen Ihnen eine Parametersicherung vor dem Firmwareupdate. Wollen Sie diese jetzt durchführen?";

// The change log shown before the update starts.
class TFrmChangelog : public QDialog {
    Q_OBJECT
public:
    explicit TFrmChangelog(QWidget* owner = nullptr);
    void SetReadme(const std::string& fn) { FFN = fn; }
    void SetImages(const QImage& ok, const QImage& abort);
    QPlainTextEdit* mmoChangelog = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnok = nullptr;
    // Modal results of the buttons.
    static constexpr int CResultOk = 1;
    static constexpr int CResultAbort = 3;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string FFN;
};

// What a package holds, unpacked: the image's entry name, the change log (last ".txt" entry in
// archive order) and the files to upload in archive order (the image among them). `Error` is
// empty when the package can be used.
struct TFlashPackage {
    std::string Folder;  // the fresh folder the package was unpacked into
    std::string Image;
    std::string Readme;
    std::vector<std::string> Upload;
    std::string Error;
};
// Unpacks `zip` into a new folder below `tmpDir` (refusing links, "../" and sub-folder entries)
// and sorts its entries. An entry "<image>.sha256" holds the image's SHA-256 (hex, optionally
// followed by the name): it is checked here and uploaded with the others.
TFlashPackage UnpackFlashPackage(const std::string& zip, const std::string& tmpDir);

class TFormFlash : public TFormBasic {
    Q_OBJECT
public:
    explicit TFormFlash(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormFlash() override;

    // ---- Set by the host ----
    void SetKind(TKind k) { FKind = k; }
    TKind Kind() const { return FKind; }
    void SetFN(const std::string& fn) { FFN = fn; }
    TFormClose FlashClose;
    void SetMassBackupDir(const std::string& d) { FMassBackupDir = d; }
    void SetDoMassBackup(bool b) { FDoMassBackup = b; }
    void SetVuZazezID(const std::string& id) { FVuZazezID = id; }
    std::function<void(bool success, const std::string& text)> MassFlashSucc;
    // The backup file chosen in the save dialog (`dlgSave1`): folder and proposed name in, the
    // chosen path out, empty when cancelled. Default: the file dialog.
    std::function<std::string(const std::string& folder, const std::string& name)> ChooseBackupFile;
    // The question before the backup replaces a file of the chosen name: true replaces it, false
    // shows the dialog again. Default: a message box with SFlashBackupReplace.
    std::function<bool(const std::string& file)> AskReplace;
    // The delay before a finished mass update asks to be closed (2000 ms).
    uint32_t FMassCloseDelayMs = 2000;

    QPlainTextEdit* mmoLog = nullptr;
    TFrmChangelog* FCLfrm = nullptr;

    // ---- Overridden ----
    void ConnEst(TSender Sender, bool Connected) override;
    void LogPrepare(TSender Sender, const std::string& LogStr, bool ToMemo) override;
    void ParaToTable(const std::string& FN) override;
    void ThreadExceptCallBack(TSender Sender) override;
    void PrepareShutdown() override;
    void CheckData() override;
    // The upload and the installation are what the user waits for. The upload can be cancelled
    // (the device has begun nothing: a half-sent image is never taken, and the files already there
    // are removed again); the installation cannot, as a stopped installation leaves the device
    // worse off than one that finishes.
    bool TransferRunning() const override;
    std::string TransferNotCancellable() const override;
    void CancelTransfer() override;
    bool CanCloseQuery() override;
    bool Uploading() const { return FUploading; }
    bool Installing() const { return FInstalling; }

    // Unpacks the package into `tmpDir` before anything connects; empty when it can be used (it
    // is then kept for the update), else why not.
    std::string CheckPackage(const std::string& tmpDir);

    // ---- Steps ----
    void UpdateFirmware();
    void SetNAKCB();
    void AskBackup();
    void BackupDialogResult(TSender Sender, TModalResult AResult);
    void SendPerCCCI(TSender Sender, bool NAKFailed);
    void StartFlash();
    void FlashDone(TSender Sender, bool Success);
    void MassNAKCB(TSender Sender, uint32_t errCode);
    void Shutdown(TSender Sender, TModalResult AResult);

    // The Lua command that started (or will start) the update; the image's name before that.
    const std::string& UpdateCommand() const { return FUpdFN; }
    const std::string& ReadmeFile() const { return FReadmeFN; }
    const std::string& UnpackFolder() const { return FUnpackDir; }
    bool FlashStarted() const { return FFlashDone; }
    // The mass backup's file name: "%s%d_%s_%s_%s.xml" with every part made safe for a file name.
    static std::string MassBackupName(const std::string& dir, uint32_t sn, const std::string& host,
                                      const std::string& id, const std::string& device);

private:
    void PrepareFirmware();
    void HandleMassFW(bool Success, const std::string& Text);
    // A mass update that cannot go on reports `text` once and asks to be closed.
    void MassFail(const std::string& text);
    void SetMassWriteFailure();
    // The user asked for a backup and saved none: the update goes on only when they say so.
    void AskWithoutBackup();
    void ShowFlashMessage(const std::string& text, TMsgDlgType type);
    void RemoveUnpacked();
    // An update that does not run leaves nothing of it in the device's scratchpad: its files are
    // removed there, then `Then` runs (after the device's answer, or after a few seconds without).
    void ClearScratchpad(std::function<void()> Then);

    bool FShuttingDown = false;
    bool FFlashDone = false;
    bool FUploading = false;        // a file of the update is on its way to the device
    bool FInstalling = false;       // the update command is sent, its result not yet in
    bool FUploadCancelled = false;  // the user stopped the upload; told once the link is back
    bool FFtpUpload = false;        // the upload runs by FTP beside the window
    // The end of an FTP upload (on the window's thread).
    void FtpSent(TComUnit::TFtpSendResult Result);
    // Ends a cancelled upload: its files leave the scratchpad, and the user is told.
    void UploadCancelled();
    // A cancel on a link that cannot stop the frame on its way: says how long it still takes.
    void TellUploadStillComing();
    std::optional<TFlashPackage> FChecked;  // the package unpacked before the connection
    std::string FFN;
    std::string FReadmeFN;
    std::vector<std::string> FSL;
    std::vector<std::string> FSentNames;  // the names the update's files have in the scratchpad
    std::string FUpdFN;
    std::string FRefusal;  // what the device answered to an update it refused
    TKind FKind = KndFirmware;
    std::string FMassBackupDir;
    bool FDoMassBackup = false;
    bool FMassFlashDone = false;
    std::string FVuZazezID;
    std::string FUnpackDir;
    std::shared_ptr<bool> FFlashAlive = std::make_shared<bool>(true);
};

} // namespace mv
