// The matrix exponential as a plain Taylor series.
#include "root/matrix_exponential.h"

#include <utility>

#include "common/messages.h"
#include "common/settings.h"

int rnd_matrixexp(const std::vector<mpf_class> &A, std::vector<mpf_class> &E, int n)
{
    KES_CHECK(n >= 1 && A.size() == static_cast<size_t>(n) * n);
    const size_t nn = static_cast<size_t>(n) * n;

    // The non-zero elements of every row of A, so that a product with A
    // visits only them.
    std::vector<std::vector<std::pair<int, const mpf_class *>>> row(n);
    // The lists point into A, so A must stay unchanged during the call and E must be a different
    // vector: E is overwritten before the lists are read.
    for (int r = 0; r < n; r++)
        for (int j = 0; j < n; j++)
            if (sgn(A[r * n + j]) != 0)
                row[r].push_back({j, &A[r * n + j]});

    const mpf_class tol(in.rnd_matexptol);
    // The first term is A itself, so the pass k = 1 adds it without a product.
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
            // Dividing by k in every pass builds up the factorial: for k = 3, (A^2/2) A / 3 is
            // A^3/6.
            for (mpf_class &x : next)
                mpf_div_ui(x.get_mpf_t(), x.get_mpf_t(), static_cast<unsigned long>(k));
            term.swap(next);
        }
        for (size_t q = 0; q < nn; q++)
            mpf_add(E[q].get_mpf_t(), E[q].get_mpf_t(), term[q].get_mpf_t());

        // Tested before convergence: with a limit of 100, term 100 may still end the sum, while
        // term 101 is fatal even if it is small.
        if (k > in.rnd_matexp_maxit)
            gerror1("rnd_matrixexp failed to converge in %d iterations. Try higher fsamp.", k);
        if (k >= 2) {
            // The tolerance is absolute, not relative to E. For A = (0 1; 0 0) term 2 is zero
            // throughout, so the function returns 2 with E = (1 1; 0 1).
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
