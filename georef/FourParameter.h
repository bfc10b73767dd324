#pragma once
// Least-squares plane similarity (scale, rotation, two shifts) from pixel to survey positions.
// Pixel: x = column (right), y = row (down). Survey: x = north, y = east.

#include <cstdint>
#include <vector>

struct Coordinate {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct FourParCalData {
    Coordinate source;         // pixel position
    Coordinate target;         // measured survey position
    Coordinate sourceReduced;  // source minus the mean of all sources (set by Solve)
    Coordinate targetReduced;  // target minus the mean of all targets (set by Solve)
};

class CMapImageFourParameter {
public:
    CMapImageFourParameter() = default;
    virtual ~CMapImageFourParameter() = default;

    void Reset();
    void AddPair(const Coordinate& source, const Coordinate& target);
    // 1 on success, 0 when there are no pairs.
    int32_t Solve();
    // Survey position (x north, y east) of a pixel position; the identity while unsolved.
    Coordinate Transform(double x, double y) const;

    int32_t solved = 0;
    double scale = 1.0;     // survey units per pixel
    double rotation = 0;    // radians, -pi..pi
    double shiftX = 0;      // north shift
    double shiftY = 0;      // east shift
    double centreX = 0;     // reserved, stays 0
    double centreY = 0;     // reserved, stays 0
    std::vector<FourParCalData> calData;
};
