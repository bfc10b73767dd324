// The end of an export job: the controls back, the messages the job's end calls for, and
// closing the dialog (or its owner) that was asked for while the job ran.
#include <QEvent>

#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/WindowTimers.h"
#include "raster/LargeImage.h"
#include "split/ui/FileExportDlg.h"

void CFileExportDlg::OnWorkerEnded() {
    timers_->KillTimer(kWorkerWatchTimerId);
    worker_.reset();
    image_.progressWindow = nullptr;
    const bool stopped = stopping_;
    stopping_ = false;
    if (clockOn) OnSplitTiming(0, kTimingEnd);
    if (jobEnd_ == JobEnd::None && stopped) ShowStatus(ProgressText());
    SetControlState(jobEnd_ == JobEnd::Declined ? ControlState::Declined : ControlState::Idle);
    TellJobEnd();
    if (closeWhenEnded_) CloseAsAsked();
}

void CFileExportDlg::TellJobEnd() {
    if (jobEnd_ == JobEnd::Failed)
        ShowMessageBox(failureText_, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, this);
    // The user asked to close: the notes would only hold the closing up.
    if (jobEnd_ != JobEnd::Completed || closeWhenEnded_) return;
    if (unreadTiles_ > 0)
        ShowMessageBox(FormatText(Tr(txt::kSplitUnreadTiles), unreadTiles_), Tr(txt::kWarning),
                       MbIcon::Exclamation, MbButtons::Ok, this);
    if (!routeNote_.empty())
        ShowMessageBox(routeNote_, Tr(txt::kPrompt), MbIcon::Information, MbButtons::Ok, this);
}

void CFileExportDlg::CloseAsAsked() {
    closeWhenEnded_ = false;
    QDialog::done(closeResult_);
    if (closeOwnerWhenEnded_ && owner_)
        QMetaObject::invokeMethod(owner_.data(), &QWidget::close, Qt::QueuedConnection);
    closeOwnerWhenEnded_ = false;
}

void CFileExportDlg::done(int result) {
    if (!IsJobRunning()) {
        QDialog::done(result);
        return;
    }
    if (closeWhenEnded_) return;  // closes when the worker has ended
    if (!stopping_) {
        const MbResult answer = ShowMessageBox(Tr(txt::kSplitCloseWhileRunning), Tr(txt::kPrompt),
                                               MbIcon::Question, MbButtons::YesNo, this);
        if (answer != MbResult::Yes) return;
        if (!IsJobRunning()) {  // it ended while the question was up
            QDialog::done(result);
            return;
        }
        OnStop();
    }
    closeWhenEnded_ = true;
    closeResult_ = result;
}

bool CFileExportDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && event->type() == QEvent::Close && IsJobRunning()) {
        event->ignore();
        done(QDialog::Rejected);
        if (closeWhenEnded_) closeOwnerWhenEnded_ = true;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
