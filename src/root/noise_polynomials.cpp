// Pole and zero products in multi-precision arithmetic.
#include "root/noise_polynomials.h"

#include <cmath>

#include "common/messages.h"

std::vector<mpf_class> rnd_polyprod(const std::vector<mpf_class> &p,
                                    const std::vector<mpf_class> &q)
{
    KES_CHECK(!p.empty() && !q.empty());
    const size_t n = p.size() + q.size() - 1;
    // Checked before anything is allocated or multiplied.
    if (n > static_cast<size_t>(MAXRNDCOEF))
        gerror("mpf_polyprod : polynomial too long");
    std::vector<mpf_class> r(n, mpf_class(0));
    mpf_class t;
    // Each product p[i] q[j] belongs to the power i + j: (1 + 2s)(1 + 3s) gives 1, 2 + 3 = 5 and
    // 6.
    for (size_t i = 0; i < p.size(); i++)
        for (size_t j = 0; j < q.size(); j++) {
            mpf_mul(t.get_mpf_t(), p[i].get_mpf_t(), q[j].get_mpf_t());
            mpf_add(r[i + j].get_mpf_t(), r[i + j].get_mpf_t(), t.get_mpf_t());
        }
    return r;
}

mpf_class finite_mpf(double x, const char *what)
{
    if (!std::isfinite(x))
        gerror1("rndgen: %s is not a finite number", what);
    return mpf_class(x);
}

std::vector<mpf_class> rnd_pzprod(const PoleZero *list, int count, const double *coef, int ncoef)
{
    // Starting from the constant 1 makes an empty list yield the polynomial 1.
    std::vector<mpf_class> p(1, mpf_class(1));
    for (int e = 0; e < count; e++) {
        const PoleZero &pz = list[e];
        if (pz.d != 1 && pz.d != 2)
            gerror("mpf_pzprod:pzp->d");
        // 1/(2 pi f), the time constant of the root in seconds.
        mpf_class tau = finite_mpf(1 / (pz.f * 6.283185307179586), "the time constant of a pole or zero");
        // A root in the right half plane changes the sign of the linear term only; tau * tau below
        // stays positive.
        if (pz.sign < 0)
            tau = -tau;
        std::vector<mpf_class> factor;
        if (pz.d == 1) {
            factor = {mpf_class(1), tau};
        } else {
            mpf_class q = finite_mpf(pz.q, "the Q of a pole or zero");
            // With tau = 1 and q = 0.5 this is 1 + 2s + s^2, a double real root at s = -1. The
            // explicit mpf_class turns GMP's expression objects into numbers for the initializer
            // list.
            factor = {mpf_class(1), mpf_class(tau / q), mpf_class(tau * tau)};
        }
        p = rnd_polyprod(p, factor);
    }
    // With ncoef = 0 the array coef is not read.
    if (ncoef > 0) {
        std::vector<mpf_class> c;
        for (int k = 0; k < ncoef; k++)
            c.push_back(finite_mpf(coef[k], "a coefficient"));
        p = rnd_polyprod(p, c);
    }
    return p;
}
