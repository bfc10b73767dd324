#pragma once
// The pixel work of the turned-image writer: reads the source through the raster's lock,
// samples it with the rule of RotationGeometry.h and writes the output dataset, either in
// one piece or in horizontal strips so that no buffer exceeds the budget.

#include <cstdint>
#include <memory>
#include <string>

#include "output/RotationGeometry.h"

class CLargeImage;
class GDALDataset;

struct RotateSource {
    CLargeImage& image;    // owner of the dataset and of its lock
    GDALDataset* dataset;  // must still be image.dataset whenever it is read
    std::string path;      // image.filePath when the run began
    int32_t width;
    int32_t height;
    int32_t bands;
};

struct RotateTarget {
    GDALDataset* dataset;  // newW x newH, bands of the source, 8-bit samples
    std::string path;      // for messages
};

// What both routes share for one run: the source, the geometry, the budget and the target,
// the fill outside each row's run and the plan of a strip's source window.
class RotateRunBase {
protected:
    RotateRunBase(const RotateSource& source, const RotationGeometry& g, uint64_t budget,
                  const RotateTarget& target, std::string* error)
        : src_(source),
          g_(g),
          budget_(budget),
          out_(target),
          error_(error),
          bands_(source.bands),
          rowBytes_(static_cast<uint64_t>(source.bands) * g.newW) {}

    // Output rows per strip: as many as the budget holds, at most the whole image.
    int64_t StripRows() const;

    // Sets the output pixels of one row outside its run [first, last] to the fill value.
    void FillOutsideRun(uint8_t* line, bool hasRun, int64_t first, int64_t last) const;

    // The source window of a strip and how many of its rows one chunk read may hold.
    struct StripWindowPlan {
        bool any = false;  // false: no output pixel of the strip lies on the source
        int64_t colMin = 0;
        int64_t winW = 0;
        int64_t rowMin = 0;
        int64_t rowMax = -1;
        int64_t winH = 0;
        int64_t chunkRows = 0;
    };
    // The plan for the strip of n output rows from row r0. False, with *error_ set, when not
    // even one row of the window fits the budget.
    bool PlanStripWindow(int64_t r0, int64_t n, StripWindowPlan* plan) const;

    // Makes buffer hold at least bytes (plus slack), keeping it when it already does: fresh
    // memory of this size costs more to map than to fill.
    bool Reserve(std::unique_ptr<uint8_t[]>& buffer, uint64_t& capacity, uint64_t bytes,
                 uint64_t slack);

    const RotateSource& src_;
    const RotationGeometry& g_;
    const uint64_t budget_;
    const RotateTarget& out_;
    std::string* error_;
    const int bands_;
    const uint64_t rowBytes_;
};

// Memory for pixels, left uninitialised, with `slack` bytes more at its end. Null, with
// *error set, when it cannot be had.
std::unique_ptr<uint8_t[]> AllocateRotateBuffer(uint64_t bytes, uint64_t slack, std::string* error);
// GDAL's last error message on this thread, or a placeholder when there is none.
std::string LastGdalMessage();

// Reads the source window (x, y, cols x rows) into a pixel-interleaved buffer: through own,
// a handle of the caller's alone, or else through the raster's dataset under its lock. Fails
// (with *error set) when the read fails or the raster is no longer the one the run began with.
bool ReadRotateSource(const RotateSource& source, GDALDataset* own, int64_t x, int64_t y,
                      int64_t cols, int64_t rows, uint8_t* buffer, std::string* error);

// Whole image when both the source and the output fit the budget, strips otherwise.
// False with *error set when a buffer cannot be had or a read or write fails.
bool WriteRotatedPixels(const RotateSource& source, const RotationGeometry& g, uint64_t budget,
                        const RotateTarget& target, std::string* error);

// The same pixels and file as WriteRotatedPixels, with the rows sampled on every core and
// each finished block of rows written while the next is sampled. The source is read through
// a handle of its own when the file can be opened again.
bool WriteRotatedPixelsPipelined(const RotateSource& source, const RotationGeometry& g,
                                 uint64_t budget, const RotateTarget& target, std::string* error);
