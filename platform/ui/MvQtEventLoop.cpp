#include "MvQtEventLoop.h"

#include <QMetaObject>
#include <QThread>

namespace mv {

TMvQtEventLoop::TMvQtEventLoop() : FContext(std::make_unique<QObject>()) {}

TMvQtEventLoop::~TMvQtEventLoop()
{
    FTimers.clear();
    FContext.reset();  // drops the calls still queued for it
}

void TMvQtEventLoop::Post(TMvProc proc)
{
    QMetaObject::invokeMethod(FContext.get(), [p = std::move(proc)] { if (p) p(); }, Qt::QueuedConnection);
}

void TMvQtEventLoop::PostDelayed(uint32_t delayMs, TMvProc proc)
{
    if (delayMs == 0) {
        Post(std::move(proc));
        return;
    }
    // The single-shot timer is started on the loop's thread, whichever thread asks.
    QPointer<QObject> ctx(FContext.get());
    Post([ctx, delayMs, p = std::move(proc)]() mutable {
        if (!ctx) return;
        QTimer::singleShot(static_cast<int>(delayMs), ctx.data(), [p = std::move(p)] { if (p) p(); });
    });
}

TMvTimerId TMvQtEventLoop::StartTimer(uint32_t intervalMs, TMvProc onTick)
{
    const TMvTimerId id = FNextTimer++;
    auto t = std::make_unique<QTimer>();
    t->setInterval(static_cast<int>(intervalMs));
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t.get(), &QTimer::timeout, FContext.get(), [f = std::move(onTick)] { if (f) f(); });
    t->start();
    FTimers[id] = std::move(t);
    return id;
}

void TMvQtEventLoop::StopTimer(TMvTimerId id)
{
    auto it = FTimers.find(id);
    if (it == FTimers.end()) return;
    it->second->stop();
    // Freed later: the timer may be stopped from inside its own tick.
    it->second.release()->deleteLater();
    FTimers.erase(it);
}

TMvTime TMvQtEventLoop::Now() const { return TMvClock::now(); }

bool TMvQtEventLoop::InLoopThread() const { return QThread::currentThread() == FContext->thread(); }

} // namespace mv
