#pragma once
// Geometry of an image turned about its centre, shared by the turned-image writer and the
// compute sequence that moves control points into the turned image.
//
// Pixel coordinates: column i grows to the right, row j grows downwards. The output pixel
// (i, j) takes the source pixel
//   x = truncate(i*cosA + j*sinA + tx + 0.5),  y = truncate(-i*sinA + j*cosA + ty + 0.5)
// evaluated left to right in double precision from the single-precision values below.

#include <cstdint>

// Degrees to radians, as the stored files were made with.
inline constexpr double kRotateDegToRad = 0.01745329251994278;

struct RotationGeometry {
    float sinA = 0;
    float cosA = 1;
    int64_t newW = 0;  // turned image size in pixels
    int64_t newH = 0;
    float tx = 0;  // source position of the output's pixel (0, 0), before rounding
    float ty = 0;
};

// Size and offsets of the image w x h (pixels) turned by angleDeg degrees.
RotationGeometry ComputeRotationGeometry(int32_t w, int32_t h, double angleDeg);

// Maps the output pixels of one row to source pixels, and finds the run of output columns
// whose source pixel lies inside a w x h source.
class RotationRowSampler {
public:
    RotationRowSampler(const RotationGeometry& g, int32_t srcW, int32_t srcH, int64_t row);

    int64_t SourceX(int64_t i) const {
        return static_cast<int64_t>(static_cast<double>(i) * cos_ + rowX_ + tx_ + 0.5);
    }
    int64_t SourceY(int64_t i) const {
        return static_cast<int64_t>(-static_cast<double>(i) * sin_ + rowY_ + ty_ + 0.5);
    }
    bool Inside(int64_t i) const {
        const int64_t x = SourceX(i), y = SourceY(i);
        return x >= 0 && x < srcW_ && y >= 0 && y < srcH_;
    }
    // First and last output column (0 ... newW - 1) with a source pixel; false when none.
    // Exact: the computed x and y are monotone along a row, so those columns form one run.
    bool InsideRun(int64_t* first, int64_t* last) const;

private:
    double sin_, cos_, tx_, ty_;
    double rowX_, rowY_;  // row * sinA and row * cosA, formed once per row
    int64_t newW_;
    int64_t srcW_, srcH_;
};

// Bounding box, in source pixels (inclusive), of the pixels that output rows [r0, r0 + n)
// sample from a srcW x srcH source. False when those rows sample none.
struct SourceWindow {
    int64_t colMin = 0, colMax = -1;
    int64_t rowMin = 0, rowMax = -1;
};
bool SourceWindowOfRows(const RotationGeometry& g, int32_t srcW, int32_t srcH, int64_t r0,
                        int64_t n, SourceWindow* window);
