/*
 * Checks an output path and an optional width and height, draws the sample map into a new GeoTIFF
 * with WriteSampleMap, and prints its size and pixel size. When the write fails, it looks at the
 * target's folder to give the system's reason.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "cli/SampleMap.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

const char* const kSampleUsage =
    "usage: tessaril-cli sample OUT.tif [WIDTH HEIGHT]\n"
    "  draw the sample map into a new GeoTIFF (1200 x 900 by default)\n";

int CliSample(const CliArgs& arguments, std::FILE* out, std::FILE* err) {
    ParsedCli p;
    if (!ParseCli("sample", arguments, {}, &p, err)) return CliUsageError(kSampleUsage, err);
    const CliArgs& args = p.positional;
    SampleMapLayout layout;
    // Three positional arguments carry a size, one takes the layout's default size, and any other
    // count is a usage error.
    if (args.size() == 3) {
        long w = 0, h = 0;
        if (!ParseNumberInRange(args[1], 1, 200000, &w) ||
            !ParseNumberInRange(args[2], 1, 200000, &h)) {
            std::fprintf(
                err,
                "tessaril-cli sample: WIDTH and HEIGHT must be whole numbers from 1 to 200000\n");
            // Bad numbers exit with 2, while a failed write exits with 1.
            return 2;
        }
        layout.width = static_cast<int32_t>(w);
        layout.height = static_cast<int32_t>(h);
    } else if (args.size() != 1) {
        return CliUsageError(kSampleUsage, err);
    }
    if (!WriteSampleMap(GdalFileName(args[0]), layout)) {
        // The usual cause is the folder: say what the system says about it.
        const std::string folder = FolderOf(AbsolutePathForCli(args[0]));
        // A folder that exists but cannot be written gives access's errno. One that can be written
        // gives EIO, since no better reason is known. A path that is no folder gives
        // NotAFolderError's code.
        const int why = PathIsDirectory(folder)
                            ? (::access(folder.c_str(), W_OK) != 0 ? errno : EIO)
                            : NotAFolderError(folder);
        std::fprintf(err, "%s\n",
                     WithReason("cannot write the sample map: " + args[0], why).c_str());
        return 1;
    }
    // The metres per pixel are the layout's east extent divided by the width, so a larger WIDTH
    // gives finer pixels over the same extent.
    std::fprintf(
        out, "sample map: %s (%d x %d, 3 bands, %.4f m per pixel, top-left east %.0f north %.0f)\n",
        args[0].c_str(), layout.width, layout.height, layout.extentEast / layout.width, layout.west,
        layout.north);
    return 0;
}
