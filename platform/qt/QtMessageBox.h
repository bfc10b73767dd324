#pragma once
// The message box of the desktop: a QMessageBox shown on the UI thread, also when a worker
// thread asks (the worker waits for the answer). Install it with SetMessageBoxService.

#include "platform/MessageBox.h"

class CQtMessageBoxService : public IMessageBoxService {
public:
    // owner is a QWidget* or null.
    MbResult Show(const std::string& text, const std::string& caption, MbIcon icon,
                  MbButtons buttons, void* owner) override;
};
