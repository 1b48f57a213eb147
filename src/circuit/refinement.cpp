// Residuals, backward errors, condition estimates and iterative
// refinement.
#include "circuit/refinement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "circuit/complex_pair.h"
#include "circuit/norm_estimate.h"
#include "circuit/two_sum.h"

namespace {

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

// Dekker's error-free product: a b = p + e exactly, in floating point.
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

// Sorts entries (major[e], minor[e], value[e]) into the compressed lists
// of l by their major index < n: l.beg, l.index (the minor index) and
// l.value, in the order given within each.
template <class L>
void compress(int n, L &l, const std::vector<int> &major, const std::vector<int> &minor,
              const std::vector<const cplx *> &value)
{
    l.beg.assign(n + 1, 0);
    for (int m : major)
        l.beg[m + 1]++;
    for (int i = 0; i < n; i++)
        l.beg[i + 1] += l.beg[i];
    l.index.assign(major.size(), 0);
    l.value.assign(major.size(), nullptr);
    std::vector<int> next(l.beg.begin(), l.beg.end() - 1);
    for (size_t e = 0; e < major.size(); e++) {
        const int p = next[major[e]]++;
        l.index[p] = minor[e];
        l.value[p] = value[e];
    }
}

}  // namespace

void Refinement::set_pattern(int n, const std::vector<int> &row, const std::vector<int> &col,
                             const std::vector<const cplx *> &value)
{
    n_ = n;
    // The residual's schedule: the rows of one to four entries grouped by
    // their number of entries, the others after them; the entries in that
    // order.
    auto schedule = [&](Lists &l) {
        l.row.clear();
        for (int k = 1; k <= 5; k++) {
            l.group[k - 1] = static_cast<int>(l.row.size());
            for (int i = 0; i < n; i++) {
                const int count = l.beg[i + 1] - l.beg[i];
                if (k < 5 ? count == k : count == 0 || count > 4)
                    l.row.push_back(i);
            }
        }
        l.beg_s.assign(1, 0);
        l.offset.clear();
        l.value_s.clear();
        for (int i : l.row) {
            // The diagonal entry first: the quick check bounds the row's
            // size by the terms of its first two entries.
            int diagonal = -1;
            for (int p = l.beg[i]; p < l.beg[i + 1] && diagonal < 0; p++)
                if (l.index[p] == i)
                    diagonal = p;
            if (diagonal >= 0) {
                l.offset.push_back(2 * i);
                l.value_s.push_back(l.value[diagonal]);
            }
            for (int p = l.beg[i]; p < l.beg[i + 1]; p++) {
                if (p == diagonal)
                    continue;
                l.offset.push_back(2 * l.index[p]);
                l.value_s.push_back(l.value[p]);
            }
            l.beg_s.push_back(static_cast<int>(l.offset.size()));
        }
    };
    compress(n, by_row_, row, col, value);
    compress(n, by_col_, col, row, value);
    schedule(by_row_);
    schedule(by_col_);
    corr_row_ = Corrections();
    corr_col_ = Corrections();
    r_.assign(n, cplx());
    best_.assign(n, cplx());
    w_.assign(n, 0.0);
    left_.assign(n, 0.0);
    right_.assign(n, 0.0);
    est_x_.assign(n, cplx());
    est_y_.assign(n, cplx());
}

void Refinement::set_corrections(const std::vector<int> &row, const std::vector<int> &col,
                                 const std::vector<const cplx *> &value,
                                 const std::vector<const cplx *> &entry)
{
    compress(n_, corr_row_, row, col, value);
    compress(n_, corr_col_, col, row, value);
    // The stored entries in the same order: compress() again, into a copy.
    Corrections by_row, by_col;
    compress(n_, by_row, row, col, entry);
    compress(n_, by_col, col, row, entry);
    corr_row_.entry = by_row.value;
    corr_col_.entry = by_col.value;
}

namespace {

// What the first pass of the residual gathers over the rows.
struct RowStats {
    double e = 0;            // largest |r_i| / w_i
    double wmax = 0, wmin = HUGE_VAL;
    double rsum = 0;         // sum of the |r_i|
};

// Adds a x_j of one entry to the sums of its row: re holds the sum of
// (ar xr, ai xi), im that of (ar xi, ai xr).  Their magnitudes add up to
// |a| |x_j| in the 1-norm of the complex parts, so that w_i comes from the
// same products.
inline void add_entry(const double *xd, int offset, const cplx *value, ComplexPair &re,
                      ComplexPair &im, ComplexPair &w)
{
    ComplexPair xj;
    std::memcpy(&xj, xd + offset, sizeof xj);
    const ComplexPair a = load_pair(value);
    const ComplexPair t = a * xj, u = a * swapped(xj);
    re += t;
    im += u;
    w += abs_parts(t) + abs_parts(u);
}

// The complex value of sums of products kept as add_entry() keeps them:
// re the sums of (ar xr, ai xi), im those of (ar xi, ai xr).
inline ComplexPair value_of(ComplexPair re, ComplexPair im)
{
    return __builtin_shufflevector(re, im, 0, 2) +
           __builtin_shufflevector(re, im, 1, 3) * ComplexPair{-1.0, 1.0};
}

// r_i = b_i - (A x)_i and w_i from the sums of row i.
inline void finish_row(int i, ComplexPair bi, ComplexPair re, ComplexPair im, ComplexPair w,
                       cplx *r, double *wv, RowStats &s)
{
    const ComplexPair ri = bi - value_of(re, im);
    store_pair(r + i, ri);
    const ComplexPair rabs = abs_parts(ri);
    const double rn = rabs[0] + rabs[1], wn = w[0] + w[1];
    wv[i] = wn;
    s.wmax = std::max(s.wmax, wn);
    s.wmin = std::min(s.wmin, wn);
    // An unknown that is infinite or NaN makes every row it enters not
    // finite, even through an entry whose value is 0; so does a residual
    // too large for a double.  The sum of the |r_i| tells.
    s.rsum += rn;
    if (rn > s.e * wn)
        s.e = rn / wn;
}

// The rows first .. last-1 of a schedule whose rows all have K entries,
// the entries from `offset` and `value` on: a loop without a loop per row.
template <int K>
void fixed_rows(int first, int last, const int *row, const int *offset, const cplx *const *value,
                const double *xd, const cplx *b, cplx *r, double *wv, RowStats &s)
{
    static_assert(K >= 1 && K <= 4, "rows of one to four entries");
    for (int q = first; q < last; q++, offset += K, value += K) {
        const int i = row[q];
        const ComplexPair bi = load_pair(b + i);
        ComplexPair re = {0, 0}, im = {0, 0}, w = abs_parts(bi);
        add_entry(xd, offset[0], value[0], re, im, w);
        if constexpr (K > 1)
            add_entry(xd, offset[1], value[1], re, im, w);
        if constexpr (K > 2)
            add_entry(xd, offset[2], value[2], re, im, w);
        if constexpr (K > 3)
            add_entry(xd, offset[3], value[3], re, im, w);
        finish_row(i, bi, re, im, w, r, wv, s);
    }
}

// The products of one entry a x_j, added to the sums of its row: re holds
// (ar xr, ai xi), im (ar xi, ai xr), as in add_entry(), without the sizes.
inline void add_term(const double *xd, int offset, const cplx *value, ComplexPair &re,
                     ComplexPair &im)
{
    ComplexPair xj;
    std::memcpy(&xj, xd + offset, sizeof xj);
    const ComplexPair a = load_pair(value);
    re += a * xj;
    im += a * swapped(xj);
}

// Whether a row passes the quick check, from (A x)_i and the terms t0 and
// t1 of its first two entries (t1 = 0 for a row of one entry).
inline bool quick_row(ComplexPair bi, ComplexPair ax, ComplexPair t0, ComplexPair t1,
                      double limit, double safe)
{
    const ComplexPair rabs = abs_parts(bi - ax);
    const ComplexPair v = ((abs_parts(bi) + abs_parts(t0)) + abs_parts(t1)) +
                          abs_parts((ax - t0) - t1);
    return row_passes(rabs[0] + rabs[1], v[0] + v[1], limit, safe);
}

}  // namespace

bool Refinement::accepts(const cplx *x, const cplx *b, bool transposed, double target) const
{
    const Lists &l = transposed ? by_col_ : by_row_;
    const double *const xd = reinterpret_cast<const double *>(x);
    const double limit = kBoundShare * target, safe = bound_safe(n_);
    for (int q = 0; q < n_; q++) {
        const int first = l.beg_s[q], end = l.beg_s[q + 1];
        ComplexPair re = {0, 0}, im = {0, 0}, t[2] = {{0, 0}, {0, 0}};
        for (int p = first; p < end; p++) {
            if (p < first + 2) {
                ComplexPair rep = {0, 0}, imp = {0, 0};
                add_term(xd, l.offset[p], l.value_s[p], rep, imp);
                t[p - first] = value_of(rep, imp);
                re += rep;
                im += imp;
            } else {
                add_term(xd, l.offset[p], l.value_s[p], re, im);
            }
        }
        if (!quick_row(load_pair(b + l.row[q]), value_of(re, im), t[0], t[1], limit, safe))
            return false;
    }
    return true;
}

// r = b - A x; returns the backward error of refine().  One pass over the
// entries forms r_i, w_i and the largest |r_i| / w_i, which is the
// backward error whenever no w_i needs the guards of the second pass.
// The rows go in the order of the schedule: those of one to four entries
// in groups by their number of entries, each group a loop over rows with
// the entries written out, then the others.
double Refinement::residual(const cplx *x, const cplx *b, bool transposed)
{
    const Lists &l = transposed ? by_col_ : by_row_;
    double *const wv = w_.data();
    cplx *const r = r_.data();
    const int *const row = l.row.data(), *const beg = l.beg_s.data();
    const int *const offset = l.offset.data();
    const cplx *const *const value = l.value_s.data();
    const double *const xd = reinterpret_cast<const double *>(x);
    const int *const group = l.group;
    RowStats s;
    fixed_rows<1>(group[0], group[1], row, offset + beg[group[0]], value + beg[group[0]], xd, b,
                  r, wv, s);
    fixed_rows<2>(group[1], group[2], row, offset + beg[group[1]], value + beg[group[1]], xd, b,
                  r, wv, s);
    fixed_rows<3>(group[2], group[3], row, offset + beg[group[2]], value + beg[group[2]], xd, b,
                  r, wv, s);
    fixed_rows<4>(group[3], group[4], row, offset + beg[group[3]], value + beg[group[3]], xd, b,
                  r, wv, s);
    for (int q = group[4]; q < n_; q++) {
        const int i = row[q];
        const ComplexPair bi = load_pair(b + i);
        ComplexPair re = {0, 0}, im = {0, 0}, w = abs_parts(bi);
        for (int p = beg[q]; p < beg[q + 1]; p++)
            add_entry(xd, offset[p], value[p], re, im, w);
        finish_row(i, bi, re, im, w, r, wv, s);
    }
    if (first_pass_suffices(n_, s.wmax, s.wmin, s.rsum))
        return s.e;
    return guarded_backward_error(
        n_, s.wmax, [r](int i) { return cabs1(r[i]); }, [wv](int i) { return wv[i]; });
}

double Refinement::refine(cplx *x, const cplx *b, bool transposed, double target,
                          CorrectionSolver &factors)
{
    target = std::max(target, kBackwardErrorTarget);
    double e = residual(x, b, transposed);
    if (e <= target)
        return e;
    if (std::isnan(e)) {
        // Sizes beyond the range of doubles leave the backward error
        // unknown; the quick check, which does not need them, may still
        // prove it small.  It decides as it does for the sweeps' blocks of
        // frequencies, which try it first: otherwise its solution would
        // differ from theirs.  Where the backward error is known, the quick
        // check accepts only what it accepts.
        return accepts(x, b, transposed, target) ? target : e;
    }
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

// r = b - A x with every sum of products exact to about 32 digits, the
// corrections of set_corrections() among its terms, then rounded to
// doubles.
void Refinement::exact_residual(const cplx *x, const cplx *b, bool transposed)
{
    const Lists &l = transposed ? by_col_ : by_row_;
    const Corrections &c = transposed ? corr_col_ : corr_row_;
    const bool corrected = !c.index.empty();
    for (int i = 0; i < n_; i++) {
        double rh = b[i].real(), rl = 0, ih = b[i].imag(), il = 0;
        auto subtract = [&](const cplx a, const cplx xj) {
            add_product(rh, rl, -a.real(), xj.real());
            add_product(rh, rl, a.imag(), xj.imag());
            add_product(ih, il, -a.real(), xj.imag());
            add_product(ih, il, -a.imag(), xj.real());
        };
        for (int p = l.beg[i]; p < l.beg[i + 1]; p++)
            subtract(*l.value[p], x[l.index[p]]);
        if (corrected)
            for (int p = c.beg[i]; p < c.beg[i + 1]; p++)
                subtract(*c.value[p], x[c.index[p]]);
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
            // how far it is off is not known: the changes so far no longer
            // bound it (a current 1.3e-6 off after a last change of 1.5e-8
            // and a next one of 7.6e-8).
            if (step == 0 || out.last_change > kAcceptedError)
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

double Refinement::shared_condition(const cplx *x, bool transposed, CorrectionSolver &factors)
{
    const Corrections &c = transposed ? corr_col_ : corr_row_;
    if (c.index.empty())
        return 0;
    double xmax = 0;
    for (int i = 0; i < n_; i++)
        xmax = std::max(xmax, cabs1(x[i]));
    if (!(xmax > 0 && xmax <= DBL_MAX))
        return HUGE_VAL;
    for (int i = 0; i < n_; i++) {
        left_[i] = 1 / std::max(cabs1(x[i]), kNegligibleRow * xmax);
        right_[i] = 0;
        for (int p = c.beg[i]; p < c.beg[i + 1]; p++)
            right_[i] += cabs1(*c.entry[p]) * cabs1(x[c.index[p]]);
    }
    return estimate(transposed, factors, nullptr);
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
