// ReplayBatch's vector loops for processors with AVX-512: the loops of
// replay_batch.cpp, compiled with -mavx512f and without fused
// multiply-adds, which would change the rounding.  Called only where the
// processor has AVX-512.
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

namespace lanes_avx512 {
constexpr double kLanesFastPivotMax = kFastPivotMax;
#include "circuit/replay_batch_kernels.inc"
}  // namespace lanes_avx512
