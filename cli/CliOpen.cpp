#include "cli/CliOpen.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "georef/TurnedPair.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "output/FormatText.h"
#include "platform/FileSystem.h"
#include "platform/TerminalText.h"
#include "platform/TextTable.h"

bool OpenImageCoreForCli(CMapManage& manager, const std::string& path, std::FILE* err) {
    if (OpenImageCore(manager, path)) return true;
    if (!IsRegularFile(path))  // missing, a link loop, a FIFO or device
        std::fprintf(err, "cannot open image: %s\n", DescribeOpenFailure(path, errno).c_str());
    else if (ImageTypeFromPath(path) == ImageTypeOther)
        std::fprintf(err, "cannot open image: %s: the name must end in .bmp, .jpg, .tif or .img\n",
                     path.c_str());
    else  // GDAL's own message has already gone to standard error.
        std::fprintf(err, "cannot open image: %s\n", path.c_str());
    return false;
}

bool OpenImageForCli(CMapManage& manager, const std::string& path, std::FILE* err) {
    if (!OpenImageCoreForCli(manager, path, err)) return false;
    HandOverGeoReference(manager);
    manager.FullExtent();
    return true;
}

bool WarnIfTurnedPairMismatched(const std::string& path, std::FILE* err) {
    if (!TurnedPairMismatched(path)) return false;
    std::fprintf(err, "warning: %s\n",
                 FormatText(Tr(txt::kTurnedPairMismatch), path.c_str()).c_str());
    return true;
}

bool RequireExportable(const CMapManage& manager, const std::string& path, std::FILE* err) {
    const CMapImageCorrect& model = manager.correction;
    if (manager.imageType == ImageTypeImg || model.correctType == CorrectTypeBoundary ||
        model.correctType == CorrectTypeControlPoint)
        return true;
    std::fprintf(err,
                 "%s is not georeferenced: its correction file holds neither a boundary nor "
                 "control points\n",
                 path.c_str());
    return false;
}

std::string AbsolutePathForCli(const std::string& path) {
    if (path.empty()) return path;
    return ResolvePathAsSystem(path);
}

bool CreateFolderForCli(const std::string& folder) {
    if (PathIsDirectory(folder)) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return PathIsDirectory(folder);
}

void PrintControlPoints(const std::vector<ImageCorrectPoint>& points, std::FILE* out) {
    std::fprintf(out, "control points: %zu\n", points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const ImageCorrectPoint& p = points[i];
        std::fprintf(out,
                     "  %zu: used %d, name \"%s\", pixel %d, %d, measured (north, east) %.3f, "
                     "%.3f, residual (north, east) %.3f, %.3f\n",
                     i + 1, p.used, EscapeForTerminal(p.name).c_str(), p.pixelX, p.pixelY,
                     p.measured.x, p.measured.y, p.residual.x, p.residual.y);
    }
}
