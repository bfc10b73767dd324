#pragma once
// Numbers at the edges of the system: the lenient reading of numbers typed by the user or
// stored in text files, their locale-independent writing, and the checked conversion of
// coordinate arithmetic to integers.
//
// Reading is lenient: leading white space is skipped, the text is read as far as it forms a
// decimal number, and text without a number gives 0. Only plain decimal notation counts
// ("12", "-3.5", ".5", "1e3"): "inf", "nan" and hexadecimal forms are not numbers, so what is
// read is always finite. Values beyond the type's range saturate at its largest magnitude.
// Neither reading nor writing depends on the process locale (a decimal comma would break the
// comma-separated correction file).

#include <cstdint>
#include <string>
#include <string_view>

double ParseLenientDouble(std::string_view text);
int32_t ParseLenientInt32(std::string_view text);

// printf's "%.<decimals>f" in the C locale, whatever the process locale is. A value that is
// not finite is written as 0, so that the text always reads back as a number.
std::string FormatFixed(double value, int decimals);

// Truncates toward zero to a 32-bit integer (callers add 0.5 first where they round), pinning
// values beyond the range at INT32_MIN / INT32_MAX; NaN gives nanValue. Converting such values
// with a plain cast would be undefined.
int32_t TruncToInt32(double value, int32_t nanValue = 0);
