// The event-loop seam on the Qt event loop of the thread that creates it (the user-interface
// thread in the program).
#pragma once

#include "MvEventLoop.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

namespace mv {

class TMvQtEventLoop final : public TMvEventLoop {
public:
    TMvQtEventLoop();
    ~TMvQtEventLoop() override;

    void Post(TMvProc proc) override;
    void PostDelayed(uint32_t delayMs, TMvProc proc) override;
    TMvTimerId StartTimer(uint32_t intervalMs, TMvProc onTick) override;
    void StopTimer(TMvTimerId id) override;
    TMvTime Now() const override;
    bool InLoopThread() const override;

private:
    std::unique_ptr<QObject> FContext;  // lives in the loop's thread; queued calls target it
    std::map<TMvTimerId, std::unique_ptr<QTimer>> FTimers;
    TMvTimerId FNextTimer = 1;
};

} // namespace mv
