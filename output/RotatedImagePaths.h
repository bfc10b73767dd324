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
