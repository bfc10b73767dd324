#include "output/ComputeSequence.h"

#include <cerrno>

#include "georef/TurnedPair.h"
#include "mapview/MapManage.h"
#include "output/RotatedImageGeoRef.h"
#include "output/RotationGeometry.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"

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

// folder + separator + name; an empty folder is the root of a path such as "/map.tif".
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? std::string(1, kPathSeparator) + name : JoinPath(folder, name);
}

// The names the writer may give the turned image of imagePath: "Rotate_" + the file name,
// and "Rotate_" + the base name + ".tif" (large images of other formats, and the
// intermediate of copy-only formats).
std::vector<std::string> TurnedImageNames(const std::string& imagePath) {
    const std::string folder = FolderOf(imagePath);
    const std::string fileName = FileNameOf(imagePath);
    const size_t dot = fileName.find_last_of('.');
    const std::string baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::vector<std::string> names{InFolder(folder, "Rotate_" + fileName)};
    const std::string tif = InFolder(folder, "Rotate_" + baseName + ".tif");
    if (tif != names[0]) names.push_back(tif);
    return names;
}
}  // namespace

std::vector<std::string> TurnedImageLeftovers(const std::string& imagePath) {
    std::vector<std::string> files;
    for (const std::string& name : TurnedImageNames(imagePath)) {
        // "Rotate_map.partial.tif" for "Rotate_map.tif": the name the writer fills first.
        const std::string file = FileNameOf(name);
        const size_t dot = file.find_last_of('.');
        const std::string partial =
            InFolder(FolderOf(name), dot == std::string::npos
                                         ? file + ".partial"
                                         : file.substr(0, dot) + ".partial" + file.substr(dot));
        files.push_back(partial);
        files.push_back(partial + ".aux.xml");
    }
    return files;
}

namespace {
void RemoveTurnedImageLeftovers(const std::string& imagePath) {
    bool removed = false;
    for (const std::string& path : TurnedImageLeftovers(imagePath))
        removed = DeleteFilePath(path) || removed;
    if (removed) SyncFolder(FolderOf(imagePath));
}
}  // namespace

void RemoveTurnedImageLeftoversIfIdle(const std::string& imagePath) {
    if (imagePath.find(kPathSeparator) == std::string::npos) return;
    CPathLock lock;  // a compute that runs now is writing its partial file: leave it be
    if (lock.TryAcquire(imagePath)) RemoveTurnedImageLeftovers(imagePath);
}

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

    // Two computes of one image would write the same partial file and rename each other's
    // half-written pixels into place. The lock is on the image file itself, so another name
    // for it (a link) is the same image; the system drops it with a killed process.
    CPathLock lock;
    if (!manager.imagePath.empty() && !lock.TryAcquire(manager.imagePath)) {
        r.outcome = ComputeOutcome::Busy;
        r.writeError = FormatText(Tr(txt::kComputeImageBusy), manager.imagePath.c_str());
        return r;
    }
    // What a killed compute of this image left (partial turned images of hundreds of MB).
    if (manager.imagePath.find(kPathSeparator) != std::string::npos)
        RemoveTurnedImageLeftovers(manager.imagePath);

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
    // The turned image and its correction file are replaced one after the other: a note
    // beside each name the image may take lets a reader tell a pair cut apart by a kill.
    const std::vector<std::string> turnedNames = TurnedImageNames(imagePath);
    for (const std::string& name : turnedNames) {
        if (!BeginTurnedPairReplacement(name)) {
            r.outcome = ComputeOutcome::ImageNotWritten;
            r.writeError = DescribeOpenFailure(TurnedPairNotePath(name), errno);
            for (const std::string& begun : turnedNames) EndTurnedPairReplacement(begun);
            return r;
        }
    }
    if (image.WriteRotatedImage(folder, r.angleDeg) != 1) {
        for (const std::string& name : turnedNames) EndTurnedPairReplacement(name);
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
    // Without its new correction file the pair stays marked as cut apart.
    if (r.turnedGclWritten)
        for (const std::string& name : turnedNames) EndTurnedPairReplacement(name);
    r.outcome = ComputeOutcome::Done;
    return r;
}
