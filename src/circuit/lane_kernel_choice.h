// Which vector loops the blocks of frequencies run: the widest the
// processor has, or those the environment variable KES_SIMD names, so that
// every width can be measured on a machine that has it.
#pragma once

// The register width in bits the value of KES_SIMD asks for: "avx512"
// 512, "avx2" 256, "sse2" 128, "off" 0 (no blocks: every frequency solved
// alone); nullptr or "" the default, the widest the processor has.
// Throws FatalError naming the variable for any other value, and for a
// width this processor lacks.
int lane_width_setting(const char *value);

// Sets the blocks as lane_width_setting(getenv("KES_SIMD")) says, for the
// rest of the process (ReplayBatch::limit_vector_width,
// FrequencySolver::set_solve_ahead); returns the width, 0 for no blocks.
int apply_lane_width_setting();
