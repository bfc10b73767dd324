/*
 * Fits a plane similarity (scale, rotation, two shifts) from source to target positions by least
 * squares, and applies it. AddPair collects pairs. Solve centres both point sets on their means,
 * sums their cross products and sets the parameters. Transform uses them only once solved is set,
 * and Reset returns to the identity and drops the pairs.
 */
#include "georef/FourParameter.h"

#include <cmath>

void CMapImageFourParameter::Reset() {
    solved = 0;
    scale = 1.0;
    rotation = shiftX = shiftY = centreX = centreY = 0;
    // Swapping with an empty vector frees the storage too, which clear would keep.
    std::vector<FourParCalData>().swap(calData);
}

void CMapImageFourParameter::AddPair(const Coordinate& source, const Coordinate& target) {
    FourParCalData d;
    d.source = source;
    d.target = target;
    calData.push_back(d);
}

int32_t CMapImageFourParameter::Solve() {
    solved = 0;
    const size_t n = calData.size();
    if (n == 0) return 0;

    double mx = 0, my = 0, mX = 0, mY = 0;
    for (const auto& d : calData) {
        mx += d.source.x;
        my += d.source.y;
        mX += d.target.x;
        mY += d.target.y;
    }
    mx /= n;
    my /= n;
    mX /= n;
    mY /= n;

    double A = 0, B = 0, D = 0;
    for (auto& d : calData) {
        d.sourceReduced.x = d.source.x - mx;
        d.sourceReduced.y = d.source.y - my;
        d.targetReduced.x = d.target.x - mX;
        d.targetReduced.y = d.target.y - mY;
        const double x = d.sourceReduced.x, y = d.sourceReduced.y;
        const double X = d.targetReduced.x, Y = d.targetReduced.y;
        A += x * X + y * Y;
        B += x * Y - y * X;
        D += x * x + y * y;
    }

    if (D == 0) {
        // One pixel position only: nothing to fit, the transformation is the identity.
        solved = 1;
        rotation = shiftX = shiftY = 0;
        scale = 1.0;
        return 1;
    }
    // Example: sources (0,0),(2,0) with targets (0,0),(0,2) give A = 0, B = 2, D = 2, so rotation
    // = pi/2 and scale = 1.
    rotation = std::atan2(B, A);
    scale = std::sqrt(A * A + B * B) / D;
    const double P = scale * std::cos(rotation);
    const double Q = scale * std::sin(rotation);
    // The shifts carry the mean source exactly onto the mean target.
    shiftX = mX - P * mx + Q * my;
    shiftY = mY - Q * mx - P * my;
    solved = 1;
    return 1;
}

Coordinate CMapImageFourParameter::Transform(double x, double y) const {
    Coordinate r;
    if (!solved) {
        r.x = x;
        r.y = y;
        return r;
    }
    const double c = std::cos(rotation), s = std::sin(rotation);
    r.x = scale * (x * c - y * s) + shiftX;
    r.y = scale * (x * s + y * c) + shiftY;
    return r;
}
