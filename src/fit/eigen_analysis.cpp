// Eigen-analysis of the curvature and its suggestions.
#include "fit/eigen_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "fit/packed_symmetric.h"

namespace {

// The correlation matrix (n x n, row-major) of the covariance alpha^-1 =
// sum_k z_k z_k^T / w_k from the eigenvalues w and orthonormal
// eigenvectors z (column k at z[k n]); empty when an eigenvalue is not
// positive (no covariance).
std::vector<double> correlation(int n, const std::vector<double> &w, const std::vector<double> &z)
{
    for (double wk : w)
        if (!(wk > 0))
            return {};
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < n; k++) {
        const double *zk = &z[static_cast<std::size_t>(k) * n];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                c[i * n + j] += zk[i] * zk[j] / w[k];
    }
    std::vector<double> r(c.size());
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            r[i * n + j] = c[i * n + j] / std::sqrt(c[i * n + i] * c[j * n + j]);
    return r;
}

// Suggestions for one small eigenvalue lam with the normalised eigenvector
// z; r is the correlation matrix (or empty).
void suggest(int n, double lam, const double *z, const FitParam *param, const double *value,
             const std::vector<double> &r, const FitOutput &out)
{
    std::vector<int> s, u;  // clearly involved; involved with weight near one
    for (int i = 0; i < n; i++) {
        if (std::fabs(z[i]) > in.evec_small)
            s.push_back(i);
        if (std::fabs(std::fabs(z[i]) - 1) < in.evec_nearone)
            u.push_back(i);
    }
    if (s.size() == 1) {
        const char *name = param[s[0]].name.c_str();
        out.both(strf("It seems that parameter '%s' has %s influence on the fit.\n", name,
                      lam < in.eval_verysmall ? "no" : "only a little"));
        out.both(strf("  Suggestion: disable the 'param %s' instruction.\n", name));
        return;
    }
    std::string text = "It seems that the following parameters are strongly correlated:\n  ";
    if (u.size() <= 1) {
        // The pairs of the involved parameters whose correlation exceeds
        // corr_strong, the strongest first; without one (or without a
        // covariance) the involved parameters, the largest part first.
        struct Pair {
            int i, j;
            double r;
        };
        std::vector<Pair> pairs;
        if (!r.empty())
            for (std::size_t a = 0; a < s.size(); a++)
                for (std::size_t b = a + 1; b < s.size(); b++) {
                    const double rij = r[s[a] * n + s[b]];
                    if (std::fabs(rij) > in.corr_strong)
                        pairs.push_back({s[a], s[b], rij});
                }
        if (!pairs.empty()) {
            std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) {
                return std::fabs(x.r) > std::fabs(y.r);
            });
            text = "It seems that the following parameters are strongly correlated:\n";
            for (const Pair &q : pairs)
                text += strf("  %s and %s : %.4g\n", param[q.i].name.c_str(),
                             param[q.j].name.c_str(), q.r);
            out.both(text);
            return;
        }
        std::stable_sort(s.begin(), s.end(),
                         [z](int a, int b) { return std::fabs(z[a]) > std::fabs(z[b]); });
        for (int i : s)
            text += strf("%s(%.4g) ", param[i].name.c_str(), z[i]);
        out.both(text + "\n");
        return;
    }
    for (int i : u)
        text += strf("%s(%.4g) ", param[i].name.c_str(), z[i]);
    const int u0 = u[0];
    text += strf("\n  Suggestion: Fix one of them or try: (after the 'param %s' instruction)\n",
                 param[u0].name.c_str());
    for (std::size_t k = 1; k < u.size(); k++) {
        const int i = u[k];
        // Same sign: only the ratio is determined; opposite signs: the product.
        if ((z[i] > 0) == (z[u0] > 0))
            text += strf("  pparam %s [%s]\n", param[i].name.c_str(),
                         xform(value[i] / value[u0]).c_str());
        else
            text += strf("  rparam %s [%s]\n", param[i].name.c_str(),
                         xform(value[i] * value[u0]).c_str());
    }
    out.both(text);
}

}  // namespace

int eigenanalysis(int n, const double *alpha, const FitParam *param, const double *value,
                  const FitOutput &out)
{
    std::vector<double> ap(alpha, alpha + static_cast<std::size_t>(n) * (n + 1) / 2);
    std::vector<double> w(n), z(static_cast<std::size_t>(n) * n);
    const int info = packed_eigen(n, ap.data(), w.data(), z.data());
    if (info != 0) {
        message1("eigenanalysis:dspev: info=%d", info);
        return 1;
    }

    const std::vector<double> r = correlation(n, w, z);

    // The largest eigenvalue becomes 1; a matrix without a positive one is
    // scaled by its largest magnitude so that negative values stay negative.
    double scale = w[n - 1];
    if (!(scale > 0))
        scale = std::fabs(w[0]) > 0 ? std::fabs(w[0]) : 1;
    for (int k = 0; k < n; k++) {
        w[k] /= scale;
        double *zk = &z[static_cast<std::size_t>(k) * n];
        // The first of the components of largest magnitude becomes 1;
        // components equal to rounding count as a tie, so that a product or
        // ratio of two parameters always gives the first of them +1.
        double zmax = 0;
        for (int i = 0; i < n; i++)
            zmax = std::fmax(zmax, std::fabs(zk[i]));
        int big = 0;
        while (std::fabs(zk[big]) < zmax * (1 - 1e-9))
            big++;
        const double zbig = zk[big];
        for (int i = 0; i < n; i++)
            zk[i] = i == big ? 1 : zk[i] / zbig;
    }

    int result = 0;
    if (w[0] < in.eval_neg) {
        message("There are negative eigenvalues, indicating the minimum has not been reached.  "
                "Re-run the fit from the minimum just found.");
    } else {
        for (int k = 0; k < n; k++) {
            if (w[k] < in.eval_veryverysmall)
                result = 1;
            if (w[k] < in.eval_small)
                suggest(n, w[k], &z[static_cast<std::size_t>(k) * n], param, value, r, out);
        }
    }

    out.to_report("\nEigenvectors:\n");
    std::vector<int> idx(n);
    for (int k = 0; k < n; k++) {
        const double *zk = &z[static_cast<std::size_t>(k) * n];
        std::string line = strf(" Eval = %g ", w[k]);
        for (int i = 0; i < n; i++)
            idx[i] = i;
        std::stable_sort(idx.begin(), idx.end(),
                         [zk](int a, int b) { return std::fabs(zk[a]) > std::fabs(zk[b]); });
        for (int i : idx)
            if (std::fabs(zk[i]) > in.eval_small)
                line += strf("%s:%g ", param[i].name.c_str(), zk[i]);
        out.to_report(line + "\n");
    }
    return result;
}
