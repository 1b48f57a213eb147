// Progress displays on the standard output: rewritten in place on a
// terminal, where backspaces move back over the last figures; plain lines
// now and then when the output goes to a file or a pipe, which would keep
// every backspace.
#pragma once

#include <string>

// True when the standard output is a terminal (looked up once per process).
bool progress_in_place();

// `n` backspaces on a terminal, "" otherwise.
std::string progress_back(int n);

// Seconds between two progress prints: `pstep` (the init key) on a
// terminal, at least kPlainProgressSeconds otherwise.
constexpr double kPlainProgressSeconds = 5;
double progress_interval(double pstep);
