// The display picture: the whole raster resampled once per display scale, kept as a
// bottom-up device-independent bitmap, and regions of it copied to a pixel target.

#include "raster/DisplayPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/SystemMemory.h"
#include "raster/LargeImage.h"

namespace {
constexpr double kScaleTolerance = 0.000001;
constexpr uint8_t kPaddingByte = 0x80;

int64_t StrideOf(int64_t rowBytes) { return (rowBytes + 3) / 4 * 4; }

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// 5-bit channel to 8 bits, as display drivers widen 5-5-5 words.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
}  // namespace

DisplayPictureSize ComputeDisplayPictureSize(int32_t width, int32_t height, int32_t bands,
                                             double scale) {
    DisplayPictureSize s;
    const double fw = static_cast<double>(width) * scale;
    const double fh = static_cast<double>(height) * scale;
    const double maxDim = std::numeric_limits<int32_t>::max();
    if (!(fw >= 0 && fh >= 0 && fw <= maxDim && fh <= maxDim) || bands < 0) return s;
    s.w = static_cast<int32_t>(fw);
    s.h = static_cast<int32_t>(fh);
    s.rowBytes = static_cast<int64_t>(bands) * s.w;
    s.stride = StrideOf(s.rowBytes);
    // stride < 2^31 * 2^31 fits; the product with h may not fit in 64 bits.
    const double total = static_cast<double>(s.stride) * s.h;
    if (total >= 9.0e18) return s;
    s.totalBytes = static_cast<uint64_t>(s.stride) * static_cast<uint64_t>(s.h);
    s.valid = true;
    return s;
}

void CopyBitmapRegion(const BitmapInfoHeader& header, const uint8_t* bits, int32_t srcX,
                      int32_t srcY, int32_t w, int32_t h, const DisplayTarget& target) {
    if (!bits || !target.pixels || header.biWidth <= 0 || header.biHeight <= 0) return;
    const int bytesPerPixel = header.biBitCount / 8;
    if (bytesPerPixel < 1) return;
    const int64_t stride = StrideOf(static_cast<int64_t>(bytesPerPixel) * header.biWidth);
    // Clip the region to the picture and to the target, keeping the two in step.
    int64_t x0 = srcX, y0 = srcY, x1 = static_cast<int64_t>(srcX) + w,
            y1 = static_cast<int64_t>(srcY) + h;
    const int64_t tx0 = x0, ty0 = y0;  // picture point that lands on target (0, 0)
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>({x1, header.biWidth, tx0 + target.width});
    y1 = std::min<int64_t>({y1, header.biHeight, ty0 + target.height});
    for (int64_t py = y0; py < y1; ++py) {
        const uint8_t* row = bits + (header.biHeight - 1 - py) * stride;
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                                (py - ty0) * target.bytesPerLine);
        for (int64_t px = x0; px < x1; ++px) {
            const uint8_t* p = row + px * bytesPerPixel;
            uint32_t c;
            if (bytesPerPixel == 1) {
                c = Rgb(p[0], p[0], p[0]);
            } else if (bytesPerPixel == 2) {
                const uint32_t word = p[0] | (p[1] << 8);
                c = Rgb(Widen5((word >> 10) & 31), Widen5((word >> 5) & 31), Widen5(word & 31));
            } else if (bytesPerPixel == 3) {
                c = Rgb(p[2], p[1], p[0]);  // stored band 3, band 2, band 1
            } else {
                c = Rgb(p[0], p[1], p[2]);  // four bands and more are stored in band order
            }
            out[px - tx0] = c;
        }
    }
}

bool CLargeImage::PrepareDisplayPicture(double scale) {
    if (scale < kScaleTolerance) return false;
    auto lock = Lock();
    if (std::fabs(scale - displayScale) <= kScaleTolerance) return displayHeader != nullptr;
    if (!dataset) return false;

    const DisplayPictureSize size = ComputeDisplayPictureSize(width, height, bandCount, scale);
    if (!size.valid) return false;
    // The picture grows with the square of the scale. A request beyond what the system can
    // give is refused before anything is allocated or read, so the view stays responsive.
    const uint64_t limit =
        displayMemoryLimit != 0 ? displayMemoryLimit : AvailableMemoryBytes() / 2;
    if (size.totalBytes > limit || size.totalBytes > std::numeric_limits<size_t>::max())
        return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size.totalBytes]);
    if (!buffer) return false;
    std::memset(buffer.get(), 0, size.totalBytes);

    // One read of the whole raster, resampled by GDAL. Rows are read straight into their
    // padded places, which spares the second array a separate padding pass would need.
    if (size.w > 0 && size.h > 0 && bandCount > 0) {
        int bandMap[3] = {3, 2, 1};
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        // The result is not examined: what GDAL does not deliver stays 0.
        const CPLErr ignored = dataset->RasterIO(
            GF_Read, 0, 0, width, height, buffer.get(), size.w, size.h, GDT_Byte, bandCount,
            bandCount == 3 ? bandMap : nullptr, bandCount, size.stride, 1, nullptr);
        (void)ignored;
    }
    uint8_t* bits = buffer.get();
    if (size.stride != size.rowBytes)
        for (int32_t y = 0; y < size.h; ++y)
            std::memset(bits + y * size.stride + size.rowBytes, kPaddingByte,
                        static_cast<size_t>(size.stride - size.rowBytes));
    // Bottom-up rows, as the bitmap format keeps them.
    if (size.h > 1) {
        std::vector<uint8_t> tmp(static_cast<size_t>(size.stride));
        for (int32_t i = 0; i < size.h / 2; ++i) {
            uint8_t* a = bits + static_cast<int64_t>(i) * size.stride;
            uint8_t* b = bits + static_cast<int64_t>(size.h - 1 - i) * size.stride;
            std::memcpy(tmp.data(), a, tmp.size());
            std::memcpy(a, b, tmp.size());
            std::memcpy(b, tmp.data(), tmp.size());
        }
    }
    // Bi-level rasters hold 0 and 1: show the ones as white.
    if (bandCount == 1)
        for (int32_t y = 0; y < size.h; ++y) {
            uint8_t* row = bits + static_cast<int64_t>(y) * size.stride;
            for (int32_t x = 0; x < size.w; ++x)
                if (row[x] == 1) row[x] = 255;
        }

    auto header = std::make_unique<BitmapInfoHeader>();
    header->biWidth = size.w;
    header->biHeight = size.h;
    header->biPlanes = 1;
    header->biBitCount = static_cast<uint16_t>(8 * bandCount);
    header->biCompression = 0;
    header->biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(size.rowBytes) * size.h);
    displayBuffer = std::move(buffer);
    displayHeader = std::move(header);
    displayScale = scale;
    return true;
}

void CLargeImage::DrawDisplay(const DisplayTarget& target, int32_t srcX, int32_t srcY,
                              const DisplayArea& area, double scale) {
    auto lock = Lock();
    if (!PrepareDisplayPicture(scale)) return;
    CopyBitmapRegion(*displayHeader, displayBuffer.get(), srcX, srcY, area.right - area.left,
                     area.bottom - area.top, target);
}
