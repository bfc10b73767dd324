#pragma once
// A copy of the raster on disk, level by level (full resolution where the source needs it,
// then 1/2, 1/4, ... of it), for sources whose windows cost far more to read than their
// pixels: a baseline JPEG decodes every window from its first row, and a large raster without
// overviews of its own gives a view between 1:1 and a small reduced copy tens of megabytes of
// full-resolution tiles to read. One pass over the source, top to bottom, writes every level;
// each reduced level is GDAL's nearest-neighbour reduction of the whole raster, as one
// decimated read of it gives. Views then read little more than their own pixels.
//
// The copies live in the user's cache folder ($XDG_CACHE_HOME/tessaril, else
// ~/.cache/tessaril), never beside the image: the split and other readers of the image's
// folder must not see them. They are keyed by the image's path, size and modification time,
// found again when the image opens again, and not used once it has changed. The folder is
// capped (kViewCacheCap, or TESSARIL_VIEW_CACHE_MB): the least recently used copies go first.
//
// The pass goes in steps of a few hundred source rows, so that its builder can serve a newer
// view between two steps. Not thread-safe: one thread builds and reads it.

#include <gdal_priv.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raster/DisplayPictureWindow.h"

// Bytes the cache folder may hold together, unless TESSARIL_VIEW_CACHE_MB says otherwise.
constexpr uint64_t kViewCacheCap = 4ULL << 30;
// Sources without random access (JPEG, PNG) whose shown samples take more than this get a copy.
constexpr uint64_t kViewCacheSequentialThreshold = 32ULL << 20;

// The cache folder; empty when there is none (no home folder).
std::string ViewCacheFolder();
// The cap in bytes.
uint64_t ViewCacheCap();

class CViewCache {
public:
    enum class Need {
        None,
        Reduced,             // 1/2, 1/4, ... (the file serves 1:1 itself)
        FullAndReduced,      // full resolution too: the file has no cheap windows at all
    };
    // What source needs: a JPEG or PNG of more than sequentialThreshold shown sample bytes
    // its full resolution and reduced levels; another raster of more than largeThreshold
    // bytes without overviews of its own the reduced levels.
    static Need NeedOf(GDALDataset& source, const DisplayColours& colours, uint64_t largeThreshold,
                       uint64_t sequentialThreshold = kViewCacheSequentialThreshold);

    struct Level {
        int32_t factor = 0;  // 1/factor of the raster's size along each axis
        int32_t width = 0;
        int32_t height = 0;
        std::string file;
        GDALDatasetUniquePtr data;     // once complete
        int32_t rowsDone = 0;
        int fd = -1;                   // while it is written
        std::vector<uint8_t> pending;  // rows of the tile row in hand
        std::vector<int32_t> columns;  // source column of each column of the level
    };

    CViewCache();
    ~CViewCache();
    CViewCache(const CViewCache&) = delete;
    CViewCache& operator=(const CViewCache&) = delete;

    // Plans the copy of the raster at path (source: a handle of it) in folder, holding the
    // bands colours shows in red, green, blue order. A copy made before for the same file
    // (same path, size and modification time) is taken at once, and Complete() is then true.
    // False, with nothing planned, when no copy can be kept (no folder, no room).
    bool Plan(const std::string& path, GDALDataset& source, const DisplayColours& colours,
              Need need, const std::string& folder, uint64_t cap = ViewCacheCap());
    void Clear();
    bool Planned() const { return !levels_.empty(); }
    bool Complete() const { return complete_; }
    // True when the copy was found ready at Plan.
    bool Reused() const { return reused_; }
    // Reads the next strip of source rows from reader (a handle of its own, so that a JPEG's
    // decoder stays where it is between steps) and writes every level's rows from it. False
    // when keepGoing stopped it (it goes on from there next time) or the copy could not be
    // made (Failed() is then true and the copy is dropped).
    bool Step(GDALDataset& reader, const std::function<bool()>& keepGoing);
    bool Failed() const { return failed_; }
    // The coarsest level with at least as many pixels along each axis as a picture of
    // pictureWidth x pictureHeight (the full-resolution level for any larger picture);
    // null when the copy is not complete or none serves.
    GDALDataset* Serving(int32_t pictureWidth, int32_t pictureHeight,
                         int32_t* factor = nullptr) const;
    // Source rows done and in all.
    int32_t RowsDone() const { return sourceRowsDone_; }
    int32_t Rows() const { return sourceHeight_; }
    uint64_t DiskBytes() const;
    const std::vector<Level>& Levels() const { return levels_; }
    const std::string& Key() const { return key_; }

private:
    class JpegRows;
    bool OpenFinished();
    bool CreateLevelFile(Level& l);
    bool WriteLevelRows(Level& l, const uint8_t* rows, int32_t n);
    void CloseLevelFiles();
    bool Finish();
    void RemoveFiles() const;

    std::vector<Level> levels_;
    std::string folder_, key_, path_;
    uint64_t fileSize_ = 0;
    int64_t fileTime_ = 0;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0, sourceRowsDone_ = 0;
    int32_t bands_ = 0;
    std::array<int, 3> sourceBands_{{1, 2, 3}};
    GDALDataType type_ = GDT_Byte;
    bool complete_ = false;
    bool reused_ = false;
    bool failed_ = false;
    // A JPEG's rows straight from libjpeg: GDAL's row cache and band copies would cost as much
    // again as the decoding.
    std::unique_ptr<JpegRows> jpeg_;
    std::vector<uint8_t> strip_;  // the source rows of a step
};

// Removes the least recently used copies from folder until it holds at most cap bytes; the
// copy named keep stays. Returns the bytes left.
uint64_t TrimViewCache(const std::string& folder, uint64_t cap, const std::string& keep);
