// Values into the result table, each checked: one that is not finite (an
// infinite dB of an exact zero, a pole of a transfer function at a sweep
// frequency, a delay without a limit) is written as it is, but never
// silently: its row gets a "#!!" note naming the frequency, the column and
// what the value is, and the first of a run a warning on the error stream.
#pragma once

#include <string>

// Forgets the warning of the last run (called by init() for every run).
void table_value_init();

// Stores v in column `col` of row `row` as res_set() does and widens the
// plot ranges as res_range() does (`phase` for phase columns).  A v that is
// not finite also gets the note "at <f> column <c> is <what>[: <reason>]"
// before the row, f the row's frequency (its column 0, written before) and
// c counted from 1 with the frequency as column 1, as gnuplot counts; the
// first such value of a run also the warning "WARNING: <the same text>
// (see the '#!!' notes in the result table)".  `reason`, when not empty,
// tells the user why.
void res_put(int row, int col, double v, bool phase, const std::string &reason = "");
