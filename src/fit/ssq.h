// The objective of the run's fit (ssq): the weighted squared residuals of
// the fitted function against the measured data at every data frequency
// (in root mode with the noise generator in alias mode, the spectrum of the
// sampled noise, alias_sum_root),
// with the limit penalty and the design objectives; its fast derivatives;
// and the running count of evaluations with its progress line.
//
// Settings read from `in`: punish_min (limit penalty), deriv_h (derivative
// step), pstep (progress line), spa_reorder (pivot reordering window).
#pragma once

#include <complex>
#include <vector>

#include "fit/fit_record.h"

// Objective evaluations of this run (derivatives count 2 nparam each).
extern long nfunc;
// Smallest objective value seen since the last reset (9e99).
extern double ssqbest;

// Evaluates the objective at point.x and fills every other field of the
// point.  In IIR mode with the iirstab constraint the stability penalty p
// of the filter's poles (fit_iirstab) makes the objective p + f (1 + p).  mode 0: the normal objective; mode 1: the constrained optimiser's
// form (no limit penalty and no phase margin penalty; chi2mi holds the
// summed mininput shortfall instead of a penalty); mode 2: the model already holds the values, no
// coordinates are applied and no progress is printed; mode 3: the form of
// the final constrained stage, the squared residuals alone (with the
// digital filter's stability penalty), no limit or demand penalty.  In
// every mode point.slack and point.reached say how far each design demand
// is met.  An objective that overflows is counted like a point that cannot
// be evaluated (f = 9e99, every demand failing), with one warning per run;
// at the start point it is fatal.  A point where the
// model cannot be evaluated (singular matrix, value not finite) gets
// f = 9e99 with one warning per run naming the values; at the run's first
// evaluation (the start point) this is fatal instead.
void ssq(FitPoint &point, int mode);

// Fast derivatives at point.x: every parameter stepped by +-deriv_h alone,
// the fitted function evaluated at every data frequency (circuit mode:
// refactoring with the kept pivot order), and the Gauss-Newton curvature
// alpha (packed) and gradient beta of the squared residuals.  Bound points
// count where they are violated at the stepped point, as in the objective.
// Counts 2 nparam evaluations.  Leaves the model at point.x.
void derivs2(const FitPoint &point, double *alpha, double *beta);

// The fitted function at every data point (values[i] at ke.d[i].f, the
// overall factor included, as the residuals see it) for point.x, which is
// applied to the model.  False when the model cannot be evaluated at one
// of them.  Not counted as an evaluation.
bool fitted_at_data(const FitPoint &point, std::vector<std::complex<double>> &values);

// Prints the progress line (evaluations, best objective) when progress is
// shown and in.pstep seconds have passed since the last one.
void status1();

// Notes that a progress line or table line was just printed.
void progress_printed();

// Resets the objective's state for a new fit: the evaluation count, the
// best value, the first-evaluation rule and the per-point work arrays.
void ssq_reset();
