// The eigen-analysis of the curvature matrix at the end of a fit: which
// directions in parameter space the data do not determine, turned into
// suggestions for the input (disable a parameter without influence, tie two
// parameters that only act as a product or a ratio).
//
// Settings read from `in`: eval_neg, eval_small, eval_verysmall,
// eval_veryverysmall (thresholds of the normalised eigenvalues), evec_small
// and evec_nearone (thresholds of the normalised eigenvector components).
#pragma once

#include "fit/fit_output.h"
#include "fit/fit_record.h"

// Analyses the curvature alpha (packed upper triangle of order n, not
// changed) of the parameters param[0 .. n-1] whose values are value[0 ..
// n-1].  Eigenvalues are normalised by the largest, eigenvectors by their
// largest component.  A small eigenvalue that involves several parameters
// without a clear product or ratio names the pairs among them whose
// correlation (from alpha^-1) exceeds corr_strong, the strongest first, or,
// without such a pair, the involved parameters by the size of their part.  Writes the warnings (negative eigenvalues, solver
// failure), the suggestions to both outputs and the list of eigenvectors to
// the report.  Returns 1 when the matrix must be treated as singular (an
// eigenvalue below eval_veryverysmall, or the eigen-solver failed), else 0.
int eigenanalysis(int n, const double *alpha, const FitParam *param, const double *value,
                  const FitOutput &out);
