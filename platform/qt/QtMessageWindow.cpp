#include "platform/qt/QtMessageWindow.h"

#include <QThread>

CQtMessageWindow::CQtMessageWindow(QObject* window, Handler handler)
    : window_(window), handler_(std::move(handler)) {}

intptr_t CQtMessageWindow::SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QObject* window = window_.data();
    if (window == nullptr || !handler_) return 0;
    if (QThread::currentThread() == window->thread()) return handler_(message, wParam, lParam);
    intptr_t result = 0;
    // If the window goes away before the call runs, Qt drops it and releases the sender.
    QMetaObject::invokeMethod(
        window, [&] { return handler_(message, wParam, lParam); }, Qt::BlockingQueuedConnection,
        &result);
    return result;
}
