// The result of the vector fitting: the numerator of the fitted rational
// function in 2048-bit arithmetic, its roots (the zeros) and the factor, as
// root mode's normalised factors.
#include <algorithm>
#include <cmath>
#include <gmpxx.h>

#include "common/messages.h"
#include "common/numerics.h"
#include "root/polynomial_roots.h"
#include "root/root_refiner.h"
#include "root/vector_fit.h"

namespace {

using cplx = std::complex<double>;
using Poly = std::vector<mpf_class>;  // index = power of s

constexpr mp_bitcnt_t kBits = 2048;
constexpr int kMaxCoef = 100;

// A root whose imaginary part is below this fraction of its magnitude is
// real: the refined roots carry about 20 digits, so a real root shows an
// imaginary part near 1e-20 of its size, a pair far more.
constexpr double kRealRoot = 1e-14;

const char *const kTypeName[] = {"factor", "pole", "zero", "", "delay"};

mpf_class mp(double v)
{
    return mpf_class(v, kBits);
}

Poly polyprod(const Poly &a, const Poly &b)
{
    if (a.size() + b.size() - 1 > static_cast<std::size_t>(kMaxCoef))
        gerror("mpf_polyprod : polynomial too long");
    Poly r(a.size() + b.size() - 1, mp(0));
    for (std::size_t i = 0; i < a.size(); i++)
        for (std::size_t j = 0; j < b.size(); j++)
            r[i + j] += a[i] * b[j];
    return r;
}

Poly polyadd(const Poly &a, const Poly &b)
{
    Poly r(std::max(a.size(), b.size()), mp(0));
    for (std::size_t i = 0; i < a.size(); i++)
        r[i] += a[i];
    for (std::size_t i = 0; i < b.size(); i++)
        r[i] += b[i];
    return r;
}

// ln |x|, also for magnitudes beyond the range of a double.
double log_abs(const mpf_class &x)
{
    long e = 0;
    const double m = mpf_get_d_2exp(&e, x.get_mpf_t());
    return std::log(std::fabs(m)) + e * std::log(2.0);
}

void print_poly(const Poly &p)
{
    if (!vf.detail)
        return;
    for (std::size_t j = 0; j < p.size(); j++)
        gmp_fprintf(vf.detail, "%Fg*s^%d ", p[j].get_mpf_t(), static_cast<int>(j));
    fprintf(vf.detail, "\n");
}

// The quality factor |s| / (-2 Re s) of a pair; a pair on the imaginary
// axis gets the largest finite factor instead of an infinite one.
double pair_q(cplx s)
{
    if (s.real() == 0)
        return 1e300;
    return std::abs(s) / (-2 * s.real());
}

// Roots sorted into real ones and pairs (each pair once, by its member
// with positive imaginary part).  False when the complex roots do not come
// in conjugate pairs.
bool pair_roots(const std::vector<cplx> &t, std::vector<cplx> &real, std::vector<cplx> &pairs)
{
    real.clear();
    pairs.clear();
    std::vector<cplx> upper, lower;
    for (const cplx &r : t) {
        if (std::fabs(r.imag()) <= kRealRoot * std::abs(r))
            real.emplace_back(r.real(), 0);
        else
            (r.imag() > 0 ? upper : lower).push_back(r);
    }
    if (upper.size() != lower.size())
        return false;
    std::vector<bool> used(lower.size(), false);
    for (const cplx &u : upper) {
        std::size_t best = lower.size();
        double dist = HUGE_VAL;
        for (std::size_t i = 0; i < lower.size(); i++) {
            const double d = std::abs(lower[i] - std::conj(u));
            if (!used[i] && d < dist) {
                dist = d;
                best = i;
            }
        }
        if (best == lower.size() || dist > 1e-6 * std::abs(u))
            return false;
        used[best] = true;
        pairs.push_back(u);
    }
    return true;
}

// Order of the result: poles and zeros by frequency magnitude, then the
// delay and the factor.
int sort_group(int type)
{
    switch (type) {
    case VF_POLE:
    case VF_ZERO: return 0;
    case VF_DELAY: return 1;
    default: return 2;
    }
}

}  // namespace

bool vfit_zeroes(const cplx *residues, double d, double e)
{
    const int n = vf.npoles;
    vf.res.clear();
    vf.origin_zeros = 0;
    vf.origin_poles = 0;

    // The poles that take part: one whose residue is exactly zero adds
    // nothing to the function and would only come back as a zero on top
    // of itself.
    bool keep[VFIT_MAXPOLES];
    for (int j = 0; j < n; j++) {
        const int c = vf.cindex[j];
        if (c != 0 && c != 1 && c != 2)
            gerror("vf.cindex[i] == 2");
        keep[j] = residues[c == 2 ? j - 1 : j] != 0.0;
        if (!keep[j] && c != 2)
            message1("vfit: the pole at %g Hz has a zero residue and is left out",
                     std::abs(vf.p[j]) / kTwoPi);
    }

    // N(s) / D(s) = d + e s + sum of the poles' terms, built pole by pole:
    // N <- N den_j + num_j D, D <- D den_j.
    Poly num = {mp(d), mp(e)};
    Poly den = {mp(1)};
    mpf_class d0 = mp(1);
    for (int j = 0; j < n; j++) {
        if (!keep[j] || vf.cindex[j] == 2)
            continue;
        const cplx p = vf.p[j];
        const cplx c = residues[j];
        Poly nj, dj;
        if (vf.cindex[j] == 0) {
            nj = {mp(c.real())};
            dj = {mp(-p.real()), mp(1)};
            if (p.real() == 0)
                vf.origin_poles++;
            else
                d0 *= dj[0];
        } else {
            const mpf_class pr = mp(p.real()), pi = mp(p.imag());
            const mpf_class cr = mp(c.real()), ci = mp(c.imag());
            nj = {mp(-2) * (cr * pr + ci * pi), mp(2) * cr};
            dj = {pr * pr + pi * pi, mp(-2) * pr, mp(1)};
            d0 *= dj[0];
        }
        num = polyadd(polyprod(num, dj), polyprod(nj, den));
        den = polyprod(den, dj);
    }

    // Exact zero coefficients at the low end are zeros at the origin, at
    // the high end a lower degree.
    std::size_t lo = 0, hi = num.size();
    while (lo < hi && num[lo] == 0)
        lo++;
    while (hi > lo && num[hi - 1] == 0)
        hi--;
    Poly np(num.begin() + lo, num.begin() + hi);
    vf.origin_zeros = np.empty() ? 0 : static_cast<int>(lo);

    VfitItem factor;
    factor.type = VF_FACTOR;
    factor.f = np.empty() ? 0.0 : mpf_class(np[0] / d0, kBits).get_d();
    vf.res.push_back(factor);

    std::vector<cplx> t;  // roots of the scaled numerator
    double sigma = 1;
    const int m = static_cast<int>(np.size());
    if (m >= 2) {
        for (int j = 1; j < m; j++)
            np[j] /= np[0];
        np[0] = 1;

        // Scale s so that the coefficients' geometric mean growth is 1 and
        // the roots lie around 1.
        double l = 0;
        const double floor_log = std::log(1e-300);
        for (int j = 1; j < m; j++)
            l += std::max(log_abs(np[j]), floor_log);
        sigma = std::exp(2 * l / (static_cast<double>(m) * (m - 1)));
        if (!(sigma > 0) || !std::isfinite(sigma))
            sigma = 1;
        print_poly(np);
        mpf_class sj = mp(1);
        const mpf_class ms = mp(sigma);
        for (int j = 1; j < m; j++) {
            sj *= ms;
            np[j] /= sj;
        }
        print_poly(np);

        int degree = m - 1;
        std::vector<double> op(m), zr(m), zi(m);
        for (int j = 0; j < m; j++)
            op[j] = np[m - 1 - j].get_d();
        int fail = 0;
        rpoly_(op.data(), &degree, zr.data(), zi.data(), &fail);
        if (fail) {
            message2("vfit: the zeros of the model of %d poles could not be found (the root "
                     "finder rpoly failed with status %d)",
                     n, fail);
            return false;
        }
        for (int j = 0; j < degree; j++) {
            if (vf.detail)
                fprintf(vf.detail, "%d %g %g\n", j, zr[j], zi[j]);
            t.emplace_back(zr[j], zi[j]);
        }

        std::vector<cplx> refined;
        std::vector<cplx> rr, rp;
        if (refine_roots(vf.refiner, np, refined, vf.detail)) {
            if (pair_roots(refined, rr, rp))
                t = refined;
            else
                message("vfit: the refined roots are not in conjugate pairs: the less precise "
                        "roots of rpoly are kept");
        }
    }

    if (vf.detail) {
        fprintf(vf.detail, "f(s) = %.17g + %.17g * s\n", d, e);
        for (int j = 0; j < n; j++)
            fprintf(vf.detail, "  + (%.17g + i * %.17g)/(s-(%.17g + i * %.17g))\n",
                    residues[j].real(), residues[j].imag(), vf.p[j].real(), vf.p[j].imag());
    }

    for (int j = 0; j < n; j++) {
        if (!keep[j] || vf.cindex[j] == 2)
            continue;
        const cplx p = vf.p[j];
        VfitItem it;
        it.type = VF_POLE;
        if (vf.cindex[j] == 0) {
            if (p.real() == 0)
                continue;  // written as a coefficient line
            it.kind = 1;
            it.f = p.real() / -kTwoPi;
        } else {
            it.kind = 2;
            it.f = std::abs(p) / kTwoPi;
            it.q = pair_q(p);
        }
        vf.res.push_back(it);
    }

    // The roots of rpoly come in exact conjugate pairs, refined ones were
    // checked above.
    std::vector<cplx> real_roots, pair_rep;
    KES_CHECK(pair_roots(t, real_roots, pair_rep));
    // A right-half-plane zero keeps its place: root mode writes it with a
    // negative frequency, its factor 1 - s/w (1 - s/(w q) + s^2/w^2), so
    // that the file is the fitted function itself.
    auto add_zero = [](cplx s, int kind) {
        VfitItem it;
        it.type = VF_ZERO;
        it.kind = kind;
        if (kind == 1) {
            it.f = s.real() / -kTwoPi;
        } else {
            const double q = pair_q(s);
            it.f = std::abs(s) / kTwoPi * (q < 0 ? -1 : 1);
            it.q = std::fabs(q);
        }
        vf.res.push_back(it);
    };
    for (const cplx &r : real_roots)
        add_zero(r / sigma, 1);
    for (const cplx &r : pair_rep)
        add_zero(r / sigma, 2);

    if (vf.fit_delay > 0) {
        VfitItem it;
        it.type = VF_DELAY;
        it.f = vf.fit_delay;
        vf.res.push_back(it);
    }

    std::stable_sort(vf.res.begin(), vf.res.end(), [](const VfitItem &a, const VfitItem &b) {
        const int ga = sort_group(a.type), gb = sort_group(b.type);
        if (ga != gb)
            return ga < gb;
        if (std::fabs(a.f) != std::fabs(b.f))
            return std::fabs(a.f) < std::fabs(b.f);
        return a.type < b.type;
    });
    if (vf.detail)
        for (const VfitItem &it : vf.res) {
            fprintf(vf.detail, "%s %.17g ", kTypeName[it.type], it.f);
            if (it.kind == 2 && it.type != VF_FACTOR && it.type != VF_DELAY)
                fprintf(vf.detail, "%.17g ", it.q);
            fprintf(vf.detail, "\n");
        }
    return true;
}
