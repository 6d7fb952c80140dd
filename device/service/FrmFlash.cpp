#include "FrmFlash.h"

#include "LuaText.h"
#include "MvArchive.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvQtText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace mv {

namespace fs = std::filesystem;

namespace mv_frmflash_detail {

// The log memo's opacity: the page behind it shows through by half.
constexpr qreal CFlashLogOpacity = 0.5;

const char* FlashTrueFalse(bool b) { return b ? "True" : "False"; }

std::string WithSlash(std::string d)
{
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

// The extension with its dot, compared as it stands.
std::string EntryExt(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A part of a file name that came from a device or a list: separators, control characters and
// the names "." and ".." cannot choose another folder.
std::string FileNamePart(std::string s)
{
    for (char& c : s)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    if (s == "." || s == "..") s.assign(s.size(), '-');
    return s;
}

std::string FileSha256(const std::string& path)
{
    QFile f(ToQ(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    return h.result().toHex().toStdString();
}

} // namespace mv_frmflash_detail

using namespace mv_frmflash_detail;

// ---------------------------------------------------------------------------------------------
// Package

TFlashPackage UnpackFlashPackage(const std::string& zip, const std::string& tmpDir)
{
    TFlashPackage p;
    std::error_code ec;
    const std::string base = WithSlash(tmpDir);
    fs::create_directories(fs::u8path(base), ec);
    std::string templ = base + "fw_XXXXXX";
    if (!mkdtemp(templ.data())) {
        // the folder, not the package: said with its cause (a full disk)
        p.Error = std::string(SFlashUnpackFailed) + " " + WriteFailureText(templ, errno);
        return p;
    }
    p.Folder = WithSlash(templ);
    auto refuse = [&](const char* text) {
        p.Error = text;
        p.Image.clear();
        p.Readme.clear();
        p.Upload.clear();
        fs::remove_all(fs::u8path(p.Folder), ec);
        p.Folder.clear();
        return p;
    };
    std::vector<std::string> names;
    try {
        if (UnZipMyFile(zip, p.Folder, names) < 0) return refuse(SFlashUnreadable);
    } catch (const EArchiveError& e) {
        // A file that could not be written is the folder's fault (a full disk), not the package's.
        if (e.Errno == 0) return refuse(SFlashUnreadable);
        const std::string told = std::string(SFlashUnpackFailed) + " " + WriteFailureText(p.Folder + e.File, e.Errno);
        refuse("");
        p.Error = told;
        return p;
    } catch (const std::exception&) {
        // Not a ZIP, damaged, or an entry that leads outside, a link or a special file.
        return refuse(SFlashUnreadable);
    }
    std::vector<std::string> checksums;
    for (const std::string& name : names) {
        // The device takes its files by base name: an entry in a sub-folder has none of its own.
        if (name.find('/') != std::string::npos) return refuse(SFlashInvalid);
        const std::string ext = EntryExt(name);
        const std::string local = p.Folder + name;
        if (ext == ".txt") {
            p.Readme = local;
            continue;
        }
        if (ext == ".tgz") p.Image = name;
        if (ext == ".sha256") checksums.push_back(name);
        p.Upload.push_back(local);
    }
    if (p.Image.empty()) return refuse(SFlashInvalid);
    for (const std::string& c : checksums) {
        if (c != p.Image + ".sha256") continue;
        std::ifstream in(fs::u8path(p.Folder + c));
        std::string expected;
        in >> expected;
        const std::string got = FileSha256(p.Folder + p.Image);
        if (expected.size() != 64 || got.empty() || QString::fromStdString(expected).compare(ToQ(got), Qt::CaseInsensitive) != 0)
            return refuse(SFlashChecksum);
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Change log

TFrmChangelog::TFrmChangelog(QWidget* owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmChangelog"));
    setWindowTitle(QStringLiteral("Changelog"));
    resize(640, 480);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    mmoChangelog = new QPlainTextEdit(this);
    mmoChangelog->setObjectName(QStringLiteral("mmoChangelog"));
    mmoChangelog->setReadOnly(true);
    mmoChangelog->setFont(QFont(QStringLiteral("Courier New")));
    lay->addWidget(mmoChangelog, 1);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(50);
    auto* bl = new QHBoxLayout(bar);
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), bar);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnok = new QPushButton(QStringLiteral("Update Starten"), bar);
    btnok->setObjectName(QStringLiteral("btnok"));
    bl->addWidget(btnAbort, 1);
    bl->addWidget(btnok, 1);
    lay->addWidget(bar);
    connect(btnok, &QPushButton::clicked, this, [this] { done(CResultOk); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(CResultAbort); });
}

void TFrmChangelog::SetImages(const QImage& ok, const QImage& abort)
{
    if (!ok.isNull()) btnok->setIcon(QPixmap::fromImage(ok));
    if (!abort.isNull()) btnAbort->setIcon(QPixmap::fromImage(abort));
}

void TFrmChangelog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    QFile f(ToQ(FFN));
    if (!FFN.empty() && f.open(QIODevice::ReadOnly)) mmoChangelog->setPlainText(QString::fromUtf8(f.readAll()));
    // An empty pane would look like a log that failed to load.
    if (FFN.empty()) mmoChangelog->setPlaceholderText(QString::fromUtf8(SFlashNoChangelog));
}

// ---------------------------------------------------------------------------------------------
// Window

TFormFlash::TFormFlash(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    setObjectName(QStringLiteral("FormFlash"));
    SetCapt("Flash");
    auto* lay = new QVBoxLayout(PanelBack);
    lay->setContentsMargins(0, 0, 0, 0);
    mmoLog = new QPlainTextEdit(PanelBack);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    mmoLog->setFont(QFont(QStringLiteral("Courier New")));
    // Half transparent, through the memo's own colours: with an opacity effect the page beneath
    // the memo was never painted, and what the host showed before (its tile page) stayed there.
    QPalette half = mmoLog->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) {
        QColor c = half.color(role);
        c.setAlphaF(CFlashLogOpacity);
        half.setColor(role, c);
    }
    mmoLog->setPalette(half);
    lay->addWidget(mmoLog);
}

TFormFlash::~TFormFlash()
{
    *FFlashAlive = false;
    mmoLog->clear();
    LogCallBack(this, "Flash Begin Destroy");
    FSL.clear();
    if (FKind == KndMassFW && !FMassFlashDone && MassFlashSucc) {
        FMassFlashDone = true;
        MassFlashSucc(false, SFlashInterrupted);
    }
    RemoveUnpacked();
    LogCallBack(this, "Flash End Destroy");
    FormDestroy();
}

void TFormFlash::RemoveUnpacked()
{
    if (FUnpackDir.empty()) return;
    std::error_code ec;
    fs::remove_all(fs::u8path(FUnpackDir), ec);
    FUnpackDir.clear();
}

std::string TFormFlash::MassBackupName(const std::string& dir, uint32_t sn, const std::string& host,
                                       const std::string& id, const std::string& device)
{
    return fmt::sprintf("%s%d_%s_%s_%s.xml", dir, sn, FileNamePart(host), FileNamePart(id), FileNamePart(device));
}

void TFormFlash::ConnEst(TSender Sender, bool Connected)
{
    TFormBasic::ConnEst(Sender, Connected);
    if (!FComUnit) return;
    // The link opened again after a cancelled upload: the update is over, not started anew.
    if (FUploadCancelled) {
        if (Connected) UploadCancelled();
        return;
    }
    FComUnit->OnFlashDone = [this](TSender s, bool ok) { FlashDone(s, ok); };
    if (FKind == KndFirmware) {
        PrepareFirmware();
    } else if (FKind == KndMassFW) {
        FComUnit->SendCCCIFileNext = [this](TSender s, bool nak) { SendPerCCCI(s, nak); };
        FComUnit->NAKCB = [this](TSender s, uint32_t code) { MassNAKCB(s, code); };
        SetMassWriteFailure();
        StartWork(SUpdate);
        if (FDoMassBackup) GetPara(this);
        else UpdateFirmware();
    }
}

void TFormFlash::PrepareFirmware()
{
    if (FComUnit->isSSHCon()) {
        FComUnit->OnFlashDone = nullptr;
        std::weak_ptr<bool> alive = FFlashAlive;
        FComUnit->CheckSSHRight(
            "lua.user.print",
            [this, alive] {
                if (auto a = alive.lock(); a && *a) AskBackup();
            },
            [this, alive] {
                if (auto a = alive.lock(); a && *a) FlashDone(this, false);
            },
            true);
    } else {
        AskBackup();
    }
}

void TFormFlash::AskBackup()
{
    FComUnit->OnFlashDone = [this](TSender s, bool ok) { FlashDone(s, ok); };
    FComUnit->SendCCCIFileNext = [this](TSender s, bool nak) { SendPerCCCI(s, nak); };
    StartWork(SProgressConnecting);
    std::weak_ptr<bool> alive = FFlashAlive;
    DisplayMessage(SFlashBackupQuestion, mtConfirmation,
                   [this, alive](TSender s, TModalResult r) {
                       if (auto a = alive.lock(); a && *a) BackupDialogResult(s, r);
                   },
                   mbYes | mbNo, mbYes);
}

void TFormFlash::BackupDialogResult(TSender, TModalResult AResult)
{
    // The link went while the question was open: nothing follows, so the busy state ends here.
    if (!FComUnit || !FComUnit->IsConnected()) return EndWork();
    if (AResult == mrYes) GetPara(this);
    else if (!FFlashDone) UpdateFirmware();
}

void TFormFlash::ParaToTable(const std::string& FN)
{
    if (!FComUnit) return;
    if (FKind == KndFirmware) {
        const std::string folder = FComUnit->OwnTemplateFolder;
        const std::string name =
            fmt::sprintf("Para_%s_%d.xml", FileNamePart(FComUnit->Device()), FComUnit->SN());
        std::string chosen;
        std::string proposed = name;
        for (;;) {
            if (ChooseBackupFile) {
                chosen = ChooseBackupFile(folder, proposed);
            } else {
                if (CntDlgBoxes) CntDlgBoxes(true);
                chosen = FromQ(QFileDialog::getSaveFileName(this, QString(), ToQ(WithSlash(folder) + proposed),
                                                            QStringLiteral("Setup (*.xml)"), nullptr,
                                                            QFileDialog::DontConfirmOverwrite));
                if (CntDlgBoxes) CntDlgBoxes(false);
            }
            // The dialog's default extension: a name typed without one is a setup file.
            if (!chosen.empty() && fs::u8path(chosen).extension().empty()) chosen += ".xml";
            // An earlier backup of the same name is the user's: replaced only when they say so, the
            // dialog comes again when they do not (asked here, after the extension is added).
            std::error_code ec;
            if (chosen.empty() || !fs::exists(fs::symlink_status(fs::u8path(chosen), ec))) break;
            const std::string question = fmt::sprintf(SFlashBackupReplace, chosen);
            if (AskReplace ? AskReplace(chosen)
                           : MessageDlgSync(question, mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes)
                break;
            proposed = PathUtf8(fs::u8path(chosen).filename());
        }
        if (chosen.empty()) {
            LogCallBack(this, "Backup not saved: the dialog was cancelled");
            return AskWithoutBackup();
        }
        FComUnit->OwnTemplateFolder = WithSlash(PathUtf8(fs::u8path(chosen).parent_path()));
        std::string err;
        int errNo = 0;
        if (!CopyToNewFile(FN, chosen, 0666, &err, &errNo)) {
            // Without the backup the user asked for, the update does not start.
            LogCallBack(this, fmt::sprintf("Backup not saved %s: %s", chosen, err));
            EndWork();
            ShowFlashMessage(std::string(SFlashBackupFailed) + ": " + WriteFailureText(chosen, errNo), mtError);
            return;
        }
    } else if (FKind == KndMassFW) {
        const std::string name =
            MassBackupName(FMassBackupDir, FComUnit->SN(), FComUnit->Host(), FVuZazezID, FComUnit->Device());
        LogCallBack(this, fmt::sprintf("Save Backup %s", name));
        // The backup folder is handed around with the update files: a new file replaces whatever
        // stands at the name, a link included.
        std::string err;
        int errNo = 0;
        if (!CopyToNewFile(FN, name, 0666, &err, &errNo)) {
            LogCallBack(this, fmt::sprintf("Backup failed %s: %s", name, err));
            MassFail(std::string(SFlashBackupFailed) + ": " + WriteFailureText(name, errNo));
            return;
        }
    }
    if (!FFlashDone) UpdateFirmware();
}

void TFormFlash::AskWithoutBackup()
{
    std::weak_ptr<bool> alive = FFlashAlive;
    DisplayMessage(SFlashWithoutBackup, mtConfirmation,
                   [this, alive](TSender, TModalResult r) {
                       if (auto a = alive.lock(); !a || !*a) return;
                       if (r == mrYes && FComUnit && FComUnit->IsConnected()) {
                           LogCallBack(this, "Update without backup");
                           if (!FFlashDone) UpdateFirmware();
                           return;
                       }
                       LogCallBack(this, "Update not started: no backup");
                       EndWork();
                   },
                   mbYes | mbNo, mbNo);
}

std::string TFormFlash::CheckPackage(const std::string& tmpDir)
{
    RemoveUnpacked();
    FChecked.reset();
    TFlashPackage pkg = UnpackFlashPackage(FFN, tmpDir);
    LogCallBack(this, fmt::sprintf("Package %s: %s", FFN, pkg.Error.empty() ? std::string("ok") : pkg.Error));
    if (!pkg.Error.empty()) return pkg.Error;
    FUnpackDir = pkg.Folder;
    FChecked = std::move(pkg);
    return {};
}

void TFormFlash::UpdateFirmware()
{
    if (FFlashDone || !FComUnit) return;
    FFlashDone = true;
    const TFlashPackage pkg = FChecked ? *FChecked : UnpackFlashPackage(FFN, FComUnit->TmpDir);
    LogCallBack(this, fmt::sprintf("Package %s: %s", FFN, pkg.Error.empty() ? std::string("ok") : pkg.Error));
    if (!pkg.Error.empty()) {
        if (FKind == KndMassFW) {
            MassFail(pkg.Error);
        } else {
            EndWork();
            ShowFlashMessage(pkg.Error, mtError);
        }
        return;
    }
    FUnpackDir = pkg.Folder;
    FUpdFN = pkg.Image;
    FReadmeFN = pkg.Readme;
    FSL = pkg.Upload;
    FSentNames.clear();
    for (const std::string& f : FSL) FSentNames.push_back(PathUtf8(fs::u8path(f).filename()));
    // Plain FTP only where the link itself is not a secured one.
    if (!FComUnit->FtpActive()) {
        SendPerCCCI(this, false);
    } else {
        // The upload runs beside the window, which answers and can cancel it meanwhile.
        std::weak_ptr<bool> alive = FFlashAlive;
        FUploading = FFtpUpload = true;
        if (!FComUnit->SendFTPFiles(FSL, "/flashdrive0/data/ccci/scratchpad", [this, alive](TComUnit::TFtpSendResult r) {
                if (auto a = alive.lock(); !a || !*a) return;
                FtpSent(r);
            }))
            FtpSent(TComUnit::TFtpSendResult::Failed);
    }
}

void TFormFlash::FtpSent(TComUnit::TFtpSendResult Result)
{
    FUploading = FFtpUpload = false;
    if (FUploadCancelled || Result == TComUnit::TFtpSendResult::Cancelled) {
        UploadCancelled();
    } else if (Result == TComUnit::TFtpSendResult::Sent) {
        FSL.clear();
        StartFlash();
    } else if (FKind == KndMassFW) {
        FlashDone(this, false);
    } else {
        EndWork();
        ClearScratchpad([this] { ShowFlashMessage(SFlashUploadFailed, mtError); });
    }
}

void TFormFlash::SendPerCCCI(TSender, bool NAKFailed)
{
    if (!FComUnit) return;
    FUploading = false;
    // (a link that could not be closed: the file on its way has arrived, the next is not sent)
    if (FUploadCancelled) {
        UploadCancelled();
        return;
    }
    if (NAKFailed) {
        if (FKind == KndMassFW) {
            FlashDone(this, false);
            return;
        }
        // The device refused a file and runs on as it was: the link stays.
        EndWork();
        ClearScratchpad([this] { ShowFlashMessage(SFlashUploadFailed, mtError); });
        return;
    }
    if (FKind != KndFirmware && FKind != KndMassFW) return;
    if (FSL.empty()) {
        StartFlash();
        return;
    }
    const std::string file = FSL.front();
    FSL.erase(FSL.begin());
    FUploading = true;
    SendCommandToComCCCIFile("CCC_SCRATCH_PAD_WR", 7, 0, 2, PathUtf8(fs::u8path(file).filename()), file);
    LogCallBack(this, fmt::sprintf("SendTo=%s", file));
}

void TFormFlash::StartFlash()
{
    FUploading = false;
    if (FShuttingDown) {
        EndWork();
        return;
    }
    if (!FComUnit) return;
    const std::string image = LuaStringLiteral("~/" + FUpdFN);
    if (FKind == KndFirmware) {
        std::weak_ptr<bool> alive = FFlashAlive;
        FCLfrm = new TFrmChangelog(this);
        FCLfrm->SetImages(ImgOK(), imgAbort());
        FCLfrm->SetReadme(FReadmeFN);
        EndWork();
        if (CntDlgBoxes) CntDlgBoxes(true);
        const int r = FCLfrm->exec();
        if (auto a = alive.lock(); !a || !*a) return;
        if (CntDlgBoxes) CntDlgBoxes(false);
        delete FCLfrm;
        FCLfrm = nullptr;
        if (!FComUnit) return;
        if (r == TFrmChangelog::CResultOk && !FShuttingDown) {
            if (FComUnit->isSSHCon()) {
                FComUnit->OnFlashDone = nullptr;
                FComUnit->TmpLUACallBack = [this, alive](const std::string& text) {
                    const bool ok = QString::fromStdString(text).contains(QStringLiteral("No Error"), Qt::CaseInsensitive);
                    FLoop.Post([this, alive, ok, text] {
                        if (auto a = alive.lock(); !a || !*a) return;
                        if (!ok) FRefusal = FromQ(ToQ(text).trimmed());
                        FlashDone(this, ok);
                    });
                };
                FUpdFN = "FW = print(uti.err2ascii(uti.fwUpdate(" + image + ")))";
            } else {
                FUpdFN = "uti.fwUpdate(" + image + ")";
            }
            // From here the device installs: the user waits for its result and cannot stop it.
            FInstalling = true;
            LabSBar->setText(ToQ(SFlashInstalling));
            StartWork(SUpdate);
            SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, FUpdFN, true);
        } else {
            FComUnit->RequestClose = nullptr;
            FlashDone(this, false);
        }
    } else if (FKind == KndMassFW) {
        FUpdFN = "uti.fwUpdate(" + image + ")";
        SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, FUpdFN, true);
    }
}

void TFormFlash::FlashDone(TSender, bool Success)
{
    FUploading = false;
    if (std::exchange(FInstalling, false)) LabSBar->clear();
    // A refused update is told with the device's own words, not only as a failure.
    std::string refusal = std::exchange(FRefusal, std::string());
    if (!Success && refusal.empty() && FComUnit) refusal = FComUnit->LuaErrorText();
    if (!Success && FKind == KndFirmware && !FSentNames.empty()) {
        // told once the image is gone from the device again (the window goes with the message)
        ClearScratchpad([this, refusal] {
            FRefusal = refusal;
            FlashDone(this, false);
        });
        return;
    }
    if (!refusal.empty()) LogCallBack(this, "Flash refused: " + refusal);
    if (FKind == KndFirmware) {
        LogCallBack(this, std::string("Flash Succ: ") + FlashTrueFalse(Success));
        // A device that refused the update (or was never asked) runs on as it was: its link
        // stays, and the message is the one word about it; one that updates restarts.
        if (Success && FComUnit) FComUnit->DoDisconnect(false);
        EndWork();
        std::weak_ptr<bool> alive = FFlashAlive;
        const std::string told =
            Success ? std::string(SFlashDone) : std::string(SFlashNotDone) + (refusal.empty() ? "" : "\n" + std::string(SFlashDeviceSays) + refusal);
        DisplayConnMessage(told, Success ? mtInformation : mtWarning,
                           [this, alive](TSender s, TModalResult r) {
                               // The window may have been closed while the message was open.
                               if (auto a = alive.lock(); a && *a) Shutdown(s, r);
                           },
                           mbOK, mbOK);
        LogCallBack(this, "Flashdone After Message");
    } else if (FKind == KndMassFW) {
        if (FMassFlashDone) return;
        HandleMassFW(Success, Success           ? std::string()
                              : refusal.empty() ? std::string(SFlashMassFailed)
                                                : std::string(SFlashMassFailed) + ": " + refusal);
    }
}

bool TFormFlash::TransferRunning() const
{
    // (a mass update asks nobody: its window is closed by its own result)
    return FKind == KndFirmware && (FUploading || FInstalling) && !FShuttingDown && FComUnit &&
           FComUnit->IsConnected() && !FComUnit->ShutingDown();
}

std::string TFormFlash::TransferNotCancellable() const
{
    return FInstalling ? std::string(SFlashInstalling) : std::string();
}

void TFormFlash::CancelTransfer()
{
    if (!TransferRunning() || FInstalling) return;
    LogCallBack(this, "Firmware upload cancelled by the user");
    FSL.clear();
    FUploading = false;
    FUploadCancelled = true;
    if (FFtpUpload) {
        // The FTP upload gives its file up within about a second and deletes what it put on the
        // device; the session link stays, and its end is told then (FtpSent).
        FComUnit->CancelFTPSend();
        EndWork();
        ResetProgress();
        return;
    }
    // (the end of the next Lua answer, the new session's first, is no update's result)
    FComUnit->OnFlashDone = nullptr;
    // The protocol cannot stop a file on its way: the link is closed (the device drops the part it
    // has) and opened again, whose session ends the update. A link that cannot be closed lets the
    // file arrive, and its answer ends it.
    if (!AbortExchange(true, true)) TellUploadStillComing();
}

void TFormFlash::TellUploadStillComing()
{
    if (!LabSBar || !FComUnit) return;
    const uint32_t rate = FComUnit->LinkBytesPerSecond();
    const auto frame = FComUnit->FrameBeingSent();
    int64_t left = 0;
    if (frame && rate > 0) {
        // The port takes a frame into its buffers at once; the line carries it at its rate from
        // the start of the write, so the time since then is what has gone.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - frame->Since);
        left = std::max<int64_t>(0, frame->Bytes - since.count() * static_cast<int64_t>(rate) / 1000);
    }
    std::string told = std::string(SFlashUploadCancelled) + SFlashPartStillComing;
    told += StillComingFor(left, rate);
    told += ". Danach ist die Verbindung wieder frei.";
    LogCallBack(this, "Upload cancelled, the frame on its way still arrives: " + std::to_string(left) + " bytes left");
    // (no tooltip of its own: the line shows a cut text whole there itself, and an own one would
    // outlive the text)
    LabSBar->setText(ToQ(told));
}

bool TFormFlash::CanCloseQuery()
{
    if (!TransferRunning()) return true;
    if (FUploading) return AgreedToCancelTransfer(SFlashLeaveUpload);
    if (CntDlgBoxes) CntDlgBoxes(true);
    const TModalResult r = MessageDlgSync(SFlashLeaveInstall, mtConfirmation, mbYes | mbNo, mbNo, this);
    if (CntDlgBoxes) CntDlgBoxes(false);
    return r == mrYes;
}

void TFormFlash::UploadCancelled()
{
    FUploadCancelled = false;
    FUploading = false;
    LogCallBack(this, "Upload cancelled: the device keeps its firmware");
    ClearScratchpad([this] {
        LabSBar->setText(ToQ(SFlashUploadCancelled));
        // A user who left the window while the upload ran was told by that question; a box
        // coming later over whatever page is shown then would be a stray one.
        if (FShuttingDown)
            LogCallBack(this, SFlashUploadCancelled);
        else
            ShowFlashMessage(SFlashUploadCancelled, mtInformation);
    });
}

void TFormFlash::ClearScratchpad(std::function<void()> Then)
{
    const std::vector<std::string> names = std::exchange(FSentNames, {});
    if (names.empty() || !FComUnit || !FComUnit->IsConnected()) {
        Then();
        return;
    }
    std::string lua;
    for (const std::string& n : names) lua += "pcall(fs.rm, " + LuaText("/mnt/flashdrive0/data/ccci/scratchpad/" + n) + ")\r\n";
    LogCallBack(this, "Scratchpad cleared of the update: " + std::to_string(names.size()) + " file(s)");
    auto once = std::make_shared<std::function<void()>>(std::move(Then));
    std::weak_ptr<bool> alive = FFlashAlive;
    auto run = [once, alive] {
        if (auto a = alive.lock(); !a || !*a || !*once) return;
        std::function<void()> f = std::exchange(*once, nullptr);
        f();
    };
    SendLuaToCom(lua, [run](const std::string&, bool last) {
        if (last) run();
    });
    FLoop.PostDelayed(5000, run);
}

void TFormFlash::MassFail(const std::string& text)
{
    FFlashDone = true;
    HandleMassFW(false, text);
}

void TFormFlash::HandleMassFW(bool Success, const std::string& Text)
{
    EndWork();
    FMassFlashDone = true;
    if (MassFlashSucc) MassFlashSucc(Success, Text);
    LogCallBack(this, "Flashdone After Message");
    std::weak_ptr<bool> alive = FFlashAlive;
    FLoop.PostDelayed(FMassCloseDelayMs, [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (FComUnit && FComUnit->RequestClose) FComUnit->RequestClose(FComUnit);
    });
}

void TFormFlash::MassNAKCB(TSender Sender, uint32_t) { FlashDone(Sender, false); }

void TFormFlash::Shutdown(TSender, TModalResult)
{
    if (FlashClose) FlashClose(this);
    LogCallBack(this, "Flashdone Before Disconnect");
    LogCallBack(this, "Flashdone After Disconnect");
}

void TFormFlash::ThreadExceptCallBack(TSender Sender)
{
    TFormBasic::ThreadExceptCallBack(Sender);
    if (FKind == KndFirmware) {
        Shutdown(Sender, mrNone);
    } else if (FKind == KndMassFW && !FMassFlashDone && MassFlashSucc) {
        FMassFlashDone = true;
        MassFlashSucc(false, SFlashInterrupted);
    }
}

void TFormFlash::PrepareShutdown()
{
    FShuttingDown = true;
    if (FCLfrm) FCLfrm->done(TFrmChangelog::CResultAbort);
    TFormBasic::PrepareShutdown();
}

void TFormFlash::CheckData() { SetNAKCB(); }

void TFormFlash::SetNAKCB()
{
    if (FKind != KndMassFW || !FComUnit) return;
    // No questions in a mass update: a refusal ends this device's update instead of waiting on a
    // message nobody answers.
    FComUnit->DisplayConnMessage = nullptr;
    FComUnit->NAKCB = [this](TSender s, uint32_t code) { MassNAKCB(s, code); };
    SetMassWriteFailure();
}

void TFormFlash::SetMassWriteFailure()
{
    // Nobody answers a message in a mass update: what could not be stored (the parameter set read
    // for the backup) ends this device with its cause, and the run goes on with the next.
    std::weak_ptr<bool> alive = FFlashAlive;
    FComUnit->OnWriteFailure = [this, alive](TSender, const std::string& text) {
        auto fail = [this, alive, text] {
            if (auto a = alive.lock(); !a || !*a || FMassFlashDone) return;
            LogCallBack(this, "Mass update ended: " + text);
            MassFail(text);
        };
        if (FLoop.InLoopThread()) fail();
        else FLoop.Post(fail);
    };
}

void TFormFlash::LogPrepare(TSender Sender, const std::string& LogStr, bool ToMemo)
{
    if (ToMemo) {
        std::weak_ptr<bool> alive = FFlashAlive;
        auto append = [this, alive, LogStr] {
            if (auto a = alive.lock(); !a || !*a) return;
            try {
                QString line = ToQ(LogStr);
                while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
                mmoLog->appendPlainText(line);
            } catch (const std::exception& e) {
                LogCallBack(this, fmt::sprintf("Exception %s while writing %s to LogMemo: ", e.what(), LogStr));
            }
        };
        if (FLoop.InLoopThread()) append();
        else FLoop.Post(append);
    }
    TFormBasic::LogPrepare(Sender, LogStr, ToMemo);
}

void TFormFlash::ShowFlashMessage(const std::string& text, TMsgDlgType type)
{
    DisplayConnMessage(text, type, nullptr, mbOK, mbOK);
}

} // namespace mv

#include "moc_FrmFlash.cpp"
