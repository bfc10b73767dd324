#include "split/tiles/OnePassRoute.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "raster/LargeImage.h"
#include "split/tiles/DirectJpeg.h"
#include "split/tiles/JpegSource.h"
#include "split/tiles/NearestPick.h"
#include "split/tiles/OnePassMaker.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"

namespace {
// The GDAL release whose decimating read the pick reproduces (major, minor).
constexpr int kCheckedGdalFrom = 3060000;
constexpr int kCheckedGdalTo = 3070000;
// Source windows up to this size are read at once by the check.
constexpr size_t kWholeWindowBytes = size_t{4} << 20;
// GDAL reads a reduced window from an overview whose resolution is finer than this many
// times the window's (its allowance for oversampling, 1.2, and a margin).
constexpr double kOverviewAllowance = 1.25;
// What the check may read: 2 % of the source's samples, within these bounds.
constexpr int64_t kCheckFloorBytes = int64_t{1} << 20;
constexpr int64_t kCheckLimitBytes = int64_t{64} << 20;

// The tile of window w gathered by the pick from the window read at full resolution, filled
// and cleaned. False when the source could not be read.
bool GatherTile(GDALDataset* ds, const SplitPlan& plan, int32_t bands, const TileWindow& w,
                bool deleteBlackBG, std::vector<uint8_t>* tile,
                const std::atomic<int32_t>* stop) {
    tile->assign(static_cast<size_t>(w.outWidth) * w.outHeight * bands, 255);
    const int32_t bw = std::min(w.bufferWidth, w.outWidth);
    const int32_t bh = std::min(w.bufferHeight, w.outHeight);
    if (bw > 0 && bh > 0 && w.width > 0 && w.height > 0) {
        const std::vector<int32_t> rows = NearestPickRows(w.y, w.height, bh, plan.height);
        const std::vector<int32_t> cols = NearestPickColumns(w.x, w.width, bw, plan.width);
        // A small window whose rows are all picked is read whole, any other row by row: only
        // the picked rows' blocks are read.
        const size_t lineBytes = static_cast<size_t>(w.width) * bands;
        const bool whole = bh == w.height && lineBytes * w.height <= kWholeWindowBytes;
        std::vector<uint8_t> pixels(whole ? lineBytes * w.height : lineBytes);
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        GDALRasterIOExtraArg extra = StoppableRead(stop);
        if (whole &&
            ds->RasterIO(GF_Read, w.x, w.y, w.width, w.height, pixels.data(), w.width, w.height,
                         GDT_Byte, bands, nullptr, bands, 0, 1, &extra) != CE_None)
            return false;
        for (int32_t r = 0; r < bh; ++r) {
            const uint8_t* line = pixels.data();
            if (whole)
                line += static_cast<size_t>(rows[r] - w.y) * lineBytes;
            else if ((stop != nullptr && stop->load() != 0) ||
                     ds->RasterIO(GF_Read, w.x, rows[r], w.width, 1, pixels.data(), w.width, 1,
                                  GDT_Byte, bands, nullptr, bands, 0, 1, &extra) != CE_None)
                return false;
            for (int32_t c = 0; c < bw; ++c)
                std::memcpy(&(*tile)[(static_cast<size_t>(r) * w.outWidth + c) * bands],
                            &line[static_cast<size_t>(cols[c] - w.x) * bands], bands);
        }
    }
    *tile = FinishTile(std::move(*tile), w, bands, plan.tileSize, deleteBlackBG);
    return true;
}
}  // namespace

std::string OnePassRefusal(GDALDataset* ds) {
    if (ds == nullptr) return Tr(txt::kRouteWhyNoSecondHandle);
    const int version = std::atoi(GDALVersionInfo("VERSION_NUM"));
    if (version < kCheckedGdalFrom || version >= kCheckedGdalTo)
        return std::string("GDAL ") + GDALVersionInfo("RELEASE_NAME");
    const char* resampling = CPLGetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
    if (resampling != nullptr && !EQUAL(resampling, "NEAREST"))
        return std::string("GDAL_RASTERIO_RESAMPLING=") + resampling;
    GDALDriver* driver = ds->GetDriver();
    const std::string name = driver ? driver->GetDescription() : "";
    if (name != "GTiff" && name != "HFA" && name != "BMP" && name != "JPEG")
        return FormatText(Tr(txt::kRouteWhyFormat), name.c_str());
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    if (name == "GTiff" && compression != nullptr && std::strstr(compression, "JPEG") != nullptr)
        return Tr(txt::kRouteWhyJpegCompression);
    const int bands = ds->GetRasterCount();
    if (!JpegSupportsBands(bands)) return Tr(txt::kRouteWhyBands);
    for (int k = 1; k <= bands; ++k) {
        GDALRasterBand* band = ds->GetRasterBand(k);
        const GDALDataType type = band->GetRasterDataType();
        if (!OnePassReadsSamples(type))
            return FormatText(Tr(txt::kRouteWhySamples), GDALGetDataTypeName(type));
        if (band->GetOverviewCount() != ds->GetRasterBand(1)->GetOverviewCount())
            return Tr(txt::kRouteWhyOverviews);
    }
    return std::string();
}

// Every read converts the samples to bytes one by one as GDAL's RasterIO does (clamped and
// rounded), the strips as much as the per-tile route's windows, so that the pick of
// converted pixels is the conversion of the picked ones. Complex samples are left to GDAL.
bool OnePassReadsSamples(GDALDataType type) {
    return type != GDT_Unknown && !GDALDataTypeIsComplex(type);
}

int64_t OnePassCheckBudget(GDALDataset* ds) {
    if (ds == nullptr || ds->GetRasterCount() < 1) return 0;
    const int64_t sampleBytes =
        std::max(GDALGetDataTypeSizeBytes(ds->GetRasterBand(1)->GetRasterDataType()), 1);
    const int64_t source =
        int64_t{ds->GetRasterXSize()} * ds->GetRasterYSize() * ds->GetRasterCount() * sampleBytes;
    return std::max(kCheckFloorBytes, std::min(kCheckLimitBytes, source / 50));
}

int64_t OnePassCheckCost(GDALDataset* ds, const SplitPlan& plan, const TileWindow& w) {
    const int32_t bw = std::min(w.bufferWidth, w.outWidth);
    const int32_t bh = std::min(w.bufferHeight, w.outHeight);
    if (ds == nullptr || ds->GetRasterCount() < 1 || bw <= 0 || bh <= 0 || w.width <= 0 ||
        w.height <= 0)
        return 0;
    GDALRasterBand* band = ds->GetRasterBand(1);
    int bx = 0, by = 0;
    band->GetBlockSize(&bx, &by);
    bx = std::max(bx, 1);
    by = std::max(by, 1);
    auto distinct = [](const std::vector<int32_t>& picks, int32_t block) {
        int64_t n = 0, last = -1;
        for (const int32_t p : picks)
            if (p / block != last) ++n, last = p / block;
        return n;
    };
    const std::vector<int32_t> rows = NearestPickRows(w.y, w.height, bh, plan.height);
    GDALDriver* driver = ds->GetDriver();
    if (driver != nullptr && EQUAL(driver->GetDescription(), "JPEG")) {
        // Decoded from the top to the last row read, by both reads.
        const int64_t pixelBytes = int64_t{ds->GetRasterCount()} *
                                   std::max(GDALGetDataTypeSizeBytes(band->GetRasterDataType()), 1);
        return 2 * (int64_t{rows.back()} + 1) * plan.width * pixelBytes;
    }
    const int64_t blockRows = distinct(rows, by);
    const int64_t blockColumns = distinct(NearestPickColumns(w.x, w.width, bw, plan.width), bx);
    const int64_t blockBytes = int64_t{bx} * by * ds->GetRasterCount() *
                               std::max(GDALGetDataTypeSizeBytes(band->GetRasterDataType()), 1);
    // GDAL's decimating read and the gathering read of the full-resolution rows.
    return 2 * blockRows * blockColumns * blockBytes;
}

std::string OnePassSelfCheck(const SplitPlan& plan, GDALDataset* fullReader,
                             GDALDataset* tileReader, int32_t bands, bool deleteBlackBG,
                             const std::atomic<int32_t>* stop) {
    // Each level's bottom-right tile (an edge in both directions) where its blocks fit in
    // what is left of the budget; otherwise its columns alone (one source row, the tile's
    // columns and their pick) and its rows alone (one source column), which GDAL picks
    // apart from each other: coarse levels then cost a row and a column of blocks instead of
    // a read of nearly the whole file.
    int64_t budget = OnePassCheckBudget(tileReader);
    // The tile with the most source pixels that the check read: the encoders' probe.
    std::vector<uint8_t> probe;
    int64_t probePixels = -1;
    auto compare = [&](const TileWindow& w) -> bool {
        const int64_t cost = OnePassCheckCost(tileReader, plan, w);
        if (cost > budget) return true;  // not checked
        budget -= cost;
        std::vector<uint8_t> gathered;
        if (!GatherTile(fullReader, plan, bands, w, deleteBlackBG, &gathered, stop)) return true;
        bool complete = true;
        std::vector<uint8_t> read = ReadTileFrom(tileReader, bands, w, &complete, stop);
        if (!complete) return true;
        read = FinishTile(std::move(read), w, bands, plan.tileSize, deleteBlackBG);
        if (read != gathered) return false;
        const int64_t pixels = int64_t{w.outWidth} * w.outHeight;
        if (pixels > probePixels) {
            probePixels = pixels;
            probe = std::move(read);
        }
        return true;
    };
    auto stopped = [&] { return stop != nullptr && stop->load() != 0; };
    for (int32_t L = 0; L < plan.LevelCount(); ++L) {
        if (stopped()) return "stopped";
        const PyramidLevel& level = plan.levels[L];
        const int32_t i = level.rows - 1, j = level.columns - 1;
        const TileWindow w = ComputeTileWindow(plan, L, i, j);
        const std::string name =
            "tile " + std::to_string(L) + "/" + std::to_string(i) + "/" + std::to_string(j);
        if (OnePassCheckCost(tileReader, plan, w) <= budget) {
            if (!compare(w)) return name;
            continue;
        }
        TileWindow columns = w;  // one source row: the tile's columns
        columns.y = 0;
        columns.height = columns.bufferHeight = columns.outHeight = 1;
        if (!compare(columns)) return name + " (columns)";
        if (stopped()) return "stopped";
        TileWindow rows = w;  // one source column: the tile's rows
        rows.x = 0;
        rows.width = rows.bufferWidth = rows.outWidth = 1;
        if (!compare(rows)) return name + " (rows)";
    }
    if (stopped()) return "stopped";
    // The probe: a tile through both encoders (white where the check read no pixels).
    if (probe.empty())
        probe.assign(static_cast<size_t>(plan.tileSize) * plan.tileSize * bands, 255);
    std::vector<uint8_t> direct, gdal;
    std::string why;
    if (!EncodeTileDirect(probe.data(), bands, plan.tileSize, &direct, &why))
        return "the direct JPEG encoder: " + why;
    if (EncodeTileInMemory(probe.data(), bands, plan.tileSize, &gdal, &why) && direct != gdal)
        return "the JPEG bytes of the probe tile";
    return std::string();
}

int32_t FullResolutionLevels(GDALDataset* ds, const SplitPlan& plan) {
    if (ds == nullptr || ds->GetRasterCount() < 1) return 0;
    GDALRasterBand* band = ds->GetRasterBand(1);
    const int overviews = band->GetOverviewCount();
    if (overviews == 0) return plan.LevelCount();
    double finest = 0;  // the least reduced overview's resolution
    for (int k = 0; k < overviews; ++k) {
        GDALRasterBand* o = band->GetOverview(k);
        if (o == nullptr || o->GetXSize() <= 0 || o->GetYSize() <= 0) return 0;
        const double r = std::min(double(band->GetXSize()) / o->GetXSize(),
                                  double(band->GetYSize()) / o->GetYSize());
        if (finest == 0 || r < finest) finest = r;
    }
    for (int32_t L = 0; L < plan.LevelCount(); ++L) {
        const PyramidLevel& level = plan.levels[L];
        for (const int32_t i : {0, level.rows - 1})
            for (const int32_t j : {0, level.columns - 1}) {
                const TileWindow w = ComputeTileWindow(plan, L, i, j);
                const int32_t bw = std::min(w.bufferWidth, w.outWidth);
                const int32_t bh = std::min(w.bufferHeight, w.outHeight);
                if (bw <= 0 || bh <= 0 || w.width <= 0 || w.height <= 0) continue;
                // GDAL's choice: the resolution of the least reduced axis, and any overview
                // below it times its allowance of oversampling.
                const double x = double(w.width) / bw, y = double(w.height) / bh;
                const double desired = x < y || bh == 1 ? x : y;
                if (finest < desired * kOverviewAllowance) return L;
            }
    }
    return plan.LevelCount();
}

namespace {
// The levels GDAL reads at full resolution from the one-pass route, the others from the
// per-tile route, which starts once the first part has handed over its last tile (so that the
// two never compete for the cores or GDAL's cache).
class CSplitSources : public ITileSource {
public:
    CSplitSources(std::unique_ptr<COnePassMaker> head, int64_t headTiles,
                  std::function<std::unique_ptr<ITileSource>()> makeTail)
        : head_(std::move(head)), headTiles_(headTiles), makeTail_(std::move(makeTail)) {}

    MadeTile& Take() override {
        if (taken_ < headTiles_) return head_->Take();
        if (!tail_) {
            head_.reset();
            tail_ = makeTail_();
        }
        return tail_->Take();
    }
    void Done() override {
        if (taken_ < headTiles_)
            head_->Done();
        else
            tail_->Done();
        ++taken_;
    }
    int64_t TilesMade() const override {
        if (head_) return head_->TilesMade();
        const int64_t tail = tail_ ? tail_->TilesMade() : -1;
        return tail < 0 ? -1 : headTiles_ + tail;
    }
    void StopWaitingOn(const std::atomic<int32_t>* stop) override {
        if (head_) head_->StopWaitingOn(stop);
    }

private:
    std::unique_ptr<COnePassMaker> head_;
    const int64_t headTiles_;
    std::function<std::unique_ptr<ITileSource>()> makeTail_;
    std::unique_ptr<ITileSource> tail_;
    int64_t taken_ = 0;
};
}  // namespace

TileSourceChoice MakeSplitTileSource(CLargeImage& image, const SplitPlan& plan,
                                     std::vector<TileId> tiles, const std::string& folder) {
    TileSourceChoice choice;
    auto open = [&](bool directIo) {
        return OpenRasterAgain(image.filePath, image.width, image.height, image.bandCount,
                               directIo);
    };
    if (!image.splitPerTileOnly && !tiles.empty()) {
        GDALDatasetUniquePtr tileReader = open(false);
        GDALDatasetUniquePtr fullReader, checkTile, checkFull;
        const std::string refusal = OnePassRefusal(tileReader.get());
        if (!refusal.empty())
            choice.note = FormatText(Tr(txt::kSplitPerTileRoute), refusal.c_str());
        // A file decoded whole (a progressive JPEG) costs all its coefficients in every handle
        // that reads it, so one of the job's handles decodes it at a time (two while a damaged
        // strip's tiles are read again): only the strips' reader reads it (the tile reader
        // reads only what a damaged strip lacks), the check is left out (the tests prove the
        // route on such files), and the per-tile part after it starts once this part's
        // handles are closed.
        const bool decodedWhole = DecodedWhole(tileReader.get(), image.filePath);
        if (tileReader && refusal.empty()) {
            fullReader = open(true);
            if (!decodedWhole) {
                checkTile = open(false);
                checkFull = open(true);
            }
        }
        // With overviews, the levels GDAL reads from them are left to the per-tile route.
        const int32_t levels = fullReader ? FullResolutionLevels(fullReader.get(), plan) : 0;
        SplitPlan head = plan;
        head.levels.resize(static_cast<size_t>(std::max(levels, 0)));
        head.tileTotal = plan.TilesBefore(levels);
        std::vector<TileId> headTiles, tailTiles;
        headTiles.reserve(tiles.size());
        for (size_t k = 0; k < tiles.size(); ++k) {
            // Millions of tiles take a while to sort out: a stop makes nothing.
            if (k % 65536 == 0 && image.stopRequested.load() != 0) {
                choice.source =
                    std::make_unique<CTileMaker>(image, plan, std::vector<TileId>(), folder);
                return choice;
            }
            (tiles[k].level < levels ? headTiles : tailTiles).push_back(tiles[k]);
        }
        if (fullReader && headTiles.empty() && choice.note.empty())
            choice.note = FormatText(Tr(txt::kSplitPerTileRoute), Tr(txt::kRouteWhyOverviews));
        if (fullReader && ((checkTile && checkFull) || decodedWhole) && !headTiles.empty()) {
            // The route starts at once; nothing is taken from it before the check has passed,
            // and the check runs while the other cores already make tiles.
            auto maker = std::make_unique<COnePassMaker>(
                head, image.bandCount, image.deleteBlackBG == 1, headTiles, folder,
                std::move(fullReader), std::move(tileReader));
            if (maker->Started()) {
                const std::string differs =
                    decodedWhole ? std::string()
                                 : OnePassSelfCheck(head, checkFull.get(), checkTile.get(),
                                                    image.bandCount, image.deleteBlackBG == 1,
                                                    &image.stopRequested);
                if (differs.empty()) {
                    choice.onePass = true;
                    if (tailTiles.empty()) {
                        choice.source = std::move(maker);
                        return choice;
                    }
                    const int64_t count = static_cast<int64_t>(headTiles.size());
                    CLargeImage* source = &image;
                    auto tail = std::make_shared<std::vector<TileId>>(std::move(tailTiles));
                    choice.source = std::make_unique<CSplitSources>(
                        std::move(maker), count, [source, plan, tail, folder] {
                            return std::make_unique<CTileMaker>(*source, plan, std::move(*tail),
                                                                folder);
                        });
                    return choice;
                }
                // A check cut short by a stop proves nothing: the per-tile route makes the
                // tile the job takes before it stops.
                if (image.stopRequested.load() == 0)
                    choice.note = FormatText(Tr(txt::kSplitOnePassCheckFailed), differs.c_str());
            }
        }
        if (choice.note.empty() && image.stopRequested.load() == 0)
            choice.note = FormatText(Tr(txt::kSplitPerTileRoute), Tr(txt::kRouteWhyNoSecondHandle));
    }
    choice.source = std::make_unique<CTileMaker>(image, plan, std::move(tiles), folder);
    return choice;
}
