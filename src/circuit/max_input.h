// The maximum-input column of the final sweep: its value (the evaluator
// max_input_value, evaluators.h) and the report of what limits it.
#pragma once

#include <complex>
#include <vector>

// Forgets which limit held at the previous frequency (start of a sweep).
void max_input_init();

// The maximum input at frequency f (Hz) from the transfer-function solution
// x (max_input_value).  With `report`, a change of the limiting quantity or
// op-amp from the previous reporting call writes "from <f> onwards input is
// limited by <limit>." into the side report and is remembered.
double max_input(double f, const std::vector<std::complex<double>> &x, bool report);
