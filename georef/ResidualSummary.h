#pragma once
// The quality figure shown under the control-point table after a fit: how many points took
// part and the root-mean-square of their residual vectors, sqrt(sum(rx^2 + ry^2) / n), in
// survey units.

#include <cstdint>
#include <vector>

#include "georef/CorrectModel.h"

struct ResidualSummary {
    int32_t usedCount = 0;
    double rms = 0;  // 0 when no point is used
};

ResidualSummary SummariseResiduals(const std::vector<ImageCorrectPoint>& points);
