/*
 * Shows the message-box service's requests as a QMessageBox. The enum values map to Qt icons and
 * buttons, the box runs modally on the application's thread through CallOnThreadOf, and the
 * pressed button maps back to an MbResult.
 */
#include "platform/qt/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/qt/UiThread.h"

namespace {
QMessageBox::Icon QtIcon(MbIcon icon) {
    switch (icon) {
        case MbIcon::Exclamation:
            return QMessageBox::Warning;
        case MbIcon::Question:
            return QMessageBox::Question;
        case MbIcon::Information:
            return QMessageBox::Information;
        // Any other icon value shows no icon.
        default:
            return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons QtButtons(MbButtons buttons) {
    switch (buttons) {
        case MbButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MbButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MbButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        // Any other button set shows a single OK button.
        default:
            return QMessageBox::Ok;
    }
}

// Closing the box with its window button or Escape answers like the Windows box does.
MbResult Answer(int pressed, MbButtons buttons) {
    // Any value that is not one of the four buttons counts as Ok for an OK-only box and as Cancel
    // otherwise.
    switch (pressed) {
        case QMessageBox::Ok:
            return MbResult::Ok;
        case QMessageBox::Yes:
            return MbResult::Yes;
        case QMessageBox::No:
            return MbResult::No;
        case QMessageBox::Cancel:
            return MbResult::Cancel;
        default:
            return buttons == MbButtons::Ok ? MbResult::Ok : MbResult::Cancel;
    }
}
}  // namespace

MbResult CQtMessageBoxService::Show(const std::string& text, const std::string& caption,
                                    MbIcon icon, MbButtons buttons, void* owner) {
    // QPointer becomes null if the owner widget is destroyed before the box is built, so the box
    // then has no parent.
    QPointer<QWidget> parent = static_cast<QWidget*>(owner);
    // Captures by reference, which holds because the caller waits until run has returned.
    auto run = [&]() -> int {
        QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                        QtButtons(buttons), parent.data());
        // A Yes/No box has no Cancel button, so Escape is made to answer No.
        if (buttons == MbButtons::YesNo) box.setEscapeButton(QMessageBox::No);
        return box.exec();
    };
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application no box can be shown, and the caller gets the same answer as a box
    // closed without a choice.
    if (app == nullptr) return buttons == MbButtons::Ok ? MbResult::Ok : MbResult::Cancel;
    // Shown on the UI thread even when a worker asks; the worker waits for the answer.
    return Answer(CallOnThreadOf(app, run), buttons);
}
