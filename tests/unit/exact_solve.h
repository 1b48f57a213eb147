// Reference solutions of complex linear systems in multi-precision
// arithmetic, for judging the double-precision solver: the entries are
// taken exactly as the doubles they are, and the elimination runs with
// hundreds of bits, so that its result is the true solution of that system
// to far more digits than a double holds (unless the system is singular to
// within 2^-bits).
#pragma once

#include <gmpxx.h>

#include <complex>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace exact {

struct Complex {
    mpf_class re, im;
};

// Solves A x = b (A n-by-n, given as entries (row, col, value) that add up
// where they repeat) with `bits` bits of mantissa, by Gaussian elimination
// with partial pivoting on the largest |re| + |im|.  Returns the solution
// rounded to doubles, or an empty vector when a pivot is exactly zero.
inline std::vector<std::complex<double>> solve(
    int n, const std::vector<std::tuple<int, int, std::complex<double>>> &entries,
    const std::vector<std::complex<double>> &b, int bits = 512)
{
    auto zero = [bits] {
        return Complex{mpf_class(0, bits), mpf_class(0, bits)};
    };
    std::vector<std::vector<Complex>> a(n, std::vector<Complex>(n + 1, zero()));
    for (const auto &e : entries) {
        Complex &c = a[std::get<0>(e)][std::get<1>(e)];
        c.re += std::get<2>(e).real();
        c.im += std::get<2>(e).imag();
    }
    for (int i = 0; i < n; i++) {
        a[i][n].re = b[i].real();
        a[i][n].im = b[i].imag();
    }
    auto size = [](const Complex &c) { mpf_class s = abs(c.re) + abs(c.im); return s; };
    mpf_class t(0, bits), u(0, bits), d(0, bits);
    for (int k = 0; k < n; k++) {
        int p = k;
        mpf_class best = size(a[k][k]);
        for (int i = k + 1; i < n; i++) {
            mpf_class s = size(a[i][k]);
            if (s > best) {
                best = s;
                p = i;
            }
        }
        if (best == 0)
            return {};
        std::swap(a[k], a[p]);
        // m = a[i][k] / a[k][k] for every row below, then row i -= m row k.
        const Complex &piv = a[k][k];
        d = piv.re * piv.re + piv.im * piv.im;
        Complex inv{mpf_class(piv.re / d, bits), mpf_class(-piv.im / d, bits)};
        for (int i = k + 1; i < n; i++) {
            if (a[i][k].re == 0 && a[i][k].im == 0)
                continue;
            Complex m{mpf_class(0, bits), mpf_class(0, bits)};
            m.re = a[i][k].re * inv.re - a[i][k].im * inv.im;
            m.im = a[i][k].re * inv.im + a[i][k].im * inv.re;
            for (int j = k + 1; j <= n; j++) {
                const Complex &x = a[k][j];
                if (x.re == 0 && x.im == 0)
                    continue;
                t = m.re * x.re - m.im * x.im;
                u = m.re * x.im + m.im * x.re;
                a[i][j].re -= t;
                a[i][j].im -= u;
            }
        }
    }
    std::vector<Complex> x(n, zero());
    for (int k = n - 1; k >= 0; k--) {
        Complex s = a[k][n];
        for (int j = k + 1; j < n; j++) {
            t = a[k][j].re * x[j].re - a[k][j].im * x[j].im;
            u = a[k][j].re * x[j].im + a[k][j].im * x[j].re;
            s.re -= t;
            s.im -= u;
        }
        const Complex &piv = a[k][k];
        d = piv.re * piv.re + piv.im * piv.im;
        x[k].re = (s.re * piv.re + s.im * piv.im) / d;
        x[k].im = (s.im * piv.re - s.re * piv.im) / d;
    }
    std::vector<std::complex<double>> out(n);
    for (int k = 0; k < n; k++)
        out[k] = {x[k].re.get_d(), x[k].im.get_d()};
    return out;
}

}  // namespace exact
