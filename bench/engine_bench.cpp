// Engine benchmark: the time per frequency of the solver alone (fill,
// refactor with the kept order, solve and its check against the matrix; no
// output values, no table) for one circuit, beside the arithmetic floor of
// its elimination: the complex multiply-adds of one refactorisation and one
// solve, at the rate this machine does independent complex multiply-adds
// out of its first-level cache.  The engine runs as a sweep runs it, with
// blocks of frequencies solved at once, and as a fit runs it, one
// frequency after another.
//
// usage: engine_bench input.kes points
// The input's own sweep is replaced by a short one that sets the circuit
// up; the engine then runs `points` frequencies from its fmin to its fmax
// (logarithmic for a logarithmic sweep, else linear).  ZEMLO_DIR and the
// init file are found as for kes.  Prints one line for every width of
// vector loops the processor has (only the one KES_SIMD names, when set):
//   "<width> <engine us/pt> <floor us/pt> <factor madds> <solve madds>
//    <ns/madd> <single us/pt> <lane floor us/pt> <ns/lane madd>"
// width being avx512, avx2, sse2 or off (no blocks: engine = single).
// The floor is the multiply-adds at the rate of the single solve's
// arithmetic, the lane floor at the rate of the lane kernels' (per lane,
// eight lanes at once; for "off" the floor).
// Environment: REPEAT (default 3): the fastest of that many runs counts.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/complex_pair.h"
#include "circuit/frequency_solver.h"
#include "circuit/lane_kernel_choice.h"
#include "circuit/nodal_matrix.h"
#include "circuit/replay_batch.h"
#include "run/run.h"

#include "bench_support.h"

namespace {

using bench::run_kes;
using bench::cpu_seconds;

// Seconds per complex multiply-add, c -= a b on vectors that stay in the
// first-level cache, with the solver's own complex arithmetic; the fastest
// of twenty runs of a few milliseconds, so that one of them runs
// undisturbed on a busy machine.
double seconds_per_madd()
{
    constexpr int kLength = 256, kRounds = 20000;
    std::vector<ExpandedComplex> a(kLength);
    std::vector<ComplexPair> b(kLength), c(kLength);
    for (int i = 0; i < kLength; i++) {
        a[i] = expand(ComplexPair{1e-3 * i, 1 - 1e-3 * i});
        b[i] = ComplexPair{0.5, -0.25 * i};
        c[i] = ComplexPair{0, 0};
    }
    double best = 1e300;
    for (int run = 0; run < 20; run++) {
        const double t0 = cpu_seconds();
        for (int r = 0; r < kRounds; r++) {
            for (int i = 0; i < kLength; i++)
                c[i] -= mul(a[i], b[i]);
            // Keeps the rounds apart, so that the compiler cannot merge them.
            asm volatile("" : : "r"(c.data()) : "memory");
        }
        best = std::fmin(best, cpu_seconds() - t0);
    }
    double sink = 0;
    for (const ComplexPair &v : c)
        sink += v[0] + v[1];
    if (sink == 42)
        puts("");
    return best / (static_cast<double>(kLength) * kRounds);
}

// Seconds per complex multiply-add of one lane, with the lane kernels now
// used (ReplayBatch::multiply_adds, all kLanes lanes at once), measured as
// seconds_per_madd() does.
double seconds_per_lane_madd()
{
    constexpr int kLength = 64, kRounds = 10000;
    std::vector<ReplayBatch::Lanes> a(kLength), b(kLength), c(kLength);
    for (int i = 0; i < kLength; i++)
        for (int k = 0; k < ReplayBatch::kLanes; k++) {
            a[i].re[k] = 1e-3 * i;
            a[i].im[k] = 1 - 1e-3 * i;
            b[i].re[k] = 0.5;
            b[i].im[k] = -0.25 * i;
            c[i].re[k] = c[i].im[k] = 0;
        }
    double best = 1e300;
    for (int run = 0; run < 20; run++) {
        const double t0 = cpu_seconds();
        ReplayBatch::multiply_adds(c.data(), a.data(), b.data(), kLength, kRounds);
        best = std::fmin(best, cpu_seconds() - t0);
    }
    double sink = 0;
    for (const ReplayBatch::Lanes &v : c)
        sink += v.re[0] + v.im[ReplayBatch::kLanes - 1];
    if (sink == 42)
        puts("");
    return best / (static_cast<double>(kLength) * kRounds * ReplayBatch::kLanes);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: engine_bench input.kes points\n");
        return 1;
    }
    const int points = atoi(argv[2]);
    if (points < 2) {
        fprintf(stderr, "engine_bench: at least 2 points\n");
        return 1;
    }
    // The input with a short sweep of its own frequencies.
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "engine_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("freq ", 0) == 0)
            line = line.substr(0, line.find_last_of(' ')) + " 10";
        text << line << "\n";
    }
    // Written, and run, in a folder of its own, which goes with all that
    // the run writes.
    char tmpl[] = "/tmp/kes_engine_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    std::ofstream(dir + "/engine.kes") << text.str();
    const int status = run_kes({"--noprogress", "-n", "-s", "1", dir + "/engine.kes"});
    std::system(("rm -rf '" + dir + "'").c_str());
    if (status != 0) {
        fprintf(stderr, "engine_bench: kes cannot run %s\n", argv[1]);
        return 1;
    }

    std::vector<double> freqs(points);
    for (int i = 0; i < points; i++) {
        const double t = static_cast<double>(i) / (points - 1);
        freqs[i] = circ.ftype == 2 ? circ.fmin * std::pow(circ.fmax / circ.fmin, t)
                                   : circ.fmin + t * (circ.fmax - circ.fmin);
    }
    const int repeat = getenv("REPEAT") ? atoi(getenv("REPEAT")) : 3;
    const double madd = seconds_per_madd();
    struct Width {
        const char *name;
        int bits;
    };
    std::vector<Width> widths;
    const char *forced = getenv("KES_SIMD");
    for (Width w : {Width{"avx512", 512}, Width{"avx2", 256}, Width{"sse2", 128}, Width{"off", 0}})
        if (forced && *forced ? strcmp(forced, w.name) == 0 : w.bits <= ReplayBatch::vector_width())
            widths.push_back(w);
    double sink = 0;
    for (const Width &w : widths) {
        FrequencySolver::set_solve_ahead(w.bits > 0);
        if (w.bits > 0)
            ReplayBatch::limit_vector_width(w.bits);
        double best = 1e300, single = 1e300;
        for (int r = 0; r < repeat; r++) {
            FrequencySolver solver(circ.compmode);
            double t0 = cpu_seconds();
            // Blocks as the sweep solves them.
            SolveAhead ahead(solver, freqs);
            for (int i = 0; i < points; i++) {
                ahead.at(i);
                sink += solver.solve(freqs[i])[0].real();
            }
            best = std::fmin(best, cpu_seconds() - t0);
            FrequencySolver alone(circ.compmode);
            t0 = cpu_seconds();
            for (double f : freqs)
                sink += alone.solve(f)[0].real();
            single = std::fmin(single, cpu_seconds() - t0);
        }
        long factor = 0, solve = 0;
        spa.m->multiply_adds(&factor, &solve);
        const double lane_madd = w.bits > 0 ? seconds_per_lane_madd() : madd;
        printf("%s %.3f %.3f %ld %ld %.3f %.3f %.3f %.3f\n", w.name, 1e6 * best / points,
               1e6 * madd * (factor + solve), factor, solve, 1e9 * madd, 1e6 * single / points,
               1e6 * lane_madd * (factor + solve), 1e9 * lane_madd);
    }
    if (sink == 42)
        puts("");
    return 0;
}
