#pragma once
// A control-point image that is not north up: 100 x 80 pixels of 2 m whose columns run 30
// degrees east of south-east (fit rotation 120 degrees), with four points that the fit
// matches to the millimetre.

#include <string>
#include <vector>

#include "georef/CorrectModel.h"

struct TiltedPoint {
    int px, py;
    double north, east;  // measured, three decimals as the correction file keeps them
};

// The four points, at pixels (10, 10), (90, 10), (10, 70) and (90, 70).
std::vector<TiltedPoint> TiltedPoints();
// The correction file of the tilted image.
std::string TiltedGcl();
