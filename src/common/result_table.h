// The result table of a run: one row of values per sweep frequency (the
// frequency first), filled by the final sweep of circuit or root mode and
// written to the ".out" file by outfile(); and the value ranges of
// everything written, which the gnuplot writer reads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The table, row by row: (fsteps + 1) rows of ncols doubles, as given to
// makespace().  Empty until then.
extern std::vector<double> restab;

// Ranges of the values written so far, for the plot axes: phase columns
// (deg, deg+, deg-) widen degmin/degmax, every other column y1min/y1max.
// They start at 9e99 and -9e99, so min > max means "nothing written".
extern double degmin, degmax, y1min, y1max;

// 1 once a plot writer has rounded degmin/degmax to whole tic steps; later
// plot writers of the run then take the range as it is.
extern int degrounded;

// Empties the table and resets the ranges and degrounded; called by init() for every run.
void result_table_init();

// Allocates the table for (fsteps + 1) rows of ncols values, all 0.  A
// second call in one run is the fatal error "makespace1", a row count or
// row length below 1 "makespace2", and a table that cannot be allocated
// "makespace2: cannot allocate ..." with its size (allocate()).
void makespace(int fsteps, int ncols);

// Number of rows of the table (0 before makespace()).
int res_rows();

// Number of values in one row (0 before makespace()).
int res_cols();

// Stores `x` in column `col` of row `row` (both 0-based; column 0 holds the
// frequency).  A place outside the table is an internal error, never a
// write outside it.
void res_set(int row, int col, double x);

// Widens the value ranges by `x`: degmin/degmax when `phase`, else
// y1min/y1max.  Values that are not numbers leave the ranges alone.
void res_range(double x, bool phase);

// Adds the line "#!! " + text before row `row` (0-based) of the table, a
// note about that row's values, unless the row has that note already.  A
// row outside the table is an internal error.
void res_note(int row, const std::string &text);

// The names of the columns, frequency first: written as the comment line
// "# name name ..." before the first row, and as the header row of the CSV
// copy.  Without names (before the first call in a run) no header is
// written.
void res_column_names(const std::vector<std::string> &names);

// Asks outfile() to write a copy of the table to `path` as comma-separated
// values: the header row of the column names, then one row per frequency
// with the same digits as the table, without notes and warnings.  The copy
// appears only when it is complete (OutputFile); "" asks for none.
void res_csv_file(const std::string &path);

// Writes the whole table to `ofp`: the header line of the column names,
// then every value as "%16.10g " and a newline
// after every row.  A value whose "%16.10g" text is not exactly 16
// characters long is reported by a line "#!! %30.20g |%s|" (the value with
// 20 digits and the text), written before its row so that rows stay whole;
// the notes of res_note() follow it.
// No table is the fatal error "restab != NULL"; names that do not match the
// row length are the internal error of that check; a failed write to `ofp`
// or to the CSV copy ends the run with "cannot write the result table
// '%s'" (resp. "cannot write '%s'" of the copy).
void outfile(FILE *ofp);
