// Scaled powers: plain double arithmetic where it stays normal, a mantissa
// and a binary exponent apart where it would not.
#include "common/scaled_power.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A finite m that is 0 or at least DBL_MIN: plain arithmetic kept all its
// digits.
bool ordinary(double m)
{
    return m == 0 || (std::isfinite(m) && std::fabs(m) >= DBL_MIN);
}

bool plain(ScaledPower p)
{
    return p.e == 0 && ordinary(p.m);
}

// The same value with m in [0.5, 1) (0, inf and NaN left alone).
ScaledPower normalised(ScaledPower p)
{
    if (p.m == 0 || !std::isfinite(p.m))
        return {p.m, 0};
    int k = 0;
    const double m = std::frexp(p.m, &k);
    return {m, p.e + k};
}

}  // namespace

ScaledPower scaled_norm(std::complex<double> z)
{
    const double x = std::fabs(z.real()), y = std::fabs(z.imag());
    const double big = std::max(x, y);
    // Squares of parts between 2^-500 and 2^500 stay normal doubles.
    if ((big > 0x1p-500 && big < 0x1p500) || big == 0 || !std::isfinite(big) || std::isnan(x) ||
        std::isnan(y))
        return {std::norm(z), 0};
    const int k = std::ilogb(big);
    const double xs = std::scalbn(x, -k), ys = std::scalbn(y, -k);
    return normalised({xs * xs + ys * ys, 2 * k});
}

ScaledPower scaled_plain(double c)
{
    return {c, 0};
}

ScaledPower scaled_mul(double c, ScaledPower p)
{
    if (plain(p)) {
        const double m = c * p.m;
        if (ordinary(m))
            return {m, 0};
    }
    const ScaledPower a = normalised(p), b = normalised({c, 0});
    if (!std::isfinite(a.m) || !std::isfinite(b.m) || a.m == 0 || b.m == 0)
        return {c * p.m, 0};
    return normalised({a.m * b.m, a.e + b.e});
}

ScaledPower scaled_div(ScaledPower a, ScaledPower b)
{
    if (plain(a) && plain(b)) {
        const double m = a.m / b.m;
        if (ordinary(m) || b.m == 0)
            return {m, 0};
    }
    const ScaledPower p = normalised(a), q = normalised(b);
    if (!std::isfinite(p.m) || !std::isfinite(q.m) || p.m == 0 || q.m == 0)
        return {p.m / q.m, 0};
    return normalised({p.m / q.m, p.e - q.e});
}

ScaledPower scaled_add(ScaledPower a, ScaledPower b)
{
    if (plain(a) && plain(b)) {
        const double m = a.m + b.m;
        if (ordinary(m))
            return {m, 0};
    }
    const ScaledPower p = normalised(a), q = normalised(b);
    if (!std::isfinite(p.m) || !std::isfinite(q.m))
        return {p.m + q.m, 0};
    if (p.m == 0)
        return q;
    if (q.m == 0)
        return p;
    const int e = std::max(p.e, q.e);
    // The smaller term may vanish below the larger one's last digit.
    return normalised({std::ldexp(p.m, p.e - e) + std::ldexp(q.m, q.e - e), e});
}

bool scaled_less(ScaledPower a, ScaledPower b)
{
    if (a.e == 0 && b.e == 0)
        return a.m < b.m;
    const ScaledPower p = normalised(a), q = normalised(b);
    if (p.m == 0 || q.m == 0 || !std::isfinite(p.m) || !std::isfinite(q.m) || (p.m < 0) != (q.m < 0))
        return p.m < q.m;
    if (p.e != q.e)
        return p.m > 0 ? p.e < q.e : p.e > q.e;
    return p.m < q.m;
}

double scaled_sqrt(ScaledPower p)
{
    if (p.e == 0)
        return std::sqrt(p.m);
    // An even exponent halves exactly.
    double m = p.m;
    int e = p.e;
    if (e % 2 != 0) {
        m *= 2;
        e -= 1;
    }
    return std::ldexp(std::sqrt(m), e / 2);
}

double scaled_value(ScaledPower p)
{
    return p.e == 0 ? p.m : std::ldexp(p.m, p.e);
}
