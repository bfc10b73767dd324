#include "split/tiles/SplitTile.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "raster/LargeImage.h"

int CPL_STDCALL GoOnUntilStopped(double, const char*, void* data) {
    return static_cast<const std::atomic<int32_t>*>(data)->load() == 0 ? TRUE : FALSE;
}

GDALRasterIOExtraArg StoppableRead(const std::atomic<int32_t>* stop) {
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    if (stop != nullptr) {
        extra.pfnProgress = GoOnUntilStopped;
        extra.pProgressData = const_cast<std::atomic<int32_t>*>(stop);
    }
    return extra;
}

std::vector<uint8_t> ReadTileFrom(GDALDataset* dataset, int32_t bands, const TileWindow& window,
                                  bool* complete, const std::atomic<int32_t>* stop) {
    if (complete) *complete = true;
    std::vector<uint8_t> tile(static_cast<size_t>(std::max(window.outWidth, 0)) *
                                  std::max(window.outHeight, 0) * std::max(bands, 0),
                              255);
    // The buffer size equals the output size for every plan this system makes; the clamp
    // only keeps a RasterIO from ever writing past the tile.
    const int32_t bw = std::min(window.bufferWidth, window.outWidth);
    const int32_t bh = std::min(window.bufferHeight, window.outHeight);
    if (bw <= 0 || bh <= 0 || bands <= 0 || window.width <= 0 || window.height <= 0)
        return tile;  // an edge tile less than one output pixel wide stays white
    if (!dataset) {
        if (complete) *complete = false;
        return tile;
    }
    // Where the source cannot be read (a damaged file) the tile keeps its white fill, as for
    // the area outside the image; the caller learns of it so that the user can be told.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALRasterIOExtraArg extra = StoppableRead(stop);
    const CPLErr err = dataset->RasterIO(
        GF_Read, window.x, window.y, window.width, window.height, tile.data(), bw, bh, GDT_Byte,
        bands, nullptr, bands, static_cast<GSpacing>(window.outWidth) * bands, 1, &extra);
    // Some reads never ask whether to go on (BMP's reduced ones): a stop that came during
    // the read still makes the tile one not to store.
    if (complete) *complete = err == CE_None && (stop == nullptr || stop->load() == 0);
    return tile;
}

std::vector<uint8_t> ReadTile(CLargeImage& image, const TileWindow& window, bool* complete) {
    auto lock = image.Lock();
    return ReadTileFrom(image.dataset.get(), image.bandCount, window, complete);
}

std::vector<uint8_t> FillEdgeTile(const std::vector<uint8_t>& tile, int32_t width, int32_t height,
                                  int32_t bands, int32_t size) {
    std::vector<uint8_t> full(static_cast<size_t>(size) * size * bands, 255);
    const size_t rowBytes = static_cast<size_t>(std::min(width, size)) * bands;
    if (width <= 0 || height <= 0 || tile.empty()) return full;  // no column or row to copy
    for (int32_t y = 0; y < std::min(height, size); ++y)
        std::memcpy(&full[static_cast<size_t>(y) * size * bands],
                    &tile[static_cast<size_t>(y) * width * bands], rowBytes);
    return full;
}

void ApplyBackgroundRules(std::vector<uint8_t>& tile, int32_t bands, bool deleteBlackBG) {
    if (bands == 1) {
        for (size_t i = tile.size(); i > 0 && tile[i - 1] == 1; --i) tile[i - 1] = 255;
    } else if (deleteBlackBG) {
        for (uint8_t& b : tile)
            if (b == 0) b = 255;
    }
}

std::vector<uint8_t> FinishTile(std::vector<uint8_t> tile, const TileWindow& window, int32_t bands,
                                int32_t size, bool deleteBlackBG) {
    if (window.outWidth < size || window.outHeight < size)
        tile = FillEdgeTile(tile, window.outWidth, window.outHeight, bands, size);
    ApplyBackgroundRules(tile, bands, deleteBlackBG);
    return tile;
}

std::vector<uint8_t> PrepareTile(CLargeImage& image, const SplitPlan& plan, int32_t level,
                                 int32_t row, int32_t column, GDALDataset* own, bool* complete) {
    const TileWindow w = ComputeTileWindow(plan, level, row, column);
    std::vector<uint8_t> tile =
        own ? ReadTileFrom(own, image.bandCount, w, complete) : ReadTile(image, w, complete);
    return FinishTile(std::move(tile), w, image.bandCount, plan.tileSize, image.deleteBlackBG == 1);
}

bool JpegSupportsBands(int32_t bands) { return bands == 1 || bands == 3 || bands == 4; }

bool WriteWholeTile(GDALDataset* ds, const uint8_t* tile, int32_t bands, int32_t size) {
    return ds->RasterIO(GF_Write, 0, 0, size, size, const_cast<uint8_t*>(tile), size, size,
                        GDT_Byte, bands, nullptr, bands, static_cast<GSpacing>(size) * bands, 1,
                        nullptr) == CE_None;
}

bool EncodeTile(const uint8_t* tile, const std::string& jpegPath, const std::string& tempTiffPath,
                int32_t bands, int32_t size, std::string* error) {
    GDALDriver* jpeg = GetGDALDriverManager()->GetDriverByName("JPEG");
    if (!jpeg) {
        if (error) *error = "GDAL has no JPEG driver";
        return false;
    }
    char** meta = jpeg->GetMetadata("");
    // GDAL creates through a link: whatever has these names (a file left by a killed job, a
    // link planted in a shared folder) is removed first, never written through.
    DeleteFilePath(jpegPath);
    DeleteFilePath(tempTiffPath);
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorReset();
    bool ok = false;
    if (CSLFetchBoolean(meta, GDAL_DCAP_CREATE, FALSE)) {
        GDALDatasetUniquePtr out(
            jpeg->Create(GdalFileName(jpegPath).c_str(), size, size, bands, GDT_Byte, nullptr));
        ok = out && WriteWholeTile(out.get(), tile, bands, size);
        out.reset();
    } else if (CSLFetchBoolean(meta, GDAL_DCAP_CREATECOPY, FALSE)) {
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        const std::string tiffUtf8 = GdalFileName(tempTiffPath);
        const std::string jpegUtf8 = GdalFileName(jpegPath);
        if (gtiff) {
            GDALDatasetUniquePtr temp(
                gtiff->Create(tiffUtf8.c_str(), size, size, bands, GDT_Byte, nullptr));
            if (temp && WriteWholeTile(temp.get(), tile, bands, size)) {
                GDALDatasetUniquePtr out(jpeg->CreateCopy(jpegUtf8.c_str(), temp.get(), FALSE,
                                                          nullptr, nullptr, nullptr));
                ok = out != nullptr;
            }
        }
        DeleteFilePath(tempTiffPath);
    } else {
        if (error) *error = "GDAL's JPEG driver cannot write files";
        return false;
    }
    // Closing flushes the file: a full disk shows up only here.
    if (ok && CPLGetLastErrorType() == CE_Failure) ok = false;
    if (!ok) {
        if (error) {
            *error = CPLGetLastErrorMsg();
            if (error->empty()) *error = "the JPEG file could not be written";
        }
        DeleteFilePath(jpegPath);
    }
    return ok;
}
