// Vector fitting benchmark: 20 poles fitted to 1000 points, the wall time
// of every pole count of the fit (2, 4, ... 20) and of one relocation step
// with its least-squares solve.
//
// usage: vfit_bench [repeats]   (default 3; the fastest run is shown)
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/numerics.h"
#include "common/random.h"
#include "root/vector_fit.h"
#include "root/vfit_lapack.h"

namespace {

using cplx = std::complex<double>;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 1000;
constexpr int kPoles = 20;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// 10 pole pairs from 30 Hz to 150 kHz with Q from 1 to 5.5, 8 zero pairs
// above them, sampled from 10 Hz to 1 MHz.
VfitData data()
{
    VfitData d;
    for (int k = 0; k < kPoints; k++) {
        const double f = 10 * std::pow(1e5, k / (kPoints - 1.0));
        const cplx s(0, kTwoPi * f);
        cplx h = 1;
        for (int i = 0; i < kPoles / 2; i++) {
            const double w = kTwoPi * 30 * std::pow(10.0, 0.4 * i);
            const double q = 1 + 0.5 * i;
            h /= 1.0 + s / (w * q) + s * s / (w * w);
            if (i < 8)
                h *= 1.0 + s / (1.7 * w * 2) + s * s / (2.89 * w * w);
        }
        d.f.push_back(f);
        d.F.push_back(h);
        d.w.push_back(1 / std::norm(h));
    }
    return d;
}

struct Count {
    double ms = 1e300;
    int iterations = 0;
    double ssq = 0;
};

// The pole-count loop of the fit, timed per count.
void run(const VfitData &d, std::vector<Count> &counts)
{
    frandseed(1);
    vfit_setup(d, kPoles);
    vf.npoles = 2;
    vfit_initial_poles(d.f.front(), d.f.back(), 7);
    for (int n = 2, i = 0; n <= kPoles; n += 2, i++) {
        vf.npoles = n;
        vf.final = 0;
        const Clock::time_point t0 = Clock::now();
        const double r = vfit_iter(0);
        const double ms = ms_since(t0);
        if (ms < counts[i].ms)
            counts[i] = {ms, vf.iter, r};
        if (n < kPoles) {
            const double w0 = kTwoPi * vf.fworst;
            vf.p[n] = cplx(-0.01 * w0, -w0);
            vf.cindex[n] = 1;
            vf.p[n + 1] = cplx(-0.01 * w0, w0);
            vf.cindex[n + 1] = 2;
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const VfitData d = data();
    FILE *null = fopen("/dev/null", "w");
    vf.log = null ? null : stdout;

    std::vector<Count> counts(kPoles / 2);
    for (int r = 0; r < repeats; r++)
        run(d, counts);

    // One relocation step at 20 poles, and the least-squares solve alone on
    // the same matrix (2 * 1000 + 1 rows, 43 columns).
    double step = 1e300, solve = 1e300;
    const int rows = 2 * kPoints + 1, cols = 2 * kPoles + 3;
    std::vector<double> a(static_cast<size_t>(rows) * cols), b(rows), x(cols), work;
    for (int r = 0; r < 20; r++) {
        Clock::time_point t0 = Clock::now();
        vfit_newpoles();
        step = std::min(step, ms_since(t0));
        std::copy(vf.a2.begin(), vf.a2.begin() + a.size(), a.begin());
        std::copy(vf.b2.begin(), vf.b2.begin() + rows, b.begin());
        t0 = Clock::now();
        vfitsol1(a.data(), b.data(), rows, cols, x.data(), 0, nullptr, work);
        solve = std::min(solve, ms_since(t0));
    }

    printf("vector fitting, %d points, fastest of %d runs\n", kPoints, repeats);
    printf("poles  steps   wall ms  ms/step  residual\n");
    double total = 0;
    for (int n = 2, i = 0; n <= kPoles; n += 2, i++) {
        const Count &c = counts[i];
        total += c.ms;
        printf("%5d  %5d  %8.1f  %7.2f  %g\n", n, c.iterations, c.ms, c.ms / c.iterations, c.ssq);
    }
    printf("total  %15.1f\n", total);
    printf("one relocation step at %d poles: %.2f ms, of which least squares (%dx%d): %.2f ms\n",
           kPoles, step, rows, cols, solve);
    if (null)
        fclose(null);
    return 0;
}
