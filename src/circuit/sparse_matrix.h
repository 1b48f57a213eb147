// A complex sparse matrix for one circuit: the pattern is collected once,
// every entry is reached through a stable handle, and each new frequency is
// a refill through the handles, a refactorisation with the pivot order kept
// from the last full factorisation, and one or more solves.  Every solve is
// checked against the matrix as filled and refined until each unknown is
// accurate to kAcceptedError (refinement.h); an order that cannot achieve
// that is replaced by one chosen for the current values.
//
// Indices are 0-based.  The matrix is square.
#pragma once

#include <complex>
#include <string>

#include "circuit/lu_status.h"

using cplx = std::complex<double>;

class SparseMatrix {
public:
    // An empty n-by-n matrix (n > 0).
    explicit SparseMatrix(int n);
    ~SparseMatrix();
    SparseMatrix(const SparseMatrix &) = delete;
    SparseMatrix &operator=(const SparseMatrix &) = delete;

    int size() const;

    // Handle of entry (row, col), 0 <= row, col < n, created (value 0) if
    // absent.  The handle stays valid, and keeps addressing the same entry,
    // for the life of the matrix; writing through it is how the matrix is
    // filled.  Entries belong before the first factorisation; one added
    // later drops the factors, and the next factorisation analyses the new
    // pattern.  Indices out of range are an internal error (FatalError).
    cplx *element(int row, int col);

    // A handle for one of several terms that add up to the existing entry
    // (row, col), the stamps of different elements at one position: once
    // an entry has parts, its value is written only by sum_parts(), from
    // the parts in the order they were made, and the rounding error of
    // that sum is kept apart, so that the checks of every solve take the
    // entry as the exact sum of its parts while the factors keep the
    // rounded one (refinement.h, Refinement::set_corrections).  The handle
    // stays valid for the life of the matrix.  An entry that does not exist
    // is an internal error.
    cplx *part(int row, int col);

    // Sets every entry that has parts to their sum, rounded as a sum in
    // doubles from the first part on, and keeps the exact rounding error.
    // To be called after every fill, before a factorisation or solve.
    void sum_parts();

    // True when entry (row, col) exists.
    bool has_element(int row, int col) const;

    // Sets every value and every part to 0; the structure stays.
    void clear();

    // Chooses a pivot order for the current values and factors the matrix.
    // Returns 0, or a non-zero code when the matrix is singular or the
    // factorisation fails (nothing usable is kept then): an LuStatus,
    // kLuSingular when the matrix is singular to working precision (a zero
    // pivot, or a condition number beyond kSingularCondition with factors
    // that cannot correct a solution; singular_column() tells which unknown
    // it leaves undetermined), kLuNotFinite for an infinite or NaN entry.
    int order_and_factor();

    // Factors the current values with the pivot order of the last
    // order_and_factor().  When that order has become numerically unusable
    // for these values (a tiny pivot, a large multiplier, an infinite or NaN
    // value), it chooses a new order instead, so that a refactor never
    // yields garbage.  Without a usable factorisation before, it is
    // order_and_factor().  Returns 0 or a non-zero code as
    // order_and_factor().
    int refactor();

    // Number of pivot orders chosen so far: the order_and_factor() calls and
    // the refactor() and solve() calls that had to choose a new order.
    int orderings() const;

    // Complex multiply-adds of one refactorisation and of one solve with the
    // kept order (a reciprocal or a product counted as one), for measuring
    // the solver against the arithmetic it cannot avoid; 0 and 0 while the
    // factors are KLU's own or there are none.
    void multiply_adds(long *factor, long *solve) const;

    // After a factorisation that returned kLuSingular: the column (0-based,
    // the unknown) that had no usable pivot.  -1 after any other outcome.
    int singular_column() const;

    // Solves A x = b in place: `x` holds b on input and x on output.
    // Requires a successful factorisation of the current values.  The
    // solution is checked against the values as filled and refined (see
    // refinement.h): in working precision until its backward error, times
    // the componentwise condition number estimated at the first solve
    // after the last ordering, promises kAcceptedError for every unknown;
    // with exact residuals where working precision cannot promise that.
    // When the kept order cannot get there, the matrix is ordered and
    // factored anew for these values and solved again.  Returns kLuOk
    // with a finite x; kLuNoSolution when x has an infinite or NaN unknown
    // even with an order chosen for these values (a matrix singular or too
    // badly conditioned for a double); or another non-zero LuStatus when
    // that factorisation fails (x is then undefined).  Works in the
    // matrix's own work space and allocates nothing.
    int solve(cplx *x);

    // The same for A^T x = b (plain transpose, no conjugation).
    int solve_transposed(cplx *x);

    // Solves at several frequencies at once (circuit/replay_batch.h), for a
    // sweep between two orderings: lanes_ready() says whether the kept
    // order can serve them, which takes a factorisation by the compiled
    // elimination and a first solve in the direction since the last
    // ordering.  Then begin_lanes() and, for every frequency k < count
    // (at most ReplayBatch::kLanes), the matrix filled at it and
    // load_lane(k); solve_lanes() factors and solves them all, each with
    // right-hand side b, and checks them as solve() does.  It returns the
    // number of leading frequencies whose solution x[k] is final: exactly
    // what refactor() and solve() would have given at that frequency.  The
    // others need those.  The factors of the single solve are not those
    // of the values last filled afterwards: refactor() before solve().
    bool lanes_ready(bool transposed) const;
    void begin_lanes(bool transposed);
    void load_lane(int k);
    int solve_lanes(int count, const cplx *b, cplx *const *x);

    // An estimate of the relative error of the last solution (the largest
    // error of an unknown over its size, or over kNegligibleUnknown of the
    // largest unknown where that is more) when even a new order could not
    // make it accurate to kAcceptedError; infinite when not even the size
    // of the error is known; 0 when the solution is accurate.
    double error_bound() const;

    // Estimated condition number of the last order_and_factor(): || |A^-1|
    // |A| || in the infinity norm (Skeel's), unchanged by any scaling of
    // the rows.
    double condition() const;

    // Writes the values (not reordered) as a text file: a first line
    // beginning with "W", the label line, the size n, then one line
    // "row col re im" per entry with 1-based indices, and a final "0 0 0 0".
    // Returns false when the file cannot be written.
    bool write(const std::string &file, const std::string &label) const;

private:
    struct Impl;
    Impl *impl_;
};
