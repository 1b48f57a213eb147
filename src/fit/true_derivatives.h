// Curvature and gradient of the objective by central differences of the
// objective itself ("true derivatives"), which, unlike the fast
// Gauss-Newton derivatives, see every penalty.
#pragma once

#include "fit/fit_objective.h"

// Fills alpha (packed upper triangle, n(n+1)/2 elements, n = obj.nparam())
// with half the second derivatives and beta (n elements) with minus half the
// first derivatives of the objective at point.x, by central differences with
// the step h in fit coordinates (for a logarithmic parameter a relative
// change of its value).  The point itself is not changed.  With check != 0,
// when some diagonal second derivative is negative, returns 1 after the
// diagonal of alpha and beta are filled and leaves the off-diagonal elements
// as they were; otherwise returns 0.  Costs 1 + 2n + 2n(n-1) evaluations
// (1 + 2n when it returns 1).
int truederivsl(FitObjective &obj, const FitPoint &point, int check, double h, double *alpha,
                double *beta);
