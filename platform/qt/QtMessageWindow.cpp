#include "platform/qt/QtMessageWindow.h"

#include "platform/qt/UiThread.h"

CQtMessageWindow::CQtMessageWindow(QObject* window, Handler handler)
    : window_(window), handler_(std::move(handler)) {}

intptr_t CQtMessageWindow::SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QObject* window = window_.data();
    if (window == nullptr || !handler_) return 0;
    // If the window goes away before the call runs, Qt drops it and releases the sender.
    return CallOnThreadOf(window, [&] { return handler_(message, wParam, lParam); });
}
