#pragma once
// Memory for large pixel buffers that are read in scattered order (a turned image samples
// its source along slanted lines). Where the system offers it, the buffer is backed by huge
// pages, so that such reads do not miss the address translation cache at every step.

#include <cstddef>
#include <cstdint>
#include <memory>

struct LargeBufferRelease {
    size_t bytes = 0;
    void operator()(uint8_t* p) const;
};
using LargeBuffer = std::unique_ptr<uint8_t[], LargeBufferRelease>;

// bytes of uninitialised memory; null when it cannot be had.
LargeBuffer AllocateLargeBuffer(size_t bytes);
