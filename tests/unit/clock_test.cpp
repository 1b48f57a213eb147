/*
 * Checks timeval_subtract, which returns t1 - t0 in seconds, here 12.1 - 10.9 = 1.2.
 */
#include <gtest/gtest.h>

#include "common/clock.h"

namespace {

TEST(Timing, SecondsBetweenTwoTimes)
{
    timeval t0{10, 900000};
    timeval t1{12, 100000};
    EXPECT_DOUBLE_EQ(timeval_subtract(t0, t1), 1.2);
    EXPECT_DOUBLE_EQ(timeval_subtract(t1, t1), 0);
}

}  // namespace
