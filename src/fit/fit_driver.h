// The fit driver: start point, the alternation of simplex and Marquardt
// stages with shrinking size and tolerance, the progress table of every
// stage, the final report and the fit log line.
//
// Settings read from `in`: sim_startlen, sim_starttol, sim_lenfact,
// sim_tolfact, sim_endtol, sim_minexittol, endtol, mar_quickout, printtime,
// logfilename.
#pragma once

#include <cstdio>
#include <string>

#include "fit/fit_objective.h"
#include "fit/fit_output.h"
#include "fit/marquardt.h"

// The run's report file, opened by fit_setup; the fit report is written
// there as well as to the terminal, and the run copies it into the result
// table at the end.
extern FILE *tempfp;

// The texts of the run that end every fit log line: the quoted command line
// and the seed with the date ("%ld %s\n").
struct FitLogInfo {
    std::string info1, info2;
};

// The whole fit of the run: start point from the model's values, optional
// random start (-r, crs_rndpt), report only (-0), else the annealing (-d) or
// random search (-c) over the limits with the start as one member
// (ssqbest reset first), the COBYLA fit (-p, --powell2; fit_setup has
// refused what it cannot run), the local end (fit_local) and the report.
// After a global search the local end is also run from the start values
// alone; when that ends better (fit_local's rule) it is kept, with a
// warning that names both values.  Leaves pfinal and the model at the
// final point.  A digital filter is then rounded when the input asks for
// it (iirround): pfinal.x and the model hold the rounded coefficients, a0
// included, and the dc-gain rule no longer moves a0.  Without rounding the
// fitted coefficients lose the mark of a fraction.
void fit(const FitLogInfo &log);

// The alternation from `point`: per cycle a simplex run of size L and
// tolerance T (unless nosimplex), then Marquardt iterations while they
// improve (unless nomarq), then L /= sim_lenfact, T /= sim_tolfact.  Stops
// when a cycle after the first improved by less than endtol (relative) with
// T at most sim_minexittol, when T falls below sim_endtol, or when the
// objective falls below mar_quickout.  A solver failure only ends the
// current Marquardt stage.  The objective never grows (internal error
// "p0.f <= ybest").
void fit_alternate(FitObjective &obj, FitPoint &point, MarquardtWork &work,
                   const DerivativeChoice &choice, int nosimplex, int nomarq);

// Holds the limits at the end of a fit: every parameter beyond a limit is
// put at it and held there while fit_alternate fits the others (table
// line "Limit" with the number held); repeated while the others leave
// their limits.  A held parameter whose objective falls a derivative step
// (deriv_h) inside the limit is released and the fit repeated (at most n
// releases).  On return every coordinate of `point` lies within the limits
// and `point` is evaluated.
void hold_limits(FitObjective &obj, FitPoint &point, const DerivativeChoice &choice,
                 int nosimplex, int nomarq);

// The local end of every fit mode: fit_alternate, hold_limits, then, when
// a demand does not hold or holds with a slack below 1e-3 (or a parameter
// was put at a limit with both local stages off), the constrained stage
// (hold_demands).  A point
// inside the limits that meets every demand is never given up for one that
// does not: `point` ends as the better of the entry point and the stages'
// result by that rule, then by the objective.  Returns false when no point
// inside the limits meeting every demand was found (`point` is then the
// constrained stage's point of least violation).
bool fit_local(FitObjective &obj, FitPoint &point, MarquardtWork &work,
               const DerivativeChoice &choice, int nosimplex, int nomarq);

// One line of the progress table (for nfunc evaluations so far): with
// header the table heading first.  The terminal line starts with backspaces
// that erase the evaluation counter and ends with the counter's next start;
// the report gets the plain line with the text.  Every in.printtime seconds
// the point is applied to the model and "*" marks the line.  For the stage
// "Final" the line is appended to the fit log file with `log`'s texts.
void status(const FitOutput &out, long nfunc, const FitPoint &point, const char *name,
            const std::string &text, int header, const FitLogInfo &log);
