// The turned copy of the open image that the compute job writes beside the source: output
// file, driver and route. The pixel work is in RotatedImagePaths.cpp.
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "output/RotatedImagePaths.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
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
        const std::string utf8 = GdalFileName(path);
        if (!utf8.empty()) driver->Delete(utf8.c_str());
    }
    DeleteFilePath(path);
    DeleteFilePath(path + ".aux.xml");
}

GDALDatasetUniquePtr CreateOutput(GDALDriver* driver, const std::string& path,
                                  const RotationGeometry& g, int bands, std::string* error) {
    DeleteFilePath(path);
    const std::string utf8 = GdalFileName(path);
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

// Room the output file can take at most: the pixels padded to GDAL's largest blocks, the
// tables of strip offsets and a margin for headers.
uint64_t ExpectedFileBytes(const RotationGeometry& g, int bands) {
    const uint64_t w = (static_cast<uint64_t>(g.newW) + 63) / 64 * 64;
    const uint64_t h = (static_cast<uint64_t>(g.newH) + 63) / 64 * 64;
    return w * h * static_cast<uint64_t>(bands) + 16 * h + 65536;
}

// Drops a dataset whose file is given up. Its room is given back first, so that GDAL's
// closing writes (the directory, blocks it never wrote) meet a disk with space instead of
// a full one, where the TIFF library can retry without end.
void Abandon(GDALDatasetUniquePtr& ds, GDALDriver* driver, const std::string& path) {
    CFileObject file;
    if (file.Open(path, CFileObject::modeWrite)) {
        file.SetLength(0);
        file.Close();
    }
    ds.reset();
    RemoveOutput(driver, path);
}

// Puts a closed output file in place of the final name: its bytes reach the disk, it
// replaces the previous file in one step, and the folder records the new name.
bool PutInPlace(const std::string& temporary, const std::string& finalPath, std::string* error) {
    ReleaseUnusedFileSpace(temporary);
    CFileObject file;
    const bool flushed = file.Open(temporary, CFileObject::modeReadWrite) && file.Flush();
    file.Close();
    if (!flushed) {
        *error = FormatText(Tr(txt::kRotateWriteFailed), temporary.c_str(), strerror(errno));
        return false;
    }
    if (!ReplaceFilePath(temporary, finalPath)) {
        *error = FormatText(Tr(txt::kRotateReplaceFailed), temporary.c_str(), finalPath.c_str());
        return false;
    }
    // A side file left by an earlier run would give the turned image a georeferencing it
    // does not have.
    DeleteFilePath(finalPath + ".aux.xml");
    DeleteFilePath(temporary + ".aux.xml");
    SyncFolder(FolderOf(finalPath));
    return true;
}

// The name a file is written under until it is complete: "Rotate_map.partial.tif" for
// "Rotate_map.tif", so that the driver still sees its extension.
std::string PartialName(const std::string& finalPath) {
    const std::string name = FileNameOf(finalPath);
    const size_t dot = name.find_last_of('.');
    const std::string partial = dot == std::string::npos
                                    ? name + ".partial"
                                    : name.substr(0, dot) + ".partial" + name.substr(dot);
    return FolderOf(finalPath) + kPathSeparator + partial;
}

// The open image as the turner reads it, taken under the raster's lock. False, with the
// reason in error, when there is nothing to turn.
bool TakeSource(CLargeImage& image, RotateSource& source, std::string* error) {
    {
        auto lock = image.Lock();
        source.path = image.filePath;
        source.dataset = image.dataset.get();
        if (source.dataset != nullptr) {
            source.width = source.dataset->GetRasterXSize();
            source.height = source.dataset->GetRasterYSize();
            source.bands = source.dataset->GetRasterCount();
        }
    }
    if (source.dataset == nullptr) {
        *error = Tr(txt::kRotateNotOpen);
        return false;
    }
    if (source.bands <= 0) {
        *error = Tr(txt::kRotateNoBands);
        return false;
    }
    return true;
}

// Where the turned image goes: its names, the source format's driver, and the driver the
// pixels are written with first.
struct OutputRoute {
    std::string sameFormatPath;    // "Rotate_" + the source's file name
    std::string tifPath;           // "Rotate_" + the name without extension + ".tif"
    std::string directPath;        // the file the pixels are written for
    GDALDriver* driver = nullptr;  // the source's format
    GDALDriver* gtiff = nullptr;
    GDALDriver* createDriver = nullptr;  // writes the pixels
    bool viaTemporary = false;           // the pixels go to tifPath, copied to the source's format
};

// Names and drivers for the turned copy of sourcePath in folder. False, with the reason in
// error, when no driver can write it.
bool ChooseOutputRoute(const std::string& folder, const std::string& sourcePath,
                       uint64_t totalBytes, uint64_t largeOutputLimit, OutputRoute& r,
                       std::string* error) {
    // Names: the file name, and the name without its last extension.
    const std::string fileName = FileNameOf(sourcePath);
    const size_t dot = sourcePath.find_last_of('.');
    const std::string extension =
        dot == std::string::npos ? "" : UpperAscii(sourcePath.substr(dot + 1));
    const size_t nameDot = fileName.find_last_of('.');
    const std::string baseName =
        nameDot == std::string::npos ? fileName : fileName.substr(0, nameDot);
    r.sameFormatPath = InFolder(folder, "Rotate_" + fileName);
    r.tifPath = InFolder(folder, "Rotate_" + baseName + ".tif");

    GDALDriverManager* drivers = GetGDALDriverManager();
    const std::string driverName = DriverNameFor(extension);
    r.driver = driverName.empty() ? nullptr : drivers->GetDriverByName(driverName.c_str());
    r.gtiff = drivers->GetDriverByName("GTiff");
    if (r.driver == nullptr) {
        *error = FormatText(Tr(txt::kRotateNoDriver), extension.c_str());
        return false;
    }
    char** caps = r.driver->GetMetadata("");
    const bool canCreate = CSLFetchBoolean(caps, GDAL_DCAP_CREATE, FALSE) != 0;
    const bool canCopy = CSLFetchBoolean(caps, GDAL_DCAP_CREATECOPY, FALSE) != 0;

    // Where the pixels go first, and whether the final file is copied from there.
    if (totalBytes > largeOutputLimit && r.driver != r.gtiff) {
        r.createDriver = r.gtiff;
        r.directPath = r.tifPath;
    } else if (canCreate) {
        r.createDriver = r.driver;
        r.directPath = r.sameFormatPath;
    } else if (canCopy) {
        r.createDriver = r.gtiff;
        r.directPath = r.tifPath;
        r.viaTemporary = true;
    } else {
        *error = FormatText(Tr(txt::kRotateCannotWrite), r.driver->GetDescription());
        return false;
    }
    if (r.createDriver == nullptr) {
        *error = FormatText(Tr(txt::kRotateNoDriver), "GTiff");
        return false;
    }
    return true;
}

// Closes the written partial file and puts it in place of the final name.
bool FinishInPlace(GDALDatasetUniquePtr& out, const OutputRoute& r, const std::string& createPath,
                   std::string* error) {
    if (!CloseChecked(out)) {
        *error =
            FormatText(Tr(txt::kRotateWriteFailed), r.directPath.c_str(), GdalMessage().c_str());
        RemoveOutput(r.createDriver, createPath);
        return false;
    }
    if (!PutInPlace(createPath, r.directPath, error)) {
        RemoveOutput(r.createDriver, createPath);
        return false;
    }
    return true;
}

// Copies the intermediate GeoTIFF into the source's format under a partial name, drops the
// intermediate and puts the copy in place of the final name.
bool FinishByCopy(GDALDatasetUniquePtr& out, const OutputRoute& r, std::string* error) {
    const std::string partial = PartialName(r.sameFormatPath);
    RemoveOutput(r.driver, partial);
    const std::string utf8 = GdalFileName(partial);
    CPLErrorReset();
    GDALDatasetUniquePtr copy;
    if (!utf8.empty())
        copy.reset(r.driver->CreateCopy(utf8.c_str(), out.get(), FALSE, nullptr, nullptr, nullptr));
    bool copied = copy != nullptr;
    std::string message = GdalMessage();
    if (copied && !CloseChecked(copy)) {
        copied = false;
        message = GdalMessage();
    }
    out.reset();
    RemoveOutput(r.gtiff, r.tifPath);
    if (!copied) {
        *error = FormatText(Tr(txt::kRotateWriteFailed), r.sameFormatPath.c_str(), message.c_str());
        RemoveOutput(r.driver, partial);
        return false;
    }
    if (!PutInPlace(partial, r.sameFormatPath, error)) {
        RemoveOutput(r.driver, partial);
        return false;
    }
    return true;
}
}  // namespace

int32_t CLargeImage::WriteRotatedImage(const std::string& folder, double angleDeg) {
    rotatedOutputPath.clear();
    rotateError.clear();
    // Every failure below is reported through rotateError; GDAL's console output would only
    // repeat it.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);

    RotateSource source{*this, nullptr, {}, 0, 0, 0};
    if (!TakeSource(*this, source, &rotateError)) return 0;

    const RotationGeometry g = ComputeRotationGeometry(source.width, source.height, angleDeg);
    if (g.newW > INT32_MAX || g.newH > INT32_MAX) {
        rotateError = FormatText(Tr(txt::kRotateTooLarge), static_cast<long long>(g.newW),
                                 static_cast<long long>(g.newH));
        return 0;
    }
    const uint64_t totalBytes = static_cast<uint64_t>(source.bands) * g.newW * g.newH;
    OutputRoute route;
    if (!ChooseOutputRoute(folder, source.path, totalBytes, rotateLargeOutputLimit, route,
                           &rotateError))
        return 0;

    // The previous turned image keeps its name until the new one is complete: the pixels go
    // to a partial file (or, for a copy-only format, the intermediate GeoTIFF).
    const std::string createPath =
        route.viaTemporary ? route.directPath : PartialName(route.directPath);
    GDALDatasetUniquePtr out =
        CreateOutput(route.createDriver, createPath, g, source.bands, &rotateError);
    if (!out) return 0;
    // Room for the whole file first: a full disk is found now, not while GDAL closes it.
    const uint64_t expected = ExpectedFileBytes(g, source.bands);
    if (!ReserveFileSpace(createPath, expected)) {
        rotateError = FormatText(Tr(txt::kRotateNoRoom), route.directPath.c_str(),
                                 static_cast<unsigned long long>(expected));
        Abandon(out, route.createDriver, createPath);
        return 0;
    }

    RotateTarget target{out.get(), route.directPath};
    const bool written =
        rotateSingleThreaded
            ? WriteRotatedPixels(source, g, rotateBufferBudget, target, &rotateError)
            : WriteRotatedPixelsPipelined(source, g, rotateBufferBudget, target, &rotateError);
    if (!written) {
        Abandon(out, route.createDriver, createPath);
        return 0;
    }
    const bool finished = route.viaTemporary ? FinishByCopy(out, route, &rotateError)
                                             : FinishInPlace(out, route, createPath, &rotateError);
    if (!finished) return 0;

    auto lock = Lock();
    width = static_cast<int32_t>(g.newW);
    height = static_cast<int32_t>(g.newH);
    rotatedOutputPath = route.viaTemporary ? route.sameFormatPath : route.directPath;
    return 1;
}
