// tessaril-cli gcp IMAGE FOLDER: the Export GCP command without its folder dialog.
#include <cerrno>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"

const char* const kGcpUsage =
    "usage: tessaril-cli gcp IMAGE FOLDER\n"
    "  write the image's .GCP file (256 x 256 tiles) into FOLDER\n";

// Takes no options and exactly IMAGE and FOLDER, else returns 2. Returns 1 when FOLDER is not a
// folder, the image cannot be opened or is not exportable, or the write fails.
int CliGcp(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ParsedCli p;
    if (!ParseCli("gcp", args, {}, &p, err) || p.positional.size() != 2)
        return CliUsageError(kGcpUsage, err);
    const std::string& path = p.positional[0];
    const std::string& folder = p.positional[1];
    if (!PathIsDirectory(folder)) {
        std::fprintf(err, "%s\n",
                     WithReason("not a folder: " + folder, NotAFolderError(folder)).c_str());
        return 1;
    }
    CMapManage manager;
    if (!OpenImageForCli(manager, path, err)) return 1;
    if (!RequireExportable(manager, path, err)) return 1;
    CLargeImage& image = manager.image;
    image.outputFolder = folder;
    // The tile size is fixed at 256 x 256 before the write, as the usage text states.
    image.tileWidth = 256;
    image.tileHeight = 256;
    // errno is cleared so that a failure which sets no errno is reported as EIO rather than as a
    // stale error.
    errno = 0;
    if (image.WriteGcpFile(folder) != 1) {
        std::fprintf(
            err, "%s\n",
            WithReason("cannot write the GCP file into " + folder, errno != 0 ? errno : EIO)
                .c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", FormatText(Tr(txt::kGcpExported), folder.c_str()).c_str());
    return 0;
}
