// The turned copy of the open image that the compute job writes beside the source: output
// file, driver and route. The pixel work is in RotatedImagePaths.cpp.
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <cctype>
#include <string>

#include "output/FormatText.h"
#include "output/RotatedImagePaths.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"

namespace {
// GDAL short name for an upper-cased file extension; other extensions name the driver
// themselves (BMP, PNG, ...).
std::string DriverNameFor(const std::string& extension) {
    if (extension == "JPG") return "JPEG";
    if (extension == "TIF") return "GTiff";
    if (extension == "IMG") return "HFA";
    if (extension == "HDF") return "HDF4";
    if (extension == "HDR") return "EHdr";
    return extension;
}

std::string UpperAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// folder + separator + name; an empty folder is the root of a path such as "/map.tif".
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? std::string(1, kPathSeparator) + name : JoinPath(folder, name);
}

std::string GdalMessage() {
    const char* msg = CPLGetLastErrorMsg();
    return msg != nullptr && *msg != '\0' ? msg : "unknown error";
}

// Removes a file GDAL made (with the driver's side files when it can), ignoring a missing one.
void RemoveOutput(GDALDriver* driver, const std::string& path) {
    if (driver != nullptr && PathExists(path)) {
        const std::string utf8 = AnsiToUtf8(path);
        if (!utf8.empty()) driver->Delete(utf8.c_str());
    }
    DeleteFilePath(path);
    DeleteFilePath(path + ".aux.xml");
}

GDALDatasetUniquePtr CreateOutput(GDALDriver* driver, const std::string& path,
                                  const RotationGeometry& g, int bands, std::string* error) {
    DeleteFilePath(path);
    const std::string utf8 = AnsiToUtf8(path);
    CPLErrorReset();
    GDALDatasetUniquePtr out;
    if (!utf8.empty())
        out.reset(driver->Create(utf8.c_str(), static_cast<int>(g.newW), static_cast<int>(g.newH),
                                 bands, GDT_Byte, nullptr));
    if (!out) {
        *error = FormatText(Tr(txt::kRotateCreateFailed), path.c_str(), GdalMessage().c_str());
        RemoveOutput(driver, path);
    }
    return out;
}

// Closes a dataset and reports whether GDAL raised an error while flushing it.
bool CloseChecked(GDALDatasetUniquePtr& ds) {
    CPLErrorReset();
    ds.reset();
    return CPLGetLastErrorType() < CE_Failure;
}
}  // namespace

int32_t CLargeImage::WriteRotatedImage(const std::string& folder, double angleDeg) {
    rotatedOutputPath.clear();
    rotateError.clear();
    // Every failure below is reported through rotateError; GDAL's console output would only
    // repeat it.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);

    RotateSource source{*this, nullptr, {}, 0, 0, 0};
    {
        auto lock = Lock();
        source.path = filePath;
        source.dataset = dataset.get();
        if (source.dataset != nullptr) {
            source.width = source.dataset->GetRasterXSize();
            source.height = source.dataset->GetRasterYSize();
            source.bands = source.dataset->GetRasterCount();
        }
    }
    if (source.dataset == nullptr) {
        rotateError = Tr(txt::kRotateNotOpen);
        return 0;
    }
    if (source.bands <= 0) {
        rotateError = Tr(txt::kRotateNoBands);
        return 0;
    }

    const RotationGeometry g = ComputeRotationGeometry(source.width, source.height, angleDeg);
    if (g.newW > INT32_MAX || g.newH > INT32_MAX) {
        rotateError = FormatText(Tr(txt::kRotateTooLarge), static_cast<long long>(g.newW),
                                 static_cast<long long>(g.newH));
        return 0;
    }
    const uint64_t totalBytes = static_cast<uint64_t>(source.bands) * g.newW * g.newH;

    // Names: the file name, and the name without its last extension.
    const std::string fileName = FileNameOf(source.path);
    const size_t dot = source.path.find_last_of('.');
    const std::string extension =
        dot == std::string::npos ? "" : UpperAscii(source.path.substr(dot + 1));
    const size_t nameDot = fileName.find_last_of('.');
    const std::string baseName =
        nameDot == std::string::npos ? fileName : fileName.substr(0, nameDot);
    const std::string sameFormatPath = InFolder(folder, "Rotate_" + fileName);
    const std::string tifPath = InFolder(folder, "Rotate_" + baseName + ".tif");

    GDALDriverManager* drivers = GetGDALDriverManager();
    const std::string driverName = DriverNameFor(extension);
    GDALDriver* driver =
        driverName.empty() ? nullptr : drivers->GetDriverByName(driverName.c_str());
    GDALDriver* gtiff = drivers->GetDriverByName("GTiff");
    if (driver == nullptr) {
        rotateError = FormatText(Tr(txt::kRotateNoDriver), extension.c_str());
        return 0;
    }
    char** caps = driver->GetMetadata("");
    const bool canCreate = CSLFetchBoolean(caps, GDAL_DCAP_CREATE, FALSE) != 0;
    const bool canCopy = CSLFetchBoolean(caps, GDAL_DCAP_CREATECOPY, FALSE) != 0;

    // Where the pixels go first, and whether the final file is copied from there.
    GDALDriver* createDriver = nullptr;
    std::string createPath;
    bool viaTemporary = false;
    if (totalBytes > rotateLargeOutputLimit && driver != gtiff) {
        createDriver = gtiff;
        createPath = tifPath;
    } else if (canCreate) {
        createDriver = driver;
        createPath = sameFormatPath;
    } else if (canCopy) {
        createDriver = gtiff;
        createPath = tifPath;
        viaTemporary = true;
    } else {
        rotateError = FormatText(Tr(txt::kRotateCannotWrite), driver->GetDescription());
        return 0;
    }
    if (createDriver == nullptr) {
        rotateError = FormatText(Tr(txt::kRotateNoDriver), "GTiff");
        return 0;
    }

    GDALDatasetUniquePtr out =
        CreateOutput(createDriver, createPath, g, source.bands, &rotateError);
    if (!out) return 0;

    RotateTarget target{out.get(), createPath};
    const bool written = WriteRotatedPixels(source, g, rotateBufferBudget, target, &rotateError);
    if (!written) {
        out.reset();
        RemoveOutput(createDriver, createPath);
        return 0;
    }

    std::string finalPath = createPath;
    if (!viaTemporary) {
        if (!CloseChecked(out)) {
            rotateError =
                FormatText(Tr(txt::kRotateWriteFailed), createPath.c_str(), GdalMessage().c_str());
            RemoveOutput(createDriver, createPath);
            return 0;
        }
    } else {
        finalPath = sameFormatPath;
        const std::string utf8 = AnsiToUtf8(sameFormatPath);
        CPLErrorReset();
        GDALDatasetUniquePtr copy;
        if (!utf8.empty())
            copy.reset(
                driver->CreateCopy(utf8.c_str(), out.get(), FALSE, nullptr, nullptr, nullptr));
        bool copied = copy != nullptr;
        std::string message = GdalMessage();
        if (copied && !CloseChecked(copy)) {
            copied = false;
            message = GdalMessage();
        }
        out.reset();
        RemoveOutput(gtiff, tifPath);
        if (!copied) {
            rotateError =
                FormatText(Tr(txt::kRotateWriteFailed), sameFormatPath.c_str(), message.c_str());
            RemoveOutput(driver, sameFormatPath);
            return 0;
        }
    }

    auto lock = Lock();
    width = static_cast<int32_t>(g.newW);
    height = static_cast<int32_t>(g.newH);
    rotatedOutputPath = finalPath;
    return 1;
}
