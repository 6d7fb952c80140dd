// The tiles and their page: a tile made from its device record, placed, dragged and found;
// the connection checks that colour the tiles.
#include "FrmMain.h"
#include "FrmMainParts.h"

#include "FrmAbout.h"
#include "FrmSettings.h"
#include "LiteApplication.h"
#include "LiteChecks.h"
#include "LiteImages.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvFiles.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvOpenFile.h"
#include "MvQtText.h"
#include "MvRegistry.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvSysMisc.h"
#include "MvUiMisc.h"
#include "MvTimeProgs.h"
#include "SammlerMenu.h"
#include "SammlerUi.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mv {

// ---------------------------------------------------------------------------------------------
// The page of the tiles

QPointF TFrmMain::NextTilePosition() const
{
    // Only tiles whose x is at most 330 form the column that is measured; a tile dragged further
    // right has no say. A column whose lowest tile sits at y 230 gives 230 + 230, so the new tile
    // goes to (100, 460). An empty page gives (100, 0).
    double maxY = 0;
    for (TStation* t : FStatList)
        if (t->x() <= 330) maxY = std::max(maxY, static_cast<double>(std::lround(t->y())));
    bool lower = false;
    for (TStation* t : FStatList)
        if (t->x() <= 330 && t->y() > 0) lower = true;
    return QPointF(100, lower ? maxY + 230 : 0);
}

// The XML entry is made before the tile, because the tile keeps the node and later writes its
// position and identity through it.
TStation* TFrmMain::AddStationEntry(const TDeviceRec& rec)
{
    const QPointF pos = NextTilePosition();
    FTileArea->setUpdatesEnabled(false);
    pugi::xml_node stat = FXML.AddStationEntry(rec, rec.SN, rec.DevType, static_cast<float>(pos.x()),
                                               static_cast<float>(pos.y()));
    TStation* tile = nullptr;
    try {
        tile = CreateStationTile(rec, pos, stat);
    } catch (...) {
        // Without this a rejected record would leave the page of the tiles without repaints, since
        // the exception skips the normal switch-on below.
        FTileArea->setUpdatesEnabled(true);
        throw;
    }
    FTileArea->setUpdatesEnabled(true);
    return tile;
}

// ---------------------------------------------------------------------------------------------
// Tiles

TStation* TFrmMain::CreateStationTile(const TDeviceRec& rec, QPointF pos, pugi::xml_node node)
{
    // The port is judged before the widget exists, so a throw leaves no half-built tile on the
    // page. "65535" passes, "65536" and "abc" throw; the cast to 16 bits further down relies on
    // this.
    const auto port = ReadIntText(rec.Port);
    if (!port || *port < 0 || *port > 65535) throw EConvertError("'" + rec.Port + "' is not a valid integer value");
    auto* tile = new TStation(FTileArea);
    tile->FTileId = FNextTileId++;
    tile->SetType(rec.DevType);
    if (rec.DevType == devtypVeltris) {
        tile->FUseHttps = rec.useHTTPS;
        const auto pp = ReadIntText(rec.ParaPort);
        // A parameter port that is unreadable or out of range does not reject the station, unlike
        // the main port; it falls back to 80.
        tile->FParaPort = (pp && *pp >= 0 && *pp <= 65535) ? static_cast<uint16_t>(*pp) : 80;
    }
    tile->lytPara->setProperty("Hint", QStringLiteral("604"));
    tile->FXMLNode = node;
    tile->move(static_cast<int>(pos.x()), static_cast<int>(pos.y()));
    // FFP holds where inside the tile the pointer last was; ScrollBox1DragDrop subtracts it so the
    // tile lands under the same grip.
    connect(tile, &TStation::StatPnlMouseMove, this, [this](TStation*, QPointF p) { FFP = p; });
    tile->FIsSerial = rec.IsSerial;
    tile->FPort = static_cast<uint16_t>(*port);
    tile->FIP = rec.IP;
    // An address of "0" is what makes a station offline, and CheckConnection then starts no check
    // for it.
    tile->SetIsOffline(SameTextAZ(tile->FIP, "0"));
    tile->FIPver = rec.IPver;
    tile->FSN = rec.SN;
    tile->ChangeSN(rec.SN, rec.DevType);
    tile->FAnlage = rec.Anlage;
    tile->FFeld = rec.Feld;
    tile->FGeraet = rec.Geraet;
    tile->WriteFields(rec.IP, tile->FPort, rec.Anlage, rec.Feld, rec.Geraet);
    tile->SetConType(rec.ConType);
    tile->lytOnline->setProperty("Hint", QStringLiteral("605"));
    tile->lytOffline->setProperty("Hint", QStringLiteral("608"));
    tile->lytImport->setProperty("Hint", QStringLiteral("606"));
    // The gear opens the tile menu on its mouse-down (eventFilter).
    tile->lytSetup->setProperty("mvTileSetup", true);
    tile->lytSetup->installEventFilter(this);
    // The pressed signal comes before clicked, so FActivePanel already names this tile when one of
    // the click handlers below runs.
    for (QToolButton* b : {tile->lytSetup, tile->lytPara, tile->lytOnline, tile->lytOffline, tile->lytImport})
        connect(b, &QToolButton::pressed, this, [this, b] { SetActivePanel(b); });
    // The web page of a Veltris station opens with its own window.
    if (rec.DevType != devtypVeltris)
        connect(tile->lytPara, &QToolButton::clicked, this, [this, b = tile->lytPara] { ParaClick(b); });
    else
        connect(tile->lytPara, &QToolButton::clicked, this, [this, b = tile->lytPara] { ParaVeltClick(b); });
    connect(tile->lytOnline, &QToolButton::clicked, this, [this, b = tile->lytOnline] { StreamClick(b); });
    connect(tile->lytOffline, &QToolButton::clicked, this, [this, b = tile->lytOffline] { OfflineClick(b); });
    connect(tile->lytImport, &QToolButton::clicked, this, [this, b = tile->lytImport] { OnlineClick(b); });
    tile->show();
    // The tile enters the list once it is filled and wired; lookups by id and the connection
    // checks see it from here on.
    FStatList.push_back(tile);
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
    return tile;
}

// Returns null for an id whose tile is gone. Callers that come back later, such as a check result,
// keep the id instead of a pointer for this reason.
TStation* TFrmMain::StationById(uint64_t id) const
{
    for (TStation* t : FStatList)
        if (t->FTileId == id) return t;
    return nullptr;
}

// A drop at (400, 300) with the tile gripped at (20, 10) moves it to (380, 290). The widget gets
// rounded pixels, while the settings node gets the unrounded values.
void TFrmMain::ScrollBox1DragDrop(uint64_t tileId, QPointF pagePoint)
{
    TStation* t = StationById(tileId);
    if (!t) return;
    const double x = pagePoint.x() - FFP.x();
    const double y = pagePoint.y() - FFP.y();
    t->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    TLiteSettings::SetTilePos(t->FXMLNode, static_cast<float>(x), static_cast<float>(y));
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
}

// The values go to the tile in use, not to one found from the sender, so FActivePanel must still
// be the station that reported them. Address and port stay as they are; the texts are replaced
// even when number and type are unchanged.
void TFrmMain::OnNewSerialNumber(TSender, uint32_t newSN, TDevType devTyp, const std::string& anlage,
                                 const std::string& feld, const std::string& geraet)
{
    TStation* t = FActivePanel;
    if (!t) return;
    const bool changed = newSN != t->FSN || devTyp != t->FKind;
    if (changed) {
        t->FSN = newSN;
        t->ChangeSN(newSN, devTyp);
    }
    TLiteSettings::SetStationIdentity(t->FXMLNode, newSN, devTyp, changed, anlage, feld, geraet);
    t->FAnlage = anlage;
    t->FFeld = feld;
    t->FGeraet = geraet;
    t->WriteFields(t->FIP, t->FPort, anlage, feld, geraet);
}

// Climbs from the sender through its parents to the first tile. A sender outside any tile, such as
// the main window, leaves the tile in use unchanged.
void TFrmMain::SetActivePanel(QObject* sender)
{
    for (QObject* o = sender; o; o = o->parent())
        if (auto* t = qobject_cast<TStation*>(o)) {
            FActivePanel = t;
            return;
        }
}

// Without a loaded quantity class the answer is false and rec is left untouched.
bool TFrmMain::LookupQuantity(TSender, uint32_t id, TMessRec& rec) const
{
    return FMessClass && FMessClass->GetMessRec(id, rec);
}

std::string TFrmMain::GetWindowsUserName()
{
    const std::string u = GetLocalUser();
    if (u.empty()) LogFromLibrary(nullptr, fmt::sprintf("GetUserError: %s", "no user name"));
    return u;
}

// ---------------------------------------------------------------------------------------------
// Connection checks

void TFrmMain::CheckConnection(TStation* station)
{
    // A null station means every tile. The button stays off while checks run: UpdateRefreshButton
    // at the end frees it at once if none was started, otherwise the last result does.
    btnRefreshStatus->setEnabled(false);
    // Numeric addresses are checked together on one thread (a thread per tile cost more than the
    // checks themselves); a host name gets a thread of its own, so a slow name lookup holds up no
    // other tile.
    std::vector<uint64_t> batchIds;
    // The two vectors run in parallel: the probe at index i belongs to the tile id at index i,
    // which is how the batch thread assigns its results.
    std::vector<TTcpProbe> batch;
    try {
        for (TStation* t : FStatList) {
            if (station && t != station) continue;
            if (!t->Fault().empty()) t->SetShadowColor(CShadowFailed);
            else if (t->IsOffline()) t->SetShadowColor(CShadowOffline);
            else if (t->FIsSerial) t->SetShadowColor(CShadowSerial);
            else {
                t->SetShadowColor(CShadowNew);
                if (IsNumericHost(t->FIP, t->FIPver)) {
                    batchIds.push_back(t->FTileId);
                    batch.push_back({t->FIP, t->FPort, t->FIPver});
                } else {
                    CreateCheckThread(t->FTileId, t->FIP, t->FPort, t->FIPver);
                }
            }
        }
        if (!batch.empty()) CreateBatchCheckThread(std::move(batchIds), std::move(batch));
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("CheckConnection: ") + e.what());
    }
    UpdateRefreshButton();
}

// The counter rises by the number of tiles, not by one for the thread, since CheckConnectionResult
// takes one off per tile. Three numeric addresses and one host name make a count of 4 on two
// threads.
void TFrmMain::CreateBatchCheckThread(std::vector<uint64_t> tileIds, std::vector<TTcpProbe> probes)
{
    FActiveCheck += static_cast<int32_t>(tileIds.size());
    // Everything the thread needs is copied here; it touches no member of the window. The weak
    // pointer is looked at only inside the posted calls, so a window that is gone is skipped.
    TMvEventLoop* loop = Loop();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    const int timeout = FCheckTimeoutMs;
    // The lock covers taking the id and storing the thread, so JoinCheckThread, which takes the
    // same lock, cannot look for an entry that is only half made.
    std::lock_guard lock(FCheckLock);
    const uint64_t checkId = FNextCheckId++;
    FCheckThreads.emplace(checkId, std::thread([loop, alive, ids = std::move(tileIds), probes = std::move(probes),
                                                timeout, checkId] {
        // Widgets may be touched only on the GUI thread, so each result is posted to the loop
        // instead of colouring the tile from here.
        TryTcpConnectAll(probes, timeout, [&](size_t i, bool ok) {
            loop->Post([alive, tileId = ids[i], ok] {
                if (auto a = alive.lock(); a && *a) (*a)->CheckConnectionResult(tileId, ok);
            });
        });
        loop->Post([alive, checkId] {
            if (auto a = alive.lock(); a && *a) (*a)->JoinCheckThread(checkId);
        });
    }));
}

void TFrmMain::CreateCheckThread(uint64_t tileId, const std::string& ip, uint16_t port, TIpVer ipVer)
{
    // Counted before the thread starts, so closing never misses a check that is about to begin.
    ++FActiveCheck;
    TMvEventLoop* loop = Loop();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    const int timeout = FCheckTimeoutMs;
    std::lock_guard lock(FCheckLock);
    const uint64_t checkId = FNextCheckId++;
    FCheckThreads.emplace(checkId, std::thread([loop, alive, tileId, ip, port, ipVer, timeout, checkId] {
        const bool ok = TryTcpConnect(ip, port, ipVer, timeout);
        loop->Post([alive, tileId, ok, checkId] {
            auto a = alive.lock();
            if (!a || !*a) return;
            (*a)->JoinCheckThread(checkId);
            (*a)->CheckConnectionResult(tileId, ok);
        });
    }));
}

// The thread object is moved out under the lock and joined after it is released, so nobody waits
// for the lock while a thread winds down. An unknown id returns quietly.
void TFrmMain::JoinCheckThread(uint64_t checkId)
{
    std::thread t;
    {
        std::lock_guard lock(FCheckLock);
        auto it = FCheckThreads.find(checkId);
        if (it == FCheckThreads.end()) return;
        t = std::move(it->second);
        FCheckThreads.erase(it);
    }
    // The thread has handed over its result and is ending.
    if (t.joinable()) t.join();
}

// The count drops before the early returns, so a result for a deleted tile, or one that arrives
// during shutdown, still counts as finished.
void TFrmMain::CheckConnectionResult(uint64_t tileId, bool success)
{
    --FActiveCheck;
    UpdateRefreshButton();
    if (FShutdown) return;
    // Found by its id: a tile moved in the list or deleted meanwhile is never coloured by mistake.
    TStation* t = StationById(tileId);
    if (!t) return;
    if (success) {
        LogFromLibrary(nullptr, fmt::sprintf("Connection to Station %s:%d successful", t->FIP, t->FPort));
        t->SetShadowColor(CShadowOK);
    } else {
        LogFromLibrary(nullptr, fmt::sprintf("Error: Connection to Station %s:%d NOT successful", t->FIP, t->FPort));
        t->SetShadowColor(CShadowFailed);
    }
}

void TFrmMain::UpdateRefreshButton() { btnRefreshStatus->setEnabled(FActiveCheck == 0); }

} // namespace mv
