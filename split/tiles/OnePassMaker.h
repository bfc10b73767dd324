#pragma once
// The one-pass route of the split export: the source is read once, top to bottom, in strips
// one level-0 tile row high, and every level's tiles are gathered from those strips with the
// nearest-neighbour pick GDAL itself would make for the tile's window (NearestPick.h). Tiles
// are encoded by libjpeg on every core, and handed to the job strictly in production order;
// reduced-level tiles made before their turn wait in CPendingTiles.
//
// Wide images are worked in vertical bands, one after the other, whose width is a multiple
// of the tile width in source pixels of every level but the coarsest few (which are held
// whole), so that the rows held for the reduced levels do not grow with the image's width;
// within a band the strips are read in chunks of bounded width. Level-0 tiles then wait, like
// reduced ones, for the tiles before them in production order that later bands make.
//
// Where a strip cannot be read (a damaged file) the tiles whose windows touch it are read on
// their own, as the per-tile route reads them, so that the package is the same.

#include <gdal_priv.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "split/package/SplitPlan.h"
#include "split/tiles/NearestPick.h"
#include "split/tiles/PendingTiles.h"
#include "split/tiles/TileMaker.h"

// Memory limits of the one-pass route, process-wide. Tests make them small so that small
// images take the paths of large ones (several bands and chunks, tiles waiting in files).
struct OnePassLimits {
    int64_t pendingBudget = int64_t{12} << 20;      // encoded tiles held in memory
    int64_t levelRowsBudget = int64_t{48} << 20;    // rows held for the reduced levels (about)
    int64_t chunkBytes = int64_t{8} << 20;          // one read of a strip (about)
    int64_t wholeLevelsBudget = int64_t{40} << 20;  // coarse levels held whole (see below)
};
OnePassLimits& OnePassLimitsInUse();

// What a one-pass maker reads: the image itself, or the overview (the same in every band) that
// GDAL reads the maker's levels from, whose pixels the tiles then take (NearestPickInOverview).
struct OnePassRaster {
    int32_t overview = -1;  // -1: the image
    OverviewSize size;      // of the overview
};

// Tile rows of the level held at once while the raster is read in strips.
int32_t OnePassSlots(const SplitPlan& plan, const OnePassRaster& raster, int32_t level);

// The width and height of what the maker reads.
int32_t RasterWidth(const SplitPlan& plan, const OnePassRaster& raster);
int32_t RasterHeight(const SplitPlan& plan, const OnePassRaster& raster);

// The rows and columns of the raster that GDAL's read of window w takes (in the raster's
// pixels); both empty when the tile reads no pixel.
void OnePassPicks(const SplitPlan& plan, const OnePassRaster& raster, const TileWindow& w,
                  std::vector<int32_t>* rows, std::vector<int32_t>* columns);

// Reads the w x h pixels at (x, y) of the raster of ds as pixel-interleaved bytes (lineSpace
// bytes a row), converted as GDAL's RasterIO converts them: through the overview's dataset
// where it holds every band's overview, else band by band.
bool ReadOnePassRaster(GDALDataset* ds, const OnePassRaster& raster, int32_t bands, int32_t x,
                       int32_t y, int32_t w, int32_t h, uint8_t* buffer, int64_t lineSpace,
                       GDALRasterIOExtraArg* extra);

// How the source is cut for reading.
// Bands must be a multiple of every banded level's tile span; the coarsest levels, whose
// spans would make the bands as wide as the image, are held whole instead (all their rows,
// filled band after band and encoded after the last band), within wholeLevelsBudget.
struct OnePassLayout {
    int32_t bandWidth = 0;   // source columns per vertical band (the last may be narrower)
    int32_t chunkWidth = 0;  // source columns per read within a band (a multiple of the tile size)
    int32_t firstWholeLevel = 0;  // levels from this one on are held whole; LevelCount(): none
};

// bands: of the image; firstLevel: the lowest level still to be made. An overview is read in
// one band across its width: its levels' rows are held for a width already reduced.
OnePassLayout ComputeOnePassLayout(const SplitPlan& plan, int32_t bands, int32_t firstLevel,
                                   const OnePassRaster& raster = OnePassRaster());

class COnePassMaker : public ITileSource {
public:
    // Makes `tiles` (every tile from the first one to the pyramid's last, in production
    // order). fullReader serves the strips of the raster (never reduced reads); tileReader the
    // tiles read on their own. Both are handles of the maker's own on the image's file.
    COnePassMaker(const SplitPlan& plan, int32_t bands, bool deleteBlackBG,
                  const std::vector<TileId>& tiles, const std::string& folder,
                  GDALDatasetUniquePtr fullReader, GDALDatasetUniquePtr tileReader,
                  const OnePassRaster& raster = OnePassRaster());
    ~COnePassMaker() override;
    COnePassMaker(const COnePassMaker&) = delete;
    COnePassMaker& operator=(const COnePassMaker&) = delete;

    // False when its threads could not be started; then no tile is made.
    bool Started() const { return started_; }

    MadeTile& Take() override;
    void Done() override;
    int64_t TilesMade() const override { return pending_->Made(); }
    void StopWaitingOn(const std::atomic<int32_t>* stop) override { stop_ = stop; }

    const OnePassLayout& Layout() const { return layout_; }
    // Tiles that waited in a temporary file (for tests and the benchmark).
    int64_t SpilledTiles() const { return pending_->SpilledTiles(); }

    // GDAL's block cache while the route reads.
    static constexpr int64_t kJobCacheBytes = int64_t{8} << 20;
    // ... and from a JPEG file or blocks wider than a chunk: that and a strip of the band,
    // up to this.
    static constexpr int64_t kSequentialCacheLimit = int64_t{128} << 20;
    // GDAL's block cache while a maker reads this layout of the raster (rasterWidth pixels
    // wide) through fullReader.
    static int64_t ReadCacheBytes(GDALDataset* fullReader, const OnePassLayout& layout,
                                  const OnePassRaster& raster, int32_t rasterWidth,
                                  int32_t tileSize, int32_t bands);
    // Tiles an encoder takes at most at once.
    static constexpr size_t kBatch = 4;

private:
    struct Job {
        int64_t seq = 0;
        std::vector<uint8_t> pixels;  // tileSize x tileSize x bands
        bool finished = false;        // filled and cleaned already (a tile read on its own)
        bool readComplete = true;
    };
    struct Rect {
        int32_t x0, y0, x1, y1;
    };
    struct LevelBand;

    void ProducerMain();
    void RunBand(int32_t x0, int32_t x1, std::vector<LevelBand>& wholeLevels);
    LevelBand MakeLevelBand(int32_t level, int32_t x0, int32_t x1, int32_t slots) const;
    void PlanStrip(LevelBand& lb, int32_t s0, int32_t s1) const;
    void PrepareSlot(LevelBand& lb, int32_t slot) const;
    bool EmitLevelZero(int32_t row, int32_t c0, int32_t cw, bool read,
                       const std::vector<uint8_t>& chunk);
    bool EmitCompleteRows(LevelBand& lb);
    void EncoderMain();
    bool Emit(Job job);
    bool PopJobs(std::vector<Job>* jobs);
    std::vector<uint8_t> Buffer();
    void Recycle(std::vector<uint8_t> buffer);
    Job ReadOnItsOwn(int64_t seq, int32_t level, int32_t row, int32_t column);
    bool TouchesFailedRead(const TileWindow& w) const;
    std::vector<int32_t> RowPicks(int32_t level, int32_t row, int32_t firstColumn) const;
    void Fail(const std::string& reason);

    const SplitPlan plan_;
    const OnePassRaster raster_;
    const int32_t rasterWidth_, rasterHeight_;
    const int32_t bands_;
    const bool deleteBlackBG_;
    const int32_t firstLevel_;
    const int64_t firstSeq_;
    const int64_t count_;
    OnePassLayout layout_;
    GDALDatasetUniquePtr fullReader_;
    GDALDatasetUniquePtr tileReader_;
    std::unique_ptr<CPendingTiles> pending_;
    std::vector<Rect> failedReads_;  // producer thread only

    std::mutex mutex_;  // guards the queue, the buffer pool and the flags below
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<uint8_t>> pool_;
    size_t queueLimit_ = 8;
    bool producerDone_ = false;
    bool cancelled_ = false;
    // Set with cancelled_: gives up the read in progress (a strip of a wide band, a tile read
    // on its own) so that the maker ends at once.
    std::atomic<int32_t> giveUp_{0};
    std::string failure_;

    std::thread producer_;
    std::vector<std::thread> encoders_;
    bool started_ = false;
    int runningEncoders_ = 0;  // guarded by mutex_
    int64_t taken_ = 0;
    const std::atomic<int32_t>* stop_ = nullptr;
    MadeTile current_;
    int64_t previousCache_ = 0;
    int64_t jobCache_ = 0;
};
