#pragma once
// printf-style formatting into a std::string of whatever length the values need.

#include <string>

#if defined(__GNUC__)
#define TESSARIL_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TESSARIL_PRINTF_FORMAT(fmt, first)
#endif

std::string FormatText(const char* format, ...) TESSARIL_PRINTF_FORMAT(1, 2);
