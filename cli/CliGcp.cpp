// tessaril-cli gcp IMAGE FOLDER: the Export GCP command without its folder dialog.
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "mapview/MapManage.h"
#include "output/FormatText.h"
#include "platform/FileSystem.h"
#include "platform/TextTable.h"

int CliGcp(const CliArgs& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 2) {
        std::fprintf(err, "usage: tessaril-cli gcp IMAGE FOLDER\n");
        return 2;
    }
    const std::string& path = args[0];
    const std::string& folder = args[1];
    if (!PathIsDirectory(folder)) {
        std::fprintf(err, "not a folder: %s\n", folder.c_str());
        return 1;
    }
    CMapManage manager;
    if (!OpenImageForCli(manager, path, err)) return 1;
    if (!RequireExportable(manager, path, err)) return 1;
    CLargeImage& image = manager.image;
    image.outputFolder = folder;
    image.tileWidth = 256;
    image.tileHeight = 256;
    if (image.WriteGcpFile(folder) != 1) {
        std::fprintf(err, "cannot write the GCP file into %s\n", folder.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", FormatText(Tr(txt::kGcpExported), folder.c_str()).c_str());
    return 0;
}
