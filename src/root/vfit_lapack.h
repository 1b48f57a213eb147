// The two LAPACK solves of the vector fitting: least squares with column
// scaling (dgels) and the eigenvalues of a real matrix (dgees).
#pragma once

#include <complex>
#include <vector>

// Least squares min |A x - rhs| over the first rows - drop rows and the
// first cols - drop columns of the column-major matrix `a` (leading
// dimension rows) with right-hand side `rhs` (rows entries): every column
// is divided by its Euclidean norm, dgels solves the scaled problem by QR
// on the whole matrix, and the solution is divided by the norms again.
// `a` and `rhs` are overwritten; x[0 .. cols-drop-1] receives the
// solution and *rss (when given) the residual sum of squares.  `work` is
// grown to 4 M N doubles when smaller.  Returns dgels's INFO: 0, or > 0
// when the triangular factor is exactly singular, as with an all-zero
// column (x is then not a solution).  A matrix that is only numerically
// rank-deficient is solved and may give very large components.  Needs
// rows - drop >= cols - drop.
int vfitsol1(double *a, double *rhs, int rows, int cols, double *x, int drop, double *rss,
             std::vector<double> &work);

// The eigenvalues of the real n x n column-major matrix `a` (overwritten)
// by dgees, in LAPACK's order (a complex pair with the positive imaginary
// part first) in eig[0 .. n-1].  `work` is grown to what LAPACK asks for
// (at least 34 n doubles) when smaller.  Returns INFO; when it is not 0 the
// matrix `a` as given is printed to stdout row by row, then
// "dgees info=%d".  Fatal ("dgees work") when LAPACK asks for more work
// space after the call than its query said.
int eigval1(double *a, int n, std::complex<double> *eig, std::vector<double> &work);
