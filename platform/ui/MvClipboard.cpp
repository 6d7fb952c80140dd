#include "MvClipboard.h"

#include "MvQtText.h"
#include "MyItemList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

namespace mv {

void InstallClipboardHook()
{
    SetClipboardHook([](const std::string& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        const QString q = ToQ(text);
        auto put = [q] {
            if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(q);
        };
        if (QThread::currentThread() == app->thread())
            put();
        else
            QMetaObject::invokeMethod(app, put, Qt::QueuedConnection);
    });
}

} // namespace mv
