#include "output/ComputeSequence.h"

#include "mapview/MapManage.h"
#include "output/RotatedImageGeoRef.h"
#include "output/RotationGeometry.h"
#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"

namespace {
// pi as the stored correction files were computed with.
constexpr double kPi = 3.1415926535897;

// A used point's pixel in the turned image: the writer's mapping inverted, shifted by half a
// pixel and truncated.
void MoveIntoTurnedImage(ImageCorrectPoint& p, const RotationGeometry& g) {
    const double dx = p.pixelX - static_cast<double>(g.tx) - 0.5;
    const double dy = p.pixelY - static_cast<double>(g.ty) - 0.5;
    const double s = g.sinA, c = g.cosA;
    p.pixelY = TruncToInt32(s * dx + c * dy);
    p.pixelX = TruncToInt32(c * dx - s * dy);
}
}  // namespace

std::vector<ImageCorrectPoint> PointsAsTableRows(const std::vector<ImageCorrectPoint>& points) {
    std::vector<ImageCorrectPoint> rows = points;
    for (ImageCorrectPoint& p : rows) {
        p.used = p.used != 0 ? 1 : 0;
        p.measured.x = ParseLenientDouble(FormatFixed(p.measured.x, 3));
        p.measured.y = ParseLenientDouble(FormatFixed(p.measured.y, 3));
        p.measured.z = 0;
        p.residual = Coordinate{};
    }
    return rows;
}

ComputeResult RunComputeSequence(CMapManage& manager, const std::vector<ImageCorrectPoint>& rows) {
    ComputeResult r;
    CMapImageCorrect& model = manager.correction;
    CLargeImage& image = manager.image;

    model.points = rows;
    // One point gives the solver's identity: turning by it would overwrite the last good
    // turned image with a quarter turn of a stretched copy.
    r.tooFewPoints = CMapImageCorrect::TooFewToTurn(model.points);
    if (r.tooFewPoints || model.FitControlPoints() == 0) {
        r.outcome = ComputeOutcome::FitFailed;
        r.fittedPoints = model.points;
        return r;
    }
    r.scale = model.fourParameter.scale;
    r.rotation = model.fourParameter.rotation;
    r.shiftNorth = model.fourParameter.shiftX;
    r.shiftEast = model.fourParameter.shiftY;
    r.fittedPoints = model.points;

    r.sourceGclPath = model.gclPath;
    r.sourceGclWritten = model.WriteGcl();
    r.sourceGclError = model.lastWriteError;

    // Turning by this angle makes the image's columns run east and its rows south.
    r.angleDeg = r.rotation * 180.0 / kPi - 90.0;

    const std::string imagePath = manager.imagePath;
    if (imagePath.find(kPathSeparator) == std::string::npos) {
        r.outcome = ComputeOutcome::NoFolder;
        return r;
    }
    const std::string folder = FolderOf(imagePath);

    {
        auto lock = image.Lock();
        r.sourceWidth = image.width;
        r.sourceHeight = image.height;
    }
    if (image.WriteRotatedImage(folder, r.angleDeg) != 1) {
        // Nothing to move the points into: the model keeps describing the source image.
        r.outcome = ComputeOutcome::ImageNotWritten;
        r.writeError = image.rotateError;
        return r;
    }
    {
        auto lock = image.Lock();
        r.turnedWidth = image.width;
        r.turnedHeight = image.height;
    }
    // The file the writer made: "Rotate_" + the file name, or its ".tif" form for a large
    // image of another format, so the correction file and the opening follow the pixels.
    r.turnedImagePath = image.rotatedOutputPath;

    const RotationGeometry g = ComputeRotationGeometry(r.sourceWidth, r.sourceHeight, r.angleDeg);
    r.sinA = g.sinA;
    r.cosA = g.cosA;
    r.tx = g.tx;
    r.ty = g.ty;

    model.pixelWidth = r.turnedWidth;
    model.pixelHeight = r.turnedHeight;
    model.west = 0.0;
    model.north = r.turnedHeight;
    model.east = r.turnedWidth;
    model.south = 0.0;
    for (ImageCorrectPoint& p : model.points)
        if (p.used != 0) MoveIntoTurnedImage(p, g);
    r.movedPoints = model.points;

    model.gclPath = r.turnedImagePath + ".GCL";
    r.turnedGclPath = model.gclPath;
    r.turnedGclWritten = model.WriteGcl();
    r.turnedGclError = model.lastWriteError;
    // The same georeferencing inside the image (or beside it as a world file), for other tools.
    double gt[6];
    r.turnedGeoWritten = TurnedGeoTransform(model, gt) &&
                         WriteImageGeoReference(r.turnedImagePath, gt, &r.turnedGeoError);
    r.outcome = ComputeOutcome::Done;
    return r;
}
