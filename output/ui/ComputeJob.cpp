#include "output/ui/ComputeJob.h"

#include <QCoreApplication>
#include <QWidget>
#include <atomic>
#include <vector>

#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"
#include "output/ComputeSequence.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/UiThread.h"

namespace {

void Warn(CCorrectDlg& pane, const std::string& text) {
    ShowMessageBox(text, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok,
                   static_cast<QWidget*>(pane.window()));
}

// Runs f(pane) on the window's thread and waits for it; nothing when the pane is gone.
template <typename F>
void OnWindowThread(const QPointer<CCorrectDlg>& pane, F&& f) {
    CallOnThreadOf(QCoreApplication::instance(), [&] {
        if (pane) f(*pane);
    });
}

// What the open image and the pane show once the sequence has run.
void ShowOutcome(CCorrectDlg& pane, const ComputeResult& r, const CMapImageCorrect& jobModel) {
    CMapManage& manager = pane.Manager();
    if (r.outcome == ComputeOutcome::Busy) {  // nothing was done
        Warn(pane, r.writeError);
        return;
    }
    if (!r.sourceGclWritten)
        Warn(pane, FormatText(Tr(txt::kCorrectionFileNotWritten), r.sourceGclPath.c_str()));
    if (r.outcome != ComputeOutcome::Done) {
        // No turned image: the open image keeps its points, now fitted, as its file has them.
        manager.correction = jobModel;
        manager.FullExtent();
        if (pane.hooks.refreshScaleText) pane.hooks.refreshScaleText();
        manager.Invalidate();
        if (r.outcome == ComputeOutcome::ImageNotWritten)
            Warn(pane, FormatText(Tr(txt::kTurnedImageNotWritten), r.writeError.c_str()));
        return;
    }
    if (!r.turnedGclWritten)
        Warn(pane, FormatText(Tr(txt::kCorrectionFileNotWritten), r.turnedGclPath.c_str()));
    else if (!r.turnedGeoWritten && !r.turnedGeoError.empty())
        Warn(pane, r.turnedGeoError);
    const bool opened = pane.hooks.openImage && pane.hooks.openImage(r.turnedImagePath);
    if (!opened) {
        Warn(pane, FormatText(Tr(txt::kTurnedImageNotOpened), r.turnedImagePath.c_str()));
        return;
    }
    if (pane.hooks.refreshScaleText) pane.hooks.refreshScaleText();
    // Opening reloaded the rows without residuals; the turned image has the same points in
    // the same order, so their residuals still apply.
    if (r.turnedGclWritten) pane.ShowResiduals(r.fittedPoints);
}

}  // namespace

std::shared_ptr<WorkerHandle> StartComputeJob(CCorrectDlg& pane) {
    const CMapManage& manager = pane.Manager();
    ComputeJobInput input;
    input.imagePath = manager.imagePath;
    input.imageType = manager.imageType;
    input.model = manager.correction;
    QPointer<CCorrectDlg> guarded(&pane);
    return StartWorkerThread([guarded, busy = pane.busy, input = std::move(input)] {
        ComputeThreadProc(guarded, busy, input);
    });
}

int32_t ComputeThreadProc(QPointer<CCorrectDlg> pane, std::shared_ptr<std::atomic<int32_t>> busy,
                          const ComputeJobInput& input) {
    busy->store(1);
    // The job's own raster handle and model: the window's thread keeps using the others.
    CMapManage job;
    job.imagePath = input.imagePath;
    job.imageType = input.imageType;
    job.correction = input.model;
    // A raster that cannot be opened again is reported by the writer below.
    job.image.Open(input.imagePath);
    const std::vector<ImageCorrectPoint> rows = input.model.points;

    // The fit alone first, so that the residuals show while the turned image is written.
    CMapImageCorrect fitted = job.correction;
    const bool tooFewPoints = CMapImageCorrect::TooFewToTurn(fitted.points);
    if (tooFewPoints || fitted.FitControlPoints() == 0) {
        OnWindowThread(pane, [tooFewPoints](CCorrectDlg& p) {
            p.ClearSummary();
            Warn(p, Tr(tooFewPoints ? txt::kFitNeedsTwoPoints : txt::kFitFailed));
        });
    } else {
        OnWindowThread(pane, [&](CCorrectDlg& p) { p.ShowResiduals(fitted.points); });
        const ComputeResult result = RunComputeSequence(job, rows);
        OnWindowThread(pane, [&](CCorrectDlg& p) { ShowOutcome(p, result, job.correction); });
    }
    busy->store(0);
    OnWindowThread(pane, [](CCorrectDlg& p) { p.OnJobEnded(); });
    return 0;
}
