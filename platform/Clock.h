#pragma once
#include <cstdint>

// Milliseconds of a steady clock, cut to 32 bits; take differences modulo 2^32.
uint32_t GetTickCount32();

struct LocalTime {
    int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
LocalTime GetLocalTimeNow();
