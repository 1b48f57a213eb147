// Several frequencies of a sweep factored and solved at once, with one
// compiled elimination.
//
// Between two orderings every frequency of a sweep runs the same compiled
// elimination (replay_lu.h) on other values.  Run for kLanes frequencies
// side by side, each operation of the elimination, the solves and the
// residual check works on a vector of kLanes real parts and one of kLanes
// imaginary parts: the bookkeeping (which value, which multiplier) is paid
// once for all of them, and a processor with 512-bit vectors does the
// arithmetic of all eight frequencies in the instructions of one (with
// 256-bit vectors, in those of two; with 128-bit ones, of four).  The
// loops are built for each width (replay_batch_kernels.inc) and the widest
// the processor has is used, unless KES_SIMD says otherwise
// (lane_kernel_choice.h).
//
// What does not vary between the lanes of a block (the values of
// resistors, the stamps of sources and op-amp terminals, and every step,
// multiplier and pivot made of them alone) is computed once, and kept for
// the blocks that follow while those values stay the same to the bit;
// each block computes only the rest.  On a 100-node RC ladder about a
// quarter of the elimination's steps are fixed that way.
//
// Every lane does exactly the operations of ReplayLu::factor(), solve(),
// solve_transposed() and of the residual checks (refinement.cpp), in the
// same order and without fused multiply-adds, so that a lane's solution is
// the one the single-frequency solver gives, to the last bit.  A solution
// is checked first by the quick check, which costs a vector of lanes a
// sixth to a third less than the backward error; the backward error judges
// only what that does not accept, and the two accept the same solutions as
// the single solver's backward error alone.  What a lane
// cannot do that way (a pivot outside the range of the one-division
// reciprocal, a large multiplier, a value that is not finite, a backward
// error above the target) is left to the single-frequency solver, which
// repeats the frequency with its full set of remedies.
#pragma once

#include <complex>
#include <utility>
#include <vector>

#include "circuit/replay_lu.h"

class Refinement;

class ReplayBatch {
public:
    static constexpr int kLanes = 8;

    // The values of one entry for all lanes: kLanes real parts, then kLanes
    // imaginary parts.
    struct alignas(64) Lanes {
        double re[kLanes], im[kLanes];
    };

    // Prepares the lanes for `lu`'s compiled elimination and `refinement`'s
    // residual of the same matrix (its direction `transposed`), unless they
    // are prepared for that elimination already.
    void bind(const ReplayLu &lu, const Refinement &refinement, bool transposed);

    // Copies the matrix's values as they are now (read through the
    // pointers of the compiled elimination and of the residual) into lane
    // k, 0 <= k < kLanes.
    void load_lane(int k);

    // Factors lanes 0 .. count-1, solves A x = b (A^T x = b when the lanes
    // were bound transposed) in each, and checks every solution against
    // `target`.  x[k] (n values) receives lane k's solution.  Returns the
    // number of leading lanes whose factors passed every test of
    // ReplayLu::factor() on the one-division path and whose solution
    // passes the quick check or has a finite backward error of at most
    // `target` (Refinement::accepts(), refine()): their solutions are
    // final; the rest must be solved again one by one.
    int factor_solve(int count, const cplx *b, cplx *const *x, double target);

    // The width in bits of the vector registers the loops use on this
    // processor: 512 with AVX-512, 256 with AVX2, otherwise 128.
    static int vector_width();

    // Uses the loops for registers of at most `bits` (128, 256 or 512)
    // from now on, within what the processor has: for tests, which check
    // that every build gives the same bits.  Returns the width now used.
    static int limit_vector_width(int bits);

    // Over all objects since the program started: the blocks factored by
    // the varying part alone (the fixed part kept from an earlier block),
    // and the splits made.  For tests and measurements.
    struct SplitCounts {
        long held = 0, made = 0;
    };
    static SplitCounts split_counts();

    // c[i] -= a[i] b[i] in every lane for i < length, `rounds` times, with
    // the loops now used: the rate of the elimination's steps, for
    // measurements.
    static void multiply_adds(Lanes *c, const Lanes *a, const Lanes *b, int length, int rounds);

    // The elimination's lists, pointing into the lanes' arrays.
    // *dst = *src - *l * *u: src is dst, except at the first step on a
    // value, which reads the value of A (or 0 for a fill-in) from where
    // it was loaded instead of from a copy among the factors.
    struct Op {
        Lanes *dst;
        const Lanes *src, *l, *u;
    };
    // Column j of a schedule: its steps end at opend; when `pivot`, its
    // pivot is checked and inverted; its multipliers are the L entries
    // mult[] up to index mend (starting where column j-1's end).
    struct Column {
        const Op *opend;
        int mend;
        double fastmin;
        bool pivot;
    };
    // What the kernels read: the arrays below, as pointers.
    struct View {
        int n, ubase, dbase, nblocks;
        Lanes *v, *lx, *inv, *x, *w, *a, *r;
        double *wr;
        const Op *ops;
        const Column *cols;
        const int *mult;
        const Lanes *prefix;
        bool gather;   // the loaded values into a_ first
        bool check_u;  // U finite, as a test of the factors
        const double *lmax;
        const double *stage;
        const int *perm;
        int nvalues;
        const int *copy_dst, *copy_from;
        int ncopy;
        const int *bbeg, *lblock, *ubeg, *prow, *pcol, *lrow, *lcol, *urow;
        const int *srow, *sbeg, *scol;
        bool transposed;
        const cplx *b;
        cplx *const *out;
    };

private:
    const ReplayLu *lu_ = nullptr;
    const Refinement *ref_ = nullptr;
    long generation_ = -1, compile_generation_ = -1;
    bool transposed_ = false;
    int n_ = 0;
    Lanes zero_{};

    std::vector<Lanes> v_, lx_, inv_, x_, w_, a_, r_;
    std::vector<double> wr_;  // the sizes w_i of every lane

    // A schedule of the elimination: its steps, columns, multipliers, and
    // the values put in place before the steps (copy_from: an index into
    // a_, -1 for 0, -2 - i for prefix_[i]).
    struct Schedule {
        std::vector<Op> ops;
        std::vector<Column> cols;
        std::vector<int> mult;
        std::vector<int> copy_dst, copy_from;
    };
    // The whole elimination; and the same split into the part that depends
    // only on values that are the same at every frequency of a block
    // (fixed_), computed once, and the rest (varying_), which starts from
    // the fixed part's results: v_, lx_ and inv_ keep the fixed values,
    // prefix_ the values the varying steps start from where fixed steps
    // came first on the same value.  Every step, and every multiplier and
    // pivot, is computed as in the whole elimination, so the factors are
    // the same bits.  The split holds while the values it took as fixed
    // (lane 0's values fixed_values_ where the bits of fixed_mask_ are
    // set) are the same in
    // every lane of a block.
    Schedule full_, fixed_, varying_;
    std::vector<Lanes> prefix_;
    std::vector<cplx> fixed_values_;
    std::vector<double> fixed_mask_;  // all bits set over the fixed values
    unsigned fixed_ok_ = 0;    // the lanes that passed the fixed part's tests
    bool split_ready_ = false;
    int split_tries_ = 0;      // splits left to try before one holds
    int split_pause_ = 0;      // blocks since the tries ran out
    // For the split: each step's value, multiplier and U entry (indices
    // into v_ and lx_), the end of each column's steps and L entries.
    std::vector<int> op_dst_, op_l_, op_u_, col_opend_, col_lend_;
    std::vector<char> fixed_value_, fixed_slot_, fixed_l_, fixed_op_, stepped_;
    std::vector<int> prefix_of_;

    static constexpr int kSplitTries = 3, kSplitPause = 64;
    bool split_fixed();
    bool values_hold(int count) const;
    void fill_view(View &s, const Schedule &sched, bool gather, bool check_u) const;
    std::vector<double> lmax_;
    std::vector<int> bbeg_, lblock_, ubeg_, prow_, pcol_, lrow_, lcol_, urow_;
    // The residual's schedule: row srow_[q] has the entries sbeg_[q] ..
    // sbeg_[q+1]-1, of columns scol_[], values in a_.
    std::vector<int> srow_, sbeg_, scol_;
    // The values of A: load_lane() copies them, in the order of their
    // addresses (runs_: runs of adjacent values, each from `from` to stage
    // index `at`), to stage_[k * na ..], na values per lane; the kernels
    // turn them into a_, in the same order (the residual's value p is
    // a_[perm_[p]]), and copy a_[copy_from_[i]] to v_[copy_dst_[i]]
    // for the values that no step of the elimination reads from a_.
    // The fill-in that no step reaches stays 0 from bind() on.
    struct Run {
        const cplx *from;
        int at, count;
    };
    std::vector<Run> runs_;
    std::vector<int> perm_;
    std::vector<cplx> stage_;
    // Work arrays of bind(), kept so that binding again allocates nothing
    // once the sizes have been met (a fit binds at every evaluation).
    std::vector<std::pair<const cplx *, int>> where_;
    std::vector<int> from_;
    std::vector<long> first_;
};
