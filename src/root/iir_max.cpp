// The maximum-input estimation over the sweep and its file.
#include "root/iir_max.h"

#include <cmath>
#include <complex>
#include <string>
#include <cstdio>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/output_file.h"
#include "root/iir_integer.h"
#include "root/root_record.h"

namespace {

// The deviation of the gain from its value at full amplitude, in percent,
// at which the truncation noise makes a small input unusable.
constexpr double kMinUsableDeviation = 29.3;

// Passes that lower the maximum until a simulation at it loads no node
// beyond its range (the truncation makes the loads not quite proportional
// to the amplitude).
constexpr int kCheckPasses = 8;

// Why a sweep frequency cannot be simulated, or "" when it can: a sine
// sampled at a multiple of fsamp/2 is 0 at every sample, and above 8 fsamp
// the simulation would be a single sample of it.
std::string unusable(double f)
{
    const double half_periods = 2 * f / root.fsamp;
    if (f > 8 * root.fsamp)
        return strf("iirmax: %g Hz is skipped: it is above 8 fsamp (%g Hz)", f, 8 * root.fsamp);
    if (std::fabs(half_periods - std::round(half_periods)) < 1e-9 * std::fmax(1, half_periods))
        return strf("iirmax: %g Hz is skipped: a multiple of fsamp/2, where the sampled sine "
                    "is 0",
                    f);
    return "";
}

}  // namespace

std::vector<double> iir_max_frequencies(const SweepRange &sweep)
{
    if (sweep.fsteps == 0)
        gerror("iirmax: circ.fsteps=0");
    if (sweep.ftype != 1 && sweep.ftype != 2)
        gerror("freq instruction missing (computel:ftype)");
    std::vector<double> f(sweep.fsteps + 1);
    for (int i = 0; i <= sweep.fsteps; i++)
        f[i] = sweep.ftype == 1 ? sweep.fmin + i * (sweep.fmax - sweep.fmin) / sweep.fsteps
                               : std::exp(std::log(sweep.fmin) +
                                          i * (std::log(sweep.fmax) - std::log(sweep.fmin)) /
                                              sweep.fsteps);
    for (double x : f)
        iir_samples(x);  // every frequency is checked before the long work starts
    return f;
}

namespace {

// The smallest amplitude at which the gain still lies within
// kMinUsableDeviation percent of its value at `amax`, found by halving the
// amplitude and interpolating linearly; 1 when it never leaves that band.
double smallest_amplitude(int da, int db, double f, double amax, long settle)
{
    std::complex<double> g0, g;
    iirminone(da, db, f, amax, g0, settle);
    double a = amax / 2, aprev = amax, eprev = 0;
    while (a >= 1) {
        iirminone(da, db, f, a, g, settle);
        const double e = 100 * std::abs(g - g0) / std::abs(g0);
        if (e > kMinUsableDeviation)
            return ((aprev - a) * kMinUsableDeviation + a * eprev - aprev * e) / (eprev - e);
        aprev = a;
        eprev = e;
        a /= 2;
    }
    return 1;
}

}  // namespace

std::string iir_max_file_name()
{
    return opt.basename + ".iirmax";
}

bool iirmax(const SweepRange &sweep)
{
    const std::string name = iir_max_file_name();
    // A refused estimation leaves the file empty, so that no result of an
    // earlier run stays behind under its name.
    OutputFile file(name);
    FILE *fp = file.get();

    const int da = root.aden[0], db = root.bden[1];
    for (int i = 1; i < root.na; i++)
        if (root.aden[i] != da) {
            message2("iirmax: denominator of a[%d]=%d differs from %d", i, root.aden[i], da);
            file.commit();
            return false;
        }
    for (int i = 2; i < root.nb; i++)
        if (root.bden[i] != db) {
            message2("iirmax: denominator of b[%d]=%d differs from %d", i, root.bden[i], db);
            file.commit();
            return false;
        }
    // Plain numbers have no integer form: the estimation simulates the
    // fractions of rounded coefficients.
    if (root.na == 0 || da == 0 || (root.nb > 1 && db == 0)) {
        message("iirmax: the maximum-input estimation needs the coefficients as integer "
                "fractions n/d (rounded coefficients, see iirround)");
        file.commit();
        return false;
    }
    root.samedenom = da == db ? 1 : 0;
    std::vector<double> freqs;
    for (double f : iir_max_frequencies(sweep)) {
        const std::string why = unusable(f);
        if (why.empty())
            freqs.push_back(f);
        else
            message(why.c_str());
    }
    if (freqs.empty()) {
        message("iirmax: no sweep frequency can be simulated: no maximum input estimated");
        file.commit();
        return false;
    }

    // Each simulation first lets the slowest pole settle, so that the loads
    // are those of the steady state (and of the start of the sine).
    const IirSettle settle = iir_settle();
    if (settle.radius >= 1) {
        // A pole on or outside the unit circle: the integer filter's state
        // grows or never dies away, so no input amplitude is safe, and the
        // simulations would run to the settling cap at every frequency.
        message1("iirmax: the filter is not stable (largest pole radius %.9g): no input "
                 "amplitude is safe, no maximum input estimated",
                 settle.radius);
        file.commit();
        return false;
    }
    if (settle.capped) {
        if (settle.radius < 0)
            message1("iirmax: the poles of the filter could not be found: each simulation "
                     "settles for %ld samples only, the maximum may be too high",
                     settle.samples);
        else
            message2("iirmax: the slowest pole (radius %.9g) does not settle to 1e-6 within "
                     "%ld samples: the simulations stop there, the maximum may be too high",
                     settle.radius, settle.samples);
    }

    printf("Estimating maximal input signal...");
    fflush(stdout);
    std::vector<double> largest(freqs.size()), smallest(freqs.size());
    double amax = HUGE_VAL;
    for (size_t j = 0; j < freqs.size(); j++) {
        largest[j] = iirmaxinput(da, db, freqs[j], settle.samples);
        amax = std::fmin(amax, largest[j]);
        smallest[j] = std::isfinite(largest[j])
                          ? smallest_amplitude(da, db, freqs[j], largest[j], settle.samples)
                          : 1;
    }
    if (!std::isfinite(amax)) {
        message("iirmax: no node of the filter is loaded at any sweep frequency: no maximum "
                "input estimated");
        printf("\n");
        file.commit();
        return false;
    }
    printf("<<< estimated max input = %g >>>\n", amax);
    fflush(stdout);
    fputs(strf("# Estimated maximal input signal = %g\n", amax).c_str(), fp);

    // The extrapolated maximum, lowered until no simulation at it loads a
    // node beyond its range.
    double afinal = amax;
    for (int pass = 0; pass < kCheckPasses; pass++) {
        double next = afinal;
        for (double f : freqs)
            next = std::fmin(next, iirmaxone(da, db, f, afinal, nullptr, settle.samples));
        if (next >= afinal)
            break;
        afinal = pass + 1 < kCheckPasses ? next : 0.99 * next;
    }
    for (size_t j = 0; j < freqs.size(); j++) {
        fputs(strf("%8g %8g %8g ", freqs[j], smallest[j], largest[j]).c_str(), fp);
        iirmaxone(da, db, freqs[j], afinal, fp, settle.samples);
    }
    printf("<<< max input = %g >>>\n", afinal);
    printf("iirmax: safe maximum input amplitude %g, by simulating sines at %d sweep "
           "frequencies, each after %ld samples of settling (the slowest pole's envelope "
           "below 1e-6%s)\n",
           afinal, static_cast<int>(freqs.size()), settle.samples,
           settle.capped ? ", not reached" : "");
    fputs(strf("# Maximal input signal = %g\n", afinal).c_str(), fp);
    fputs(strf("# Method: sines at the sweep frequencies, simulated after %ld samples of "
               "settling\n",
               settle.samples)
              .c_str(),
          fp);
    file.commit();
    return true;
}
