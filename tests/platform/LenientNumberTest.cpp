/*
 * Tests the locale-independent number helpers in LenientNumber. ParseLenientDouble and
 * ParseLenientInt32 read the longest decimal number at the start of the text after blanks. They
 * return 0 when there is none and saturate out-of-range values. FormatFixed must print exactly
 * what printf "%.*f" prints in the C locale, with NaN and infinities printed as zero. TruncToInt32
 * clamps to the int32 range and returns its fallback for NaN. One test switches LC_NUMERIC to a
 * decimal-comma locale to show that reading and writing ignore it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/LenientNumber.h"
#include "support/TestImages.h"

namespace {
// The largest finite double, expected whenever positive input overflows.
constexpr double kMax = std::numeric_limits<double>::max();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
}  // namespace

TEST(LenientNumber, ReadsAsFarAsTheTextFormsADecimalNumber) {
    struct Case {
        std::string text;
        double value;
    } cases[] = {
        {"912.345", 912.345},
        {"  \t-0.034,", -0.034},
        {" 300,\r", 300},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"1e3x", 1000},
        {"2E-2", 0.02},
        {"3e", 3},  // no exponent digits: the number ends before the letter
        {"3e+", 3},
        {"12abc", 12},
        {"12.5.6", 12.5},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"\r", 0},
        // Not decimal numbers: what is read is always finite.
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"0x1p4", 0},  // reads the 0, stops at x
        // Out of range: saturates; underflow gives zero.
        {"1e999", kMax},
        {"-1e400", -kMax},
        {std::string(400, '9'), kMax},
        {"1e-999", 0},
        {"0.0000000000e99999999999999999999", 0},
        {"1e99999999999999999999", kMax},
    };
    // Every result must be finite, including for "inf", "nan" and huge exponents.
    for (const auto& c : cases) {
        const double v = ParseLenientDouble(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    }
}

// Integer reading stops at the first non-digit after an optional sign, so "12.7" gives 12 and
// "1e3" gives 1. Values beyond the range clamp to the nearest bound.
TEST(LenientNumber, IntegersSaturateAndStopAtTheFirstNonDigit) {
    struct Case {
        std::string text;
        int32_t value;
    } cases[] = {
        {"120", 120},
        {" -34,", -34},
        {"12.7", 12},
        {"1e3", 1},
        {"", 0},
        {"x1", 0},
        {"+5", 5},
        {"2147483647", kIntMax},
        {"2147483648", kIntMax},
        {"-2147483648", kIntMin},
        {"-2147483649", kIntMin},
        {std::string(5000, '9'), kIntMax},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLenientInt32(c.text), c.value) << c.text;
}

// Values such as 0.0125 and 912.3455 lie near a rounding boundary. FormatFixed must round them as
// snprintf does, at both 3 and 10 decimals.
TEST(LenientNumber, FormatFixedMatchesPrintfInTheCLocale) {
    const double values[] = {0,     500, -0.0345, 0.0125,  912.3455,           1e15 / 3,
                             -1e-9, 2.5, 3.5,     -0.0004, 123456789.123456789};
    for (double v : values) {
        for (int decimals : {3, 10}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(FormatFixed(v, decimals), expected) << v;
        }
    }
    EXPECT_EQ(FormatFixed(std::nan(""), 3), "0.000");
    EXPECT_EQ(FormatFixed(-INFINITY, 10), "0.0000000000");
    // The largest double has 309 integer digits. With the point and three decimals that makes 313
    // characters.
    EXPECT_EQ(FormatFixed(kMax, 3).size(), 309u + 4u);
}

// A process locale with a decimal comma (as the desktop's may have) must change neither the
// reading nor the writing, or the comma-separated correction file would break.
TEST(LenientNumber, IndependentOfTheProcessLocale) {
    // A null query returns the current name without changing it. That name is saved so it can be
    // restored.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Machines without the locale: build it from the system's locale sources, when present.
    TempDir dir;
    const char* oldLocPath = std::getenv("LOCPATH");
    const std::string savedLocPath = oldLocPath ? oldLocPath : "";
    // Where de_DE.UTF-8 is not installed, localedef compiles it into the temporary folder. LOCPATH
    // then points the C library's locale loading there before retrying.
    if (!switched) {
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + dir.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.path().c_str(), 1);
            switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!switched) {
        if (oldLocPath)
            setenv("LOCPATH", savedLocPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        // Not a skip: the set-up (scripts/setup.sh) makes the locale on every machine.
        FAIL() << "no locale with a decimal comma (de_DE.UTF-8): run scripts/setup.sh";
    }
    // All three values are taken while the comma locale is active. The locale and LOCPATH are
    // restored before any check, so a failing check cannot leave them changed for later tests.
    char printfText[32];
    std::snprintf(printfText, sizeof printfText, "%.3f", 1.5);
    const std::string formatted = FormatFixed(1.5, 3);
    const double parsed = ParseLenientDouble("2.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (oldLocPath)
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // Proves the switch took effect. Without it the other two checks would prove nothing.
    EXPECT_STREQ(printfText, "1,500") << "the locale should have a decimal comma";
    EXPECT_EQ(formatted, "1.500");
    EXPECT_EQ(parsed, 2.25);
}

TEST(LenientNumber, TruncToInt32NeverConvertsOutOfRange) {
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.4, 0},
        {2147483646.9, 2147483646},
        {2147483647.5, kIntMax},
        {1e300, kIntMax},
        {INFINITY, kIntMax},
        {-2147483648.5, kIntMin},
        {-INFINITY, kIntMin},
        {std::nan(""), -7},
    };
    // Values truncate toward zero, so -0.4 gives 0. Out-of-range values and infinities clamp to
    // the bounds, and NaN yields the fallback -7.
    for (const auto& c : cases) EXPECT_EQ(TruncToInt32(c.value, -7), c.expected) << c.value;
}
