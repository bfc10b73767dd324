/*
 * Reproduces GDAL's nearest-neighbour picks and overview choice as plain arithmetic on positions.
 * Rows and columns are picked apart, each buffer pixel taking the source pixel under its centre,
 * nudged and truncated. ChooseOverview finds the overview a read would use, MapIntoOverview
 * carries one window axis into it, and NearestPickInOverview joins that mapping to the row and
 * column picks.
 */
#include "split/tiles/NearestPick.h"

#include <algorithm>
#include <cmath>

namespace {
// GDAL nudges every position by this much before truncating it.
constexpr double kNudge = 1e-10;

// Clamps into [0, last] and then truncates, so -0.3 gives 0 and 9.7 with last 9 gives 9.
int32_t Clamp(double v, int32_t last) {
    return static_cast<int32_t>(std::min(std::max(0.0, v), static_cast<double>(last)));
}

// Allowance of GDAL's overview choice, and the closeness that ends its search.
constexpr double kOversampling = 1.2;
constexpr double kCloseEnough = 0.1;
}  // namespace

std::vector<int32_t> NearestPickRows(int32_t yOff, int32_t windowHeight, int32_t bufferHeight,
                                     int32_t imageHeight) {
    std::vector<int32_t> rows(static_cast<size_t>(std::max(bufferHeight, 0)));
    if (rows.empty()) return rows;
    const double step = static_cast<double>(windowHeight) / bufferHeight;
    // Ten rows from yOff 0 into 4 give a step of 2.5 and centres 1.25, 3.75, 6.25 and 8.75, so
    // rows 1, 3, 6 and 8.
    for (int32_t r = 0; r < bufferHeight; ++r)
        rows[r] = Clamp(((r + 0.5) * step + yOff) + kNudge, imageHeight - 1);
    return rows;
}

std::vector<int32_t> NearestPickColumns(int32_t xOff, int32_t windowWidth, int32_t bufferWidth,
                                        int32_t imageWidth) {
    std::vector<int32_t> columns(static_cast<size_t>(std::max(bufferWidth, 0)));
    if (columns.empty()) return columns;
    const double step = static_cast<double>(windowWidth) / bufferWidth;
    // A step of 2 with xOff 4 gives first = 5 and then 7, 9 and so on, capped at the last column
    // but not clamped below 0.
    if (step == std::floor(step)) {
        const int32_t n = static_cast<int32_t>(step);
        const int32_t first = static_cast<int32_t>((0.5 * step + xOff) + kNudge);
        for (int32_t k = 0; k < bufferWidth; ++k)
            columns[k] = std::min(first + k * n, imageWidth - 1);
        return columns;
    }
    // The running sum carries the rounding of each addition, so late columns can fall one pixel
    // from (k + 0.5) * step.
    double x = (0.5 * step + xOff) + kNudge;
    for (int32_t k = 0; k < bufferWidth; ++k, x += step) columns[k] = Clamp(x, imageWidth - 1);
    return columns;
}

int32_t ChooseOverview(const std::vector<OverviewSize>& overviews, int32_t imageWidth,
                       int32_t imageHeight, int32_t width, int32_t height, int32_t bufferWidth,
                       int32_t bufferHeight) {
    if (bufferWidth <= 0 || bufferHeight <= 0 || width <= 0 || height <= 0) return -1;
    // No axis is reduced, so the image itself is read.
    if (bufferWidth >= width && bufferHeight >= height) return -1;
    const double x = static_cast<double>(width) / bufferWidth;
    const double y = static_cast<double>(height) / bufferHeight;
    // Width 1000 into 100 (x = 10) and height 1000 into 250 (y = 4) give desired 4.
    const double desired = x < y || bufferHeight == 1 ? x : y;
    int32_t best = -1;
    double bestResolution = 0;
    for (size_t k = 0; k < overviews.size(); ++k) {
        const OverviewSize& o = overviews[k];
        if (o.width <= 0 || o.height <= 0 || o.width > imageWidth || o.height > imageHeight)
            continue;
        const double rx = static_cast<double>(imageWidth) / o.width;
        const double ry = static_cast<double>(imageHeight) / o.height;
        const double resolution = rx < ry ? rx : ry;
        // With desired 4 and overviews at 2, 4 and 8 in that order, 2 is taken, then 4 is taken
        // and ends the search; 8 would fail as it is not below 4.8.
        if (resolution >= desired * kOversampling || resolution <= bestResolution) continue;
        // Checked after the resolution test, so a skipped overview never becomes best.
        if (o.skipped) continue;
        best = static_cast<int32_t>(k);
        bestResolution = resolution;
        if (std::fabs(desired - resolution) < kCloseEnough) break;
    }
    return best;
}

OverviewAxis MapIntoOverview(int32_t offset, int32_t size, int32_t imageSize,
                             int32_t overviewSize) {
    const double res = static_cast<double>(imageSize) / overviewSize;
    OverviewAxis a;
    // Image 1000 and overview 250 give res 4: offset 10 maps to 3 and size 30 to 8.
    a.offset = std::min(overviewSize - 1, static_cast<int32_t>(offset / res + 0.5));
    a.size = std::max(1, static_cast<int32_t>(size / res + 0.5));
    // Keeps offset + size within the overview.
    a.size = std::min(a.size, overviewSize - a.offset);
    return a;
}

void NearestPickInOverview(const OverviewSize& overview, int32_t imageWidth, int32_t imageHeight,
                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t bufferWidth,
                           int32_t bufferHeight, std::vector<int32_t>* rows,
                           std::vector<int32_t>* columns) {
    // GDAL 3.6 picks from the whole-pixel window (a window of the buffer's size is read pixel
    // for pixel, which is the same pick).
    const OverviewAxis ax = MapIntoOverview(x, width, imageWidth, overview.width);
    const OverviewAxis ay = MapIntoOverview(y, height, imageHeight, overview.height);
    *rows = NearestPickRows(ay.offset, ay.size, bufferHeight, overview.height);
    *columns = NearestPickColumns(ax.offset, ax.size, bufferWidth, overview.width);
}
