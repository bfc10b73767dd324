#pragma once
// The message box as core code sees it. The desktop installs a Qt implementation (shown on
// the UI thread even when called from a worker); the console front end installs its own.

#include <string>

enum class MbIcon { None, Exclamation, Question, Information };
enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MbResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    virtual MbResult Show(const std::string& text, const std::string& caption, MbIcon icon,
                          MbButtons buttons, void* owner) = 0;
};

// Installs the service used by ShowMessageBox (null restores the default, which prints the
// text to standard error and answers as if the user had closed the box: Cancel, or No for a
// Yes/No box, or OK for an OK box).
void SetMessageBoxService(IMessageBoxService* service);
IMessageBoxService* GetMessageBoxService();

// Blocks until answered; returns the button pressed.
MbResult ShowMessageBox(const std::string& text, const std::string& caption, MbIcon icon,
                        MbButtons buttons, void* owner = nullptr);
