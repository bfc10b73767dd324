#include <cinttypes>

#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"

namespace {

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
    double gt[6] = {0, 1, 0, 0, 0, 1};
    {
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

void PrintModel(const CMapImageCorrect& m, std::FILE* out) {
    std::fprintf(out, "correction file: %s\n", m.gclPath.c_str());
    std::fprintf(out, "correction type: %s\n", CorrectTypeName(m.correctType));
    std::fprintf(out, "model pixel size: %d x %d\n", m.pixelWidth, m.pixelHeight);
    std::fprintf(out, "model boundary (west, north, east, south): %.10f, %.10f, %.10f, %.10f\n",
                 m.west, m.north, m.east, m.south);
    PrintControlPoints(m.points, out);
}

}  // namespace

int CliInfo(const CliArgs& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1) {
        std::fprintf(err, "usage: tessaril-cli info IMAGE\n");
        return 2;
    }
    const std::string& path = args[0];
    // The same open sequence as the desktop's: it reads the image's correction file, or
    // derives one from the image's own georeferencing and writes it.
    CMapManage manager;
    if (!OpenImageCoreForCli(manager, path, err)) return 1;
    WarnIfTurnedPairMismatched(path, err);
    PrintRaster(manager.image, out);
    PrintModel(manager.correction, out);
    const ScaleHandOver scale = HandOverGeoReference(manager);
    if (scale.state == ScaleState::Applied)
        std::fprintf(out, "base scale (north, east per pixel): %.6f, %.6f\n", scale.northPerPixel,
                     scale.eastPerPixel);
    else
        std::fprintf(out, "base scale: none (not georeferenced)\n");
    return 0;
}
