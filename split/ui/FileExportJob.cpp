// The export dialog's job: Start and Stop, the settings the split worker takes from the
// dialog, and the worker's progress messages with the watch of its end.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/QtMessageWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTimers.h"
#include "raster/LargeImage.h"
#include "raster/SampleDepth.h"
#include "split/ui/FileExportDlg.h"

namespace {
// Period of the worker watch: OnTimer asks worker_->IsRunning() at this rate and calls
// OnWorkerEnded once it reports false, since the UI thread must never wait on the worker.
constexpr int kWorkerWatchMs = 50;
}  // namespace

// True only when the edit control holds an existing folder and either WideSampleQuestion has
// nothing to ask or the user answers OK; an empty or non-folder path gets a warning and false.
// outputPath is overwritten from the control even when the check fails.
bool CFileExportDlg::ConfirmStart() {
    outputPath = AnsiFromQt(path_->text());
    if (outputPath.empty() || !PathIsDirectory(outputPath)) {
        ShowMessageBox(Tr(txt::kSplitInvalidPath), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, this);
        return false;
    }
    // Tiles are 8-bit: wider samples are clamped, which the user hears before it happens.
    const std::string question = WideSampleQuestion(image_);
    return question.empty() || ShowMessageBox(question, Tr(txt::kPrompt), MbIcon::Question,
                                              MbButtons::OkCancel, this) == MbResult::Ok;
}

// Clears what the previous job left (progress copy, end state, unread tiles, route note, failure
// text, stop flag, status line), so that OnSplitProgress and OnWorkerEnded judge the new job only
// by its own messages.
void CFileExportDlg::ResetJobRecord() {
    progress = SplitProgress();
    jobEnd_ = JobEnd::None;
    unreadTiles_ = 0;
    routeNote_.clear();
    failureText_.clear();
    stopping_ = false;
    ShowStatus(std::string());
}

// Writes the job fields the worker reads from image_. Tiles are fixed at 256 x 256. stopRequested
// goes back to 0 so a Stop of an earlier job does not end this one at once, and progressWindow
// points the worker's messages at this dialog.
void CFileExportDlg::HandSettingsToJob() {
    image_.outputFolder = outputPath;
    RememberOutputFolder();
    image_.tileWidth = image_.tileHeight = 256;
    image_.progressWindow = messageWindow_.get();
    image_.stopRequested = 0;
    image_.deleteBlackBG = deleteBlack_->isChecked() ? 1 : 0;
}

void CFileExportDlg::OnStart() {
    if (IsJobRunning() || !ConfirmStart()) return;
    ResetJobRecord();
    HandSettingsToJob();
    CLargeImage* job = &image_;
    worker_ = StartWorkerThread([job] { SplitWorker(job); });
    // No thread: progressWindow is cleared so image_ no longer points at the dialog's message
    // window, and no watch timer runs, so the controls stay idle.
    if (!worker_) {
        image_.progressWindow = nullptr;
        ShowMessageBox(Tr(txt::kSplitThreadFailed), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, this);
        return;
    }
    // The watch starts only once worker_ is set, because OnTimer only looks at a non-null handle.
    timers_->SetTimer(kWorkerWatchTimerId, kWorkerWatchMs);
    SetControlState(ControlState::Running);
}

// Stop only raises the flag; worker_ is kept until the watch sees the thread end, so IsJobRunning
// stays true and Start stays unavailable.
void CFileExportDlg::OnStop() {
    if (!IsJobRunning() || stopping_) return;
    // The worker sees the request when the tile in hand is done; Start waits for its end.
    image_.stopRequested = 1;
    stopping_ = true;
    ShowStatus(Tr(txt::kSplitStopping));
    SetControlState(ControlState::Stopping);
}

intptr_t CFileExportDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_SPLIT_PROGRESS:
            return OnSplitProgress(wParam, lParam);
        case WM_SPLIT_TIMING:
            return OnSplitTiming(wParam, lParam);
        case kBmSetCheck:
            // wParam 1 checks the box; any other value clears it. A different lParam changes
            // nothing.
            if (lParam == IDC_DELETE_BLACK) deleteBlack_->setChecked(wParam == 1);
            return 0;
        default:
            return 0;
    }
}

std::string CFileExportDlg::ProgressText() const {
    // tilesInLevel is 0 after ResetJobRecord, so the status stays empty until the first tile
    // arrives.
    if (progress.tilesInLevel <= 0) return std::string();
    return FormatText(Tr(txt::kSplitStatusFmt), progress.levelNumber, progress.levelCount,
                      progress.tileNumber, progress.tilesInLevel);
}

// The record arrives by pointer in wParam and is copied field by field. A decline is taken before
// the null check, so it counts even without a record.
intptr_t CFileExportDlg::OnSplitProgress(uintptr_t wParam, intptr_t lParam) {
    const auto* record = reinterpret_cast<const SplitProgress*>(wParam);
    if (lParam == kProgressDeclined) {
        jobEnd_ = JobEnd::Declined;
        return 0;
    }
    if (record == nullptr) return 0;
    if (lParam == kProgressFailed) {
        jobEnd_ = JobEnd::Failed;
        failureText_ = record->failureText;
        ShowStatus(failureText_);
        return 0;
    }
    progress.levelCount = record->levelCount;
    progress.levelNumber = record->levelNumber;
    progress.tilesInLevel = record->tilesInLevel;
    progress.tileNumber = record->tileNumber;
    progress.fileName = record->fileName;
    unreadTiles_ = record->unreadTiles;
    routeNote_ = record->routeNote;
    // The product is done in 64 bits so tileNumber * 100 cannot overflow; tile 37 of 256 gives
    // 3700 / 256 = 14 percent. The check above skips the division by zero.
    if (progress.tilesInLevel > 0)
        bar_->setValue(
            static_cast<int>(int64_t{progress.tileNumber} * 100 / progress.tilesInLevel));
    // Completion is the last tile of the last level, e.g. level 5 of 5 and tile 64 of 64. While
    // stopping, the stopping text stays on the status line instead of the tile text.
    if (progress.levelNumber == progress.levelCount &&
        progress.tileNumber == progress.tilesInLevel) {
        jobEnd_ = JobEnd::Completed;
        ShowStatus(Tr(txt::kSplitCompleted));
    } else if (!stopping_) {
        ShowStatus(ProgressText());
    }
    return 0;
}

void CFileExportDlg::OnTimer(uint32_t id) {
    // timerId is the clock's timer; the clock is only repainted while clockOn is set.
    if (id == timerId) {
        if (clockOn) clock_->update();
    } else if (id == kWorkerWatchTimerId) {
        if (worker_ && !worker_->IsRunning()) OnWorkerEnded();
    }
}
