// The command line of a run: the switches set by its options, the seed, the
// init file and the names of the files it reads and writes.  Filled once
// from the command line before anything else; the resets of the other
// records between runs leave it alone.
#pragma once

#include <string>
#include <vector>

struct Options {
    std::vector<std::string> mainargv;  // the command line, program name first

    // Output and progress.
    int exp = 0;         // -e: numbers in exponential form, without SI prefixes
    int perl1 = 0;       // --perl1: started again by the preprocessing script
    int noprogress = 0;  // --noprogress: no count of function evaluations
    int verbose = 0;     // --verbose: the internal listings and dumps of a run as well
    int csv = 0;         // --csv: the result table also as comma-separated values
    int nognuplot = 0;   // --nognuplot: plot files are written, gnuplot is not started

    // Requests answered without a run.
    int help = 0;     // -h, --help: the options, then exit status 0
    int version = 0;  // --version: the version text, then exit status 0

    // The fit.
    int nosimplex = 0, nomarq = 0, dsa = 0, crs = 0, truederivs = 0, fastderivs = 0;
    int nofit = 0, noplot = 0, random = 0, powell = 0, powell2 = 0;

    std::string initfile = "kes.ini";  // -f
    long seed = -1;                    // -s; -1 until set

    // Files of the run, derived from the file arguments.
    std::string infile, outfile, gnufile;
    std::string basename;  // the input file's name without its extension
};

extern Options opt;
