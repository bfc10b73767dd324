#pragma once
// Builds what the map view shows, away from the window's thread: one worker thread with a
// raster handle of its own (the shared dataset stays free for the other jobs) reads the
// display picture a view needs. The newest request wins: a read that a later request has made
// stale is abandoned at its next check, and only the latest request is ever started. Between
// requests the worker builds the image's reduced copy (see CReducedCopy), which then serves
// the zoomed-out views, or, for a source that needs one, its view cache on disk (see
// CViewCache), which then serves every view it can.
//
// The picture read is the whole-raster picture at the view's scale (pans then cost nothing)
// when it fits kPictureBudget and its source is cheap to read in full (the raster or a
// reduced copy of at most kWholeSourceBytes, or a file with overviews of its own); otherwise
// the visible part with a margin for panning, so that memory and time follow the size of the
// window, not of the image. A whole picture above kQuickPictureBytes is read after the
// visible part, as a follow-up that any newer request abandons.
//
// Memory: at most two pictures (the one shown and the one being read) of kPictureBudget
// each, the reduced copies (kReducedCopyBudget), and GDAL's block cache (kDesktopBlockCache
// unless GDAL_CACHEMAX says otherwise).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mapview/ReducedCopy.h"
#include "mapview/ViewCache.h"
#include "raster/DisplayPictureWindow.h"

// Largest picture one view reads, in bytes of screen pixels (four bytes each).
constexpr uint64_t kPictureBudget = 64ULL << 20;
// Whole pictures up to this size are read at once; larger ones (up to kPictureBudget) follow
// the visible part, so that a new view is drawn in full detail quickly and pans are free
// shortly after.
constexpr uint64_t kQuickPictureBytes = 4ULL << 20;
// Largest source (in sample bytes) that a whole-raster picture is read from.
constexpr uint64_t kWholeSourceBytes = 256ULL << 20;

// GDAL's block cache in the desktop. GDAL's own default, a share of the machine's memory,
// lets a long session of zooms over a large image hold gigabytes.
constexpr uint64_t kDesktopBlockCache = 128ULL << 20;
// Sets GDAL's block cache to kDesktopBlockCache unless GDAL_CACHEMAX is set.
void BoundDesktopBlockCache();

// Which raster a request is for: a new serial (a new opening of the same path too) makes the
// worker open its handle again and forget the reduced copy.
struct RasterIdentity {
    std::string path;  // system code page; empty: no image
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    uint64_t serial = 0;
    bool operator==(const RasterIdentity& o) const {
        return path == o.path && width == o.width && height == o.height && bands == o.bands &&
               serial == o.serial;
    }
};

// A finished picture: window of grid in screen pixels.
struct RenderedPicture {
    uint64_t generation = 0;
    RasterIdentity raster;
    double scale = 0;
    PictureGrid grid;
    PictureWindow window;
    int32_t sourceFactor = 1;      // 1: read from the raster; f: from its 1/f reduced copy
    bool fromViewCache = false;    // read from the view cache's level of sourceFactor
    std::vector<uint32_t> pixels;  // window.width x window.height, 0xFFRRGGBB, top-down

    // True when this picture holds the visible part of a view at grid.
    bool Serves(const RasterIdentity& r, const PictureGrid& g, const PictureWindow& visible) const;
    DisplayTarget Target();
};

class CMapRenderer {
public:
    CMapRenderer();
    ~CMapRenderer();  // abandons the work in hand and waits for the worker
    CMapRenderer(const CMapRenderer&) = delete;
    CMapRenderer& operator=(const CMapRenderer&) = delete;

    // Asks for the picture of grid whose visible part (clipped to the grid) is `visible`.
    // Returns the request's generation. Any earlier request still waiting or in hand is
    // abandoned.
    uint64_t Request(const RasterIdentity& raster, double scale, const PictureGrid& grid,
                     const PictureWindow& visible);
    // Abandons the request in hand and closes the worker's handle (no image is open).
    void Forget();
    // The newest finished picture; null before the first. Any thread.
    std::shared_ptr<RenderedPicture> Latest() const;
    // A request is waiting or being read.
    bool Busy() const;
    // The reduced copy of the current raster is complete (or none is needed).
    bool ReducedCopyReady() const { return reducedReady_.load(); }
    uint64_t ReducedCopyBytes() const { return reducedBytes_.load(); }

    // Runs on the worker thread whenever a picture has finished; the window side hops to its
    // own thread from here.
    std::function<void()> onPictureReady;
    // Tests: runs on the worker thread when a read starts, with its generation.
    std::function<void(uint64_t)> onReadStart;
    // Tests: runs on the worker thread when a read has ended, finished or abandoned, with the
    // picture as far as it was read.
    std::function<void(const RenderedPicture&)> onReadEnd;
    // Reads abandoned because a newer request came.
    uint64_t AbandonedCount() const { return abandoned_.load(); }
    // Set before the first request: no reduced copy is built (tests compare direct reads).
    bool buildReducedCopy = true;
    // Rasters of at most this many sample bytes get no reduced copy (tests lower it).
    uint64_t reducedCopyThreshold = kReducedCopyThreshold;
    // Set before the first request: sources that need it get a view cache (see CViewCache)
    // in viewCacheFolder instead of the in-memory reduced copy. The desktop sets it.
    bool buildViewCache = false;
    std::string viewCacheFolder;
    uint64_t viewCacheCap = kViewCacheCap;
    uint64_t viewCacheSequentialThreshold = kViewCacheSequentialThreshold;
    // The view cache of the current raster is complete (false when it has none).
    bool ViewCacheReady() const { return viewCacheReady_.load(); }
    // Its bytes on disk once complete.
    uint64_t ViewCacheBytes() const { return viewCacheBytes_.load(); }
    // A view cache is being built for the current raster.
    bool ViewCacheBuilding() const { return viewCacheBuilding_.load(); }

private:
    struct Job {
        uint64_t generation = 0;
        RasterIdentity raster;
        double scale = 0;
        PictureGrid grid;
        PictureWindow visible;
        bool whole = false;  // read the whole picture (the follow-up of a quick window)
    };
    class Worker;

    void Run();
    bool Stale(uint64_t generation) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool pending_ = false;  // job_ waits to be started
    bool inHand_ = false;   // a job is being read
    Job job_;
    std::atomic<uint64_t> latestGeneration_{0};
    std::shared_ptr<RenderedPicture> latest_;
    std::atomic<bool> reducedReady_{true};
    std::atomic<uint64_t> reducedBytes_{0};
    std::atomic<uint64_t> abandoned_{0};
    std::atomic<bool> viewCacheReady_{false};
    std::atomic<bool> viewCacheBuilding_{false};
    std::atomic<uint64_t> viewCacheBytes_{0};
    std::thread thread_;
};
