#include "split/tiles/OnePassMaker.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <system_error>

#include "platform/ParallelTeam.h"
#include "split/tiles/DirectJpeg.h"
#include "split/tiles/NearestPick.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"

namespace {
// Source columns of one tile of level `level` (a whole number for every factor in use).
int64_t TileSpan(const SplitPlan& plan, int32_t level) {
    return static_cast<int64_t>(plan.tileSize * plan.levels[level].factor);
}

// Rows of two tile rows of a level can fall into one strip when its tile rows do not start
// on strip boundaries (factor 1.5): such a level holds two tile rows.
int32_t SlotsOf(const SplitPlan& plan, int32_t level) {
    return TileSpan(plan, level) % plan.tileSize == 0 ? 1 : 2;
}

// Copies the picked pixels of one source row into one held row: pixel p goes from source
// column source[p] (relative to the row's start) to column destination[p].
template <int Bands>
void GatherRow(uint8_t* dst, const uint8_t* src, const int32_t* destination, const int32_t* source,
               size_t count, int32_t sourceStart) {
    for (size_t p = 0; p < count; ++p) {
        uint8_t* d = dst + static_cast<size_t>(destination[p]) * Bands;
        const uint8_t* s = src + static_cast<size_t>(source[p] - sourceStart) * Bands;
        for (int k = 0; k < Bands; ++k) d[k] = s[k];
    }
}

void GatherRow(int32_t bands, uint8_t* dst, const uint8_t* src, const int32_t* destination,
               const int32_t* source, size_t count, int32_t sourceStart) {
    switch (bands) {
        case 1:
            return GatherRow<1>(dst, src, destination, source, count, sourceStart);
        case 3:
            return GatherRow<3>(dst, src, destination, source, count, sourceStart);
        case 4:
            return GatherRow<4>(dst, src, destination, source, count, sourceStart);
        default:
            for (size_t p = 0; p < count; ++p)
                std::memcpy(dst + static_cast<size_t>(destination[p]) * bands,
                            src + static_cast<size_t>(source[p] - sourceStart) * bands,
                            static_cast<size_t>(bands));
    }
}

// One pixel; `wide` where the next pixel of dst is written after it: three bands then move
// as four bytes (the fourth overwritten next), which the compiler does in one load and store.
template <int Bands>
inline void CopyPixel(uint8_t* dst, const uint8_t* src, bool wide) {
    if (Bands == 3 && wide)
        std::memcpy(dst, src, 4);
    else
        std::memcpy(dst, src, Bands);
}

// Copies count source pixels to consecutive pixels of dst. second == 0: the sources are `step`
// pixels apart; else they come in pairs (src, src + second), each pair `step` after the one
// before (a step of one and a half, as for factor 1.5).
template <int Bands>
void GatherStrided(uint8_t* dst, const uint8_t* src, size_t count, int32_t step, int32_t second) {
    const ptrdiff_t stride = static_cast<ptrdiff_t>(step) * Bands;
    if (second == 0) {
        for (size_t p = 0; p < count; ++p, src += stride, dst += Bands)
            CopyPixel<Bands>(dst, src, p + 1 < count);
        return;
    }
    const ptrdiff_t next = static_cast<ptrdiff_t>(second) * Bands;
    size_t p = 0;
    for (; p + 2 < count; p += 2, src += stride, dst += 2 * Bands) {
        CopyPixel<Bands>(dst, src, true);
        CopyPixel<Bands>(dst + Bands, src + next, true);
    }
    if (p < count) CopyPixel<Bands>(dst, src, p + 1 < count);
    if (p + 1 < count) CopyPixel<Bands>(dst + Bands, src + next, false);
}

void GatherStrided(int32_t bands, uint8_t* dst, const uint8_t* src, size_t count, int32_t step,
                   int32_t second) {
    if (step == 1 && second == 0) {
        std::memcpy(dst, src, count * bands);
        return;
    }
    switch (bands) {
        case 1:
            return GatherStrided<1>(dst, src, count, step, second);
        case 3:
            return GatherStrided<3>(dst, src, count, step, second);
        case 4:
            return GatherStrided<4>(dst, src, count, step, second);
        default:
            for (size_t p = 0; p < count; ++p) {
                const ptrdiff_t at = second == 0 ? static_cast<ptrdiff_t>(p) * step
                                                 : static_cast<ptrdiff_t>(p / 2) * step +
                                                       static_cast<ptrdiff_t>(p % 2) * second;
                std::memcpy(dst + p * bands, src + at * bands, static_cast<size_t>(bands));
            }
    }
}

// The source of pixel k of a stride that starts at source column s (see GatherStrided).
int32_t StrideSource(int32_t s, size_t k, int32_t step, int32_t second) {
    if (second == 0) return s + static_cast<int32_t>(k) * step;
    return s + static_cast<int32_t>(k / 2) * step + static_cast<int32_t>(k % 2) * second;
}
}  // namespace

int32_t OnePassSlots(const SplitPlan& plan, const OnePassRaster& raster, int32_t level) {
    if (raster.overview < 0) return SlotsOf(plan, level);
    // A tile row takes about this many of the overview's rows, from anywhere in a strip: a
    // strip holds rows of as many tile rows as it takes to cover it, and one more.
    const double rows = plan.tileSize * plan.levels[level].factor * raster.size.height /
                        static_cast<double>(plan.height);
    return 1 + static_cast<int32_t>(std::ceil(plan.tileSize / std::max(1.0, std::floor(rows))));
}

int32_t RasterWidth(const SplitPlan& plan, const OnePassRaster& raster) {
    return raster.overview < 0 ? plan.width : raster.size.width;
}

int32_t RasterHeight(const SplitPlan& plan, const OnePassRaster& raster) {
    return raster.overview < 0 ? plan.height : raster.size.height;
}

void OnePassPicks(const SplitPlan& plan, const OnePassRaster& raster, const TileWindow& w,
                  std::vector<int32_t>* rows, std::vector<int32_t>* columns) {
    const int32_t bw = std::min(w.bufferWidth, w.outWidth);
    const int32_t bh = std::min(w.bufferHeight, w.outHeight);
    rows->clear();
    columns->clear();
    if (bw <= 0 || bh <= 0 || w.width <= 0 || w.height <= 0) return;
    if (raster.overview < 0) {
        *rows = NearestPickRows(w.y, w.height, bh, plan.height);
        *columns = NearestPickColumns(w.x, w.width, bw, plan.width);
        return;
    }
    NearestPickInOverview(raster.size, plan.width, plan.height, w.x, w.y, w.width, w.height, bw, bh,
                          rows, columns);
}

bool ReadOnePassRaster(GDALDataset* ds, const OnePassRaster& raster, int32_t bands, int32_t x,
                       int32_t y, int32_t w, int32_t h, uint8_t* buffer, int64_t lineSpace,
                       GDALRasterIOExtraArg* extra) {
    if (ds == nullptr) return false;
    if (raster.overview < 0)
        return ds->RasterIO(GF_Read, x, y, w, h, buffer, w, h, GDT_Byte, bands, nullptr, bands,
                            lineSpace, 1, extra) == CE_None;
    std::vector<GDALRasterBand*> overviews;
    for (int32_t b = 1; b <= bands; ++b) {
        GDALRasterBand* band = ds->GetRasterBand(b);
        GDALRasterBand* o = band ? band->GetOverview(raster.overview) : nullptr;
        if (o == nullptr) return false;
        overviews.push_back(o);
    }
    // GDAL's JPEG driver decodes all components at once for its dataset's reads.
    GDALDataset* owner = overviews[0]->GetDataset();
    bool whole = owner != nullptr && owner != ds && owner->GetRasterCount() == bands;
    for (int32_t b = 1; whole && b <= bands; ++b)
        whole = owner->GetRasterBand(b) == overviews[b - 1];
    if (whole)
        return owner->RasterIO(GF_Read, x, y, w, h, buffer, w, h, GDT_Byte, bands, nullptr, bands,
                               lineSpace, 1, extra) == CE_None;
    for (int32_t b = 0; b < bands; ++b)
        if (overviews[b]->RasterIO(GF_Read, x, y, w, h, buffer + b, w, h, GDT_Byte, bands,
                                   lineSpace, extra) != CE_None)
            return false;
    return true;
}

OnePassLimits& OnePassLimitsInUse() {
    static OnePassLimits limits;
    return limits;
}

OnePassLayout ComputeOnePassLayout(const SplitPlan& plan, int32_t bands, int32_t firstLevel,
                                   const OnePassRaster& raster) {
    const OnePassLimits& limits = OnePassLimitsInUse();
    const int64_t t = plan.tileSize;
    if (raster.overview >= 0) {
        OnePassLayout layout;
        layout.bandWidth = RasterWidth(plan, raster);
        layout.firstWholeLevel = plan.LevelCount();
        // A strip of a reduced width is read at once where it is not much more than a chunk:
        // its blocks then need not wait in GDAL's cache for the strip's next chunk.
        int64_t chunk = std::max<int64_t>(t, limits.chunkBytes / (t * bands) / t * t);
        if (int64_t{layout.bandWidth} * t * bands <= 2 * limits.chunkBytes)
            chunk = layout.bandWidth;
        layout.chunkWidth = static_cast<int32_t>(std::min<int64_t>(chunk, layout.bandWidth));
        return layout;
    }
    const int32_t first = std::max(firstLevel, 0);
    // Levels [first, banded) go in bands: their tile spans' common multiple, and the widest
    // band whose held rows stay within the budget.
    auto unitOf = [&](int32_t banded) {
        int64_t unit = t;
        for (int32_t L = first; L < banded && unit <= plan.width; ++L) {
            const int64_t span = TileSpan(plan, L);
            unit = unit / std::gcd(unit, span) * span;
        }
        return unit;
    };
    auto widestOf = [&](int32_t banded) {
        double bytesPerColumn = 0;
        for (int32_t L = std::max(first, 1); L < banded; ++L)
            bytesPerColumn += double(t) * bands * SlotsOf(plan, L) / plan.levels[L].factor;
        return bytesPerColumn > 0 ? static_cast<int64_t>(limits.levelRowsBudget / bytesPerColumn)
                                  : int64_t{plan.width};
    };
    int32_t banded = plan.LevelCount();
    int64_t wholeBytes = 0;
    while (banded > std::max(first, 1) && plan.width > widestOf(banded) &&
           unitOf(banded) > widestOf(banded)) {
        const PyramidLevel& level = plan.levels[banded - 1];
        const int64_t bytes = int64_t{level.rows} * level.columns * t * t * bands;
        if (wholeBytes + bytes > limits.wholeLevelsBudget) break;
        wholeBytes += bytes;
        --banded;
    }
    const int64_t unit = unitOf(banded), widest = widestOf(banded);
    int64_t band = plan.width;
    if (plan.width > widest && unit < plan.width) band = unit * std::max<int64_t>(1, widest / unit);
    OnePassLayout layout;
    layout.bandWidth = static_cast<int32_t>(std::min<int64_t>(band, plan.width));
    // In a single band every level is simply banded.
    layout.firstWholeLevel = layout.bandWidth < plan.width ? banded : plan.LevelCount();
    const int64_t chunk = std::max<int64_t>(t, limits.chunkBytes / (t * bands) / t * t);
    layout.chunkWidth = static_cast<int32_t>(std::min<int64_t>(chunk, layout.bandWidth));
    return layout;
}

// The rows held for one level: its tile rows within the current band (one or two at a
// time), or, for a level held whole, all its tile rows across the image.
struct COnePassMaker::LevelBand {
    int32_t level = 0;
    int32_t firstColumn = 0;  // tile columns [firstColumn, endColumn) lie in the band
    int32_t endColumn = 0;
    int32_t slotWidth = 0;  // pixels per held row: (endColumn - firstColumn) x tileSize
    std::vector<std::vector<uint8_t>> slots;  // tile rows held, tileSize rows each
    std::vector<int32_t> slotRow;             // tile row held by each slot; -1 free
    std::vector<std::vector<int32_t>> rowPicks;
    // Every gathered column of the band: its place in a held row and its source column,
    // ascending by source column.
    std::vector<int32_t> destination, source;
    // Gathered columns [first, first + count) of destination and source in one run: their
    // destinations consecutive, their sources as GatherStrided takes them.
    struct Stride {
        size_t first, count;
        int32_t step, second;
    };
    std::vector<Stride> strides;
    int64_t nextRow = 0;  // next output row of the level to gather (tile row x size + row)

    struct Gather {
        int32_t slot, row, sourceRow;
    };
    std::vector<Gather> gathers;    // of the current strip
    std::vector<int32_t> complete;  // tile rows complete after the current strip
};

COnePassMaker::COnePassMaker(const SplitPlan& plan, int32_t bands, bool deleteBlackBG,
                             const std::vector<TileId>& tiles, const std::string& folder,
                             GDALDatasetUniquePtr fullReader, GDALDatasetUniquePtr tileReader,
                             const OnePassRaster& raster)
    : plan_(plan),
      raster_(raster),
      rasterWidth_(RasterWidth(plan, raster)),
      rasterHeight_(RasterHeight(plan, raster)),
      bands_(bands),
      deleteBlackBG_(deleteBlackBG),
      firstLevel_(tiles.empty() ? plan.LevelCount() : tiles.front().level),
      firstSeq_(tiles.empty() ? plan.tileTotal
                              : plan.SequenceNumber(tiles.front().level, tiles.front().row,
                                                    tiles.front().column)),
      count_(static_cast<int64_t>(tiles.size())),
      fullReader_(std::move(fullReader)),
      tileReader_(std::move(tileReader)) {
    layout_ = ComputeOnePassLayout(plan_, bands_, firstLevel_, raster_);
    std::vector<int64_t> starts;
    for (int32_t L = 0; L < plan_.LevelCount(); ++L) starts.push_back(plan_.TilesBefore(L));
    pending_ = std::make_unique<CPendingTiles>(firstSeq_, count_, std::move(starts), folder,
                                               OnePassLimitsInUse().pendingBudget);
    jobCache_ = ReadCacheBytes(fullReader_.get(), layout_, raster_, rasterWidth_, plan_.tileSize,
                               bands_);
    previousCache_ = GDALGetCacheMax64();
    if (previousCache_ != jobCache_) GDALSetCacheMax64(jobCache_);
    const int workers = HardwareThreads();
    queueLimit_ = static_cast<size_t>(workers) * kBatch * 2;
    try {
        for (int w = 0; w < workers; ++w) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++runningEncoders_;
            }
            encoders_.emplace_back([this] { EncoderMain(); });
        }
        producer_ = std::thread([this] { ProducerMain(); });
        started_ = true;
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        runningEncoders_ = static_cast<int>(encoders_.size());
        started_ = false;
    }
    if (!started_) Fail("the threads of the export could not be started");
}

int64_t COnePassMaker::ReadCacheBytes(GDALDataset* fullReader, const OnePassLayout& layout,
                                      const OnePassRaster& raster, int32_t rasterWidth,
                                      int32_t tileSize, int32_t bands) {
    // GDAL's JPEG driver decodes its file from the top again for any row no longer cached,
    // and a block wider than a chunk (a strip of a compressed GeoTIFF) is decoded again for
    // every chunk once evicted: the rows of a strip, read chunk by chunk, must stay in the
    // cache.
    GDALDriver* driver = fullReader ? fullReader->GetDriver() : nullptr;
    int blockWidth = 0, blockHeight = 0, sampleBytes = 1;
    if (fullReader && fullReader->GetRasterCount() > 0) {
        GDALRasterBand* band = fullReader->GetRasterBand(1);
        sampleBytes = GDALGetDataTypeSizeBytes(band->GetRasterDataType());
        if (raster.overview >= 0) band = band->GetOverview(raster.overview);
        if (band != nullptr) band->GetBlockSize(&blockWidth, &blockHeight);
    }
    if (layout.chunkWidth < rasterWidth &&
        ((driver != nullptr && EQUAL(driver->GetDescription(), "JPEG")) ||
         blockWidth > layout.chunkWidth))
        return std::min(kSequentialCacheLimit,
                        kJobCacheBytes + int64_t{layout.bandWidth} * tileSize * bands *
                                             std::max(1, sampleBytes));
    return kJobCacheBytes;
}

COnePassMaker::~COnePassMaker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        giveUp_.store(1);
    }
    changed_.notify_all();
    pending_->Cancel();
    if (producer_.joinable()) producer_.join();
    for (std::thread& t : encoders_)
        if (t.joinable()) t.join();
    pending_.reset();  // its temporary files go
    if (previousCache_ != jobCache_ && GDALGetCacheMax64() == jobCache_)
        GDALSetCacheMax64(previousCache_);
}

void COnePassMaker::Fail(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = reason;
        cancelled_ = true;
        giveUp_.store(1);
    }
    changed_.notify_all();
    pending_->Cancel();
}

MadeTile& COnePassMaker::Take() {
    current_ = MadeTile();
    if (!pending_->Take(firstSeq_ + taken_, &current_, stop_)) {
        const bool stopped = current_.stopped;
        current_ = MadeTile();
        current_.stopped = stopped;
        std::lock_guard<std::mutex> lock(mutex_);
        current_.error = failure_.empty() ? "the one-pass route did not make this tile" : failure_;
    }
    return current_;
}

void COnePassMaker::Done() {
    ++taken_;
    current_ = MadeTile();
}

std::vector<uint8_t> COnePassMaker::Buffer() {
    const size_t size = static_cast<size_t>(plan_.tileSize) * plan_.tileSize * bands_;
    std::vector<uint8_t> b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pool_.empty()) {
            b = std::move(pool_.back());
            pool_.pop_back();
        }
    }
    // Left as it was: whoever fills it writes every byte the tile needs.
    b.resize(size);
    return b;
}

void COnePassMaker::Recycle(std::vector<uint8_t> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pool_.size() < queueLimit_ + encoders_.size() * kBatch + 2)
        pool_.push_back(std::move(buffer));
}

bool COnePassMaker::Emit(Job job) {
    // Waiting before the tile is announced: the job may be waiting for this very tile.
    if (!pending_->WaitForRoom()) return false;
    pending_->Announce(job.seq);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || queue_.size() < queueLimit_; });
    if (cancelled_) return false;
    queue_.push_back(std::move(job));
    // Encoders sleep only on an empty queue, and take what has gathered when they wake: one
    // wake-up serves several tiles.
    const bool wake = queue_.size() == 1;
    lock.unlock();
    if (wake) changed_.notify_all();
    return true;
}

bool COnePassMaker::PopJobs(std::vector<Job>* jobs) {
    jobs->clear();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || producerDone_ || !queue_.empty(); });
    if (cancelled_ || queue_.empty()) return false;
    // A share of what waits, so that the other encoders find work too.
    const size_t share = std::max<size_t>(1, std::min(kBatch, queue_.size() / encoders_.size()));
    for (size_t k = 0; k < share; ++k) {
        jobs->push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    const bool wasFull = queue_.size() + share >= queueLimit_;
    lock.unlock();
    // Only a producer waiting for room needs to hear of it.
    if (wasFull) changed_.notify_all();
    return true;
}

void COnePassMaker::EncoderMain() {
    const int32_t t = plan_.tileSize;
    std::vector<Job> jobs;
    try {
        while (PopJobs(&jobs)) {
            for (Job& job : jobs) {
                MadeTile made;
                made.readComplete = job.readComplete;
                if (!job.finished) ApplyBackgroundRules(job.pixels, bands_, deleteBlackBG_);
                std::string why;
                made.ok = EncodeTileDirect(job.pixels.data(), bands_, t, &made.jpeg, &why);
                if (!made.ok) {
                    // GDAL's own encoder gives the same bytes, should libjpeg fail here alone.
                    std::string gdalWhy;
                    made.ok =
                        EncodeTileInMemory(job.pixels.data(), bands_, t, &made.jpeg, &gdalWhy);
                    if (!made.ok) made.error = gdalWhy.empty() ? why : gdalWhy;
                }
                Recycle(std::move(job.pixels));
                pending_->Put(job.seq, std::move(made));
            }
        }
    } catch (const std::bad_alloc&) {
        Fail("not enough memory for the export");
    }
    // The last encoder to end knows that every tile the producer handed out has been put.
    bool last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = --runningEncoders_ == 0;
    }
    if (last) pending_->NoMoreTiles();
}

bool COnePassMaker::TouchesFailedRead(const TileWindow& w) const {
    if (failedReads_.empty()) return false;
    Rect t{w.x, w.y, w.x + w.width, w.y + w.height};
    if (raster_.overview >= 0) {  // failed reads are in the overview's pixels
        std::vector<int32_t> rows, cols;
        OnePassPicks(plan_, raster_, w, &rows, &cols);
        if (rows.empty() || cols.empty()) return false;
        t = {cols.front(), rows.front(), cols.back() + 1, rows.back() + 1};
    }
    for (const Rect& r : failedReads_)
        if (t.x0 < r.x1 && t.x1 > r.x0 && t.y0 < r.y1 && t.y1 > r.y0) return true;
    return false;
}

// The tile as the per-tile route reads it: one RasterIO of its window.
COnePassMaker::Job COnePassMaker::ReadOnItsOwn(int64_t seq, int32_t level, int32_t row,
                                               int32_t column) {
    const TileWindow w = ComputeTileWindow(plan_, level, row, column);
    GDALDataset* ds = level == 0 ? fullReader_.get() : tileReader_.get();
    Job job;
    job.seq = seq;
    std::vector<uint8_t> tile = ReadTileFrom(ds, bands_, w, &job.readComplete, &giveUp_);
    job.pixels = FinishTile(std::move(tile), w, bands_, plan_.tileSize, deleteBlackBG_);
    job.finished = true;
    return job;
}

void COnePassMaker::ProducerMain() {
    try {
        std::vector<LevelBand> wholeLevels;
        for (int32_t L = std::max({firstLevel_, layout_.firstWholeLevel, 1});
             L < plan_.LevelCount(); ++L)
            wholeLevels.push_back(MakeLevelBand(L, 0, rasterWidth_, plan_.levels[L].rows));
        for (int32_t x0 = 0; x0 < rasterWidth_; x0 += layout_.bandWidth) {
            RunBand(x0, std::min(rasterWidth_, x0 + layout_.bandWidth), wholeLevels);
            std::lock_guard<std::mutex> lock(mutex_);
            if (cancelled_) break;
        }
    } catch (const std::bad_alloc&) {
        Fail("not enough memory for the export");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        producerDone_ = true;
    }
    changed_.notify_all();
}

// The level's tiles whose windows start in source columns [x0, x1), held in `slots` tile rows.
COnePassMaker::LevelBand COnePassMaker::MakeLevelBand(int32_t level, int32_t x0, int32_t x1,
                                                      int32_t slots) const {
    const int32_t t = plan_.tileSize;
    const PyramidLevel& pl = plan_.levels[level];
    const int64_t span = TileSpan(plan_, level);
    LevelBand lb;
    lb.level = level;
    lb.firstColumn = static_cast<int32_t>(x0 / span);
    lb.endColumn = x1 == rasterWidth_ ? pl.columns : static_cast<int32_t>(x1 / span);
    lb.endColumn = std::min(lb.endColumn, pl.columns);
    if (lb.firstColumn >= lb.endColumn) return lb;
    lb.slotWidth = (lb.endColumn - lb.firstColumn) * t;
    lb.slots.resize(slots);
    lb.slotRow.assign(slots, -1);
    lb.rowPicks.resize(slots);
    std::vector<int32_t> rows, cols;
    for (int32_t j = lb.firstColumn; j < lb.endColumn; ++j) {
        const TileWindow w = ComputeTileWindow(plan_, level, 0, j);
        const int32_t bw = std::min(w.bufferWidth, w.outWidth);
        if (bw <= 0 || w.width <= 0) continue;
        if (raster_.overview < 0) {
            cols = NearestPickColumns(w.x, w.width, bw, plan_.width);
        } else {
            // The same for every tile row (the route checked it): the first row's.
            OnePassPicks(plan_, raster_, w, &rows, &cols);
            if (static_cast<int32_t>(cols.size()) != bw) continue;
        }
        for (int32_t k = 0; k < bw; ++k) {
            lb.destination.push_back((j - lb.firstColumn) * t + k);
            lb.source.push_back(cols[k]);
        }
    }
    // Runs of consecutive destinations whose sources advance by a whole step, or by pairs.
    const size_t n = lb.destination.size();
    auto runLength = [&](size_t p, int32_t step, int32_t second) {
        size_t k = 1;
        while (p + k < n &&
               lb.destination[p + k] == lb.destination[p] + static_cast<int32_t>(k) &&
               lb.source[p + k] == StrideSource(lb.source[p], k, step, second))
            ++k;
        return k;
    };
    for (size_t p = 0; p < n;) {
        LevelBand::Stride run{p, 1, 1, 0};
        if (p + 1 < n) {
            run.step = lb.source[p + 1] - lb.source[p];
            run.count = runLength(p, run.step, 0);
        }
        if (p + 2 < n) {
            const int32_t step = lb.source[p + 2] - lb.source[p];
            const int32_t second = lb.source[p + 1] - lb.source[p];
            const size_t count = second != 0 ? runLength(p, step, second) : 0;
            if (count > run.count) run = {p, count, step, second};
        }
        lb.strides.push_back(run);
        p += run.count;
    }
    // Short runs (a step that is not a whole number nor one and a half) go pixel by pixel.
    if (lb.strides.size() * 8 > n) lb.strides.clear();
    return lb;
}

// The raster rows that tile row `row` of the level takes.
std::vector<int32_t> COnePassMaker::RowPicks(int32_t level, int32_t row,
                                             int32_t firstColumn) const {
    const TileWindow w = ComputeTileWindow(plan_, level, row, firstColumn);
    if (raster_.overview < 0) {
        const int32_t bh = std::min(w.bufferHeight, w.outHeight);
        return NearestPickRows(w.y, w.height, std::max(bh, 0), plan_.height);
    }
    // The same for every tile column (the route checked it).
    std::vector<int32_t> rows, cols;
    OnePassPicks(plan_, raster_, w, &rows, &cols);
    return rows;
}

// Which rows of which tile rows the strip of source rows [s0, s1) gives the level, and which
// tile rows are complete once it has been gathered.
void COnePassMaker::PlanStrip(LevelBand& lb, int32_t s0, int32_t s1) const {
    const int32_t t = plan_.tileSize;
    lb.gathers.clear();
    lb.complete.clear();
    const PyramidLevel& pl = plan_.levels[lb.level];
    const int32_t slots = static_cast<int32_t>(lb.slots.size());
    for (;;) {
        const int32_t i = static_cast<int32_t>(lb.nextRow / t);
        const int32_t r = static_cast<int32_t>(lb.nextRow % t);
        if (i >= pl.rows) break;
        const int32_t slot = i % slots;
        if (lb.slotRow[slot] != i) {
            // The slot still holds a tile row that completes in this strip.
            if (lb.slotRow[slot] >= 0) break;
            lb.slotRow[slot] = i;
            lb.rowPicks[slot] = RowPicks(lb.level, i, lb.firstColumn);
            PrepareSlot(lb, slot);
        }
        if (r >= static_cast<int32_t>(lb.rowPicks[slot].size())) {  // no more source rows
            lb.complete.push_back(i);
            lb.nextRow = static_cast<int64_t>(i + 1) * t;
            continue;
        }
        const int32_t src = lb.rowPicks[slot][r];
        if (src >= s1) break;
        lb.gathers.push_back({slot, r, src - s0});
        ++lb.nextRow;
        if (r + 1 >= static_cast<int32_t>(lb.rowPicks[slot].size())) {
            lb.complete.push_back(i);
            lb.nextRow = static_cast<int64_t>(i + 1) * t;
        }
    }
}

// A slot's rows are gathered anew for every tile row it holds. Columns no gather writes stay
// white from the slot's first use; rows past the tile row's picked rows are made white again.
void COnePassMaker::PrepareSlot(LevelBand& lb, int32_t slot) const {
    const int32_t t = plan_.tileSize;
    const size_t rowBytes = static_cast<size_t>(lb.slotWidth) * bands_;
    std::vector<uint8_t>& held = lb.slots[slot];
    if (held.size() != rowBytes * t) {
        held.assign(rowBytes * t, 255);
        return;
    }
    const size_t picked = std::min<size_t>(t, lb.rowPicks[slot].size());
    if (picked < static_cast<size_t>(t))
        std::memset(held.data() + picked * rowBytes, 255, (t - picked) * rowBytes);
}

// The level-0 tiles of tile row `row` that lie in the chunk of columns [c0, c0 + cw): copies.
bool COnePassMaker::EmitLevelZero(int32_t row, int32_t c0, int32_t cw, bool read,
                                  const std::vector<uint8_t>& chunk) {
    const int32_t t = plan_.tileSize;
    const int32_t b = bands_;
    const PyramidLevel& l0 = plan_.levels[0];
    for (int32_t j = c0 / t; j < l0.columns && j * t < c0 + cw; ++j) {
        const int64_t seq = plan_.SequenceNumber(0, row, j);
        if (seq < firstSeq_) continue;
        if (!read) {
            if (!Emit(ReadOnItsOwn(seq, 0, row, j))) return false;
            continue;
        }
        const TileWindow w = ComputeTileWindow(plan_, 0, row, j);
        Job job;
        job.seq = seq;
        job.pixels = Buffer();
        const size_t rowBytes = static_cast<size_t>(w.outWidth) * b;
        const size_t tileRowBytes = static_cast<size_t>(t) * b;
        for (int32_t r = 0; r < w.outHeight; ++r) {
            uint8_t* to = job.pixels.data() + static_cast<size_t>(r) * tileRowBytes;
            std::memcpy(to, chunk.data() + (static_cast<size_t>(r) * cw + (w.x - c0)) * b,
                        rowBytes);
            // Beyond the image's right edge the tile is white.
            if (rowBytes < tileRowBytes) std::memset(to + rowBytes, 255, tileRowBytes - rowBytes);
        }
        if (w.outHeight < t)
            std::memset(job.pixels.data() + static_cast<size_t>(w.outHeight) * tileRowBytes, 255,
                        static_cast<size_t>(t - w.outHeight) * tileRowBytes);
        if (!Emit(std::move(job))) return false;
    }
    return true;
}

// The tiles of the level's tile rows that the last strip completed.
bool COnePassMaker::EmitCompleteRows(LevelBand& lb) {
    const int32_t t = plan_.tileSize;
    const int32_t b = bands_;
    for (const int32_t i : lb.complete) {
        const int32_t slot = i % static_cast<int32_t>(lb.slots.size());
        for (int32_t j = lb.firstColumn; j < lb.endColumn; ++j) {
            const int64_t seq = plan_.SequenceNumber(lb.level, i, j);
            if (seq < firstSeq_) continue;
            const TileWindow w = ComputeTileWindow(plan_, lb.level, i, j);
            const bool readsPixels = std::min(w.bufferWidth, w.outWidth) > 0 &&
                                     std::min(w.bufferHeight, w.outHeight) > 0;
            if (readsPixels && TouchesFailedRead(w)) {
                if (!Emit(ReadOnItsOwn(seq, lb.level, i, j))) return false;
                continue;
            }
            Job job;
            job.seq = seq;
            job.pixels = Buffer();
            const size_t rowBytes = static_cast<size_t>(t) * b;
            const size_t slotRowBytes = static_cast<size_t>(lb.slotWidth) * b;
            const uint8_t* from =
                lb.slots[slot].data() + static_cast<size_t>(j - lb.firstColumn) * t * b;
            for (int32_t r = 0; r < t; ++r)
                std::memcpy(job.pixels.data() + r * rowBytes, from + r * slotRowBytes, rowBytes);
            if (!Emit(std::move(job))) return false;
        }
        lb.slotRow[slot] = -1;
    }
    return true;
}

void COnePassMaker::RunBand(int32_t x0, int32_t x1, std::vector<LevelBand>& wholeLevels) {
    const int32_t t = plan_.tileSize;
    const int32_t b = bands_;
    const int32_t H = rasterHeight_;
    // The reduced levels still to be made, with the columns of this band.
    std::vector<LevelBand> levels;
    for (int32_t L = std::max(firstLevel_, 1);
         L < layout_.firstWholeLevel && L < plan_.LevelCount(); ++L) {
        LevelBand lb = MakeLevelBand(L, x0, x1, OnePassSlots(plan_, raster_, L));
        if (lb.firstColumn < lb.endColumn) levels.push_back(std::move(lb));
    }
    // The levels held whole take their rows from every band; their tiles are complete after
    // the last one.
    const size_t banded = levels.size();
    for (LevelBand& lb : wholeLevels) {
        lb.nextRow = 0;
        levels.push_back(std::move(lb));
    }
    struct GiveBack {
        std::vector<LevelBand>& from;
        std::vector<LevelBand>& to;
        size_t banded;
        ~GiveBack() {
            for (size_t k = 0; k < to.size(); ++k) to[k] = std::move(from[banded + k]);
        }
    } giveBack{levels, wholeLevels, banded};
    const bool lastBand = x1 == rasterWidth_;
    const int32_t chunkWidth = layout_.chunkWidth;
    // A few bytes more: a gather moves three bands as four bytes (GatherStrided).
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(chunkWidth, x1 - x0)) * t * b + 4);
    const int32_t strips = (H + t - 1) / t;
    // One pass more than there are strips: tile rows without any source row (an output
    // height of 0) may still be waiting for their slot at the end.
    for (int32_t k = 0; k <= strips; ++k) {
        const int32_t s0 = std::min(k * t, H), s1 = k < strips ? std::min(s0 + t, H) : INT32_MAX;
        for (LevelBand& lb : levels) {
            PlanStrip(lb, s0, s1);
            // Rows are picked in order: one before the strip would be a row missed.
            for (const LevelBand::Gather& g : lb.gathers)
                if (g.sourceRow < 0) {
                    Fail("the one-pass route missed a row of level " + std::to_string(lb.level));
                    return;
                }
        }
        for (int32_t c0 = x0; k < strips && c0 < x1; c0 += chunkWidth) {
            // A wide band has many chunks to a strip, and the reduced levels alone emit
            // nothing while they are gathered.
            if (giveUp_.load() != 0) return;
            const int32_t c1 = std::min(x1, c0 + chunkWidth);
            const int32_t cw = c1 - c0, ch = s1 - s0;
            bool read;
            {
                CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
                GDALRasterIOExtraArg extra = StoppableRead(&giveUp_);
                read = ReadOnePassRaster(fullReader_.get(), raster_, b, c0, s0, cw, ch,
                                         chunk.data(), static_cast<int64_t>(cw) * b, &extra);
            }
            if (giveUp_.load() != 0) return;
            if (!read) failedReads_.push_back({c0, s0, c1, s1});
            if (firstLevel_ == 0 && !EmitLevelZero(k, c0, cw, read, chunk)) return;
            // Reduced levels: the picked rows and columns that lie in the chunk.
            for (LevelBand& lb : levels) {
                if (lb.gathers.empty()) continue;
                const size_t from = static_cast<size_t>(
                    std::lower_bound(lb.source.begin(), lb.source.end(), c0) - lb.source.begin());
                const size_t to = static_cast<size_t>(
                    std::lower_bound(lb.source.begin(), lb.source.end(), c1) - lb.source.begin());
                if (from >= to) continue;
                const size_t slotRowBytes = static_cast<size_t>(lb.slotWidth) * b;
                if (lb.strides.empty()) {
                    for (const LevelBand::Gather& g : lb.gathers)
                        GatherRow(b, lb.slots[g.slot].data() + g.row * slotRowBytes,
                                  chunk.data() + static_cast<size_t>(g.sourceRow) * cw * b,
                                  lb.destination.data() + from, lb.source.data() + from, to - from,
                                  c0);
                    continue;
                }
                auto run = std::upper_bound(
                    lb.strides.begin(), lb.strides.end(), from,
                    [](size_t p, const LevelBand::Stride& r) { return p < r.first + r.count; });
                for (; run != lb.strides.end() && run->first < to; ++run) {
                    size_t a = std::max(from, run->first);
                    const size_t e = std::min(to, run->first + run->count);
                    // A run of pairs cut by the chunk in the middle of a pair.
                    const size_t single = run->second != 0 && (a - run->first) % 2 != 0 ? 1 : 0;
                    auto gather = [&](size_t first, size_t end, int32_t second) {
                        const size_t dstOffset = static_cast<size_t>(lb.destination[first]) * b;
                        const size_t srcOffset = static_cast<size_t>(lb.source[first] - c0) * b;
                        for (const LevelBand::Gather& g : lb.gathers)
                            GatherStrided(
                                b, lb.slots[g.slot].data() + g.row * slotRowBytes + dstOffset,
                                chunk.data() + static_cast<size_t>(g.sourceRow) * cw * b +
                                    srcOffset,
                                end - first, run->step, second);
                    };
                    if (single != 0 && a < e) gather(a, a + 1, 0), ++a;
                    if (a < e) gather(a, e, run->second);
                }
            }
        }
        for (size_t k = 0; k < levels.size(); ++k)
            if ((k < banded || lastBand) && !EmitCompleteRows(levels[k])) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) return;
    }
}
