#include "split/tiles/TileMaker.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <tuple>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/ParallelTeam.h"
#include "raster/LargeImage.h"
#include "split/tiles/DirectJpeg.h"
#include "split/package/SplitNames.h"
#include "split/tiles/JpegSource.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"

namespace {
// The temporary files of the single-threaded route are named after the tile's row and column
// only, so tiles that fall back to that route are encoded one at a time.
std::mutex g_temporaryRoute;

// EncodeTile through its temporary files, then the JPEG's bytes into memory.
bool EncodeThroughFiles(const uint8_t* tile, int32_t bands, int32_t size, const std::string& dir,
                        const TileId& id, MadeTile* out) {
    std::lock_guard<std::mutex> lock(g_temporaryRoute);
    const std::string jpeg = TileFilePath(dir, id.row, id.column, ".jpg");
    const std::string tiff = TileFilePath(dir, id.row, id.column, ".tif");
    std::string why;
    if (!EncodeTile(tile, jpeg, tiff, bands, size, &why)) {
        out->error = why;
        return false;
    }
    CFileObject file;
    bool read = file.Open(jpeg, CFileObject::modeRead | CFileObject::shareDenyNone);
    const int64_t length = read ? file.GetLength() : -1;
    read = read && length >= 0 && length <= UINT32_MAX;
    if (read) {
        out->jpeg.resize(static_cast<size_t>(length));
        read = file.Read(out->jpeg.data(), static_cast<uint32_t>(length)) == length;
    }
    file.Close();
    DeleteFilePath(jpeg);
    if (!read) out->error = "the JPEG file could not be read back";
    return read;
}
}  // namespace

CTileMaker::CTileMaker(CLargeImage& image, const SplitPlan& plan, std::vector<TileId> tiles,
                       std::string tempDir, bool directEncoder)
    : image_(image),
      plan_(plan),
      tiles_(std::move(tiles)),
      tempDir_(std::move(tempDir)),
      bandCount_(image.bandCount),
      directEncoder_(directEncoder) {
    const int workers = HardwareThreads();
    reader_ =
        OpenRasterAgain(image_.filePath, image_.width, image_.height, image_.bandCount, false);
    // A file decoded whole (a progressive JPEG) would hold all its coefficients in both
    // handles: the one reads every level.
    if (reader_ && !DecodedWhole(reader_.get(), image_.filePath))
        directReader_ =
            OpenRasterAgain(image_.filePath, image_.width, image_.height, image_.bandCount, true);
    const int64_t tileBytes = static_cast<int64_t>(plan_.tileSize) * plan_.tileSize * bandCount_;
    chunkTiles_ =
        static_cast<int32_t>(std::max<int64_t>(1, kRowBandBytes / std::max<int64_t>(1, tileBytes)));
    // The source blocks of the current row of tiles are read again by its next tiles; a
    // bounded cache keeps the job's memory small however large the image is.
    previousCache_ = GDALGetCacheMax64();
    int64_t pixelBytes = bandCount_;
    int32_t blockHeight = 1;
    {
        GDALDataset* ds = reader_ ? reader_.get() : nullptr;
        std::unique_lock<std::recursive_mutex> imageLock;
        if (ds == nullptr) {
            imageLock = image_.Lock();
            ds = image_.dataset.get();
        }
        if (ds != nullptr && ds->GetRasterCount() > 0) {
            GDALRasterBand* band = ds->GetRasterBand(1);
            int bx = 0, by = 0;
            band->GetBlockSize(&bx, &by);
            blockHeight = std::max(by, 1);
            pixelBytes = int64_t{bandCount_} *
                         std::max(GDALGetDataTypeSizeBytes(band->GetRasterDataType()), 1);
        }
    }
    jobCache_ = JobCacheBytes(image_.width, pixelBytes, blockHeight, plan_.tileSize,
                              previousCache_,
                              CPLGetConfigOption("GDAL_CACHEMAX", nullptr) != nullptr);
    if (jobCache_ != previousCache_) GDALSetCacheMax64(jobCache_);
    pipeline_ = std::make_unique<OrderedPipeline<MadeTile>>(
        workers, static_cast<int64_t>(tiles_.size()),
        static_cast<int64_t>(workers) * kTilesAheadPerWorker,
        [this](int worker, int64_t seq, MadeTile* out) { Make(worker, seq, out); });
}

CTileMaker::~CTileMaker() {
    pipeline_.reset();  // the workers end first, then the handles close
    if (jobCache_ != previousCache_ && GDALGetCacheMax64() == jobCache_)
        GDALSetCacheMax64(previousCache_);
}

int64_t CTileMaker::JobCacheBytes(int64_t width, int64_t pixelBytes, int32_t blockHeight,
                                  int32_t tileSize, int64_t current, bool userSet) {
    // Two rows of tiles, each touching at most one block row more than it covers: the
    // blocks of one row alone leave no room for the bands' other blocks and the last reads.
    const int64_t t = std::max(tileSize, 1), b = std::max(blockHeight, 1);
    const int64_t rows = 2 * std::max(t, b) + b;
    const int64_t row = std::max<int64_t>(width, 0) * std::max<int64_t>(pixelBytes, 1) * rows;
    const int64_t wanted = std::min(std::max(kJobCacheBytes, row), kJobCacheLimit);
    return userSet ? std::max(current, wanted) : wanted;
}

void CTileMaker::Make(int worker, int64_t seq, MadeTile* out) {
    (void)worker;
    const TileId& id = tiles_[static_cast<size_t>(seq)];
    {
        std::unique_lock<std::mutex> lock(turnMutex_);
        turnChanged_.wait(lock, [&] { return readTurn_ == seq; });
    }
    // The next tile's turn comes however this read ends.
    struct Turn {
        CTileMaker* maker;
        ~Turn() {
            {
                std::lock_guard<std::mutex> lock(maker->turnMutex_);
                ++maker->readTurn_;
            }
            maker->turnChanged_.notify_all();
        }
    };
    std::vector<uint8_t> tile;
    {
        Turn turn{this};
        tile = ReadTile(id, &out->readComplete);
    }
    // A read given up for a stop is no tile: the job ends before it would store it.
    if (!out->readComplete && image_.stopRequested.load() != 0) {
        out->stopped = true;
        return;
    }
    std::string why;
    // GDAL's own encoder gives the same bytes, should libjpeg fail here alone.
    out->ok = directEncoder_ &&
              EncodeTileDirect(tile.data(), bandCount_, plan_.tileSize, &out->jpeg, &why);
    if (!out->ok)
        out->ok = EncodeTileInMemory(tile.data(), bandCount_, plan_.tileSize, &out->jpeg, &why);
    if (!out->ok) {
        out->ok = EncodeThroughFiles(tile.data(), bandCount_, plan_.tileSize, tempDir_, id, out);
        if (!out->ok && out->error.empty()) out->error = why;
    }
}

// PrepareTile's pixels, read one worker at a time.
std::vector<uint8_t> CTileMaker::ReadTile(const TileId& id, bool* complete) {
    const TileWindow w = ComputeTileWindow(plan_, id.level, id.row, id.column);
    std::vector<uint8_t> tile;
    if (id.level == 0 && w.bufferWidth == w.width && w.bufferHeight == w.height) {
        tile = LevelZeroTile(id, w, complete);
    } else {
        // Without a handle of the job's own ReadTile takes the image's lock itself.
        std::unique_lock<std::mutex> lock(readerMutex_, std::defer_lock);
        if (reader_) lock.lock();
        tile = reader_ ? ReadTileFrom(reader_.get(), bandCount_, w, complete, &image_.stopRequested)
                       : ::ReadTile(image_, w, complete);
    }
    return FinishTile(std::move(tile), w, bandCount_, plan_.tileSize, image_.deleteBlackBG == 1);
}

bool CTileMaker::Read(GDALDataset* ds, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bufW,
                      int32_t bufH, uint8_t* buffer, int64_t lineSpace) {
    std::unique_lock<std::recursive_mutex> imageLock;
    if (ds == nullptr) {
        imageLock = image_.Lock();
        ds = image_.dataset.get();
        if (ds == nullptr) return false;
    }
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALRasterIOExtraArg extra = StoppableRead(&image_.stopRequested);
    return ds->RasterIO(GF_Read, x, y, w, h, buffer, bufW, bufH, GDT_Byte, bandCount_, nullptr,
                        bandCount_, lineSpace, 1, &extra) == CE_None;
}

std::vector<uint8_t> CTileMaker::LevelZeroTile(const TileId& id, const TileWindow& w,
                                               bool* complete) {
    const int32_t t = plan_.tileSize;
    const int32_t chunk = id.column / chunkTiles_;
    std::lock_guard<std::mutex> lock(readerMutex_);
    RowBand* band = nullptr;
    for (RowBand& b : bands_)
        if (b.row == id.row && b.chunk == chunk) band = &b;
    if (band == nullptr) {
        // The band read longest ago goes: the other may still serve a worker's next tile.
        band = &bands_[bandUse_++ % 2];
        band->row = id.row;
        band->chunk = chunk;
        band->x0 = chunk * chunkTiles_ * t;
        band->width = std::min(chunkTiles_ * t, plan_.width - band->x0);
        band->height = w.height;  // every tile of the row has the row's height
        band->pixels.assign(static_cast<size_t>(band->width) * band->height * bandCount_, 255);
        band->complete = true;
        if (band->width > 0 && band->height > 0)
            band->complete = Read(LevelZeroReader(), band->x0, w.y, band->width, band->height,
                                  band->width, band->height, band->pixels.data(),
                                  static_cast<int64_t>(band->width) * bandCount_);
    }
    if (!band->complete) {
        // GDAL gives up a read at the first damaged block, so one bad block would whiten the
        // rest of the band; read this tile alone, as the single-threaded route does, so that
        // only tiles that really touch the damage lose pixels.
        GDALDataset* ds = LevelZeroReader();
        return ds ? ReadTileFrom(ds, bandCount_, w, complete, &image_.stopRequested)
                  : ::ReadTile(image_, w, complete);
    }
    std::vector<uint8_t> tile(static_cast<size_t>(w.outWidth) * w.outHeight * bandCount_);
    const size_t rowBytes = static_cast<size_t>(w.outWidth) * bandCount_;
    for (int32_t r = 0; r < w.outHeight; ++r)
        std::memcpy(tile.data() + r * rowBytes,
                    band->pixels.data() +
                        (static_cast<size_t>(r) * band->width + (w.x - band->x0)) * bandCount_,
                    rowBytes);
    return tile;
}

CReorderedTiles::CReorderedTiles(std::unique_ptr<ITileSource> inner,
                                 std::vector<int64_t> takeOrder, std::string folder,
                                 int64_t heldBytes)
    : inner_(std::move(inner)),
      takeOrder_(std::move(takeOrder)),
      folder_(std::move(folder)),
      budget_(heldBytes) {}

CReorderedTiles::~CReorderedTiles() {
    inner_.reset();  // its workers end first
    file_.Close();
}

std::string CReorderedTiles::FileName(const std::string& folder) {
    return JoinPath(folder, "reordered_tiles.tmp");
}

MadeTile& CReorderedTiles::Take() {
    innerInHand_ = false;
    auto h = held_.find(next_);
    if (h != held_.end()) {
        inHand_ = std::move(h->second);
        heldBytes_ -= static_cast<int64_t>(inHand_.jpeg.size());
        held_.erase(h);
        return inHand_;
    }
    auto s = spots_.find(next_);
    if (s != spots_.end()) {
        const Spot spot = s->second;
        spots_.erase(s);
        inHand_ = MadeTile();
        inHand_.jpeg.resize(spot.size);
        inHand_.readComplete = spot.readComplete;
        inHand_.ok = file_.Seek(spot.offset, CFileObject::begin) == spot.offset &&
                     file_.Read(inHand_.jpeg.data(), spot.size) == spot.size;
        if (!inHand_.ok) {
            inHand_.jpeg.clear();
            inHand_.error = "a tile held in " + FileName(folder_) + " could not be read back";
        }
        return inHand_;
    }
    while (made_ < static_cast<int64_t>(takeOrder_.size())) {
        MadeTile& tile = inner_->Take();
        // A stopped tile ends the job: it goes to the job at once, whichever it is.
        if (takeOrder_[static_cast<size_t>(made_)] == next_ || tile.stopped) {
            innerInHand_ = true;
            return tile;
        }
        Hold(takeOrder_[static_cast<size_t>(made_)], std::move(tile));
        inner_->Done();
        ++made_;
    }
    // Every tile was taken already: only a job that takes more than it gave gets here.
    inHand_ = MadeTile();
    inHand_.stopped = true;
    return inHand_;
}

void CReorderedTiles::Done() {
    if (innerInHand_) {
        inner_->Done();
        ++made_;
        innerInHand_ = false;
    }
    inHand_ = MadeTile();
    ++next_;
}

void CReorderedTiles::Hold(int64_t position, MadeTile tile) {
    const int64_t size = static_cast<int64_t>(tile.jpeg.size());
    if (heldBytes_ + size > budget_ && tile.ok && !tile.jpeg.empty() && !fileFailed_) {
        // The file lives on through its handle only.
        if (!file_.IsOpen()) fileFailed_ = !file_.OpenScratch(folder_, FileName(folder_));
        if (!fileFailed_ && file_.Seek(fileEnd_, CFileObject::begin) == fileEnd_ &&
            file_.Write(tile.jpeg.data(), static_cast<uint32_t>(size))) {
            spots_[position] = Spot{fileEnd_, static_cast<uint32_t>(size), tile.readComplete};
            fileEnd_ += size;
            return;
        }
        fileFailed_ = true;  // a full disk: the tiles stay in memory
    }
    heldBytes_ += size;
    held_[position] = std::move(tile);
}

std::vector<int64_t> InterleavedReadOrder(const SplitPlan& plan, const std::vector<TileId>& tiles) {
    // Rows of tiles as runs of `tiles`, sorted by where their reads stand: the first level's
    // rows by their windows' top, the coarser ones' by their windows' end, before the first
    // level's rows starting there.
    struct Run {
        int64_t y = 0;
        int32_t order = 0;  // 0: a coarser level's row, 1: the first level's
        size_t start = 0, end = 0;
    };
    std::vector<Run> runs;
    if (tiles.empty()) return {};
    const int32_t firstLevel = tiles.front().level;
    for (size_t k = 0; k < tiles.size();) {
        size_t e = k + 1;
        while (e < tiles.size() && tiles[e].level == tiles[k].level && tiles[e].row == tiles[k].row)
            ++e;
        const TileWindow w = ComputeTileWindow(plan, tiles[k].level, tiles[k].row, 0);
        Run r;
        r.order = tiles[k].level == firstLevel ? 1 : 0;
        r.y = r.order == 1 ? w.y : int64_t{w.y} + w.height;
        r.start = k;
        r.end = e;
        runs.push_back(r);
        k = e;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return std::tie(a.y, a.order) < std::tie(b.y, b.order);
    });
    std::vector<int64_t> order;
    order.reserve(tiles.size());
    for (const Run& r : runs)
        for (size_t k = r.start; k < r.end; ++k) order.push_back(static_cast<int64_t>(k));
    return order;
}
