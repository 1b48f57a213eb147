// Smith's complex division, decibels of a complex value and the
// approximate equality of complex values.
#include "common/numerics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/settings.h"

std::complex<double> smith_div(std::complex<double> num, std::complex<double> den)
{
    // Only the ratio of the divisor's smaller part to its larger one is formed, so c*c + d*d is
    // never computed. For (1+2i)/(3+4i) the second branch runs: r = 0.75, t = 6.25, giving 0.44 +
    // 0.08i.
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

namespace {

constexpr double kLn2 = 0.693147180559945309417232121458;

}  // namespace

double db_value(std::complex<double> z)
{
    double x = std::fabs(z.real()), y = std::fabs(z.imag());
    const double m = std::max(x, y);
    // Squares of parts between 2^-500 and 2^500 stay normal doubles.
    if (m > 0x1p-500 && m < 0x1p500)
        return std::log(x * x + y * y) * kDbPerNeper2;
    // NaN must be tested before zero: std::max(0, NaN) returns 0, which would otherwise be
    // reported as -infinity.
    if (std::isnan(x) || std::isnan(y))
        return NAN;
    if (m == 0 || m > DBL_MAX)
        return m == 0 ? -HUGE_VAL : HUGE_VAL;
    // After scaling, the larger part lies in [1, 2), so the sum of squares stays below 8. The
    // squares lose a factor 2^(2e), hence 2e ln 2 is added back.
    const int e = std::ilogb(m);
    x = std::scalbn(x, -e);
    y = std::scalbn(y, -e);
    return (std::log(x * x + y * y) + 2.0 * e * kLn2) * kDbPerNeper2;
}

bool ceq(std::complex<double> a, std::complex<double> b)
{
    return std::fabs(a.real() - b.real()) < in.eqsmall && std::fabs(a.imag() - b.imag()) < in.eqsmall;
}
