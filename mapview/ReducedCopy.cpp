/*
 * Builds and serves in-memory reduced copies of a raster's shown bands. Plan decides whether
 * copies are needed and creates one or two empty MEM datasets. Step is then called repeatedly, and
 * each call fills one strip of the first incomplete level; the second level is read from the
 * finished first. Serving picks the coarsest complete level that still covers a picture, and Bytes
 * reports their memory. Plan sets the levels, band count, band map and sample type, and every
 * later call uses them.
 */
#include "mapview/ReducedCopy.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>

namespace {
// Source rows one step of the first copy reads: a step takes a few tens of milliseconds, so a
// newer view waits no longer than that for the reader.
constexpr int32_t kStepSourceRows = 512;
// Each further copy is this much smaller along each axis.
constexpr int32_t kLevelRatio = 8;
// Smallest reduction of the first copy; Plan doubles it until the copy fits the budget.
constexpr int32_t kFirstFactor = 8;

// Pixel-interleaved, so a pixel's samples sit together as the spacings Step passes expect. Null
// when the MEM driver is missing or Create fails; errors are silenced.
GDALDatasetUniquePtr MakeMem(int32_t w, int32_t h, int32_t bands, GDALDataType type) {
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (mem == nullptr) return nullptr;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    char* options[] = {const_cast<char*>("INTERLEAVE=PIXEL"), nullptr};
    return GDALDatasetUniquePtr(mem->Create("", w, h, bands, type, options));
}
}  // namespace

// Levels are cleared first, so every early return leaves nothing planned. Example with 3 byte
// bands at 40000 x 30000: 3.6e9 sample bytes exceed the threshold. At factor 8 the copy is 5000 x
// 3750 x 3 = 56,250,000 bytes, within the 64 MiB budget, so f stays 8 and the second copy is 625 x
// 468 at factor 64.
void CReducedCopy::Plan(GDALDataset& source, const DisplayColours& colours, uint64_t threshold,
                        uint64_t budget) {
    levels_.clear();
    const int32_t w = source.GetRasterXSize(), h = source.GetRasterYSize();
    const int32_t bands = colours.shown;
    if (bands <= 0 || w <= 0 || h <= 0) return;
    for (int k = 0; k < bands; ++k)
        if (colours.bands[k] < 1 || colours.bands[k] > source.GetRasterCount()) return;
    GDALRasterBand* first = source.GetRasterBand(colours.bands[0]);
    if (first->GetOverviewCount() > 0) return;
    type_ = first->GetRasterDataType();
    bands_ = bands;
    sourceBands_ = colours.bands;
    const uint64_t sampleBytes = static_cast<uint64_t>(GDALGetDataTypeSizeBytes(type_)) * bands;
    if (static_cast<uint64_t>(w) * h * sampleBytes <= threshold) return;
    int32_t f = kFirstFactor;
    auto bytesAt = [&](int32_t factor) {
        return static_cast<uint64_t>(std::max(1, w / factor)) * std::max(1, h / factor) *
               sampleBytes;
    };
    while (bytesAt(f) > budget && f < (1 << 24)) f *= 2;
    for (int32_t factor : {f, f * kLevelRatio}) {
        const int32_t lw = std::max(1, w / factor), lh = std::max(1, h / factor);
        // Only the second copy can be skipped, when a side would be under 16 pixels; the first is
        // always made.
        if (factor != f && (lw < 16 || lh < 16)) break;
        Level level;
        level.factor = factor;
        level.data = MakeMem(lw, lh, bands_, type_);
        // Failing to create either copy drops both, leaving nothing planned.
        if (!level.data) {
            levels_.clear();
            return;
        }
        levels_.push_back(std::move(level));
    }
}

bool CReducedCopy::Complete() const {
    for (const Level& l : levels_)
        if (!l.Complete()) return false;
    return true;
}

// Does one strip of one level per call, counted in destination rows of that level.
bool CReducedCopy::Step(GDALDataset& source, const std::function<bool()>& keepGoing) {
    for (size_t i = 0; i < levels_.size(); ++i) {
        Level& level = levels_[i];
        if (level.Complete()) continue;
        // The second copy is made from the first, once that is complete.
        GDALDataset& from = i == 0 ? source : *levels_[i - 1].data;
        const int32_t lw = level.data->GetRasterXSize(), lh = level.data->GetRasterYSize();
        const int32_t fw = from.GetRasterXSize(), fh = from.GetRasterYSize();
        const double fy = static_cast<double>(fh) / lh;
        // For the first copy, rows are chosen so a step reads about kStepSourceRows source rows:
        // with fy = 8 that is 512 / 8 = 64 rows. The second copy is filled in one step, from
        // memory.
        const int32_t rows =
            i == 0 ? std::clamp(static_cast<int32_t>(kStepSourceRows / fy), 1, lh - level.rowsDone)
                   : lh - level.rowsDone;
        const int sampleSize = GDALGetDataTypeSizeBytes(type_);
        std::vector<uint8_t> buffer(static_cast<size_t>(lw) * rows * bands_ * sampleSize);
        // The second copy reads bands 1 to bands_ of the first, which already holds the shown
        // bands in red, green, blue order.
        int bandMap[3] = {1, 2, 3};
        if (i == 0) std::copy(sourceBands_.begin(), sourceBands_.end(), bandMap);
        const GSpacing pixel = static_cast<GSpacing>(bands_) * sampleSize;
        const CPLErr err =
            ReadFloatingWindow(from, 0, level.rowsDone * fy, fw, rows * fy, buffer.data(), lw, rows,
                               type_, bands_, bandMap, pixel, pixel * lw, sampleSize, keepGoing);
        // A stop during the read leaves rowsDone unchanged, so the next call reads the same strip
        // again.
        if (!keepGoing()) return false;
        // A damaged part of the file stays black in the copy, as it would in a direct read.
        (void)err;
        {
            CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
            // A write failure drops every copy, so Planned becomes false.
            if (level.data->RasterIO(GF_Write, 0, level.rowsDone, lw, rows, buffer.data(), lw, rows,
                                     type_, bands_, bandMap, pixel, pixel * lw, sampleSize,
                                     nullptr) != CE_None) {
                levels_.clear();
                return false;
            }
        }
        level.rowsDone += rows;
        return true;
    }
    return true;
}

GDALDataset* CReducedCopy::Serving(int32_t pictureWidth, int32_t pictureHeight,
                                   int32_t* factor) const {
    // Levels run fine to coarse, so the last one that qualifies wins. factor is written only when
    // a level qualifies and is left untouched when null is returned.
    GDALDataset* best = nullptr;
    for (const Level& l : levels_) {
        if (!l.Complete()) continue;
        if (l.data->GetRasterXSize() < pictureWidth || l.data->GetRasterYSize() < pictureHeight)
            continue;
        best = l.data.get();  // levels run from fine to coarse
        if (factor) *factor = l.factor;
    }
    return best;
}

// Counts the planned size of every level, whether filled or not.
uint64_t CReducedCopy::Bytes() const {
    uint64_t total = 0;
    for (const Level& l : levels_)
        total += static_cast<uint64_t>(l.data->GetRasterXSize()) * l.data->GetRasterYSize() *
                 bands_ * GDALGetDataTypeSizeBytes(type_);
    return total;
}
