// The residue solve of the vector fitting: residues, constant and
// proportional term for the current poles, the weighted error, and the
// model's error against the data.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/messages.h"
#include "common/numerics.h"
#include "root/vector_fit.h"
#include "root/vfit_lapack.h"

namespace {

using cplx = std::complex<double>;

// The fitted function d + e s + sum c_j / (s - p_j) at s.
cplx model_at(cplx s, const cplx *c, double d, double e)
{
    cplx m = d + e * s;
    for (int j = 0; j < vf.npoles; j++)
        m += c[j] / (s - vf.p[j]);
    return m;
}

}  // namespace

// Solves a real linear least-squares problem for the residues, d and e with the poles held fixed,
// then evaluates the weighted sum of squares at each data point. The solution stays in vf, where
// vfit_model_at reads it.
double vfit_residuals(int final)
{
    const int n = vf.npoles;
    const int nd = vf.nd;
    // Each complex data point gives two real equations: real parts fill rows 0 to nd-1, imaginary
    // parts the next nd. The matrix is stored by columns, so with nd = 3 the imaginary part of
    // point 1 in column 2 is a[2 * 6 + 3 + 1] = a[16].
    const int rows = 2 * nd;
    const int cols = n + 2;
    const std::size_t R = static_cast<std::size_t>(rows);
    double *a = vf.a.data();
    double *b = vf.b.data();

    cplx phi[VFIT_MAXPOLES];
    for (int k = 0; k < nd; k++) {
        const double w = kTwoPi * vf.f[k];
        const double r = vf.sqw[k];
        vfit_basis(cplx(0, w), phi);
        for (int j = 0; j < n; j++) {
            a[j * R + k] = r * phi[j].real();
            a[j * R + nd + k] = r * phi[j].imag();
        }
        // At s = iw the constant d adds only to the real part and e s only to the imaginary part,
        // hence the zeros.
        a[n * R + k] = r;
        a[n * R + nd + k] = 0;
        a[(n + 1) * R + k] = 0;
        a[(n + 1) * R + nd + k] = r * w;
        b[k] = r * vf.y[k].real();
        b[nd + k] = r * vf.y[k].imag();
    }
    double *x = vf.x.data();
    if (vfitsol1(a, b, rows, cols, x, 0, nullptr, vf.lswork) != 0) {
        if (final)
            gerror1("vfit: the residues of %d poles cannot be determined (singular "
                    "least-squares problem)", n);
        // This return comes before vf.c, vf.d, vf.e and the best-fit record are assigned below.
        return 9e99;
    }

    cplx c[VFIT_MAXPOLES];
    for (int j = 0; j < n; j++) {
        if (vf.cindex[j] == 1) {
            // A pair has two real unknowns, the parts of its first residue: 3 and 4 give 3+4i and
            // 3-4i.
            c[j] = cplx(x[j], x[j + 1]);
            c[j + 1] = std::conj(c[j]);
            j++;
        } else {
            c[j] = x[j];
        }
    }
    const double d = x[n];
    const double e = x[n + 1];
    std::copy(c, c + n, vf.c.begin());
    vf.d = d;
    vf.e = e;

    if (n == 0) {
        vf.resratio = -1;
    } else {
        double lo = HUGE_VAL, hi = 0;
        for (int j = 0; j < n; j++) {
            lo = std::min(lo, std::abs(c[j]));
            hi = std::max(hi, std::abs(c[j]));
        }
        // A zero residue would divide by zero, so the ratio becomes 9e99.
        vf.resratio = lo > 0 ? hi / lo : 9e99;
    }

    // The weighted error per row, and in the final evaluation the error
    // without each pole (a pair counts as one).
    double ssq = 0;
    // Starting below any square lets a perfect first point still set vf.fworst.
    double worst = -1;
    double *without = vf.rss_without.data();
    if (final)
        std::fill(without, without + n, 0.0);
    for (int k = 0; k < nd; k++) {
        const cplx s(0, kTwoPi * vf.f[k]);
        const double r = vf.sqw[k];
        const cplx err = r * (model_at(s, c, d, e) - vf.y[k]);
        const double re2 = err.real() * err.real();
        const double im2 = err.imag() * err.imag();
        ssq += re2 + im2;
        // The larger single part decides, not the sum: parts 3 and 4 count as 16, not 25.
        if (re2 > worst || im2 > worst) {
            worst = std::max(re2, im2);
            vf.fworst = vf.f[k];
        }
        if (final) {
            for (int j = 0; j < n; j++) {
                cplx term = c[j] / (s - vf.p[j]);
                if (vf.cindex[j] == 1)
                    term += c[j + 1] / (s - vf.p[j + 1]);
                // The pole's term is taken out while the other coefficients stay as solved;
                // nothing is refitted.
                const double v = std::norm(err - r * term);
                without[j] += v;
                if (vf.cindex[j] == 1)
                    without[++j] += v;
            }
        }
    }
    if (final && vf.detail)
        for (int j = 0; j < n; j++)
            fprintf(vf.detail, "sum of squares without pole %d: %.15g more\n", j,
                    without[j] - ssq);

    // On a tie the earlier pole count is kept.
    if (ssq < vf.bestssq) {
        vf.bestssq = ssq;
        vf.bestnpoles = n;
    }
    return ssq;
}

std::complex<double> vfit_model_at(double f)
{
    const cplx s(0, kTwoPi * f);
    // The delay only turns the phase: 1 ms at 250 Hz gives a quarter turn back.
    return model_at(s, vf.c.data(), vf.d, vf.e) * std::polar(1.0, -kTwoPi * f * vf.fit_delay);
}

VfitError vfit_model_error()
{
    VfitError r;
    double sum = 0;
    int counted = 0;
    for (int k = 0; k < vf.nd; k++) {
        const double mag = std::abs(vf.F[k]);
        if (!(mag > 0))
            continue;  // no relative error at a zero of the data
        const double e = std::abs(vfit_model_at(vf.f[k]) - vf.F[k]) / mag;
        sum += e * e;
        counted++;
        if (!(e <= r.max)) {
            r.max = e;
            r.fmax = vf.f[k];
        }
    }
    // Relative errors 0.3 and 0.4 give sqrt(0.25 / 2), about 0.354.
    r.rms = counted > 0 ? std::sqrt(sum / counted) : 0;
    return r;
}
