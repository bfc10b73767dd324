/*
 * Runs the split export job for a thread and estimates the seconds the export still needs.
 */
#include "split/SplitWorker.h"

#include <cstdint>

#include "split/SplitJob.h"

uint32_t SplitRemainingSeconds(int32_t tileTotal, uint32_t k, uint32_t d, uint32_t elapsedMs) {
    if (k == 0) return 0;
    const uint32_t remaining = static_cast<uint32_t>(tileTotal) - k - d;
    // For example, 100 tiles in total, k 10 and d 20 after 5000 ms give 70 × 500 ms, which is 35
    // seconds.
    const uint64_t ms = static_cast<uint64_t>(remaining) * (elapsedMs / k);
    return static_cast<uint32_t>(ms / 1000);
}

SplitOutcome RunSplitJob(CLargeImage& image) { return SplitJob(image).Run(); }

int32_t SplitWorker(CLargeImage* image) {
    if (image) RunSplitJob(*image);
    return 0;
}
