// One pole relocation step of the vector fitting: the relaxed least-squares
// problem and the eigenvalues that become the new poles.
#include <cmath>
#include <algorithm>
#include <cstddef>

#include "common/messages.h"
#include "common/numerics.h"
#include "root/vector_fit.h"
#include "root/vfit_lapack.h"

namespace {

using cplx = std::complex<double>;

// Limits of the relaxation constant dt: outside them it is fixed at the
// limit and the problem is solved again without it.
constexpr double kDtLow = 1e-8;
constexpr double kDtHigh = 1e8;
constexpr double kDtZero = 1e-12;  // below this its sign means nothing

}  // namespace

double vfit_newpoles()
{
    const int n = vf.npoles;
    const int nd = vf.nd;
    const int rows = 2 * nd + 1;
    const int cols = 2 * n + 3;
    const std::size_t R = static_cast<std::size_t>(rows);
    double *a = vf.a.data();
    double *b = vf.b.data();

    // Columns: residues c (0 .. n-1), d (n), e (n+1), relocation residues
    // ct (n+2 .. 2n+1), dt (2n+2).  Rows: real parts, imaginary parts, and
    // the row that fixes the scale of sigma(s) = sum ct phi + dt.
    const int cd = n, ce = n + 1, cct = n + 2, cdt = 2 * n + 2;
    cplx phi[VFIT_MAXPOLES];
    double re_sum[VFIT_MAXPOLES] = {};
    double power = 0;
    for (int k = 0; k < nd; k++) {
        const double w = kTwoPi * vf.f[k];
        const cplx s(0, w);
        const double r = vf.sqw[k];
        const cplx y = vf.y[k];
        vfit_basis(s, phi);
        for (int j = 0; j < n; j++) {
            const cplx t = r * phi[j];
            a[j * R + k] = t.real();
            a[j * R + nd + k] = t.imag();
            const cplx u = -t * y;
            a[(cct + j) * R + k] = u.real();
            a[(cct + j) * R + nd + k] = u.imag();
            re_sum[j] += phi[j].real();
        }
        a[cd * R + k] = r;
        a[cd * R + nd + k] = 0;
        a[ce * R + k] = 0;
        a[ce * R + nd + k] = r * w;
        const cplx u = -r * y;
        a[cdt * R + k] = u.real();
        a[cdt * R + nd + k] = u.imag();
        b[k] = 0;
        b[nd + k] = 0;
        power += vf.w[k] * std::norm(vf.F[k]);
    }
    const int last = 2 * nd;
    const double scale = std::sqrt(power) / nd;
    for (int j = 0; j < cct; j++)
        a[j * R + last] = 0;
    for (int j = 0; j < n; j++)
        a[(cct + j) * R + last] = scale * re_sum[j];
    a[cdt * R + last] = scale * nd;
    b[last] = scale * nd;

    // dgels overwrites the matrix; the copy serves the second solve.
    const std::size_t used = R * cols;
    std::copy(a, a + used, vf.a2.data());
    std::copy(b, b + rows, vf.b2.data());
    double *x = vf.x.data();
    double rss = 0;
    if (vfitsol1(a, b, rows, cols, x, 0, &rss, vf.lswork) != 0)
        return 9e99;

    double dt = x[cdt];
    const double mag = std::fabs(dt);
    if (mag < kDtLow || mag > kDtHigh) {
        if (mag < kDtZero)
            dt = 1;
        else
            dt = std::copysign(mag < kDtLow ? kDtLow : kDtHigh, dt);
        double *a2 = vf.a2.data();
        double *b2 = vf.b2.data();
        for (int i = 0; i < last; i++)
            b2[i] = -dt * a2[cdt * R + i];
        if (vfitsol1(a2, b2, rows, cols, x, 1, &rss, vf.lswork) != 0)
            return 9e99;
        x[cdt] = dt;
    }

    // The zeros of sigma(s) are the eigenvalues of A - b ct^T / dt, with A
    // and b the real state-space form of the current poles.
    double *h = vf.eigmat.data();
    std::fill(h, h + static_cast<std::size_t>(n) * n, 0.0);
    double bvec[VFIT_MAXPOLES];
    for (int j = 0; j < n; j++) {
        if (vf.cindex[j] == 0) {
            h[j * n + j] = vf.p[j].real();
            bvec[j] = 1;
        } else if (vf.cindex[j] == 1 && j + 1 < n) {
            const double re = vf.p[j].real(), im = vf.p[j].imag();
            h[j * n + j] = re;
            h[(j + 1) * n + j] = im;
            h[j * n + j + 1] = -im;
            h[(j + 1) * n + j + 1] = re;
            bvec[j] = 2;
            bvec[j + 1] = 0;
            j++;
        } else {
            gerror("cindex");
        }
    }
    for (int k = 0; k < n; k++) {
        const double ctk = x[cct + k] / dt;
        for (int i = 0; i < n; i++)
            h[k * n + i] -= bvec[i] * ctk;
    }
    for (int i = 0; i < n * n; i++)
        if (!std::isfinite(h[i]))
            return 9e99;

    cplx eig[VFIT_MAXPOLES];
    if (eigval1(h, n, eig, vf.eigwork) != 0)
        return 9e99;
    for (int j = 0; j < n; j++) {
        cplx p = eig[j];
        if (p.real() > 0)
            p = cplx(-p.real(), p.imag());  // an unstable pole is reflected
        vf.p[j] = p;
    }
    for (int j = 0; j < n; j++) {
        if (vf.p[j].imag() != 0 && j + 1 < n) {
            vf.cindex[j] = 1;
            vf.cindex[j + 1] = 2;
            j++;
        } else {
            vf.cindex[j] = 0;
        }
    }
    return rss;
}
