// Sensitivities of a circuit's one computed output to every component value
// and, on request, to the op-amp model parameters: the entry list of the
// circuit and the update at each frequency of the final sweep, on the
// sensitivity table of common/sens_table.h.
//
// The update keeps its own FrequencySolver in the sweep's kind (the loop
// gain of the op-amp under test, the noise kind solved transposed): every
// perturbed value is a refill and refactor at the sweep's frequency with
// the kept pivot order, two per entry, and the output is evaluated from
// that solution by the same pure evaluator as the nominal value, so that
// the input factor of an output appears in both and cancels in the
// relative sensitivity.
#pragma once

#include <complex>
#include <functional>

#include "circuit/evaluators.h"

// The measured output at f from a solution of the sweep's kind (direct for
// transfer functions and loop gain, transposed for noise); for noise the
// density at the output, V/sqrt(Hz) or A/sqrt(Hz), not referred to the
// input.
using SensFunction = std::function<std::complex<double>(double f, const Solution &x)>;

// Builds the entry list of circuit mode for the sweep of circ.compmode:
// every resistor, capacitor, inductor (their values) and mutual inductance
// (its coupling factor); "%s:len", "%s:z0", "%s:c", "%s:r", "%s:g", "%s:fg"
// of every transmission line; "zin" (the source impedance) in the
// loop-gain and noise sweeps; with circ.sensallop per op-amp "%s:a0",
// "%s:gbw", "%s:delay", "%s:pole%d:f" (and ":q" of a complex pole), the
// zeros likewise, "%s:umax", "%s:imax", "%s:sr" with a maximum-input
// output and "%s:un", "%s:uc", "%s:in", "%s:ic" in a noise sweep; with
// circ.senssameop the same fields as groups "allop:..." that change all
// op-amps together.  Sets circ.nsens and keeps `value` for the updates.
// Fatal: more than one computed output ("only ONE computed output allowed
// for sensitivity calculations"), op-amps of different types or pole and
// zero counts with sameop ("All op-amps must be the same type with 'sens
// sameop'"), a circuit without any value to vary, an unknown
// circ.compmode ("circ.compmode").
void setup_csens(SensFunction value);

// The update at frequency f, index i of the sweep, from the sweep's own
// solution `nominal` of that frequency: the nominal value F0 = value(f,
// nominal), then every entry changed up and down with the sensitivity
// solver (sens_update).  For noise referred to the input the derivative is
// divided by the input transfer of the sweep at i.  Leaves every model
// value as it was.
void csens_update(double f, int i, const Solution &nominal);
