// LU factorisation of a complex sparse matrix by SuiteSparse KLU, with the
// checks that keep a refactorisation from returning numerical garbage.
//
// The matrix is given in compressed-column form: column j holds the entries
// Ap[j] .. Ap[j+1]-1, with row indices Ai[] and values Ax[] (0-based).
//
// Reference: T. A. Davis and E. Palamadai Natarajan, "Algorithm 907: KLU, a
// direct sparse solver for circuit simulation problems", ACM TOMS 37(3), 2010.
#pragma once

#include <complex>
#include <vector>

#include <klu.h>

#include "circuit/lu_status.h"

using cplx = std::complex<double>;

// True when every value of Ax[0 .. nz-1] is finite.
bool all_finite(const cplx *Ax, int nz);

// Smallest ratio, over the columns k of the factors, of |pivot k| to the
// largest entry of the same column of the row-scaled matrix: the test of
// kSuspectPivot.  `pivot[k]` is the pivot of column k of the permuted,
// row-scaled matrix, column pcol[k] of A, and row i of A is scaled by
// 1/rs[i].  The column of A where the smallest ratio is found goes to
// *column.
double smallest_pivot_ratio(int n, const int *Ap, const int *Ai, const cplx *Ax,
                            const int *pcol, const double *rs, const cplx *pivot, int *column);

// KLU's threshold of partial pivoting: a pivot candidate on the diagonal is
// taken when it is at least this fraction of the largest entry of its
// column (rows scaled by their largest entries); otherwise the largest
// entry is.  Measured on 3000 random circuits (55929 frequencies, the
// solves unrefined): thresholds of 0.001 (KLU's default), 0.01, 0.1 and 1
// leave 55, 43, 43 and 50 circuits with a node voltage off by more than
// 1e-8 of the largest, and cost 0, 2.4, 5.5 and 21 % more work in the
// refactorisation of a 100-node RC ladder.  0.01 is the most accurate at
// the least cost; the refinement of the solves corrects what remains.
constexpr double kPivotTolerance = 0.01;

// Fill-reducing column orders KLU may use inside the blocks of the
// block-triangular form.
enum class KluOrdering {
    kAmd,                // approximate minimum degree (KLU's default)
    kNestedDissection,   // nested_dissection(): shallow elimination trees
};

class KluLu {
public:
    KluLu();
    ~KluLu();
    KluLu(const KluLu &) = delete;
    KluLu &operator=(const KluLu &) = delete;

    // Takes the pattern of an n-by-n matrix (copied) and analyses it: the
    // block-triangular form and a fill-reducing column order of the given
    // kind.  Any previous factorisation is dropped.  Returns an LuStatus.
    int analyze(int n, const int *Ap, const int *Ai, KluOrdering ordering = KluOrdering::kAmd);

    // Factors values Ax (in the analysed pattern) with threshold partial
    // pivoting (kPivotTolerance), choosing a new row order.  Returns an
    // LuStatus: kLuSingular only for a pivot that is exactly zero (how
    // close to singular the matrix is otherwise is for a condition
    // estimate to tell), and singular_column() tells where; nothing is
    // kept on failure.
    int factor(const cplx *Ax);

    // Factors values Ax with the pivot order of the last factor().  When that
    // order gives a zero or suspect pivot (kSuspectPivot), or a large pivot
    // growth, these values are factored afresh by factor() instead.
    // Returns an LuStatus.
    int refactor(const cplx *Ax);

    // True while a factorisation is held.
    bool factored() const { return numeric_ != nullptr; }

    // Solves A x = b, or A^T x = b (no conjugation), in place: x holds b on
    // input.  Requires factored().
    void solve(cplx *x);
    void solve_transposed(cplx *x);

    // The column of A (0-based) that had no usable pivot when the last
    // factorisation found the matrix singular; -1 after any other outcome.
    int singular_column() const { return singular_column_; }

    // The pivot order of the held factorisation: row k of the factors is
    // row row_order()[k] of A, column k is column col_order()[k], and row i
    // of A was scaled by 1/row_scale()[i] when the pivots were chosen.  All
    // of size n; valid until the next factor() or analyze().
    const int *row_order() const;
    const int *col_order() const;
    const double *row_scale() const;

    // The block-triangular form of the analysed pattern in that order:
    // blocks() diagonal blocks, block b taking rows and columns
    // block_bounds()[b] .. block_bounds()[b+1]-1; the entries below the
    // blocks are zero.
    int blocks() const;
    const int *block_bounds() const;

    // Number of factor() calls that chose a new pivot order, the fallbacks
    // of refactor() included.
    int orderings() const { return orderings_; }

private:
    void drop_numeric();
    void update_row_scale();
    int check_pivots(const cplx *Ax);

    int n_ = 0;
    std::vector<int> Ap_, Ai_;
    klu_common common_;
    klu_symbolic *symbolic_ = nullptr;
    klu_numeric *numeric_ = nullptr;
    std::vector<double> row_scale_;  // by row of A, set by every factorisation
    int orderings_ = 0;
    int singular_column_ = -1;
};
