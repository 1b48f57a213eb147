// The matrix exponential by scaling and squaring around a Taylor series.
#include "root/matrix_exponential.h"

#include <utility>

#include "common/messages.h"
#include "common/settings.h"

namespace {

// C = X X for n x n matrices by rows (C is not X).
void square(const std::vector<mpf_class> &X, std::vector<mpf_class> &C, int n, mpf_class &t)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            mpf_class &c = C[static_cast<size_t>(i) * n + j];
            mpf_set_ui(c.get_mpf_t(), 0);
            for (int k = 0; k < n; k++) {
                mpf_mul(t.get_mpf_t(), X[static_cast<size_t>(i) * n + k].get_mpf_t(),
                        X[static_cast<size_t>(k) * n + j].get_mpf_t());
                mpf_add(c.get_mpf_t(), c.get_mpf_t(), t.get_mpf_t());
            }
        }
}

// The Taylor series of exp(A) for a matrix of norm at most about 1.
int taylor(const std::vector<mpf_class> &A, std::vector<mpf_class> &E, int n)
{
    const size_t nn = static_cast<size_t>(n) * n;

    // The non-zero elements of every row of A, so that a product with A
    // visits only them.
    std::vector<std::vector<std::pair<int, const mpf_class *>>> row(n);
    for (int r = 0; r < n; r++)
        for (int j = 0; j < n; j++)
            if (sgn(A[r * n + j]) != 0)
                row[r].push_back({j, &A[r * n + j]});

    const mpf_class tol(in.rnd_matexptol);
    std::vector<mpf_class> term(A), next(nn);
    E.assign(nn, mpf_class(0));
    for (int i = 0; i < n; i++)
        E[i * n + i] = 1;
    mpf_class t, mag;
    for (int k = 1;; k++) {
        if (k > 1) {
            // term_k = term_(k-1) A / k
            for (mpf_class &x : next)
                mpf_set_ui(x.get_mpf_t(), 0);
            for (int i = 0; i < n; i++)
                for (int r = 0; r < n; r++) {
                    const mpf_class &x = term[i * n + r];
                    if (sgn(x) == 0)
                        continue;
                    for (const auto &[j, a] : row[r]) {
                        mpf_mul(t.get_mpf_t(), x.get_mpf_t(), a->get_mpf_t());
                        mpf_add(next[i * n + j].get_mpf_t(), next[i * n + j].get_mpf_t(),
                                t.get_mpf_t());
                    }
                }
            for (mpf_class &x : next)
                mpf_div_ui(x.get_mpf_t(), x.get_mpf_t(), static_cast<unsigned long>(k));
            term.swap(next);
        }
        for (size_t q = 0; q < nn; q++)
            mpf_add(E[q].get_mpf_t(), E[q].get_mpf_t(), term[q].get_mpf_t());

        if (k > in.rnd_matexp_maxit)
            gerror1("rnd_matrixexp failed to converge in %d iterations. Try higher fsamp.", k);
        if (k >= 2) {
            bool small = true;
            for (size_t q = 0; q < nn && small; q++) {
                mpf_abs(mag.get_mpf_t(), term[q].get_mpf_t());
                small = cmp(mag, tol) <= 0;
            }
            if (small)
                return k;
        }
    }
}

}  // namespace

int rnd_matrixexp(const std::vector<mpf_class> &A, std::vector<mpf_class> &E, int n)
{
    KES_CHECK(n >= 1 && A.size() == static_cast<size_t>(n) * n);
    const size_t nn = static_cast<size_t>(n) * n;

    // The largest row sum of |A|: with exp(A) = exp(A / 2^s)^(2^s) and 2^s
    // at least that norm, the series needs about as many terms as for a
    // matrix of norm 1, whatever the pole frequencies.
    mpf_class norm(0), row(0), mag;
    for (int i = 0; i < n; i++) {
        mpf_set_ui(row.get_mpf_t(), 0);
        for (int j = 0; j < n; j++) {
            mpf_abs(mag.get_mpf_t(), A[static_cast<size_t>(i) * n + j].get_mpf_t());
            row += mag;
        }
        if (row > norm)
            norm = row;
    }
    long e = 0;
    if (sgn(norm) > 0)
        mpf_get_d_2exp(&e, norm.get_mpf_t());  // norm < 2^e
    const unsigned long s = e > 0 ? static_cast<unsigned long>(e) : 0;
    if (s == 0)
        return taylor(A, E, n);

    std::vector<mpf_class> scaled(A), work(nn);
    for (mpf_class &x : scaled)
        mpf_div_2exp(x.get_mpf_t(), x.get_mpf_t(), s);
    const int terms = taylor(scaled, E, n);
    mpf_class t;
    for (unsigned long q = 0; q < s; q++) {
        square(E, work, n, t);
        E.swap(work);
    }
    return terms;
}
