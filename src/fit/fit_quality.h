// Figures of a fit's quality: chi^2 per degree of freedom, the rms residual
// in dB and degrees (and, for complex data, the rms complex relative
// residual), and the Student-t factor of the 95 % confidence intervals.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "fit/fit_record.h"

// t with P(|T| <= t) = 0.95 for Student's t distribution with `dof`
// degrees of freedom (12.706 for 1, 1.960 in the limit); NaN when dof is
// not positive.
double student_t95(double dof);

// The text "Fit quality: chi^2/dof = %g, rms residual %s dB, %s deg\n" for
// the plain chi^2 `chi2` with `dof` degrees of freedom and the fitted
// values `values[i]` at the data points ke.d[i]: the dB residual
// 20 log10(|value| / |data|) over the magnitude and complex points (bounds
// not counted), the phase residual arg(value / data) in degrees over the
// complex points only (the part is left out for data without phase), and
// for data given as real and imaginary parts also ", rms relative
// residual %s" (|value - data| / |data|).  Points with zero data magnitude
// are left out of the relative figures.
std::string fit_quality_line(double chi2, double dof, const std::vector<std::complex<double>> &values);
