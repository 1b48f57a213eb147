// Checks, error estimates and improvement of the solutions of a factored
// sparse system, against the matrix as it was filled: residuals, backward
// errors, condition estimates and iterative refinement, in working
// precision and with residuals in twice that precision.
//
// A solve with LU factors is exact for a matrix near the true one; how
// near depends on the pivot order and the growth of the entries in the
// elimination.  The residual of the true system tells how good a solution
// is, and a correction solved from it makes it better (N. J. Higham,
// "Accuracy and Stability of Numerical Algorithms", 2nd ed., SIAM 2002,
// chapters 7 and 12).  With the residual in working precision, refinement
// makes the solution exact for a matrix whose every entry is within a few
// rounding errors of its own value (a small componentwise backward error),
// but an unknown can still lose digits where the circuit is sensitive to
// such small changes (an op-amp of gain 1e9 whose 1/A is nine decades
// below the other entries of its row, an output in a deep notch); the
// componentwise condition number tells by how much.  With the residual
// computed in twice the precision, refinement converges to the solution
// of the matrix as stored, to the last digits of every unknown, whenever
// the factors are good enough for it to converge at all.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

using cplx = std::complex<double>;

// The factors a refinement solves its corrections with.
class CorrectionSolver {
public:
    virtual ~CorrectionSolver() = default;
    // x := A^-1 x, or A^-T x when `transposed`.
    virtual void solve_with_factors(cplx *x, bool transposed) = 0;
};

// The smallest backward error worth refining to in working precision: a
// few rounding errors of the residual computed in double precision.
constexpr double kBackwardErrorTarget = 1e-15;

// A solution whose unknowns may be off by more than this share of their
// size is not accurate: the result table shows ten significant digits,
// whose last one this leaves alone but where it rounds.
constexpr double kAcceptedError = 1e-10;

// Unknowns below this share of the largest one are judged by their error
// against that share, not against their own size.  Such an unknown is
// exact only to the rounding errors of the larger ones it is made from,
// and one whose exact value is 0 converges to a noise far below the
// largest unknown, not to 0.  On 9000 random circuits a share of 1e-12
// gives the same warnings as 1e-10, and protects smaller outputs; 1e-14
// warns of noise in values that are 0.
constexpr double kNegligibleUnknown = 1e-12;

// Rows whose sizes are below this share of the largest one meet only
// values that are zero in all but rounding (1e-160 where the exact value
// is 0): their relative residual is not asked for.  Thirty decades leave
// every row that a circuit's scaled equations make relevant.
constexpr double kNegligibleRow = 1e-30;

// The sizes w_i of a residual of n rows above which the backward error
// divides by them as they are; it guards smaller ones against underflow as
// LAPACK's refinement (zgerfs) does.
inline double safe_size(int n)
{
    return (n + 1) * DBL_MIN / DBL_EPSILON;
}

// Whether the largest |r_i| / w_i of a first pass over the n rows of a
// residual is the backward error: true when the sum of the |r_i|, the
// largest w_i and the smallest are finite, and no w_i is below
// kNegligibleRow of the largest or near underflow.
inline bool first_pass_suffices(int n, double wmax, double wmin, double rsum)
{
    return rsum <= DBL_MAX && wmax <= DBL_MAX && wmin >= kNegligibleRow * wmax &&
           wmin > safe_size(n);
}

// The backward error from |r_i| = r(i) (1-norm of the complex parts) and
// w_i = w(i), i = 0 .. n-1, wmax the largest w_i, where the first pass does
// not suffice: the rows too small to judge raised to kNegligibleRow of the
// largest, sizes near underflow guarded as in LAPACK's refinement
// (zgerfs), divisions only where the largest |r_i| / w_i grows.  NaN when
// a size is not finite.
template <class R, class W>
double guarded_backward_error(int n, double wmax, R r, W w)
{
    if (!(wmax <= DBL_MAX))
        return NAN;
    const double safe1 = (n + 1) * DBL_MIN, safe2 = safe_size(n);
    const double floor = kNegligibleRow * wmax;
    double e = 0;
    for (int i = 0; i < n; i++) {
        const double ri = r(i), wi = std::max(w(i), floor);
        if (!(ri <= DBL_MAX))
            return NAN;
        if (wi > safe2) {
            if (ri > e * wi)
                e = ri / wi;
        } else if (ri != 0) {
            e = std::max(e, (ri + safe1) / (wi + safe1));
        }
    }
    return e;
}

// A quicker check of a solution: r = b - A x without the sizes w_i of the
// backward error.  Each w_i is bounded from below by |b_i| + |t0| + |t1| +
// |(A x)_i - t0 - t1|, t0 and t1 the terms a_ij x_j of the row's first two
// entries (its diagonal entry first where it has one), from sums the
// residual forms anyway: by the triangle inequality the last part is at
// most the sum of the other terms' sizes.  Most rows of a circuit's matrix
// hold two or three terms that cancel; for them the bound is at least half
// of w_i whichever terms cancel each other.  A row passes when |r_i| is at
// most kBoundShare of the target times the bound.  The share covers the
// rounding of the bound and of w_i, a few units in the last place of each
// per entry, so that a row that passes has |r_i| / w_i at most the target
// as the backward error computes it; a solution whose rows all pass is
// one that refine() would accept without a step, and one that does not
// is judged by refine() as if there had been no quick check.
constexpr double kBoundShare = 0.999;

// Whether row i passes the quick check: |r_i| = rn, the bound wl (both in
// the 1-norm of the complex parts), `limit` = kBoundShare times the target,
// `safe` the smallest bound the backward error divides by without the
// guards against underflow (twice theirs).  A row that its x meets
// exactly passes whatever its size, up to the largest double.
inline bool row_passes(double rn, double wl, double limit, double safe)
{
    // Without branches: the rows pass nearly always, and comparisons that
    // fail on NaN make NaN fail.
    return (rn <= limit * wl) & (wl <= DBL_MAX) & ((wl > safe) | (rn == 0));
}

// The bound below which a row's w_i needs the underflow guards of the
// backward error, with a factor 2 for the rounding of the bound.
inline double bound_safe(int n)
{
    return 2 * safe_size(n);
}

class Refinement {
public:
    // The matrix: entry e lies in row row[e] and column col[e] (0-based,
    // n-by-n) and its value is *value[e]; the values are read at every
    // use, so they must stay valid.  Entries may repeat a position; they
    // add up.  Sizes every work vector: nothing is allocated afterwards.
    void set_pattern(int n, const std::vector<int> &row, const std::vector<int> &col,
                     const std::vector<const cplx *> &value);

    // Terms that the stored matrix leaves out: entry e of these lies in row
    // row[e] and column col[e] and its value *value[e] belongs to A as
    // well, but below the last digit of the stored entry there (the
    // rounding error of a sum of several stamps, which the LU cannot keep).
    // Only the residuals in twice the precision (refine_exactly) add them,
    // so that refinement converges to the solution of the matrix with
    // them; refine(), accepts() and the condition estimates use the stored
    // matrix, which working precision cannot tell from it.  Called after
    // set_pattern(), which drops them; none by default.
    // `entry[e]` is the stored entry at the position of correction e,
    // whose rounding shared_condition() weighs.
    void set_corrections(const std::vector<int> &row, const std::vector<int> &col,
                         const std::vector<const cplx *> &value,
                         const std::vector<const cplx *> &entry);

    // Refines x, a solution of A x = b (A^T x = b when `transposed`)
    // computed with `factors`, in working precision: x += A^-1 r while the
    // backward error falls by half and is above `target` (at least
    // kBackwardErrorTarget), at most a few times.  Leaves the best x found
    // and returns its backward error: the largest |r_i| / w_i in the
    // 1-norm of the complex parts, where w = |A| |x| + |b| (Oettli and
    // Prager), w_i raised to 1e-30 of the largest w_i for rows that only
    // meet values that are zero in all but rounding.  NaN when x, the
    // residual or |A| |x| is not finite, unless the quick check accepts x
    // (where |A| |x| is beyond the range of doubles): then `target`.
    double refine(cplx *x, const cplx *b, bool transposed, double target,
                  CorrectionSolver &factors);

    // The quick check (kBoundShare): true when every row of A x = b (A^T
    // x = b when `transposed`) passes it, which proves that the backward
    // error of x is at most `target`; false tells nothing, and refine()
    // then judges x.  The blocks of frequencies of ReplayBatch try it
    // before the backward error, which costs them more.
    bool accepts(const cplx *x, const cplx *b, bool transposed, double target) const;

    // What refine_exactly() achieved.
    struct Exact {
        bool accurate = false;    // the last change was at most kAcceptedError
        double last_change = 0;   // largest change of an unknown by the last
                                  // correction: an estimate of its error
    };

    // Refines x with residuals computed in double-double arithmetic, so
    // that they are exact to about 32 digits and include the terms of
    // set_corrections(), until the corrections fall
    // below a few rounding errors of every unknown, stop falling by half,
    // or a step limit is reached.  Changes are relative to each unknown,
    // or to kNegligibleUnknown of the largest one where that is more.  A
    // correction that would make the change grow is not applied (the
    // error is then unknown: last_change is infinite if that happens at
    // the first step).
    Exact refine_exactly(cplx *x, const cplx *b, bool transposed, CorrectionSolver &factors);

    // Estimate of || |A^-1| |A| || in the infinity norm (of A^T when
    // `transposed`), Skeel's condition number, with the factors; `column`
    // receives the unknown whose row of A^-1 the estimate found largest:
    // the one the matrix determines worst.  Infinite when a product is.
    double skeel_condition(bool transposed, CorrectionSolver &factors, int *column);

    // Estimate of the largest (|A^-1| (|A| |x| + |b|))_i / |x_i|, with
    // |x_i| at least kNegligibleUnknown of the largest unknown: how many
    // times its backward error the relative error of an unknown of the
    // solution x of A x = b may be.  Infinite for x = 0 or not finite.
    double componentwise_condition(const cplx *x, const cplx *b, bool transposed,
                                   CorrectionSolver &factors);

    // Estimate of the largest (|A^-1| |S| |x|)_i / |x_i|, S the entries at
    // the positions of set_corrections() (the sums of several stamps), with
    // |x_i| at least kNegligibleRow of the largest unknown: times the unit
    // roundoff, how much the rounding of those sums can move an unknown of
    // the solution x relative to its own size, which the checks in working
    // precision cannot see.  0 without corrections; infinite for x = 0 or
    // not finite.
    double shared_condition(const cplx *x, bool transposed, CorrectionSolver &factors);

private:
    friend class ReplayBatch;

    double residual(const cplx *x, const cplx *b, bool transposed);
    void exact_residual(const cplx *x, const cplx *b, bool transposed);
    double estimate(bool transposed, CorrectionSolver &factors, int *column);

    int n_ = 0;
    // The entries row by row (for A x) and column by column (for A^T x):
    // row i's are at beg[i] .. beg[i+1]-1, each with the column it
    // multiplies and its value.  The residual's schedule of the same rows:
    // row[q] is the q-th row it forms, its entries at beg_s[q] ..
    // beg_s[q+1]-1 with the column as an offset in doubles into x (twice
    // the column, which the loop adds to x without a shift) and the value;
    // the rows of k = 1 .. 4 entries are row[group[k-1] .. group[k]-1],
    // those of no entry or more than four follow from group[4] on.  A
    // row's diagonal entry comes first in the schedule, where it has one:
    // the quick check bounds w_i by the terms of the first two entries.
    struct Lists {
        std::vector<int> beg, index;
        std::vector<const cplx *> value;
        std::vector<int> row, beg_s, offset;
        std::vector<const cplx *> value_s;
        int group[5] = {0, 0, 0, 0, 0};
    };
    Lists by_row_, by_col_;
    // The terms of set_corrections(), row by row and column by column:
    // row i's at beg[i] .. beg[i+1]-1, with the column and the value.
    struct Corrections {
        std::vector<int> beg, index;
        std::vector<const cplx *> value, entry;
    };
    Corrections corr_row_, corr_col_;
    std::vector<cplx> r_, best_;    // residual and correction; best solution
    std::vector<double> w_;         // the sizes w_i of the backward error
    // The condition estimates: their diagonal scalings and work vectors.
    std::vector<double> left_, right_;
    std::vector<cplx> est_x_, est_y_;
};
