// Hager-Higham estimate of a 1-norm.
#include "circuit/norm_estimate.h"

#include <cmath>

#include "common/messages.h"

namespace {

constexpr int kMaxRounds = 5;

double norm1(const std::vector<cplx> &v)
{
    double s = 0;
    for (const cplx &c : v)
        s += std::abs(c);
    return s;
}

// v_i / |v_i|, and 1 where v_i is 0: the vector of unit entries whose inner
// product with v is ||v||_1.
void unit_signs(std::vector<cplx> &v)
{
    for (cplx &c : v) {
        double a = std::abs(c);
        c = a > 0 ? c / a : cplx(1);
    }
}

int largest(const std::vector<cplx> &v)
{
    int j = 0;
    double best = -1;
    for (size_t i = 0; i < v.size(); i++)
        if (std::abs(v[i]) > best) {
            best = std::abs(v[i]);
            j = static_cast<int>(i);
        }
    return j;
}

}  // namespace

NormEstimate estimate_norm1(int n, NormOperator &op, std::vector<cplx> &x, std::vector<cplx> &y)
{
    KES_CHECK(n >= 1);
    x.assign(n, cplx(1.0 / n));
    op.apply(x.data());
    NormEstimate est;
    est.norm = norm1(x);
    if (!std::isfinite(est.norm)) {
        est.norm = HUGE_VAL;
        est.column = largest(x);
        return est;
    }
    if (n == 1)
        return est;
    // Rounds: the column j where B^H sign(B x) is largest is the column of
    // B most likely to have the largest norm; B e_j gives its norm.
    unit_signs(x);
    op.apply_adjoint(x.data());
    int j = largest(x);
    est.column = j;
    for (int round = 1; round < kMaxRounds; round++) {
        y.assign(n, cplx(0));
        y[j] = 1;
        op.apply(y.data());
        double norm = norm1(y);
        if (!std::isfinite(norm)) {
            est.norm = HUGE_VAL;
            est.column = j;
            return est;
        }
        if (norm <= est.norm)
            break;  // no progress: the estimate stands
        est.norm = norm;
        est.column = j;
        x = y;
        unit_signs(x);
        op.apply_adjoint(x.data());
        int next = largest(x);
        if (std::abs(x[next]) == std::abs(x[j]))
            break;  // the same column again
        j = next;
    }
    // A last product with a vector of alternating signs and growing size
    // guards against the matrices where the rounds above are misled.
    for (int i = 0; i < n; i++)
        x[i] = (i % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(i) / (n - 1));
    op.apply(x.data());
    double alt = 2 * norm1(x) / (3.0 * n);
    if (!std::isfinite(alt))
        alt = HUGE_VAL;
    if (alt > est.norm)
        est.norm = alt;
    return est;
}
