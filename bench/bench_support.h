// Small helpers the benchmark programs share: timers, writing a file, and
// running kes in-process with its terminal output thrown away.
#ifndef KES_BENCH_SUPPORT_H
#define KES_BENCH_SUPPORT_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "run/run.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds since `t0`.
inline double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Processor time of this process so far (user and system), in seconds.
inline double cpu_seconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Writes `text` to the file `path`, replacing it.
inline void write(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// Makes a new scratch folder "/tmp/kes_<name>_XXXXXX", enters it, points
// ZEMLO_DIR at `src`/data and writes there a kes.ini of `src` whose plot
// command does nothing.  Returns the folder's path (the caller removes it),
// or "" when it cannot be made or entered.
inline std::string enter_scratch_folder(const std::string &src, const std::string &name)
{
    std::string tmpl = "/tmp/kes_" + name + "_XXXXXX";
    if (!mkdtemp(&tmpl[0]) || chdir(tmpl.c_str()) != 0)
        return "";
    setenv("ZEMLO_DIR", (src + "/data").c_str(), 1);
    std::system(("sed 's/^gnucommand.*/gnucommand true %s/' '" + src +
                 "/data/kes.ini' > kes.ini").c_str());
    return tmpl;
}

// kes on the given arguments (without the program name), its standard
// output thrown away, and its error stream too when `quiet_stderr`.
// Returns kes's exit status; an exception that escapes kes is printed to
// the (possibly silenced) error stream and counts as status 1.
inline int run_kes(std::vector<std::string> args, bool quiet_stderr = true)
{
    args.insert(args.begin(), "kes");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    fflush(stdout);
    fflush(stderr);
    const int saved = dup(1), saved_err = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (quiet_stderr)
        dup2(null, 2);
    close(null);
    int status = 1;
    try {
        status = kes_main(static_cast<int>(argv.size()), argv.data());
    } catch (const std::exception &e) {
        fprintf(stderr, "kes: %s\n", e.what());
    }
    fflush(stdout);
    fflush(stderr);
    dup2(saved, 1);
    dup2(saved_err, 2);
    close(saved);
    close(saved_err);
    return status;
}

}  // namespace bench

#endif
