// The objective seen with some coordinates held: a FitObjective over the
// free coordinates of a full fit point, so that any optimiser can fit the
// others while a parameter stays at its limit.
#pragma once

#include <vector>

#include "fit/fit_objective.h"

class FixedParameters : public FitObjective {
public:
    // The view of `base` at `at`: coordinate i of the full point is held
    // at at.x[i] where held[i], the others are free, in their order.  At
    // least one coordinate must be free.  Allocates its work space here,
    // nothing afterwards.
    FixedParameters(FitObjective &base, const FitPoint &at, const std::vector<bool> &held);

    // The free coordinates of a full point, and the full point of a
    // point of free coordinates (held coordinates from `at`); the other
    // fields are copied.
    FitPoint reduce(const FitPoint &full) const;
    FitPoint expand(const FitPoint &free) const;

    int nparam() const override { return static_cast<int>(free_.size()); }
    void evaluate(FitPoint &point) override;
    void evaluate_constrained(FitPoint &point) override;
    void evaluate_demands(FitPoint &point) override;
    bool demand_active(int k) const override { return base_.demand_active(k); }
    // The base's curvature and gradient at the full point, restricted to
    // the free coordinates.
    void fast_derivatives(const FitPoint &point, double *alpha, double *beta) override;
    long evaluations() const override { return base_.evaluations(); }
    // The base's line for the full point.
    void status(const FitPoint &point, const char *stage, const std::string &text) override;
    bool save_due() const override { return base_.save_due(); }

private:
    FitObjective &base_;
    FitPoint at_;
    std::vector<int> free_;  // full index of each free coordinate
    FitPoint full_;
    std::vector<double> alpha_, beta_;
};
