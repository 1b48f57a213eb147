// The side report of the final sweep: lines the analyses write while the
// sweep runs (where the limiting quantity of the maximum input or the
// dominant noise source changes, the sensitivity report).  It collects them
// in an anonymous temporary file; at the end of the sweep they are appended
// to the result table as comment lines and echoed on the standard output.
#pragma once

#include <cstdio>
#include <string>

// Opens the side report and writes its first, empty line.  Failure is the
// fatal error "tmpfile".  An open side report is closed first.
void side_report_open();

// True while the side report is open.
bool side_report_active();

// Appends `text` as it is.  Does nothing when no side report is open (an
// evaluation outside the final sweep, such as a fit's).
void side_report_put(const std::string &text);

// Copies the side report into `ofp` as comment lines and unchanged to the
// standard output, then closes it.  Does nothing when none is open.  Fatal
// "cannot write the side report into the result table (a full disk?)" when
// the side report or the table could not be written whole.
void side_report_finish(FILE *ofp);

// Closes the side report without copying it (start of a run).
void side_report_init();
