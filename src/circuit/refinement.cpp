// Residuals, backward errors, condition estimates and iterative
// refinement.
#include "circuit/refinement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "circuit/complex_pair.h"
#include "circuit/norm_estimate.h"

namespace {

// Rows whose sizes are below this share of the largest one meet only
// values that are zero in all but rounding (1e-160 where the exact value
// is 0): their relative residual is not asked for.  Thirty decades leave
// every row that a circuit's scaled equations make relevant.
constexpr double kNegligibleRow = 1e-30;

// Corrections in working precision: they stop paying after a few steps.
constexpr int kMaxSteps = 3;

// Corrections from exact residuals: each gains as many digits as the
// factors are accurate, a few at least when it converges at all.
constexpr int kMaxExactSteps = 8;

// A correction of at most this share of every unknown leaves it exact to
// its last bits.
constexpr double kConverged = 4 * DBL_EPSILON;

inline double cabs1(cplx a)
{
    return std::fabs(a.real()) + std::fabs(a.imag());
}

// Error-free transformations (Knuth; Dekker): a + b = s + e and a b = p + e
// exactly, in floating point.
inline void two_sum(double a, double b, double &s, double &e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

inline void two_prod(double a, double b, double &p, double &e)
{
    p = a * b;
#ifdef FP_FAST_FMA
    e = std::fma(a, b, -p);
#else
    // Veltkamp's split of each factor into halves of 26 bits, whose
    // products are exact.
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
}

// (hi, lo) += a b in double-double arithmetic.
inline void add_product(double &hi, double &lo, double a, double b)
{
    double p, pe, s, se;
    two_prod(a, b, p, pe);
    two_sum(hi, p, s, se);
    lo += se + pe;
    two_sum(s, lo, hi, lo);
}

}  // namespace

void Refinement::set_pattern(int n, const std::vector<int> &row, const std::vector<int> &col,
                             const std::vector<const cplx *> &value)
{
    n_ = n;
    auto make = [&](Lists &l, const std::vector<int> &major, const std::vector<int> &minor) {
        l.beg.assign(n + 1, 0);
        for (int m : major)
            l.beg[m + 1]++;
        for (int i = 0; i < n; i++)
            l.beg[i + 1] += l.beg[i];
        l.index.assign(major.size(), 0);
        l.offset.assign(major.size(), 0);
        l.value.assign(major.size(), nullptr);
        std::vector<int> next(l.beg.begin(), l.beg.end() - 1);
        for (size_t e = 0; e < major.size(); e++) {
            int p = next[major[e]]++;
            l.index[p] = minor[e];
            l.offset[p] = 2 * minor[e];
            l.value[p] = value[e];
        }
    };
    make(by_row_, row, col);
    make(by_col_, col, row);
    r_.assign(n, cplx());
    best_.assign(n, cplx());
    w_.assign(n, 0.0);
    left_.assign(n, 0.0);
    right_.assign(n, 0.0);
    est_x_.assign(n, cplx());
    est_y_.assign(n, cplx());
}

// r = b - A x; returns the backward error of refine().  One pass over the
// entries row by row forms r_i, w_i and the largest |r_i| / w_i, which is
// the backward error whenever no w_i needs the guards of the second pass.
double Refinement::residual(const cplx *x, const cplx *b, bool transposed)
{
    const Lists &l = transposed ? by_col_ : by_row_;
    double *const wv = w_.data();
    cplx *const r = r_.data();
    const int *const beg = l.beg.data(), *const offset = l.offset.data();
    const cplx *const *const value = l.value.data();
    const double *const xd = reinterpret_cast<const double *>(x);
    const int n = n_;
    double e = 0, wmax = 0, wmin = HUGE_VAL, rsum = 0;
    for (int i = 0, p = 0; i < n; i++) {
        // a x_j as the products of its parts: re holds (ar xr, ai xi), im
        // (ar xi, ai xr).  Their magnitudes add up to |a| |x_j| in the
        // 1-norm of the complex parts, so that w_i comes from the same
        // products.
        ComplexPair re = {0, 0}, im = {0, 0}, w = abs_parts(load_pair(b + i));
        for (const int end = beg[i + 1]; p < end; p++) {
            ComplexPair xj;
            std::memcpy(&xj, xd + offset[p], sizeof xj);
            const ComplexPair a = load_pair(value[p]);
            const ComplexPair t = a * xj, u = a * swapped(xj);
            re += t;
            im += u;
            w += abs_parts(t) + abs_parts(u);
        }
        const ComplexPair ax = __builtin_shufflevector(re, im, 0, 2) +
                               __builtin_shufflevector(re, im, 1, 3) * ComplexPair{-1.0, 1.0};
        const ComplexPair ri = load_pair(b + i) - ax;
        store_pair(r + i, ri);
        const ComplexPair rabs = abs_parts(ri);
        const double rn = rabs[0] + rabs[1], wn = w[0] + w[1];
        wv[i] = wn;
        wmax = std::max(wmax, wn);
        wmin = std::min(wmin, wn);
        // An unknown that is infinite or NaN makes every row it enters not
        // finite, even through an entry whose value is 0; so does a
        // residual too large for a double.  The sum of the |r_i| tells.
        rsum += rn;
        if (rn > e * wn)
            e = rn / wn;
    }
    // Sizes near underflow are guarded as in LAPACK's refinement (zgerfs).
    const double safe1 = (n_ + 1) * DBL_MIN, safe2 = safe1 / DBL_EPSILON;
    const double floor = kNegligibleRow * wmax;
    if (rsum <= DBL_MAX && wmax <= DBL_MAX && wmin >= floor && wmin > safe2)
        return e;
    // Otherwise again, with the rows too small to judge raised to the floor
    // and divisions only where the largest |r_i| / w_i grows.
    if (!(wmax <= DBL_MAX))
        return NAN;
    e = 0;
    for (int i = 0; i < n_; i++) {
        const double ri = cabs1(r[i]), wi = std::max(wv[i], floor);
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

double Refinement::refine(cplx *x, const cplx *b, bool transposed, double target,
                          CorrectionSolver &factors)
{
    target = std::max(target, kBackwardErrorTarget);
    double e = residual(x, b, transposed);
    if (e <= target || std::isnan(e))
        return e;
    std::copy(x, x + n_, best_.begin());
    double ebest = e;
    for (int step = 0; step < kMaxSteps; step++) {
        factors.solve_with_factors(r_.data(), transposed);
        for (int i = 0; i < n_; i++)
            x[i] += r_[i];
        double enew = residual(x, b, transposed);
        if (enew < ebest) {
            ebest = enew;
            std::copy(x, x + n_, best_.begin());
        }
        if (!(enew > target && enew <= e / 2))
            break;
        e = enew;
    }
    std::copy(best_.begin(), best_.end(), x);
    return ebest;
}

// r = b - A x with every sum of products exact to about 32 digits, then
// rounded to doubles.
void Refinement::exact_residual(const cplx *x, const cplx *b, bool transposed)
{
    const Lists &l = transposed ? by_col_ : by_row_;
    for (int i = 0; i < n_; i++) {
        double rh = b[i].real(), rl = 0, ih = b[i].imag(), il = 0;
        for (int p = l.beg[i]; p < l.beg[i + 1]; p++) {
            const cplx a = *l.value[p];
            const cplx xj = x[l.index[p]];
            add_product(rh, rl, -a.real(), xj.real());
            add_product(rh, rl, a.imag(), xj.imag());
            add_product(ih, il, -a.real(), xj.imag());
            add_product(ih, il, -a.imag(), xj.real());
        }
        r_[i] = cplx(rh + rl, ih + il);
    }
}

Refinement::Exact Refinement::refine_exactly(cplx *x, const cplx *b, bool transposed,
                                             CorrectionSolver &factors)
{
    Exact out;
    double last = HUGE_VAL;
    for (int step = 0; step < kMaxExactSteps; step++) {
        exact_residual(x, b, transposed);
        factors.solve_with_factors(r_.data(), transposed);
        double xmax = 0;
        for (int i = 0; i < n_; i++)
            xmax = std::max(xmax, cabs1(x[i]));
        const double floor = std::max(kNegligibleUnknown * xmax, DBL_MIN);
        double change = 0;
        for (int i = 0; i < n_; i++)
            change = std::max(change, cabs1(r_[i]) / std::max(cabs1(x[i]), floor));
        // NaN in the correction makes the change NaN.
        for (int i = 0; i < n_ && change == change; i++)
            if (!(cabs1(r_[i]) <= DBL_MAX))
                change = NAN;
        if (!(change <= last)) {
            // Growing, or not finite: the factors cannot correct x, and
            // how far it is off is not known.
            if (step == 0)
                out.last_change = HUGE_VAL;
            break;
        }
        for (int i = 0; i < n_; i++)
            x[i] += r_[i];
        out.last_change = change;
        if (change <= kConverged || change > last / 2)
            break;
        last = change;
    }
    out.accurate = out.last_change <= kAcceptedError;
    return out;
}

namespace {

// The matrix R A^-T L (R A^-1 L for the transposed system), R and L
// diagonal, through the factors of A: its 1-norm is the infinity norm of
// L A^-1 R.
class ScaledInverse : public NormOperator {
public:
    ScaledInverse(CorrectionSolver &factors, bool transposed, const std::vector<double> &left,
                  const std::vector<double> &right)
        : factors_(factors), tr_(transposed), left_(left), right_(right)
    {
    }
    void apply(cplx *x) override
    {
        const size_t n = left_.size();
        for (size_t i = 0; i < n; i++)
            x[i] *= left_[i];
        factors_.solve_with_factors(x, !tr_);
        for (size_t i = 0; i < n; i++)
            x[i] *= right_[i];
    }
    void apply_adjoint(cplx *x) override
    {
        // (R A^-T L)^H x = L conj(A^-1 conj(R x)).
        const size_t n = left_.size();
        for (size_t i = 0; i < n; i++)
            x[i] = std::conj(x[i]) * right_[i];
        factors_.solve_with_factors(x, tr_);
        for (size_t i = 0; i < n; i++)
            x[i] = std::conj(x[i]) * left_[i];
    }

private:
    CorrectionSolver &factors_;
    bool tr_;
    const std::vector<double> &left_, &right_;
};

}  // namespace

// || left_ A^-1 right_ || in the infinity norm.
double Refinement::estimate(bool transposed, CorrectionSolver &factors, int *column)
{
    ScaledInverse op(factors, transposed, left_, right_);
    NormEstimate est = estimate_norm1(n_, op, est_x_, est_y_);
    if (column)
        *column = est.column;
    return est.norm;
}

double Refinement::skeel_condition(bool transposed, CorrectionSolver &factors, int *column)
{
    // || |A^-1| |A| || = || A^-1 diag(|A| e) ||.
    const Lists &l = transposed ? by_col_ : by_row_;
    for (int i = 0; i < n_; i++) {
        left_[i] = 1;
        right_[i] = 0;
        for (int p = l.beg[i]; p < l.beg[i + 1]; p++)
            right_[i] += cabs1(*l.value[p]);
    }
    return estimate(transposed, factors, column);
}

double Refinement::componentwise_condition(const cplx *x, const cplx *b, bool transposed,
                                           CorrectionSolver &factors)
{
    // The largest (|A^-1| w)_i / |x_i| = || diag(1/|x|) A^-1 diag(w) ||.
    double xmax = 0;
    for (int i = 0; i < n_; i++)
        xmax = std::max(xmax, cabs1(x[i]));
    if (!(xmax > 0 && xmax <= DBL_MAX))
        return HUGE_VAL;
    const Lists &l = transposed ? by_col_ : by_row_;
    for (int i = 0; i < n_; i++) {
        left_[i] = 1 / std::max(cabs1(x[i]), kNegligibleUnknown * xmax);
        right_[i] = cabs1(b[i]);
        for (int p = l.beg[i]; p < l.beg[i + 1]; p++)
            right_[i] += cabs1(*l.value[p]) * cabs1(x[l.index[p]]);
    }
    return estimate(transposed, factors, nullptr);
}
