/*
 * Turns a raster about its centre by the nearest-pixel rule: TurnFrameFor works out the turned
 * size and the offsets in single precision, and TurnByRule maps every output pixel back into the
 * source with them. ReadRaster loads a file into the same raster form.
 */
#include "support/TurnRule.h"

#include <cmath>

#include "support/TestImages.h"

TurnFrame TurnFrameFor(int w, int h, double angleDeg) {
    TurnFrame f;
    // Degrees to radians.
    const double theta = angleDeg * 0.01745329251994278;
    f.s = static_cast<float>(std::sin(theta));
    f.c = static_cast<float>(std::cos(theta));
    const float hw = static_cast<float>((w - 1) * 0.5);
    const float hh = static_cast<float>((h - 1) * 0.5);
    // Corners (-hw, hh), (hw, hh), (hw, -hh), (-hw, -hh) turned in single precision.
    const float cornerX[4] = {-hw, hw, hw, -hw};
    const float cornerY[4] = {hh, hh, -hh, -hh};
    float tX[4], tY[4];
    for (int k = 0; k < 4; ++k) {
        // Each product is rounded to float before the sum.
        const float a = cornerX[k] * f.c, b = cornerY[k] * f.s;
        const float d = cornerY[k] * f.c, e = cornerX[k] * f.s;
        tX[k] = a + b;
        tY[k] = d - e;
    }
    const float spanX = std::fmax(std::fabs(tX[1] - tX[3]), std::fabs(tX[2] - tX[0]));
    const float spanY = std::fmax(std::fabs(tY[1] - tY[3]), std::fabs(tY[0] - tY[2]));
    // The wider diagonal plus one, truncated: 100 x 80 at 90 degrees spans 79 by 99, giving 80 x
    // 100.
    f.w = static_cast<int>(spanX + 1.0);
    f.h = static_cast<int>(spanY + 1.0);
    const float cxO = static_cast<float>((w - 1) * 0.5), cyO = static_cast<float>((h - 1) * 0.5);
    const float cxN = static_cast<float>((f.w - 1) * 0.5),
                cyN = static_cast<float>((f.h - 1) * 0.5);
    const float p1 = f.s * cyN, p2 = f.c * cxN, p3 = cxN * f.s, p4 = cyN * f.c;
    const float sum = p1 + p2, diff = p3 - p4;
    // The offsets send the new centre onto the old one; for that 80 x 100 result tx is 0 and ty is
    // 79.
    f.tx = cxO - sum;
    f.ty = cyO + diff;
    return f;
}

PixelRaster TurnByRule(const PixelRaster& src, double angleDeg) {
    const TurnFrame f = TurnFrameFor(src.w, src.h, angleDeg);
    PixelRaster out;
    out.w = f.w;
    out.h = f.h;
    out.bands = src.bands;
    // Every sample starts at 255, which stays wherever no source pixel maps.
    out.pixels.assign(static_cast<size_t>(out.w) * out.h * out.bands, 255);
    for (int j = 0; j < out.h; ++j) {
        for (int i = 0; i < out.w; ++i) {
            const double di = i, dj = j;
            // Adding 0.5 before truncating picks the nearest source pixel for non-negative
            // coordinates.
            const auto x = static_cast<long long>(di * f.c + dj * f.s + f.tx + 0.5);
            const auto y = static_cast<long long>(-di * f.s + dj * f.c + f.ty + 0.5);
            if (x < 0 || x >= src.w || y < 0 || y >= src.h) continue;
            for (int b = 0; b < src.bands; ++b)
                out.pixels[(static_cast<size_t>(j) * out.w + i) * out.bands + b] =
                    src.pixels[(static_cast<size_t>(y) * src.w + x) * src.bands + b];
        }
    }
    return out;
}

PixelRaster ReadRaster(const std::string& path) {
    PixelRaster r;
    r.pixels = ReadAllPixels(path, &r.w, &r.h, &r.bands);
    return r;
}
