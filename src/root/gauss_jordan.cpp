// Gauss-Jordan elimination with full pivoting.
#include "root/gauss_jordan.h"

#include "common/messages.h"
#include "common/settings.h"

// Reduces a to the identity one pivot at a time, applying the same row operations to b and
// building the inverse in the storage that the reduction frees. Row exchanges bring each pivot to
// the diagonal, so b ends in the order of the unknowns and only the inverse needs its columns put
// back. For a = {{0, 2}, {4, 0}} and b = {2, 8}, the pivot 4 swaps the rows, and b becomes {2, 1}.
void rnd_gaussj(std::vector<mpf_class> &a, int n, std::vector<mpf_class> &b)
{
    KES_CHECK(n >= 1 && a.size() == static_cast<size_t>(n) * n && b.size() == static_cast<size_t>(n));
    auto at = [&](int i, int j) -> mpf_class & { return a[i * n + j]; };
    std::vector<int> indxc(n), indxr(n), ipiv(n, 0);
    const mpf_class small(in.rnd_gaussj_small);
    mpf_class big, mag, pivinv, dum, t;
    for (int i = 0; i < n; i++) {
        big = 0;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; j++) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; k++) {
                if (ipiv[k] == 0) {
                    mpf_abs(mag.get_mpf_t(), at(j, k).get_mpf_t());
                    // Starting from big = 0, the >= lets even an all-zero remainder yield a
                    // position, so a singular matrix reaches the pivot size test below instead of
                    // the check on irow and icol.
                    if (cmp(mag, big) >= 0) {
                        big = mag;
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    gerror3("rnd_Gauss-Jordan failed 1 i=%d j=%d k=%d", i, j, k);
                }
            }
        }
        KES_CHECK(irow >= 0 && icol >= 0);
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 0; l < n; l++)
                mpf_swap(at(irow, l).get_mpf_t(), at(icol, l).get_mpf_t());
            mpf_swap(b[irow].get_mpf_t(), b[icol].get_mpf_t());
        }
        indxr[i] = irow;
        indxc[i] = icol;
        mpf_abs(mag.get_mpf_t(), at(icol, icol).get_mpf_t());
        if (cmp(mag, small) < 0)
            gerror1("rnd_Gauss-Jordan failed 2 icol=%d", icol);
        pivinv = 1 / at(icol, icol);
        // The pivot's place takes the 1 of the identity before the row is scaled, so it ends up
        // holding pivinv, an element of the inverse.
        at(icol, icol) = 1;
        for (int l = 0; l < n; l++)
            at(icol, l) *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < n; ll++) {
            if (ll == icol)
                continue;
            dum = at(ll, icol);
            if (sgn(dum) == 0)
                continue;
            // Cleared after its value is saved in dum: the loop then leaves -dum * pivinv here,
            // the inverse's entry, instead of a plain zero.
            at(ll, icol) = 0;
            for (int l = 0; l < n; l++) {
                mpf_mul(t.get_mpf_t(), at(icol, l).get_mpf_t(), dum.get_mpf_t());
                mpf_sub(at(ll, l).get_mpf_t(), at(ll, l).get_mpf_t(), t.get_mpf_t());
            }
            mpf_mul(t.get_mpf_t(), b[icol].get_mpf_t(), dum.get_mpf_t());
            mpf_sub(b[ll].get_mpf_t(), b[ll].get_mpf_t(), t.get_mpf_t());
        }
    }
    // The column exchanges, undone in reverse order, turn the result into
    // the inverse of the original matrix.
    for (int l = n - 1; l >= 0; l--)
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; k++)
                mpf_swap(at(k, indxr[l]).get_mpf_t(), at(k, indxc[l]).get_mpf_t());
}
