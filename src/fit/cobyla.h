// The constrained fit: Powell's COBYLA (constrained optimisation by linear
// approximations, "A direct search optimization method that models the
// objective and constraint functions by linear interpolation", 1994), as
// NLopt's NLOPT_LN_COBYLA.  Unlike the other optimisers, which see the
// parameter limits only through the limit penalty, it takes the limits as
// explicit inequality constraints, and the mininput and minmargin
// requirements as more.  Its second form minimises the rms noise of the minnoise band
// relative to the required value while the plain chi^2 of the data fit
// must stay at or below in.cobyla2_ssqlim.
//
// Settings read from `in`: cobyla_rho0 (start radius of the trust region,
// in fit coordinates), cobyla_rho1 (end radius), cobyla_maxfun (largest
// number of evaluations), cobyla2_ssqlim.
#pragma once

#include "fit/fit_objective.h"

// Runs COBYLA from `point` (evaluated, f that of its coordinates) on the
// constrained form of the objective (FitObjective::evaluate_constrained):
// the 2n constraints x_i - tmin_i >= 0 and tmax_i - x_i >= 0, with
// ke.mininput the constraint -shortfall >= 0, with a minmargin demand the
// constraint slack[DEMAND_MARGIN] >= 0, and in the second form
// (second_form != 0) in.cobyla2_ssqlim - chi2 >= 0 last; the objective is
// f (first form) or rmsnoise / ke.minnoiseval (second form).  Writes a
// "Pow" table line at each new best point that meets every constraint when
// its value is below 0.9 times that of the last "Pow" line (or below it at
// all when the periodic save is due).  The result is
// NLopt's, or the best point evaluated that met every constraint when
// NLopt's does not meet them all or has a larger objective.  At the end a
// "Pout" line "NFVALS = %d F = %g MAXCV = %g" (the evaluations COBYLA made,
// its objective and the largest constraint violation at the result) for
// the result evaluated by the ordinary objective.  When that is worse than the entry point, the warning "cobyla
// result ignored" is given and `point` is the entry point again; otherwise
// it is the result.  The model holds the values of the last evaluation.
// The second form without ke.minnoise, and bad settings, are fatal
// (cobyla_check_settings) before any evaluation.
void powell(FitObjective &obj, FitPoint &point, int second_form);

// The final constrained stage of a fit: COBYLA on the objective's
// evaluate_demands form (the squared residuals) over the box of the
// limits (bounds, so that every point evaluated lies inside them), with
// each active demand k as the constraint point.slack[k] >= 0, from `point`
// put into the box; first radius cobyla_rho0, last cobyla_rho1 / 1000,
// at most cobyla_maxfun evaluations (reaching them is reported).  Returns
// true when a point meeting every demand (to kDemandTol) was evaluated:
// `point` is the best such point; otherwise the point of least violation.
// Either way `point` is evaluated by the ordinary objective at the end.
// Table lines "Cons" at new best points that meet every demand, "Cout" at
// the end.
bool hold_demands(FitObjective &obj, FitPoint &point);

// Ends the run when the COBYLA fit cannot run: the second form without the
// minnoise objective ("option 'p2' can only be used with 'minnoise' or
// 'mininputnoise'"), or radii that are not 0 < cobyla_rho1 <= cobyla_rho0
// (finite), or cobyla_maxfun below 1.
void cobyla_check_settings(int second_form);
