// The outputs of a circuit as pure functions of one solution.
#include "circuit/evaluators.h"

#include <cmath>

#include "circuit/circuit.h"
#include "circuit/opamp_model.h"
#include "circuit/unknowns.h"
#include "common/messages.h"
#include "common/numerics.h"

using cplx = std::complex<double>;

namespace {

// Limit kinds, in the codes of itform().
enum { kVoltage = 1, kCurrent = 2, kSlewRate = 3 };

// Noise source kinds, in the codes of ntform().
enum { kResistor = 1, kOpVoltage = 2, kOpCurrentP = 3, kOpCurrentM = 4 };

// Enters only the voltage output, the current output and the input impedance; the op-amp
// difference, loop gain, maximum input and noise below are formed without it.
double input_factor()
{
    return circ.factorsign * circ.factor;
}

}  // namespace

cplx node_voltage(const Solution &x, int node)
{
    // Ground has no entry in the solution, so it must be answered before the range check and the
    // indexing.
    if (node == GNDNODE)
        return 0;
    KES_CHECK(node >= 0 && node < circ.nnodes);
    return x[Unknowns::node(node)];
}

cplx uoutput_value(const Solution &x, int node)
{
    return input_factor() * circ.ufactor * node_voltage(x, node);
}

cplx ioutput_value(const Solution &x, int cur)
{
    // `cur` indexes the solution directly, with no translation through Unknowns and no ground
    // case, so the whole range of unknowns is accepted.
    KES_CHECK(cur >= 0 && cur < circ.nunk);
    return input_factor() * circ.ifactor * x[cur];
}

cplx zin_value(const Solution &x)
{
    cplx v = node_voltage(x, circ.inode);
    if (circ.inode2 != GNDNODE)
        v -= node_voltage(x, circ.inode2);
    cplx i = x[Unknowns::source()];
    // Only an exact zero is refused; a tiny current still goes through the division and gives a
    // very large impedance.
    if (i.real() == 0 && i.imag() == 0)
        gerror("zin: input current is zero");
    // rscale is ufactor / ifactor in both input modes: 1 / gscale for a voltage input, (1 /
    // gscale) / 1 for a current input. One factor therefore serves both.
    return input_factor() * circ.rscale * smith_div(v, i);
}

cplx opdiff_value(double f, const Solution &x, int k)
{
    KES_CHECK(k >= 0 && k < circ.nop);
    const OpAmp &o = circ.oplist[k];
    // The op-amp's own equation V(+) - V(-) = V(out)/A(f) gives the
    // difference from the output, accurate to its last digits; the two
    // input voltages it is the difference of agree in all but about
    // log10(A) of theirs.  An op-amp of infinite gain leaves only them.
    const cplx ig = opigain(k, f);
    if (ig.real() == 0 && ig.imag() == 0)
        return circ.ufactor * (node_voltage(x, o.nodep) - node_voltage(x, o.nodem));
    return circ.ufactor * (node_voltage(x, o.nodeo) * ig);
}

cplx loop_gain(double f, const Solution &x, int k)
{
    KES_CHECK(k >= 0 && k < circ.nop);
    const OpAmp &o = circ.oplist[k];
    // A ratio of voltages, so no scale factor enters. With A = 1e5, V(+) = 0 and V(-) = 0.1 the
    // result is -1e4.
    return opgain(k, f) * (node_voltage(x, o.nodep) - node_voltage(x, o.nodem));
}

InputLimit max_input_value(double f, const Solution &x)
{
    return max_input_value(f, x, circ.maxinput, circ.maxsignal);
}

InputLimit max_input_value(double f, const Solution &x, int mode, int signal)
{
    // Amplitude of the limited signal per unit input. Each limit below is first an input
    // amplitude, and a converts it: with umax = 12, u = 6 and a = 3 the input may reach 2 and the
    // signal 6.
    double a;
    switch (mode) {
    case 1:
        a = 1;
        break;
    case 2:
        a = circ.ufactor * std::abs(node_voltage(x, signal));
        break;
    case 3:
        KES_CHECK(signal >= 0 && signal < circ.nunk);
        a = circ.ifactor * std::abs(x[signal]);
        break;
    default:
        gerror("output_tf: circ.maxinput");
    }

    InputLimit b;
    // The strict comparison keeps the earlier op-amp and kind on a tie, and leaves kind and op at
    // -1 when no limit is below the initial 9e99.
    auto candidate = [&](double limit, int kind, int op) {
        if (limit < b.value) {
            b.value = limit;
            b.kind = kind;
            b.op = op;
        }
    };
    for (int i = 0; i < circ.nop; i++) {
        const OpAmp &o = circ.oplist[i];
        double u = circ.ufactor * std::abs(node_voltage(x, o.nodeo));
        double c = std::abs(x[Unknowns::opamp(i)]) * circ.ifactor;
        // An output that does not move, or moves at 0 Hz, sets no limit of
        // that kind (the quotient would be infinite or undefined).
        if (u > 0) {
            candidate(a * o.umax / u, kVoltage, i);
            // A sine of amplitude U has the steepest slope 2 pi f U. With sr = 1e6, f = 1e5, u = 1
            // and a = 1 the limit is about 1.59.
            if (f > 0)
                candidate(a * o.sr / (kTwoPi * f * u), kSlewRate, i);
        }
        if (c > 0)
            candidate(a * o.imax / c, kCurrent, i);
    }
    return b;
}

// `noisy` decides whether a source is listed at all; `noise` only sets its column flag. A source
// without a column thus still counts in noise_sum.
std::vector<NoiseSource> noise_sources()
{
    std::vector<NoiseSource> sources;
    for (int j = 0; j < circ.nr; j++) {
        const Resistor &r = circ.rlist[j];
        if (r.noisy)
            sources.push_back({kResistor, j, r.noise != 0});
    }
    for (int k = 0; k < circ.nop; k++) {
        const OpAmp &o = circ.oplist[k];
        if (o.noisy[0])
            sources.push_back({kOpVoltage, k, o.noise[0] != 0});
        // Current noise into an input at ground goes nowhere.
        if (o.noisy[1] && o.nodep != GNDNODE)
            sources.push_back({kOpCurrentP, k, o.noise[1] != 0});
        if (o.noisy[2] && o.nodem != GNDNODE)
            sources.push_back({kOpCurrentM, k, o.noise[2] != 0});
    }
    return sources;
}

ScaledPower noise_power_scaled(double f, const Solution &y, const NoiseSource &s)
{
    switch (s.kind) {
    case kResistor: {
        KES_CHECK(s.index >= 0 && s.index < circ.nr);
        // The entry of y at the resistor's own equation is the transfer from a unit source there
        // to the noise output; squaring it turns the source density into output density.
        return scaled_mul(circ.noisefact * circ.rlist[s.index].value,
                          scaled_norm(y[Unknowns::resistor(s.index)]));
    }
    case kOpVoltage:
        KES_CHECK(s.index >= 0 && s.index < circ.nop);
        return scaled_mul(op_unoise(s.index, f) * circ.noiseu,
                          scaled_norm(y[Unknowns::opamp(s.index)]));
    case kOpCurrentP:
    case kOpCurrentM: {
        KES_CHECK(s.index >= 0 && s.index < circ.nop);
        const OpAmp &o = circ.oplist[s.index];
        int node = s.kind == kOpCurrentP ? o.nodep : o.nodem;
        KES_CHECK(node != GNDNODE);
        // Current noise enters at the input's node, so the node's entry of y is the transfer,
        // where voltage noise takes the op-amp's own equation.
        return scaled_mul(op_inoise(s.index, f) * circ.noisei, scaled_norm(node_voltage(y, node)));
    }
    default:
        gerror("noise_power: source kind");
    }
}

double noise_power(double f, const Solution &y, const NoiseSource &s)
{
    return scaled_value(noise_power_scaled(f, y, s));
}

ScaledPower refer_noise(ScaledPower p, ScaledPower refer)
{
    // The zero test comes before the division because `refer` may be zero too, and 0 / 0 would
    // spoil a whole sum.
    return p.m == 0 ? ScaledPower{} : scaled_div(p, refer);
}

double refer_noise(double p, double refer)
{
    return scaled_value(refer_noise(scaled_plain(p), scaled_plain(refer)));
}

ScaledPower noise_sum_scaled(double f, const Solution &y, const std::vector<NoiseSource> &sources,
                             ScaledPower refer)
{
    ScaledPower sum;
    for (const NoiseSource &s : sources) {
        const ScaledPower p = noise_power_scaled(f, y, s);
        // Each term is referred before it is added, so silent sources pass as 0 even with a zero
        // `refer`. Without circ.inputnoise `refer` is not used, and an empty list gives zero.
        sum = scaled_add(sum, circ.inputnoise ? refer_noise(p, refer) : p);
    }
    return sum;
}

double noise_sum(double f, const Solution &y, const std::vector<NoiseSource> &sources,
                 double refer)
{
    return scaled_value(noise_sum_scaled(f, y, sources, scaled_plain(refer)));
}

// Squared because it divides power densities: a transfer of magnitude 10 gives 100 and refers a
// density of 400 as 4.
ScaledPower input_transfer_scaled(const Solution &x)
{
    switch (circ.noisemode) {
    case 1:
        return scaled_norm(node_voltage(x, circ.noisenode));
    case 2:
        KES_CHECK(circ.noisecomp >= 0 && circ.noisecomp < circ.nunk);
        return scaled_norm(x[circ.noisecomp]);
    default:
        gerror("compute_refertf noisemode");
    }
}

double input_transfer(const Solution &x)
{
    return scaled_value(input_transfer_scaled(x));
}
