// KES_SIMD chooses the vector loops of the blocks of frequencies, or none;
// any other value, or a width the processor lacks, ends the run naming the
// variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "circuit/frequency_solver.h"
#include "circuit/lane_kernel_choice.h"
#include "circuit/nodal_matrix.h"
#include "circuit/replay_batch.h"
#include "circuit_fixture.h"
#include "common/fatal_error.h"
#include "run/setup_count.h"

namespace {

// The widest registers this processor has, asked of the processor here.
int widest_here()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") ? 512 : __builtin_cpu_supports("avx2") ? 256 : 128;
#else
    return 128;
#endif
}

// Puts KES_SIMD and the blocks back as they were, however a test ends.
struct RestoreSimd {
    ~RestoreSimd()
    {
        unsetenv("KES_SIMD");
        FrequencySolver::set_solve_ahead(true);
        ReplayBatch::limit_vector_width(512);
    }
};

TEST(LaneKernelChoice, EveryValueNamesItsWidthOrEndsTheRunNamingTheVariable)
{
    struct Case {
        const char *value;
        int bits;  // -1: a fatal error
        const char *message;
    };
    const int widest = widest_here();
    const Case cases[] = {
        {nullptr, widest, ""},
        {"", widest, ""},
        {"avx512", widest >= 512 ? 512 : -1, "no AVX-512"},
        {"avx2", widest >= 256 ? 256 : -1, "no AVX2"},
        {"sse2", 128, ""},
        {"off", 0, ""},
        {"AVX2", -1, "'AVX2' is not a choice"},
        {"avx", -1, "use avx512, avx2, sse2 or off"},
        {"sse2 ", -1, "'sse2 ' is not a choice"},
        {"0", -1, "not a choice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.bits >= 0) {
            EXPECT_EQ(lane_width_setting(c.value), c.bits);
            continue;
        }
        try {
            lane_width_setting(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const FatalError &e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("KES_SIMD"), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

TEST(LaneKernelChoice, OffSolvesEveryFrequencyAloneAndAWidthSolvesBlocks)
{
    RestoreSimd restore;
    fixture::rc_lowpass(1e3, 1e-6);
    setup_count();
    const double f[4] = {100, 110, 121, 133.1};
    struct Case {
        const char *value;
        int bits, ahead;  // the width applied; frequencies solved ahead
    };
    const Case cases[] = {{"off", 0, -1}, {"sse2", 128, 4}, {"off", 0, -1}, {"", widest_here(), 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        setenv("KES_SIMD", c.value, 1);
        EXPECT_EQ(apply_lane_width_setting(), c.bits);
        FrequencySolver solver(SPA_TF_VOLTAGE);
        solver.solve(90);
        EXPECT_EQ(solver.solve_ahead(f, 4), c.ahead);
    }
}

}  // namespace
