// The sensitivity table: named model values, each changed by a small
// relative step up and down at every frequency of the final sweep, with the
// derivatives of the output accumulated into rms and largest values and
// written, sorted by one measure, to the side report.
//
// The table knows nothing of circuits or transfer functions: the circuit
// and root-mode set-ups (setup_csens, setup_rsens) fill it with the
// addresses of their values, and their sweeps call sens_update with a
// function that evaluates the output for the values as they are.
//
// Settings read from `in`: sens_eps (relative step), eqsmall (near-zero
// threshold of the nominal value).
#pragma once

#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One entry: a model value, or several changed together.
struct SensEntry {
    std::string name;
    std::vector<double *> ptr;  // the values changed (one for a single value)
    double absrms = 0;          // sum of |D/absscale|^2 during the sweep, then the rms |D|
    double absmax = -1;         // largest |D/absscale|^2, then the largest |D|
    double absfmax = 0;         // frequency of that largest value (Hz)
    double relrms = 0, relmax = -1, relfmax = 0;  // the same for R
    // Powers of two the sums are kept in units of during the sweep, 1
    // unless a derivative's square would overflow a double.
    double absscale = 1, relscale = 1;
    double last = 0;            // Re D at the last frequency updated
    // (f, |R|) at every frequency updated, while sens_keep_curves allows
    // it: the curve a sensitivity plot draws.
    std::vector<std::pair<double, double>> curve;
};

// The sorting measures of the table (circ.sensrel).
enum SensMeasure { SENS_ABS = 1, SENS_ABSMAX, SENS_REL, SENS_RELMAX, SENS_REAL };

// Empties the table (start of a run or of a set-up); curves are kept by
// no update until sens_keep_curves says so again.
void sens_clear();

// From now on every update records (f, |R|) in each entry's curve, up to
// `max_points` points per entry (0: none).
void sens_keep_curves(size_t max_points);

// Appends an entry that changes the values at `ptr` together.  An empty
// list, or a null address, is an internal error.
void sens_add(const std::string &name, std::vector<double *> ptr);

// The entries in list order (before sensout) or in sorted order (after).
const std::vector<SensEntry> &sens_entries();

// The update at frequency f for every entry in list order: the values are
// multiplied by 1 + sens_eps and F+ = evaluate(), then the saved values by
// 1 - sens_eps and F- = evaluate(), then restored exactly.
// D = scale (F+ - F-) / (2 sens_eps) is the derivative of the output with
// respect to the logarithm of the value, R = D / f0 the relative one with
// the nominal value f0; where f0 is near zero (neither part above
// eqsmall in magnitude) R = D, and at the first such frequency of the
// sweep the warning "Division by near zero at f=%s, relative sensitivity
// invalid" is given (sensout counts the others).  The sums of |D|^2
// and |R|^2, the largest values with their frequencies and Re D are
// recorded.  A value that is not finite is the fatal error "sensitivity of
// '%s' at %s is not finite"; the values are restored first, also when
// evaluate() throws.
void sens_update(double f, std::complex<double> f0,
                 const std::function<std::complex<double>()> &evaluate, double scale = 1);

// After a sweep of `nfreq` frequencies: warns "Division by near zero also
// at %d further frequencies up to f=%s, relative sensitivities there
// invalid" when the nominal value was near zero at more than one
// frequency, turns the sums into rms values and
// the largest squares into magnitudes, sorts the entries by descending
// `measure` (stable: ties keep list order) and writes the table to the
// side report.  SENS_REAL writes "Sensitivity Analysis at highest
// frequency %s:" (fmax, Hz) with "%s %5g" of name and last per entry; the
// others the table "Name Abs_rms Abs_max at Rel_rms Rel_max at" with the
// sorting column's label in capitals, every column as wide as its widest
// value (at least 4 for names, 7 for numbers, 2 for frequencies).  An
// unknown measure is the internal error "senscomp:sensrel"; an empty table
// the internal error "circ.nsens > 0".
void sensout(int measure, int nfreq, double fmax);

// The text sensout writes, for the entries as they are (already turned
// into rms values and sorted).
std::string sens_table_text(int measure, double fmax);
