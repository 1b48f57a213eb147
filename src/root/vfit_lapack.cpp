// Least squares and eigenvalues for the vector fitting, through LAPACK.
#include "root/vfit_lapack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "common/messages.h"

extern "C" {
void dgels_(const char *trans, const int *m, const int *n, const int *nrhs, double *a,
            const int *lda, double *b, const int *ldb, double *work, const int *lwork,
            int *info, std::size_t trans_len);
void dgees_(const char *jobvs, const char *sort, int (*select)(const double *, const double *),
            const int *n, double *a, const int *lda, int *sdim, double *wr, double *wi,
            double *vs, const int *ldvs, double *work, const int *lwork, int *bwork, int *info,
            std::size_t jobvs_len, std::size_t sort_len);
}

int vfitsol1(double *a, double *rhs, int rows, int cols, double *x, int drop, double *rss,
             std::vector<double> &work)
{
    const int m = rows - drop;
    const int n = cols - drop;
    KES_CHECK(n >= 1 && m >= n);
    const std::size_t lda = static_cast<std::size_t>(rows);

    // The columns differ by many decades (1/(s - p) against s); scaled to
    // unit length they give QR a well-conditioned problem.  x holds the
    // norms until the solution replaces them.
    for (int j = 0; j < n; j++) {
        double *col = a + j * lda;
        double s = 0;
        for (int i = 0; i < m; i++)
            s += col[i] * col[i];
        double norm = std::sqrt(s);
        if (norm == 0)
            norm = 1;  // a zero column stays zero and makes the problem singular
        x[j] = norm;
        for (int i = 0; i < m; i++)
            col[i] /= norm;
    }

    // LAPACK says how much work space its blocked QR wants for this shape.
    const int nrhs = 1;
    const int ld = rows;
    int info = 0;
    int query = -1;
    double optimal = 0;
    dgels_("N", &m, &n, &nrhs, a, &ld, rhs, &ld, &optimal, &query, &info, 1);
    const std::size_t need = std::max<std::size_t>(static_cast<std::size_t>(optimal), 2 * n + 1);
    if (work.size() < need)
        work.resize(need);
    const int lwork = static_cast<int>(work.size());
    dgels_("N", &m, &n, &nrhs, a, &ld, rhs, &ld, work.data(), &lwork, &info, 1);

    for (int j = 0; j < n; j++)
        x[j] = rhs[j] / x[j];
    if (rss) {
        // Below the solution dgels leaves the residual in the rotated basis.
        double s = 0;
        for (int i = n; i < m; i++)
            s += rhs[i] * rhs[i];
        *rss = s;
    }
    return info;
}

int eigval1(double *a, int n, std::complex<double> *eig, std::vector<double> &work)
{
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    const int one = 1;
    int sdim = 0, bwork = 0, info = 0;
    double vs = 0;

    // 34 n serves LAPACK's blocked reduction; its QR sweep may ask for more
    // on larger matrices, and gets it.  Behind the work array come WR, WI
    // and a copy of the matrix for the report of a failure.
    std::size_t lw = 34 * static_cast<std::size_t>(n);
    if (work.size() < lw + 2 * n + nn)
        work.resize(lw + 2 * n + nn);
    double optimal = 0;
    int query = -1;
    dgees_("N", "N", nullptr, &n, a, &n, &sdim, work.data() + lw, work.data() + lw + n, &vs, &one,
           &optimal, &query, &bwork, &info, 1, 1);
    if (info == 0 && optimal > lw) {
        lw = static_cast<std::size_t>(optimal);
        if (work.size() < lw + 2 * n + nn)
            work.resize(lw + 2 * n + nn);
    }
    double *wr = work.data() + lw;
    double *wi = wr + n;
    double *copy = wi + n;
    std::copy(a, a + nn, copy);

    const int lwork = static_cast<int>(lw);
    dgees_("N", "N", nullptr, &n, a, &n, &sdim, wr, wi, &vs, &one, work.data(), &lwork, &bwork,
           &info, 1, 1);
    if (info != 0) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++)
                printf("%12g ", copy[static_cast<std::size_t>(j) * n + i]);
            printf("\n");
        }
        printf("dgees info=%d\n", info);
        return info;
    }
    if (work[0] > lwork)
        gerror("dgees work");
    for (int i = 0; i < n; i++)
        eig[i] = std::complex<double>(wr[i], wi[i]);
    return 0;
}
