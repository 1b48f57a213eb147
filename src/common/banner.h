// The banner texts of a run: the program, its version, the files of the
// run, who ran it where and when; written at the top of the report, of the
// result table and of generated source code.
#pragma once

#include <string>

struct RunState {
    std::string info1;  // "%ld %s": seed and local time
    std::string info2;  // the quoted command line
    std::string sbanner, sbanner2, sbanner3;  // plain, "#" comment, C comment
};

extern RunState run;

// Rebuilds the banner texts and info1 from the current time, login and host
// and the seed opt.seed.
void banner(const std::string &infile, const std::string &outfile, const std::string &gnufile);

// The login name of the user running the program ("unknown" when none can
// be found).
std::string login_name();
