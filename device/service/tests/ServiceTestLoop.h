// Shared pieces of the service windows' tests: the window's loop and Qt's events pumped on a
// virtual clock, and a window shut down and deleted with the message boxes it left.
#pragma once

#include "MvEventLoop.h"
#include "NovaBasic.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <chrono>
#include <functional>
#include <thread>

namespace mv::test {

// Runs the loop and Qt's events, the virtual clock 500 ms a turn, until `done`.
inline bool ServicePump(TMvManualLoop& loop, const std::function<bool()>& done, int turns = 3000)
{
    for (int i = 0; i < turns; ++i) {
        loop.RunPending();
        QCoreApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.Advance(500);
    }
    return done();
}

// Shuts the window's connection down (`turns` of the loop for it), deletes the window and any
// message box left open.
template <class TWindow>
void ServiceClose(TWindow*& f, TMvManualLoop& loop, int turns)
{
    if (f) {
        f->PrepareShutdown();
        ServicePump(loop, [] { return false; }, turns);
        delete f;
        f = nullptr;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) delete w;
}

} // namespace mv::test
