#pragma once
// Window timers by id: each tick calls the owner's timer handler with the id on the owner's
// thread. Setting an id that runs already restarts it with the new period.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>

class CWindowTimers {
public:
    CWindowTimers(QObject* owner, std::function<void(uint32_t id)> onTimer);
    void SetTimer(uint32_t id, int periodMs);
    void KillTimer(uint32_t id);
    bool IsActive(uint32_t id) const;

private:
    QObject* owner_;
    std::function<void(uint32_t)> onTimer_;
    std::map<uint32_t, QTimer*> timers_;  // children of owner_
};
