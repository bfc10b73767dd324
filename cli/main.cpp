// tessaril-cli: headless use of the Tessaril core. Only parses the command line and maps
// results to exit codes; the work lives in the library.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "platform/Texts.h"

namespace {
struct Command {
    const char* name;
    int (*run)(const CliArgs&, std::FILE*, std::FILE*);
    const char* usage;  // "tessaril-cli NAME --help" prints it on standard output
};
const Command kCommands[] = {
    {"info", CliInfo,
     "usage: tessaril-cli info IMAGE\n"
     "  print the image's size, bands, georeferencing and correction model\n"},
    {"gcp", CliGcp,
     "usage: tessaril-cli gcp IMAGE FOLDER\n"
     "  write the image's .GCP file (256 x 256 tiles) into FOLDER\n"},
    {"points", CliPoints, kPointsUsage},
    {"compute", CliCompute,
     "usage: tessaril-cli compute IMAGE\n"
     "  fit the control points, write the image turned north up (Rotate_ + name) and its\n"
     "  correction file\n"},
    {"split", CliSplit, kSplitUsage},
    {"verify", CliVerify, kVerifyUsage},
    {"extract", CliExtract, kExtractUsage},
    {"serve", CliServe, kServeUsage},
    {"sample", CliSample,
     "usage: tessaril-cli sample OUT.tif [WIDTH HEIGHT]\n"
     "  draw the sample map into a new GeoTIFF (1200 x 900 by default)\n"},
};

void Usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: tessaril-cli [--lang en|zh] COMMAND ARGS\n"
                 "       tessaril-cli --version\n"
                 "       tessaril-cli COMMAND --help\n"
                 "commands:\n");
    for (const Command& c : kCommands) {
        // The first line of each command's usage, without "usage: tessaril-cli ".
        std::string first(c.usage, std::strcspn(c.usage, "\n"));
        const std::string prefix = "usage: tessaril-cli ";
        if (first.compare(0, prefix.size(), prefix) == 0) first.erase(0, prefix.size());
        std::fprintf(f, "  %s\n", first.c_str());
    }
}

bool IsHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }
}  // namespace

int main(int argc, char** argv) {
    InitLanguageFromStartup(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessaril-cli %s\n", TESSARIL_VERSION);
        return 0;
    }
    if (argc < 2 || IsHelp(argv[1])) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        for (int i = 2; i < argc; ++i) {
            if (IsHelp(argv[i])) {
                std::fputs(c.usage, stdout);
                return 0;
            }
        }
        return c.run(CliArgs(argv + 2, argv + argc), stdout, stderr);
    }
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    Usage(stderr);
    return 2;
}
