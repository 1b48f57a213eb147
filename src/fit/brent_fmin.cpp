// Brent's fmin: golden section with parabolic interpolation.
#include "fit/brent_fmin.h"

#include <cmath>

namespace {

constexpr double kGolden = 0.381966011250105;       // (3 - sqrt 5) / 2
constexpr double kSqrtEps = 1.4901161193847656e-8;  // 2^-26, sqrt of the double epsilon

double sign_of(double magnitude, double sign)
{
    return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

}  // namespace

double brent_fmin(double a, double b, double tol, BrentFunction &g, bool *stopped)
{
    bool stop = false;
    *stopped = false;
    // x is the best point so far, w the next best and v the earlier w; all three start together,
    // for [0, 1] at about 0.382.
    double v = a + kGolden * (b - a);
    double w = v, x = v;
    // d is the latest step and e the one before; e = 0 makes the first pass a golden section.
    double d = 0, e = 0;
    double fx = g(x, &stop);
    if (stop) {
        *stopped = true;
        return 0;
    }
    double fv = fx, fw = fx;

    for (;;) {
        const double xm = 0.5 * (a + b);
        const double tol1 = kSqrtEps * std::fabs(x) + tol / 3;
        const double tol2 = 2 * tol1;
        // Equivalent to the farther end of the interval lying within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a))
            break;

        bool golden = true;
        if (std::fabs(e) > tol1) {
            // Parabola through x, w and v.
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            q = std::fabs(q);
            r = e;
            e = d;
            // p / q leads from x to the parabola's vertex. It must be shorter than half the step
            // before last and land inside (a, b); q = 0 fails the first test, so the division is
            // never by zero.
            if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                // Never evaluate too close to the ends of the interval.
                if (u - a < tol2 || b - u < tol2)
                    d = sign_of(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            // The golden step goes into the longer side of x.
            e = x >= xm ? a - x : b - x;
            d = kGolden * e;
        }

        // Never evaluate too close to x.
        const double u = std::fabs(d) >= tol1 ? x + d : x + sign_of(tol1, d);
        const double fu = g(u, &stop);
        if (stop) {
            *stopped = true;
            return 0;
        }

        // The old x becomes the end opposite u, which keeps x inside the interval; a tie also
        // moves x to u.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // The equality tests let u replace a point that still coincides with another, even
            // when its value is higher.
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}
