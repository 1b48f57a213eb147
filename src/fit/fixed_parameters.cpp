// The objective with some coordinates held.
#include "fit/fixed_parameters.h"

#include <algorithm>

#include "common/messages.h"
#include "fit/packed_symmetric.h"

// Keeps a reference to base, which must outlive this object, but a copy of the point. held needs
// an entry for each of base's parameters.
FixedParameters::FixedParameters(FitObjective &base, const FitPoint &at,
                                 const std::vector<bool> &held)
    : base_(base), at_(at)
{
    const int n = base.nparam();
    for (int i = 0; i < n; i++)
        if (!held[i])
            free_.push_back(i);
    KES_CHECK(!free_.empty());
    // Sized for all n parameters, not just the free ones, because base writes its full system
    // here: n = 3 needs 6 elements.
    alpha_.resize(static_cast<size_t>(n) * (n + 1) / 2);
    beta_.resize(n);
}

// With coordinates 0 and 2 free, x = (5, 6, 7) becomes (5, 7), and the unused tail is zeroed.
FitPoint FixedParameters::reduce(const FitPoint &full) const
{
    FitPoint p = full;
    for (size_t k = 0; k < free_.size(); k++)
        p.x[k] = full.x[free_[k]];
    for (size_t k = free_.size(); k < MAXPARAM; k++)
        p.x[k] = 0;
    return p;
}

FitPoint FixedParameters::expand(const FitPoint &free) const
{
    FitPoint p = free;
    // The held values go in first and the free ones overwrite their places: at = (5, 6, 7) with
    // free values (1, 2) for coordinates 0 and 2 gives (1, 6, 2).
    for (int i = 0; i < base_.nparam(); i++)
        p.x[i] = at_.x[i];
    for (size_t k = 0; k < free_.size(); k++)
        p.x[free_[k]] = free.x[k];
    for (int i = base_.nparam(); i < MAXPARAM; i++)
        p.x[i] = 0;
    return p;
}

namespace {

// The evaluated fields of `from` into `to`, whose coordinates stay.
void copy_result(const FitPoint &from, FitPoint &to)
{
    // The assignment below copies the whole point, so the shorter coordinate list is saved and put
    // back around it.
    double x[MAXPARAM];
    std::copy(to.x, to.x + MAXPARAM, x);
    to = from;
    std::copy(x, x + MAXPARAM, to.x);
}

}  // namespace

void FixedParameters::evaluate(FitPoint &point)
{
    full_ = expand(point);
    base_.evaluate(full_);
    copy_result(full_, point);
}

void FixedParameters::evaluate_constrained(FitPoint &point)
{
    full_ = expand(point);
    base_.evaluate_constrained(full_);
    copy_result(full_, point);
}

void FixedParameters::evaluate_demands(FitPoint &point)
{
    full_ = expand(point);
    base_.evaluate_demands(full_);
    copy_result(full_, point);
}

// Picks the rows and columns of the free coordinates out of base's system. With coordinates 0 and
// 2 free, element (0, 1) at packed index 1 comes from (0, 2) at index 3.
void FixedParameters::fast_derivatives(const FitPoint &point, double *alpha, double *beta)
{
    full_ = expand(point);
    base_.fast_derivatives(full_, alpha_.data(), beta_.data());
    const int m = nparam();
    for (int b = 0; b < m; b++) {
        beta[b] = beta_[free_[b]];
        for (int a = 0; a <= b; a++)
            alpha[pi(a, b)] = alpha_[pi(free_[a], free_[b])];
    }
}

void FixedParameters::status(const FitPoint &point, const char *stage, const std::string &text)
{
    base_.status(expand(point), stage, text);
}
