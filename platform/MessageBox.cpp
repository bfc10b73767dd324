/*
 * A process-wide service pointer routes each box to the installed front end, falling back to
 * standard error and a fixed answer when none is set.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<IMessageBoxService*> g_service{nullptr};

MbResult DefaultAnswer(MbButtons buttons) {
    switch (buttons) {
        case MbButtons::Ok: return MbResult::Ok;
        case MbButtons::YesNo: return MbResult::No;
        // OkCancel and YesNoCancel answer Cancel.
        default: return MbResult::Cancel;
    }
}
}  // namespace

void SetMessageBoxService(IMessageBoxService* service) { g_service = service; }
IMessageBoxService* GetMessageBoxService() { return g_service; }

MbResult ShowMessageBox(const std::string& text, const std::string& caption, MbIcon icon,
                        MbButtons buttons, void* owner) {
    // The pointer is loaded once, so the service checked is the one called.
    if (IMessageBoxService* s = g_service.load()) return s->Show(text, caption, icon, buttons, owner);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(buttons);
}
