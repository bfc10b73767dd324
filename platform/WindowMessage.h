#pragma once
// A window that handles (message, wParam, lParam) synchronously: the sender waits until the
// window's own thread has handled the message. Workers reach windows only through this.

#include <cstdint>

class IMessageWindow {
public:
    virtual ~IMessageWindow() = default;
    // Called on the sender's thread; implementations hop to their own thread and block
    // until the handler has returned.
    virtual intptr_t SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Sends to window when there is one; 0 otherwise.
inline intptr_t SendMessageSync(IMessageWindow* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    return window ? window->SendWindowMessage(message, wParam, lParam) : 0;
}
