/*
 * Implements the info command. It opens the image with the desktop's core open, which writes a
 * derived correction file when there is none, then prints the raster facts and the correction
 * model as text or as one JSON object. Both paths read the dataset's geotransform under the image
 * lock before HandOverGeoReference runs. The result of that hand-over gives only the base-scale
 * part of the report.
 */
#include <cinttypes>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"

namespace {

// Any type other than boundary or control point prints as "NULL".
const char* CorrectTypeName(int32_t type) {
    switch (type) {
        case CorrectTypeBoundary:
            return "BOUNDARY";
        case CorrectTypeControlPoint:
            return "CONTROLPOINT";
        default:
            return "NULL";
    }
}

void PrintRaster(const CLargeImage& image, std::FILE* out) {
    // The return value of GetGeoTransform is ignored, so the identity transform {0, 1, 0, 0, 0, 1}
    // is the starting value when the dataset supplies none.
    double gt[6] = {0, 1, 0, 0, 0, 1};
    {
        // The lock is held in its own scope, only for the dataset read.
        auto lock = image.Lock();
        image.dataset->GetGeoTransform(gt);
    }
    std::fprintf(out, "path: %s\n", image.filePath.c_str());
    std::fprintf(out, "size: %d x %d, %d band(s)\n", image.width, image.height, image.bandCount);
    std::fprintf(out, "geotransform: %.10f, %.10f, %.10f, %.10f, %.10f, %.10f\n", gt[0], gt[1],
                 gt[2], gt[3], gt[4], gt[5]);
    std::fprintf(out, "origin (north, east): %.10f, %.10f\n", image.originNorth, image.originEast);
    std::fprintf(out, "pixel size (north, east): %.10f, %.10f\n", image.pixelSizeNorth,
                 image.pixelSizeEast);
    std::fprintf(out, "bounds (west, north, east, south): %.10f, %.10f, %.10f, %.10f\n",
                 image.boundsWest, image.boundsNorth, image.boundsEast, image.boundsSouth);
    std::fprintf(out, "row stride: %d bytes, image bytes: %" PRId64 "\n", image.rowStride,
                 image.imageByteSize);
}

// The model is printed as the open left it, read or derived, before the hand-over.
void PrintModel(const CMapImageCorrect& m, std::FILE* out) {
    std::fprintf(out, "correction file: %s\n", m.gclPath.c_str());
    std::fprintf(out, "correction type: %s\n", CorrectTypeName(m.correctType));
    std::fprintf(out, "model pixel size: %d x %d\n", m.pixelWidth, m.pixelHeight);
    std::fprintf(out, "model boundary (west, north, east, south): %.10f, %.10f, %.10f, %.10f\n",
                 m.west, m.north, m.east, m.south);
    PrintControlPoints(m.points, out);
}

}  // namespace

const char* const kInfoUsage =
    "usage: tessaril-cli info IMAGE [--json]\n"
    "  print the image's size, bands, georeferencing and correction model; writes\n"
    "  IMAGE.GCL from the image's own georeferencing when there is none\n"
    "  --json  the same as one JSON object\n";

namespace {
// gt: the file's own geotransform, read before the model's is handed over.
void PrintJson(const CLargeImage& image, const double gt[6], const CMapImageCorrect& m,
               const ScaleHandOver& scale, std::FILE* out) {
    // The correction object holds the boundary and, through PointsAsJson, the "points" array. It
    // is closed at the EndObject that follows, so baseScale sits at the top level beside it.
    JsonText json;
    json.BeginObject()
        .String("path", image.filePath)
        .Integer("width", image.width)
        .Integer("height", image.height)
        .Integer("bands", image.bandCount)
        .BeginArray("geoTransform");
    for (int i = 0; i < 6; ++i) json.Number(nullptr, gt[i]);
    json.EndArray()
        .Bool("ownGeoTransform", image.ownGeoTransform)
        .Integer("embeddedGcps", image.embeddedGcpCount)
        .BeginObject("bounds")
        .Number("west", image.boundsWest)
        .Number("north", image.boundsNorth)
        .Number("east", image.boundsEast)
        .Number("south", image.boundsSouth)
        .EndObject()
        .BeginObject("correction")
        .String("file", m.gclPath)
        .String("type", CorrectTypeName(m.correctType))
        .Integer("pixelWidth", m.pixelWidth)
        .Integer("pixelHeight", m.pixelHeight)
        .BeginObject("boundary")
        .Number("west", m.west)
        .Number("north", m.north)
        .Number("east", m.east)
        .Number("south", m.south)
        .EndObject();
    PointsAsJson(m.points, json);
    json.EndObject();
    // baseScale is null unless the hand-over reports Applied.
    if (scale.state == ScaleState::Applied)
        json.BeginObject("baseScale")
            .Number("northPerPixel", scale.northPerPixel)
            .Number("eastPerPixel", scale.eastPerPixel)
            .EndObject();
    else
        json.Null("baseScale");
    json.EndObject();
    std::fputs(json.Text().c_str(), out);
}
}  // namespace

// Returns 2 on a wrong command line and 1 only when the open fails. A mismatched turned pair is
// only warned about, so the result is 0 after it.
int CliInfo(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ParsedCli p;
    if (!ParseCli("info", args, {{"json"}}, &p, err) || p.positional.size() != 1)
        return CliUsageError(kInfoUsage, err);
    const std::string& path = p.positional[0];
    // The same open sequence as the desktop's: it reads the image's correction file, or
    // derives one from the image's own georeferencing and writes it.
    CMapManage manager;
    // Only the core open runs here, so the geotransform can be read and the model printed before
    // this command performs the hand-over itself.
    if (!OpenImageCoreForCli(manager, path, err)) return 1;
    WarnIfTurnedPairMismatched(path, err);
    if (p.Has("json")) {
        // Read before HandOverGeoReference, so the JSON geoTransform is the file's own rather than
        // the model's handed-over one.
        double gt[6] = {0, 1, 0, 0, 0, 1};
        {
            auto lock = manager.image.Lock();
            manager.image.dataset->GetGeoTransform(gt);
        }
        const ScaleHandOver scale = HandOverGeoReference(manager);
        PrintJson(manager.image, gt, manager.correction, scale, out);
        return 0;
    }
    PrintRaster(manager.image, out);
    PrintModel(manager.correction, out);
    // In text mode PrintRaster has already run, so its geotransform and bounds are also the values
    // from before the hand-over.
    const ScaleHandOver scale = HandOverGeoReference(manager);
    if (scale.state == ScaleState::Applied)
        std::fprintf(out, "base scale (north, east per pixel): %.6f, %.6f\n", scale.northPerPixel,
                     scale.eastPerPixel);
    else
        std::fprintf(out, "base scale: none (not georeferenced)\n");
    return 0;
}
