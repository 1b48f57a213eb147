// The integer implementation of the digital filter and its simulation on
// sine waves.
#include "root/iir_integer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "root/iir_stability.h"

namespace {

// Runs the fixed-point filter on sampled sine waves in arithmetic wider than 32 bits, to find how
// close its intermediate values come to their 16- and 32-bit ranges and what gain and distortion
// the truncating divisions leave. simulate feeds rounded samples one at a time to
// IntegerFilter::step, which widens the extremes in a NodeRange through note and tests each value
// through check. The resulting Run goes to gain, while the node loads give the largest usable
// input amplitude. Coefficients are copied from root when the filter is constructed, so root must
// be filled before that.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Input amplitude of the extrapolating simulation.
constexpr double kProbeAmplitude = 10000;

// Values beyond this end a simulation: the filter grows without bound.
constexpr long long kDivergence = 1LL << 62;

}  // namespace

double NodeRange::p16() const
{
    return std::fmax(std::fabs(min16), std::fabs(max16)) * 100 / kRange16;
}

double NodeRange::p32() const
{
    return std::fmax(std::fabs(min32), std::fabs(max32)) * 100 / kRange32;
}

// Must pick the same side as p16: on equal magnitudes the node of the maximum is named.
const std::string &NodeRange::name16() const
{
    return std::fabs(min16) > std::fabs(max16) ? nmin16 : nmax16;
}

const std::string &NodeRange::name32() const
{
    return std::fabs(min32) > std::fabs(max32) ? nmin32 : nmax32;
}

IntegerFilter::IntegerFilter(int da, int db)
    : na_(root.na), nb_(root.nb), da_(da), db_(db), same_(root.samedenom != 0)
{
    KES_CHECK(na_ >= 0 && na_ <= MAXCOEF && nb_ >= 0 && nb_ <= MAXCOEF);
    // db_ may be 0 without feedback coefficients, since step divides by it only when nb_ > 1.
    KES_CHECK(da_ != 0 && (nb_ <= 1 || db_ != 0));
    for (int i = 0; i < na_; i++)
        anum_[i] = root.anum[i];
    for (int i = 0; i < nb_; i++)
        bnum_[i] = root.bnum[i];
}

// The comparisons are strict, so the node that first reached an extreme keeps its name. Both are
// tested, as one value may set the minimum and the maximum.
void IntegerFilter::note(NodeRange *range, int group, double v, const char *kind, int index)
{
    if (!range)
        return;
    double &mn = group == 16 ? range->min16 : range->min32;
    double &mx = group == 16 ? range->max16 : range->max32;
    if (v < mn) {
        mn = v;
        (group == 16 ? range->nmin16 : range->nmin32) = strf("%s[%d]", kind, index);
    }
    if (v > mx) {
        mx = v;
        (group == 16 ? range->nmax16 : range->nmax32) = strf("%s[%d]", kind, index);
    }
}

// Leaving the 32-bit range only records the first such node and lets the run go on: 3000000000
// returns true. Only a magnitude above 2^62 returns false, and diverged_ then makes step return 0
// from there on. Since 0 is also a valid output, callers must ask diverged().
bool IntegerFilter::check(Wide v, const char *kind, int index)
{
    if (v >= INT_MIN && v <= INT_MAX)
        return true;
    if (overflow_node_.empty())
        overflow_node_ = strf("%s[%d]", kind, index);
    if (v > kDivergence || v < -kDivergence) {
        diverged_ = true;
        return false;
    }
    return true;
}

long long IntegerFilter::step(long long x, NodeRange *range)
{
    if (diverged_)
        return 0;
    // Each node is recorded first, then checked, so that a node beyond its
    // range shows in the loads.
    note(range, 16, static_cast<double>(x), "in", 0);
    if (!check(x, "in", 0))
        return 0;
    // Shifts from the oldest entry down, so that no sample is overwritten before it has moved.
    for (int i = na_ - 1; i > 0; i--)
        xh_[i] = xh_[i - 1];
    xh_[0] = x;

    // Histories stay within 2^62 and coefficients within 32 bits, so every
    // product and sum fits in 128 bits.
    Wide sa = 0;
    // Partial sums are tested as well as the total: products 2e9, 1e9 and -1.5e9 end at 1.5e9,
    // which fits, but pass through 3e9, which does not.
    for (int i = 0; i < na_; i++) {
        const Wide p = static_cast<Wide>(anum_[i]) * xh_[i];
        note(range, 32, static_cast<double>(p), "proda", i);
        if (!check(p, "proda", i))
            return 0;
        sa += p;
        note(range, 32, static_cast<double>(sa), "suma", i);
        if (!check(sa, "suma", i))
            return 0;
    }

    Wide y;
    if (!same_) {
        // The load uses the exact quotient; the output below uses the truncated one.
        note(range, 16, static_cast<double>(sa) / da_, "diva", 0);
        Wide sb = 0;
        for (int i = 1; i < nb_; i++) {
            const Wide p = static_cast<Wide>(bnum_[i]) * yh_[i - 1];
            note(range, 32, static_cast<double>(p), "prodb", i);
            if (!check(p, "prodb", i))
                return 0;
            sb += p;
            note(range, 32, static_cast<double>(sb), "sumb", i);
            if (!check(sb, "sumb", i))
                return 0;
        }
        // The two sums are divided separately, each truncating toward zero. With sa = 7, sb = -3
        // and both divisors 2, y is 3 - (-1) = 4, although the exact result is 5.
        y = sa / da_;
        if (nb_ > 1) {
            note(range, 16, static_cast<double>(sb) / db_, "divb", 0);
            y -= sb / db_;
        }
        note(range, 16, static_cast<double>(y), "out", 0);
        if (!check(y, "out", 0))
            return 0;
        for (int i = nb_ - 1; i > 0; i--)
            yh_[i] = yh_[i - 1];
        yh_[0] = static_cast<long long>(y);
    } else {
        // With a common denominator yh_ holds undivided accumulators, and the division is made
        // when they are read. For da_ = 4 an accumulator of 10 is stored as 10, returned as 2 and
        // fed back as 2.
        Wide acc = sa;
        for (int i = 1; i < nb_; i++) {
            const long long w = yh_[i - 1];
            note(range, 16, static_cast<double>(w) / da_, "divb", i);
            const Wide p = static_cast<Wide>(bnum_[i]) * (w / da_);
            note(range, 32, static_cast<double>(p), "prodb", i);
            if (!check(p, "prodb", i))
                return 0;
            acc -= p;
            note(range, 32, static_cast<double>(acc), "sumb", i);
            if (!check(acc, "sumb", i))
                return 0;
        }
        for (int i = nb_ - 1; i > 0; i--)
            yh_[i] = yh_[i - 1];
        yh_[0] = static_cast<long long>(acc);
        y = acc / da_;
    }
    return static_cast<long long>(y);
}

int iir_samples(double f)
{
    // Eight periods of the sine: fsamp 1000 and f 10 give 800, hence 801 samples. The negated
    // comparison also rejects a NaN before the conversion to int.
    const double n = 8 * root.fsamp / f;
    if (!(f > 0) || !(n < kMaxSamples))
        gerror2("iirmax: %g Hz is too low a frequency for the estimation at fsamp %g "
                "(more than %ld samples; the frequencies must be positive)",
                f, root.fsamp, kMaxSamples);
    return static_cast<int>(n) + 1;
}

namespace {

// One simulation at amplitude a and frequency f: the output samples (kept
// only when `keep`), the sums of the gain measurement and the node ranges.
struct Run {
    std::vector<long long> y;
    double ss = 0, sc = 0;
    // Number of samples in ss and sc, the divisor for both gain and distortion.
    long k = 0;
    int first = 0;  // first sample of the gain measurement
    bool overflow = false, diverged = false;
    std::string node;
};

// Skips four periods or `settle` samples, whichever is longer, then measures about four periods.
// At fsamp 1000 and f 10 with settle 1000, first is 1000 and count is 1000 + 801 - 400 = 1401.
Run simulate(int da, int db, double f, double a, NodeRange *range, bool keep, long settle)
{
    Run r;
    const int periods4 = static_cast<int>(4 * root.fsamp / f);
    r.first = static_cast<int>(std::max<long>(periods4, settle));
    const int count = r.first + iir_samples(f) - periods4;
    if (keep)
        r.y.reserve(count);
    IntegerFilter filter(da, db);
    const double w = kTwoPi * f / root.fsamp;
    for (int n = 0; n < count; n++) {
        // The + 1 is needed because check treats only values strictly above kDivergence as
        // divergence.
        const double v = a * std::sin(w * n);
        // An input beyond 2^62 (or not a number) diverges at once.
        const long long x = std::fabs(v) < 0x1p62 ? std::llrint(v) : kDivergence + 1;
        const long long y = filter.step(x, range);
        // Copied before the divergence return, so that report_overflow can still name the node.
        r.overflow = filter.overflowed();
        r.node = filter.overflow_node();
        if (filter.diverged()) {
            r.diverged = true;
            return r;
        }
        // Kept from n = 0, settling included, so that an index into y is also the sample number in
        // the sine's phase.
        if (keep)
            r.y.push_back(y);
        if (n >= r.first) {
            r.ss += static_cast<double>(y) * std::sin(w * n);
            r.sc += static_cast<double>(y) * std::cos(w * n);
            r.k++;
        }
    }
    return r;
}

std::complex<double> gain(const Run &r, double a)
{
    if (r.diverged || r.k == 0)
        return {NAN, NAN};
    // Over whole periods sin^2 averages 1/2, so an output a G sin(wn) sums to k a G / 2. The real
    // part is the in-phase gain and the imaginary part the quadrature gain, positive for a phase
    // lead.
    return std::complex<double>(r.ss, r.sc) / (r.k * a / 2);
}

void report_overflow(const Run &r, double f, double a)
{
    message2("iirmax: 32-bit overflow at node %s at %g Hz with input amplitude %g%s",
             r.node.c_str(), f, a,
             r.diverged ? "; the filter grows without bound" : "");
}

}  // namespace

// The slowest pole sets the settling time: radius 0.9 and a threshold of 0.001 would need
// ceil(65.6) = 66 samples. A radius of -1 marks a failed root search, which gets the longest
// settling time.
IirSettle iir_settle()
{
    IirSettle s;
    std::vector<std::complex<double>> poles;
    int ifail = 0, nfound = 0;
    if (!iir_roots(poles, &ifail, &nfound)) {
        s.radius = -1;
        s.samples = kMaxSettle;
        s.capped = true;
        return s;
    }
    for (const std::complex<double> &p : poles)
        s.radius = std::fmax(s.radius, std::abs(p));
    if (!(s.radius > 0))
        return s;  // no poles: nothing to settle
    // r^n < kSettled from n = ln(kSettled) / ln(r) on.
    const double n = s.radius < 1 ? std::ceil(std::log(kSettled) / std::log(s.radius)) : HUGE_VAL;
    // HUGE_VAL, from a pole on or outside the unit circle, ends up here too, so only a bounded n
    // is converted to long.
    if (!(n <= kMaxSettle)) {
        s.samples = kMaxSettle;
        s.capped = true;
    } else {
        s.samples = static_cast<long>(n);
    }
    return s;
}

// Scales the probe linearly: a highest load of 25 percent at amplitude 10000 gives 40000. It is an
// estimate, since rounding and truncation do not scale with the input.
double iirmaxinput(int da, int db, double f, long settle)
{
    NodeRange range;
    const Run r = simulate(da, db, f, kProbeAmplitude, &range, false, settle);
    if (r.overflow)
        report_overflow(r, f, kProbeAmplitude);
    const double load = std::fmax(range.p16(), range.p32());
    return load > 0 ? kProbeAmplitude * 100 / load : HUGE_VAL;
}

void iirminone(int da, int db, double f, double a, std::complex<double> &g, long settle)
{
    g = gain(simulate(da, db, f, a, nullptr, false, settle), a);
}

double iirmaxone(int da, int db, double f, double a, FILE *file, long settle)
{
    NodeRange range;
    // Samples are kept only when a file is given, as only the printed distortion needs them.
    const Run r = simulate(da, db, f, a, &range, file != nullptr, settle);
    if (r.overflow)
        report_overflow(r, f, a);
    const std::complex<double> g = gain(r, a);
    double distortion = NAN;
    if (!r.diverged && r.k > 0) {
        const double w = kTwoPi * f / root.fsamp;
        double e2 = 0;
        for (size_t n = r.first; n < r.y.size(); n++) {
            const double e = static_cast<double>(r.y[n]) -
                             a * (g.real() * std::sin(w * n) + g.imag() * std::cos(w * n));
            e2 += e * e;
        }
        // Residual rms as a percentage of the fitted sine's rms, a |g| / sqrt(2). An output
        // amplitude of 100 has rms 70.7, so a residual rms of 0.707 gives 1 percent.
        distortion = std::sqrt(e2 / r.k) * 100 / (a * std::abs(g) / 1.4142135623731);
    }
    const double load = std::fmax(range.p16(), range.p32());
    if (!file)
        return load > 0 ? a * 100 / load : HUGE_VAL;
    fputs(strf("%10g %10g %8.4f ", 20 * std::log10(std::abs(g)),
               std::atan2(g.imag(), g.real()) * 57.29577951308232, distortion)
              .c_str(),
          file);
    fputs(strf("%5.2f %5.2f %c %8s %8s\n", range.p16(), range.p32(), '#', range.name16().c_str(),
               range.name32().c_str())
              .c_str(),
          file);
    return load > 0 ? a * 100 / load : HUGE_VAL;
}
