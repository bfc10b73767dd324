// The turned copy of the open image that the compute job writes beside the source: output
// file, driver and route. The pixel work is in RotatedImagePaths.cpp.
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/FormatText.h"
#include "output/RotatedImagePaths.h"
#include "platform/FileObject.h"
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

    // The previous turned image keeps its name until the new one is complete: the pixels go
    // to a partial file (or, for a copy-only format, the intermediate GeoTIFF).
    const std::string directPath = createPath;
    if (!viaTemporary) createPath = PartialName(directPath);
    GDALDatasetUniquePtr out =
        CreateOutput(createDriver, createPath, g, source.bands, &rotateError);
    if (!out) return 0;
    // Room for the whole file first: a full disk is found now, not while GDAL closes it.
    const uint64_t expected = ExpectedFileBytes(g, source.bands);
    if (!ReserveFileSpace(createPath, expected)) {
        rotateError = FormatText(Tr(txt::kRotateNoRoom), directPath.c_str(),
                                 static_cast<unsigned long long>(expected));
        Abandon(out, createDriver, createPath);
        return 0;
    }

    RotateTarget target{out.get(), directPath};
    const bool written =
        rotateSingleThreaded
            ? WriteRotatedPixels(source, g, rotateBufferBudget, target, &rotateError)
            : WriteRotatedPixelsPipelined(source, g, rotateBufferBudget, target, &rotateError);
    if (!written) {
        Abandon(out, createDriver, createPath);
        return 0;
    }

    std::string finalPath = directPath;
    if (!viaTemporary) {
        if (!CloseChecked(out)) {
            rotateError =
                FormatText(Tr(txt::kRotateWriteFailed), directPath.c_str(), GdalMessage().c_str());
            RemoveOutput(createDriver, createPath);
            return 0;
        }
        if (!PutInPlace(createPath, finalPath, &rotateError)) {
            RemoveOutput(createDriver, createPath);
            return 0;
        }
    } else {
        finalPath = sameFormatPath;
        const std::string partial = PartialName(sameFormatPath);
        RemoveOutput(driver, partial);
        const std::string utf8 = GdalFileName(partial);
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
            RemoveOutput(driver, partial);
            return 0;
        }
        if (!PutInPlace(partial, finalPath, &rotateError)) {
            RemoveOutput(driver, partial);
            return 0;
        }
    }

    auto lock = Lock();
    width = static_cast<int32_t>(g.newW);
    height = static_cast<int32_t>(g.newH);
    rotatedOutputPath = finalPath;
    return 1;
}
