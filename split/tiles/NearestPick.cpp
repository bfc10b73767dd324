#include "split/tiles/NearestPick.h"

#include <algorithm>
#include <cmath>

namespace {
// GDAL nudges every position by this much before truncating it.
constexpr double kNudge = 1e-10;

int32_t Clamp(double v, int32_t last) {
    return static_cast<int32_t>(std::min(std::max(0.0, v), static_cast<double>(last)));
}
}  // namespace

std::vector<int32_t> NearestPickRows(int32_t yOff, int32_t windowHeight, int32_t bufferHeight,
                                     int32_t imageHeight) {
    std::vector<int32_t> rows(static_cast<size_t>(std::max(bufferHeight, 0)));
    if (rows.empty()) return rows;
    const double step = static_cast<double>(windowHeight) / bufferHeight;
    for (int32_t r = 0; r < bufferHeight; ++r)
        rows[r] = Clamp(((r + 0.5) * step + yOff) + kNudge, imageHeight - 1);
    return rows;
}

std::vector<int32_t> NearestPickColumns(int32_t xOff, int32_t windowWidth, int32_t bufferWidth,
                                        int32_t imageWidth) {
    std::vector<int32_t> columns(static_cast<size_t>(std::max(bufferWidth, 0)));
    if (columns.empty()) return columns;
    const double step = static_cast<double>(windowWidth) / bufferWidth;
    if (step == std::floor(step)) {
        const int32_t n = static_cast<int32_t>(step);
        const int32_t first = static_cast<int32_t>((0.5 * step + xOff) + kNudge);
        for (int32_t k = 0; k < bufferWidth; ++k)
            columns[k] = std::min(first + k * n, imageWidth - 1);
        return columns;
    }
    double x = (0.5 * step + xOff) + kNudge;
    for (int32_t k = 0; k < bufferWidth; ++k, x += step) columns[k] = Clamp(x, imageWidth - 1);
    return columns;
}
