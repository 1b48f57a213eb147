// LAPACK's packed symmetric solver, inverse and eigen-decomposition.
#include "fit/packed_symmetric.h"

#include <cstddef>

extern "C" {
// LAPACK is Fortran: each argument goes by address, and the length of each character argument
// follows at the end of the list, hence the closing 1, 1 in the calls below.
void dspsvx_(const char *fact, const char *uplo, const int *n, const int *nrhs, const double *ap,
             double *afp, int *ipiv, const double *b, const int *ldb, double *x, const int *ldx,
             double *rcond, double *ferr, double *berr, double *work, int *iwork, int *info,
             std::size_t fact_len, std::size_t uplo_len);
void dsptrf_(const char *uplo, const int *n, double *ap, int *ipiv, int *info,
             std::size_t uplo_len);
void dsptri_(const char *uplo, const int *n, double *ap, const int *ipiv, double *work, int *info,
             std::size_t uplo_len);
void dspev_(const char *jobz, const char *uplo, const int *n, double *ap, double *w, double *z,
            const int *ldz, double *work, int *info, std::size_t jobz_len, std::size_t uplo_len);
}

// The extra element keeps data() on real storage even for nmax = 0. For nmax = 3, afp gets 7
// elements where the packed triangle fills 6.
PackedSolveWork::PackedSolveWork(int nmax)
    : afp(static_cast<std::size_t>(nmax) * (nmax + 1) / 2 + 1), ferr(1), berr(1),
      work(3 * static_cast<std::size_t>(nmax) + 1), ipiv(nmax + 1), iwork(nmax + 1)
{
}

int packed_solve(int n, const double *ap, const double *b, double *x, PackedSolveWork &w)
{
    const int nrhs = 1;
    // LAPACK rejects a leading dimension below 1, so an empty system passes 1.
    const int ld = n > 0 ? n : 1;
    int info = 0;
    // "N" makes dspsvx factor ap afresh into afp, so no earlier factor is reused and ap keeps its
    // values.
    dspsvx_("N", "U", &n, &nrhs, ap, w.afp.data(), w.ipiv.data(), b, &ld, x, &ld, &w.rcond,
            w.ferr.data(), w.berr.data(), w.work.data(), w.iwork.data(), &info, 1, 1);
    return info;
}

int packed_inverse(int n, double *ap, int *stage)
{
    std::vector<int> ipiv(n > 0 ? n : 1);
    std::vector<double> work(n > 0 ? n : 1);
    int info = 0;
    *stage = 0;
    dsptrf_("U", &n, ap, ipiv.data(), &info, 1);
    if (info != 0) {
        *stage = 1;
        return info;
    }
    // dsptri needs the factor that dsptrf left in ap together with the same pivots.
    dsptri_("U", &n, ap, ipiv.data(), work.data(), &info, 1);
    if (info != 0)
        *stage = 2;
    return info;
}

int packed_eigen(int n, double *ap, double *w, double *z)
{
    std::vector<double> work(3 * static_cast<std::size_t>(n > 0 ? n : 1));
    const int ldz = n > 0 ? n : 1;
    int info = 0;
    dspev_("V", "U", &n, ap, w, z, &ldz, work.data(), &info, 1, 1);
    return info;
}
