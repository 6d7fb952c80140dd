/*
 * Puts a handler in front of the Qt message chain that writes a fatal message to the program log
 * before passing it on.
 */
#include "MvFatalMessageLog.h"

#include "MvCodec.h"
#include "UnitLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>

namespace mv {

namespace mv_fatal_message_log {

QtMessageHandler gPrevious = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::string text = "Qt fatal message: ";
        // If the conversion throws, the bare prefix is still logged.
        try {
            text += Utf8ToAnsi(message.toUtf8().toStdString());
        } catch (...) {
        }
        WriteLogAtCrash(text.c_str());
    }
    if (gPrevious) gPrevious(type, context, message);
}

} // namespace mv_fatal_message_log

void InstallFatalMessageLog()
{
    static std::once_flag once;
    // A second install would make the handler its own predecessor, calling itself without end.
    std::call_once(once, [] { mv_fatal_message_log::gPrevious = qInstallMessageHandler(mv_fatal_message_log::OnMessage); });
}

} // namespace mv
