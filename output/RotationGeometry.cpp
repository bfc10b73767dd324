#include "output/RotationGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
struct Corner {
    float x, y;
};

// (x, y) -> (x*cosA + y*sinA, y*cosA - x*sinA), every intermediate kept in single precision.
Corner Turn(float x, float y, float sinA, float cosA) {
    const float xc = x * cosA;
    const float ys = y * sinA;
    const float yc = y * cosA;
    const float xs = x * sinA;
    return Corner{xc + ys, yc - xs};
}

float Spread(float a, float b) { return std::fabs(a - b); }

// Index of the first i in [begin, end] where a monotone predicate (false ... true) holds,
// or end + 1 when it never does.
template <typename Pred>
int64_t FirstTrue(int64_t begin, int64_t end, Pred pred) {
    int64_t lo = begin, hi = end + 1;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
}  // namespace

RotationGeometry ComputeRotationGeometry(int32_t w, int32_t h, double angleDeg) {
    RotationGeometry g;
    const double theta = angleDeg * kRotateDegToRad;
    g.sinA = static_cast<float>(std::sin(theta));
    g.cosA = static_cast<float>(std::cos(theta));

    const float hw = static_cast<float>((w - 1) * 0.5);
    const float hh = static_cast<float>((h - 1) * 0.5);
    const Corner k1 = Turn(-hw, hh, g.sinA, g.cosA);
    const Corner k2 = Turn(hw, hh, g.sinA, g.cosA);
    const Corner k3 = Turn(hw, -hh, g.sinA, g.cosA);
    const Corner k4 = Turn(-hw, -hh, g.sinA, g.cosA);
    const float spanX = std::max(Spread(k2.x, k4.x), Spread(k3.x, k1.x));
    const float spanY = std::max(Spread(k2.y, k4.y), Spread(k1.y, k3.y));
    g.newW = static_cast<int64_t>(static_cast<double>(spanX) + 1);
    g.newH = static_cast<int64_t>(static_cast<double>(spanY) + 1);

    const float cxO = static_cast<float>((w - 1) * 0.5);
    const float cyO = static_cast<float>((h - 1) * 0.5);
    const float cxN = static_cast<float>((g.newW - 1) * 0.5);
    const float cyN = static_cast<float>((g.newH - 1) * 0.5);
    const float sinCy = g.sinA * cyN;
    const float cosCx = g.cosA * cxN;
    const float sumX = sinCy + cosCx;
    g.tx = cxO - sumX;
    const float cxSin = cxN * g.sinA;
    const float cyCos = cyN * g.cosA;
    const float diffY = cxSin - cyCos;
    g.ty = cyO + diffY;
    return g;
}

RotationRowSampler::RotationRowSampler(const RotationGeometry& g, int32_t srcW, int32_t srcH,
                                       int64_t row)
    : sin_(g.sinA),
      cos_(g.cosA),
      tx_(g.tx),
      ty_(g.ty),
      rowX_(static_cast<double>(row) * g.sinA),
      rowY_(static_cast<double>(row) * g.cosA),
      newW_(g.newW),
      srcW_(srcW),
      srcH_(srcH) {}

bool RotationRowSampler::InsideRun(int64_t* first, int64_t* last) const {
    if (newW_ <= 0) return false;
    const int64_t end = newW_ - 1;
    // Along a row x changes with the sign of cosA and y with the sign of -sinA (a zero
    // coefficient keeps it constant), so each of the four bounds holds on a prefix or a
    // suffix of the row; their intersection is the run.
    int64_t lo = 0, hi = end;
    auto limit = [&](bool increasing, auto atLeast) {
        // atLeast(i): the bound holds at i when "increasing" says it holds from some i on.
        if (increasing) {
            lo = std::max(lo, FirstTrue(0, end, atLeast));
        } else {
            hi = std::min(hi, FirstTrue(0, end, [&](int64_t i) { return !atLeast(i); }) - 1);
        }
    };
    const bool xUp = cos_ >= 0;
    const bool yUp = -sin_ >= 0;
    limit(xUp, [&](int64_t i) { return SourceX(i) >= 0; });
    limit(!xUp, [&](int64_t i) { return SourceX(i) <= srcW_ - 1; });
    limit(yUp, [&](int64_t i) { return SourceY(i) >= 0; });
    limit(!yUp, [&](int64_t i) { return SourceY(i) <= srcH_ - 1; });
    if (lo > hi) return false;
    *first = lo;
    *last = hi;
    return true;
}

bool SourceWindowOfRows(const RotationGeometry& g, int32_t srcW, int32_t srcH, int64_t r0,
                        int64_t n, SourceWindow* window) {
    SourceWindow w{srcW, -1, srcH, -1};
    for (int64_t j = r0; j < r0 + n; ++j) {
        const RotationRowSampler row(g, srcW, srcH, j);
        int64_t first = 0, last = -1;
        if (!row.InsideRun(&first, &last)) continue;
        // x and y are monotone along the row: their extremes lie at the ends of the run.
        for (int64_t i : {first, last}) {
            w.colMin = std::min(w.colMin, row.SourceX(i));
            w.colMax = std::max(w.colMax, row.SourceX(i));
            w.rowMin = std::min(w.rowMin, row.SourceY(i));
            w.rowMax = std::max(w.rowMax, row.SourceY(i));
        }
    }
    *window = w;
    return w.colMax >= w.colMin;
}
