// The two working pages of the device status window: the packet capture page (builds the
// device's capture command, lists the captures the device holds, downloads or deletes one) and
// the Lua console (commands typed or picked, their echo and the device's output as plain text).
#pragma once

#include "MvEventLoop.h"
#include "StatusText.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace mv {

enum TPCAPInteractType : uint8_t { PCAPDelete = 0, PCAPDownload = 1 };

class TFramePCAP : public QWidget {
    Q_OBJECT
public:
    explicit TFramePCAP(QWidget* owner);

    // Set by the window.
    void SetPCAPStart(std::function<void(const std::string&)> p) { FSendLuaStart = std::move(p); }
    void SetGetPCAPListing(std::function<void()> p) { FGetPCAPListing = std::move(p); }
    void SetInteractFiles(std::function<void(TPCAPInteractType, const std::string&)> p) { FInteractFiles = std::move(p); }
    const std::function<void()>& GetPCAPListing() const { return FGetPCAPListing; }

    QGroupBox *grpBoxGenerate = nullptr, *grpboxDuration = nullptr, *grpboxFilter = nullptr, *grpBoxDownLoad = nullptr;
    QLineEdit* edtDevice = nullptr;
    QComboBox* cboxDuration = nullptr;
    QSpinBox *nboxHours = nullptr, *nboxMinutes = nullptr, *nboxSeconds = nullptr;
    QDoubleSpinBox* sboxDuraPakets = nullptr;
    QLabel *txtHours = nullptr, *txtMinutes = nullptr, *txtSeconds = nullptr, *txtPakets = nullptr;
    QComboBox* cboxFilter = nullptr;
    QLineEdit* edtFilter = nullptr;
    QPushButton *btnAddFilter = nullptr, *btnRemoveFilter = nullptr;
    QListWidget* lboxFilter = nullptr;
    QLineEdit* edtFilename = nullptr;
    QLineEdit* edtFinalCommand = nullptr;
    QPushButton* btnSend = nullptr;
    QListWidget* ListView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *miDownloadPCAP = nullptr, *miDeletePCAP = nullptr;

    void GenText();
    void btnSendClick();
    void btnAddFilterClick();
    void btnRemoveFilterClick();
    void cboxDurationChange();
    // A click on an item; only one on its detail button opens the menu.
    void ListView1ItemClickEx(QListWidgetItem* item, bool onDetailButton);
    void miDownloadPCAPClick();
    void miDeletePCAPClick();
    // A capture of the listing: its name and detail text, with the detail button.
    void AddCapture(const TPcapRec& rec);
    // The detail button of a listed capture (by its row).
    QPushButton* DetailButton(int row) const;
    QListWidgetItem* RememberedItem() const { return FMenuItem; }
    // Whether a capture started from this page is still within its time; the device's listing
    // cannot tell (its file is there from the start).
    bool CaptureRunning(const std::string& name) const;
    // The captures started here that still run, each with its name and until when.
    std::vector<std::string> RunningCaptures() const;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void FitRow(QListWidgetItem* it);

    std::function<void(const std::string&)> FSendLuaStart;
    std::function<void()> FGetPCAPListing;
    std::function<void(TPCAPInteractType, const std::string&)> FInteractFiles;
    QListWidgetItem* FMenuItem = nullptr;
    struct TStarted {
        bool Timed = false;
        TMvTime End{};
        QString Note;  // the running state as the listing shows it
    };
    std::map<std::string, TStarted> FStarted;
};

class TFrameLUA : public QWidget {
    Q_OBJECT
public:
    explicit TFrameLUA(QWidget* owner);
    void SetSendCmd(std::function<void(const std::string&)> p) { FSendCmd = std::move(p); }

    QWidget* lytTop = nullptr;
    QComboBox* cbbCommands = nullptr;
    QLineEdit* edtCommand = nullptr;
    QPushButton* btnSend = nullptr;
    QPlainTextEdit* mmoOutput = nullptr;

    // Asks before a command that restarts the device.
    void btnSendClick();
    // The device has answered the command sent last: sending is possible again.
    void CommandEnded();
    void cbbCommandsChange();
    void SendCommand(const std::string& Command);
    // Appends to the memo's last line; nothing while the memo has no line.
    void WriteToMemo(const std::string& Text);
    void ClearOutput();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void AddLine(const QString& line);
    void Send(const QString& Command);
    std::function<void(const std::string&)> FSendCmd;
    bool FHasLines = false;
    bool FOutputSinceSend = true;
    bool FAsking = false;
};

// Whether a capture filter's address is one: IPv4 (optionally with a prefix length), IPv6 or MAC.
bool PcapFilterAddressValid(const QString& Text);
// Whether a console command restarts the device (and so ends the connection): it names the
// restart call ("softreset" or "reset") as a name of the code, wherever it is reached from (an
// alias, a table index written as a string), not in a comment or a printed text. A command that
// builds the name at run time is not told; the question guards against a slip, it locks nothing.
bool LuaCommandRestartsDevice(const QString& Command);

} // namespace mv
