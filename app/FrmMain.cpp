// The main window: the class that holds its rooms together (the files FrmMain*.cpp beside this
// one), its construction, the run log's entry points and the user's input.
#include "FrmMain.h"
#include "MvMessageDlg.h"
#include "MvOpenFile.h"
#include "MvUiMisc.h"

#include <QKeyEvent>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Start-up

TFrmMain::TFrmMain(TStartOptions opts, QWidget* parent)
    : QWidget(parent), FOpts(std::move(opts)), FRunLog(FOpts.Loop),
      FXML([this](const std::string& s) { LogFromLibrary(nullptr, s); }), FAlive(std::make_shared<TFrmMain*>(this))
{
    setObjectName(QStringLiteral("FrmMain"));
    BuildForm();
    FormCreate();
}

TMvEventLoop* TFrmMain::Loop() const { return FOpts.Loop ? FOpts.Loop : MvMainLoop(); }

// ---------------------------------------------------------------------------------------------
// Log and exceptions

void TFrmMain::LogFromLibrary(const void* sender, const std::string& text) { FRunLog.LogFromLibrary(sender, text); }

void TFrmMain::AppException(QObject* sender, const std::string& message)
{
    const std::string who = sender ? ClassNameOf(*sender) : "NoSender";
    LogFromLibrary(nullptr, who + std::string(CMsgSepa) + "Unhandled exception: " + message);
    FRunLog.Flush();
    MessageDlgAsync("Unhandled exception: \r\n" + message, mtError, mbOK, mbOK, nullptr, this);
}

void TFrmMain::OpenRunLog()
{
    FRunLog.Flush();
    // the log cannot tell that it lacks lines: the one who reads it is told here
    if (FRunLog.LostLines() > 0)
        MessageDlgAsync((FRunLog.LostLines() == 1 ? std::string("Der Logdatei fehlt 1 Zeile. ")
                                                  : fmt::format("Der Logdatei fehlen {} Zeilen. ", FRunLog.LostLines())) +
                            FRunLog.LostWhy(),
                        mtWarning, mbOK, mbOK, nullptr, this);
    OpenFileOrShowWhere(FLogFileName, "Die Logdatei", this, FDocumentOpener);
}

void TFrmMain::keyPressEvent(QKeyEvent* e)
{
    if (e->text() == QLatin1String("l")) {
        OpenRunLog();
        return;
    }
    if (FActiveForm && FOnKeyDown) FOnKeyDown(e);
    else QWidget::keyPressEvent(e);
}

int64_t TFrmMain::IdleSeconds() const
{
    int64_t ms = FLastInput.isValid() ? FLastInput.elapsed() : 0;
    // A desktop source that stops answering leaves the program's own measure.
    if (FDesktopIdle)
        if (const int64_t desk = FDesktopIdle->IdleMs(); desk >= 0) ms = std::min(ms, desk);
    return ms / 1000;
}

} // namespace mv

#include "moc_FrmMain.cpp"
