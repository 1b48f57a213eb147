// Expansion of the pole and zero products into polynomials in s.
#include "root/pole_zero_products.h"

#include "common/messages.h"
#include "common/numerics.h"
#include "root/root_record.h"

namespace {

static_assert(MAXPOLE == MAXZERO, "one working buffer size serves both lists");

// 2 pi and 4 pi^2 to the precision of long double, so that the expansion
// loses nothing to the constants.
constexpr long double kFourPi2L = 39.47841760435743447533796399635636L;

int expand(const PoleZero *list, int count, const double *coef, int ncoef,
           const char *kind_error, std::vector<long double> &p)
{
    // An entry raises the degree by at most 2, so a count within MAXPOLE keeps every index inside
    // work.
    KES_CHECK(count >= 0 && count <= MAXPOLE && ncoef >= 0 && ncoef <= MAXCOEF);
    const long double ff = root.ffactor;

    // Working buffer large enough for 20 pairs.
    std::vector<long double> work(2 * MAXPOLE + 1, 0.0L);
    std::vector<long double> old;
    work[0] = 1.0L;
    int n = 1;
    for (int e = 0; e < count; e++) {
        const PoleZero &pz = list[e];
        const long double sign = pz.sign;
        const long double f = pz.f;
        // The factor is multiplied in place: its constant term 1 leaves work as it is, and the
        // higher terms add shifted copies. These must come from the values before this entry, or a
        // coefficient just updated would be counted again.
        old = work;
        if (pz.d == 1) {
            for (int j = 0; j < n; j++)
                work[j + 1] += old[j] / (ff * sign * kTwoPiL * f);
            n += 1;
        } else if (pz.d == 2) {
            const long double q = pz.q;
            for (int j = 0; j < n; j++)
                work[j + 1] += old[j] / (ff * sign * kTwoPiL * f * q);
            // Reads old as well, so the linear term added above does not leak into the quadratic
            // one. The sign is absent since its square is 1.
            for (int j = 0; j < n; j++)
                work[j + 2] += old[j] / (ff * ff * kFourPi2L * f * f);
            n += 2;
        } else {
            gerror(kind_error);
        }
    }

    if (ncoef == 0) {
        p.assign(work.begin(), work.begin() + n);
        return n;
    }
    // Degrees add, so the count is one less than the sum: 3 and 2 coefficients give 4.
    const int m = n + ncoef - 1;
    p.assign(m, 0.0L);
    for (int j = 0; j < ncoef; j++)
        for (int k = 0; k < n; k++)
            p[j + k] += work[k] * static_cast<long double>(coef[j]);
    return m;
}

}  // namespace

int zeroprod(std::vector<long double> &p)
{
    return expand(root.zero, root.nzero, root.a, root.na, "zeroprod:pzp->d", p);
}

int poleprod(std::vector<long double> &p)
{
    return expand(root.pole, root.npole, root.b, root.nb, "poleprod:pzp->d", p);
}
