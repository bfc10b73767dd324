#pragma once
// Runs a function on the thread that owns a QObject (the UI thread for windows) and waits for
// it; a caller on that thread runs it directly. Workers use this to change windows.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

template <typename F>
auto CallOnThreadOf(QObject* owner, F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (owner == nullptr || QThread::currentThread() == owner->thread()) return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}
