// Gauss-Jordan elimination with full pivoting and iterative refinement.
#include "root/linsolve.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/messages.h"

// Both the inverse and the solution are built in place. ipiv[k] becomes 1 once row and column k
// have been used; one flag serves for both because each pivot is first moved onto the diagonal.
// For the matrix (2 1; 1 1) the first pivot 2 leaves (0.5 0.5; -0.5 0.5), and the second, 0.5,
// leaves the inverse (1 -1; -1 2).
void gaussj(std::vector<long double> &a, int n, std::vector<long double> &rhs)
{
    if (n < 1 || n > MAXGAUSSJ || a.size() < static_cast<size_t>(n) * n ||
        rhs.size() < static_cast<size_t>(n))
        gerror("Gauss-Jordan failed");
    std::vector<int> indxc(n), indxr(n), ipiv(n, 0);
    auto at = [&](int i, int j) -> long double & { return a[static_cast<size_t>(i) * n + j]; };

    for (int i = 0; i < n; i++) {
        // The largest remaining element, compared in double precision with
        // >= so that of equal ones the last wins.
        double big = 0;
        // With >= and big starting at 0, a remainder of zeros still yields a position, and the
        // zero test on the pivot ends the run. irow stays -1 only when no comparison succeeds, as
        // with entries that are all NaN.
        int irow = -1, icol = -1;
        for (int j = 0; j < n; j++) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; k++) {
                if (ipiv[k] != 0)
                    continue;
                const double v = std::fabs(static_cast<double>(at(j, k)));
                if (v >= big) {
                    big = v;
                    irow = j;
                    icol = k;
                }
            }
        }
        if (irow < 0 || ++ipiv[icol] > 1)
            gerror("Gauss-Jordan failed");
        // Row irow and row icol are both still unused here, so the exchange does not disturb rows
        // already reduced. It does permute the columns of the inverse, which is why the pair is
        // recorded for the loop at the end.
        if (irow != icol) {
            for (int l = 0; l < n; l++)
                std::swap(at(irow, l), at(icol, l));
            std::swap(rhs[irow], rhs[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (at(icol, icol) == 0)
            gerror("Gauss-Jordan failed");
        const long double pivinv = 1.0L / at(icol, icol);
        // The 1 stands for the identity column that belongs to this pivot: after the division its
        // place holds 1/pivot, for example 0.25 for a pivot of 4.
        at(icol, icol) = 1.0L;
        for (int l = 0; l < n; l++)
            at(icol, l) *= pivinv;
        rhs[icol] *= pivinv;
        for (int ll = 0; ll < n; ll++) {
            if (ll == icol)
                continue;
            const long double dum = at(ll, icol);
            // Cleared before the subtraction, so that the column ends as -dum/pivot, the entry of
            // the inverse, and not as an eliminated 0.
            at(ll, icol) = 0.0L;
            for (int l = 0; l < n; l++)
                at(ll, l) -= at(icol, l) * dum;
            rhs[ll] -= rhs[icol] * dum;
        }
    }
    // Undo the column interchanges, in the reverse order of their making.
    for (int l = n - 1; l >= 0; l--)
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; k++)
                std::swap(at(k, indxr[l]), at(k, indxc[l]));
}

namespace {

// r = a x - rhs; returns the root-mean-square of r.
long double residual(const std::vector<long double> &a, int n, const std::vector<long double> &x,
                     const std::vector<long double> &rhs, std::vector<long double> &r)
{
    long double sum = 0;
    for (int i = 0; i < n; i++) {
        long double s = -rhs[i];
        for (int j = 0; j < n; j++)
            s += a[static_cast<size_t>(i) * n + j] * x[j];
        r[i] = s;
        sum += s * s;
    }
    return std::sqrt(sum / n);
}

}  // namespace

void linsolve(std::vector<long double> &a, int n, std::vector<long double> &rhs)
{
    if (n < 1 || n > MAXGAUSSJ || a.size() < static_cast<size_t>(n) * n ||
        rhs.size() < static_cast<size_t>(n))
        gerror("Gauss-Jordan failed");
    // Rows of unit root-mean-square: the powers of k/fsamp span many
    // decades, and equal row sizes make the pivot choice meaningful.
    for (int i = 0; i < n; i++) {
        // A row (1, 7) has the root-mean-square sqrt(50/2) = 5 and becomes (0.2, 1.4). Its rhs
        // entry is scaled alike, so the solution is unchanged. A row of zeros gives an infinite
        // scale and is fatal.
        long double s = 0;
        for (int j = 0; j < n; j++)
            s += a[static_cast<size_t>(i) * n + j] * a[static_cast<size_t>(i) * n + j];
        const long double scale = 1.0L / std::sqrt(s / n);
        if (!(std::isfinite(static_cast<double>(scale))))
            gerror("Gauss-Jordan failed");
        for (int j = 0; j < n; j++)
            a[static_cast<size_t>(i) * n + j] *= scale;
        rhs[i] *= scale;
    }

    // gaussj overwrites its arguments, so it works on copies: the scaled `a` and `rhs` are needed
    // again for both residuals.
    std::vector<long double> ainv = a, x = rhs, r(n);
    gaussj(ainv, n, x);
    const long double rms0 = residual(a, n, x, rhs, r);
    if (rms0 > 1e-15L)
        printf("rms0=%g ", static_cast<double>(rms0));

    // ainv now holds the inverse, so the matrix is copied afresh. Solving a d = a x - rhs gives
    // the error of x, which is therefore subtracted.
    ainv = a;
    std::vector<long double> d = r;
    gaussj(ainv, n, d);
    for (int i = 0; i < n; i++)
        x[i] -= d[i];
    const long double rms1 = residual(a, n, x, rhs, r);
    if (rms1 > 1e-16L)
        printf("rms1=%g\n", static_cast<double>(rms1));
    rhs = x;
}
