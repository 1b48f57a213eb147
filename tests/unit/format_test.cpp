/*
 * Checks that strf follows the printf conversions, width padding included, and returns a text of
 * 2002 characters uncut.
 */
#include <gtest/gtest.h>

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
