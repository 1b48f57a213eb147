// The Levenberg-Marquardt method with the damping chosen afresh in every
// iteration: Brent's minimisation of the objective over ln(lambda) along the
// family of damped steps (alpha + lambda diag(alpha)) delta = beta.  With
// true derivatives that find negative curvature it becomes a line search
// along the gradient.
//
// Settings read from `in`: deriv_h (derivative step), mar_lammin and
// mar_lammax (range of lambda), mar_lameps (tolerance in ln lambda),
// mar_reptol and mar_quickout (when repeating stops).
#pragma once

#include <vector>

#include "fit/fit_objective.h"
#include "fit/packed_symmetric.h"

// Which derivatives an iteration uses; fastderivs wins over truederivs.
// Without either, true derivatives are used only where the fast ones cannot
// see the objective: when a penalty is active (point.f > point.chi2).
struct DerivativeChoice {
    int truederivs = 0;  // always true derivatives
    int fastderivs = 0;  // always fast derivatives
};

// The Marquardt system of the last iteration (curvature alpha, gradient
// beta, step delta) and which derivatives built it; also used by the fit
// report for the covariance and the eigen-analysis.  Sized once per fit.
struct MarquardtWork {
    explicit MarquardtWork(int n);
    int n;
    std::vector<double> alpha;   // packed upper triangle, n(n+1)/2
    std::vector<double> damped;  // alpha with the damped diagonal
    std::vector<double> beta;    // n
    std::vector<double> delta;   // n
    std::vector<double> scale;   // n: 1/sqrt of alpha's diagonal, the solve's scaling
    std::vector<double> rhs;     // n: beta in that scaling
    int derivtype = 0;           // 1 fast derivatives, 2 true derivatives
    PackedSolveWork solve;
};

// The status of an iteration whose derivatives are not finite (an
// objective that overflows near the point): nothing is solved.
constexpr int kMarquardtNotFinite = -1000;

// True when every element of v is a finite number.
bool all_finite(const std::vector<double> &v);

// Uses true derivatives at `point` under `choice`.
bool use_true_derivatives(const FitPoint &point, const DerivativeChoice &choice);

// One iteration from `point`: derivatives, then the search over lambda.
// Each damped system is solved scaled by the square roots of alpha's
// diagonal (the same step, with the conditioning of the correlations).  When
// a trial improves on point.f, `point` becomes the best trial and a status
// line "Marqf" (fast derivatives), "Marqt" (true) or "Line" (line search)
// with "lam=%.3g, nf=%ld" (lambda, evaluations of this iteration) is
// written.  Returns 0, or LAPACK's non-zero INFO when a damped system could
// not be solved, or kMarquardtNotFinite when the derivatives are not
// finite (`point` is then unchanged).
int marquardt(FitObjective &obj, FitPoint &point, MarquardtWork &work,
              const DerivativeChoice &choice);

// Repeats marquardt while the relative improvement of an iteration is at
// least in.mar_reptol and the objective stays at or above in.mar_quickout.
// A solver error ends the repetition with the warning "Marquardt : Matrix
// singular (info=%d). Exiting." and is returned (the point keeps the best
// value reached); otherwise returns 0.
int manymarquardt(FitObjective &obj, FitPoint &point, MarquardtWork &work,
                  const DerivativeChoice &choice);
