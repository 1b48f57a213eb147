// Noise contributions, their columns, the dominant source and the input
// transfer table of input-referred noise.
#include "circuit/noise.h"

#include <cmath>
#include <new>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/nodal_matrix.h"
#include "circuit/opamp_model.h"
#include "circuit/sweep.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/result_table.h"
#include "common/side_report.h"

namespace {

// Noise source kinds, in the codes of ntform().
enum { kResistor = 1, kOpVoltage = 2, kOpCurrentP = 3, kOpCurrentM = 4 };

// |H(f_i)|^2 from the input to the noise output, per sweep frequency.
std::vector<double> refertf;

// The dominant source of the previous frequency (-1: none yet).
int ldomkind = -1, ldomindex = -1;

double mag2(cplx z)
{
    return std::norm(z);
}

// The solved value of the output's transfer at the voltage of node n.
cplx node_transfer(int node)
{
    KES_CHECK(node >= 0 && node < circ.nnodes);
    return spa.sol[circ.ncomp + node];
}

}  // namespace

void noise_init()
{
    refertf.clear();
    refertf.shrink_to_fit();
    noise_sweep_start();
}

void noise_sweep_start()
{
    ldomkind = -1;
    ldomindex = -1;
}

void refertf_alloc()
{
    KES_CHECK(circ.fsteps >= 0);
    try {
        refertf.assign(static_cast<size_t>(circ.fsteps) + 1, 0.0);
    } catch (const std::bad_alloc &) {
        gerror("malloc refertf");
    } catch (const std::length_error &) {
        gerror("malloc refertf");
    }
}

double compute_refertf(double f)
{
    solve_at(circ.inputmode, f, 0);
    switch (circ.noisemode) {
    case 1:
        return mag2(node_transfer(circ.noisenode));
    case 2:
        KES_CHECK(circ.noisecomp >= 0 && circ.noisecomp < circ.nunk);
        return mag2(spa.sol[circ.noisecomp]);
    default:
        gerror("compute_refertf noisemode");
    }
}

void compute_refertf_all(const std::vector<double> &freqs)
{
    KES_CHECK(freqs.size() == refertf.size() && !freqs.empty());
    factorfreq = freqs[0];
    spa_order(circ.inputmode, freqs[0], 0);
    bool warned = false;
    for (size_t i = 0; i < freqs.size(); i++) {
        refertf[i] = compute_refertf(freqs[i]);
        if (refertf[i] == 0 && !warned) {
            message(strf("inputnoise: the input does not reach the noise output at %s; the "
                         "input-referred noise is infinite there",
                         fform(freqs[i]).c_str()));
            warned = true;
        }
    }
}

double compute_one_noise(double f, int i)
{
    solve_at(SPA_NOISE, f, 0);
    // The per-frequency sensitivity update joins here, after the columns.
    return output_noise(f, i);
}

double output_noise(double f, int i)
{
    double refer = 1;
    if (circ.inputnoise) {
        KES_CHECK(i >= 0 && static_cast<size_t>(i) < refertf.size());
        refer = refertf[i];
    }
    double sum = 0;
    double pmax = -1;
    int domkind = -1, domindex = -1;
    bool first_found = false;
    double first = 0;

    auto column = [&](double v) {
        res_put(v);
        res_range(v, false);
        if (!first_found) {
            first = v;
            first_found = true;
        }
    };
    auto contribution = [&](double p, int kind, int index, int own_column) {
        // A source that does not reach the output contributes nothing, also
        // where the input does not reach it either.
        if (circ.inputnoise)
            p = p == 0 ? 0 : p / refer;
        sum += p;
        if (p > pmax) {
            pmax = p;
            domkind = kind;
            domindex = index;
        }
        if (own_column)
            column(sqrt(p));
    };

    for (int j = 0; j < circ.nr; j++) {
        const Resistor &r = circ.rlist[j];
        if (r.noisy)
            contribution(circ.noisefact * r.value * mag2(spa.sol[circ.nfdep + j]), kResistor, j,
                         r.noise);
    }
    const int first_op = circ.nc + circ.nl + 2 * circ.ntr;
    for (int k = 0; k < circ.nop; k++) {
        const OpAmp &o = circ.oplist[k];
        if (o.noisy[0])
            contribution(op_unoise(k, f) * circ.noiseu * mag2(spa.sol[first_op + k]), kOpVoltage,
                         k, o.noise[0]);
        // Current noise into an input at ground goes nowhere; the set-up has
        // dropped those sources already.
        if (o.noisy[1] && o.nodep != GNDNODE)
            contribution(op_inoise(k, f) * circ.noisei * mag2(node_transfer(o.nodep)),
                         kOpCurrentP, k, o.noise[1]);
        if (o.noisy[2] && o.nodem != GNDNODE)
            contribution(op_inoise(k, f) * circ.noisei * mag2(node_transfer(o.nodem)),
                         kOpCurrentM, k, o.noise[2]);
    }
    if (circ.noisesum)
        column(sqrt(sum));
    if (!first_found)
        gerror("x0found");

    if (domkind != ldomkind || domindex != ldomindex) {
        if (domkind > 0)
            side_report_put(strf("from %s onwards noise by %s dominates.\n", fform(f).c_str(),
                                 ntform(domkind, domindex).c_str()));
        ldomkind = domkind;
        ldomindex = domindex;
    }
    return first;
}
