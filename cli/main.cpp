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
// Every command: its name, its function and its usage. A new command is one line here.
const Command kCommands[] = {
    {"info", CliInfo, kInfoUsage},          {"gcp", CliGcp, kGcpUsage},
    {"points", CliPoints, kPointsUsage},    {"compute", CliCompute, kComputeUsage},
    {"split", CliSplit, kSplitUsage},       {"verify", CliVerify, kVerifyUsage},
    {"extract", CliExtract, kExtractUsage}, {"sample", CliSample, kSampleUsage},
    {"serve", CliServe, kServeUsage},
};

void Usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: tessaril-cli [--lang en|zh] COMMAND [OPTIONS] ARGS\n"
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
    std::fprintf(f,
                 "options are written --name VALUE or --name=VALUE, before or after the "
                 "arguments;\n"
                 "\"--\" ends them. See tessaril-cli(1).\n");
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
        // Words after "--" are names, not options.
        for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            if (IsHelp(argv[i])) {
                std::fputs(c.usage, stdout);
                return 0;
            }
        }
        return c.run(CliArgs(argv + 2, argv + argc), stdout, stderr);
    }
    if (argv[1][0] == '-')
        std::fprintf(stderr, "tessaril-cli: unknown option %s (options follow the command)\n",
                     argv[1]);
    else
        std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    Usage(stderr);
    return 2;
}
