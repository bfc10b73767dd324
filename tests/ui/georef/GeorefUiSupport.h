#pragma once
// Helpers for the control-point windows: message boxes answered and recorded, modal dialogs
// answered from inside their own event loop, and images with control points.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class CCorrectDlg;
class CMainFrame;

// Installed for its lifetime: records every message box and answers with `answer`.
class RecordedMessageBoxes : public IMessageBoxService {
public:
    struct Box {
        std::string text;
        std::string caption;
        MbIcon icon;
        MbButtons buttons;
    };
    explicit RecordedMessageBoxes(MbResult answer = MbResult::Ok);
    ~RecordedMessageBoxes() override;
    MbResult Show(const std::string& text, const std::string& caption, MbIcon icon,
                  MbButtons buttons, void* owner) override;

    std::vector<Box> Boxes() const;
    std::vector<std::string> Texts() const;
    MbResult answer;

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    IMessageBoxService* previous_;
};

// Answers the next modal dialog of type T that opens while this object lives: fn gets the
// open dialog (and should accept or reject it). Only one dialog is answered.
template <typename T>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T&)> fn) : timer_(std::make_unique<QTimer>()) {
        QObject::connect(timer_.get(), &QTimer::timeout, [this, fn = std::move(fn)] {
            T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            if (dlg == nullptr || answered_ > 0) return;
            ++answered_;
            timer_->stop();
            fn(*dlg);
        });
        timer_->start(5);
    }
    int answered() const { return answered_; }

private:
    std::unique_ptr<QTimer> timer_;
    int answered_ = 0;
};

// Processes events until the pane's compute job has ended; false after timeoutMs.
bool WaitForJobEnd(CCorrectDlg& pane, int timeoutMs = 30000);

// The points of a correction file as its lines "CTRLPOINT:..." (without CR LF).
std::vector<std::string> PointLines(const std::string& gclPath);
