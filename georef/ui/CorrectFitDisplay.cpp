// The control-point pane's fit: Compute starts the compute job, a timer pulses the progress
// while it runs, and its results come back as residual columns and the quality line.
#include <QLabel>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>

#include "georef/ResidualSummary.h"
#include "georef/ui/CorrectDlg.h"
#include "georef/ui/EntryFields.h"
#include "mapview/MapManage.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/WindowTimers.h"
#include "raster/SampleDepth.h"

void CCorrectDlg::OnCompute() {
    if (jobRunning_) return;
    // The turned image is 8-bit: wider samples are clamped, which the user hears first.
    if (const std::string question = WideSampleQuestion(manager_.image);
        !question.empty() &&
        ShowMessageBox(question, Tr(txt::kPrompt), MbIcon::Question, MbButtons::OkCancel,
                       static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    progress = 0;
    timers_->SetTimer(kProgressTimer, kProgressPeriodMs);
    jobRunning_ = true;
    UpdateButtons();
    // The rows become the model's points here, on the window's thread; the job works on a
    // copy and hands its results back to this thread.
    RebuildModelFromRows();
    if (hooks.jobStateChanged) hooks.jobStateChanged();
    job_ = hooks.startComputeJob ? hooks.startComputeJob(*this) : nullptr;
    if (!job_) OnJobEnded();
}

bool CCorrectDlg::WaitForJob(int timeoutMs) const { return !job_ || job_->WaitFor(timeoutMs); }

void CCorrectDlg::OnTimer(uint32_t) {
    if (busy->load() == 1) {
        progress += 10;
        if (progress >= 100) progress = 0;
        if (hooks.showProgress) hooks.showProgress(progress);
    } else if (hooks.showProgress) {
        hooks.showProgress(0);
    }
}

void CCorrectDlg::ShowResiduals(const std::vector<ImageCorrectPoint>& fitted) {
    const int rows = std::min<int>(table_->rowCount(), static_cast<int>(fitted.size()));
    for (int row = 0; row < rows; ++row) {
        SetCellText(row, ColResidualX, Fixed3Text(fitted[row].residual.x));
        SetCellText(row, ColResidualY, Fixed3Text(fitted[row].residual.y));
    }
    const ResidualSummary s = SummariseResiduals(fitted);
    char text[160];
    std::snprintf(text, sizeof text, Tr(txt::kResidualSummaryFmt), static_cast<int>(s.usedCount),
                  s.rms);
    summary_->setText(QString::fromUtf8(text));
}

void CCorrectDlg::ClearSummary() { summary_->clear(); }

void CCorrectDlg::OnJobEnded() {
    jobRunning_ = false;
    UpdateButtons();
    if (hooks.jobStateChanged) hooks.jobStateChanged();
}
