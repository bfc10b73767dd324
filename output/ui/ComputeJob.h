#pragma once
// The compute job of the control-point pane: on a worker thread it fits the pane's points,
// shows their residuals, saves the correction file, writes the image turned north up with its
// own correction file, and opens the turned image in place of the source.
//
// The job works on its own copy of the model and its own handle of the raster, so the map
// view keeps drawing the open image from the window's thread meanwhile. Everything that a
// window shows (residual columns, messages, the opened image) is done on the window's thread
// while the job waits for it.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "georef/CorrectModel.h"

class CCorrectDlg;
class WorkerHandle;

struct ComputeJobInput {
    std::string imagePath;  // the open image
    int32_t imageType = 0;
    CMapImageCorrect model;  // the open image's model, its points as the rows give them
};

// Starts ComputeThreadProc for the pane's image and model; null when no thread could be
// started. The pane must have taken its rows into the model already.
std::shared_ptr<WorkerHandle> StartComputeJob(CCorrectDlg& pane);

// The thread routine. Ends, on the window's thread, with the pane's OnJobEnded; after the
// pane is gone it only finishes its files. Returns 0.
int32_t ComputeThreadProc(QPointer<CCorrectDlg> pane, std::shared_ptr<std::atomic<int32_t>> busy,
                          const ComputeJobInput& input);
