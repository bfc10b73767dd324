#pragma once
// The window-free core of the compute job: fit the control points, save the correction file,
// write the image turned north up beside the source, move the used points into it and save
// its correction file. The caller (the control-point pane's job, tessaril-cli) supplies the
// points as its table holds them, shows what happened and opens the turned image.

#include <cstdint>
#include <string>
#include <vector>

#include "georef/CorrectModel.h"

class CMapManage;

enum class ComputeOutcome {
    Busy,             // another compute is turning this image (writeError says so); nothing done
    FitFailed,        // no finite fit, or too few points (tooFewPoints); nothing written
    NoFolder,         // the image path has no folder; only the source's correction file written
    ImageNotWritten,  // the writer failed (writeError); the model still describes the source
    Done,             // the turned image and its correction file were made
};

struct ComputeResult {
    ComputeOutcome outcome = ComputeOutcome::FitFailed;
    // The fit was refused before it ran: fewer than two used points on different pixels.
    bool tooFewPoints = false;

    // The fit: survey = scale * turn(rotation) * pixel + shift (north, east).
    double scale = 0;
    double rotation = 0;  // radians
    double shiftNorth = 0;
    double shiftEast = 0;
    // Every point after the fit, in the caller's order, with its residual (north, east); the
    // pane shows these in its residual columns.
    std::vector<ImageCorrectPoint> fittedPoints;

    std::string sourceGclPath;
    bool sourceGclWritten = false;
    std::string sourceGclError;  // the system's reason when it was not written

    double angleDeg = 0;  // the image is turned by this angle (degrees)
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t turnedWidth = 0, turnedHeight = 0;
    float sinA = 0, cosA = 1, tx = 0, ty = 0;  // the writer's pixel mapping

    std::string turnedImagePath;                 // the file written: the one to open
    std::string writeError;                      // why the writer failed
    std::vector<ImageCorrectPoint> movedPoints;  // the turned image's points
    std::string turnedGclPath;
    bool turnedGclWritten = false;
    std::string turnedGclError;
    // The turned image's own georeferencing (its geotransform, or its world file), the
    // boundary its correction file gives; turnedGeoError says why it is missing.
    bool turnedGeoWritten = false;
    std::string turnedGeoError;
};

// The points as the control-point table gives them back after showing the model's points:
// measured values with three decimals, no residuals.
std::vector<ImageCorrectPoint> PointsAsTableRows(const std::vector<ImageCorrectPoint>& points);

// The files a compute of the image at imagePath may leave when it is killed: the partial
// turned images (with GDAL's side files). Removed when the next compute of the image begins.
std::vector<std::string> TurnedImageLeftovers(const std::string& imagePath);
// Removes them unless a compute of the image is running; for any job that starts on the image.
void RemoveTurnedImageLeftoversIfIdle(const std::string& imagePath);

// Runs the sequence on the image loaded in manager with the given points. One compute per
// image at a time (across processes): a second is refused at once with Busy. Changes the
// correction model as the job does (points, fit, and after a written image its pixel grid,
// boundary, moved points and gclPath) and the raster's width and height (to the turned size).
ComputeResult RunComputeSequence(CMapManage& manager, const std::vector<ImageCorrectPoint>& rows);
