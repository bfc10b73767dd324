/*
 * Turns any window of the display picture into 0xFFRRGGBB pixels. PictureGridAt fixes the
 * picture's size for a scale, and DisplayColoursOf decides once which bands, palette and stretch
 * apply. ReadPictureWindow then reads the window strip by strip through ReadFloatingWindow, which
 * maps picture pixels to fractional source positions, and converts each sample with those colours.
 * keepGoing is asked between strips and, through Progress, during each GDAL read.
 */
#include "raster/DisplayPictureWindow.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Bytes of samples one strip read may hold; strips keep the reading interruptible and its
// buffer small whatever the window's size.
constexpr int64_t kStripBytes = 4 << 20;

// GDAL progress callback: pProgressData carries the keepGoing function, and answering FALSE makes
// GDAL abort the read.
int CPL_STDCALL Progress(double, const char*, void* data) {
    return (*static_cast<const std::function<bool()>*>(data))() ? TRUE : FALSE;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Maps low to 0 and low + span to 255, rounding and clamping. For example, low 100, span 1000 and
// v 600 give level 127.5, shown as 128. A NaN sample or a span that is not positive gives black.
uint8_t Stretched(float v, double low, double span) {
    if (!(span > 0) || std::isnan(v)) return 0;
    const double level = (v - low) * 255.0 / span;
    return static_cast<uint8_t>(std::clamp(level + 0.5, 0.0, 255.0));
}
}  // namespace

// The !(...) test also rejects NaN. For example, 1000 x 700 at scale 0.25 gives 250 x 175, and 3 x
// 3 at 0.5 gives 1 x 1. A rejected size returns the all-zero grid, which ReadPictureWindow draws
// as nothing.
PictureGrid PictureGridAt(int32_t rasterWidth, int32_t rasterHeight, double scale) {
    PictureGrid g;
    const double w = static_cast<double>(rasterWidth) * scale;
    const double h = static_cast<double>(rasterHeight) * scale;
    const double limit = std::numeric_limits<int32_t>::max();
    if (!(w >= 0 && h >= 0 && w <= limit && h <= limit)) return g;
    g.rasterWidth = rasterWidth;
    g.rasterHeight = rasterHeight;
    g.width = static_cast<int32_t>(w);
    g.height = static_cast<int32_t>(h);
    return g;
}

// For example, 2 bands give 1, and 4 bands give 3.
int32_t ShownBandCount(int32_t bandCount) { return bandCount >= 3 ? 3 : std::min(bandCount, 1); }

DisplayColours DisplayColoursOf(GDALDataset& dataset) {
    DisplayColours c;
    const int count = dataset.GetRasterCount();
    c.shown = ShownBandCount(count);
    if (c.shown == 0) return c;
    if (c.shown == 3) {
        // found[k] keeps the first band with each interpretation. The default 1, 2, 3 is replaced
        // only when red, green and blue are all found.
        int found[3] = {0, 0, 0};
        const GDALColorInterp wanted[3] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand};
        for (int b = 1; b <= count; ++b)
            for (int k = 0; k < 3; ++k)
                if (found[k] == 0 &&
                    dataset.GetRasterBand(b)->GetColorInterpretation() == wanted[k])
                    found[k] = b;
        if (found[0] && found[1] && found[2]) c.bands = {{found[0], found[1], found[2]}};
    }
    // A single shown band wider than Byte switches every shown band to the stretch.
    bool allBytes = true;
    for (int k = 0; k < c.shown; ++k)
        if (dataset.GetRasterBand(c.bands[k])->GetRasterDataType() != GDT_Byte) allBytes = false;
    if (c.shown == 1 && allBytes) {
        if (const GDALColorTable* table = dataset.GetRasterBand(1)->GetColorTable()) {
            // Palette entries beyond the table's count stay opaque black.
            c.palette.assign(256, 0xFF000000u);
            const int entries = std::min(256, table->GetColorEntryCount());
            for (int i = 0; i < entries; ++i) {
                const GDALColorEntry* e = table->GetColorEntry(i);
                c.palette[i] = Rgb(static_cast<uint8_t>(e->c1), static_cast<uint8_t>(e->c2),
                                   static_cast<uint8_t>(e->c3));
            }
        } else {
            // Only a raster with exactly one band gets this, so band 1 of a two-band raster shows
            // as plain grey.
            c.biLevelOnes = count == 1;
        }
    }
    if (allBytes) return c;
    c.identity = false;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    for (int k = 0; k < c.shown; ++k) {
        double minMax[2] = {0, 0};
        // A band whose minimum and maximum cannot be computed keeps low 0 and span 0, which the
        // loop below turns into low -1 and span 1.
        if (dataset.GetRasterBand(c.bands[k])->ComputeRasterMinMax(TRUE, minMax) != CE_None)
            continue;
        c.low[k] = minMax[0];
        c.span[k] = minMax[1] - minMax[0];
    }
    // A band of one value shows at full strength: mid grey, the stretch's middle, is the view's
    // background colour, so a constant image would look like no image at all.
    for (int k = 0; k < c.shown; ++k)
        if (c.span[k] == 0) c.low[k] -= 1.0, c.span[k] = 1.0;
    return c;
}

CPLErr ReadFloatingWindow(GDALDataset& source, double x, double y, double width, double height,
                          void* buffer, int32_t bufferWidth, int32_t bufferHeight,
                          GDALDataType type, int bands, int* bandMap, GSpacing pixelSpace,
                          GSpacing lineSpace, GSpacing bandSpace,
                          const std::function<bool()>& keepGoing) {
    const int32_t sourceW = source.GetRasterXSize(), sourceH = source.GetRasterYSize();
    const double dfXSize = std::min(width, sourceW - x);
    const double dfYSize = std::min(height, sourceH - y);
    // The whole source pixels the floating window touches.
    const int32_t nXOff = std::clamp(static_cast<int32_t>(std::floor(x)), 0, sourceW - 1);
    const int32_t nXEnd =
        std::clamp(static_cast<int32_t>(std::ceil(x + dfXSize)), nXOff + 1, sourceW);
    const int32_t nYOff = std::clamp(static_cast<int32_t>(std::floor(y)), 0, sourceH - 1);
    const int32_t nYEnd =
        std::clamp(static_cast<int32_t>(std::ceil(y + dfYSize)), nYOff + 1, sourceH);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    // Makes GDAL choose source pixels by dfXOff..dfYSize rather than by the integer window, which
    // must still cover them.
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = x;
    extra.dfYOff = y;
    extra.dfXSize = dfXSize;
    extra.dfYSize = dfYSize;
    extra.pfnProgress = Progress;
    extra.pProgressData = const_cast<std::function<bool()>*>(&keepGoing);
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    return source.RasterIO(GF_Read, nXOff, nYOff, nXEnd - nXOff, nYEnd - nYOff, buffer, bufferWidth,
                           bufferHeight, type, bands, bandMap, pixelSpace, lineSpace, bandSpace,
                           &extra);
}

bool ReadPictureWindow(GDALDataset& source, const PictureGrid& grid, const PictureWindow& window,
                       const DisplayColours& colours, const DisplayTarget& target,
                       const std::function<bool()>& keepGoing) {
    // Nothing to draw still counts as finished; only an interruption returns false.
    if (window.width <= 0 || window.height <= 0 || grid.width <= 0 || grid.height <= 0) return true;
    const int32_t sourceW = source.GetRasterXSize(), sourceH = source.GetRasterYSize();
    const int32_t shown = colours.shown;
    if (shown == 0 || sourceW <= 0 || sourceH <= 0) return true;
    for (int k = 0; k < shown; ++k)
        if (colours.bands[k] < 1 || colours.bands[k] > source.GetRasterCount()) return true;
    // Byte samples are read as they are. Everything else is read as Float32 for Stretched.
    const bool bytes = colours.identity;
    const GDALDataType type = bytes ? GDT_Byte : GDT_Float32;
    const int sampleSize = bytes ? 1 : 4;
    const int64_t rowBytes = static_cast<int64_t>(window.width) * shown * sampleSize;
    // Fits as many rows as 4 MiB holds, at least 1 and at most the window. For example, 2000
    // columns of 3 float bands make 24000 bytes a row, so 174 rows a strip.
    const int32_t stripRows =
        static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / rowBytes, 1, window.height));
    std::vector<uint8_t> strip(static_cast<size_t>(rowBytes * stripRows));
    int bandMap[3] = {colours.bands[0], colours.bands[1], colours.bands[2]};
    // The palette is used only at the 256 entries DisplayColoursOf builds.
    const uint32_t* palette = colours.palette.size() == 256 ? colours.palette.data() : nullptr;
    // Picture pixel i of the grid stands for the source position (i + 0.5) * sourceW /
    // grid.width; a window starting at picture pixel x therefore starts at source position
    // x * sourceW / grid.width, fractions included, which GDAL takes as a floating window.
    const double fx = static_cast<double>(sourceW) / grid.width;
    const double fy = static_cast<double>(sourceH) / grid.height;

    for (int32_t r0 = 0; r0 < window.height; r0 += stripRows) {
        if (!keepGoing()) return false;
        const int32_t rows = std::min(stripRows, window.height - r0);
        // Zeroed each pass, so samples a failed read leaves unwritten show black rather than the
        // previous strip.
        std::fill(strip.begin(), strip.end(), 0);
        // Bands are interleaved per pixel, so sample b of pixel x is at x * shown + b. For
        // example, with fy 4, a strip starting at picture row 184 starts at source row 736.
        const CPLErr err = ReadFloatingWindow(
            source, window.x * fx, (static_cast<double>(window.y) + r0) * fy, window.width * fx,
            rows * fy, strip.data(), window.width, rows, type, shown, bandMap,
            static_cast<GSpacing>(shown) * sampleSize, rowBytes, sampleSize, keepGoing);
        // A failed read leaves black samples; an interrupted one ends the picture.
        if (err != CE_None && !keepGoing()) return false;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t ty = r0 + r;
            // Later rows lie further down, so none of them fits either.
            if (ty >= target.height) break;
            auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                                    ty * target.bytesPerLine);
            const uint8_t* in = strip.data() + r * rowBytes;
            const int32_t n = std::min(window.width, target.width);
            for (int32_t x = 0; x < n; ++x) {
                uint8_t v[3];
                if (bytes) {
                    for (int b = 0; b < shown; ++b) v[b] = in[x * shown + b];
                } else {
                    const auto* f = reinterpret_cast<const float*>(in) + x * shown;
                    for (int b = 0; b < shown; ++b)
                        v[b] = Stretched(f[b], colours.low[b], colours.span[b]);
                }
                if (palette) {
                    out[x] = palette[v[0]];
                } else if (shown == 1) {
                    // biLevelOnes is only ever set for Byte samples, so v[0] here is the raw
                    // sample.
                    if (colours.biLevelOnes && v[0] == 1) v[0] = 255;
                    out[x] = Rgb(v[0], v[0], v[0]);
                } else {
                    out[x] = Rgb(v[0], v[1], v[2]);
                }
            }
        }
    }
    return true;
}
