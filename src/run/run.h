// The run: command line, file names and the fixed order in which a run
// calls the subsystems.
#pragma once

#include <string>
#include <vector>

// Runs the program on a command line; returns the exit status.  Fatal
// errors propagate as FatalError (main reports them).
int kes_main(int argc, char **argv);

// The three file names of a run from the arguments left after the options
// (1 to 3 of them); sets opt.basename.
void derive_file_names(const std::vector<std::string> &args, std::string &infile,
                       std::string &outfile, std::string &gnufile);

// Copies the fit report (the fit's report file, fit_driver.h) into `file`
// as comment lines, as copytfile does, and closes it.  Fatal when the copy
// is incomplete (a full disk).
void dumpfittemp(FILE *file);
