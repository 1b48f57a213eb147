/*
 * Checks name comparison and the in-place rewriting of a name into a C identifier, together with
 * the notice that a rewrite prints to stderr.
 */
#include <gtest/gtest.h>

#include "common/names.h"

namespace {

TEST(Names, ComparisonIgnoresLetterCase)
{
    EXPECT_TRUE(same_name("R1", "r1"));
    EXPECT_TRUE(same_name("gnd", "GND"));
    // Sharing a prefix is not enough to match.
    EXPECT_FALSE(same_name("r1", "r10"));
    EXPECT_FALSE(same_name("r1", ""));
}

TEST(Names, LegalizeKeepsIdentifierCharacters)
{
    std::string name = "my-filter 2";
    // The capture has to start before the call that prints, and reading it back ends it, so every
    // call gets its own pair.
    testing::internal::CaptureStderr();
    legalize_name(name);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, "myfilter2");
    EXPECT_EQ(err, "'my-filter 2' changed to 'myfilter2' for C function name\n");

    std::string ok = "low_pass1";
    testing::internal::CaptureStderr();
    legalize_name(ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ok, "low_pass1");

    // An identifier cannot begin with a digit.
    std::string digit = "2nd-order";
    testing::internal::CaptureStderr();
    legalize_name(digit);
    EXPECT_EQ(digit, "_2ndorder");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "'2nd-order' changed to '_2ndorder' for C function name\n");
}

}  // namespace
