// Evaluation of the root-mode transfer function and its output values.
#include "root/root_response.h"

#include <cmath>

#include "circuit/circuit.h"
#include "root/root_record.h"
#include "run/messages.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kDbPerLn = 4.342944819032518;   // 10 / ln(10)
constexpr double kDegPerRad = 57.29577951308232;

// The factor (1 + s/w) of a real root or (1 + s/(w q) + s^2/w^2) of a pair
// at s = j 2 pi x, with w = 2 pi f; a negative sign puts the root in the
// right half-plane, which mirrors the phase and keeps the magnitude.
std::complex<double> root_factor(const PoleZero &pz, double x)
{
    if (pz.d == 1)
        return {1.0, pz.sign * x / pz.f};
    if (pz.d == 2)
        return {1.0 - x * x / (pz.f * pz.f), x / (pz.f * pz.q * pz.sign)};
    gerror("compute_one_root:pzp->d");
}

// A(u) = c0 + c1 u + ... + c(n-1) u^(n-1) by Horner's rule.
std::complex<double> horner(const double *c, int n, std::complex<double> u)
{
    std::complex<double> v(0, 0);
    for (int k = n - 1; k >= 0; k--)
        v = v * u + c[k];
    return v;
}

}  // namespace

std::complex<double> smith_div(std::complex<double> num, std::complex<double> den)
{
    double a = num.real(), b = num.imag(), c = den.real(), d = den.imag();
    if (std::fabs(c) >= std::fabs(d)) {
        double r = d / c;
        double t = c + r * d;
        return {(a + b * r) / t, (b - a * r) / t};
    }
    double r = c / d;
    double t = d + r * c;
    return {(a * r + b) / t, (b * r - a) / t};
}

std::complex<double> compute_one_root(double f)
{
    const double x = f / root.ffactor;
    std::complex<double> v(root.factorsign * root.factor, 0.0);

    for (int i = 0; i < root.npole; i++)
        v = smith_div(v, root_factor(root.pole[i], x));
    for (int i = 0; i < root.nzero; i++)
        v *= root_factor(root.zero[i], x);

    if (root.delay != 0) {
        double phi = -kTwoPi * x * root.delay;
        v *= std::complex<double>(std::cos(phi), std::sin(phi));
    }

    if (root.na != 0 || root.nb != 0) {
        std::complex<double> u;
        if (circ.rmode == 1) {
            u = {0.0, kTwoPi * x};  // s = j omega
        } else if (circ.rmode == 2) {
            double w = kTwoPi * x / root.fsamp;
            u = {std::cos(w), -std::sin(w)};  // z^-1
        } else {
            gerror("compute_one_root:circ.rmode");
        }
        if (root.na > 0)
            v *= horner(root.a, root.na, u);
        if (root.nb > 0)
            v = smith_div(v, horner(root.b, root.nb, u));
    }
    return v;
}

std::complex<double> alias_sum_root(double f)
{
    const double fs = root.rndgenfsamp;
    double sum = std::norm(compute_one_root(f));
    for (int k = 1; k <= 5; k++) {
        sum += std::norm(compute_one_root(k * fs - f));
        sum += std::norm(compute_one_root(k * fs + f));
    }
    return {std::sqrt(sum), 0.0};
}

double root_output_value(int code, double f, std::complex<double> v, double fprev,
                         std::complex<double> vprev)
{
    const double re = v.real(), im = v.imag();
    switch (code) {
    case OT_DB:
        return std::log(re * re + im * im) * kDbPerLn;
    case OT_DEG:
    case OT_DEGP:
    case OT_DEGM: {
        double deg = std::atan2(im, re) * kDegPerRad;
        // atan2 gives -180 for a negative real value with a negative zero
        // imaginary part; the phase of a negative real number is 180.
        if (deg <= -180)
            deg += 360;
        deg += 0.0;  // no negative zero in the table
        if (code == OT_DEGP && deg < 0) {
            deg += 360;
            if (deg >= 360)  // a tiny negative phase rounds to 360
                deg -= 360;
        } else if (code == OT_DEGM && !(deg <= 0)) {
            deg -= 360;
            if (deg <= -360)
                deg += 360;
        }
        return deg;
    }
    case OT_RE:
        return re;
    case OT_IM:
        return im;
    case OT_ABS:
        return std::hypot(re, im);
    case OT_PDEL:
        return -std::atan2(im, re) / f / kTwoPi;
    case OT_GDEL: {
        std::complex<double> q = smith_div(vprev, v);
        double delta = std::atan2(q.imag(), q.real());
        return -delta / (fprev - f) / kTwoPi;
    }
    default:
        gerror("root.ot.otype[k]");
    }
}
