// The maximum-input estimation of a digital filter's integer
// implementation: the whole file against an independent integer simulation
// written in Python (exact integers, truncating division), for a common and
// two separate denominators and a filter whose 32-bit nodes overflow; the
// coefficients it refuses; overflow without undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "report_support.h"
#include "root/iir_integer.h"
#include "root/iir_max.h"
#include "root/root_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The estimation as described for users, simulated with Python integers.
// Arguments: fsamp, fmin, fmax, steps (logarithmic axis), then the
// numerators of a with their denominator, then those of b1 .. with theirs.
const char *const kReference = R"(
import math, sys
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
class Diverged(Exception):
    pass
class Ranges:
    def __init__(s):
        s.lo = {16: 1.0, 32: 1.0}; s.hi = {16: -1.0, 32: -1.0}
        s.nlo = {16: '<(unused)>', 32: '<(unused)>'}; s.nhi = dict(s.nlo)
    def see(s, g, v, name):
        if v < s.lo[g]: s.lo[g] = v; s.nlo[g] = name
        if v > s.hi[g]: s.hi[g] = v; s.nhi[g] = name
    def p(s, g):
        return max(abs(s.lo[g]), abs(s.hi[g])) * 100 / (32767 if g == 16 else 2147483647)
    def name(s, g):
        return s.nlo[g] if abs(s.lo[g]) > abs(s.hi[g]) else s.nhi[g]
overflows = []
def node(r, g, v, name):
    if r: r.see(g, float(v) if g == 32 else v, name)
    if v < -2**31 or v > 2**31 - 1:
        overflows.append(name)
        if abs(v) > 2**62: raise Diverged
def simulate(f, amp, r):
    first = max(int(4 * fs / f), settle); n_last = first + int(8 * fs / f) - int(4 * fs / f)
    w = 2 * math.pi * f / fs
    xs = [0] * len(an); hist = [0] * len(bn); ys = []; ss = sc = 0.0; k = 0
    try:
        for n in range(n_last + 1):
            x = round(amp * math.sin(w * n))
            node(r, 16, x, 'in[0]')
            xs = [x] + xs[:-1]
            sa = 0
            for i, c in enumerate(an):
                node(r, 32, c * xs[i], 'proda[%d]' % i); sa += c * xs[i]; node(r, 32, sa, 'suma[%d]' % i)
            if da != db:
                if r: r.see(16, sa / da, 'diva[0]')
                sb = 0
                for i in range(1, len(bn)):
                    p = bn[i] * hist[i - 1]
                    node(r, 32, p, 'prodb[%d]' % i); sb += p; node(r, 32, sb, 'sumb[%d]' % i)
                y = tdiv(sa, da)
                if len(bn) > 1:
                    if r: r.see(16, sb / db, 'divb[0]')
                    y -= tdiv(sb, db)
                node(r, 16, y, 'out[0]')
                hist = [y] + hist[:-1]
            else:
                acc = sa
                for i in range(1, len(bn)):
                    if r: r.see(16, hist[i - 1] / da, 'divb[%d]' % i)
                    p = bn[i] * tdiv(hist[i - 1], da)
                    node(r, 32, p, 'prodb[%d]' % i); acc -= p; node(r, 32, acc, 'sumb[%d]' % i)
                hist = [acc] + hist[:-1]
                y = tdiv(acc, da)
            ys.append(y)
            if n >= first:
                ss += y * math.sin(w * n); sc += y * math.cos(w * n); k += 1
    except Diverged:
        return None, ys, first, k
    return complex(ss, sc) / (k * amp / 2), ys, first, k
fs, fmin, fmax, steps = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
words = sys.argv[5:]
split = words.index('/')
an, da = [int(v) for v in words[:split - 1]], int(words[split - 1])
bn, db = [1] + [int(v) for v in words[split + 1:-1]], int(words[-1])
import numpy
rmax = max([abs(p) for p in numpy.roots([db] + bn[1:])] + [0])
settle = math.ceil(math.log(1e-6) / math.log(rmax)) if rmax > 0 else 0
freqs = [math.exp(math.log(fmin) + i * (math.log(fmax) - math.log(fmin)) / steps) for i in range(steps + 1)]
largest, smallest = [], []
for f in freqs:
    r = Ranges(); del overflows[:]; simulate(f, 10000.0, r)
    if overflows: print('overflow %s %g 10000' % (overflows[0], f), file=sys.stderr)
    m = 1000000 / max(r.p(16), r.p(32)); largest.append(m)
    g0 = simulate(f, m, None)[0]
    a, aprev, eprev, b = m / 2, m, 0.0, 1.0
    while a >= 1:
        g = simulate(f, a, None)[0]
        e = 100 * abs(g - g0) / abs(g0)
        if e > 29.3:
            b = ((aprev - a) * 29.3 + a * eprev - aprev * e) / (eprev - e); break
        aprev, eprev, a = a, e, a / 2
    smallest.append(b)
amax = min(largest)
print('# Estimated maximal input signal = %g' % amax)
final = amax
for p in range(8):
    nxt = final
    for f in freqs:
        r = Ranges(); del overflows[:]; simulate(f, final, r)
        if overflows: print('overflow %s %g %g' % (overflows[0], f, final), file=sys.stderr)
        nxt = min(nxt, final * 100 / max(r.p(16), r.p(32)))
    if nxt >= final: break
    final = nxt if p < 7 else 0.99 * nxt
for f, b, m in zip(freqs, smallest, largest):
    r = Ranges(); del overflows[:]; g, ys, first, k = simulate(f, final, r)
    if overflows: print('overflow %s %g %g' % (overflows[0], f, final), file=sys.stderr)
    w = 2 * math.pi * f / fs
    e2 = sum((ys[n] - final * (g.real * math.sin(w * n) + g.imag * math.cos(w * n))) ** 2
             for n in range(first, len(ys)))
    thd = math.sqrt(e2 / k) * 100 / (final * abs(g) / 1.4142135623731)
    print('%8g %8g %8g %10g %10g %8.4f %5.2f %5.2f %c %8s %8s' % (f, b, m, 20 * math.log10(abs(g)),
          math.degrees(math.atan2(g.imag, g.real)), thd, r.p(16), r.p(32), '#', r.name(16), r.name(32)))
print('# Maximal input signal = %g' % final)
print('# Method: sines at the sweep frequencies, simulated after %d samples of settling' % settle)
)";

// One filter in integer form: a[i] = anum[i] / da and b[i] = bnum[i - 1] / db. b0 is 1 and is not
// stored, so an empty bnum is a filter without feedback. The signs are those of the denominator
// polynomial: -4915 / 4096 is the -1.2 of 1 - 1.2 z^-1.
struct Filter {
    const char *name;
    std::vector<int> anum;
    int da;
    std::vector<int> bnum;  // b1 ..
    int db;
};

// A second-order low-pass, 0.075 (1 + 2 z^-1 + z^-2) / (1 - 1.2 z^-1 +
// 0.5 z^-2), in the three forms; and 0.5 + 0.5 z^-1 with 20-bit
// numerators, whose products leave 32 bits at the probing amplitude.
const Filter kFilters[] = {
    {"common denominator", {307, 614, 307}, 4096, {-4915, 2048}, 4096},
    {"separate denominators", {614, 1229, 614}, 8192, {-4915, 2048}, 4096},
    {"overflowing products", {524288, 524288}, 1048576, {}, 1},
};

// Puts a filter into the globals in rounded form: the fraction in anum/aden or bnum/bden, its
// quotient in a or b, and both flags. The 4 logarithmic steps from 100 to 3000 Hz give five
// frequencies, about 100, 234, 548, 1282 and 3000 Hz; they and fsamp have to agree with the
// arguments that the reference script gets.
void set_filter(const Filter &f, const std::string &basename)
{
    reset_globals();
    root.rmode = 2;
    opt.basename = basename;
    circ.ftype = 2;
    circ.fmin = 100;
    circ.fmax = 3000;
    circ.fsteps = 4;
    root.fsamp = 8000;
    root.na = static_cast<int>(f.anum.size());
    for (int i = 0; i < root.na; i++) {
        root.anum[i] = f.anum[i];
        root.aden[i] = f.da;
        root.a[i] = static_cast<double>(f.anum[i]) / f.da;
        root.aflag[i] = kCoefSet | kCoefFraction;
    }
    // nb counts b0 too, hence one more than bnum holds. The loop starts at 1 because b0 gets no
    // fraction.
    root.nb = static_cast<int>(f.bnum.size()) + 1;
    root.b[0] = 1;
    for (int i = 1; i < root.nb; i++) {
        root.bnum[i] = f.bnum[i - 1];
        root.bden[i] = f.db;
        root.b[i] = static_cast<double>(f.bnum[i - 1]) / f.db;
        root.bflag[i] = kCoefSet | kCoefFraction;
    }
}

// The script probes each frequency with amplitude 10000 and scales it so that the fuller of the
// 16-bit and 32-bit nodes reaches 95 %. For the third filter at 100 Hz the sum nears 1048576 x
// 10000, about 488 % of 2^31 - 1, so the largest input there is about 1950. It then halves the
// amplitude until the gain is more than 29.3 % off to find the smallest input, and runs each
// frequency once more at the lowest of the largest inputs.
TEST(IirMax, FileAgreesWithAnIndependentIntegerSimulation)
{
    for (const Filter &f : kFilters) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        dir.write("reference.py", kReference);
        // The first filter gives "8000 100 3000 4 307 614 307 4096 / -4915 2048 4096". Both lists
        // vary in length, so the script needs the slash: the word before it is the denominator of
        // a, the last word that of b.
        std::string args = "8000 100 3000 4";
        for (int n : f.anum)
            args += " " + std::to_string(n);
        args += " " + std::to_string(f.da) + " /";
        for (int n : f.bnum)
            args += " " + std::to_string(n);
        args += " " + std::to_string(f.db);
        std::string want;
        // The script's stdout is the expected file and its stderr the list of overflows, so the
        // two streams have to be kept apart.
        ASSERT_EQ(dir.run("/usr/bin/python3 reference.py " + args + " 2> overflows.txt", &want), 0)
            << want;
        // Each simulation with a node beyond 32 bits: "overflow NODE F A".
        std::string overflows;
        std::istringstream lines(dir.read("overflows.txt"));
        std::string word, node, freq, amp;
        // The script names only the first node that overflowed in a probing or final run, and
        // reports nothing for the halving search. The texts are compared whole, so the order and
        // number of the warnings count as well.
        while (lines >> word >> node >> freq >> amp)
            overflows += "#** iirmax: 32-bit overflow at node " + node + " at " + freq +
                         " Hz with input amplitude " + amp + "\n";

        // The base name points into the scratch directory, which is why flt.iirmax is read from
        // there below.
        set_filter(f, dir.file("flt"));
        WarningCapture w;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(iirmax(circ));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string got = dir.read("flt.iirmax");
        EXPECT_TRUE(same_text_near(want, got, 1e-9)) << "want:\n" << want << "got:\n" << got;
        EXPECT_EQ(w.text(), overflows);
        // The flag follows from the denominators: 4096 and 4096 give 1, 8192 and 4096 give 0. The
        // filter without feedback has 1048576 and 1, which also gives 0.
        EXPECT_EQ(root.samedenom, f.da == f.db ? 1 : 0);
        EXPECT_EQ(out.substr(0, 34), "Estimating maximal input signal...");
        EXPECT_NE(out.find("<<< estimated max input = "), std::string::npos);
        EXPECT_NE(out.find(">>>\n<<< max input = "), std::string::npos);
    }
}

// The gain that the integer filter shows on a sine is what the same
// measurement gives on the exact filter in floating point, up to the
// truncation noise of the integers; and that is the frequency response, up
// to the error of correlating over a number of samples that is not a whole
// number of periods.
TEST(IirMax, MeasuredGainIsTheFrequencyResponse)
{
    ScratchDir dir;
    set_filter(kFilters[0], dir.file("flt"));
    // iirminone is called here without iirmax, so the form with a common denominator has to be
    // selected by hand.
    root.samedenom = 1;
    // Each truncating division loses less than one count, so a large amplitude keeps that loss
    // small against the 1e-3 bound below.
    const double amp = 20000;
    for (double f : {100.0, 500.0, 2000.0}) {
        std::complex<double> g;
        iirminone(4096, 4096, f, amp, g);

        // Eight periods are simulated and the last four measured, once the start-up has died away:
        // samples 320 to 640 at 100 Hz, 16 to 32 at 2000 Hz. Both ends are included, so the span
        // is one sample longer than four periods.
        const int last = static_cast<int>(8 * 8000 / f), first = static_cast<int>(4 * 8000 / f);
        const double w = 2 * M_PI * f / 8000;
        std::vector<double> x(last + 1), y(last + 1, 0.0);
        std::complex<double> sum = 0;
        for (int n = 0; n <= last; n++) {
            x[n] = std::lrint(amp * std::sin(w * n));
            // The b terms move to the right-hand side with their signs turned, so b1 = -4915 /
            // 4096 adds and b2 = 0.5 subtracts. The guards on n amount to a filter at rest before
            // sample 0.
            y[n] = 307.0 / 4096 * x[n] + (n >= 1 ? 614.0 / 4096 * x[n - 1] : 0) +
                   (n >= 2 ? 307.0 / 4096 * x[n - 2] : 0) +
                   (n >= 1 ? 4915.0 / 4096 * y[n - 1] : 0) - (n >= 2 ? 0.5 * y[n - 2] : 0);
            if (n >= first)
                sum += std::complex<double>(y[n] * std::sin(w * n), y[n] * std::cos(w * n));
        }
        const int k = last - first + 1;
        // A steady output amp x (re sin + im cos), multiplied by sin and by cos and summed, gives
        // about k x amp / 2 times re and im, because the square of a sine averages 1/2. The
        // division leaves the complex gain.
        const std::complex<double> exact = sum / (k * amp / 2);
        EXPECT_LT(std::abs(g - exact), 1e-3 * std::abs(exact)) << f;

        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> h = (307.0 + 614.0 * z1 + 307.0 * z1 * z1) / 4096.0 /
                                       (1.0 - 4915.0 / 4096 * z1 + 0.5 * z1 * z1);
        // The error of the one extra sample shrinks with k, and so does the bound: 2 / 321 or
        // about 0.6 % at 100 Hz, but 2 / 17 or about 12 % at 2000 Hz.
        EXPECT_LT(std::abs(exact - h), 2.0 / k * std::abs(h)) << f;
    }
}

TEST(IirMax, CoefficientsWithoutIntegerFormAreRefused)
{
    ScratchDir dir;
    set_filter(kFilters[0], dir.file("flt"));
    // Zero denominators and no kCoefFraction make the a coefficients plain numbers, while those of
    // b keep their fractions.
    for (int i = 0; i < root.na; i++) {
        root.aden[i] = 0;
        root.aflag[i] = kCoefSet;
    }
    {
        WarningCapture w;
        EXPECT_FALSE(iirmax(circ));
        EXPECT_EQ(w.text(), "#** iirmax: the maximum-input estimation needs the coefficients "
                            "as integer fractions n/d (rounded coefficients, see iirround)\n");
        // The refusal comes after the output file has been created, so an empty file is left
        // behind.
        EXPECT_TRUE(dir.exists("flt.iirmax"));
        EXPECT_EQ(dir.read("flt.iirmax"), "");
    }
    set_filter(kFilters[0], dir.file("flt"));
    // kCoefFraction stays set here, so this coefficient is caught by the comparison of
    // denominators and not by the general message above.
    root.aden[2] = 0;  // a plain number next to fractions
    {
        WarningCapture w;
        EXPECT_FALSE(iirmax(circ));
        EXPECT_EQ(w.text(), "#** iirmax: denominator of a[2]=0 differs from 4096\n");
    }
    set_filter(kFilters[0], dir.file("flt"));
    // The denominators of b have to agree among themselves. One that differs from that of a is
    // allowed, as the second filter shows.
    root.bden[2] = 2048;
    {
        WarningCapture w;
        EXPECT_FALSE(iirmax(circ));
        EXPECT_EQ(w.text(), "#** iirmax: denominator of b[2]=2048 differs from 4096\n");
    }
}

TEST(IirMax, SweepsItCannotSimulateEndTheRun)
{
    ScratchDir dir;
    set_filter(kFilters[0], dir.file("flt"));
    circ.fsteps = 0;
    EXPECT_EQ(fatal_text([] { iir_max_frequencies(circ); }), "iirmax: circ.fsteps=0");
    set_filter(kFilters[0], dir.file("flt"));
    // A linear axis, because a logarithmic one would need log(0). Eight periods of 0 Hz would take
    // an endless number of samples.
    circ.ftype = 1;
    circ.fmin = 0;
    EXPECT_EQ(fatal_text([] { iir_max_frequencies(circ); }),
              "iirmax: 0 Hz is too low a frequency for the estimation at fsamp 8000 (more than "
              "10000000 samples; the frequencies must be positive)");
    set_filter(kFilters[0], dir.file("flt"));
    // Eight periods of 0.001 Hz at 8000 samples per second are 64000000 samples, beyond the limit
    // of 10000000.
    circ.fmin = 0.001;
    EXPECT_EQ(fatal_text([] { iir_max_frequencies(circ); }),
              "iirmax: 0.001 Hz is too low a frequency for the estimation at fsamp 8000 (more "
              "than 10000000 samples; the frequencies must be positive)");
}

// The largest load, in parts of its range, of any node of the integer
// filter with a common denominator D, w = Sa - sum bnum[i] trunc(w[n-i]/D)
// and y = trunc(w/D), on a sine of amplitude `amp` at f, over `watch`
// samples after `settle` samples: written here from the filter's
// definition (16-bit nodes: the input and the quotients w/D; 32-bit: the
// products and partial sums).
double steady_load(const Filter &flt, double fs, double f, double amp, long settle, long watch)
{
    const long long d = flt.da;
    std::vector<long long> xs(flt.anum.size(), 0), ws(flt.bnum.size(), 0);
    double load = 0;
    auto see = [&](double v, double range, long n) {
        if (n >= settle)
            load = std::max(load, std::fabs(v) / range);
    };
    for (long n = 0; n < settle + watch; n++) {
        for (size_t i = xs.size() - 1; i > 0; i--)
            xs[i] = xs[i - 1];
        xs[0] = std::llrint(amp * std::sin(2 * M_PI * f / fs * n));
        see(static_cast<double>(xs[0]), 32767, n);
        long long acc = 0;
        for (size_t i = 0; i < xs.size(); i++) {
            see(static_cast<double>(flt.anum[i] * xs[i]), 2147483647, n);
            acc += flt.anum[i] * xs[i];
            see(static_cast<double>(acc), 2147483647, n);
        }
        for (size_t i = 0; i < ws.size(); i++) {
            see(static_cast<double>(ws[i]) / d, 32767, n);
            const long long p = flt.bnum[i] * (ws[i] / d);  // C++ truncates toward zero
            see(static_cast<double>(p), 2147483647, n);
            acc -= p;
            see(static_cast<double>(acc), 2147483647, n);
        }
        for (size_t i = ws.size() - 1; i > 0; i--)
            ws[i] = ws[i - 1];
        ws[0] = acc;
    }
    return load;
}

// A resonator at 10 Hz with Q 50, sampled at 1 kHz, settles over some
// 22000 samples: the reported maximum input must not overflow the filter
// once it has settled, and must not give away more than 5 % of what it
// can take.  The limit: the smallest amplitude, over the sweep's
// frequencies, at which a node leaves its range in the steady state,
// found by bisection on a simulation of 10 settling times.
TEST(IirMax, ASlowResonatorsMaximumHoldsInTheSteadyState)
{
    ScratchDir dir;
    const double fs = 1000, f0 = 10, q = 50;
    const double r = std::exp(-M_PI * f0 / (q * fs));
    const double theta = 2 * M_PI * f0 / fs * std::sqrt(1 - 1 / (4 * q * q));
    const Filter res = {"resonator",
                        {16},
                        16384,
                        {static_cast<int>(std::lrint(-2 * r * std::cos(theta) * 16384)),
                         static_cast<int>(std::lrint(r * r * 16384))},
                        16384};
    set_filter(res, dir.file("flt"));
    root.fsamp = fs;
    circ.ftype = 1;
    circ.fmin = 9;
    circ.fmax = 11;
    circ.fsteps = 2;
    WarningCapture w;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(iirmax(circ));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("iirmax: safe maximum input amplitude "), std::string::npos) << out;
    EXPECT_NE(out.find("by simulating sines at 3 sweep frequencies"), std::string::npos) << out;
    const std::string file = dir.read("flt.iirmax");
    const size_t at = file.find("# Maximal input signal = ");
    ASSERT_NE(at, std::string::npos) << file;
    const double reported = std::stod(file.substr(at + 25));

    const long settle = 10 * static_cast<long>(std::log(1e-6) / std::log(r));
    double limit = 32767;
    for (double f : {9.0, 10.0, 11.0}) {
        double lo = 1, hi = limit;
        if (steady_load(res, fs, f, hi, settle, 2000) <= 1)
            continue;
        while (hi - lo > 0.5) {
            const double mid = (lo + hi) / 2;
            (steady_load(res, fs, f, mid, settle, 2000) > 1 ? hi : lo) = mid;
        }
        limit = std::min(limit, hi);
    }
    EXPECT_LE(reported, limit) << file;
    EXPECT_GE(reported, 0.95 * limit) << file;
}

// Sweep frequencies at which the sampled sine vanishes are skipped with a
// message, and the rest are estimated; with none left nothing is.
TEST(IirMax, FrequenciesWhereTheProbeSineVanishesAreSkipped)
{
    ScratchDir dir;
    set_filter(kFilters[0], dir.file("flt"));
    circ.ftype = 1;
    circ.fmin = 1000;
    circ.fmax = 100000;
    circ.fsteps = 99;  // 1 kHz steps: 4 kHz = fsamp/2, 8, 16, ... kHz and above 64 kHz
    WarningCapture w;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(iirmax(circ));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(w.text().find("#** iirmax: 4000 Hz is skipped: a multiple of fsamp/2, where the "
                            "sampled sine is 0\n"),
              std::string::npos)
        << w.text();
    EXPECT_NE(w.text().find("#** iirmax: 8000 Hz is skipped"), std::string::npos);
    EXPECT_NE(w.text().find("#** iirmax: 65000 Hz is skipped: it is above 8 fsamp (64000 Hz)\n"),
              std::string::npos);
    EXPECT_EQ(w.text().find("#** iirmax: 5000 Hz"), std::string::npos);
    const std::string file = dir.read("flt.iirmax");
    const size_t at = file.find("# Maximal input signal = ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::stod(file.substr(at + 25)), 0);

    set_filter(kFilters[0], dir.file("flt"));
    circ.ftype = 1;
    circ.fmin = 4000;
    circ.fmax = 8000;
    circ.fsteps = 1;
    WarningCapture w2;
    EXPECT_FALSE(iirmax(circ));
    EXPECT_NE(w2.text().find("#** iirmax: no sweep frequency can be simulated: no maximum input "
                             "estimated\n"),
              std::string::npos);
}

// An unstable filter grows until its nodes leave 32 bits and then 62:
// the overflow is detected (the sanitizer build would report undefined
// behaviour), limits the estimate, and the simulation stops.
TEST(IirMax, UnstableFilterOverflowsWithoutUndefinedBehaviour)
{
    ScratchDir dir;
    const Filter unstable = {"unstable", {4096}, 4096, {-4506}, 4096};  // pole at 1.1
    set_filter(unstable, dir.file("flt"));
    root.samedenom = 1;
    WarningCapture w;
    const double m = iirmaxinput(4096, 4096, 100);
    EXPECT_GT(m, 0);
    // By the script's scaling, a node near 2^62 divided by 4096 is about 1.1e15, or 3.4e12 % of
    // 32767; 950000 over that is about 3e-7. The estimate is tiny but stays above 0.
    EXPECT_LT(m, 1e-6);
    EXPECT_EQ(w.text(), "#** iirmax: 32-bit overflow at node prodb[1] at 100 Hz with input "
                        "amplitude 10000; the filter grows without bound\n");
    std::complex<double> g;
    // A run that was stopped has no steady part to measure, so the gain comes back as NaN and not
    // as a number that looks valid.
    iirminone(4096, 4096, 100, 1000, g);
    EXPECT_TRUE(std::isnan(g.real()));
}

// A filter with a pole on or outside the unit circle has no safe input:
// the estimation says so and simulates nothing (it would otherwise run to
// the settling cap at every sweep frequency).  Poles at 1.1 and at 1.
TEST(IirMax, FiltersThatAreNotStableHaveNoMaximumInput)
{
    const Filter filters[] = {{"outside", {4096}, 4096, {-4506}, 4096},
                              {"on the circle", {4096}, 4096, {-4096}, 4096}};
    for (const Filter &flt : filters) {
        SCOPED_TRACE(flt.name);
        ScratchDir dir;
        set_filter(flt, dir.file("flt"));
        WarningCapture w;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(iirmax(circ));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(w.text().find("#** iirmax: the filter is not stable (largest pole radius "),
                  std::string::npos)
            << w.text();
        EXPECT_NE(w.text().find("no input amplitude is safe, no maximum input estimated\n"),
                  std::string::npos);
        EXPECT_EQ(out.find("Estimating maximal input signal"), std::string::npos);
    }
}

}  // namespace
