// Phase margins of op-amp loops: the unity-gain crossings of the loop gain
// of one op-amp, found by an adaptive walk upward in log-frequency that
// unwraps the phase, with each crossing refined by Brent's method.
//
// The loop gain T(f) of op-amp k is A_k(f) (V(+) - V(-)) with the op-amp's
// output held at 1 V (loop_gain in evaluators.h, matrix kind
// SPA_LOOP_GAIN).  A negative-feedback loop starts near the negative real
// axis (180 degrees) at low frequency; the tracked phase left at a 0 dB
// crossing is the phase margin there.
//
// The searches keep one FrequencySolver per op-amp with a reorder window
// in both directions (the start search walks downward), for the whole run:
// the final run's searches and the fit's penalty searches share them.
// Nothing here writes a file: margin() returns the crossings and the points
// of the walk, the margin data and plot writers (report/margin_plot.h)
// write them.
//
// Settings read from `in`: the marg_* keys, spa_reorder (through the
// solver), eqsmall and findroot_itmax (crossing refinement).
#pragma once

#include <complex>
#include <vector>

// At most this many crossings of one loop are stored (MARG_MAXCROSS + 1);
// further crossings are reported but not stored.
constexpr int MARG_MAXCROSS = 15;

// A point of a loop's walk or one of its crossings: frequency (Hz), gain
// (dB) and tracked phase (degrees).
struct MarginPoint {
    double f;
    double gain;
    double phase;
};

// What margin() found for one op-amp.
struct MarginResult {
    int iop = -1;
    std::vector<MarginPoint> cross;   // stored crossings, in rising frequency
    std::vector<MarginPoint> points;  // the walk, in rising frequency (only when kept)
};

// Forgets the solvers of the searches and the evaluation count (start of a
// run).
void margin_init();

// Searches the loop of op-amp iop from in.marg_f0 and reports every
// unity-gain crossing as a warning "op-amp %s phase margin %+3.2f degrees
// at %s" with the verdicts "Phase margin <0 CIRCUIT UNSTABLE *****",
// "Phase margin <15 deg CIRCUIT NOT VERY STABLE **" and, from the second
// crossing on, "Multiple unity gain frequencies CIRCUIT PROBABLY UNSTABLE
// ****".  The other warnings: "failure to locate low frequency limit for
// %s" (the search goes on from the lowest frequency tried), "in.marg_minstep",
// the phase and gain discontinuities, "ncross[iop] > MARG_MAXCROSS", and
// "phase < -3600" and "margin: gain has not dropped", which end the search.
// With `keep_points` the walk's points (start, every accepted point, every
// crossing) are returned too.  Fatal: a loop gain below in.marg_gainzero in
// magnitude ("margin: phasediff: gain zero"), a crossing that Brent's method
// cannot bracket or settle ("rootfind: wrong entry", "rootfind: too many
// steps"), settings with which the walk could not end, and the errors of
// the solve.
MarginResult margin(int iop, bool keep_points);

// The penalty (degrees) of op-amp iop's loop for a required margin of
// `minmargin` degrees: the same search without warnings or stored points;
// the sum of minmargin - phase over crossings whose phase is below
// minmargin, plus 90 per crossing after the first unless `mult`.  A loop
// whose start cannot be found or whose gain has not dropped by
// in.marg_fmax costs 180, one whose phase falls below -3600 degrees 360.
// Allocates nothing once the op-amp's solver exists.  Fatal errors as for
// margin().  With `smallest` the least phase margin over the crossings
// (degrees; 9e99 without a crossing) is stored there.
double fit_one_margin(int iop, double minmargin, int mult, double *smallest = nullptr);

// The loop gain T(f) of op-amp iop from the search's own solver
// (margin_one_opstab).
std::complex<double> margin_one_opstab(double f, int iop);

// The phase in degrees (-180 .. 180) of (c + i d) / (a + i b), divided by
// Smith's method.  Either value below in.marg_gainzero in magnitude is the
// fatal error "margin: phasediff: gain zero".
double phasediff(double a, double b, double c, double d);

// Loop-gain evaluations made by the searches since margin_init().
long margin_evaluations();
