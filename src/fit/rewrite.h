// Rewriting the input file with the fitted values, and the intermediate
// result file that a long fit refreshes with its best values so far.
//
// The rewrite copies the input line by line; every line that defines a
// fitted value (an element, an op-amp, a pole or zero, a factor, a delay, a
// filter coefficient) is replaced by an equivalent line with the value the
// model holds now, marked " ### fitted".  The target is a new file, or with
// "rewrite same" (and "samebetter" after an improvement) the input itself:
// the new text is written completely to a new file of a unique name beside
// the input, the text the run read is kept as the saved copy, and only then
// the new text takes the input's name.  Whatever fails, the input is never
// lost: the message names where the original and the new text are.  A sweep
// that the data file set (no freq line) is written as a freq line before
// the fit line, so that the rewritten file does not depend on it.
//
// An input that the preprocessing script expanded is rewritten in the
// original the user wrote (original_input()): its lines with numbers are
// rewritten, lines with variables and loops are kept as they are, and a
// fitted value that only such a line gives is refused before the fit.
// Every file is written under a new name and renamed, so no file or
// symbolic link planted under a final name is written through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit_record.h"

// The saved copy of the input that "rewrite same" replaces: "_saved.kes" in
// the input's folder, unless another input file of that folder (a ".kes"
// file with a "rewrite same" or "rewrite samebetter" line) also rewrites
// itself; then "<stem>_saved.kes" (stem: the input's file name without
// ".kes"), so that no input's saved copy is ever taken for another's.
std::string saved_name(const std::string &inpath);

// Checks the rewrite request before the fit starts, so that an error cannot
// throw away a fit of hours: the target (or, for same and samebetter, the
// input's folder) must be writable; no file the rewrite writes (the target,
// or the saved copy) may be a file the run reads (check_output_file), and
// the target must not be one of the files in `keep` (result table, plot
// file, EAGLE script).  For an expanded input, "rewrite same" must find
// every fitted value in a line of the original without variables, outside
// every loop ("rewrite same: the fitted value '%s' is computed from
// variables or in a loop of '%s'; ...").  Fatal otherwise.  Does nothing
// without a rewrite or a fit.
void rewrite_check(const std::string &inpath, const std::vector<std::string> &keep);

// Writes the rewritten input (circ.rwfile, see above).  `infile` is the
// open input file (rewound; left at its end), `report` the run's report
// holding the banner (copied as "#" lines to the top of a new target; its
// position is restored), `inpath` the input file's name.  Without a fit
// the rewrite is skipped with a message; samebetter without an improvement
// (pfinal.f >= pstart.f) likewise.  An element line without a name is
// fatal.  False, after messages naming the files, when the rewrite asked
// for could not be written whole; the input is unchanged then.
bool rewrite(FILE *infile, FILE *report, const std::string &inpath);

// Writes the intermediate-result file (opt.basename + ".tmp"): the time,
// the objective and every fitted element, op-amp, pole, zero and factor as
// input lines with the values the model holds (the caller applies `point`
// first).  A file that cannot be written warns once per run; the fit goes
// on.
void lastbest(const FitPoint &point);
