// The penalties of the objective: the factor of a parameter outside its
// limits, the combination of the limit factors with the squared residuals,
// and the shape P(u) of the design-objective penalties.
#pragma once

#include "fit/fit_record.h"

// Limit factor F of a parameter whose model value is v: 1 inside [min, max];
// outside, with the excess e = alpha (v - max) or alpha (min - v) (linear)
// or alpha (v/max - 1) or alpha (min/v - 1) (logarithmic),
// F = exp(e) - e - e^2/2, which grows like 1 + e^3/6 from the limit; beyond
// e = 100 it is held at exp(100) - 5100.
double limit_factor(const FitParam &pap, double v);

// fit_punish: the limit factor of parameter pap at its current model value.
double fit_punish(const FitParam &pap);

// The squared residuals chi2 with the product of the limit factors applied:
// chi2 * product above punish_min, else (chi2 + punish_min) * product -
// punish_min, so that a perfect fit outside the limits is still penalised.
// A product of exactly 1 (every parameter inside its limits) leaves chi2 as
// it is.
double limit_penalty(double chi2, double product, double punish_min);

// Penalty shape for a relative shortfall u > 0: exp(2 - 2/u) below 1, and
// 1 + 2 ln(1 + u^2) - 2 ln 2 from 1 on (value 1 and slope 2 at u = 1; it
// vanishes smoothly towards 0 and grows only logarithmically).  0 for u <= 0.
double penalty_shape(double u);

// Adds the penalty p to chi2 the way every design objective does:
// p + chi2 (1 + p).
inline double add_penalty(double chi2, double p)
{
    return p + chi2 * (1 + p);
}

// fit_margin: the phase-margin penalty (degrees) of the minmargin objective,
// the sum of fit_one_margin (circuit/margin.h) over the op-amps of
// ke.minmarginop in list order with ke.minmargin and ke.mult; 0 for an
// empty list.  Fatal errors of the margin search pass through.  With
// `slack` and `smallest`: the demand's slack, the least over the op-amps of
// (margin - ke.minmargin) / max(|ke.minmargin|, 1 degree) where an op-amp's
// loop has no penalty and -penalty / max(|ke.minmargin|, 1) where it has
// one (so it is continuous through the required margin), and the least
// phase margin in degrees.
double fit_margin(double *slack = nullptr, double *smallest = nullptr);
