#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "common/format.h"

TEST(Format, AppliesPrintfFormats)
{
    EXPECT_EQ(strf("%16.10g|", 1.5), "             1.5|");
    EXPECT_EQ(strf("%g %s", 4.7, "kOhm"), "4.7 kOhm");
}

TEST(Format, ReturnsTextsLongerThanTheSmallBuffer)
{
    std::string long_text(2000, 'x');
    EXPECT_EQ(strf("<%s>", long_text.c_str()), "<" + long_text + ">");
}

// format_g10 against the C library's own "%.10g", over every kind of
// double: random bit patterns (every exponent, subnormals, infinities,
// NaNs), decimals of eleven and twelve digits (the ties of rounding to ten,
// and their neighbours), the neighbourhoods of the powers of ten and of the
// numbers that round up to them, the limits of the fixed notation, and
// integers.  Four million values or so; one mismatch is a fault.
TEST(Format, TenDigitTextIsPrintfsForMillionsOfDoubles)
{
    std::mt19937_64 random(20270102);
    long compared = 0, mismatches = 0;
    std::string first_mismatch;
    auto check = [&](double v) {
        char expected[64], got[kG10Size];
        snprintf(expected, sizeof expected, "%.10g", v);
        const char *const end = format_g10(got, v);
        compared++;
        if (std::string(got, static_cast<size_t>(end - got)) != expected && mismatches++ == 0)
            first_mismatch = std::string(expected) + " written as " + std::string(got, static_cast<size_t>(end - got));
    };
    for (int i = 0; i < 2000000; i++) {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        check(v);
    }
    std::uniform_int_distribution<int> exponent(-330, 310);
    for (int i = 0; i < 600000; i++) {
        // d.dddddddddd5 and twelve-digit decimals at random exponents, and
        // the doubles beside them.
        const long long mantissa = static_cast<long long>(random() % 9000000000LL + 1000000000LL);
        const std::string text = std::to_string(mantissa) + (i % 2 ? "5" : std::to_string(random() % 100)) +
                                 "e" + std::to_string(exponent(random));
        const double v = std::strtod(text.c_str(), nullptr);
        check(v);
        check(std::nextafter(v, 0.0));
        check(std::nextafter(v, HUGE_VAL));
        check(-v);
    }
    for (int e = -324; e <= 308; e++) {
        for (const char *form : {"1e%d", "9.9999999995e%d", "9.999999999e%d", "5e%d", "1.0000000005e%d"}) {
            char text[40];
            snprintf(text, sizeof text, form, e);
            double v = std::strtod(text, nullptr);
            for (int k = 0; k < 8; k++)
                v = std::nextafter(v, 0.0);
            for (int k = 0; k < 17; k++, v = std::nextafter(v, HUGE_VAL)) {
                check(v);
                check(-v);
            }
        }
    }
    for (double v : {0.0, -0.0, 1e-5, 1e-4, 9.99999999949e-5, 1e10, 9999999999.0, 9999999999.5,
                     DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, HUGE_VAL, -HUGE_VAL,
                     std::nan(""), -std::nan(""), 9007199254740993.0, 123456789012.0})
        check(v);
    for (long long n = 1; n < 9007199254740992LL; n = n * 3 + 1)
        for (long long m = n - 2; m <= n + 2; m++)
            check(static_cast<double>(m));
    EXPECT_GT(compared, 4000000L);
    EXPECT_EQ(mismatches, 0L) << "first: " << first_mismatch;
}
