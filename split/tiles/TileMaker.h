#pragma once
// The parallel route of the split export: tiles are read, prepared and encoded as JPEG in
// memory by workers on every core, a bounded number of tiles ahead of the job. The workers
// read one at a time through the job's own handle on the image's file, so the map view's
// dataset stays free, and encode in parallel. The job
// takes the tiles one after another in production order and stores them exactly as the
// single-threaded route does.

#include <gdal_priv.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileObject.h"
#include "platform/OrderedPipeline.h"
#include "split/package/SplitPlan.h"

class CLargeImage;

struct TileId {
    int32_t level = 0;
    int32_t row = 0;
    int32_t column = 0;
};

// One encoded tile.
struct MadeTile {
    bool ok = false;
    std::vector<uint8_t> jpeg;  // the JPEG file's bytes
    std::string error;          // why no JPEG was made
    bool readComplete = true;   // false: part of the source could not be read (left white)
    bool stopped = false;       // not made: the job was stopped while it waited for the tile
};

// Tiles made ahead of the job, taken one after another in production order.
class ITileSource {
public:
    virtual ~ITileSource() = default;
    // The next tile in the order given; valid until Done.
    virtual MadeTile& Take() = 0;
    virtual void Done() = 0;
    // Tiles made so far, taken or not; -1 when only the taken ones are known.
    virtual int64_t TilesMade() const { return -1; }
    // A flag that ends a wait in Take (the tile then says `stopped`) once it turns non-zero,
    // for sources whose tiles can be long in coming.
    virtual void StopWaitingOn(const std::atomic<int32_t>* stop) { (void)stop; }
};

class CTileMaker : public ITileSource {
public:
    // Starts making `tiles` of the image, prepared as PrepareTile does.
    // tempDir is where the temporary-file encoding goes should a tile fail to encode in
    // memory.
    // directEncoder: libjpeg encodes the tiles itself (DirectJpeg.h), for parts of a job whose
    // check proved its bytes GDAL's; otherwise GDAL's JPEG driver does.
    CTileMaker(CLargeImage& image, const SplitPlan& plan, std::vector<TileId> tiles,
               std::string tempDir, bool directEncoder = false);
    ~CTileMaker() override;
    CTileMaker(const CTileMaker&) = delete;
    CTileMaker& operator=(const CTileMaker&) = delete;

    MadeTile& Take() override { return pipeline_->Take(); }
    void Done() override { pipeline_->Done(); }

    // GDAL's block cache while a job makes tiles: at least kJobCacheBytes, and enough for
    // the source blocks of two rows of tiles (GDAL's JPEG driver, among others, decodes the
    // file again from its top whenever a block of the row it still needs was evicted), up to
    // kJobCacheLimit. A GDAL_CACHEMAX the user set is never lowered; GDAL's own default is
    // lowered to that, so that the job's memory stays bounded however much memory the
    // machine has.
    static constexpr int64_t kJobCacheBytes = int64_t{24} << 20;
    static constexpr int64_t kJobCacheLimit = int64_t{128} << 20;
    // The cache for a source of `width` pixels of `pixelBytes` bytes (all bands) in blocks of
    // `blockHeight` rows, cut in tiles of tileSize; current: the cache in effect;
    // userSet: whether GDAL_CACHEMAX was given.
    static int64_t JobCacheBytes(int64_t width, int64_t pixelBytes, int32_t blockHeight,
                                 int32_t tileSize, int64_t current, bool userSet);
    // Tiles made ahead of the job per worker.
    static constexpr int kTilesAheadPerWorker = 4;
    // Largest row band of level 0.
    static constexpr int64_t kRowBandBytes = int64_t{8} << 20;

private:
    // Full-resolution source rows held for level 0: its tiles are plain copies of the source,
    // so one read serves a whole row of tiles (or a run of them on very wide images).
    struct RowBand {
        int32_t row = -1;    // tile row
        int32_t chunk = -1;  // run of tile columns
        int32_t x0 = 0, width = 0, height = 0;
        bool complete = true;         // false: the read failed somewhere in the band
        std::vector<uint8_t> pixels;  // width x height x bands, rows top-down
    };

    void Make(int worker, int64_t seq, MadeTile* out);
    std::vector<uint8_t> ReadTile(const TileId& id, bool* complete);
    std::vector<uint8_t> LevelZeroTile(const TileId& id, const TileWindow& w, bool* complete);
    bool Read(GDALDataset* ds, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bufW,
              int32_t bufH, uint8_t* buffer, int64_t lineSpace);

    CLargeImage& image_;
    const SplitPlan plan_;
    const std::vector<TileId> tiles_;
    const std::string tempDir_;
    const int32_t bandCount_;
    const bool directEncoder_;
    // The job's own handle on the image's file, read by one worker at a time so that every
    // source block is loaded once; null: the image's dataset, under its lock.
    GDALDatasetUniquePtr reader_;
    // A second handle for the full-resolution reads of level 0, which GDAL serves straight
    // from uncompressed files; null: reader_.
    GDALDatasetUniquePtr directReader_;
    GDALDataset* LevelZeroReader() const {
        return directReader_ ? directReader_.get() : reader_.get();
    }
    std::mutex readerMutex_;
    // The tiles are read strictly in their order, whichever worker gets to the reader first:
    // GDAL decodes some blocks (the bottom edge of a JPEG-compressed GeoTIFF's scaled
    // decodings) according to the read that first needs them, so another order could give
    // other bytes from one run to the next.
    std::mutex turnMutex_;
    std::condition_variable turnChanged_;
    int64_t readTurn_ = 0;  // the tile whose read is next
    RowBand bands_[2];
    int32_t chunkTiles_ = 1;  // tile columns per row band
    uint64_t bandUse_ = 0;
    int64_t previousCache_ = 0;
    int64_t jobCache_ = 0;
    std::unique_ptr<OrderedPipeline<MadeTile>> pipeline_;
};

// Tiles made in one order and taken in another. The levels read tile by tile from one
// overview read its blocks again level after level, and a coarser level's reads come long
// after GDAL's cache let go of the blocks its finer one decoded: made interleaved with the
// finer level's rows, a coarser tile finds its blocks still in the cache. Tiles made before
// their turn wait in memory up to a budget, beyond it in a temporary file in the package's
// folder whose name is removed as soon as it is open.
class CReorderedTiles : public ITileSource {
public:
    // inner makes its tiles in its own order; takeOrder[k] is the position, in the order the
    // job takes them, of the k-th tile inner makes (a permutation of 0 ... n - 1).
    // heldBytes: the tiles' bytes held in memory before the file takes them.
    CReorderedTiles(std::unique_ptr<ITileSource> inner, std::vector<int64_t> takeOrder,
                    std::string folder, int64_t heldBytes = kHeldBytes);
    ~CReorderedTiles() override;
    CReorderedTiles(const CReorderedTiles&) = delete;
    CReorderedTiles& operator=(const CReorderedTiles&) = delete;

    MadeTile& Take() override;
    void Done() override;
    void StopWaitingOn(const std::atomic<int32_t>* stop) override { inner_->StopWaitingOn(stop); }

    static constexpr int64_t kHeldBytes = int64_t{16} << 20;
    static std::string FileName(const std::string& folder);

private:
    struct Spot {
        int64_t offset = 0;
        uint32_t size = 0;
        bool readComplete = true;
    };
    void Hold(int64_t position, MadeTile tile);

    std::unique_ptr<ITileSource> inner_;
    const std::vector<int64_t> takeOrder_;
    const std::string folder_;
    const int64_t budget_;
    int64_t made_ = 0;  // tiles taken from inner_
    int64_t next_ = 0;  // position of the tile the job takes next
    bool innerInHand_ = false;  // the tile in hand is inner_'s own (its Done is owed)
    MadeTile inHand_;
    std::unordered_map<int64_t, MadeTile> held_;
    int64_t heldBytes_ = 0;
    std::unordered_map<int64_t, Spot> spots_;
    CFileObject file_;
    int64_t fileEnd_ = 0;
    bool fileFailed_ = false;
};

// The order to make a part's tiles in (as positions in `tiles`, which are in the package's
// order): each row of a coarser level right after the rows of the part's first level whose
// windows start above its window's end, so that the blocks it reads were decoded a moment
// before. Tiles of one level keep their order.
std::vector<int64_t> InterleavedReadOrder(const SplitPlan& plan, const std::vector<TileId>& tiles);
