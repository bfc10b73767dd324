// tessaril-cli: headless use of the Tessaril core. Only parses the command line and maps
// results to exit codes; the work lives in the library.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "platform/Texts.h"

namespace {
void Usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: tessaril-cli [--lang en|zh] COMMAND ARGS\n"
                 "commands:\n"
                 "  info IMAGE     print the image's size, bands and georeferencing\n"
                 "  gcp IMAGE FOLDER  write the image's .GCP file (256 x 256 tiles) into FOLDER\n"
                 "  compute IMAGE  fit the control points, write the image turned north up\n"
                 "                 (Rotate_ + name) and its correction file\n"
                 "  split IMAGE FOLDER [--delete-black-bg] [--continue|--recut|--cancel]\n"
                 "                 cut the image into a tile package in FOLDER\n"
                 "  sample OUT.tif [WIDTH HEIGHT]\n"
                 "                 draw the sample map into a new GeoTIFF (1200 x 900 by default)\n");
}

struct Command {
    const char* name;
    int (*run)(const CliArgs&, std::FILE*, std::FILE*);
};
const Command kCommands[] = {
    {"info", CliInfo},
    {"gcp", CliGcp},
    {"compute", CliCompute},
    {"split", CliSplit},
    {"sample", CliSample},
};
}  // namespace

int main(int argc, char** argv) {
    InitLanguageFromStartup(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    CliArgs args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(args, stdout, stderr);
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    Usage(stderr);
    return 2;
}
