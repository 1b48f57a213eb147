// Noise columns, the dominant source and the input transfer table of
// input-referred noise.
#include "circuit/noise.h"

#include <cmath>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/evaluators.h"
#include "circuit/frequency_solver.h"
#include "common/allocation.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/result_table.h"
#include "common/side_report.h"
#include "common/table_value.h"

namespace {

// |H(f_i)|^2 from the input to the noise output, per sweep frequency.
std::vector<ScaledPower> refertf;

// The dominant source of the previous frequency (-1: none yet).
int ldomkind = -1, ldomindex = -1;

}  // namespace

void noise_init()
{
    // Clearing alone would keep the capacity, so the shrink asks for the memory of the last run's
    // table to be given back.
    refertf.clear();
    refertf.shrink_to_fit();
    noise_sweep_start();
}

// Resets only the dominant source, so a sweep can start afresh while the input transfer table
// stays filled.
void noise_sweep_start()
{
    ldomkind = -1;
    ldomindex = -1;
}

void refertf_alloc()
{
    KES_CHECK(circ.fsteps >= 0);
    // Adding 1 after the conversion to double keeps the largest int value of fsteps from
    // overflowing.
    const double n = static_cast<double>(circ.fsteps) + 1;
    allocate(refertf, n, ScaledPower{}, "malloc refertf",
             strf("the input-referred noise gains (%.0f frequencies)", n));
}

ScaledPower compute_refertf(FrequencySolver &solver, double f)
{
    return input_transfer_scaled(solver.solve(f));
}

ScaledPower refertf_at(int i)
{
    KES_CHECK(i >= 0 && static_cast<size_t>(i) < refertf.size());
    return refertf[static_cast<size_t>(i)];
}

void compute_refertf_all(const std::vector<double> &freqs)
{
    // The table must already have its size from refertf_alloc, one entry per sweep frequency; the
    // loop below assigns entries and never grows it.
    KES_CHECK(freqs.size() == refertf.size() && !freqs.empty());
    FrequencySolver solver(circ.inputmode);
    SolveAhead ahead(solver, freqs);
    bool warned = false;
    for (size_t i = 0; i < freqs.size(); i++) {
        ahead.at(static_cast<int>(i));
        refertf[i] = compute_refertf(solver, freqs[i]);
        if (refertf[i].m == 0 && !warned) {
            message(strf("inputnoise: the input does not reach the noise output at %s; the "
                         "input-referred noise is infinite there",
                         fform(freqs[i]).c_str()));
            warned = true;
        }
    }
}

double output_noise(double f, const std::vector<std::complex<double>> &y, int i, int row,
                    const std::vector<NoiseSource> &sources)
{
    // The neutral gain 1 stands when the noise is not referred to the input; the table may then be
    // empty and is not read.
    ScaledPower refer = scaled_plain(1);
    if (circ.inputnoise) {
        KES_CHECK(i >= 0 && static_cast<size_t>(i) < refertf.size());
        refer = refertf[i];
    }
    ScaledPower sum;
    ScaledPower pmax;
    bool any = false;
    int domkind = -1, domindex = -1;
    int col = 1;
    bool first_found = false;
    double first = 0;

    // The column number advances only on a write, so sources without a column leave no gap: with
    // flags yes, no, yes the sources take columns 1 and 2 and the sum takes 3.
    auto column = [&](double v) {
        res_put(row, col++, v, false);
        if (!first_found) {
            first = v;
            first_found = true;
        }
    };
    // The sum adds the contributions in the order of noise_sum.
    for (const NoiseSource &s : sources) {
        ScaledPower p = noise_power_scaled(f, y, s);
        // A fitted value may have left the range the set-up checked.
        if (p.m < 0)
            gerror2("the noise density of %s is negative at %s (a negative resistance or 1/f "
                    "corner)",
                    ntform(s.kind, s.index).c_str(), fform(f).c_str());
        // Referring comes before the sum and the comparison, so the columns, the sum and the
        // dominant source all use the same referred powers.
        if (circ.inputnoise)
            p = refer_noise(p, refer);
        sum = scaled_add(sum, p);
        // The first source is taken even at zero power. The strict comparison keeps the earlier
        // source on a tie: powers 4, 9, 9 select the second.
        if (!any || scaled_less(pmax, p)) {
            any = true;
            pmax = p;
            domkind = s.kind;
            domindex = s.index;
        }
        if (s.column)
            column(scaled_sqrt(p));
    }
    // Powers add, not densities: source columns of 3 and 4 come from powers 9 and 16 and give a
    // sum column of 5.
    if (circ.noisesum)
        column(scaled_sqrt(sum));
    if (!first_found)
        gerror("x0found");

    // The comparison is with the previous call, so calls must follow the sweep order. After a
    // reset the stored -1 makes the first dominant source count as a change.
    if (domkind != ldomkind || domindex != ldomindex) {
        if (domkind > 0)
            side_report_put(strf("from %s onwards noise by %s dominates.\n", fform(f).c_str(),
                                 ntform(domkind, domindex).c_str()));
        ldomkind = domkind;
        ldomindex = domindex;
    }
    return first;
}
