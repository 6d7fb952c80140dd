/*
 * Connects the clipboard hooks for text and files to Qt's clipboard. Both convert their argument
 * at once and then set the clipboard on the application's thread, directly when already there,
 * otherwise through its event queue.
 */
#include "MvClipboard.h"

#include "MvClipboardFile.h"
#include "MvQtText.h"
#include "MyItemList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>
#include <QUrl>

namespace mv {

void InstallClipboardHook()
{
    SetClipboardHook([](const std::string& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        const QString q = ToQ(text);
        // Captures the converted text by value, because a queued call may run after the hook has
        // returned and the caller's string is gone.
        auto put = [q] {
            if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(q);
        };
        if (QThread::currentThread() == app->thread())
            put();
        else
            QMetaObject::invokeMethod(app, put, Qt::QueuedConnection);
    });
    // A file goes on as a list of one file URL, as file managers copy files.
    SetClipboardFileHook([](const std::string& fileName) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return false;
        const QUrl url = QUrl::fromLocalFile(ToQ(fileName));
        auto put = [url] {
            QClipboard* clip = QGuiApplication::clipboard();
            if (!clip) return;
            auto* data = new QMimeData;  // the clipboard takes ownership
            data->setUrls({url});
            // The path goes along as text for programs that paste no file URLs.
            data->setText(url.toLocalFile());
            clip->setMimeData(data);
        };
        if (QThread::currentThread() == app->thread())
            put();
        else
            QMetaObject::invokeMethod(app, put, Qt::QueuedConnection);
        // True means the request was run or queued; put reports no result.
        return true;
    });
}

} // namespace mv
