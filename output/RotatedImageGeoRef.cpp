#include "output/RotatedImageGeoRef.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"

namespace {
std::string LowerExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Shortest text that reads back as the same double.
std::string Number(double v) { return FormatText("%.17g", v); }
}  // namespace

bool TurnedGeoTransform(const CMapImageCorrect& turnedModel, double gt[6]) {
    // The boundary as opening the image derives it: the file's text applied afresh (the
    // measured values as stored, to three decimals) and fitted.
    CMapImageCorrect opened;
    opened.pixelWidth = turnedModel.pixelWidth;
    opened.pixelHeight = turnedModel.pixelHeight;
    opened.ApplyGclText(turnedModel.GclText());
    if (opened.correctType == CorrectTypeBoundary)
        opened.SetBoundary(opened.west, opened.north, opened.east, opened.south);
    const double perColumn = opened.EastPerPixel(), perRow = opened.NorthPerPixel();
    if (opened.correctType == CorrectTypeNone || perColumn <= 0 || perRow <= 0 ||
        !std::isfinite(opened.west) || !std::isfinite(opened.north))
        return false;
    gt[0] = opened.west;
    gt[1] = perColumn;
    gt[2] = 0;
    gt[3] = opened.north;
    gt[4] = 0;
    gt[5] = -perRow;
    return true;
}

std::string WorldFilePath(const std::string& imagePath) {
    const std::string ext = LowerExtension(imagePath);
    const std::string base =
        ext.empty() ? imagePath : imagePath.substr(0, imagePath.size() - ext.size() - 1);
    const std::string worldExt =
        ext.size() >= 2 ? std::string{ext.front(), ext.back(), 'w'} : std::string("wld");
    return base + "." + worldExt;
}

bool WriteImageGeoReference(const std::string& imagePath, const double gt[6], std::string* error) {
    const std::string ext = LowerExtension(imagePath);
    if (ext == "tif" || ext == "tiff") {
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorReset();
        const std::string utf8 = GdalFileName(imagePath);
        // Only the georeferencing tags change; GDAL rewrites the directory, not the strips.
        GDALDatasetUniquePtr ds(GDALDataset::FromHandle(
            GDALOpenEx(utf8.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
        bool ok = ds != nullptr && ds->SetGeoTransform(const_cast<double*>(gt)) == CE_None;
        if (ds) {
            ds.reset();
            ok = ok && CPLGetLastErrorType() < CE_Failure;
        }
        if (!ok) {
            const char* msg = CPLGetLastErrorMsg();
            *error = FormatText(Tr(txt::kRotateWriteFailed), imagePath.c_str(),
                                msg != nullptr && *msg != '\0' ? msg : std::strerror(EIO));
        }
        // A side file from an earlier run would override the tags just written.
        DeleteFilePath(imagePath + ".aux.xml");
        return ok;
    }
    // A world file names the centre of the top-left pixel: A, D, B, E, C, F.
    const double c = gt[0] + gt[1] / 2 + gt[2] / 2;
    const double f = gt[3] + gt[4] / 2 + gt[5] / 2;
    const std::string text = Number(gt[1]) + "\n" + Number(gt[4]) + "\n" + Number(gt[2]) + "\n" +
                             Number(gt[5]) + "\n" + Number(c) + "\n" + Number(f) + "\n";
    const std::string path = WorldFilePath(imagePath);
    errno = 0;
    if (WriteFileReplacing(path, path + ".tmp", text) == ReplaceOutcome::Written) return true;
    *error = FormatText(Tr(txt::kRotateWriteFailed), path.c_str(),
                        std::strerror(errno != 0 ? errno : EIO));
    return false;
}
