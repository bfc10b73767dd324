#include "raster/LargeImage.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_pam.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace {
// GDAL would otherwise write what a handle learns (such as a handed-over geotransform) into an
// ".aux.xml" beside the user's image when the handle closes.
void KeepAuxiliaryInMemory(GDALDataset* ds) {
    if (auto* pam = dynamic_cast<GDALPamDataset*>(ds))
        pam->SetPamFlags(pam->GetPamFlags() | GPF_NOSAVE);
}

// True when a GeoTIFF's last row of blocks ends past the end of its file (a file cut short).
// GDAL's direct reads of such a file succeed without writing the rows the file still holds,
// where its ordinary reads keep them.
bool CutShort(GDALDataset* ds, const std::string& utf8) {
    GDALDriver* driver = ds->GetDriver();
    if (driver == nullptr || !EQUAL(driver->GetDescription(), "GTiff") ||
        ds->GetRasterCount() < 1)
        return false;
    VSIStatBufL stat;
    if (VSIStatL(utf8.c_str(), &stat) != 0) return false;
    const char* interleave = ds->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
    const int bands = interleave && EQUAL(interleave, "BAND") ? ds->GetRasterCount() : 1;
    for (int k = 1; k <= bands; ++k) {
        GDALRasterBand* band = ds->GetRasterBand(k);
        int bx = 0, by = 0;
        band->GetBlockSize(&bx, &by);
        if (bx <= 0 || by <= 0) return false;
        const int columns = (ds->GetRasterXSize() + bx - 1) / bx;
        const int lastRow = (ds->GetRasterYSize() + by - 1) / by - 1;
        for (int x = 0; x < columns; ++x) {
            const char* offset =
                band->GetMetadataItem(CPLSPrintf("BLOCK_OFFSET_%d_%d", x, lastRow), "TIFF");
            const char* size =
                band->GetMetadataItem(CPLSPrintf("BLOCK_SIZE_%d_%d", x, lastRow), "TIFF");
            if (offset == nullptr || size == nullptr) continue;
            const unsigned long long end =
                std::strtoull(offset, nullptr, 10) + std::strtoull(size, nullptr, 10);
            if (end > static_cast<unsigned long long>(stat.st_size)) return true;
        }
    }
    return false;
}
}  // namespace

GDALDatasetUniquePtr OpenRasterAgain(const std::string& path, int32_t width, int32_t height,
                                     int32_t bands, bool directIo) {
    const std::string utf8 = GdalFileName(path);
    if (utf8.empty()) return nullptr;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    if (directIo) CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", "YES");
    GDALDatasetUniquePtr ds(GDALDataset::FromHandle(
        GDALOpenEx(utf8.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (directIo) CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", nullptr);
    if (!ds || ds->GetRasterXSize() != width || ds->GetRasterYSize() != height ||
        ds->GetRasterCount() != bands)
        return nullptr;
    if (directIo && CutShort(ds.get(), utf8))
        return OpenRasterAgain(path, width, height, bands, false);
    KeepAuxiliaryInMemory(ds.get());
    return ds;
}

CLargeImage::CLargeImage() {
    lastSaveTick = GetTickCount32();
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
}

CLargeImage::~CLargeImage() { Close(); }

bool CLargeImage::Open(const std::string& path) {
    auto lock = Lock();
    Close();
    // A name that is not text of the code page (copied from a system with another one) is
    // still the file's name: GDAL gets its bytes.
    const std::string utf8 = GdalFileName(path);
    GDALDataset* ds = nullptr;
    {
        // GDAL's own console handler would print a second message; the line below is the
        // only diagnostic, and the error number and text stay available to it.
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorReset();
        ds = GDALDataset::FromHandle(GDALOpen(utf8.c_str(), GA_ReadOnly));
    }
    if (ds == nullptr) {
        std::fprintf(stderr, "GDALOpen failed - %d\n%s\n", CPLGetLastErrorNo(),
                     CPLGetLastErrorMsg());
        return false;
    }
    // The geotransform handed over by SetGeoReference lives only in memory: GDAL would
    // otherwise write it into an ".aux.xml" beside the user's image when the dataset closes,
    // and the next open would read that instead of the file's own georeferencing.
    KeepAuxiliaryInMemory(ds);
    dataset.reset(ds);
    filePath = path;
    width = ds->GetRasterXSize();
    height = ds->GetRasterYSize();
    bandCount = ds->GetRasterCount();
    // The result code is deliberately not examined: without georeferencing GDAL leaves the
    // default transform (0, 1, 0, 0, 0, 1), which is what the rest of the system expects.
    double gt[6] = {0, 1, 0, 0, 0, 1};
    ownGeoTransform = ds->GetGeoTransform(gt) == CE_None;
    embeddedGcpCount = ds->GetGCPCount();
    originNorth = gt[3];
    originEast = gt[0];
    pixelSizeEast = gt[1];
    pixelSizeNorth = gt[5] > 0.0001 ? -gt[5] : gt[5];
    boundsWest = gt[0];
    boundsNorth = gt[3];
    boundsEast = gt[0] + width * gt[1] + height * gt[2];
    boundsSouth = gt[3] + width * gt[4] + height * gt[5];
    const int64_t rowBytes = static_cast<int64_t>(width) * bandCount;
    rowStride = static_cast<int32_t>((rowBytes + 3) / 4 * 4);
    imageByteSize = static_cast<int64_t>(height) * rowStride;
    return true;
}

void CLargeImage::Close() {
    auto lock = Lock();
    dataset.reset();
    filePath.clear();
    width = height = bandCount = 0;
    ownGeoTransform = false;
    embeddedGcpCount = 0;
    originNorth = originEast = pixelSizeNorth = pixelSizeEast = 0;
}

void CLargeImage::SetGeoReference(double north, double east, double sizeNorth, double sizeEast) {
    auto lock = Lock();
    originNorth = north;
    originEast = east;
    pixelSizeNorth = sizeNorth;
    pixelSizeEast = sizeEast;
    if (!dataset) return;
    double gt[6] = {east, sizeEast, 0, north, 0, sizeNorth};
    // A read-only dataset may refuse; the fields above still hold the new values.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    dataset->SetGeoTransform(gt);
}
