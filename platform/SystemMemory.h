#pragma once
// How much memory one more large allocation may take without pushing the system into swap or
// the out-of-memory killer.

#include <cstdint>

// Bytes the system can hand out now: the kernel's estimate of available memory, lowered by
// the process's own address-space and data limits. 0 when nothing can be learnt.
uint64_t AvailableMemoryBytes();
