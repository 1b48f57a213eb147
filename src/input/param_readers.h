// Readers of the fit-parameter instructions: param declares a parameter
// with its limits; sparam, pparam and rparam attach a dependent value to
// the parameter declared just before.
#pragma once

#include <string>

// param name min max [lin]: a parameter of the model value `name` (grammar
// of param_names.h) varied between min and max, logarithmically unless lin
// is given.  A logarithmic parameter needs 0 <= min <= max; limits below
// in.parmin are raised with a warning.  The model value is clamped into
// the limits with a warning.  Sets the penalty steepness alpha and the
// coordinate limits tmin, tmax; appends to ke.param and sets lastparam.
// Fatal: missing or unreadable words, inverted limits, more than MAXPARAM
// parameters, a name that resolves to nothing, a value already fitted, a
// mutual inductance with max > 1.  Sets endcomp.
void read_param(const std::string &line);

// sparam name: the value `name` follows the parameter identically.
void read_sparam(const std::string &line);

// pparam name [factor]: the value `name` is factor times the parameter;
// without a factor, the present ratio (reported as a warning).
void read_pparam(const std::string &line);

// rparam name [factor]: the value `name` is factor divided by the
// parameter; without a factor, the present product (reported).
//
// The three dependent-parameter readers need a param line just before
// (only other dependent lines may stand between); they set the dependent
// value from the parameter's present value, warning when it changes
// noticeably.  Fatal: no parameter before, more than MAXDEP dependents, a
// name that resolves to nothing or is already fitted, a dependent value
// that is not finite.  Set endcomp.
void read_rparam(const std::string &line);
