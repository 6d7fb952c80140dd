/*
 * Runs a status script on the connected device and spreads its answer over a stack of pages. The
 * script goes up through the scratchpad, a Lua command runs it, and the result file is fetched and
 * parsed into key and value pairs that fill the pages. Handlers set on FComUnit chain these steps.
 * Log, certificate and capture downloads use the same scratchpad, so flags such as FStatusRunning
 * and FRefreshWaiting make one job wait for another. Callbacks that can come after the window is
 * gone are cleared by the destructor or test FStatusAlive first.
 */
#include "FrmStatus.h"

#include "MvCodec.h"
#include "MvDisplayText.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "NovaBaseLayout.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace mv {

namespace fs = std::filesystem;

namespace mv_frmstatus_detail {
// Changing from one page to another takes two fades, out and then in, so about 0.4 s in all.
constexpr int CStatusFadeSteps = 10;
constexpr uint32_t CStatusFadeStepMs = 20;  // 0.2 s a fade

// Both parts are read as UTF-8, whatever the system's own narrow encoding is, so umlauts in a
// folder name survive. An absolute `name` would replace `dir`, as the path operator does.
std::string StatusPath(const std::string& dir, const std::string& name)
{
    return PathUtf8(fs::u8path(dir) / fs::u8path(name));
}

// The error_code overload keeps a bad path from throwing: an error counts as "not there", and so
// does a folder.
bool StatusFileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::u8path(path), ec);
}

// False means the file could not be opened, and `out` is then untouched. An empty file gives true
// and an empty text. Binary mode leaves the line ends as the device wrote them.
bool StatusReadText(const std::string& path, std::string& out)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

QString StatusWinQ(const std::string& s) { return QString::fromStdString(s); }
} // namespace mv_frmstatus_detail
using namespace mv_frmstatus_detail;

TfrmStatus::TfrmStatus(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    setObjectName(QStringLiteral("frmStatus"));
    SetFrmCaption("Status");
    // The order matters: CreateFrames parents its pages to lytFrame and adds them to FStack, and
    // both are made here.
    BuildStatusForm();
    CreateFrames();
    // A cancelled dialog gives an empty string, which SaveDownloaded takes as "leave the file
    // where it is".
    AskSavePath = [this](const std::string& folder, const std::string& name) {
        return QFileDialog::getSaveFileName(this, {}, StatusWinQ(StatusPath(folder, name))).toStdString();
    };
    ShowFolder = [](const std::string& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(StatusWinQ(folder))); };
}

// The alive flag goes down first. The shared flag itself lives until the members are destroyed, so
// a callback that runs during the teardown still finds it and reads false.
TfrmStatus::~TfrmStatus()
{
    *FStatusAlive = false;
    // The handlers in OnFlashDone and SendCCCIFileNext hold `this` without testing the alive flag,
    // so they have to be gone before the window is.
    if (FComUnit) {
        FComUnit->OnFlashDone = nullptr;
        FComUnit->SendCCCIFileNext = nullptr;
        FComUnit->ScratchPadCallBack = nullptr;
    }
    DestroyFrames();
    FormDestroy();
}

void TfrmStatus::BuildStatusForm()
{
    auto* l = new QHBoxLayout(PanelBack);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    scrlbxMenu = new QScrollArea(PanelBack);
    scrlbxMenu->setObjectName(QStringLiteral("scrlbxMenu"));
    scrlbxMenu->setFixedWidth(217);
    scrlbxMenu->setWidgetResizable(true);
    scrlbxMenu->setFrameShape(QFrame::NoFrame);
    auto* menu = new QWidget(scrlbxMenu);
    auto* mv = new QVBoxLayout(menu);
    mv->setContentsMargins(0, 5, 0, 5);
    mv->setSpacing(0);
    // Makes one menu button. The tag is the link to its page: MenuBtnClick reads it back and
    // PageOfTag turns it into the widget.
    const auto button = [&](const char* name, int tag, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), menu);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setProperty("tag", tag);
        b->setProperty("styleLookup", QStringLiteral("spdbtnLeftStyle"));
        b->setFixedSize(197, 22);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 8px; }"
                                        "QPushButton:checked { background: #3d7ab8; color: white; }"));
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(10, 5, 10, 5);
        holder->addWidget(b);
        mv->addLayout(holder);
        connect(b, &QPushButton::clicked, this, [this, b] { MenuBtnClick(b); });
        return b;
    };
    btnUebersicht = button("btnUebersicht", 0, "Übersicht");
    btnCCCI = button("btnCCCI", 1, "Morvane - Interface (CCCI)");
    btnSpeicher = button("btnSpeicher", 2, "Speicher");
    btnSystem = button("btnSystem", 3, "System");
    btnScade = button("btnScade", 4, "SCADA");
    btnZeitsynch = button("btnZeitsynch", 6, "Zeitsynchronisation");
    btnPCAP = button("btnPCAP", 7, "PCAP");
    btnLUA = button("btnLUA", 8, "LUA");
    // Checked although the empty page is still shown: the first result opens FFrameMain, the page
    // of this button.
    btnUebersicht->setChecked(true);
    mv->addStretch(1);
    scrlbxMenu->setWidget(menu);
    l->addWidget(scrlbxMenu);

    lytFrame = new QWidget(PanelBack);
    lytFrame->setObjectName(QStringLiteral("lytFrame"));
    FStack = new QStackedLayout(lytFrame);
    // Shown until the first result is in or a page is chosen, and again for a tag that has no
    // page.
    FEmptyPage = new QWidget(lytFrame);
    FStack->addWidget(FEmptyPage);
    l->addWidget(lytFrame, 1);

    // ConnEst decides from the firmware version whether this action is visible.
    actSecureLog = new QAction(QStringLiteral("Secure Logfile"), this);
    actSecureLog->setObjectName(QStringLiteral("actSecureLog"));
    connect(actSecureLog, &QAction::triggered, this, [this] { GetSecureLog(); });
}

void TfrmStatus::CreateFrames()
{
    FFrameMain = new TFrameMain(lytFrame);
    FFrameCCCI = new TFrameCCCI(lytFrame);
    FFrameDrives = new TFrameDrives(lytFrame);
    FFrameSystem = new TFrameSystem(lytFrame);
    FFrameModbus = new TFrameModBus(lytFrame);
    FFrameNTP = new TFrameNTP(lytFrame);
    FFramePCAP = new TFramePCAP(lytFrame);
    FFrameLUA = new TFrameLUA(lytFrame);
    for (QWidget* w : std::initializer_list<QWidget*>{FFrameMain, FFrameCCCI, FFrameDrives, FFrameSystem, FFrameModbus,
                                                      FFrameNTP, FFramePCAP, FFrameLUA})
        FStack->addWidget(w);
    // FActiveFrame stays null along with the empty page. CheckLUAData takes that as the sign to
    // open FFrameMain directly, and SetActiveFrame as the sign that there is nothing to fade out.
    FStack->setCurrentWidget(FEmptyPage);
    const auto sendLua = [this](const std::string& text) {
        // The console sends what the user typed, as typed: it is logged.
        LogCallBack(this, "Lua command: " + text);
        SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, text, true);
    };
    FFramePCAP->SetPCAPStart(sendLua);
    FFramePCAP->SetInteractFiles([this](TPCAPInteractType k, const std::string& n) { PCAPFileInteract(k, n); });
    FFrameLUA->SetSendCmd(sendLua);
}

// The pages are children of lytFrame, but deleting a child takes it out of its parent, so Qt does
// not delete it again. The pointers are set to null because LogPrepare and CanCloseQuery test
// them, and a second call then deletes nothing.
void TfrmStatus::DestroyFrames()
{
    delete FFrameMain;
    delete FFrameCCCI;
    delete FFrameDrives;
    delete FFrameSystem;
    delete FFrameModbus;
    delete FFrameNTP;
    delete FFramePCAP;
    FFrameMain = nullptr, FFrameCCCI = nullptr, FFrameDrives = nullptr, FFrameSystem = nullptr;
    FFrameModbus = nullptr, FFrameNTP = nullptr, FFramePCAP = nullptr;
    if (FFrameLUA) FFrameLUA->ClearOutput();
    delete FFrameLUA;
    FFrameLUA = nullptr;
    FActiveFrame = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The status cycle

void TfrmStatus::ConnEst(TSender Sender, bool Established)
{
    // The base class handles the change of state first, in both directions. What follows is for a
    // new connection only; a lost one returns at the next line.
    TFormBasic::ConnEst(Sender, Established);
    if (!Established || !FComUnit) return;
    TNovaFW fw{};
    fw.Revision = FComUnit->Revision();
    fw.CalcVer();
    actSecureLog->setVisible(fw.IsAtLeastVersion(2, 10, 0));
    // A log's download ends here: its button is released and a waiting refresh starts before the
    // file is opened. The unit can keep this handler longer than the window lives, hence the weak
    // flag; the file is opened even then.
    FComUnit->Shell().OpenFile = [this, alive = std::weak_ptr<bool>(FStatusAlive)](const std::string& f) {
        if (auto a = alive.lock(); a && *a) LogDownloadEnded();
        QDesktopServices::openUrl(QUrl::fromLocalFile(StatusWinQ(f)));
    };
    // This device type gets the Lua console alone. No script is written or sent for it, and
    // refreshView leaves it out for the same reason.
    if (FComUnit->DevType() == devtypVeltris) {
        for (QPushButton* b : {btnUebersicht, btnCCCI, btnSpeicher, btnSystem, btnScade, btnZeitsynch, btnPCAP})
            b->hide();
        MenuBtnClick(btnLUA);
        return;
    }
    // The usual owner of a Lua command's end. SetActiveFrame hands the slot to LUACommandDone
    // while the console is the page shown.
    FComUnit->OnFlashDone = [this](TSender, bool) { PrepareDone(); };
    FScriptFN = StatusPath(FComUnit->TmpDir, CStatusFN);
    std::string err;
    int errNo = 0;
    if (!ReplaceFileBytes(FScriptFN, CStatusScript, 0666, &err, &errNo)) {
        LogCallBack(this, err);
        // without its script no status is asked for: the user hears why the pages stay empty
        DisplayMessage(WriteFailureText(FScriptFN, errNo), mtError, nullptr, mbOK, mbOK);
    }
    if (StatusFileExists(FScriptFN)) {
        StartWork(SProgressConnecting);
        SendScript();
    }
}

// First step of the status cycle: the script's upload. FStatusRunning is set before anything is
// sent, so a log, certificate or capture asked for from now on queues up. SendPerCCCI is installed
// before the upload starts, so that its end finds a handler.
void TfrmStatus::SendScript()
{
    FStatusRunning = true;
    FComUnit->SendCCCIFileNext = [this](TSender, bool nak) { SendPerCCCI(nak); };
    SendCommandToComCCCIFile("CCC_SCRATCH_PAD_WR", 7, 0, 2, CStatusFN, FScriptFN);
    LogCallBack(this, fmt::sprintf("SendTo=%s", FScriptFN));
}

void TfrmStatus::refreshView()
{
    // These cases must return before the menu is disabled: no cycle would follow that enables it
    // again.
    if (!FComUnit || !StatusFileExists(FScriptFN) || FComUnit->DevType() == devtypVeltris) return;
    EnableMenu(false);
    // The log's or the certificate's way through the scratchpad would take the status result or
    // give its file to it.
    const TCCCISratchpad job = FComUnit->ScratchpadJob();
    // FLogButton alone does not hold the refresh back, because StartLog sets a scratchpad job only
    // when a flush has to come first.
    if ((FLogButton && (job == spFlushLog || job == spGetLog)) || FCertRunning || FPcapRunning) {
        // RefreshAfterWait takes this up when the log, the certificate or the capture is through.
        // The menu stays disabled meanwhile.
        FRefreshWaiting = true;
        return;
    }
    SendScript();
}

// Second step, at the end of the upload. A failed upload ends the cycle and the connection;
// otherwise the device is told to run the script, and the end of that run leads to PrepareDone.
void TfrmStatus::SendPerCCCI(bool NAKFailed)
{
    if (!FComUnit) return;
    if (NAKFailed) {
        StatusCycleEnded();
        FComUnit->DoDisconnect(false);
        return;
    }
    // Set anew for each run, since PrepareDone and StartLog clear this slot and the console page
    // takes it over. It comes before the command so that a quick answer finds it.
    FComUnit->OnFlashDone = [this](TSender, bool) { PrepareDone(); };
    SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, StatusRunCommand(), true);
}

// Third step: the script has ended and its result file is fetched. CheckLUAData gets the local
// file name through the scratchpad callback.
void TfrmStatus::PrepareDone()
{
    if (!FComUnit) return;
    // A Lua command's end during the log's way through the scratchpad is the log's.
    const TCCCISratchpad job = FComUnit->ScratchpadJob();
    // A log that is only waiting has nothing in the scratchpad yet, so with FLogWaiting set this
    // end still belongs to the status.
    if (FLogButton && !FLogWaiting && (job == spFlushLog || job == spGetLog)) return;
    // also a fetch after another Lua command's end: the result holds the scratchpad until it is in
    FStatusRunning = true;
    // Another command's end during the fetch would otherwise start a second fetch. CheckLUAData
    // gives the slot back, directly for the first page or through SetActiveFrame.
    FComUnit->OnFlashDone = nullptr;
    FComUnit->ScratchPadCallBack = [this, alive = std::weak_ptr<bool>(FStatusAlive)](const std::string& fn) {
        if (auto a = alive.lock(); !a || !*a) return false;
        return CheckLUAData(fn);
    };
    FComUnit->SetScratchpadJob(spStatus);
    // An earlier result must never be shown as this one.
    std::error_code ec;
    // For serial number 1234 the file is "1234_status.txt". With it removed, a fetch that brings
    // nothing ends in CheckLUAData's missing-file branch. A file that is not there is no error
    // here.
    fs::remove(fs::u8path(StatusPath(FComUnit->TmpDir, fmt::format("{}_status.txt", FComUnit->SN()))), ec);
    SendCommandToCom("CCC_SCRATCH_PAD_RD", 7, 0, 1, CStatusResultFN, false);
}

// Last step: reads the fetched file, fills the pages and ends the cycle. Without a file the pages
// keep their old values, but the menu is enabled and the cycle ended all the same, so that waiting
// downloads still start.
bool TfrmStatus::CheckLUAData(const std::string& FileName)
{
    EndWork();
    // the page shown takes its own handler back below
    FStatusRunning = false;
    std::string text;
    if (!StatusFileExists(FileName) || !StatusReadText(FileName, text)) {
        LogCallBack(this, "File not found: " + FileName);
        EnableMenu(true);
        StatusCycleEnded();
        return false;
    }
    ShowStatusText(text);
    // The first result opens the main page without a fade and installs the handler itself, as
    // SetActiveFrame is not involved.
    if (!FActiveFrame) {
        FComUnit->OnFlashDone = [this](TSender, bool) { PrepareDone(); };
        FStack->setCurrentWidget(FFrameMain);
        FActiveFrame = FFrameMain;
        EnableMenu(true);
    } else {
        // Enters the current page once more. This gives the page its own handler back, reloads the
        // listing if it is the capture page, and enables the menu when the fade is over.
        SetActiveFrame(FActiveFrame);
    }
    // Has to follow the page's return to its handler: a waiting log starts in here, and StartLog
    // clears that handler for its flush. In the other order the page would take the flush's end.
    StatusCycleEnded();
    return false;
}

// An exception while the pages are filled is logged and goes no further. Pages filled before it
// show the new values, the later ones what they held until then.
void TfrmStatus::ShowStatusText(std::string_view text)
{
    FValList = ParseStatusText(text);
    try {
        PrepareFrames();
    } catch (const std::exception& e) {
        LogCallBack(this, e.what());
    }
}

namespace {
// A filled bar reads as "used" unless its label says otherwise; these bars carry the free share.
void StatusShowFreeShare(QProgressBar& bar, QLabel& label, int percent)
{
    // QProgressBar ignores a value outside its range and would keep showing the old one, so the
    // bar is clamped. The label shows the number as calculated: 104 gives a full bar and "104%
    // frei".
    bar.setValue(std::clamp(percent, 0, 100));
    label.setText(QStringLiteral("%1% frei").arg(percent));
}
} // namespace

void TfrmStatus::PrepareFrames()
{
    // Each field and page redraws what of it changed: hidden pages draw nothing, and the
    // window is not drawn again as a whole.
    const TStatusList& v = FValList;
    // Stays false when the result holds no time. The same flag is used again further down for the
    // "Sommerzeit" entry of the time page.
    bool dst = false;
    // 1, 2: time and identity
    if (!v.Value(CTimeSoc).empty() && !v.Value(CTimeDST).empty()) {
        const uint64_t soc = StatusToUInt(v.Value(CTimeSoc));
        dst = StatusToInt(v.Value(CTimeDST)) == 1;
        // Summer time travels as the top bit of the second word: a DST value of 1 gives
        // 0x80000000, anything else 0. The seconds are cut to 32 bits.
        const tmStamp_t ts{static_cast<uint32_t>(soc), dst ? 0x80000000u : 0u};
        FFrameMain->edtTime->setText(StatusWinQ(TMvTimeProgs::NovaTS_to_Str(TMvTimeProgs::TSNormalizeLocal(ts, Ftme))));
    }
    FFrameMain->edtAnlage->setText(StatusWinQ(v.Value(CAnlage)));
    FFrameMain->edtFeld->setText(StatusWinQ(v.Value(CFeld)));
    FFrameMain->edtGeraet->setText(StatusWinQ(v.Value(CGeraet)));
    FFrameMain->edtRevNum->setText(StatusWinQ(v.Value(CRev)));
    FFrameMain->edtArtikelNum->setText(StatusWinQ(v.Value(CArtNum)));
    FFrameMain->edtSerial->setText(StatusWinQ(v.Value(CSerial)));
    // The parts "2", "10" and "3" are shown as "2.10.3".
    FFrameMain->edtFirmware->setText(
        StatusWinQ(fmt::format("{}.{}.{}", v.Value(CVerMaj), v.Value(CVerMin), v.Value(CVerPat))));
    // 3: running time
    if (!v.Value(CLaufzeit).empty()) {
        // The device reports seconds and MilliSecToDuration wants milliseconds: 90 becomes 90000.
        // A text that is no number is shown as a running time of 0.
        uint64_t up = 0;
        if (!TryStrToUInt64(v.Value(CLaufzeit), up)) up = 0;
        FFrameMain->edtLaufzeit->setText(StatusWinQ(MilliSecToDuration(up * 1000)));
    }
    // A text that does not parse counts as 1, so a missing total does not become 0 in the share. A
    // readable "0" stays 0.
    const auto orOne = [](const std::string& s) {
        uint64_t n = 0;
        return TryStrToUInt64(s, n) ? n : uint64_t{1};
    };
    // 4: flash free share
    if (!v.Value(Cflashdrivefree).empty()) {
        const int p = StatusPercentFree(orOne(v.Value(Cflashdrivefree)), orOne(v.Value(Cflashdrivetotal)));
        StatusShowFreeShare(*FFrameMain->pbSystem, *FFrameMain->lblSystemText, p);
    }
    // 5: SD card
    const bool sd = !StatusSameText(v.Value(Csd0), CNA) && !v.Value(Csd0total).empty() &&
                    !v.Value(Csd0used).empty() && !v.Value(Csd0free).empty() && !v.Value(Csd0bad).empty();
    // The card counts as present only if its state differs from CNA and all four sizes were sent.
    // One missing size hides the whole group instead of showing a wrong 0.
    if (sd) {
        const uint64_t total = StatusToUInt(v.Value(Csd0total)), used = StatusToUInt(v.Value(Csd0used)),
                       free = StatusToUInt(v.Value(Csd0free)), bad = StatusToUInt(v.Value(Csd0bad));
        FFrameDrives->grpboxSD->setVisible(true);
        FFrameDrives->txtSDTotalVal->setText(StatusWinQ(StatusBytesToMB(total)));
        FFrameDrives->txtSDUsedVal->setText(StatusWinQ(StatusBytesToMB(used)));
        FFrameDrives->txtSDFreeVal->setText(StatusWinQ(StatusBytesToMB(free)));
        FFrameDrives->txtSDBadVal->setText(StatusWinQ(StatusBytesToMB(bad)));
        const int p = StatusPercentFree(free, total);
        StatusShowFreeShare(*FFrameMain->pbSDKarte, *FFrameMain->lblSDKarteText, p);
    } else {
        FFrameDrives->grpboxSD->setVisible(false);
        FFrameMain->pbSDKarte->setValue(0);
        // Without a card the label carries the device's own text for it instead of a percentage.
        FFrameMain->lblSDKarteText->setText(StatusWinQ(v.Value(Csd0)));
    }
    // 6, 7: list pages
    FFrameCCCI->ClearForm();
    // The loop below appends to the lists of these pages, so they are cleared first and a refresh
    // starts afresh.
    FFrameSystem->ClearForm();
    FFrameModbus->ClearForm();
    FFrameNTP->ClearForm();
    // The order must match the values NTP1 to NTP4 of TStatusRoute, which have to follow one
    // another: the loop uses the distance from NTP1 as the index.
    TStatusLines* ntp[] = {&FFrameNTP->FLstNTP1, &FFrameNTP->FLstNTP2, &FFrameNTP->FLstNTP3, &FFrameNTP->FLstNTP4};
    std::string line;
    for (const auto& [key, value] : v.Items()) {
        // Puts the pair back together as "key=value", the form in which the list pages take their
        // entries. One string is reused for all items to spare allocations.
        line.assign(key).append(1, '=').append(value);
        switch (RouteStatusKey(key)) {
        case TStatusRoute::CCCI: FFrameCCCI->CCCILst.Add(line); break;
        case TStatusRoute::Recording: FFrameSystem->FLstLog.Add(StatusLessParts(line, 1)); break;
        case TStatusRoute::SysLoad: {
            double load = 0;
            // The decimal separator is given as '.', so the PC's regional settings do not matter.
            // An unreadable load counts as 0.
            if (!TryStrToFloat(value, load, '.')) load = 0;
            FFrameSystem->FLstSysLoad.push_back({StatusLessParts(key, 1), static_cast<float>(load)});
            break;
        }
        case TStatusRoute::ModBus: FFrameModbus->FLstModBus.Add(StatusLessParts(line, 1)); break;
        case TStatusRoute::IEC104: FFrameModbus->FLstIEC104.Add(StatusLessParts(line, 1)); break;
        case TStatusRoute::IEC850: FFrameModbus->FLstIEC850.Add(StatusLessParts(line, 1)); break;
        case TStatusRoute::Network: FFrameCCCI->FLstNetwork.Add(StatusLessParts(line, 1)); break;
        case TStatusRoute::NTP1:
        case TStatusRoute::NTP2:
        case TStatusRoute::NTP3:
        case TStatusRoute::NTP4:
            // NTP3, for example, gives 3 - 1 = 2 and so the third list, FLstNTP3.
            ntp[static_cast<int>(RouteStatusKey(key)) - static_cast<int>(TStatusRoute::NTP1)]->Add(
                StatusLessParts(line, 2));
            break;
        case TStatusRoute::Time: FFrameNTP->FLstTime[StatusLessParts(key, 1)] = value; break;
        // A key without a route is no error: the single fields above and below read their values
        // by name.
        case TStatusRoute::None: break;
        }
    }
    // 8: zone and summer time
    FFrameNTP->FLstTime["Zeitzone"] = FloatToStr(TMvTimeProgs::UTCTimeShiftSoc(Ftme, false) / 3600.0);
    // Kept apart from the zone entry, whose shift is asked for without summer time and divided by
    // 3600: 3600 seconds are shown as 1.
    FFrameNTP->FLstTime["Sommerzeit"] = dst ? "True" : "False";
    // 9: CCCI page and drives
    FFrameCCCI->SetData();
    // Looks up a size by its key and gives it in MB; the flash and RAM fields below differ only in
    // the key.
    const auto mb = [&v](const char* key) { return StatusWinQ(StatusBytesToMB(StatusToUInt(v.Value(key)))); };
    FFrameDrives->txtFlashTotalVal->setText(mb(Cflashdrivetotal));
    FFrameDrives->txtFlashUsedVal->setText(mb(Cflashdriveused));
    FFrameDrives->txtFlashFreeVal->setText(mb(Cflashdrivefree));
    FFrameDrives->txtFlashBadVal->setText(mb(Cflashdrivebad));
    FFrameDrives->txtRamTotalVal->setText(mb(Cramdrivetotal));
    FFrameDrives->txtRamUsedVal->setText(mb(Cramdriveused));
    FFrameDrives->txtRamFreeVal->setText(mb(Cramdrivefree));
    FFrameDrives->txtRamBadVal->setText(mb(Cramdrivebad));
    FFrameDrives->PrepareBitmaps();
    // 10: the other pages
    FFrameSystem->SetSystemData();
    FFrameModbus->SetModbusData();
    FFrameNTP->SetNTPData();
    FFramePCAP->SetGetPCAPListing([this] { GetPCAPListing(); });
}

// ---------------------------------------------------------------------------------------------
// Pages and menu

QWidget* TfrmStatus::PageOfTag(int tag) const
{
    // The numbers are those given to the buttons in BuildStatusForm and must be changed together
    // with them. There is no 5. An unknown tag gives null, which MenuBtnClick shows as the empty
    // page.
    switch (tag) {
    case 0: return FFrameMain;
    case 1: return FFrameCCCI;
    case 2: return FFrameDrives;
    case 3: return FFrameSystem;
    case 4: return FFrameModbus;
    case 6: return FFrameNTP;
    case 7: return FFramePCAP;
    case 8: return FFrameLUA;
    default: return nullptr;
    }
}

// Shows the page of the clicked button. FInClick turns away further clicks until `finish` has run,
// which for a real page is after its fade-in.
void TfrmStatus::MenuBtnClick(QPushButton* Sender)
{
    if (FInClick || !Sender) return;
    EnableMenu(false);
    FInClick = true;
    // The buttons are checkable, so Qt has already toggled the clicked one, and a click on the
    // current page's button would uncheck it. This leaves exactly the clicked one checked.
    for (QPushButton* b : scrlbxMenu->widget()->findChildren<QPushButton*>()) b->setChecked(b == Sender);
    QWidget* page = PageOfTag(Sender->property("tag").toInt());
    // Runs when the page is fully visible. The contents of the scrolling pages are fitted to their
    // size only then.
    const auto finish = [this, alive = std::weak_ptr<bool>(FStatusAlive), page] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (page == FFrameCCCI) FFrameCCCI->ScrollBox1->widget()->adjustSize();
        if (page == FFrameModbus) FFrameModbus->ScrollBox1->widget()->adjustSize();
        if (page == FFrameNTP) FFrameNTP->ScrollBox1->widget()->adjustSize();
        EnableMenu(true);
        FInClick = false;
    };
    if (!page) {
        FStack->setCurrentWidget(FEmptyPage);
        FActiveFrame = nullptr;
        finish();
        return;
    }
    SetActiveFrame(page, finish);
}

// Decides who gets the end of Lua commands, then fades to the page. `done` is called after the
// fade-in; a call during another switch is put aside until that one has ended.
void TfrmStatus::SetActiveFrame(QWidget* Page, std::function<void()> done)
{
    // A page chosen while the status script runs must not take its end from the cycle.
    if (FComUnit && !FStatusRunning) {
        // On the console a command's end belongs to the console; on other pages it starts a new
        // fetch of the result. The capture page leaves the slot as it finds it.
        if (Page == FFrameLUA)
            FComUnit->OnFlashDone = [this](TSender, bool) { LUACommandDone(); };
        else if (Page != FFramePCAP)
            FComUnit->OnFlashDone = [this](TSender, bool) { PrepareDone(); };
    }
    // The listing is asked for each time the page is entered, also when a status result enters it
    // again.
    if (Page == FFramePCAP) {
        FFramePCAP->GenText();
        if (FComUnit) GetPCAPListing();
    }
    EnableMenu(false);
    if (FSwitching) {
        // One switch at a time: a result or click during a fade switches after it.
        FPendingPage = Page;
        // There is a single slot: a later request replaces the earlier one, page and `done`
        // together.
        FPendingDone = std::move(done);
        return;
    }
    FSwitching = true;
    std::weak_ptr<bool> alive = FStatusAlive;
    // Second half of the switch, run when the old page has faded out. The page is exchanged while
    // nothing of the old one is visible.
    auto show = [this, alive, Page, done] {
        if (auto a = alive.lock(); !a || !*a) return;
        QWidget* old = FActiveFrame;
        FStack->setCurrentWidget(Page);
        // The fade-out leaves its effect at opacity 0 on the old page, which would be invisible
        // the next time it is shown. If the page stays the same, the fade-in replaces the effect
        // itself.
        if (old && old != Page) old->setGraphicsEffect(nullptr);
        FActiveFrame = Page;
        Fade(Page, 0, 1, [this, alive, done] {
            if (auto a = alive.lock(); !a || !*a) return;
            // Cleared before `done` and before the pending page is taken up: the SetActiveFrame
            // below would otherwise only put its page aside again.
            FSwitching = false;
            EnableMenu(true);
            if (done) done();
            if (QWidget* next = FPendingPage) {
                FPendingPage = nullptr;
                SetActiveFrame(next, std::move(FPendingDone));
            }
        });
    };
    if (FActiveFrame)
        Fade(FActiveFrame, 1, 0, show);
    else
        show();
}

// Moves the opacity from `from` to `to` in CStatusFadeSteps timer steps, then calls `done`. Fading
// in, step 3 of 10 sets 0 + (1 - 0) * 3 / 10 = 0.3.
void TfrmStatus::Fade(QWidget* w, double from, double to, std::function<void()> done)
{
    auto* eff = new QGraphicsOpacityEffect(w);
    eff->setOpacity(from);
    w->setGraphicsEffect(eff);
    // A page deleted during the fade turns this null. The fade then stops and `done` is not
    // called.
    QPointer<QWidget> pw = w;
    auto step = std::make_shared<std::function<void(int)>>();
    // The step function must reach itself for the next tick. A shared pointer inside it would keep
    // it alive for good, so it holds a weak one and only the posted timers own it.
    std::weak_ptr<std::function<void(int)>> weakStep = step;
    *step = [this, pw, from, to, done = std::move(done), weakStep](int i) {
        if (!pw) return;
        if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(pw->graphicsEffect()))
            e->setOpacity(from + (to - from) * i / CStatusFadeSteps);
        if (i >= CStatusFadeSteps) {
            // A fully visible page needs no effect. After a fade-out the effect stays, or the old
            // page would flash up again before `show` replaces it.
            if (to >= 1) pw->setGraphicsEffect(nullptr);
            if (done) done();
            return;
        }
        // The lock is taken now, not when the timer fires, and so carries the function over to the
        // next tick. Once the window is gone its pages are deleted, `pw` is null and the step
        // returns before it uses `this`.
        FLoop.PostDelayed(CStatusFadeStepMs, [s = weakStep.lock(), i] {
            if (s) (*s)(i + 1);
        });
    };
    FLoop.PostDelayed(CStatusFadeStepMs, [step, alive = std::weak_ptr<bool>(FStatusAlive)] {
        if (auto a = alive.lock(); a && *a) (*step)(1);
    });
}

// Switches all menu buttons and, if the window has one, the refresh button together.
void TfrmStatus::EnableMenu(bool Enable)
{
    if (FRefreshButton) FRefreshButton->setEnabled(Enable);
    for (QPushButton* b : scrlbxMenu->widget()->findChildren<QPushButton*>()) b->setEnabled(Enable);
}

// One button answers for all, as EnableMenu switches them together.
bool TfrmStatus::MenuEnabled() const { return btnLUA->isEnabled(); }

// ---------------------------------------------------------------------------------------------
// Lua console, logs, certificate

void TfrmStatus::LogPrepare(TSender Sender, const std::string& Line, bool ToMemo)
{
    // The console shows log lines only while it is the current page. The null test covers lines
    // logged before CreateFrames or after DestroyFrames.
    if (FFrameLUA && FActiveFrame == FFrameLUA && ToMemo) FFrameLUA->WriteToMemo(Line);
    TFormBasic::LogPrepare(Sender, Line, ToMemo);
}

void TfrmStatus::LUACommandDone() { FFrameLUA->CommandEnded(); }

// Releases the log's button and lets a waiting refresh go on. Also called by StopWork when no log
// was under way; the button is then null and nothing is released.
void TfrmStatus::LogDownloadEnded()
{
    if (FLogButton) FLogButton->setEnabled(true);
    FLogButton = nullptr;
    FLogWaiting = false;
    RefreshAfterWait();
}

// Goes straight to SendScript: refreshView has already made its checks and disabled the menu when
// it put the refresh aside.
void TfrmStatus::RefreshAfterWait()
{
    if (!FRefreshWaiting) return;
    FRefreshWaiting = false;
    if (FComUnit) SendScript();
}

// Starts what was asked for during the cycle. FStatusRunning must be false first, or GetTestCert
// and PCAPFileInteract would queue themselves again; each mark is cleared before its job starts.
// The log goes to StartLog, as GetLog has already taken its button.
void TfrmStatus::StatusCycleEnded()
{
    FStatusRunning = false;
    if (FLogWaiting) {
        FLogWaiting = false;
        StartLog();
    }
    if (FCertWaiting) {
        FCertWaiting = false;
        GetTestCert();
    }
    // The name doubles as the mark: empty means no capture waits. It is taken out before the call,
    // so that the call finds the slot free.
    if (!FPcapWaiting.empty()) PCAPFileInteract(PCAPDownload, std::exchange(FPcapWaiting, {}));
}

// A refused or failed answer ends the work: also a log download.
void TfrmStatus::StopWork()
{
    // a refused answer ends what waited for it; what waited behind it the user asks for again
    FCertRunning = false;
    FStatusRunning = false;
    FCertWaiting = false;
    FPcapRunning = false;
    FPcapWaiting.clear();
    // Has to follow the clearing above: it may start a waiting refresh, and the FStatusRunning set
    // by that SendScript must not be wiped again.
    LogDownloadEnded();
    TFormBasic::StopWork();
}

// The button is disabled and kept until LogDownloadEnded. While it is held, refreshView and
// PrepareDone can tell that the log is using the scratchpad.
void TfrmStatus::GetLog(QAbstractButton* Sender)
{
    if (!FComUnit) return;
    if (Sender) Sender->setEnabled(false);
    FLogButton = Sender;
    // Asked for during a status cycle, the log follows its end: both would use the scratchpad and
    // the cycle's handlers.
    if (FStatusRunning) {
        FLogWaiting = true;
        return;
    }
    StartLog();
}

void TfrmStatus::StartLog()
{
    if (!FComUnit) return;
    // Two ways to the log: where a flush is needed, a Lua command runs it under its own scratchpad
    // job; otherwise the log is read out at once, without a job being set here.
    if (LogNeedsFlush(FComUnit->header().Ver)) {
        // The end of the flush is the unit's; no page handler may take it.
        FComUnit->OnFlashDone = nullptr;
        FComUnit->SetScratchpadJob(spFlushLog);
        SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, CFlushLogCommand, true);
    } else {
        SendCommandToCom("CCC_READOUT_LOGD_RD", 5, 0, 34);
    }
}

// The same request as the direct way in StartLog, with 35 in place of 34.
void TfrmStatus::GetSecureLog() { SendCommandToCom("CCC_READOUT_LOGD_RD", 5, 0, 35); }

// During a status cycle only the wish is noted, and StatusCycleEnded calls this again. The file
// name comes from the serial and article number of the connected device.
void TfrmStatus::GetTestCert()
{
    if (!FComUnit) return;
    if (FStatusRunning) {
        FCertWaiting = true;
        return;
    }
    DownloadTestCert(TestCertName(FComUnit->SN(), FComUnit->ArtNum()));
}

// Offers to copy a downloaded file elsewhere and returns where the user's file now is: the chosen
// path after a good copy, else `local`, be it after a cancel, a failed copy or the choice of the
// same file.
std::string TfrmStatus::SaveDownloaded(const std::string& local, const char* savedText)
{
    const fs::path p = fs::u8path(local);
    // Without a dialog function nothing is asked, and the file stays where it was downloaded.
    const std::string chosen = AskSavePath ? AskSavePath(PathUtf8(p.parent_path()), PathUtf8(p.filename())) : "";
    if (chosen.empty() || StatusSameText(chosen, local)) return local;
    std::string err;
    int errNo = 0;
    if (!CopyToNewFile(local, chosen, 0666, &err, &errNo)) {
        LogCallBack(this, "Cannot copy " + local + " to " + chosen + ": " + err);
        // the user chose the file: a copy that failed is said, with its cause
        DisplayMessage(WriteFailureText(chosen, errNo), mtError, nullptr, mbOK, mbOK);
        return local;
    }
    LogCallBack(this, savedText + chosen);
    return chosen;
}

void TfrmStatus::DownloadTestCert(const std::string& FileName)
{
    if (!FComUnit) return;
    // Makes refreshView wait: a status cycle would set its own job and callback on the unit while
    // the certificate is still coming.
    FCertRunning = true;
    FComUnit->SetScratchpadJob(spPCAP);
    // The list holds the bare name, while the request below names the file with its folder on the
    // device.
    FComUnit->ScratchpadFleLst() = {FileName};
    FComUnit->ScratchPadCallBack = [this, FileName, alive = std::weak_ptr<bool>(FStatusAlive)](const std::string& file) {
        if (auto a = alive.lock(); !a || !*a) return false;
        FCertRunning = false;
        // The file is in and the scratchpad free again, so a waiting refresh starts now and not
        // only after the user has dealt with the save dialog.
        RefreshAfterWait();
        LogCallBack(this, "Before Safe");
        if (file.empty() || !StatusFileExists(file)) {
            DisplayMessage(fmt::format("Das Gerät hat kein Prüfzertifikat: \"{}{}\" ist auf dem Gerät nicht vorhanden.",
                                       CTestCertFolder, FileName),
                           mtInformation, nullptr, mbOK, mbOK);
            return false;
        }
        const std::string show = SaveDownloaded(file, "Test Certifacte Saved to ");
        LogCallBack(this, "After Safe");
        // Opens the folder of the copy, or of the downloaded file if no copy was made.
        if (ShowFolder) ShowFolder(PathUtf8(fs::u8path(show).parent_path()));
        return false;
    };
    SendCommandToCom("CCC_SCRATCH_PAD_RD", 7, 0, 1, CTestCertFolder + FileName, false);
}

// ---------------------------------------------------------------------------------------------
// Captures

TScratchPadProc TfrmStatus::LuaOutput(std::function<void(const std::string&, bool)> proc)
{
    // Wraps a handler for Lua output so that pieces arriving after the window is gone are dropped.
    // `last` marks the end of the answer; callers that only need the command's end test that
    // alone.
    return [alive = std::weak_ptr<bool>(FStatusAlive), proc = std::move(proc)](const std::string& text, bool last) {
        if (auto a = alive.lock(); a && *a) proc(text, last);
    };
}

// Asks only if the capture page knows of running captures. The dialog blocks, and any answer other
// than Yes keeps the window open.
bool TfrmStatus::CanCloseQuery()
{
    const std::vector<std::string> running = FFramePCAP ? FFramePCAP->RunningCaptures() : std::vector<std::string>{};
    if (running.empty()) return true;
    std::string text = running.size() == 1 ? "Auf dem Gerät läuft noch ein Mitschnitt:\r\n\r\n"
                                           : "Auf dem Gerät laufen noch Mitschnitte:\r\n\r\n";
    for (const std::string& r : running) text += r + "\r\n";
    text += "\r\nDas Schließen hält ihn nicht an; die Datei ist erst nach seinem Ende vollständig und lässt sich "
            "dann auf der Seite PCAP herunterladen.\r\n\r\nTrotzdem schließen?";
    return MessageDlgSync(text, mtConfirmation, mbYes | mbNo, mbYes, this) == mrYes;
}

void TfrmStatus::GetPCAPListing()
{
    FFramePCAP->ListView1->clear();
    // A listing that follows an earlier one, still answering, starts its list afresh.
    const uint64_t gen = ++FPcapListGen;
    SendLuaToCom(CPcapListCommand, LuaOutput([this, gen](const std::string& text, bool) {
                     // If listing 4 is still answering when listing 5 is asked for, its late
                     // pieces carry 4, no longer match the counter and are dropped; without this
                     // they would appear twice.
                     if (gen != FPcapListGen) return;
                     // The device's text is converted to UTF-8 before it is parsed. A piece that
                     // does not parse adds no line.
                     if (auto r = ParsePcapPiece(AnsiToUtf8(text))) FFramePCAP->AddCapture(*r);
                 }));
}

void TfrmStatus::PCAPFileInteract(TPCAPInteractType Kind, const std::string& FileName)
{
    if (!FComUnit) return;
    // Comes before both branches, because the delete and the copy command are each built from this
    // name.
    if (!PcapNameAllowed(FileName)) {
        LogCallBack(this, "Capture file name refused: " + FileName);
        return;
    }
    if (Kind == PCAPDelete) {
        // A capture deleted on the device is gone for good: asked first, "Nein" as the default.
        DisplayMessage(DeletionQuestion({FileName}), mtConfirmation,
                       [this, FileName, alive = std::weak_ptr<bool>(FStatusAlive)](TSender, TModalResult r) {
                           // The answer can come much later: by then the window may be closed or
                           // the connection gone.
                           if (auto a = alive.lock(); !a || !*a || r != mrYes || !FComUnit) return;
                           // The list is asked for again only after the last piece of the answer,
                           // when the deletion has ended on the device.
                           SendLuaToCom(PcapDeleteCommand(FileName), LuaOutput([this](const std::string&, bool last) {
                                            if (last) GetPCAPListing();
                                        }));
                       },
                       mbYes | mbNo, mbNo);
        return;
    }
    // Asked for during a status cycle, the download follows its end: both go through the scratchpad,
    // and the status result would be saved as the capture.
    if (FStatusRunning) {
        // Room for one name: a second request during the same cycle replaces the first.
        FPcapWaiting = FileName;
        return;
    }
    // Makes refreshView wait from the copy command on, until the file has come in or StopWork ends
    // the work.
    FPcapRunning = true;
    // Two steps: the Lua command prepares the file, and only with the last piece of its output is
    // the file read from the scratchpad. An earlier read could find it missing or incomplete.
    SendLuaToCom(PcapCopyCommand(FileName), LuaOutput([this, FileName](const std::string&, bool last) {
        if (!last || !FComUnit) return;
        FComUnit->SetScratchpadJob(spPCAP);
        FComUnit->ScratchpadFleLst() = {FileName};
        SendCommandToCom("CCC_SCRATCH_PAD_RD", 7, 0, 1, FileName, false);
        FComUnit->ScratchPadCallBack = [this, alive = std::weak_ptr<bool>(FStatusAlive)](const std::string& file) {
            if (auto a = alive.lock(); !a || !*a) return true;
            FPcapRunning = false;
            RefreshAfterWait();
            LogCallBack(this, "Before Safe");
            // No file, nothing to save. The mark is already cleared and a waiting refresh started,
            // so this early return holds nothing up.
            if (!StatusFileExists(file)) return true;
            SaveDownloaded(file, "PCAP Saved to ");
            LogCallBack(this, "After Safe");
            return true;
        };
    }));
}

} // namespace mv

#include "moc_FrmStatus.cpp"
