// The result of the vector fitting: the numerator of the fitted rational
// function in 2048-bit arithmetic, its roots (the zeros), the factor, the
// allpass sections of right-half-plane zeros with the delay that replaces
// them, and the root-mode lines written from them.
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
constexpr int kRootModeMax = 20;  // poles or zeros root mode reads

// A root whose imaginary part is below this fraction of its magnitude is
// real: the refined roots carry about 20 digits, so a real root shows an
// imaginary part near 1e-20 of its size, a pair far more.
constexpr double kRealRoot = 1e-14;

const char *const kTypeName[] = {"factor", "pole", "zero", "allpass", "delay"};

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
    for (std::size_t j = 0; j < p.size(); j++)
        gmp_fprintf(vf.log, "%Fg*s^%d ", p[j].get_mpf_t(), static_cast<int>(j));
    fprintf(vf.log, "\n");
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

// Phase at w (rad/s) of an allpass section: the right-half-plane factor
// over its mirror image, both 1 at s = 0.
double allpass_phase(const VfitItem &it, double w)
{
    const double w0 = kTwoPi * it.f;
    cplx num, den;
    if (it.kind == 1) {
        num = cplx(1, -w / w0);
        den = cplx(1, w / w0);
    } else {
        const double x = w / w0;
        num = cplx(1 - x * x, -x / it.q);
        den = cplx(1 - x * x, x / it.q);
    }
    return std::arg(num / den);
}

// The delay (s) of the straight line, least squares with unit weights,
// through the unwrapped allpass phase against the frequency in Hz.
double allpass_delay()
{
    const int nd = vf.nd;
    double *ph = vf.ap_phase.data();
    double prev = ph[0], offset = 0;
    for (int k = 1; k < nd; k++) {
        const double raw = ph[k];
        const double step = raw - prev;
        if (step > M_PI)
            offset -= kTwoPi;
        else if (step < -M_PI)
            offset += kTwoPi;
        prev = raw;
        ph[k] = raw + offset;
    }
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 0; k < nd; k++) {
        sw += 1;
        sx += vf.f[k];
        sy += ph[k];
        sxx += vf.f[k] * vf.f[k];
        sxy += vf.f[k] * ph[k];
    }
    const double den = sw * sxx - sx * sx;
    if (!(den > 0))
        return 0;
    return (sw * sxy - sx * sy) / den / -kTwoPi;
}

// Order of the result: poles and zeros by frequency, then delays, factors
// and allpass sections.
int sort_group(int type)
{
    switch (type) {
    case VF_POLE:
    case VF_ZERO: return 0;
    case VF_DELAY: return 1;
    case VF_FACTOR: return 2;
    default: return 3;
    }
}

void write_items()
{
    FILE *fp = vf.ofp;
    int npole = 0, nzero = 0;
    for (const VfitItem &it : vf.res) {
        switch (it.type) {
        case VF_POLE:
        case VF_ZERO: {
            const bool pole = it.type == VF_POLE;
            const char *word = pole ? "pole" : "zero";
            const int index = pole ? npole++ : nzero++;
            fprintf(fp, "%s %.15g ", word, it.f);
            if (it.kind == 2)
                fprintf(fp, "%.15g ", it.q);
            fprintf(fp, " # name = %s%d\n", word, index);
            fprintf(fp, "param %s%d:f %.5g %.5g\n", word, index, std::fabs(it.f) / 10,
                    10 * std::fabs(it.f));
            if (it.kind == 2)
                fprintf(fp, "param %s%d:q %.5g %.5g\n", word, index, std::fabs(it.q) / 10,
                        10 * std::fabs(it.q));
            fprintf(fp, "\n");
            break;
        }
        case VF_DELAY:
            fprintf(fp, "delay %.15g\n", it.f);
            fprintf(fp, "param delay %.5g %.5g\n\n", std::fabs(it.f) / 100000,
                    100000 * std::fabs(it.f));
            break;
        case VF_FACTOR:
            fprintf(fp, "factor %.15g\n", it.f);
            // A zero factor cannot be a (logarithmic) fit parameter.
            if (it.f != 0)
                fprintf(fp, "param factor %.5g %.5g\n", std::fabs(it.f) / 100000,
                        100000 * std::fabs(it.f));
            fprintf(fp, "\n");
            break;
        case VF_ALLPASS:
            break;
        default:
            gerror("vf.res[i].type");
        }
    }
    // Roots at the origin have no factor normalised to 1 at 0 Hz: they are
    // the numerator s^k (denominator s^l) of the coefficient lines.
    if (vf.origin_zeros > 0)
        fprintf(fp, "a%d 1 # %d zero(s) at 0 Hz\n\n", vf.origin_zeros, vf.origin_zeros);
    if (vf.origin_poles > 0)
        fprintf(fp, "b%d 1 # %d pole(s) at 0 Hz\n\n", vf.origin_poles, vf.origin_poles);
    if (npole > kRootModeMax || nzero > kRootModeMax)
        message1("vfit: the result has %d poles and %d zeros, root mode reads at most %d of "
                 "each: fit fewer poles to use it as an input file",
                 npole, nzero, kRootModeMax);
}

}  // namespace

void vfit_zeroes(const cplx *residues, double d, double e)
{
    const int n = vf.npoles;
    vf.res.clear();
    vf.origin_zeros = 0;
    vf.origin_poles = 0;
    std::fill(vf.ap_phase.begin(), vf.ap_phase.end(), 0.0);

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
            message1("rpoly failed. ifail=%d nfound=%d", fail, degree);
            return;
        }
        for (int j = 0; j < degree; j++) {
            fprintf(vf.log, "%d %g %g\n", j, zr[j], zi[j]);
            t.emplace_back(zr[j], zi[j]);
        }
        fprintf(vf.log, "\n");

        std::vector<cplx> refined;
        std::vector<cplx> rr, rp;
        if (refine_roots(vf.refiner, np, refined, vf.log)) {
            if (pair_roots(refined, rr, rp))
                t = refined;
            else
                message("vfit: the refined roots are not in conjugate pairs: the less precise "
                        "roots of rpoly are kept");
        }
    }

    fprintf(vf.log, "f(s) = \\\n");
    for (int j = 0; j < n; j++)
        fprintf(vf.log, "(%.16g + i * %.16g)/(s-(%.16g + i * %.16g)) +\\\n", residues[j].real(),
                residues[j].imag(), vf.p[j].real(), vf.p[j].imag());
    fprintf(vf.log, "0\n");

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
    auto add_zero = [](cplx s, int kind) {
        VfitItem it;
        it.type = VF_ZERO;
        it.kind = kind;
        if (kind == 1) {
            it.f = s.real() / -kTwoPi;
        } else {
            it.f = std::abs(s) / kTwoPi;
            it.q = pair_q(s);
        }
        if (s.real() > 0) {
            // A right-half-plane zero is written as its mirror image; the
            // allpass section that makes up the difference becomes a delay.
            it.f = std::fabs(it.f);
            it.q = std::fabs(it.q);
            vf.res.push_back(it);
            it.type = VF_ALLPASS;
        }
        vf.res.push_back(it);
    };
    for (const cplx &r : real_roots)
        add_zero(r / sigma, 1);
    for (const cplx &r : pair_rep)
        add_zero(r / sigma, 2);

    for (int k = 0; k < vf.nd; k++) {
        const double w = kTwoPi * vf.f[k];
        double sum = 0;
        for (const VfitItem &it : vf.res)
            if (it.type == VF_ALLPASS)
                sum += allpass_phase(it, w);
        vf.ap_phase[k] = sum;
    }
    const double apdelay = allpass_delay();
    fprintf(vf.log, "delay from allpass = %g\n", apdelay);
    if (apdelay > 0) {
        VfitItem it;
        it.type = VF_DELAY;
        it.f = apdelay;
        vf.res.push_back(it);
    }

    std::stable_sort(vf.res.begin(), vf.res.end(), [](const VfitItem &a, const VfitItem &b) {
        const int ga = sort_group(a.type), gb = sort_group(b.type);
        if (ga != gb)
            return ga < gb;
        if (a.f != b.f)
            return a.f < b.f;
        return a.type < b.type;
    });
    for (const VfitItem &it : vf.res) {
        if (it.type < 0 || it.type > 4)
            gerror("vf.res[i].type");
        fprintf(vf.log, "%s %.15g ", kTypeName[it.type], it.f);
        if (it.kind == 2 && it.type != VF_FACTOR && it.type != VF_DELAY)
            fprintf(vf.log, "%.15g ", it.q);
        fprintf(vf.log, "\n");
    }
    write_items();
}
