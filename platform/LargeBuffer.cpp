#include "platform/LargeBuffer.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Below this size huge pages gain nothing worth a mapping of its own.
constexpr size_t kMappedFrom = size_t{8} << 20;
}  // namespace

void LargeBufferRelease::operator()(uint8_t* p) const {
    if (p == nullptr) return;
#if defined(__linux__)
    if (bytes >= kMappedFrom) {
        munmap(p, bytes);
        return;
    }
#endif
    delete[] p;
}

LargeBuffer AllocateLargeBuffer(size_t bytes) {
#if defined(__linux__)
    if (bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return LargeBuffer(nullptr, LargeBufferRelease{bytes});
#if defined(MADV_HUGEPAGE)
        madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it the buffer still works
#endif
        return LargeBuffer(static_cast<uint8_t*>(p), LargeBufferRelease{bytes});
    }
#endif
    return LargeBuffer(new (std::nothrow) uint8_t[bytes], LargeBufferRelease{bytes});
}
