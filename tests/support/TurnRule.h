#pragma once
// The rule for turning an image about its centre, written out on its own, pixel by pixel, so
// that tests check the writer and the compute sequence against it rather than against
// themselves.

#include <cstdint>
#include <string>
#include <vector>

struct PixelRaster {
    int w = 0, h = 0, bands = 0;
    std::vector<uint8_t> pixels;  // pixel-interleaved, top row first
};

struct TurnFrame {
    float s = 0, c = 1;  // sine and cosine of the angle, single precision
    int w = 0, h = 0;    // turned size
    float tx = 0, ty = 0;
};

// Size and offsets of a w x h image turned by angleDeg degrees.
TurnFrame TurnFrameFor(int w, int h, double angleDeg);
// The turned image: nearest source pixel, 255 in every band where there is none.
PixelRaster TurnByRule(const PixelRaster& src, double angleDeg);
// All bands of a file (empty raster when GDAL cannot read it).
PixelRaster ReadRaster(const std::string& path);
