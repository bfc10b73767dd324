#pragma once
// The synchronous window message on Qt: the handler runs on the thread of the window's
// QObject (the UI thread) and the sender waits until it returns; a sender on that thread
// calls it directly. The window object must outlive every sender; a message sent after it
// is gone returns 0 without running anything.

#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/WindowMessage.h"

class CQtMessageWindow : public IMessageWindow {
public:
    using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
    CQtMessageWindow(QObject* window, Handler handler);

    intptr_t SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    QPointer<QObject> window_;
    Handler handler_;
};
