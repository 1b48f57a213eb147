// Controlled random search with quadratic interpolation (after Price, and
// Ali and Toern's quadratic variant): a population of random points inside
// the parameter limits; each trial is, coordinate by coordinate, the vertex
// of the parabola through three members, and replaces the worst member when
// it is not worse; every new best member is followed by a few normally
// distributed trials around it.  Also the random points of the random start
// and of the annealing search.
//
// The box of the searches: coordinate i between ke.param[i].tmin and
// ke.param[i].tmax (fit coordinates).  Settings read from `in`: crs_len,
// crs_mintry, crs_eps, crs_maxo2, crs_maxreject, crs_evalfactor, crs_mfact,
// crs_mmax, crs_delta, crs_reprint.  Every random number comes from the run's
// generator, so a seed reproduces a search exactly.
#pragma once

#include "fit/fit_objective.h"

// The largest population a global search makes (members of crs_len (n + 1)
// or dsa_len (n + 1)); more is taken for a mistyped setting.
constexpr long kMaxPopulation = 100000;

// A random point of the box: x_i = tmin_i + (tmax_i - tmin_i) frand() for
// i = 0 .. n-1 in order, then evaluated.  Returns point.f.
double crs_rndpt(FitObjective &obj, FitPoint &point);

// The random search: a population of crs_len (n + 1) random points, then
// trials until the spread f_worst - f_best of the population falls below
// crs_eps (tested after a rejected trial, once the run has made n
// crs_mintry evaluations), until more than crs_maxo2 trials in a row were
// accepted (a warning names the limit), or until
// crs_maxreject trials in a row were rejected (a warning says so).  On
// return `point` is the best member.  Table lines: "Cinit", "CRS" at
// improvements (below crs_reprint times the last line's value, or any
// improvement when the periodic save is due) and "C_out".  Settings out of
// range are fatal (crs_check_settings).  The population is allocated once;
// the trials allocate nothing.
// With `start` (an evaluated point) that point is the first member instead
// of a random one.  The spread also counts as agreed when it is within 4
// rounding units of the worst value; after crs_evalfactor crs_mintry n
// evaluations (1000 crs_mintry n by default) the search stops with a
// warning.  Reaching crs_maxo2 is reported as the
// limit it is ("CRS stopped after %d accepted trials in a row").
void crs(FitObjective &obj, FitPoint &point, const FitPoint *start = nullptr);

// Ends the run with a message naming the setting when one of the random
// search's settings cannot work: crs_len < 2 (too few members for three
// distinct interpolation points) or a population beyond 100000 members,
// crs_mmax < 0, crs_maxreject < 1, crs_evalfactor < 1, crs_mfact, crs_delta or crs_eps negative
// or not finite.
void crs_check_settings();

// The rule both global searches write their improvement lines by: at the
// end, when the best value fell below `reprint` times the value of the last
// line, or when it fell below that value at all and the periodic save is
// due.
bool search_line_due(bool stopping, double fbest, double lastprintsq, double reprint,
                     bool save_due);
