// Franklin's method: the exact discrete-time model of a stationary Gaussian
// process with a rational spectrum, in multi-precision arithmetic
// (J. N. Franklin, "Numerical simulation of stationary and non-stationary
// Gaussian random processes", SIAM Review 7, 1965).
#pragma once

#include <gmpxx.h>
#include <vector>

// The model of a noise generator with n states and an output of numerator
// degree m < n.  The state y starts as L1 r and advances as y <- E y + L2 r,
// r a vector of n independent standard normal numbers drawn afresh for each
// use; the sample is c_0 y_0 + ... + c_m y_m.
struct NoiseModel {
    int n = 0;
    int m = 0;
    std::vector<mpf_class> E;   // n x n by rows, element (i, j) at n i + j
    std::vector<mpf_class> L1;  // lower triangle packed by rows, (i, j) at i(i+1)/2 + j
    std::vector<mpf_class> L2;  // the same
    std::vector<mpf_class> c;   // m + 1 weights
};

// The model of x = num(D)/den(D) w for unit-intensity white noise w, D = d/dt,
// sampled every T seconds: the one-sided power spectral density of x is
// |num(j 2 pi f)/den(j 2 pi f)|^2.  den has n + 1 coefficients (index =
// power of s, s in rad/s, den[n] != 0), num at most n (the first m + 1 are
// used); both are changed: den is made monic and num becomes the weights c
// before the rescaling.  The state is the output of 1/den and its first n-1
// derivatives; E = exp(A_c T) of the companion matrix A_c (rnd_matrixexp),
// L1 the Cholesky factor of the stationary state covariance (from the
// variances of the derivatives, rnd_gaussj), L2 that of the covariance of
// the one-step process noise (the Lyapunov equation, rnd_matd).  With
// in.rnd_normalize1 the state is balanced component by component, with
// in.rnd_normalize2 scaled by one global factor; neither changes the
// samples.  L1[i][j] is exactly 0 whenever i + j is odd.  A den whose roots
// are not all in the left half plane has no stationary state: the run ends
// with the fatal error of rnd_gaussj or rnd_chsolve.  With in.rnd_debug the
// intermediate results and the time of every stage go to the standard output.
NoiseModel rnd_franklin(int n, std::vector<mpf_class> &den, int m, std::vector<mpf_class> &num,
                        double T);

// ln |x| for an mpf number of any size, and ln(in.rnd_logmin) for 0 or a
// mantissa below in.rnd_logmin.
double rnd_lg(const mpf_class &x);

// exp(s) as an mpf number, also where exp(s) overflows a double.
mpf_class rnd_exp_big(double s);
