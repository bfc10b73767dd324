#include <cinttypes>

#include "cli/Commands.h"
#include "raster/LargeImage.h"

int CliInfo(const CliArgs& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1) {
        std::fprintf(err, "usage: tessaril-cli info IMAGE\n");
        return 2;
    }
    CLargeImage image;
    if (!image.Open(args[0])) {
        // GDAL's own message has already gone to standard error.
        std::fprintf(err, "cannot open image: %s\n", args[0].c_str());
        return 1;
    }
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
    return 0;
}
