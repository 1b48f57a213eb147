// The report at the end of a fit: curvature, eigen-analysis, correlations,
// the parameter estimates with their errors, the final objective split into
// its penalties, and the EAGLE script of component values.
#pragma once

#include "fit/fit_objective.h"
#include "fit/fit_output.h"
#include "fit/marquardt.h"

// The value of parameter i at coordinate x as the report shows it: the
// coordinate itself (linear) or its exponential (logarithmic, not clamped),
// with the sign of the overall factor for the parameter named "factor".
double report_value(int i, double x);

// The error analysis and report of `point` (printcovar): curvature by true
// or fast derivatives (as the Marquardt iteration would choose them,
// into work), the eigen-analysis, the covariance from the inverted
// curvature scaled by the objective per degree of freedom (f / (nd - np),
// or f / (2 nd - np) for complex data, which give two residuals per point),
// the correlation matrix, strong correlations, and each parameter with its
// error: a linear parameter +- its standard deviation sigma in its own
// units, a logarithmic one +- the relative error exp(sigma) - 1 (as "*/"
// factor from 50 % on).  A parameter at one of its limits is shown as
// "(held at the limit: no error)" at the limit's value, and the others'
// errors come from the curvature with it fixed.  A singular curvature
// gives the values without errors.  Applies the point to the model, then writes the final objective
// with its penalty stages and, when requested, the EAGLE script.
void printcovar(FitObjective &obj, const FitPoint &point, MarquardtWork &work,
                const DerivativeChoice &choice, const FitOutput &out);

// Writes "VALUE name value" for every parameter and dependent of `point`,
// an empty line, then every resistor, inductor and capacitor of the
// circuit, into ke.efn (failure to create it is fatal "cannot open '%s'").
// In root mode nothing is written but the warning "EAGLE script file in
// root mode ignored".
void write_eagle_script(const FitPoint &point);
