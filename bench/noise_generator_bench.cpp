// Speed of the noise-generator synthesis at the default 2048 bits: the
// whole of rndgen (polynomials, matrix exponential, covariances, Lyapunov
// solve, code text) for generators of order 20, the order the program must
// synthesise in well under 10 s.  Set KES_RND_DEBUG=1 to see the time of
// every stage (the rnd_debug output) for one run of each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/settings.h"
#include "root/noise_generator.h"
#include "root/root_record.h"
#include "run/run_init.h"

namespace {

void start(double fsamp)
{
    init();
    init_def();
    root.rmode = 1;
    root.rndgen = 1;
    root.rndgenfsamp = fsamp;
    const char *debug = getenv("KES_RND_DEBUG");
    in.rnd_debug = debug ? atoi(debug) : 0;
}

// 20 real poles a quarter decade apart from 10 Hz and 19 zeros between
// them: 1/f noise from 10 Hz to 500 kHz.
void pink(double fsamp)
{
    start(fsamp);
    for (int k = 0; k < 20; k++) {
        root.pole[k] = PoleZero{1, 10 * std::pow(10.0, k / 4.0), 0, 0, 1};
        if (k < 19)
            root.zero[k] = PoleZero{1, 10 * std::pow(10.0, (k + 0.5) / 4.0), 0, 0, 1};
    }
    root.npole = 20;
    root.nzero = 19;
}

// 10 resonances from 200 Hz to 14 kHz, Q from 0.6 to 3.3.
void pairs(double fsamp)
{
    start(fsamp);
    for (int k = 0; k < 10; k++)
        root.pole[k] = PoleZero{2, 200 * std::pow(1.6, k), 0.6 + 0.3 * k, 0, 1};
    root.npole = 10;
}

void synthesise(benchmark::State &state, void (*model)(double), double fsamp)
{
    model(fsamp);
    char name[] = "/tmp/kes_rndgen_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    root.rndgencfile = name;
    RndgenRun run;
    run.base = "bench";
    FILE *saved = stderr;
    stderr = fopen("/dev/null", "w");  // the compile command of every run
    for (auto _ : state)
        rndgen(run);
    fclose(stderr);
    stderr = saved;
    remove(name);
}

void BM_Pink20At1MHz(benchmark::State &state)
{
    synthesise(state, pink, 1e6);
}
void BM_Pink20At48kHz(benchmark::State &state)
{
    synthesise(state, pink, 48e3);
}
void BM_Pairs20At100kHz(benchmark::State &state)
{
    synthesise(state, pairs, 1e5);
}

BENCHMARK(BM_Pink20At1MHz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pink20At48kHz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pairs20At100kHz)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
