// Set-up of a circuit after the input is read: checks the circuit record as
// a whole, decides what the sweep computes, counts the result columns,
// chooses the scales of the equations and creates the nodal matrix.
#pragma once

// What the fit's design objectives ask of the circuit set-up, and what the
// set-up decides for them.  The caller copies it from and back to the fit
// record.
struct FitDemands {
    int minnoise = 0;        // in: noise is an objective
    int mininputnoise = 0;   // in: input-referred noise is an objective
    int mininput = 0;        // in: the maximum input is an objective ...
    double mininputf1 = 0;   // ... from this frequency (Hz)
    double mininputf2 = 0;   // ... to this one
    int nparam = 0;          // in: fit parameters declared
    int nminmargin = 0;      // in: phase-margin objectives
    double noisescale = 1;   // out: factor of the noise objective
};

// Completes `circ` in circuit mode once the input is read: the mode of the
// run (circ.compmode), the noise counts, the result columns (circ.ncols,
// circ.ntype), the scales, the output and noise factors, and the nodal
// matrix with all its handles.  Every inconsistency of the input ends the
// run with a fatal error; doubtful combinations of outputs are warned
// about, in the order the checks run.
void setup_circuit(FitDemands &fit);

// Sets circ.rscale (geometric mean of the resistors between 1 Ohm and
// 10 MOhm, both excluded; 1000 without any), circ.cscale (geometric mean of
// the capacitors between 1 pF and 1 mF, both excluded; 1e-6 without any),
// and from them circ.lscale = rscale^2 cscale, circ.gscale = 1/rscale and
// circ.wscale = 1/(rscale cscale), so that typical matrix entries are
// near 1.
void scale();
