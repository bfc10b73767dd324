/*
 * Each id owns one QTimer, created on its first SetTimer as a child of the owner and deleted with
 * it. KillTimer only stops the timer, so a later SetTimer restarts the same timer and its single
 * connection.
 */
#include "platform/qt/WindowTimers.h"

CWindowTimers::CWindowTimers(QObject* owner, std::function<void(uint32_t)> onTimer)
    : owner_(owner), onTimer_(std::move(onTimer)) {}

void CWindowTimers::SetTimer(uint32_t id, int periodMs) {
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(owner_);
        QObject::connect(timer, &QTimer::timeout, owner_, [this, id] {
            if (onTimer_) onTimer_(id);
        });
    }
    timer->start(periodMs);
}

void CWindowTimers::KillTimer(uint32_t id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool CWindowTimers::IsActive(uint32_t id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}
