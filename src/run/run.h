// The run: command line, file names, banners and the fixed order in which a
// run calls the subsystems.
#pragma once

#include <cstdio>
#include <string>
#include <sys/time.h>
#include <vector>

constexpr const char *kVersion = "1.98";
constexpr const char *kContact = "<kes-maintainers@example.org>";

// State of the run that several subsystems read.
struct RunState {
    std::vector<std::string> mainargv;  // the command line, program name first
    long seed = -1;                     // -1 until set
    std::string info1;                  // "%ld %s": seed and local time
    std::string info2;                  // the quoted command line
    std::string sbanner, sbanner2, sbanner3;
    std::string infile, outfile, gnufile;
};

extern RunState run;

// Runs the program on a command line; returns the exit status.  Fatal
// errors propagate as FatalError (main reports them).
int kes_main(int argc, char **argv);

// The three file names of a run from the arguments left after the options
// (1 to 3 of them); sets circ.basename.
void derive_file_names(const std::vector<std::string> &args, std::string &infile,
                       std::string &outfile, std::string &gnufile);

// Rebuilds the banner texts and info1 from the current time, login and host.
void banner(const std::string &infile, const std::string &outfile, const std::string &gnufile);

// A new anonymous temporary file opened for update, or nullptr.
FILE *tempfile();

// Copies `src` from its start to `dst`, turning every line into a "#"
// comment unless `dst` is the standard output; leaves `src` at its end.
void copytfile(FILE *src, FILE *dst);

// Copies the fit report (the fit's report file, fit_driver.h) into `file`
// as comment lines, as copytfile does, and closes it.
void dumpfittemp(FILE *file);

// Seconds from t0 to t1.
double timeval_subtract(const timeval &t0, const timeval &t1);

// The command line that runs an external program on a file: the first "%s"
// of `templ` becomes `file`, quoted for the shell so that no file name can
// change what the command does; "%%" becomes "%"; other "%" are kept.
std::string command_with_file(const std::string &templ, const std::string &file);

// True when two paths name the same existing file.
bool same_file(const std::string &a, const std::string &b);

// Quotes a text as one word for the POSIX shell.
std::string shell_quote(const std::string &text);
