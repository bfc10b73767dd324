/*
 * Each parser scans the text by hand to fix the number's extent and sign. The double parser then
 * hands only the unsigned digits to std::from_chars, which ignores the locale.
 */
#include "platform/LenientNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view t, size_t i) {
    while (i < t.size() && IsBlank(t[i])) ++i;
    return i;
}

}  // namespace

double ParseLenientDouble(std::string_view text) {
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars accepts no leading '+', so the sign is kept apart and applied at the end.
    const size_t start = i;  // first character of the unsigned number

    // Mantissa. `magnitude` counts where the first significant digit sits relative to the
    // decimal point (1 for "5", 0 for "0.5", -1 for "0.05"), to tell overflow from underflow.
    size_t digits = 0;
    bool significant = false;
    int64_t magnitude = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (text[i] != '0') significant = true;
        if (significant) ++magnitude;
        ++digits;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            // Example: "0.05" leaves magnitude at -1, while "120" counts it up to 3.
            if (!significant && text[i] == '0') --magnitude;
            if (text[i] != '0') significant = true;
            ++digits;
            ++i;
        }
    }
    // No digit at all, as in "-", "." or "abc", reads as 0.
    if (digits == 0) return 0;
    // Exponent, only when digits follow the letter and its sign.
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                // Digits past about a billion are consumed but no longer added, keeping the
                // exponent far from int64 overflow.
                if (exponent < 1000000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative) exponent = -exponent;
            // Only a complete exponent advances i: "5e+" reads as 5.
            i = j;
        }
    }
    // All digits zero gives a signed zero: "-0.00" is -0.0.
    if (!significant) return negative ? -0.0 : 0.0;

    double value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + i;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range || r.ptr != last) {
        // Where the number sits decides: "1e999" has 1 + 999 > 0 and saturates at the largest
        // double; "1e-999" has 1 - 999 and becomes 0.
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (!std::isfinite(value)) {
        value = std::numeric_limits<double>::max();
    }
    return negative ? -value : value;
}

int32_t ParseLenientInt32(std::string_view text) {
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // The negative limit is 2147483648, so "-2147483648" gives INT32_MIN exactly.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    // Example: "99999999999" pins at 2147483647 and later digits keep it there.
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;  // saturate; stays far from int64 overflow
        ++i;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // The largest double has 309 integer digits.
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Too many decimals for the buffer make to_chars fail, and "0" is given instead.
    if (r.ec != std::errc()) return "0";
    return std::string(buffer, r.ptr);
}

int32_t TruncToInt32(double value, int32_t nanValue) {
    if (std::isnan(value)) return nanValue;
    // 2147483647.0 is exact, so everything at or above it pins; -7.9 truncates to -7.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
