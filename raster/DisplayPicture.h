#pragma once
// The window-free half of drawing the display picture: a plain 32-bit pixel target that a
// window toolkit can wrap (0xFFRRGGBB per pixel, the layout of Qt's RGB32 images), and the
// conversion of a region of a device-independent bitmap into it.

#include <cstdint>

struct BitmapInfoHeader;

// Pixels 0xFFRRGGBB, rows top-down, bytesPerLine apart.
struct DisplayTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t bytesPerLine = 0;
};

// A rectangle in client or picture pixels; only its width and height matter to DrawDisplay.
struct DisplayArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Size of a display picture for a raster of width x height x bands at scale, in the form
// the picture keeps: w and h truncated toward zero, rows padded to a multiple of 4 bytes.
struct DisplayPictureSize {
    bool valid = false;  // false when w or h does not fit a bitmap header
    int32_t w = 0;
    int32_t h = 0;
    int64_t rowBytes = 0;     // bands * w
    int64_t stride = 0;       // rowBytes rounded up to a multiple of 4
    uint64_t totalBytes = 0;  // stride * h
};
DisplayPictureSize ComputeDisplayPictureSize(int32_t width, int32_t height, int32_t bands,
                                             double scale);

// Draws the region (srcX, srcY, w, h) of a bottom-up bitmap at (0, 0) of target, one
// picture pixel per target pixel; srcY counts from the picture's top row. Parts of the region
// outside the picture or the target are left untouched. 8-bit pictures use a grey table
// (sample v shown as RGB (v, v, v)); 16-bit ones are read as 5-5-5 RGB words; 24-bit ones
// hold bands 3, 2, 1 and wider ones bands 1, 2, 3, ... in order: band 1 is shown red, band 2
// green, band 3 blue. (The map view reads its pictures with ReadPictureWindow instead.)
void CopyBitmapRegion(const BitmapInfoHeader& header, const uint8_t* bits, int32_t srcX,
                      int32_t srcY, int32_t w, int32_t h, const DisplayTarget& target);
