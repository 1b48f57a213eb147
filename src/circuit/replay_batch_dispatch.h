// The builds of ReplayBatch's vector loops: for any processor
// (replay_batch.cpp) and for processors with AVX2 (replay_batch_avx2.cpp)
// and with AVX-512 (replay_batch_avx512.cpp).  Internal to ReplayBatch.
#pragma once

#include "circuit/replay_batch.h"

// Declares one set of kernels inside namespace ns, so every build offers the same signatures and a
// caller picks a build by the namespace it names. A definition whose parameters differ from these
// becomes a separate overload, and the mismatch shows only when a call to the declared function
// fails to link.
#define KES_LANE_KERNELS(ns)                                                                   \
    namespace ns {                                                                             \
    unsigned factor(const ReplayBatch::View &s);                                               \
    void solve(const ReplayBatch::View &s);                                                    \
    unsigned quick(const ReplayBatch::View &s, const cplx *b, double target);                  \
    void residual(const ReplayBatch::View &s, const cplx *b, double *e, double *wmax,          \
                  double *wmin, double *rsum);                                                 \
    void unload(const ReplayBatch::View &s, int count);                                        \
    void guarded(const ReplayBatch::View &s, const double *wmax, double *e);                   \
    void madds(ReplayBatch::Lanes *c, const ReplayBatch::Lanes *a, const ReplayBatch::Lanes *b, \
               int length, int rounds);                                                        \
    bool same(const double *lane, const double *ref, const double *mask, std::ptrdiff_t count);  \
    }

// These are declarations only and need no special compiler flags: KES_LANE_KERNELS(lanes_avx2),
// for one, declares lanes_avx2::factor, lanes_avx2::solve and the rest. Each expands to a whole
// namespace block, hence no semicolon.
KES_LANE_KERNELS(lanes_generic)
KES_LANE_KERNELS(lanes_avx2)
KES_LANE_KERNELS(lanes_avx512)

#undef KES_LANE_KERNELS
