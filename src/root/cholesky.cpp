// Cholesky factorisation of a packed symmetric matrix.
#include "root/cholesky.h"

#include "common/format.h"
#include "common/messages.h"

// Builds L column by column: column i takes its diagonal from P less the squares already in row i,
// and the rows below are divided by that diagonal, so a step reads finished columns only. Packed P
// {4, 2, 5} gives L {2, 1, 2}. L must be a different vector from P, since it is cleared before P
// is read.
void rnd_chsolve(const std::vector<mpf_class> &P, std::vector<mpf_class> &L, int n)
{
    const size_t u = static_cast<size_t>(n) * (n + 1) / 2;
    KES_CHECK(n >= 1 && P.size() == u);
    L.assign(u, mpf_class(0));
    mpf_class rem, t;
    for (int i = 0; i < n; i++) {
        rem = P[packed(i, i)];
        for (int k = 0; k < i; k++) {
            mpf_mul(t.get_mpf_t(), L[packed(i, k)].get_mpf_t(), L[packed(i, k)].get_mpf_t());
            mpf_sub(rem.get_mpf_t(), rem.get_mpf_t(), t.get_mpf_t());
        }
        // Zero is rejected along with negative values, because the root becomes the divisor of the
        // rows below.
        if (sgn(rem) <= 0)
            gerror(gmp_strf("chsolve: i=%d k=%d sum=%Fg", i, i, rem.get_mpf_t()));
        mpf_class &d = L[packed(i, i)];
        mpf_sqrt(d.get_mpf_t(), rem.get_mpf_t());
        for (int e = i + 1; e < n; e++) {
            rem = P[packed(e, i)];
            for (int k = 0; k < i; k++) {
                mpf_mul(t.get_mpf_t(), L[packed(i, k)].get_mpf_t(), L[packed(e, k)].get_mpf_t());
                mpf_sub(rem.get_mpf_t(), rem.get_mpf_t(), t.get_mpf_t());
            }
            mpf_div(L[packed(e, i)].get_mpf_t(), rem.get_mpf_t(), d.get_mpf_t());
        }
    }
}
