// LU factorisation of a complex sparse matrix by SuiteSparse KLU.
#include "circuit/klu_lu.h"

#include <algorithm>
#include <cmath>

#include "circuit/klu_memory.h"
#include "circuit/nested_dissection.h"
#include "common/messages.h"

namespace {

// A refactorisation whose reciprocal pivot growth (KLU's rgrowth: the
// smallest ratio of a column's largest scaled entry in A to its largest
// entry in U) falls below this has amplified rounding errors by more than
// 1e3; the values are factored again with pivots chosen for them.  The
// same limit as kMaxMultiplier of the replay, which refactors in all but
// rare cases.
constexpr double kRefactorMinRgrowth = 1e-3;

// KLU's hook for an ordering of its own: the permutation of one block.
// Returns an estimate of the entries of L, which KLU uses to size its first
// allocation (it grows the space when needed), or 0 on failure.
int order_by_dissection(int n, int Ap[], int Ai[], int Perm[], klu_common *)
{
    std::vector<int> order = nested_dissection(n, Ap, Ai);
    std::copy(order.begin(), order.end(), Perm);
    return std::max(1, 2 * Ap[n] + n);
}

double *as_doubles(cplx *x) { return reinterpret_cast<double *>(x); }
double *as_doubles(const cplx *x) { return const_cast<double *>(reinterpret_cast<const double *>(x)); }

}  // namespace

bool all_finite(const cplx *Ax, int nz)
{
    // x - x is 0 for every finite x and NaN otherwise; summing avoids a
    // branch per entry.
    double acc = 0;
    for (int p = 0; p < nz; p++)
        acc += (Ax[p].real() - Ax[p].real()) + (Ax[p].imag() - Ax[p].imag());
    return acc == 0;
}

double smallest_pivot_ratio(int n, const int *Ap, const int *Ai, const cplx *Ax,
                            const int *pcol, const double *rs, const cplx *pivot, int *column)
{
    double ratio = HUGE_VAL;
    *column = n > 0 ? pcol[0] : -1;
    for (int k = 0; k < n; k++) {
        int col = pcol[k];
        double colmax = 0;
        for (int p = Ap[col]; p < Ap[col + 1]; p++)
            colmax = std::max(colmax, std::abs(Ax[p]) / rs[Ai[p]]);
        double piv = std::abs(pivot[k]);
        // An empty or all-zero column is singular whatever its pivot.
        double r = colmax > 0 ? piv / colmax : 0.0;
        if (r < ratio) {
            ratio = r;
            *column = col;
        }
    }
    return ratio;
}

KluLu::KluLu()
{
    // Before KLU's first allocation: its blocks are kept and used again.
    klu_memory_install();
    klu_defaults(&common_);
    common_.tol = kPivotTolerance;
}

KluLu::~KluLu()
{
    drop_numeric();
    if (symbolic_)
        klu_free_symbolic(&symbolic_, &common_);
}

void KluLu::drop_numeric()
{
    if (numeric_)
        klu_z_free_numeric(&numeric_, &common_);
    numeric_ = nullptr;
}

int KluLu::analyze(int n, const int *Ap, const int *Ai, KluOrdering ordering)
{
    KES_CHECK(n > 0);
    drop_numeric();
    if (symbolic_)
        klu_free_symbolic(&symbolic_, &common_);
    n_ = n;
    Ap_.assign(Ap, Ap + n + 1);
    Ai_.assign(Ai, Ai + Ap[n]);
    row_scale_.assign(n, 1.0);
    if (ordering == KluOrdering::kNestedDissection) {
        common_.ordering = 3;
        common_.user_order = order_by_dissection;
    } else {
        common_.ordering = 0;
        common_.user_order = nullptr;
    }
    symbolic_ = klu_analyze(n_, Ap_.data(), Ai_.data(), &common_);
    return symbolic_ ? kLuOk : kLuFailed;
}

// KLU keeps the scale factors in the order of the pivot rows (Rs[k] for
// row Pnum[k]); the checks and the replay want them by row of A.
void KluLu::update_row_scale()
{
    if (!numeric_->Rs)
        return;  // no scaling: all 1 from analyze()
    for (int k = 0; k < n_; k++)
        row_scale_[numeric_->Pnum[k]] = numeric_->Rs[k];
}

int KluLu::check_pivots(const cplx *Ax)
{
    update_row_scale();
    const cplx *udiag = static_cast<const cplx *>(numeric_->Udiag);
    int column;
    double ratio = smallest_pivot_ratio(n_, Ap_.data(), Ai_.data(), Ax, col_order(),
                                        row_scale(), udiag, &column);
    return ratio > kSuspectPivot ? kLuOk : kLuSingular;
}

int KluLu::factor(const cplx *Ax)
{
    KES_CHECK(symbolic_ != nullptr);
    drop_numeric();
    singular_column_ = -1;
    if (!all_finite(Ax, Ap_[n_]))
        return kLuNotFinite;
    orderings_++;
    numeric_ = klu_z_factor(Ap_.data(), Ai_.data(), as_doubles(Ax), symbolic_, &common_);
    if (!numeric_) {
        if (common_.status != KLU_SINGULAR)
            return kLuFailed;
        const int col = common_.singular_col;
        singular_column_ = col >= 0 && col < n_ ? col : -1;
        return kLuSingular;
    }
    update_row_scale();
    return kLuOk;
}

int KluLu::refactor(const cplx *Ax)
{
    if (!numeric_)
        return factor(Ax);
    singular_column_ = -1;
    if (!all_finite(Ax, Ap_[n_])) {
        drop_numeric();
        return kLuNotFinite;
    }
    // The kept pivot order was chosen for other values.  A zero pivot, a
    // negligible one or a large growth means it no longer suits these
    // values, and a solve with these factors would return garbage; a fresh
    // factorisation chooses an order that suits them (and reports the
    // matrix singular only when no order helps).
    int ok = klu_z_refactor(Ap_.data(), Ai_.data(), as_doubles(Ax), symbolic_, numeric_, &common_);
    if (!ok || common_.status != KLU_OK)
        return factor(Ax);
    if (!klu_z_rgrowth(Ap_.data(), Ai_.data(), as_doubles(Ax), symbolic_, numeric_, &common_) ||
        !(common_.rgrowth >= kRefactorMinRgrowth))
        return factor(Ax);
    if (check_pivots(Ax) != kLuOk)
        return factor(Ax);
    return kLuOk;
}

void KluLu::solve(cplx *x)
{
    KES_CHECK(numeric_ != nullptr);
    klu_z_solve(symbolic_, numeric_, n_, 1, as_doubles(x), &common_);
}

void KluLu::solve_transposed(cplx *x)
{
    KES_CHECK(numeric_ != nullptr);
    klu_z_tsolve(symbolic_, numeric_, n_, 1, as_doubles(x), 0, &common_);
}

const int *KluLu::row_order() const
{
    KES_CHECK(numeric_ != nullptr);
    return numeric_->Pnum;
}

const int *KluLu::col_order() const
{
    KES_CHECK(symbolic_ != nullptr);
    return symbolic_->Q;
}

const double *KluLu::row_scale() const
{
    KES_CHECK(numeric_ != nullptr);
    return row_scale_.data();
}

int KluLu::blocks() const
{
    KES_CHECK(symbolic_ != nullptr);
    return symbolic_->nblocks;
}

const int *KluLu::block_bounds() const
{
    KES_CHECK(symbolic_ != nullptr);
    return symbolic_->R;
}
