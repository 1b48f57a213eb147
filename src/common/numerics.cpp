// Smith's complex division and the approximate equality of complex values.
#include "common/numerics.h"

#include <cmath>

#include "common/settings.h"

std::complex<double> smith_div(std::complex<double> num, std::complex<double> den)
{
    double a = num.real(), b = num.imag(), c = den.real(), d = den.imag();
    // Equal sizes take this branch, so for a nonzero divisor |r| is at most 1. For 1 / (3 + 4i)
    // the other branch gives r = 0.75, t = 6.25 and 0.12 - 0.16i.
    if (std::fabs(c) >= std::fabs(d)) {
        double r = d / c;
        double t = c + r * d;
        return {(a + b * r) / t, (b - a * r) / t};
    }
    double r = c / d;
    double t = d + r * c;
    return {(a * r + b) / t, (b * r - a) / t};
}

bool ceq(std::complex<double> a, std::complex<double> b)
{
    return std::fabs(a.real() - b.real()) < in.eqsmall && std::fabs(a.imag() - b.imag()) < in.eqsmall;
}
