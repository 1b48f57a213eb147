// Helpers shared by the differential tests against ngspice: number and node
// texts, the op-amp library both sides model, files, and running a command
// in a scratch directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace ngspice_support {

// A number written with full double precision.
inline std::string num(double x)
{
    char b[64];
    snprintf(b, sizeof b, "%.17g", x);
    return b;
}

// ngspice's name of a node: ground is "0".
inline std::string spice_node(const std::string &n)
{
    return n == "gnd" ? "0" : n;
}

// The single-pole op-amp that the netlists rebuild from controlled sources.
inline const char *const kLibrary =
    "# single-pole model for the differential tests\n"
    "name = kestest\n"
    "a0 = 100k\n"
    "gbw = 1M\n"
    "un = 3n\n"
    "uc = 3\n"
    "in = 0.4p\n"
    "ic = 100\n"
    "umax = 12\n"
    "imax = 20m\n"
    "sr = 1M\n";

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
}

inline std::string read_text(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a shell command in `dir`; its exit status, or -1 if it did not exit.
inline int run(const std::string &dir, const std::string &command)
{
    std::string c = "cd '" + dir + "' && " + command;
    int st = system(c.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline bool have_ngspice()
{
    return system("ngspice --version >/dev/null 2>&1") == 0;
}

}  // namespace ngspice_support
