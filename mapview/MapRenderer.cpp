#include "mapview/MapRenderer.h"

#include <cpl_conv.h>

#include <algorithm>
#include <new>

#include "mapview/ReducedCopy.h"
#include "mapview/ViewPlan.h"
#include "raster/LargeImage.h"

namespace {
// The margin read around the visible part of a windowed picture, as a fraction of its size
// on each side, so that short pans need no new read.
constexpr int32_t kMarginDivisor = 4;
constexpr int32_t kMinMargin = 32;

uint64_t SampleBytes(GDALDataset& ds) {
    const int bands = ds.GetRasterCount();
    if (bands <= 0) return 0;
    const int size = GDALGetDataTypeSizeBytes(ds.GetRasterBand(1)->GetRasterDataType());
    return static_cast<uint64_t>(ds.GetRasterXSize()) * ds.GetRasterYSize() *
           static_cast<uint64_t>(std::min(bands, 3)) * size;
}

PictureWindow WithMargin(const PictureWindow& v, const PictureGrid& g) {
    const int64_t mx = std::max(kMinMargin, v.width / kMarginDivisor);
    const int64_t my = std::max(kMinMargin, v.height / kMarginDivisor);
    return ClipToGrid(v.x - mx, v.y - my, int64_t{v.x} + v.width + mx, int64_t{v.y} + v.height + my,
                      g);
}
}  // namespace

bool RenderedPicture::Serves(const RasterIdentity& r, const PictureGrid& g,
                             const PictureWindow& visible) const {
    return raster == r && grid.width == g.width && grid.height == g.height &&
           (visible.width <= 0 || visible.height <= 0 || window.Contains(visible));
}

DisplayTarget RenderedPicture::Target() {
    DisplayTarget t;
    t.pixels = pixels.empty() ? nullptr : pixels.data();
    t.width = window.width;
    t.height = window.height;
    t.bytesPerLine = static_cast<int64_t>(window.width) * 4;
    return t;
}

void BoundDesktopBlockCache() {
    // The user's own setting, from the environment or GDAL's configuration, wins.
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) != nullptr) return;
    GDALSetCacheMax64(static_cast<GIntBig>(kDesktopBlockCache));
}

CMapRenderer::CMapRenderer() {
    thread_ = std::thread([this] { Run(); });
}

CMapRenderer::~CMapRenderer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        latestGeneration_.fetch_add(1);
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t CMapRenderer::Request(const RasterIdentity& raster, double scale, const PictureGrid& grid,
                               const PictureWindow& visible) {
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = latestGeneration_.load() + 1;
        job_ = Job{generation, raster, scale, grid, visible};
        pending_ = true;
        latestGeneration_.store(generation);
    }
    wake_.notify_all();
    return generation;
}

void CMapRenderer::Forget() {
    Request(RasterIdentity{}, 0, PictureGrid{}, PictureWindow{});
    std::lock_guard<std::mutex> lock(mutex_);
    latest_.reset();
}

std::shared_ptr<RenderedPicture> CMapRenderer::Latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

bool CMapRenderer::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ || inHand_;
}

bool CMapRenderer::Stale(uint64_t generation) const {
    return latestGeneration_.load() != generation;
}

// The reading thread's own state: its handle of the raster and the reduced copy and view
// cache it builds from that handle between views.
class CMapRenderer::Worker {
public:
    explicit Worker(CMapRenderer& renderer) : r_(renderer) {}

    // Something to do while no view waits: a reduced copy or a view cache to build.
    bool HasIdleWork() const { return handle_ && (!reduced_.Complete() || cacheReader_); }
    // One step of that work, given up as soon as a view waits.
    void IdleStep();
    // Whether a view of raster needs a new handle first. A handle that could not be opened
    // is tried again with the next request: the file may have been out of reach for a moment.
    bool NeedsOpen(const RasterIdentity& raster) const {
        return !(raster == open_) || (!handle_ && !raster.path.empty());
    }
    // Drops everything of the previous raster, opens raster and plans its copies.
    void Open(const RasterIdentity& raster);
    // Reads job's picture; null when it could not be read or the view moved on meanwhile.
    // Sets followUp to the whole picture when only the visible part was read now.
    std::shared_ptr<RenderedPicture> Render(const Job& job, Job& followUp);

private:
    CMapRenderer& r_;
    GDALDatasetUniquePtr handle_;
    RasterIdentity open_;
    DisplayColours colours_;
    bool fileOverviews_ = false;
    CReducedCopy reduced_;
    CViewCache cache_;
    GDALDatasetUniquePtr cacheReader_;  // the cache's own handle: a JPEG decoder keeps its place
};

void CMapRenderer::Worker::IdleStep() {
    auto idle = [this] {
        std::lock_guard<std::mutex> lock(r_.mutex_);
        return !r_.stop_ && !r_.pending_;
    };
    if (handle_ && cacheReader_) {
        // The next strip of the view cache.
        if (!cache_.Step(*cacheReader_, idle) && cache_.Failed()) {
            // No room or a write failed: the in-memory reduced copy instead.
            cacheReader_.reset();
            r_.viewCacheBuilding_.store(false);
            if (r_.buildReducedCopy) reduced_.Plan(*handle_, colours_, r_.reducedCopyThreshold);
            r_.reducedReady_.store(reduced_.Complete());
        } else if (cache_.Complete()) {
            cacheReader_.reset();
            r_.viewCacheBytes_.store(cache_.DiskBytes());
            r_.viewCacheReady_.store(true);
            r_.viewCacheBuilding_.store(false);
        }
        return;
    }
    if (!handle_ || reduced_.Complete()) return;
    // The next step of the reduced copy.
    if (!reduced_.Step(*handle_, idle) && idle()) reduced_.Clear();  // could not be made
    if (reduced_.Complete()) {
        r_.reducedBytes_.store(reduced_.Bytes());
        r_.reducedReady_.store(true);
    }
}

void CMapRenderer::Worker::Open(const RasterIdentity& raster) {
    handle_.reset();
    reduced_.Clear();
    cacheReader_.reset();
    cache_.Clear();
    open_ = raster;
    r_.reducedReady_.store(true);
    r_.reducedBytes_.store(0);
    r_.viewCacheReady_.store(false);
    r_.viewCacheBuilding_.store(false);
    r_.viewCacheBytes_.store(0);
    if (!open_.path.empty())
        handle_ = OpenRasterAgain(open_.path, open_.width, open_.height, open_.bands, false);
    if (!handle_) return;
    colours_ = DisplayColoursOf(*handle_);
    fileOverviews_ =
        handle_->GetRasterCount() > 0 && handle_->GetRasterBand(1)->GetOverviewCount() > 0;
    const CViewCache::Need need =
        r_.buildViewCache ? CViewCache::NeedOf(*handle_, colours_, r_.reducedCopyThreshold,
                                               r_.viewCacheSequentialThreshold)
                          : CViewCache::Need::None;
    bool cached =
        need != CViewCache::Need::None &&
        cache_.Plan(open_.path, *handle_, colours_, need, r_.viewCacheFolder, r_.viewCacheCap);
    // A sheet too large for the cap in full still gets its reduced levels.
    if (!cached && need == CViewCache::Need::FullAndReduced)
        cached = cache_.Plan(open_.path, *handle_, colours_, CViewCache::Need::Reduced,
                             r_.viewCacheFolder, r_.viewCacheCap);
    if (cached) {
        if (cache_.Complete()) {
            r_.viewCacheBytes_.store(cache_.DiskBytes());
            r_.viewCacheReady_.store(true);
        } else {
            cacheReader_ =
                OpenRasterAgain(open_.path, open_.width, open_.height, open_.bands, false);
            if (!cacheReader_) cache_.Clear();
            r_.viewCacheBuilding_.store(cacheReader_ != nullptr);
        }
    }
    if (r_.buildReducedCopy && !cache_.Planned())
        reduced_.Plan(*handle_, colours_, r_.reducedCopyThreshold);
    r_.reducedReady_.store(reduced_.Complete());
}

std::shared_ptr<RenderedPicture> CMapRenderer::Worker::Render(const Job& job, Job& followUp) {
    if (!handle_ || job.grid.width <= 0 || job.grid.height <= 0) return nullptr;
    int32_t factor = 1;
    bool fromCopy = false;  // a copy holding the shown bands in red, green, blue order
    GDALDataset* source = cache_.Serving(job.grid.width, job.grid.height, &factor);
    const bool fromCache = source != nullptr;
    if (source == nullptr) source = reduced_.Serving(job.grid.width, job.grid.height, &factor);
    if (source != nullptr)
        fromCopy = true;
    else
        source = handle_.get();
    const DisplayColours copyColours = colours_.ForShownBands();
    const uint64_t pictureBytes = static_cast<uint64_t>(job.grid.width) * job.grid.height * 4;
    const bool cheapSource =
        SampleBytes(*source) <= kWholeSourceBytes || (!fromCopy && fileOverviews_);
    const bool wholeAllowed = pictureBytes <= kPictureBudget && cheapSource;
    // A large whole picture comes second: the visible part first, quickly.
    const bool wholeNow = wholeAllowed && (pictureBytes <= kQuickPictureBytes || job.whole);
    auto p = std::make_shared<RenderedPicture>();
    p->generation = job.generation;
    p->raster = job.raster;
    p->scale = job.scale;
    p->grid = job.grid;
    p->sourceFactor = factor;
    p->fromViewCache = fromCache;
    p->window = wholeNow ? PictureWindow{0, 0, job.grid.width, job.grid.height}
                         : WithMargin(job.visible, job.grid);
    try {
        p->pixels.assign(static_cast<size_t>(p->window.Pixels()), 0xFF000000u);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (r_.onReadStart) r_.onReadStart(job.generation);
    const uint64_t g = job.generation;
    auto keepGoing = [this, g] { return !r_.Stale(g); };
    // A reduced copy holds the shown bands in red, green, blue order.
    const DisplayColours& c = fromCopy ? copyColours : colours_;
    const bool ok =
        ReadPictureWindow(*source, job.grid, p->window, c, p->Target(), keepGoing) && !r_.Stale(g);
    if (!ok && r_.Stale(g)) r_.abandoned_.fetch_add(1);
    if (r_.onReadEnd) r_.onReadEnd(*p);
    if (!ok) return nullptr;
    if (wholeAllowed && !wholeNow) {
        followUp = job;
        followUp.whole = true;
    }
    return p;
}

void CMapRenderer::Run() {
    Worker worker(*this);
    Job followUp;  // the whole picture after a quick window of it; generation 0: none
    for (;;) {
        Job job;
        bool haveJob = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] {
                return stop_ || pending_ || followUp.generation != 0 || worker.HasIdleWork();
            });
            if (stop_) break;
            if (pending_) {
                job = job_;
                pending_ = false;
                haveJob = true;
            } else if (followUp.generation != 0) {
                job = followUp;
                haveJob = !Stale(job.generation);
            }
            followUp = Job{};
            inHand_ = haveJob;
        }
        if (!haveJob) {
            worker.IdleStep();
            continue;
        }
        if (worker.NeedsOpen(job.raster)) worker.Open(job.raster);
        std::shared_ptr<RenderedPicture> picture = worker.Render(job, followUp);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inHand_ = followUp.generation != 0;
            if (picture && !Stale(picture->generation)) latest_ = picture;
        }
        if (picture && onPictureReady) onPictureReady();
    }
}
