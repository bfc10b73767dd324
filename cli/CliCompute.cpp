// tessaril-cli compute IMAGE: the Compute button of the control-point pane, without windows.
#include <filesystem>
#include <system_error>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "mapview/MapManage.h"
#include "output/ComputeSequence.h"
#include "platform/TerminalText.h"
#include "platform/TextTable.h"
#include "raster/SampleDepth.h"

namespace {
// Numbers the points from 1. The residual pair is added only when residuals is true: compute
// passes true for the fitted points and false for the points moved into the turned image. Names
// pass through EscapeForTerminal before they are printed.
void PrintPoints(const std::vector<ImageCorrectPoint>& points, bool residuals, std::FILE* out) {
    for (size_t i = 0; i < points.size(); ++i) {
        const ImageCorrectPoint& p = points[i];
        std::fprintf(out, "  %zu: used %d, name \"%s\", pixel %d, %d", i + 1, p.used,
                     EscapeForTerminal(p.name).c_str(), p.pixelX, p.pixelY);
        if (residuals)
            std::fprintf(out, ", residual (north, east) %.3f, %.3f", p.residual.x, p.residual.y);
        std::fprintf(out, "\n");
    }
}

// Success goes to out, so --quiet hides it. Failure goes to err with its reason, or "unknown
// error" when the reason is empty, so a failed write is never silent.
void PrintWritten(const std::string& path, bool written, const std::string& reason, std::FILE* out,
                  std::FILE* err) {
    if (written)
        std::fprintf(out, "written: %s\n", path.c_str());
    else
        std::fprintf(
            err, "%s\n",
            WithReason("cannot write " + path, reason.empty() ? "unknown error" : reason).c_str());
}
}  // namespace

const char* const kComputeUsage =
    "usage: tessaril-cli compute IMAGE [--quiet]\n"
    "  fit the control points, write the image turned north up (Rotate_ + name) and its\n"
    "  correction file; the turned image carries the same georeferencing itself (a GeoTIFF\n"
    "  its geotransform, a JPEG or BMP a world file)\n"
    "  --quiet  print nothing but errors; the exit status tells the outcome\n";

// Returns 2 on a wrong command line. Returns 1 when the image cannot be opened, its turned pair is
// mismatched, it has no control points, the fit fails, or any file is not written. Otherwise
// returns 0.
int CliCompute(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ParsedCli p;
    if (!ParseCli("compute", args, {{"quiet"}}, &p, err) || p.positional.size() != 1)
        return CliUsageError(kComputeUsage, err);
    // Only out is redirected, so errors still reach err under --quiet.
    if (p.Has("quiet")) out = QuietSink();
    // The desktop always opens full paths (from its file dialog); the turned image goes into
    // the image's folder, so a bare file name is made full here.
    std::string path = p.positional[0];
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When absolute() fails, the path stays as typed. Otherwise, for example, "map.tif" run from
    // /data becomes "/data/map.tif".
    if (!ec) path = full.string();

    CMapManage manager;
    if (!OpenImageForCli(manager, path, err)) return 1;
    // A mismatched turned pair refuses the compute here, while info only warns about it.
    if (WarnIfTurnedPairMismatched(path, err)) return 1;
    const CMapImageCorrect& model = manager.correction;
    // The desktop's Compute button is offered for control points only.
    if (manager.imageType == ImageTypeImg || model.correctType != CorrectTypeControlPoint) {
        std::fprintf(err,
                     "%s has no control points to compute: its correction file must be of type "
                     "CONTROLPOINT (and the image not an .img image)\n",
                     path.c_str());
        return 1;
    }

    // The turned image is 8-bit; say so before wider samples are clamped.
    if (const std::string note = WideSampleNote(manager.image); !note.empty())
        std::fprintf(err, "%s\n", note.c_str());
    // The model's points are passed as table rows, the form the Compute button hands over from its
    // pane.
    const ComputeResult r = RunComputeSequence(manager, PointsAsTableRows(model.points));
    if (r.outcome == ComputeOutcome::Busy) {
        std::fprintf(err, "%s\n", r.writeError.c_str());
        return 1;
    }
    if (r.outcome == ComputeOutcome::FitFailed) {
        // tooFewPoints chooses the two-point message over the general fit failure.
        std::fprintf(err, "%s\n", Tr(r.tooFewPoints ? txt::kFitNeedsTwoPoints : txt::kFitFailed));
        return 1;
    }
    std::fprintf(out, "fit: scale %.10f, rotation %.10f rad, shift (north, east) %.3f, %.3f\n",
                 r.scale, r.rotation, r.shiftNorth, r.shiftEast);
    std::fprintf(out, "points after the fit:\n");
    PrintPoints(r.fittedPoints, true, out);
    // The source correction file is reported before any outcome about the turned image. A failure
    // to write it sets status 1, but the run goes on.
    PrintWritten(r.sourceGclPath, r.sourceGclWritten, r.sourceGclError, out, err);
    int status = r.sourceGclWritten ? 0 : 1;

    // NoFolder is checked only after the fit and the source correction file have been reported, so
    // both appear even when no turned image can be made.
    if (r.outcome == ComputeOutcome::NoFolder) {
        std::fprintf(err, "no folder in the image path %s: no turned image written\n",
                     path.c_str());
        return 1;
    }
    std::fprintf(out, "turn: %.6f degrees\n", r.angleDeg);
    if (r.outcome == ComputeOutcome::ImageNotWritten) {
        std::fprintf(err, "the turned image was not written: %s\n", r.writeError.c_str());
        return 1;
    }
    std::fprintf(out, "written: %s (%d x %d pixels from %d x %d)\n", r.turnedImagePath.c_str(),
                 r.turnedWidth, r.turnedHeight, r.sourceWidth, r.sourceHeight);
    std::fprintf(out, "points in the turned image:\n");
    PrintPoints(r.movedPoints, false, out);
    PrintWritten(r.turnedGclPath, r.turnedGclWritten, r.turnedGclError, out, err);
    if (!r.turnedGclWritten) status = 1;
    // The turned image's own georeferencing is reported only when its correction file was written.
    // Otherwise the correction file failure has already been printed.
    if (r.turnedGclWritten && !r.turnedGeoWritten) {
        std::fprintf(err, "%s\n", r.turnedGeoError.c_str());
        status = 1;
    }

    // As the desktop shows the result: open the turned image with its correction file.
    if (!OpenImageForCli(manager, r.turnedImagePath, err)) return 1;
    std::fprintf(out, "opened: %s\n", manager.imagePath.c_str());
    return status;
}
