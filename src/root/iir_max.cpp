// The maximum-input estimation over the sweep and its file.
#include "root/iir_max.h"

#include <cmath>
#include <complex>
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
double smallest_amplitude(int da, int db, double f, double amax)
{
    std::complex<double> g0, g;
    iirminone(da, db, f, amax, g0);
    double a = amax / 2, aprev = amax, eprev = 0;
    while (a >= 1) {
        iirminone(da, db, f, a, g);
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
    const std::vector<double> freqs = iir_max_frequencies(sweep);

    printf("Estimating maximal input signal...");
    fflush(stdout);
    std::vector<double> largest(freqs.size()), smallest(freqs.size());
    double amax = 9e99;
    for (size_t j = 0; j < freqs.size(); j++) {
        largest[j] = iirmaxinput(da, db, freqs[j]);
        amax = std::fmin(amax, largest[j]);
        smallest[j] = smallest_amplitude(da, db, freqs[j], largest[j]);
    }
    printf("<<< estimated max input = %g >>>\n", amax);
    fflush(stdout);
    fputs(strf("# Estimated maximal input signal = %g\n", amax).c_str(), fp);

    double afinal = amax;
    for (size_t j = 0; j < freqs.size(); j++) {
        fputs(strf("%8g %8g %8g ", freqs[j], smallest[j], largest[j]).c_str(), fp);
        afinal = std::fmin(afinal, iirmaxone(da, db, freqs[j], amax, fp));
    }
    printf("<<< max input = %g >>>\n", afinal);
    fputs(strf("# Maximal input signal = %g\n", afinal).c_str(), fp);
    file.commit();
    return true;
}
