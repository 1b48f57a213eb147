// ReplayBatch's vector loops for processors with AVX2: the loops of
// replay_batch.cpp, compiled with -mavx2 and without fused multiply-adds,
// which would change the rounding.  Called only where the processor has
// AVX2.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "circuit/refinement.h"
#include "circuit/replay_batch_dispatch.h"

namespace lanes_avx2 {
constexpr double kLanesFastPivotMax = kFastPivotMax;
#include "circuit/replay_batch_kernels.inc"
}  // namespace lanes_avx2
