#pragma once
// JPEG files written through libjpeg itself, for tests that need what GDAL's JPEG writer
// cannot choose: the chroma sampling (4:4:4, 4:2:2, 4:2:0) and a progressive file.

#include <string>

#include "support/TestImages.h"

struct JpegLayout {
    // Sampling factors of the first (luma) component; the others are 1 x 1. 2 x 2 is 4:2:0,
    // 2 x 1 is 4:2:2, 1 x 1 is 4:4:4. One band ignores them.
    int hSampling = 2;
    int vSampling = 2;
    int quality = 85;
    bool progressive = false;  // libjpeg's simple progression instead of one baseline scan
};

// Writes the recipe's pixels (1 band: grey; 3 bands: RGB, stored as YCbCr) to path. False
// when libjpeg failed or the recipe has another band count.
bool WriteJpegWithSampling(const std::string& path, const ImageRecipe& recipe,
                           const JpegLayout& layout);

// The layout of the JPEG file at path as its header gives it (quality is left as it is), and
// its number of components in *bands. False when it is no JPEG file libjpeg reads.
bool ReadJpegLayout(const std::string& path, JpegLayout* layout, int* bands);
