#pragma once
// An in-memory reduced copy of a large raster for zoomed-out views: one pass over the file
// after it opens builds a copy at 1/f of its size (f a power of two, at least 8, the finest
// that fits kReducedCopyBudget) and from that a second one at 1/(8 f). Each copy is GDAL's own
// nearest-neighbour reduction of the whole raster (as one decimated read of it would give),
// kept in a MEM dataset, so a picture reads from it exactly as from the file. Nothing is
// written beside the image: overview files would change what other readers of the file (the
// split export) get.
//
// The copy is built in steps of a few hundred source rows, so that its builder can serve a
// newer view between two steps. Not thread-safe: one thread builds and reads it.

#include <gdal_priv.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "raster/DisplayPictureWindow.h"

// Bytes the reduced copies of one image may take together (the second is 1/64 of the first).
constexpr uint64_t kReducedCopyBudget = 64ULL << 20;
// Rasters of at most this many sample bytes get no reduced copy: a whole decimated read of
// them is quick enough.
constexpr uint64_t kReducedCopyThreshold = 256ULL << 20;

class CReducedCopy {
public:
    struct Level {
        int32_t factor = 0;  // 1/factor of the raster's size along each axis
        GDALDatasetUniquePtr data;
        int32_t rowsDone = 0;  // rows of `data` filled so far
        bool Complete() const { return data && rowsDone >= data->GetRasterYSize(); }
    };

    // Plans the copies for source (the file's own handle): none when the file has overviews
    // of its own (GDAL uses them), or when its samples take at most threshold bytes.
    // The copies hold the bands that colours shows, in red, green, blue order.
    void Plan(GDALDataset& source, const DisplayColours& colours,
              uint64_t threshold = kReducedCopyThreshold, uint64_t budget = kReducedCopyBudget);
    void Clear() { levels_.clear(); }
    bool Planned() const { return !levels_.empty(); }
    // True when every planned copy is complete (also when none is planned).
    bool Complete() const;
    // Builds the next strip of the first incomplete copy, reading from source (for the first
    // copy) or from the first copy (for the second). False when keepGoing stopped it or the
    // copy could not be made (the copies are then dropped).
    bool Step(GDALDataset& source, const std::function<bool()>& keepGoing);
    // The coarsest complete copy with at least as many pixels along each axis as a picture of
    // pictureWidth x pictureHeight; null when none serves.
    GDALDataset* Serving(int32_t pictureWidth, int32_t pictureHeight,
                         int32_t* factor = nullptr) const;
    uint64_t Bytes() const;
    const std::vector<Level>& Levels() const { return levels_; }

private:
    std::vector<Level> levels_;
    int32_t bands_ = 0;
    std::array<int, 3> sourceBands_{{1, 2, 3}};
    GDALDataType type_ = GDT_Byte;
};
