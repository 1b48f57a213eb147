// Phase-margin search and sensitivity sweep benchmark.
//
// 1. A voltage follower on an OP27 (a0 1.8M, gbw 8 MHz, a second pole at
//    16 MHz): the loop-gain evaluations of one margin search, against the
//    count its step rules imply for the loop gain T = -A(f).  The walk
//    takes steps in ln f of at most marg_maxstep and of at most
//    marg_dphi / |dphi/dln f| and marg_ddb / |dG/dln f|, so over the walk
//    from marg_f0 to its end (the gain below marg_endgain over a factor
//    marg_endfreq, above gbw) it needs about the integral of
//    max(1/maxstep, |dphi/dln f|/dphi, |dG/dln f|/ddb) d(ln f) points, plus
//    the start, a few rejected steps and the Brent iterations of the
//    crossing.  Also the time of one search without its reports (the
//    fit's penalty search).
// 2. The 50-node RC ladder (49 resistors, 24 capacitors: N = 73 values)
//    swept over 1001 frequencies with and without `sens`: each entry costs
//    two refills, refactors and solves per frequency with the kept pivot
//    order, so the ratio of the two sweeps (timed in the process, nothing
//    written; the plain one as the mean of 2N + 1 sweeps) should be near
//    2N + 1 = 147.
//
// usage: margin_sens_bench [source-dir]   (default: the source tree it was
// built from; the shipped kes.ini and opamp.lib are used).  Environment:
// REPEAT (default 3): every timed run is repeated and the fastest counts.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/frequency_solver.h"
#include "circuit/margin.h"
#include "circuit/sensitivity.h"
#include "circuit/sweep.h"
#include "common/settings.h"
#include "run/run.h"

#include "bench_support.h"

namespace {

using bench::run_kes;
using bench::write;
using bench::seconds_since;
using bench::Clock;

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The points the step rules imply for the follower's loop gain, by the
// integral above on a fine grid in ln f.
double implied_points(double a0, double gbw, double fp)
{
    auto t = [&](double f) { return -a0 / cd(1, f * a0 / gbw) / cd(1, f / fp); };
    auto gain = [&](double f) { return 20 * std::log10(std::abs(t(f))); };
    // The end: a decade (marg_endfreq) above the frequency where the gain
    // falls below marg_endgain for good.
    double fend = gbw;
    while (gain(fend) > in.marg_endgain)
        fend *= 1.001;
    fend *= in.marg_endfreq;
    const double l0 = std::log(in.marg_f0), l1 = std::log(fend), h = 1e-4;
    double n = 0;
    for (double l = l0; l < l1; l += h) {
        const cd a = t(std::exp(l)), b = t(std::exp(l + h));
        const double dphi = std::fabs(std::arg(b / a)) * 180 / kPi / h;
        const double ddb = std::fabs(gain(std::exp(l + h)) - gain(std::exp(l))) / h;
        n += h * std::fmax(1 / in.marg_maxstep, std::fmax(dphi / in.marg_dphi, ddb / in.marg_ddb));
    }
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string src = argc > 1 ? argv[1] : KES_SOURCE_DIR;
    const std::string dir = bench::enter_scratch_folder(src, "margin_sens_bench");
    if (dir.empty())
        return 1;
    const int repeat = getenv("REPEAT") ? atoi(getenv("REPEAT")) : 3;

    // 1. The follower: the run's search, then the same search (without its
    // reports) timed on its own.
    write("follower.kes", "r r1 1k in p\nop op1 OP27 p out out\nr rl 2k out gnd\nuinput in\n"
                          "freq log 1k 1k 1\nuoutput out\nmargin op1\n");
    if (run_kes({"--noprogress", "follower.kes"}) != 0)
        return 1;
    const long evaluations = margin_evaluations();
    double t_search = 1e300;
    for (int r = 0; r < 20 * repeat; r++) {
        const Clock::time_point t0 = Clock::now();
        fit_one_margin(0, 45, 0);
        t_search = std::fmin(t_search, seconds_since(t0));
    }
    const double implied = implied_points(1.8e6, 8e6, 16e6);

    // 2. The ladder with sensitivities: the run, then its sweep timed
    // without and with the sensitivity update (nothing written).
    std::string ladder;
    const int nodes = 50;
    int ncomp = 0;
    for (int i = 1; i < nodes; i++, ncomp++)
        ladder += "r r" + std::to_string(i) + " 1k n" + std::to_string(i - 1) + " n" +
                  std::to_string(i) + "\n";
    for (int i = 2; i < nodes; i += 2, ncomp++)
        ladder += "c c" + std::to_string(i) + " 100n n" + std::to_string(i) + " gnd\n";
    ladder += "uinput n0\nfreq log 1 100k 1000\nuoutput n" + std::to_string(nodes - 1) +
              "\nsens abs\n";
    write("ladder.kes", ladder);
    if (run_kes({"--noprogress", "ladder.kes"}) != 0)
        return 1;
    std::vector<double> freqs;
    for (int i = 0; i <= 1000; i++)
        freqs.push_back(std::pow(10.0, 5.0 * i / 1000));
    FrequencySolver solver(circ.compmode);
    double t_sweep = 1e300, t_sens = 1e300;
    // On a shared machine a short run can fall into a quiet moment that a
    // long one never gets: the plain sweep is timed as the mean of as many
    // sweeps as the sensitivity sweep has solves per frequency, so that
    // both runs last about as long.
    const int sweeps = 2 * ncomp + 1;
    for (int r = 0; r < repeat; r++) {
        Clock::time_point t0 = Clock::now();
        for (int k = 0; k < sweeps; k++) {
            solver.restart();
            for (double f : freqs)
                compute_one_tf(solver, f, 0, true);
        }
        t_sweep = std::fmin(t_sweep, seconds_since(t0) / sweeps);
        t0 = Clock::now();
        solver.restart();
        for (size_t i = 0; i < freqs.size(); i++) {
            compute_one_tf(solver, freqs[i], 0, true);
            csens_update(freqs[i], static_cast<int>(i), solver.solution());
        }
        t_sens = std::fmin(t_sens, seconds_since(t0));
    }

    std::system(("rm -rf '" + dir + "'").c_str());
    printf("phase margin of an OP27 follower (a0 1.8M, gbw 8 MHz, pole 16 MHz)\n");
    printf("  loop-gain evaluations of one search: %ld\n", evaluations);
    printf("  points the step rules imply:         %.0f (plus the start, rejected steps and "
           "Brent's iterations)\n",
           implied);
    printf("  one search:                          %.1f us\n", 1e6 * t_search);
    printf("sensitivities of the 50-node RC ladder (%d values), 1001 frequencies\n", ncomp);
    printf("  plain sweep:       %.2f ms (mean of %d)\n", 1e3 * t_sweep, sweeps);
    printf("  with sens:         %.2f ms\n", 1e3 * t_sens);
    printf("  ratio:             %.1f    (2N + 1 = %d refactor-and-solves per frequency)\n",
           t_sens / t_sweep, 2 * ncomp + 1);
    return 0;
}
