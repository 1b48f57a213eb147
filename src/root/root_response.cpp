// Evaluation of the root-mode transfer function and its output values.
#include "root/root_response.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/messages.h"
#include "common/numerics.h"
#include "common/output_types.h"
#include "common/pole_zero.h"
#include "root/root_record.h"

namespace {

// A(u) = c0 + c1 u + ... + c(n-1) u^(n-1) by Horner's rule.
std::complex<double> horner(const double *c, int n, std::complex<double> u)
{
    // For c = {1, 2, 3} the value runs 3, 3u + 2, (3u + 2)u + 1. With n = 0 it stays 0, which is
    // why the caller tests na and nb first.
    std::complex<double> v(0, 0);
    for (int k = n - 1; k >= 0; k--)
        v = v * u + c[k];
    return v;
}

}  // namespace

std::complex<double> compute_one_root(double f)
{
    const double x = f / root.ffactor;
    std::complex<double> v(root.factorsign * root.factor, 0.0);

    for (int i = 0; i < root.npole; i++)
        v = smith_div(v, root_factor(root.pole[i], x, "compute_one_root:pzp->d"));
    for (int i = 0; i < root.nzero; i++)
        v *= root_factor(root.zero[i], x, "compute_one_root:pzp->d");

    // The factor has magnitude 1 and turns only the phase: x = 1000 Hz and a delay of 0.25 ms give
    // phi = -pi/2, a factor of -j.
    if (root.delay != 0) {
        double phi = -kTwoPi * x * root.delay;
        v *= std::complex<double>(std::cos(phi), std::sin(phi));
    }

    if (root.na != 0 || root.nb != 0) {
        std::complex<double> u;
        if (root.rmode == 1) {
            u = {0.0, kTwoPi * x};  // s = j omega
        } else if (root.rmode == 2) {
            // w is the angle per sample: x = fsamp/4 gives u = -j, x = fsamp/2 gives u = -1.
            double w = kTwoPi * x / root.fsamp;
            u = {std::cos(w), -std::sin(w)};  // z^-1
        } else {
            gerror("compute_one_root:root.rmode");
        }
        // An absent polynomial counts as 1, so a filter may have only a or only b coefficients.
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
    std::complex<double> v[11];
    v[0] = compute_one_root(f);
    for (int k = 1; k <= 5; k++) {
        v[2 * k - 1] = compute_one_root(k * fs - f);
        v[2 * k] = compute_one_root(k * fs + f);
    }
    double sum = 0;
    for (const std::complex<double> &z : v)
        sum += std::norm(z);
    if (sum >= 0x1p-900 && sum <= 0x1p900)
        return {std::sqrt(sum), 0.0};
    // Squares that overflow or underflow: the root of the sum of squares
    // scaled by the largest part.
    double m = 0;
    for (const std::complex<double> &z : v)
        m = std::max(m, std::max(std::fabs(z.real()), std::fabs(z.imag())));
    if (!(m > 0 && m <= DBL_MAX))
        return {std::sqrt(sum), 0.0};
    double scaled = 0;
    for (const std::complex<double> &z : v)
        scaled += std::norm(z / m);
    return {m * std::sqrt(scaled), 0.0};
}

double root_output_value(int code, double f, std::complex<double> v, double fprev,
                         std::complex<double> vprev)
{
    const double re = v.real(), im = v.imag();
    switch (code) {
    case OT_DB:
        return db_value(v);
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
