/*
 * Sums the squared residual lengths of the used points and takes the root of their mean.
 */
#include "georef/ResidualSummary.h"

#include <cmath>

ResidualSummary SummariseResiduals(const std::vector<ImageCorrectPoint>& points) {
    ResidualSummary s;
    double sum = 0;
    for (const ImageCorrectPoint& p : points) {
        if (p.used == 0) continue;
        ++s.usedCount;
        sum += p.residual.x * p.residual.x + p.residual.y * p.residual.y;
    }
    // With no used point, rms stays 0.
    if (s.usedCount > 0) s.rms = std::sqrt(sum / s.usedCount);
    return s;
}
