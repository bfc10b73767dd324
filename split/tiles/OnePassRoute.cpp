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
// What the check may read: 2 % of the source's samples, within these bounds.
constexpr int64_t kCheckFloorBytes = int64_t{1} << 20;
constexpr int64_t kCheckLimitBytes = int64_t{64} << 20;

// The tile of window w gathered by the pick from the raster read at its own resolution,
// filled and cleaned. False when the source could not be read.
bool GatherTile(GDALDataset* ds, const SplitPlan& plan, const OnePassRaster& raster, int32_t bands,
                const TileWindow& w, bool deleteBlackBG, std::vector<uint8_t>* tile,
                const std::atomic<int32_t>* stop) {
    tile->assign(static_cast<size_t>(w.outWidth) * w.outHeight * bands, 255);
    std::vector<int32_t> rows, cols;
    OnePassPicks(plan, raster, w, &rows, &cols);
    if (!rows.empty() && !cols.empty()) {
        const int32_t x0 = cols.front(), width = cols.back() - x0 + 1;
        const int32_t y0 = rows.front(), height = rows.back() - y0 + 1;
        // A small window whose rows are all picked is read whole; otherwise the picked rows
        // that lie in one row of source blocks are read in one window (up to
        // kWholeWindowBytes): a tiled file read through direct IO, which passes by GDAL's
        // block cache, gave every row read its blocks again (a window two tiles wide read
        // each row's tiles whole). Only the picked rows' blocks are read either way.
        GDALRasterBand* band = ds->GetRasterBand(1);
        if (band != nullptr && raster.overview >= 0) band = band->GetOverview(raster.overview);
        int blockWidth = 1, blockHeight = 1;
        if (band != nullptr) band->GetBlockSize(&blockWidth, &blockHeight);
        blockHeight = std::max(blockHeight, 1);
        const size_t lineBytes = static_cast<size_t>(width) * bands;
        const bool whole =
            static_cast<int32_t>(rows.size()) == height && lineBytes * height <= kWholeWindowBytes;
        const size_t groupRows = std::max<size_t>(
            1, std::min<size_t>(static_cast<size_t>(blockHeight),
                                kWholeWindowBytes / std::max<size_t>(lineBytes, 1)));
        std::vector<uint8_t> pixels;
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        GDALRasterIOExtraArg extra = StoppableRead(stop);
        int32_t groupFirst = 0, groupEnd = 0;  // source rows [groupFirst, groupEnd) in pixels
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r] >= groupEnd) {
                if (stop != nullptr && stop->load() != 0) return false;
                // The picked rows from this one on within its block row and groupRows rows.
                const int64_t blockEnd = (int64_t{rows[r]} / blockHeight + 1) * blockHeight;
                const int64_t limit =
                    whole ? int64_t{y0} + height
                          : std::min<int64_t>(blockEnd,
                                              int64_t{rows[r]} + static_cast<int64_t>(groupRows));
                size_t last = r;
                while (last + 1 < rows.size() && rows[last + 1] < limit) ++last;
                groupFirst = rows[r];
                groupEnd = rows[last] + 1;
                pixels.resize(lineBytes * static_cast<size_t>(groupEnd - groupFirst));
                if (!ReadOnePassRaster(ds, raster, bands, x0, groupFirst, width,
                                       groupEnd - groupFirst, pixels.data(),
                                       static_cast<int64_t>(lineBytes), &extra))
                    return false;
            }
            const uint8_t* line =
                pixels.data() + static_cast<size_t>(rows[r] - groupFirst) * lineBytes;
            for (size_t c = 0; c < cols.size(); ++c)
                std::memcpy(&(*tile)[(r * w.outWidth + c) * bands],
                            &line[static_cast<size_t>(cols[c] - x0) * bands], bands);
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

int64_t OnePassCheckCost(GDALDataset* ds, const SplitPlan& plan, const TileWindow& w,
                         const OnePassRaster& raster) {
    if (ds == nullptr || ds->GetRasterCount() < 1) return 0;
    std::vector<int32_t> rows, cols;
    OnePassPicks(plan, raster, w, &rows, &cols);
    if (rows.empty() || cols.empty()) return 0;
    GDALRasterBand* band = ds->GetRasterBand(1);
    if (raster.overview >= 0) band = band->GetOverview(raster.overview);
    if (band == nullptr) return 0;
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
    const int64_t pixelBytes = int64_t{ds->GetRasterCount()} *
                               std::max(GDALGetDataTypeSizeBytes(band->GetRasterDataType()), 1);
    GDALDriver* driver = ds->GetDriver();
    if (driver != nullptr && EQUAL(driver->GetDescription(), "JPEG")) {
        // Decoded from the top to the last row read, by both reads.
        return 2 * (int64_t{rows.back()} + 1) * RasterWidth(plan, raster) * pixelBytes;
    }
    const int64_t blockRows = distinct(rows, by);
    const int64_t blockColumns = distinct(cols, bx);
    const int64_t blockBytes = int64_t{bx} * by * pixelBytes;
    // GDAL's decimating read and the gathering read of the picked rows.
    return 2 * blockRows * blockColumns * blockBytes;
}

std::string OnePassSelfCheck(const SplitPlan& plan, GDALDataset* fullReader,
                             GDALDataset* tileReader, int32_t bands, bool deleteBlackBG,
                             const std::atomic<int32_t>* stop,
                             const std::vector<OnePassSegment>& segments) {
    // Each level's bottom-right tile (an edge in both directions) where its blocks fit in
    // what is left of the budget; otherwise its columns alone (one source row, the tile's
    // columns and their pick) and its rows alone (one source column), which GDAL picks
    // apart from each other: coarse levels then cost a row and a column of blocks instead of
    // a read of nearly the whole file. A level read from an overview has no such reads that
    // GDAL would serve from the same overview (a column alone is read at full resolution):
    // its top-right tile is checked instead.
    int64_t budget = OnePassCheckBudget(tileReader);
    // The tile with the most source pixels that the check read: the encoders' probe.
    std::vector<uint8_t> probe;
    int64_t probePixels = -1;
    auto compare = [&](const TileWindow& w, const OnePassRaster& raster) -> bool {
        const int64_t cost = OnePassCheckCost(tileReader, plan, w, raster);
        if (cost > budget) return true;  // not checked
        budget -= cost;
        std::vector<uint8_t> gathered;
        if (!GatherTile(fullReader, plan, raster, bands, w, deleteBlackBG, &gathered, stop))
            return true;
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
    std::vector<OnePassSegment> checked = segments;
    if (checked.empty()) checked.push_back({0, plan.LevelCount(), true, OnePassRaster()});
    for (const OnePassSegment& segment : checked) {
        if (!segment.onePass) continue;
        const OnePassRaster& raster = segment.raster;
        for (int32_t L = segment.firstLevel; L < segment.endLevel; ++L) {
            if (stopped()) return "stopped";
            const PyramidLevel& level = plan.levels[L];
            const int32_t i = level.rows - 1, j = level.columns - 1;
            const TileWindow w = ComputeTileWindow(plan, L, i, j);
            const std::string name =
                "tile " + std::to_string(L) + "/" + std::to_string(i) + "/" + std::to_string(j);
            if (OnePassCheckCost(tileReader, plan, w, raster) <= budget) {
                if (!compare(w, raster)) return name;
                continue;
            }
            if (raster.overview >= 0) {
                if (!compare(ComputeTileWindow(plan, L, 0, j), raster))
                    return "tile " + std::to_string(L) + "/0/" + std::to_string(j);
                continue;
            }
            TileWindow columns = w;  // one source row: the tile's columns
            columns.y = 0;
            columns.height = columns.bufferHeight = columns.outHeight = 1;
            if (!compare(columns, raster)) return name + " (columns)";
            if (stopped()) return "stopped";
            TileWindow rows = w;  // one source column: the tile's rows
            rows.x = 0;
            rows.width = rows.bufferWidth = rows.outWidth = 1;
            if (!compare(rows, raster)) return name + " (rows)";
        }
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

namespace {
// The overviews of the image as its reads choose them; false where the bands' differ. A
// JPEG-compressed GeoTIFF without overviews of its own has the DCT-scaled decodings of its
// blocks as overviews, which GDAL shows to its reads alone (its overview count is 0 outside
// them) but hands out when asked for them one by one; *implicit tells of those.
bool OverviewsOf(GDALDataset* ds, std::vector<OverviewSize>* overviews, bool* implicit) {
    overviews->clear();
    GDALRasterBand* first = ds->GetRasterBand(1);
    int count = first->GetOverviewCount();
    GDALDriver* driver = ds->GetDriver();
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    *implicit = false;
    if (count == 0 && driver != nullptr && EQUAL(driver->GetDescription(), "GTiff") &&
        compression != nullptr && std::strstr(compression, "JPEG") != nullptr) {
        while (first->GetOverview(count) != nullptr) ++count;
        *implicit = count > 0;
    }
    for (int k = 0; k < count; ++k) {
        OverviewSize size;
        for (int b = 1; b <= ds->GetRasterCount(); ++b) {
            GDALRasterBand* o = ds->GetRasterBand(b)->GetOverview(k);
            if (o == nullptr) return false;
            if (b == 1) {
                size.width = o->GetXSize();
                size.height = o->GetYSize();
                const char* resampling = o->GetMetadataItem("RESAMPLING");
                size.skipped = resampling != nullptr && EQUALN(resampling, "AVERAGE_BIT2", 12);
            } else if (o->GetXSize() != size.width || o->GetYSize() != size.height) {
                return false;
            }
        }
        overviews->push_back(size);
    }
    return true;
}

// The raster GDAL reads all of the level's tiles from: -1 the image, k an overview, -2 none
// (the tiles differ).
int32_t LevelRaster(const SplitPlan& plan, int32_t L, const std::vector<OverviewSize>& overviews) {
    const PyramidLevel& level = plan.levels[L];
    // Tile windows differ only in the last row and column: the corners have every size.
    int32_t choice = -3;
    for (const int32_t i : {0, level.rows - 1})
        for (const int32_t j : {0, level.columns - 1}) {
            const TileWindow w = ComputeTileWindow(plan, L, i, j);
            const int32_t bw = std::min(w.bufferWidth, w.outWidth);
            const int32_t bh = std::min(w.bufferHeight, w.outHeight);
            if (bw <= 0 || bh <= 0 || w.width <= 0 || w.height <= 0) continue;
            const int32_t c =
                ChooseOverview(overviews, plan.width, plan.height, w.width, w.height, bw, bh);
            if (choice != -3 && c != choice) return -2;
            choice = c;
        }
    return choice == -3 ? -1 : choice;
}
}  // namespace

std::vector<OnePassSegment> PlanOnePassSegments(GDALDataset* ds, const SplitPlan& plan) {
    std::vector<OnePassSegment> segments;
    if (ds == nullptr || ds->GetRasterCount() < 1) return segments;
    std::vector<OverviewSize> overviews;
    bool implicit = false;
    const bool sameOverviews = OverviewsOf(ds, &overviews, &implicit);
    // GDAL's allowance for oversampling can be set: its choice is then not the one modelled.
    const bool usualChoice =
        CPLGetConfigOption("GDAL_OVERVIEW_OVERSAMPLING_THRESHOLD", nullptr) == nullptr;
    const int64_t bands = ds->GetRasterCount();
    for (int32_t L = 0; L < plan.LevelCount(); ++L) {
        OnePassSegment s{L, L + 1, true, OnePassRaster()};
        const int32_t raster = sameOverviews ? LevelRaster(plan, L, overviews) : -2;
        if (raster >= 0) {
            // The blocks of a JPEG-compressed GeoTIFF's scaled decodings come out differently
            // at the image's bottom edge depending on the reads that first decoded them (a
            // strip across many blocks, or a tile's window): only GDAL's own tile by tile
            // reads give the per-tile route's bytes.
            s.raster.overview = raster;
            s.raster.size = overviews[raster];
            s.onePass = usualChoice && !implicit;
        } else if (raster == -2) {
            s.onePass = false;
        }
        OnePassSegment* last = segments.empty() ? nullptr : &segments.back();
        if (last != nullptr && last->onePass == s.onePass &&
            last->raster.overview == s.raster.overview)
            last->endLevel = L + 1;
        else
            segments.push_back(s);
    }
    // An overview is read in one band across its width: the rows held for its levels must
    // stay within the route's budget.
    for (OnePassSegment& s : segments) {
        if (!s.onePass || s.raster.overview < 0) continue;
        int64_t held = 0;
        for (int32_t L = s.firstLevel; L < s.endLevel; ++L) {
            const int64_t slots = OnePassSlots(plan, s.raster, L);
            held += slots * plan.levels[L].columns * plan.tileSize * plan.tileSize * bands;
        }
        if (held > OnePassLimitsInUse().levelRowsBudget) s.onePass = false;
    }
    return segments;
}

int32_t FullResolutionLevels(GDALDataset* ds, const SplitPlan& plan) {
    const std::vector<OnePassSegment> segments = PlanOnePassSegments(ds, plan);
    if (segments.empty()) return 0;
    const OnePassSegment& first = segments.front();
    return first.onePass && first.raster.overview < 0 ? first.endLevel : 0;
}

namespace {
// The tiles of the job in parts made one after the other: each part (a one-pass segment or
// levels read tile by tile) starts once the part before has handed over its last tile, so
// that no two compete for the cores or GDAL's cache, and memory holds one part's rows.
class CSplitSources : public ITileSource {
public:
    struct Part {
        int64_t tiles = 0;
        std::function<std::unique_ptr<ITileSource>()> make;
    };
    // first: the first part's source, already started (its make is not called).
    CSplitSources(std::unique_ptr<ITileSource> first, std::vector<Part> parts)
        : current_(std::move(first)), parts_(std::move(parts)) {}

    MadeTile& Take() override {
        while (takenInPart_ >= parts_[index_].tiles && index_ + 1 < parts_.size()) {
            current_.reset();
            before_ += parts_[index_].tiles;
            ++index_;
            takenInPart_ = 0;
            current_ = parts_[index_].make();
            if (stop_ != nullptr) current_->StopWaitingOn(stop_);
        }
        return current_->Take();
    }
    void Done() override {
        current_->Done();
        ++takenInPart_;
    }
    int64_t TilesMade() const override {
        const int64_t made = current_ ? current_->TilesMade() : -1;
        return made < 0 ? -1 : before_ + made;
    }
    void StopWaitingOn(const std::atomic<int32_t>* stop) override {
        stop_ = stop;
        if (current_) current_->StopWaitingOn(stop);
    }

private:
    std::unique_ptr<ITileSource> current_;
    std::vector<Part> parts_;
    size_t index_ = 0;
    int64_t takenInPart_ = 0;
    int64_t before_ = 0;
    const std::atomic<int32_t>* stop_ = nullptr;
};

// The per-tile source of a part after the check has passed (its probe proved the direct
// encoder's bytes GDAL's). fromOneOverview: its levels read one overview, whose blocks a
// coarser level reads again after the finer one: its rows are made interleaved.
std::unique_ptr<ITileSource> PerTileSource(CLargeImage& image, const SplitPlan& plan,
                                           std::vector<TileId> tiles, const std::string& folder,
                                           bool fromOneOverview) {
    if (!fromOneOverview || tiles.empty() || tiles.front().level == tiles.back().level)
        return std::make_unique<CTileMaker>(image, plan, std::move(tiles), folder, true);
    std::vector<int64_t> order = InterleavedReadOrder(plan, tiles);
    std::vector<TileId> readOrder;
    readOrder.reserve(tiles.size());
    for (const int64_t k : order) readOrder.push_back(tiles[static_cast<size_t>(k)]);
    return std::make_unique<CReorderedTiles>(
        std::make_unique<CTileMaker>(image, plan, std::move(readOrder), folder, true),
        std::move(order),
        folder);
}

// A one-pass segment's plan: the levels up to its last.
SplitPlan SegmentPlan(const SplitPlan& plan, const OnePassSegment& segment) {
    SplitPlan p = plan;
    p.levels.resize(static_cast<size_t>(segment.endLevel));
    p.tileTotal = plan.TilesBefore(segment.endLevel);
    return p;
}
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
        // Levels GDAL reads from overviews: each overview in a pass of its own.
        std::vector<OnePassSegment> segments;
        if (fullReader) segments = PlanOnePassSegments(fullReader.get(), plan);
        std::vector<std::vector<TileId>> parts(segments.size());
        std::vector<int32_t> segmentOf(static_cast<size_t>(plan.LevelCount()), 0);
        for (size_t k = 0; k < segments.size(); ++k)
            for (int32_t L = segments[k].firstLevel; L < segments[k].endLevel; ++L)
                segmentOf[L] = static_cast<int32_t>(k);
        bool anyOnePass = false;
        for (size_t k = 0; k < tiles.size() && !segments.empty(); ++k) {
            // Millions of tiles take a while to sort out: a stop makes nothing.
            if (k % 65536 == 0 && image.stopRequested.load() != 0) {
                choice.source =
                    std::make_unique<CTileMaker>(image, plan, std::vector<TileId>(), folder);
                return choice;
            }
            const int32_t s = segmentOf[tiles[k].level];
            anyOnePass |= segments[s].onePass;
            parts[s].push_back(tiles[k]);
        }
        if (fullReader && !anyOnePass && choice.note.empty())
            choice.note = FormatText(Tr(txt::kSplitPerTileRoute), Tr(txt::kRouteWhyOverviews));
        size_t first = 0;
        while (first < parts.size() && parts[first].empty()) ++first;
        if (fullReader && ((checkTile && checkFull) || decodedWhole) && anyOnePass) {
            // The first part starts at once; nothing is taken from it before the check has
            // passed, and the check runs while the other cores already make tiles.
            std::unique_ptr<ITileSource> head;
            const OnePassSegment& s0 = segments[first];
            if (s0.onePass) {
                auto maker = std::make_unique<COnePassMaker>(
                    SegmentPlan(plan, s0), image.bandCount, image.deleteBlackBG == 1, parts[first],
                    folder, std::move(fullReader), std::move(tileReader), s0.raster);
                if (maker->Started()) head = std::move(maker);
            } else {
                head = std::make_unique<CTileMaker>(image, plan, parts[first], folder);
            }
            if (head) {
                std::vector<OnePassSegment> checked;
                for (size_t k = first; k < segments.size(); ++k)
                    if (!parts[k].empty()) checked.push_back(segments[k]);
                const std::string differs =
                    decodedWhole ? std::string()
                                 : OnePassSelfCheck(plan, checkFull.get(), checkTile.get(),
                                                    image.bandCount, image.deleteBlackBG == 1,
                                                    &image.stopRequested, checked);
                if (differs.empty()) {
                    choice.onePass = true;
                    if (first + 1 == parts.size()) {
                        choice.source = std::move(head);
                        return choice;
                    }
                    std::vector<CSplitSources::Part> chain;
                    CLargeImage* source = &image;
                    for (size_t k = first; k < segments.size(); ++k) {
                        if (parts[k].empty()) continue;
                        auto ids = std::make_shared<std::vector<TileId>>(std::move(parts[k]));
                        const OnePassSegment segment = segments[k];
                        CSplitSources::Part part;
                        part.tiles = static_cast<int64_t>(ids->size());
                        part.make = [source, plan, ids, folder,
                                     segment]() -> std::unique_ptr<ITileSource> {
                            CLargeImage& im = *source;
                            if (segment.onePass) {
                                auto maker = std::make_unique<COnePassMaker>(
                                    SegmentPlan(plan, segment), im.bandCount, im.deleteBlackBG == 1,
                                    *ids, folder,
                                    OpenRasterAgain(im.filePath, im.width, im.height, im.bandCount,
                                                    true),
                                    OpenRasterAgain(im.filePath, im.width, im.height, im.bandCount,
                                                    false),
                                    segment.raster);
                                if (maker->Started()) return maker;
                            }
                            return PerTileSource(im, plan, std::move(*ids), folder,
                                                 segment.raster.overview >= 0);
                        };
                        chain.push_back(std::move(part));
                    }
                    choice.source =
                        std::make_unique<CSplitSources>(std::move(head), std::move(chain));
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
