// LU refactorisation of a complex sparse matrix with a fixed pivot order,
// replayed from an elimination sequence compiled once for the pattern.
//
// A frequency sweep factors thousands of matrices with one pattern and
// slowly changing values.  Once a pivot order is known (chosen by KLU with
// partial pivoting), compile() works out the fill-in and turns the whole
// left-looking elimination into flat lists of value positions; factor() then
// runs those lists without any search, branch on the pattern or allocation.
// Every factor() checks its multipliers and pivots, so that an order that
// no longer suits the values is reported instead of used.
//
// The matrix is given in compressed-column form (0-based): column j holds
// positions Ap[j] .. Ap[j+1]-1 with row indices Ai[]; the values are read
// through pointers, src[p] pointing to the value of position p.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "circuit/complex_pair.h"

using cplx = std::complex<double>;

// A multiplier of the elimination larger than this (in its larger part),
// measured in the row scaling in which the pivot order was chosen, means
// the kept order has become unstable for the current values and a new one
// is chosen.  KLU's threshold pivoting (kPivotTolerance) keeps multipliers
// below 1e2 when it chooses the order, which leaves room for the values to
// drift.  Measured on 3000 random circuits (55929 frequencies, the solves
// unrefined): limits of 1e2, 1e3 and 1e5 leave 43, 43 and 44 circuits with
// a node voltage off by more than 1e-8 of the largest, and need 12510,
// 11028 and 10949 orderings; refined, no circuit is off with any of them.
// 1e3 is as accurate as the tightest for nearly the orderings of the
// loosest.
constexpr double kMaxMultiplier = 1e3;

// Pivots whose 1-norm lies between these are inverted by one division of
// re^2 + im^2, which can neither overflow nor underflow there.
constexpr double kFastPivotMin = 1e-150, kFastPivotMax = 1e150;

class ReplayLu {
public:
    ReplayLu() = default;
    // The compiled steps point into the object's own arrays: a copy would
    // point into the original's.  Moving keeps the arrays, and the steps
    // with them.
    ReplayLu(const ReplayLu &) = delete;
    ReplayLu &operator=(const ReplayLu &) = delete;
    ReplayLu(ReplayLu &&) noexcept = default;
    ReplayLu &operator=(ReplayLu &&) noexcept = default;

    // Compiles the elimination of the n-by-n pattern (Ap, Ai) in the pivot
    // order where row k of the factors is row prow[k] of A and column k is
    // column pcol[k]; rs[i] > 0 is the scale of row i of A in which the
    // multipliers and pivots are checked.  In that order the matrix is
    // block upper triangular with nblocks diagonal blocks, block b taking
    // rows and columns bounds[b] .. bounds[b+1]-1 (bounds[0] = 0,
    // bounds[nblocks] = n; one block is always right): only the diagonal
    // blocks are factored, the entries above them enter the solves as they
    // are.  src[p] points to the value of position p; the current values set
    // the reference of the pivot test, and factor() reads the values
    // through the same pointers, which must stay valid.  Any previous
    // factors are dropped.  Both orders must be permutations of 0 .. n-1,
    // the pattern free of duplicates.  Allocates nothing when the arrays of
    // an earlier compile are large enough; when they must grow they take
    // half as much again.
    void compile(int n, const int *Ap, const int *Ai, const cplx *const *src, const int *prow,
                 const int *pcol, const double *rs, int nblocks, const int *bounds);

    // True when compile() ran with these orders and blocks (and the
    // pattern and value pointers then given, which the caller knows).
    bool compiled_for(const int *prow, const int *pcol, int nblocks, const int *bounds) const;

    // Sets the reference of the checks anew, as compile() does, from the
    // current values and the row scales rs[] of a new choice of the same
    // order: cheaper than compiling again.
    void refresh_bounds(const double *rs);

    // Factors the current values with the compiled order.  Returns true
    // when the factors are usable; false when a value is infinite or NaN, a
    // pivot is suspect (below kSuspectPivot of the largest entry its column
    // had when the order was chosen, in the same row scaling) or a
    // multiplier too large (kMaxMultiplier): the order does not suit these
    // values, or the matrix is singular, and a fresh factorisation has to
    // tell which.
    bool factor();

    // True while the last factor() succeeded.
    bool factored() const { return factored_; }

    // Solves A x = b, or A^T x = b (no conjugation), in place: x holds b on
    // input.  Requires factored().  Uses a work array of the object.
    void solve(cplx *x);
    void solve_transposed(cplx *x);

    // Sizes of the compiled factors, for measurements: entries of L and U
    // (both without the diagonal) and multiply-subtract steps of one
    // factor().
    int l_entries() const { return ubase_; }
    int u_entries() const { return dbase_ - ubase_; }
    int update_ops() const { return static_cast<int>(ops_.size()); }
    // Length of the longest chain of columns that wait for each other.
    int levels() const { return levels_; }

    // Estimated processor cycles of one factor() and one solve(): the
    // larger of the work (instructions per operation, counted on the
    // compiled loops, at four per cycle) and the chain of dependent columns
    // (a division and the products around it per column, some 100 cycles).
    // A rough model, good enough to rank two pivot orders of one matrix.
    double cost_estimate() const;

    // Changes with every compile() and refresh_bounds(), of any object:
    // equal generations mean the same compiled elimination and bounds.
    // The elimination alone changes with compile() only.
    long generation() const { return generation_; }
    long compile_generation() const { return compile_generation_; }

private:
    friend class ReplayBatch;

    // *dst -= *l * *u: one step of the elimination, on values of v_.
    struct Op {
        ComplexPair *dst;
        const ExpandedComplex *l;
        const ComplexPair *u;
    };
    // Column j of the factors: its elimination steps end at opend (in
    // ops_), its L entries at v_[lend] (starting where column j-1's end),
    // and its pivot is suspect when its 1-norm is not above pivmin; above
    // fastmin, the larger of pivmin and the smallest pivot that one
    // division inverts, it passes without further tests.
    struct Column {
        const Op *opend;
        std::ptrdiff_t lend;
        double pivmin, fastmin;
    };
    // *dst = *src: one value of A copied into place.
    struct Copy {
        const cplx *src;
        ComplexPair *dst;
    };

    int n_ = 0;
    std::vector<int> prow_, pcol_;

    // The values: L below the diagonal column by column at v_[0 ..
    // ubase_-1], U above it column by column at v_[ubase_ .. dbase_-1], the
    // pivots at v_[dbase_ + j]; the unit diagonal of L is not stored.  The
    // finished multipliers of L go to lx_ in expanded form.  Op and Copy
    // point into v_ and lx_, which are sized once by compile().
    std::vector<ComplexPair> v_;
    std::vector<ExpandedComplex> lx_;
    int ubase_ = 0, dbase_ = 0;
    std::vector<ExpandedComplex> inv_;  // 1 / pivot of every column
    std::vector<int> ubeg_;          // U column k is v_[ubase_ + ubeg_[k] ..]
    std::vector<int> bbeg_;          // block b is columns bbeg_[b] .. bbeg_[b+1]-1
    std::vector<int> lblock_;        // its L entries are v_[lblock_[b] .. lblock_[b+1]-1]

    // Row and column of every L entry and the row of every U entry, mapped
    // through the row order (for solve(), which works in the rows of b) and
    // through the column order (for solve_transposed()); and the two orders
    // themselves.  All as offsets in doubles into the solves' vectors:
    // twice the index.
    std::vector<int> lrow_p_, lcol_p_, urow_p_;
    std::vector<int> lrow_q_, lcol_q_, urow_q_;
    std::vector<int> prow_off_, pcol_off_;

    // Gathering the values of A: the fill-in positions are zeroed, then the
    // values copied.
    std::vector<int> fill_;
    std::vector<Copy> copy_;
    std::vector<int> copy_row_;   // row of A of every copied value
    std::vector<int> copy_beg_;   // column j's values are copy_[copy_beg_[j] ..]
    std::vector<int> given_prow_, given_pcol_;  // the orders compile() was given

    std::vector<Op> ops_;
    std::vector<Column> cols_;
    // Bound of the multipliers per L entry, in both parts: kMaxMultiplier
    // in the row scaling of the check.
    std::vector<ComplexPair> lmax_;

    std::vector<ComplexPair> work_;  // the solves' permuted copy of x

    // Work arrays of compile(), kept so that compiling again allocates
    // nothing while the sizes fit: the pattern of the factors column by
    // column (L rows, U rows, rows above the block), the row order's
    // inverse, the first row of every column's block, the level order and
    // the columns' levels, and the flat lists built from them.
    struct Scratch {
        std::vector<std::vector<int>> lrows, urows, frows;
        std::vector<int> pinv, first, order, level, mark, reach, uinside;
        std::vector<int> lbeg, lrow, lcol, urow, posof;
        std::vector<char> reached;
    };
    Scratch scratch_;
    int levels_ = 0;
    long generation_ = 0, compile_generation_ = 0;
    bool factored_ = false;
};
