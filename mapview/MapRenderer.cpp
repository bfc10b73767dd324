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

void CMapRenderer::Run() {
    GDALDatasetUniquePtr handle;
    RasterIdentity open;
    DisplayColours colours;
    bool fileOverviews = false;
    CReducedCopy reduced;
    CViewCache cache;
    GDALDatasetUniquePtr cacheReader;  // the cache's own handle: a JPEG decoder keeps its place
    Job followUp;  // the whole picture after a quick window of it; generation 0: none
    for (;;) {
        Job job;
        bool haveJob = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] {
                return stop_ || pending_ || followUp.generation != 0 ||
                       (handle && (!reduced.Complete() || cacheReader));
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
            auto idle = [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                return !stop_ && !pending_;
            };
            if (handle && cacheReader) {
                // Idle: the next strip of the view cache, given up as soon as a view waits.
                if (!cache.Step(*cacheReader, idle) && cache.Failed()) {
                    // No room or a write failed: the in-memory reduced copy instead.
                    cacheReader.reset();
                    viewCacheBuilding_.store(false);
                    if (buildReducedCopy) reduced.Plan(*handle, colours, reducedCopyThreshold);
                    reducedReady_.store(reduced.Complete());
                } else if (cache.Complete()) {
                    cacheReader.reset();
                    viewCacheBytes_.store(cache.DiskBytes());
                    viewCacheReady_.store(true);
                    viewCacheBuilding_.store(false);
                }
                continue;
            }
            if (!handle || reduced.Complete()) continue;
            // Idle: the next step of the reduced copy, given up as soon as a view waits.
            if (!reduced.Step(*handle, idle) && idle()) reduced.Clear();  // could not be made
            if (reduced.Complete()) {
                reducedBytes_.store(reduced.Bytes());
                reducedReady_.store(true);
            }
            continue;
        }

        // A handle that could not be opened is tried again with the next request: the file
        // may have been out of reach for a moment.
        if (!(job.raster == open) || (!handle && !job.raster.path.empty())) {
            handle.reset();
            reduced.Clear();
            cacheReader.reset();
            cache.Clear();
            open = job.raster;
            reducedReady_.store(true);
            reducedBytes_.store(0);
            viewCacheReady_.store(false);
            viewCacheBuilding_.store(false);
            viewCacheBytes_.store(0);
            if (!open.path.empty())
                handle = OpenRasterAgain(open.path, open.width, open.height, open.bands, false);
            if (handle) {
                colours = DisplayColoursOf(*handle);
                fileOverviews = handle->GetRasterCount() > 0 &&
                                handle->GetRasterBand(1)->GetOverviewCount() > 0;
                const CViewCache::Need need =
                    buildViewCache ? CViewCache::NeedOf(*handle, colours, reducedCopyThreshold,
                                                        viewCacheSequentialThreshold)
                                   : CViewCache::Need::None;
                bool cached = need != CViewCache::Need::None &&
                              cache.Plan(open.path, *handle, colours, need, viewCacheFolder,
                                         viewCacheCap);
                // A sheet too large for the cap in full still gets its reduced levels.
                if (!cached && need == CViewCache::Need::FullAndReduced)
                    cached = cache.Plan(open.path, *handle, colours, CViewCache::Need::Reduced,
                                        viewCacheFolder, viewCacheCap);
                if (cached) {
                    if (cache.Complete()) {
                        viewCacheBytes_.store(cache.DiskBytes());
                        viewCacheReady_.store(true);
                    } else {
                        cacheReader = OpenRasterAgain(open.path, open.width, open.height,
                                                      open.bands, false);
                        if (!cacheReader) cache.Clear();
                        viewCacheBuilding_.store(cacheReader != nullptr);
                    }
                }
                if (buildReducedCopy && !cache.Planned())
                    reduced.Plan(*handle, colours, reducedCopyThreshold);
                reducedReady_.store(reduced.Complete());
            }
        }
        std::shared_ptr<RenderedPicture> picture;
        if (handle && job.grid.width > 0 && job.grid.height > 0) {
            int32_t factor = 1;
            bool fromCopy = false;  // a copy holding the shown bands in red, green, blue order
            GDALDataset* source = cache.Serving(job.grid.width, job.grid.height, &factor);
            const bool fromCache = source != nullptr;
            if (source == nullptr)
                source = reduced.Serving(job.grid.width, job.grid.height, &factor);
            if (source != nullptr) fromCopy = true;
            else source = handle.get();
            const DisplayColours copyColours = colours.ForShownBands();
            const uint64_t pictureBytes =
                static_cast<uint64_t>(job.grid.width) * job.grid.height * 4;
            const bool cheapSource =
                SampleBytes(*source) <= kWholeSourceBytes || (!fromCopy && fileOverviews);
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
            bool ok = true;
            try {
                p->pixels.assign(static_cast<size_t>(p->window.Pixels()), 0xFF000000u);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            if (ok) {
                if (onReadStart) onReadStart(job.generation);
                const uint64_t g = job.generation;
                auto keepGoing = [this, g] { return !Stale(g); };
                // A reduced copy holds the shown bands in red, green, blue order.
                const DisplayColours& c = fromCopy ? copyColours : colours;
                ok = ReadPictureWindow(*source, job.grid, p->window, c, p->Target(), keepGoing) &&
                     !Stale(g);
                if (!ok && Stale(g)) abandoned_.fetch_add(1);
                if (onReadEnd) onReadEnd(*p);
            }
            if (ok) {
                picture = std::move(p);
                if (wholeAllowed && !wholeNow) {
                    followUp = job;
                    followUp.whole = true;
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inHand_ = followUp.generation != 0;
            if (picture && !Stale(picture->generation)) latest_ = picture;
        }
        if (picture && onPictureReady) onPictureReady();
    }
}
