// The objective of a fit allocates nothing once it has been evaluated:
// circuit fits with op-amps, noise and every design objective, a fit
// under a phase-margin demand, and root-mode fits: no operator new, and no
// new block for KLU's factors.  A test program of its own, since it counts
// every allocation of the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>

#include "circuit/klu_memory.h"
#include "common/format.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/ssq.h"
#include "reader_harness.h"
#include "run/setup_count.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {
std::atomic<long> g_allocations{0};

void *counted(std::size_t n)
{
    g_allocations++;
    return std::malloc(n ? n : 1);
}

void *counted_aligned(std::size_t n, std::align_val_t a)
{
    g_allocations++;
    const std::size_t align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
}  // namespace

void *operator new(std::size_t n)
{
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return counted(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return counted(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
    if (void *p = counted_aligned(n, a))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n, std::align_val_t a)
{
    if (void *p = counted_aligned(n, a))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Data lines "f a [b]" at n log-spaced frequencies from f1 to f2 of a
// second-order low-pass at 2 kHz with Q 0.8 and gain k: dB and degrees,
// real and imaginary part, or magnitude only.
enum class Columns { DbDeg, ReIm, Abs };
std::string lowpass_data(double f1, double f2, int n, double k, Columns c)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        const double f = f1 * std::pow(f2 / f1, i / (n - 1.0));
        const double x = f / 2000;
        const cd h = k / cd(1 - x * x, x / 0.8);
        if (c == Columns::DbDeg)
            s += strf("%.17g %.17g %.17g\n", f, 20 * std::log10(std::abs(h)),
                      std::arg(h) * 180 / kPi);
        else if (c == Columns::ReIm)
            s += strf("%.17g %.17g %.17g\n", f, h.real(), h.imag());
        else
            s += strf("%.17g %.17g\n", f, std::abs(h));
    }
    return s;
}

// Two op-amp stages: a non-inverting amplifier behind an RC low-pass and an
// inverting one with a feedback capacitor.
const char *const kTwoStages =
    "r r3 1k in n1\nc c1 100n n1 gnd\nop op1 OP27 n1 m out\nr r2 10k out m\nr r1 1k m gnd\n"
    "r r4 4.7k out m2\nr r5 10k m2 o2\nc c2 1n m2 o2\nop op2 TL071 gnd m2 o2\nuinput in\n";

struct Case {
    const char *name;
    std::string input;  // without the fit line
    std::string data;
    const char *filetype;
};

// Sets the fit of `c` up in `dir`, terminal output and warnings thrown
// away.
void set_up(const ScratchDir &dir, const Case &c)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    reset_run();
    in.oplibname = std::string(KES_SOURCE_DIR) + "/data/opamp.lib";
    opt.noprogress = 1;
    dir.write("m.dat", c.data);
    readfile_text(c.input + "fit " + dir.file("m.dat") + " " + c.filetype + " rel\n");
    setup_count();
    fit_setup();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST(FitAllocation, EvaluationsAfterTheFirstAllocateNothing)
{
    const Case cases[] = {
        {"op-amps, noisy resistors and op-amps, minnoise and mininput",
         std::string(kTwoStages) +
             "uoutput o2:db:deg\nnoisy all\nminnoise o2 100 10k 1u\nmininput 10 1k 1\n"
             "param r2 100 1M\nparam c1 1n 10u\nparam c2 100p 10n\n",
         lowpass_data(10, 100e3, 60, 20, Columns::DbDeg), "dbdeg"},
        {"op-amps, mininputnoise and minsignal, complex data",
         std::string(kTwoStages) +
             "uoutput o2:re:im\nnoisy all\nmininputnoise o2 100 10k 1u\nminsignal o2 10 1k 1\n"
             "param r2 100 1M\nparam r4 1k 100k\n",
         lowpass_data(10, 100e3, 60, 20, Columns::ReIm), "reim"},
        {"noise of op-amps and resistors referred to the input",
         std::string(kTwoStages) + "inputnoise o2 sum\nnoisy all\nparam r2 100 1M\n"
                                   "param r4 1k 100k\n",
         lowpass_data(10, 100e3, 60, 1e-8, Columns::Abs), "abs"},
        {"noise of one op-amp",
         std::string(kTwoStages) + "noise o2 op1\nparam r2 100 1M\nparam c2 100p 10n\n",
         lowpass_data(10, 100e3, 60, 1e-8, Columns::Abs), "abs"},
        {"phase margins of both op-amps",
         std::string(kTwoStages) + "uoutput o2:db:deg\nminmargin all 60\nparam r2 100 1M\n"
                                   "param c2 100p 10n\n",
         lowpass_data(10, 100e3, 60, 20, Columns::DbDeg), "dbdeg"},
        {"root mode: poles, a zero and a delay",
         "pole 1.5k 0.6\nzero 20k\nfactor 3\ndelay 10u\nparam pole0:f 100 10k\n"
         "param pole0:q 0.1 10\nparam factor 0.1 100\nparam delay 1n 1m\n",
         lowpass_data(10, 100e3, 60, 20, Columns::DbDeg), "dbdeg"},
        {"root mode: a noise generator's spectrum with its aliases",
         "pole 1.5k 0.6\nfactor 3\nrndgen alias 48k\nparam pole0:f 100 10k\nparam factor 0.1 100\n",
         lowpass_data(10, 20e3, 60, 20, Columns::Abs), "abs"},
        {"digital filter held stable",
         "iir 48k\na0 0.1\nb0 1\nb1 -0.9\niirstab 0.99\nparam a0 0.01 1 lin\nparam b1 -1 1 lin\n",
         lowpass_data(10, 20e3, 60, 1, Columns::DbDeg), "dbdeg"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        set_up(dir, c);
        FitPoint p;
        for (int i = 0; i < ke.nparam; i++)
            p.x[i] = ke.param[i].lin ? *ke.param[i].p : std::log(*ke.param[i].p);
        // The first evaluation sizes every work space.
        ssq(p, 0);
        double alpha[MAXPARAM * (MAXPARAM + 1) / 2], beta[MAXPARAM];
        derivs2(p, alpha, beta);
        const long before = g_allocations, klu_before = klu_memory_fresh_blocks();
        // Trial points a few per cent and a factor away in both directions
        // (a logarithmic coordinate moves by the logarithm of the factor).
        const double steps[] = {0.03, -0.05, 0.4, -0.3};
        for (double step : steps) {
            FitPoint q = p;
            for (int i = 0; i < ke.nparam; i++)
                q.x[i] += ke.param[i].lin ? step * q.x[i] : step;
            ssq(q, 0);
            EXPECT_LT(q.f, 9e99) << c.name << ": the point cannot be evaluated";
            ssq(q, 1);
        }
        derivs2(p, alpha, beta);
        EXPECT_EQ(g_allocations - before, 0) << c.name;
        EXPECT_EQ(klu_memory_fresh_blocks() - klu_before, 0) << c.name;
        reset_globals();
    }
}

}  // namespace
