// The choice of the vector loops from KES_SIMD.
#include "circuit/lane_kernel_choice.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "circuit/frequency_solver.h"
#include "circuit/replay_batch.h"
#include "common/fatal_error.h"

namespace {

// Turns the text of KES_SIMD into a register width through a table of names, then applies that
// width to the process-wide solver settings.
struct Width {
    const char *name;  // the value of KES_SIMD
    const char *what;  // the extension, as the processor's makers name it
    int bits;
};

constexpr Width kWidths[] = {
    {"avx512", "AVX-512", 512},
    {"avx2", "AVX2", 256},
    {"sse2", "SSE2", 128},
    {"off", "", 0},
};

}  // namespace

int lane_width_setting(const char *value)
{
    if (!value || !*value)
        return ReplayBatch::vector_width();
    for (const Width &w : kWidths) {
        if (std::strcmp(value, w.name) != 0)
            continue;
        // With a vector_width() of 256, "avx512" throws since 512 > 256, while "sse2" passes and
        // returns 128.
        if (w.bits > ReplayBatch::vector_width())
            throw FatalError("KES_SIMD=" + std::string(value) + ": this processor has no " +
                             w.what);
        return w.bits;
    }
    throw FatalError("KES_SIMD='" + std::string(value) +
                     "' is not a choice of vector loops: use avx512, avx2, sse2 or off");
}

int apply_lane_width_setting()
{
    // Read before either setter runs, so a rejected value throws with both settings untouched.
    const int bits = lane_width_setting(std::getenv("KES_SIMD"));
    FrequencySolver::set_solve_ahead(bits > 0);
    // For "off" the width is 0, which only turns solving ahead off and leaves the vector width
    // limit alone.
    if (bits > 0)
        ReplayBatch::limit_vector_width(bits);
    return bits;
}
