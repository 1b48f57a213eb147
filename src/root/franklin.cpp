// Franklin's method: transition matrix, covariances and their factors.
#include "root/franklin.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"
#include "root/cholesky.h"
#include "root/gauss_jordan.h"
#include "root/lyapunov.h"
#include "root/matrix_exponential.h"

namespace {

constexpr double kLn2 = 0.693147180559945309417232121458;

// Seconds since the last call (or since construction).
class Stopwatch {
public:
    double lap()
    {
        auto now = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void out(const std::string &s)
{
    fputs(s.c_str(), stdout);
}

// An n x n matrix in brace notation, {{a, b}, {c, d}}, with the element
// format `fmt` (a GMP format of one number).
void debug_braces(const char *title, const std::vector<mpf_class> &M, int n, const char *fmt)
{
    out(title);
    for (int i = 0; i < n; i++) {
        out("{");
        for (int j = 0; j < n; j++)
            out(gmp_strf(fmt, M[i * n + j].get_mpf_t(), j == n - 1 ? '}' : ','));
        out(strf("%c\n", i == n - 1 ? '}' : ','));
    }
}

// An n x n matrix as rows of a LaTeX table.
void debug_latex(const char *title, const std::vector<mpf_class> &M, int n)
{
    out(title);
    for (int i = 0; i < n; i++) {
        out("\n");
        for (int j = 0; j < n; j++)
            out(gmp_strf("%.1Fe%s ", M[i * n + j].get_mpf_t(), j == n - 1 ? "\\\\" : "&"));
    }
    out("\n");
}

// A packed lower triangle in brace notation, the upper part as 0.
void debug_packed_braces(const char *title, const std::vector<mpf_class> &L, int n)
{
    out(title);
    for (int i = 0; i < n; i++) {
        out("{ ");
        for (int j = 0; j < n; j++) {
            const char sep = j == n - 1 ? '}' : ',';
            if (j <= i)
                out(gmp_strf("%.13Fg %c", L[packed(i, j)].get_mpf_t(), sep));
            else
                out(strf("0 %c", sep));
        }
        out(i == n - 1 ? "}\n" : ",\n");
    }
}

// The balancing weights of rescaling 1: w_k = exp(s_k) with s_k the mean
// log imbalance between row k and column k of E, so that E[k][l] w_l / w_k
// and E[l][k] w_k / w_l become alike.
std::vector<mpf_class> balancing_weights(const std::vector<mpf_class> &E, int n)
{
    std::vector<mpf_class> w(n, mpf_class(1));
    if (!in.rnd_normalize1)
        return w;
    std::vector<double> lg(static_cast<size_t>(n) * n);
    for (size_t q = 0; q < lg.size(); q++)
        lg[q] = rnd_lg(E[q]);
    for (int k = 0; k < n; k++) {
        double s = 0;
        for (int l = 0; l < n; l++)
            if (l != k)
                s += lg[k * n + l] - lg[l * n + k];
        w[k] = rnd_exp_big(s / (2 * n));
    }
    return w;
}

// The stationary covariance P of the state from the variances v of y and
// its derivatives: E[y_i y_j] = (-1)^((i-j)/2) v_((i+j)/2) for even i + j,
// exactly 0 for odd.  The v solve the moment equations of the monic den.
std::vector<mpf_class> stationary_covariance(const std::vector<mpf_class> &d, int n)
{
    std::vector<mpf_class> a(static_cast<size_t>(n) * n, mpf_class(0)), v(n, mpf_class(0));
    for (int r = 0; r < n; r++)
        for (int k = r % 2; k <= n; k += 2) {
            mpf_class &x = a[r * n + (k + r) / 2];
            if (((k - r) / 2) % 2 == 0)
                x += d[k];
            else
                x -= d[k];
        }
    v[n - 1] = 0.5;
    if (in.rnd_debug) {
        out("\nMatrix 1:\n");
        for (int r = 0; r < n; r++) {
            for (int k = 0; k < n; k++)
                out(gmp_strf("%8Fg ", a[r * n + k].get_mpf_t()));
            out(gmp_strf(" = %8Fg\n", v[r].get_mpf_t()));
        }
    }
    rnd_gaussj(a, n, v);
    if (in.rnd_debug)
        for (int k = 0; k < n; k++)
            out(gmp_strf("m%d = %Fg\n", k, v[k].get_mpf_t()));
    std::vector<mpf_class> P(static_cast<size_t>(n) * (n + 1) / 2, mpf_class(0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            if ((i + j) % 2 == 0)
                P[packed(i, j)] = ((i - j) / 2) % 2 == 0 ? v[(i + j) / 2] : mpf_class(-v[(i + j) / 2]);
    return P;
}

// Rescaling 2: one factor R for L1, L2 and 1/c, the geometric middle of
// their magnitudes.
void global_scaling(NoiseModel &g)
{
    const double lgmin = std::log(in.rnd_logmin);
    double g1 = 0, g2 = 0, g3 = 0;
    int n1 = 0, n3 = 0;
    const int u = g.n * (g.n + 1) / 2;
    for (int q = 0; q < u; q++) {
        if (sgn(g.L1[q]) != 0) {
            g1 += rnd_lg(g.L1[q]);
            n1++;
        }
        g2 += sgn(g.L2[q]) != 0 ? rnd_lg(g.L2[q]) : lgmin;
    }
    for (int k = 0; k <= g.m; k++, n3++)
        g3 -= rnd_lg(g.c[k]);
    g1 /= n1;
    g2 /= u;
    g3 /= n3;
    const double lo = std::fmin(std::fmin(std::fmin(g1, g2), g3), 9e99);
    const double hi = std::fmax(std::fmax(std::fmax(g1, g2), g3), -9e99);
    const double S = (lo + hi) / 2;
    const mpf_class R = rnd_exp_big(S);
    if (in.rnd_debug) {
        out(strf("chsol geom. mean = %g (%d values)\n", std::exp(g1), n1));
        out(strf("chsol2 geom. mean = %g (%d values)\n", std::exp(g2), u));
        out(strf("1/b geom. mean = %g (%d values)\n", std::exp(g3), n3));
        out(strf("min=%g max=%g shift=%g\n", std::exp(lo), std::exp(hi), std::exp(S)));
        out(gmp_strf("y global scaling factor = %Fg\n", R.get_mpf_t()));
    }
    for (int q = 0; q < u; q++) {
        g.L1[q] /= R;
        g.L2[q] /= R;
    }
    for (int k = 0; k <= g.m; k++)
        g.c[k] *= R;
}

}  // namespace

double rnd_lg(const mpf_class &x)
{
    long e = 0;
    const double h = std::fabs(mpf_get_d_2exp(&e, x.get_mpf_t()));
    if (h > in.rnd_logmin)
        return std::log(h) + static_cast<double>(e) * kLn2;
    return std::log(in.rnd_logmin);
}

mpf_class rnd_exp_big(double s)
{
    const double P = std::floor(s / kLn2);
    KES_CHECK(std::fabs(P) < 4e18);
    mpf_class w(std::exp(s - P * kLn2));
    if (P >= 0)
        mpf_mul_2exp(w.get_mpf_t(), w.get_mpf_t(), static_cast<mp_bitcnt_t>(P));
    else
        mpf_div_2exp(w.get_mpf_t(), w.get_mpf_t(), static_cast<mp_bitcnt_t>(-P));
    return w;
}

NoiseModel rnd_franklin(int n, std::vector<mpf_class> &den, int m, std::vector<mpf_class> &num,
                        double T)
{
    KES_CHECK(n >= 1 && m >= 0 && m < n && den.size() == static_cast<size_t>(n) + 1 &&
              num.size() >= static_cast<size_t>(m) + 1 && sgn(den[n]) != 0);
    Stopwatch clock;
    const int u = n * (n + 1) / 2;
    NoiseModel g;
    g.n = n;
    g.m = m;

    // Normalisation: den monic; the 1/sqrt(2) turns the two-sided spectrum
    // of unit white noise into the one-sided |num/den|^2.
    const mpf_class sqrt2 = sqrt(mpf_class(2));
    g.c.resize(m + 1);
    for (int k = 0; k <= m; k++) {
        num[k] /= den[n];
        num[k] /= sqrt2;
        g.c[k] = num[k];
    }
    for (int k = 0; k < n; k++)
        den[k] /= den[n];
    den[n] = 1;
    if (in.rnd_debug) {
        out(strf("n=%d n2=%d\n", n, u));
        for (int k = 0; k <= n; k++)
            out(gmp_strf("b[%d]=%.30Fg \n", k, den[k].get_mpf_t()));
        out("\n");
        for (int k = 0; k <= m; k++)
            out(gmp_strf("a[%d]=%.30Fg \n", k, g.c[k].get_mpf_t()));
        out("\n");
    }

    // The transition matrix over one sample.
    const mpf_class mT(T);
    std::vector<mpf_class> A(static_cast<size_t>(n) * n, mpf_class(0));
    for (int i = 0; i + 1 < n; i++)
        A[i * n + i + 1] = mT;
    for (int k = 0; k < n; k++)
        A[(n - 1) * n + k] = -mT * den[k];
    if (in.rnd_debug)
        debug_braces("\nMatrix A:\n { ", A, n, "%.17Fg%c ");
    const int terms = rnd_matrixexp(A, g.E, n);
    if (in.rnd_debug) {
        out(strf("rnd_Matrixexp converged after %d iterations\n", terms + 1));
        out(strf("matrixexp %.6f seconds\n", clock.lap()));
        debug_braces("\nMatrix A exp:\n { ", g.E, n, "%.17Fg%c ");
        debug_latex("\nMatrix A exp:", g.E, n);
    }

    const std::vector<mpf_class> w = balancing_weights(g.E, n);
    if (in.rnd_debug) {
        for (int k = 0; k < n; k++)
            out(gmp_strf("yscal[%d] = %Fg\n", k, w[k].get_mpf_t()));
        std::vector<mpf_class> Es(g.E);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                Es[i * n + j] = Es[i * n + j] * w[j] / w[i];
        debug_braces("\nMatrix A exp rescaled:\n { ", Es, n, "%10.6Fg%c ");
        debug_latex("\nMatrix A exp rescaled:", Es, n);
        out(strf("balancing %.6f seconds\n", clock.lap()));
    }

    const std::vector<mpf_class> P = stationary_covariance(den, n);
    if (in.rnd_debug)
        debug_packed_braces("\nchmat1=\n{", P, n);
    rnd_chsolve(P, g.L1, n);
    if (in.rnd_debug) {
        debug_packed_braces("\nchol decomp 1:\n{", g.L1, n);
        out(strf("moments %.6f seconds\n", clock.lap()));
    }

    // Q, the covariance of the state after one step from y = 0: the
    // integral over [0, T] of exp(A_c t) e e^T exp(A_c^T t), e the last unit
    // vector, solves A_c Q + Q A_c^T = E e e^T E^T - e e^T.
    std::vector<mpf_class> Q(u);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            Q[packed(i, j)] = g.E[i * n + n - 1] * g.E[j * n + n - 1];
    Q[packed(n - 1, n - 1)] -= 1;
    rnd_matd(n, u, den, Q);
    if (in.rnd_debug) {
        out(strf("new_mat_d %.6f seconds\n", clock.lap()));
        for (int j = 0; j < n; j++)
            for (int i = 0; i <= j; i++)
                out(gmp_strf("i=%d j=%d sol2[%d] = %Fg\n", i, j, packed(j, i),
                             Q[packed(j, i)].get_mpf_t()));
    }
    rnd_chsolve(Q, g.L2, n);
    if (in.rnd_debug) {
        out("\nchol decomp 2:");
        for (int i = 0; i < n; i++) {
            out("\n");
            for (int j = 0; j <= i; j++)
                out(gmp_strf("%8Fg ", g.L2[packed(i, j)].get_mpf_t()));
        }
        out("\n");
        out(strf("chol2 %.6f seconds\n", clock.lap()));
    }

    // Rescaling 1: the state component i divided by w_i.
    for (int i = 0; i < n; i++) {
        for (int j = 0; j <= i; j++) {
            g.L1[packed(i, j)] /= w[i];
            g.L2[packed(i, j)] /= w[i];
        }
        for (int j = 0; j < n; j++)
            g.E[i * n + j] = g.E[i * n + j] * w[j] / w[i];
    }
    for (int k = 0; k <= m; k++)
        g.c[k] *= w[k];
    if (in.rnd_normalize2)
        global_scaling(g);
    if (in.rnd_debug)
        out(strf("rescaling %.6f seconds\n", clock.lap()));
    return g;
}
