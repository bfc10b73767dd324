/*
 * Chooses how the parallel split makes its tiles. OnePassRefusal first screens the image through a
 * reader of its own. OnePassSelfCheck then compares, on sample tiles, the pixels the nearest pick
 * gathers from full rows against GDAL's windowed read, and the direct JPEG encoder against GDAL's.
 * MakeSplitTileSource runs these in that order on two readers of the image and hands back a
 * COnePassMaker only when every step passes. Any refusal, difference or failed start falls back to
 * CTileMaker.
 */
#include "split/OnePassRoute.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include <cstdlib>
#include <cstring>

#include "output/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "raster/LargeImage.h"
#include "split/DirectJpeg.h"
#include "split/NearestPick.h"
#include "split/OnePassMaker.h"
#include "split/SplitTile.h"
#include "split/TileEncoder.h"

namespace {
// The GDAL release whose decimating read the pick reproduces (major, minor).
constexpr int kCheckedGdalFrom = 3060000;
// The accepted range is half open: a version equal to kCheckedGdalFrom passes, one equal to
// kCheckedGdalTo is refused.
constexpr int kCheckedGdalTo = 3070000;

// The tile of window w gathered by the pick from rows read one by one at full resolution,
// filled and cleaned. False when a row could not be read.
bool GatherTile(GDALDataset* ds, const SplitPlan& plan, int32_t bands, const TileWindow& w,
                bool deleteBlackBG, std::vector<uint8_t>* tile) {
    // Every byte starts at 255, so any part of the tile that the gathered buffer does not cover
    // stays white until FinishTile.
    tile->assign(static_cast<size_t>(w.outWidth) * w.outHeight * bands, 255);
    // The gathered part is clamped to the output size; an empty window skips the reads and leaves
    // the whole tile at its initial value.
    const int32_t bw = std::min(w.bufferWidth, w.outWidth);
    const int32_t bh = std::min(w.bufferHeight, w.outHeight);
    if (bw > 0 && bh > 0 && w.width > 0 && w.height > 0) {
        // For each output row and column, the source row and column that the pick chooses. A whole
        // source row of the window is read once per output row, and only the chosen columns are
        // copied out of it.
        const std::vector<int32_t> rows = NearestPickRows(w.y, w.height, bh, plan.height);
        const std::vector<int32_t> cols = NearestPickColumns(w.x, w.width, bw, plan.width);
        std::vector<uint8_t> line(static_cast<size_t>(w.width) * bands);
        // GDAL's messages are silenced while the pick reads; a failed row is still caught through
        // the return code of RasterIO.
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        for (int32_t r = 0; r < bh; ++r) {
            if (ds->RasterIO(GF_Read, w.x, rows[r], w.width, 1, line.data(), w.width, 1, GDT_Byte,
                             bands, nullptr, bands, 0, 1, nullptr) != CE_None)
                return false;
            // cols[c] is an absolute image column, so subtracting w.x turns it into an offset
            // within the row just read.
            for (int32_t c = 0; c < bw; ++c)
                std::memcpy(&(*tile)[(static_cast<size_t>(r) * w.outWidth + c) * bands],
                            &line[static_cast<size_t>(cols[c] - w.x) * bands], bands);
        }
    }
    *tile = FinishTile(std::move(*tile), w, bands, plan.tileSize, deleteBlackBG);
    return true;
}
}  // namespace

// The checks run in a fixed order and the first failing one gives the reason, which ends up in the
// note shown to the user.
std::string OnePassRefusal(GDALDataset* ds) {
    if (ds == nullptr) return "no handle of its own on the image";
    const int version = std::atoi(GDALVersionInfo("VERSION_NUM"));
    if (version < kCheckedGdalFrom || version >= kCheckedGdalTo)
        return std::string("GDAL ") + GDALVersionInfo("RELEASE_NAME");
    const char* resampling = CPLGetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
    // An unset option counts as nearest; the comparison ignores case.
    if (resampling != nullptr && !EQUAL(resampling, "NEAREST"))
        return std::string("GDAL_RASTERIO_RESAMPLING=") + resampling;
    GDALDriver* driver = ds->GetDriver();
    // Without a driver the name is empty, and that fails the format test below.
    const std::string name = driver ? driver->GetDescription() : "";
    if (name != "GTiff" && name != "HFA" && name != "BMP") return "the " + name + " format";
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    // Any compression whose name contains JPEG is refused.
    if (compression != nullptr && std::strstr(compression, "JPEG") != nullptr)
        return "JPEG compression";
    const int bands = ds->GetRasterCount();
    if (!JpegSupportsBands(bands)) return "the number of bands";
    // Every band is checked: the first band that is not bytes, or that has overviews, refuses the
    // source.
    for (int k = 1; k <= bands; ++k) {
        GDALRasterBand* band = ds->GetRasterBand(k);
        if (band->GetRasterDataType() != GDT_Byte) return "samples that are not bytes";
        if (band->GetOverviewCount() > 0) return "overviews";
    }
    return std::string();
}

std::string OnePassSelfCheck(const SplitPlan& plan, GDALDataset* fullReader,
                             GDALDataset* tileReader, int32_t bands, bool deleteBlackBG) {
    // One tile per level, the bottom-right one: for a level of 3 rows and 5 columns that is tile
    // 2/4, which is cut short in both directions.
    for (int32_t L = 0; L < plan.LevelCount(); ++L) {
        const PyramidLevel& level = plan.levels[L];
        const int32_t i = level.rows - 1, j = level.columns - 1;
        const TileWindow w = ComputeTileWindow(plan, L, i, j);
        std::vector<uint8_t> gathered;
        // A tile whose rows cannot be read, or whose window GDAL reads incompletely, is skipped
        // rather than counted as a difference.
        if (!GatherTile(fullReader, plan, bands, w, deleteBlackBG, &gathered)) continue;
        bool complete = true;
        std::vector<uint8_t> read = ReadTileFrom(tileReader, bands, w, &complete);
        if (!complete) continue;
        // Both sides pass through FinishTile with the same arguments, so finished tiles are
        // compared byte for byte.
        read = FinishTile(std::move(read), w, bands, plan.tileSize, deleteBlackBG);
        if (read != gathered)
            return "tile " + std::to_string(L) + "/" + std::to_string(i) + "/" + std::to_string(j);
    }
    // The probe: the first tile through both encoders.
    const TileWindow w = ComputeTileWindow(plan, 0, 0, 0);
    bool complete = true;
    // The probe is encoded even when its read was incomplete; only the two encoders' output is
    // compared here.
    std::vector<uint8_t> probe = ReadTileFrom(tileReader, bands, w, &complete);
    probe = FinishTile(std::move(probe), w, bands, plan.tileSize, deleteBlackBG);
    std::vector<uint8_t> direct, gdal;
    std::string why;
    if (!EncodeTileDirect(probe.data(), bands, plan.tileSize, &direct, &why))
        return "the direct JPEG encoder: " + why;
    // A failure of GDAL's encoder does not refuse the route; only two successful encodings with
    // different bytes do.
    if (EncodeTileInMemory(probe.data(), bands, plan.tileSize, &gdal, &why) && direct != gdal)
        return "the JPEG bytes of the probe tile";
    return std::string();
}

TileSourceChoice MakeSplitTileSource(CLargeImage& image, const SplitPlan& plan,
                                     std::vector<TileId> tiles, const std::string& folder) {
    TileSourceChoice choice;
    // Skipped when the image asks for the per-tile route only, or when no tiles remain to be made.
    if (!image.splitPerTileOnly && !tiles.empty()) {
        GDALDatasetUniquePtr tileReader =
            OpenRasterAgain(image.filePath, image.width, image.height, image.bandCount, false);
        GDALDatasetUniquePtr fullReader;
        // The full-resolution reader is opened only for a tile reader that exists and is not
        // refused, so a null fullReader means the per-tile route.
        if (tileReader && OnePassRefusal(tileReader.get()).empty())
            fullReader =
                OpenRasterAgain(image.filePath, image.width, image.height, image.bandCount, true);
        if (fullReader) {
            // The check reads whole rows; GDAL's default cache would keep them all.
            const int64_t cache = GDALGetCacheMax64();
            // The cache is lowered only when it is larger than the job's size, and restored
            // afterwards to the value read before, whether the check passed or not.
            if (cache > COnePassMaker::kJobCacheBytes)
                GDALSetCacheMax64(COnePassMaker::kJobCacheBytes);
            const std::string differs = OnePassSelfCheck(plan, fullReader.get(), tileReader.get(),
                                                         image.bandCount, image.deleteBlackBG == 1);
            if (cache > COnePassMaker::kJobCacheBytes) GDALSetCacheMax64(cache);
            if (differs.empty()) {
                auto maker = std::make_unique<COnePassMaker>(
                    plan, image.bandCount, image.deleteBlackBG == 1, tiles, folder,
                    std::move(fullReader), std::move(tileReader));
                // A maker that fails to start falls through to the per-tile route with no note.
                if (maker->Started()) {
                    choice.source = std::move(maker);
                    choice.onePass = true;
                    return choice;
                }
            } else {
                // Only a difference found by the check sets a note; a refusal falls back without
                // one.
                choice.note = FormatText(Tr(txt::kSplitOnePassCheckFailed), differs.c_str());
            }
        }
    }
    choice.source = std::make_unique<CTileMaker>(image, plan, std::move(tiles), folder);
    return choice;
}
