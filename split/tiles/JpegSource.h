#pragma once
// Baseline and progressive JPEG files as split sources: how much of a file decodes. GDAL's
// JPEG driver fills the rows of a file cut short with grey and reads on without an error, so
// the split asks here which rows the file really holds.

#include <cstdint>
#include <string>

// The number of rows of the JPEG file at path (native name) that decode before its data ends
// or turns corrupt: `height` for a whole file. A file that ends with its end-of-image marker
// is taken as whole at once; any other is decoded at one eighth of its size to find the row
// (a progressive one without that marker: 0).
int32_t JpegRowsThatDecode(const std::string& path, int32_t height);

// What decoding the JPEG file at path (native name) holds in memory, from its header alone.
// A file of several scans (a progressive one) is decoded whole: libjpeg holds every
// coefficient of the image (two bytes each, 64 per 8 x 8 block of each component: about
// 3 bytes a pixel at 4:2:0, 6 at 4:4:4) for as long as the GDAL handle that reads it lives.
// GDAL gives libjpeg a memory limit (500 MiB, or the JPEGMEM environment variable's when that
// is set), and the decoding fails above it: libjpeg has nowhere else to put the coefficients.
// GDAL also refuses by its own reckoning (the blocks divided by the sampling factors, plus
// 1 MiB: never more than needBytes) unless GDAL_ALLOW_LARGE_LIBJPEG_MEM_ALLOC is set, which
// leaves libjpeg's limit as it is.
struct JpegDecoding {
    bool header = false;         // the header was read
    bool wholeImage = false;     // several scans: every coefficient is held at once
    int64_t coefficientBytes = 0;  // libjpeg's coefficient arrays
    int64_t needBytes = 0;         // those and (at most) all else libjpeg allocates
    int64_t limitBytes = 0;        // libjpeg's limit as GDAL sets it; 0: none
    bool AboveLimit() const { return wholeImage && limitBytes > 0 && needBytes > limitBytes; }
};
JpegDecoding ReadJpegDecoding(const std::string& path);

// True when GDAL reads the dataset through its JPEG driver from a file decoded whole.
class GDALDataset;
bool DecodedWhole(GDALDataset* ds, const std::string& path);
