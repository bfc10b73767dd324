/*
 * Produces the four control points of a rotated 2 m image and the correction file that lists them;
 * TiltedGcl calls TiltedPoints, so both always share one set of values.
 */
#include "support/TiltedImage.h"

#include <cmath>

#include "platform/LenientNumber.h"

std::vector<TiltedPoint> TiltedPoints() {
    const double k = 2.0, theta = 120.0 * M_PI / 180.0;
    const double n0 = 4000000.0, e0 = 500000.0;
    std::vector<TiltedPoint> points;
    for (int py : {10, 70}) {
        for (int px : {10, 90}) {
            // Pixel (10, 10) gives north 3999972.679 and east 500007.321.
            const double n = k * (px * std::cos(theta) - py * std::sin(theta)) + n0;
            const double e = k * (px * std::sin(theta) + py * std::cos(theta)) + e0;
            // Rounding through text makes each value equal what the three-decimal file reads back.
            points.push_back({px, py, ParseLenientDouble(FormatFixed(n, 3)),
                              ParseLenientDouble(FormatFixed(e, 3))});
        }
    }
    return points;
}

std::string TiltedGcl() {
    std::string text = "PIXELSIZE:100, 80,\r\nCORRECTTYPE:CONTROLPOINT\r\n";
    int i = 0;
    for (const TiltedPoint& p : TiltedPoints()) {
        text += "CTRLPOINT:1,P" + std::to_string(++i) + "," + std::to_string(p.px) + "," +
                std::to_string(p.py) + "," + FormatFixed(p.north, 3) + "," +
                FormatFixed(p.east, 3) + ",0.000,0.000,\r\n";
    }
    return text;
}
