/*
 * Provides the helpers the commands share: opening an image with a diagnosis of why it failed, the
 * turned-pair warning, the export refusal, path and folder handling, error sentences, and
 * control-point output. OpenImageForCli builds on OpenImageCoreForCli, then hands the model's
 * georeferencing to the raster and sets the full extent. Error numbers reach text through
 * WithReason or TrWithReason, which both turn a 0 into EIO.
 */
#include "cli/CliOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/JsonText.h"
#include "georef/TurnedPair.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TerminalText.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"

// The diagnosis runs only after OpenImageCore fails. Checks run in order: stat failure, not a
// regular file or folder, wrong extension, folder, not readable, then a generic message. Because
// the extension check comes first, a folder named "maps.tif" gets EISDIR, while a folder named
// "maps" gets the extension message.
bool OpenImageCoreForCli(CMapManage& manager, const std::string& path, std::FILE* err) {
    if (OpenImageCore(manager, path)) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is saved at once because the following calls may change it.
        const int why = errno;
        if (why == ELOOP)  // a loop of links is named as such, not as a missing file
            std::fprintf(err, "%s\n",
                         WithReason("cannot open image: " + DescribeOpenFailure(path, why), why)
                             .c_str());
        else
            std::fprintf(err, "%s\n",
                         WithReason(why == ENOENT ? "cannot open image: no such file: " + path
                                                  : "cannot open image: " + path,
                                    why)
                             .c_str());
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {  // a FIFO, device or socket
        std::fprintf(err, "cannot open image: %s\n", DescribeOpenFailure(path, EINVAL).c_str());
    } else if (ImageTypeFromPath(path) == ImageTypeOther) {
        std::fprintf(err, "cannot open image: %s: the name must end in .bmp, .jpg, .tif or .img\n",
                     path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
        std::fprintf(err, "%s\n", WithReason("cannot open image: " + path, EISDIR).c_str());
    } else if (::access(path.c_str(), R_OK) != 0) {
        // The errno from access() is used directly as the reason.
        std::fprintf(err, "%s\n", WithReason("cannot open image: " + path, errno).c_str());
    } else {  // GDAL's own message, its reason, has already gone to standard error.
        std::fprintf(err, "cannot open image: %s\n", path.c_str());
    }
    return false;
}

bool OpenImageForCli(CMapManage& manager, const std::string& path, std::FILE* err) {
    if (!OpenImageCoreForCli(manager, path, err)) return false;
    // The hand-over's result is discarded. FullExtent runs after it, on the handed-over
    // georeferencing.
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
    // An .img image is exportable whatever its correction type; any other image needs a boundary
    // or control points.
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
    // An empty path is returned unchanged, not resolved against the working directory.
    if (path.empty()) return path;
    return ResolvePathAsSystem(path);
}

bool CreateFolderForCli(const std::string& folder, int* error) {
    // Success is judged by PathIsDirectory both before and after create_directories, not by that
    // call's result. For the error number: a generic-category error passes its value, any other
    // error becomes EIO, and no error with still no folder (for example a file in the way) asks
    // NotAFolderError.
    if (PathIsDirectory(folder)) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (PathIsDirectory(folder)) return true;
    if (error != nullptr)
        *error = ec && ec.category() == std::generic_category() ? ec.value()
                 : ec                                           ? EIO
                                                                : NotAFolderError(folder);
    return false;
}

bool CreateOutputFolderForCli(const std::string& folder, std::FILE* err) {
    int why = 0;
    if (CreateFolderForCli(folder, &why)) return true;
    std::fprintf(err, "%s\n",
                 TrWithReason(std::string(Tr(txt::kSplitInvalidPath)) + " " + folder, why).c_str());
    return false;
}

std::string WithReason(const std::string& sentence, const std::string& reason) {
    return sentence + ": " + reason;
}

std::string WithReason(const std::string& sentence, int error) {
    // An error of 0 becomes EIO, so the reason is never strerror's text for no error.
    return WithReason(sentence, std::strerror(error != 0 ? error : EIO));
}

std::string TrWithReason(const std::string& sentence, const std::string& reason) {
    // Language 0 takes the full-width colon; every other language takes ": ".
    return sentence + (g_language == 0 ? "：" : ": ") + reason;
}

std::string TrWithReason(const std::string& sentence, int error) {
    return TrWithReason(sentence, std::strerror(error != 0 ? error : EIO));
}

int NotAFolderError(const std::string& path) {
    struct stat st {};
    // A failed stat gives its errno. A path that stat sees as a folder gives EACCES; anything else
    // gives ENOTDIR.
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? EACCES : ENOTDIR;
}

void PointsAsJson(const std::vector<ImageCorrectPoint>& points, JsonText& json) {
    json.BeginArray("points");
    for (const ImageCorrectPoint& p : points) {
        json.BeginObject()
            .Bool("used", p.used != 0)
            .String("name", AnsiToUtf8(p.name).empty() ? p.name : AnsiToUtf8(p.name))
            .Integer("pixelX", p.pixelX)
            .Integer("pixelY", p.pixelY)
            .Number("north", p.measured.x)
            .Number("east", p.measured.y)
            .Number("residualNorth", p.residual.x)
            .Number("residualEast", p.residual.y)
            .EndObject();
    }
    json.EndArray();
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
