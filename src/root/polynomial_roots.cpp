// Polynomial roots as eigenvalues of the companion matrix, polished by
// Newton's method.
#include "root/polynomial_roots.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

extern "C" void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a,
                       const int *lda, double *wr, double *wi, double *vl, const int *ldvl,
                       double *vr, const int *ldvr, double *work, const int *lwork, int *info,
                       std::size_t jobvl_len, std::size_t jobvr_len);

namespace {

using cplx = std::complex<double>;

// Value and derivative of the monic polynomial t^n + c[1] t^(n-1) + ... + c[n].
void eval(const std::vector<double> &c, cplx t, cplx &p, cplx &dp)
{
    p = 1.0;
    dp = 0.0;
    for (std::size_t k = 1; k < c.size(); k++) {
        dp = dp * t + p;
        p = p * t + c[k];
    }
}

// Newton steps on one root, taken only while they lower |p| and stay well
// inside the distance to the nearest other root, so that a root of a
// cluster cannot wander to its neighbour and multiple roots are left where
// the eigenvalue solver put them.
cplx polish(const std::vector<double> &c, cplx t, double nearest)
{
    cplx p, dp;
    eval(c, t, p, dp);
    for (int it = 0; it < 8; it++) {
        if (std::abs(p) == 0 || std::abs(dp) == 0)
            break;
        cplx step = p / dp;
        if (!(std::abs(step) < 0.25 * nearest))
            break;
        cplx tn = t - step;
        cplx pn, dpn;
        eval(c, tn, pn, dpn);
        if (!(std::abs(pn) < std::abs(p)))
            break;
        t = tn;
        p = pn;
        dp = dpn;
    }
    return t;
}

// Work arrays kept from one call to the next: the stability penalty of a
// digital-filter fit finds roots at every evaluation, and a fit's inner
// loop allocates nothing once the arrays have their size.
struct Work {
    std::vector<int> ex;
    std::vector<double> mant, c, a, wr, wi, work;
    std::vector<cplx> t;
};

Work &work_arrays()
{
    static Work w;
    return w;
}

}  // namespace

void rpoly_(const double *op, int *degree, double *zeror, double *zeroi, int *fail)
{
    const int degree_in = *degree;
    *fail = 1;
    *degree = 0;
    if (degree_in < 0 || degree_in > RPOLY_MAXDEGREE)
        return;
    for (int k = 0; k <= degree_in; k++)
        if (!std::isfinite(op[k]))
            return;
    if (op[0] == 0)
        return;

    // Roots at the origin are exact; take them out first.
    int n = degree_in;
    int found = 0;
    while (n > 0 && op[n] == 0) {
        zeror[found] = 0;
        zeroi[found] = 0;
        found++;
        n--;
    }
    if (n == 0) {
        *fail = 0;
        *degree = found;
        return;
    }

    // Scale the variable, x = 2^e t, so that the roots' geometric mean
    // |op[n] / op[0]|^(1/n) is near 1: coefficients of filter polynomials in
    // s span hundreds of decades, and the scaled companion matrix keeps them
    // representable.  Working from mantissas and exponents avoids overflow
    // in the ratios.  A power of two changes no digit.
    Work &w = work_arrays();
    std::vector<int> &ex = w.ex;
    std::vector<double> &mant = w.mant;
    ex.assign(n + 1, 0);
    mant.assign(n + 1, 0.0);
    for (int k = 0; k <= n; k++)
        mant[k] = std::frexp(op[k], &ex[k]);
    const int e = static_cast<int>(std::lround(static_cast<double>(ex[n] - ex[0]) / n));
    std::vector<double> &c = w.c;  // monic in t: c[0] = 1
    c.assign(n + 1, 0.0);
    c[0] = 1.0;
    for (int k = 1; k <= n; k++) {
        c[k] = std::ldexp(mant[k] / mant[0], ex[k] - ex[0] - k * e);
        if (!std::isfinite(c[k])) {
            *degree = found;
            return;
        }
    }

    // The companion matrix (column-major): first row -c[1..n], ones below
    // the diagonal.  dgeev balances it before the QR iteration.
    std::vector<double> &a = w.a;
    a.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; j++)
        a[static_cast<std::size_t>(j) * n] = -c[j + 1];
    for (int i = 1; i < n; i++)
        a[static_cast<std::size_t>(i - 1) * n + i] = 1.0;
    std::vector<double> &wr = w.wr, &wi = w.wi;
    wr.assign(n, 0.0);
    wi.assign(n, 0.0);
    int info = 0;
    int lwork = -1;
    double wsize = 0;
    const int one = 1;
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
           &wsize, &lwork, &info, 1, 1);
    if (info != 0) {
        *degree = found;
        return;
    }
    lwork = static_cast<int>(wsize);
    std::vector<double> &work = w.work;
    work.assign(lwork > 0 ? lwork : 1, 0.0);
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
           work.data(), &lwork, &info, 1, 1);
    if (info != 0) {
        // info > 0: the QR iteration did not converge; eigenvalues
        // info .. n-1 are valid, but none is reported as a partial result
        // would have no defined order.
        *degree = found;
        return;
    }

    std::vector<cplx> &t = w.t;
    t.assign(n, cplx());
    for (int i = 0; i < n; i++)
        t[i] = cplx(wr[i], wi[i]);
    for (int i = 0; i < n; i++) {
        if (wi[i] < 0)
            continue;  // the partner of the pair before it
        double nearest = HUGE_VAL;
        for (int j = 0; j < n; j++)
            if (j != i)
                nearest = std::fmin(nearest, std::abs(t[j] - t[i]));
        if (wi[i] == 0) {
            // A real root stays real: polish along the real axis.
            nearest = std::fmin(nearest, HUGE_VAL);
            cplx r = polish(c, cplx(t[i].real(), 0.0), nearest);
            t[i] = cplx(r.real(), 0.0);
        } else {
            cplx r = polish(c, t[i], std::fmin(nearest, 2 * t[i].imag()));
            if (r.imag() <= 0)
                r = t[i];
            t[i] = r;
            t[i + 1] = std::conj(r);
        }
    }

    for (int i = 0; i < n; i++) {
        zeror[found + i] = std::ldexp(t[i].real(), e);
        zeroi[found + i] = std::ldexp(t[i].imag(), e);
    }
    *degree = found + n;
    *fail = 0;
}
