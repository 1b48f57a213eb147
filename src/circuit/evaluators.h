// The outputs of a circuit as pure functions of one solution.
//
// Each evaluator takes the frequency (Hz, where the output depends on it)
// and a solution of the nodal matrix (FrequencySolver, frequency_solver.h)
// and returns the output's value; none writes anything, none keeps any
// memory, so the sweep, the fit's objective and its derivatives, the
// margin search and the sensitivity loop all get the same values from the
// same solution.  They read the model as it is (element values, op-amp
// models, the input factor and the scales of the set-up).
//
// The kind of solution each needs:
//   - transfer functions (uoutput_value .. max_input_value): the direct
//     solution of the input's kind (SPA_TF_VOLTAGE or SPA_TF_CURRENT), a
//     source of 1 V or 1 A;
//   - loop_gain: the direct solution of SPA_LOOP_GAIN for that op-amp;
//   - noise_power and noise_sum: the transposed solution of SPA_NOISE;
//   - input_transfer: the direct solution of the input's kind.
// Node numbers are those of circ.nodelist (GNDNODE counts as 0 V), current
// numbers those of circuit/unknowns.h.
#pragma once

#include <complex>
#include <vector>

#include "common/scaled_power.h"

using Solution = std::vector<std::complex<double>>;

// Voltage of node `node` (GNDNODE: 0) in the solution, in scaled units.
std::complex<double> node_voltage(const Solution &x, int node);

// A voltage output at `node`: factor * ufactor * V(node), where factor is
// the input factor with its sign (V per V or per A of input).
std::complex<double> uoutput_value(const Solution &x, int node);

// A current output of current unknown `cur`: factor * ifactor * x(cur).
std::complex<double> ioutput_value(const Solution &x, int cur);

// The input impedance: factor * rscale * (V(inode) - V(inode2)) / Iin
// (Ohm), divided by Smith's method.  An input current of exactly 0 is the
// fatal error "zin: input current is zero".
std::complex<double> zin_value(const Solution &x);

// The differential input voltage of op-amp k at f per unit input, without
// the input factor: ufactor * V(out) / A(f), which the op-amp's equation
// makes equal to ufactor * (V(+) - V(-)) but without the cancellation of
// the two nearly equal input voltages; ufactor * (V(+) - V(-)) itself
// where 1/A(f) is 0 (infinite gain).
std::complex<double> opdiff_value(double f, const Solution &x, int k);

// The loop gain of op-amp k at f from the solution of its loop-gain kind:
// L = A(f) (V(+) - V(-)), the signal it gives back at its output for 1 V
// there.  An inverting amplifier with feedback factor beta has -A beta.
std::complex<double> loop_gain(double f, const Solution &x, int k);

// What limits the maximum input: kind 1 output voltage (umax), 2 output
// current (imax), 3 slew rate (sr), of op-amp `op`; kind -1 when nothing
// limits.
struct InputLimit {
    double value = 9e99;
    int kind = -1;
    int op = -1;
};

// The maximum input at f: with a = 1 (maxinput), the amplitude of the node
// voltage or component current of maxsignal per unit input, and per
// op-amp the output amplitude u and output current c per unit input, the
// smallest of a umax/u, a sr/(2 pi f u) and a imax/c, compared in this
// order op-amp by op-amp; 9e99 when nothing limits.  Quantities that are
// zero (and the slew rate at 0 Hz) set no limit.  A circ.maxinput other
// than 1, 2 or 3 is the fatal error "output_tf: circ.maxinput".
InputLimit max_input_value(double f, const Solution &x);

// The same for the signal `mode` (1 maximum input, 2 signal at node
// `signal`, 3 signal of current unknown `signal`) instead of circ.maxinput
// and circ.maxsignal: the fit's mininput and minsignal objectives.
InputLimit max_input_value(double f, const Solution &x, int mode, int signal);

// One noise source: kind 1 thermal noise of resistor `index`, 2 voltage
// noise of op-amp `index`, 3 and 4 the current noise into its + and -
// input (the codes of ntform); `column` when it has a result column of its
// own.
struct NoiseSource {
    int kind;
    int index;
    bool column;
};

// The active noise sources (`noisy` set; current noises of inputs at ground
// left out) in the order of their columns: resistors, then per op-amp its
// voltage noise and its + and - input current noises.
std::vector<NoiseSource> noise_sources();

// Power density of one source at the noise output at f from the transposed
// noise solution y: 4kTR |y(R)|^2 (with circ.noisefact), op_unoise(f)
// noiseu |y(op)|^2, op_inoise(f) noisei |y(node of the input)|^2, in V^2/Hz
// or A^2/Hz, not referred to the input.  An op-amp source below 1e-10 Hz is
// fatal (op_unoise, op_inoise).
// noise_power_scaled keeps the power as a scaled power (common/scaled_power.h),
// which neither overflows nor underflows for magnitudes beyond 1e154 or
// below 1e-154; noise_power is its double value.
ScaledPower noise_power_scaled(double f, const Solution &y, const NoiseSource &source);
double noise_power(double f, const Solution &y, const NoiseSource &source);

// A power density referred to the input by the input transfer `refer`
// (input_transfer): p / refer, and 0 for p = 0 (a source that does not
// reach the output contributes nothing, also where the input does not
// reach it either).
ScaledPower refer_noise(ScaledPower p, ScaledPower refer);
double refer_noise(double p, double refer);

// The sum of the power densities of `sources` at f, each referred by
// `refer` when circ.inputnoise is set, added in list order (the scaled
// power, and its double value).
ScaledPower noise_sum_scaled(double f, const Solution &y, const std::vector<NoiseSource> &sources,
                             ScaledPower refer);
double noise_sum(double f, const Solution &y, const std::vector<NoiseSource> &sources,
                 double refer);

// |H(f)|^2 of the transfer from the input to the noise output, from the
// direct solution of the input's kind: the squared magnitude of the noise
// node's voltage (circ.noisemode 1) or of the noise component's current
// (2), in scaled units; another noise mode is the fatal error
// "compute_refertf noisemode".  The scaled power, and its double value.
ScaledPower input_transfer_scaled(const Solution &x);
double input_transfer(const Solution &x);
