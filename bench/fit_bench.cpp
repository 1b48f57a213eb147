// Fit benchmark: a 10-parameter op-amp filter fitted to 400 complex data
// points from a start 30 % off.  Prints the wall time of the whole run, the
// objective evaluations, the time of one evaluation at the final point and
// the time of one sweep over the 400 data frequencies (solve and output
// values, nothing written; blocks of frequencies solved at once, as in the
// program's sweep), and their ratio.
//
// The filter: a high-pass input (c0 against a fixed 10 kOhm) and four
// multiple-feedback low-pass stages on OP27 op-amps with corners near
// 100 Hz, 700 Hz, 5 kHz and 30 kHz; the parameters are c0, the feedback
// resistor and both capacitors of the first stage, and both capacitors of
// the other three.  The data are the program's own sweep at the true
// values (2 Hz to 200 kHz, real and imaginary part).
//
// The data are weighted relatively (`rel`): with absolute weights the last
// stages, whose response lies 200 dB down, would have no influence.
//
// Then the same fit with a minmargin objective of 60 degrees for all four
// op-amps (their margins are near 65 degrees): its wall time and
// evaluations, and the loop-gain evaluations of the margin searches.
//
// usage: fit_bench [source-dir]   (default: the source tree it was built
// from; the shipped kes.ini and opamp.lib are used).  Environment: REPEAT
// (default 3): the fit runs that many times and the fastest counts.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <new>
#include <unistd.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/frequency_solver.h"
#include "circuit/klu_memory.h"
#include "circuit/margin.h"
#include "circuit/sweep.h"
#include "common/random.h"
#include "fit/crs.h"
#include "fit/dsa.h"
#include "fit/fit_objective.h"
#include "fit/fit_record.h"
#include "fit/fitted_function.h"
#include "fit/ssq.h"
#include "run/run.h"

// Every allocation of the process is counted, so that the benchmark can show
// that the trials of the global searches allocate nothing.
static std::atomic<long> g_allocations{0};

void *operator new(std::size_t n)
{
    g_allocations++;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

#include "bench_support.h"

namespace {

using bench::write;
using bench::seconds_since;
using bench::cpu_seconds;
using bench::Clock;

// kes in-process; its warnings stay on the error stream.
int run_kes(std::vector<std::string> args)
{
    return bench::run_kes(std::move(args), false);
}


const char *const kCircuit =
    "c c0 %s in h\n"
    "r r0 10k h gnd\n"
    "r r1 10k h n1\nc c1 %s n1 gnd\nr r2 10k n1 m1\nc c2 %s m1 o1\nr r3 %s n1 o1\n"
    "op op1 OP27 gnd m1 o1\n"
    "r r4 4.7k o1 n2\nc c3 %s n2 gnd\nr r5 6.8k n2 m2\nc c4 %s m2 o2\nr r6 8.2k n2 o2\n"
    "op op2 OP27 gnd m2 o2\n"
    "r r7 3.3k o2 n3\nc c5 %s n3 gnd\nr r8 3.3k n3 m3\nc c6 %s m3 o3\nr r9 3.3k n3 o3\n"
    "op op3 OP27 gnd m3 o3\n"
    "r r10 3.3k o3 n4\nc c7 %s n4 gnd\nr r11 3.3k n4 m4\nc c8 %s m4 out\nr r12 3.3k n4 out\n"
    "op op4 OP27 gnd m4 out\n"
    "uinput in\n";

const char *const kTrue[10] = {"1.59u", "680n", "24.9n", "15k",  "150n",
                               "6.17n", "33n",  "2.82n", "4.7n", "550p"};
// 30 % off, up and down in turn.
const char *const kStart[10] = {"2.067u", "476n",  "32.37n", "10.5k",  "195n",
                                "4.319n", "42.9n", "1.974n", "6.11n", "385p"};

std::string circuit(const char *const *v)
{
    char buf[2048];
    snprintf(buf, sizeof buf, kCircuit, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
             v[9]);
    return buf;
}

// The run's objective for a search called directly: the table lines are
// dropped, and the time and the allocations inside the objective are
// counted apart, so that what the search itself costs per trial shows.
class SearchObjective : public FitObjective {
public:
    int nparam() const override { return ke.nparam; }
    void evaluate(FitPoint &point) override
    {
        const long a0 = g_allocations, k0 = klu_memory_fresh_blocks();
        const Clock::time_point t0 = Clock::now();
        ssq(point, 0);
        inside += seconds_since(t0);
        allocations_inside += g_allocations - a0;
        klu_blocks_inside += klu_memory_fresh_blocks() - k0;
    }
    void fast_derivatives(const FitPoint &, double *, double *) override {}
    long evaluations() const override { return nfunc; }
    void status(const FitPoint &, const char *, const std::string &) override {}

    double inside = 0;
    long allocations_inside = 0;
    long klu_blocks_inside = 0;  // new blocks for KLU's factors
};

struct SearchFigures {
    long evaluations = 0;
    long allocations = 0;         // by the search itself, population included
    long allocations_inside = 0;  // by the objective
    long klu_blocks_inside = 0;   // new blocks KLU took inside the objective
    double wall = 0, inside = 0, best = 0;
};

// One global search on the fit problem of the last run, from the limits,
// with seed 1.
template <class Search>
SearchFigures run_search(Search search)
{
    SearchObjective obj;
    FitPoint point;
    frandseed(1);
    ssqbest = 9e99;
    const long n0 = nfunc, a0 = g_allocations;
    const Clock::time_point t0 = Clock::now();
    search(obj, point);
    SearchFigures r;
    r.wall = seconds_since(t0);
    r.allocations = g_allocations - a0 - obj.allocations_inside;
    r.allocations_inside = obj.allocations_inside;
    r.klu_blocks_inside = obj.klu_blocks_inside;
    r.inside = obj.inside;
    r.evaluations = nfunc - n0;
    r.best = point.f;
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string src = argc > 1 ? argv[1] : KES_SOURCE_DIR;
    const std::string dir = bench::enter_scratch_folder(src, "fit_bench");
    if (dir.empty())
        return 1;

    // The data: the sweep at the true values.
    write("true.kes", circuit(kTrue) + "freq log 2 200k 399\nuoutput out:re:im\n");
    if (run_kes({"--noprogress", "-s", "1", "true.kes"}) != 0)
        return 1;
    std::ifstream table("true.out");
    std::ostringstream data;
    std::string line;
    int rows = 0;
    while (std::getline(table, line))
        if (!line.empty() && line[0] != '#') {
            data << line << "\n";
            rows++;
        }
    write("data.dat", data.str());

    // The fit.
    std::string input = circuit(kStart) + "uoutput out:re:im\n";
    const char *names[10] = {"c0", "c1", "c2", "r3", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (const char *n : names)
        input += std::string("param ") + n + (n[0] == 'r' ? " 1k 100k\n" : " 10p 100u\n");
    input += "fit data.dat reim rel\n";
    write("fit.kes", input);
    // The machine is shared: the fastest of `repeat` runs counts, and the
    // processor time is shown beside the wall time.
    const int repeat = getenv("REPEAT") ? atoi(getenv("REPEAT")) : 3;
    double wall = 1e300, cpu = 1e300;
    long evaluations = 0;
    FitPoint final_point;
    for (int r = 0; r < repeat; r++) {
        const Clock::time_point t0 = Clock::now();
        const double c0 = cpu_seconds();
        if (run_kes({"--noprogress", "-n", "-s", "1", "fit.kes"}) != 0)
            return 1;
        wall = std::fmin(wall, seconds_since(t0));
        cpu = std::fmin(cpu, cpu_seconds() - c0);
        evaluations = nfunc;
        final_point = pfinal;
    }

    // The same fit demanding 60 degrees of phase margin from every op-amp:
    // each evaluation searches the four loops as well.
    std::string margin_input = input;
    margin_input.insert(margin_input.find("fit data.dat"), "minmargin all 60\n");
    write("fit_margin.kes", margin_input);
    double wall_margin = 1e300;
    long evaluations_margin = 0;
    for (int r = 0; r < repeat; r++) {
        const Clock::time_point t0 = Clock::now();
        if (run_kes({"--noprogress", "-n", "-s", "1", "fit_margin.kes"}) != 0)
            return 1;
        wall_margin = std::fmin(wall_margin, seconds_since(t0));
        evaluations_margin = nfunc;
    }
    const double chi2_margin = pfinal.f;
    const long searches = margin_evaluations();
    if (run_kes({"--noprogress", "-n", "-s", "1", "fit.kes"}) != 0)
        return 1;

    // One evaluation at the final point, and one sweep of the same
    // frequencies, each the fastest of many.
    const int reps = 200;
    double t_eval = 1e300, t_sweep = 1e300;
    FrequencySolver sweep(circ.compmode);
    std::vector<double> data_freqs;
    for (int i = 0; i < ke.nd; i++)
        data_freqs.push_back(ke.d[i].f);
    for (int r = 0; r < reps; r++) {
        Clock::time_point t = Clock::now();
        ssq(final_point, 2);
        t_eval = std::fmin(t_eval, seconds_since(t));
        t = Clock::now();
        sweep.restart();
        // In blocks, as the program's sweep solves them.
        SolveAhead ahead(sweep, data_freqs);
        for (int i = 0; i < ke.nd; i++) {
            ahead.at(i);
            compute_one_tf(sweep, ke.d[i].f, 0, true);
        }
        t_sweep = std::fmin(t_sweep, seconds_since(t));
    }

    // One objective evaluation as Marquardt's trials make it (coordinates
    // applied, penalties), fastest of many; and the mean over random points
    // of the limits' box, the points a global search starts from.
    double t_trial = 1e300;
    long trial_allocations = 0, trial_klu_blocks = 0;
    for (int r = 0; r < reps; r++) {
        FitPoint p = final_point;
        const long a0 = g_allocations, k0 = klu_memory_fresh_blocks();
        const Clock::time_point t = Clock::now();
        ssq(p, 0);
        t_trial = std::fmin(t_trial, seconds_since(t));
        trial_allocations = g_allocations - a0;
        trial_klu_blocks = klu_memory_fresh_blocks() - k0;
    }
    double t_random = 0;
    frandseed(7);
    for (int r = 0; r < reps; r++) {
        FitPoint p;
        for (int i = 0; i < ke.nparam; i++)
            p.x[i] = ke.param[i].tmin + (ke.param[i].tmax - ke.param[i].tmin) * frand();
        const Clock::time_point t = Clock::now();
        ssq(p, 0);
        t_random += seconds_since(t) / reps;
    }
    const SearchFigures fcrs = run_search([](FitObjective &o, FitPoint &p) { crs(o, p); });
    const SearchFigures fdsa = run_search([](FitObjective &o, FitPoint &p) { dsa(o, p); });

    // The whole program from nothing but the limits: global search, then the
    // local stages.
    struct WholeRun {
        const char *option;
        double wall = 0, chi2 = 0;
        long evaluations = 0;
    } whole[] = {{"-c"}, {"-d"}};
    for (WholeRun &w : whole) {
        const Clock::time_point t0 = Clock::now();
        if (run_kes({"--noprogress", "-n", "-s", "1", w.option, "fit.kes"}) != 0)
            return 1;
        w.wall = seconds_since(t0);
        w.evaluations = nfunc;
        w.chi2 = pfinal.f;
    }

    std::system(("rm -rf '" + dir + "'").c_str());
    printf("op-amp filter, 10 parameters, %d complex points (relative weights), start 30 %% off\n",
           rows);
    printf("  whole run (fit and report):  %.3f s wall, %.3f s processor    (target < 2 s)\n",
           wall, cpu);
    printf("  objective evaluations:       %ld (derivatives counted as 2n each)\n", evaluations);
    printf("  processor time / evaluation: %.1f us (whole run)\n", 1e6 * cpu / evaluations);
    printf("  one evaluation, final point: %.1f us\n", 1e6 * t_eval);
    printf("  one sweep over the 400 data frequencies: %.1f us\n", 1e6 * t_sweep);
    printf("  evaluation / sweep:          %.2f    (target <= 1.2)\n", t_eval / t_sweep);
    printf("  final chi^2:                 %g\n", final_point.f);
    printf("the same fit with 'minmargin all 60' (four loops searched at every evaluation)\n");
    printf("  whole run:                   %.3f s wall\n", wall_margin);
    printf("  objective evaluations:       %ld\n", evaluations_margin);
    printf("  loop-gain evaluations:       %ld (%.0f per objective evaluation)\n", searches,
           static_cast<double>(searches) / evaluations_margin);
    printf("  final chi^2:                 %g\n", chi2_margin);
    printf("\nglobal searches on the same problem, from the limits only (seed 1):\n");
    printf("  one objective evaluation as a Marquardt trial: %.1f us (%ld allocations and %ld "
           "new KLU blocks inside the objective)\n",
           1e6 * t_trial, trial_allocations, trial_klu_blocks);
    printf("  one objective evaluation at a random point of the box: %.1f us (mean of %d)\n",
           1e6 * t_random, reps);
    const struct {
        const char *name;
        const SearchFigures &f;
    } global[] = {{"random search (-c)", fcrs}, {"annealing (-d)", fdsa}};
    for (const auto &s : global) {
        const double per = s.f.wall / s.f.evaluations;
        printf("  %s: %ld evaluations, %.3f s wall, best chi^2 %g\n", s.name, s.f.evaluations,
               s.f.wall, s.f.best);
        printf("    per evaluation %.1f us (%.2f x a random-point evaluation), of which the "
               "search itself %.2f us\n",
               1e6 * per, per / t_random, 1e6 * (s.f.wall - s.f.inside) / s.f.evaluations);
        printf("    allocations by the search itself: %ld in all (population and table lines), "
               "%.4f per trial; inside the objective: %.4f per evaluation (%ld in all), new KLU "
               "blocks %ld in all\n",
               s.f.allocations, static_cast<double>(s.f.allocations) / s.f.evaluations,
               static_cast<double>(s.f.allocations_inside) / s.f.evaluations,
               s.f.allocations_inside, s.f.klu_blocks_inside);
    }
    for (const WholeRun &w : whole)
        printf("  whole run %s then simplex and Marquardt: %.3f s wall, %ld evaluations, final "
               "chi^2 %g\n",
               w.option, w.wall, w.evaluations, w.chi2);
    return 0;
}
