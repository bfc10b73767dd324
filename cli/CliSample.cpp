#include <cstdlib>

#include "cli/Commands.h"
#include "cli/SampleMap.h"
#include "platform/TextCodec.h"

int CliSample(const CliArgs& args, std::FILE* out, std::FILE* err) {
    SampleMapLayout layout;
    if (args.size() == 3) {
        char* end1 = nullptr;
        char* end2 = nullptr;
        const long w = std::strtol(args[1].c_str(), &end1, 10);
        const long h = std::strtol(args[2].c_str(), &end2, 10);
        if (*end1 != '\0' || *end2 != '\0' || w < 1 || h < 1 || w > 200000 || h > 200000) {
            std::fprintf(
                err,
                "tessaril-cli sample: WIDTH and HEIGHT must be whole numbers from 1 to 200000\n");
            return 2;
        }
        layout.width = static_cast<int32_t>(w);
        layout.height = static_cast<int32_t>(h);
    } else if (args.size() != 1) {
        std::fprintf(err, "usage: tessaril-cli sample OUTPUT.tif [WIDTH HEIGHT]\n");
        return 2;
    }
    if (!WriteSampleMap(GdalFileName(args[0]), layout)) {
        std::fprintf(err, "cannot write the sample map: %s\n", args[0].c_str());
        return 1;
    }
    std::fprintf(
        out, "sample map: %s (%d x %d, 3 bands, %.4f m per pixel, top-left east %.0f north %.0f)\n",
        args[0].c_str(), layout.width, layout.height, layout.extentEast / layout.width, layout.west,
        layout.north);
    return 0;
}
