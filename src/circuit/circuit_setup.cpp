// The set-up of a circuit once the input is read, and the scales of the
// nodal equations.
#include "circuit/circuit_setup.h"

#include <cmath>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/noise.h"
#include "circuit/unknowns.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "common/version.h"

namespace {

// Values that would make a noise density negative (and its square root not
// a number): a noisy resistor below 0 ohm (4kTR), a noisy op-amp with a
// negative 1/f corner (un^2 (1 + uc/f) and in^2 (1 + ic/f)).  Fatal, naming
// the component.
void check_noise_values()
{
    for (const Resistor &r : circ.rlist)
        if (r.noisy && r.value < 0)
            gerror2("noise of resistor '%s': its value %s is negative, and a negative resistance "
                    "has no thermal noise density; name the noisy components without it",
                    r.name.c_str(), xform(r.value).c_str());
    for (const OpAmp &o : circ.oplist) {
        if (o.noisy[0] && o.uc < 0)
            gerror2("noise of op-amp '%s': its 1/f corner uc = %s is negative, which makes its "
                    "voltage noise density negative",
                    o.name.c_str(), xform(o.uc).c_str());
        if ((o.noisy[1] || o.noisy[2]) && o.ic < 0)
            gerror2("noise of op-amp '%s': its 1/f corner ic = %s is negative, which makes its "
                    "current noise density negative",
                    o.name.c_str(), xform(o.ic).c_str());
    }
}

// Noise sources and noise columns.  A current noise at an op-amp input tied
// to ground drives no current through anything and is dropped.
void count_noise(FitDemands &fit)
{
    circ.nnoise = 0;
    circ.nnoisy = 0;
    for (const Resistor &r : circ.rlist) {
        circ.nnoise += r.noise ? 1 : 0;
        circ.nnoisy += r.noisy ? 1 : 0;
    }
    for (OpAmp &o : circ.oplist) {
        if (o.nodep == GNDNODE)
            o.noisy[1] = o.noise[1] = 0;
        if (o.nodem == GNDNODE)
            o.noisy[2] = o.noise[2] = 0;
        for (int j = 0; j < 3; j++) {
            circ.nnoise += o.noise[j] ? 1 : 0;
            circ.nnoisy += o.noisy[j] ? 1 : 0;
        }
    }
    if (circ.noisesum)
        circ.nnoise++;
    circ.ncols = circ.nnoise + 1;

    if (circ.nnoise > 0 && circ.nnoisy == 0)
        gerror("No noisy components! (Try 'noisy all')");
    check_noise_values();
    // A noise demand over no source would be dropped from the fit without
    // a trace: the input must name what is noisy.
    if (fit.minnoise && circ.nnoisy == 0)
        gerror(strf("'%s' needs noisy components: name them with 'noisy' (for example "
                    "'noisy all') before the 'fit' line",
                    fit.mininputnoise ? "mininputnoise" : "minnoise"));
    KES_CHECK(circ.nnoisy >= circ.nnoise || (circ.nnoisy == circ.nnoise - 1 && circ.noisesum));
}

void choose_mode(const FitDemands &fit)
{
    if (circ.uinput == NODEUNUSED && circ.iinput == NODEUNUSED)
        gerror("either 'uinput' or 'iinput' must be given");
    circ.inputmode = circ.uinput != NODEUNUSED ? 1 : 2;

    circ.compmode = -1;
    if (circ.nuout > 0 || circ.niout > 0 || circ.zin.on || circ.nopdiff > 0 || circ.maxinput)
        circ.compmode = circ.inputmode;
    if (circ.nopstab > 0) {
        if (circ.compmode != -1)
            gerror("modes TF and OPSTAB not allowed together");
        circ.compmode = 3;
    }
    // A noise target set by minnoise (a fit objective beside the fitted
    // transfer function) asks for no noise sweep.
    if (circ.nnoise > 0 || (circ.noisemode != 0 && !fit.minnoise)) {
        if (circ.compmode != -1)
            gerror("mode NOISE only alone");
        circ.compmode = 4;
    }
    if (circ.compmode == -1)
        gerror("no output mode");
    // A noise target alone names no column to write.
    if (circ.compmode == 4 && circ.nnoise == 0)
        gerror("noise: no noise output requested (name the noise sources, or 'sum', after the "
               "noise target)");

    // The source impedance enters only loop-gain and noise analyses.
    if ((circ.compmode == 3 || circ.compmode == 4 || circ.nmargin > 0 || fit.nminmargin > 0) &&
        circ.zdefault)
        message("The input impedance was not specified and set to 50 Ohm. Make sure this is "
                "what you want.");
}

// Adds the columns of one output to the row; `what` names the output in the
// messages ("uoutput"), `field` the record field in the internal ones
// ("circ.uout[i]").
void count_output(const OutputTypes &t, const char *what, const char *field)
{
    if (t.notype > MAXOTYPE || t.notype < 0)
        gerror(strf("%s.notype", field));
    if (t.notype == 0)
        message1("WARNING: %s: No output type specified", what);
    for (int k = 0; k < t.notype; k++) {
        // Checked here already because the code indexes circ.ntype.
        if (t.otype[k] < OT_DB || t.otype[k] > OT_GDEL)
            gerror(strf("%s.otype[k]", field));
        circ.ntype[t.otype[k]]++;
    }
    circ.ncols += t.notype;
}

void count_columns()
{
    for (const VoltageOutput &u : circ.uout)
        count_output(u.t, "uoutput", "circ.uout[i]");
    for (const OpAmp &o : circ.oplist) {
        if (o.opdiff.on)
            count_output(o.opdiff.t, "opdiff", "circ.oplist[i].opdiff");
        if (o.opstab.on)
            count_output(o.opstab.t, "opstab", "circ.oplist[i].opstab");
    }
    for (const CurrentOutput &c : circ.iout)
        count_output(c.t, "ioutput", "circ.iout[i]");
    if (circ.zin.on)
        count_output(circ.zin.t, "zin", "circ.zin");
    if (circ.maxinput)
        circ.ncols++;
}

void check_type_combinations(const FitDemands &fit)
{
    const int *n = circ.ntype;
    if (circ.maxinput && n[OT_DB])
        message("'maxinput' is plotted as absolute value, makes not much sense with dB values");
    if (fit.mininput) {
        if (fit.mininputf1 < circ.fmin)
            message("ke.mininputf1 < circ.fmin Note the NEW syntax: mininput fmin fmax value");
        if (fit.mininputf2 > circ.fmax)
            message("ke.mininputf2 > circ.fmax Note the NEW syntax: mininput fmin fmax value");
    }
    if (n[OT_DB] && (n[OT_ABS] || n[OT_RE] || n[OT_IM]))
        message("Plot of 'dB' together with 'Re', 'Im' or 'Abs' not recommended");
    if (n[OT_DB] && (n[OT_GDEL] || n[OT_PDEL]))
        message("Plot of 'dB' together with 'gdel' or 'pdel' not recommended");
    if (n[OT_PDEL])
        message("*** phase delay not debugged, needs proper sign and phasetracking");
    // The group delay is taken from the previous value of one output; there
    // is one such memory.
    if (n[OT_GDEL] > 1)
        gerror("only one group delay supported at this time.");
}

void noise_factors(FitDemands &fit)
{
    if (circ.nnoise == 0 && !fit.minnoise)
        return;
    double fourkt = 5.52264e-23 * (273.16 + in.temperature);
    double g2 = circ.gscale * circ.gscale;
    int kind;  // 1: a voltage quantity, 2: a current quantity
    if (circ.inputnoise) {
        if (circ.inputmode != 1 && circ.inputmode != 2)
            gerror("circ.inputmode");
        kind = circ.inputmode;
    } else {
        if (circ.noisemode != 1 && circ.noisemode != 2)
            gerror("circ.noisemode");
        kind = circ.noisemode;
    }
    if (kind == 1) {
        circ.noiseu = 1;
        circ.noisefact = fourkt;
        circ.noisei = 1 / g2;
    } else {
        circ.noiseu = g2;
        circ.noisefact = fourkt * g2;
        circ.noisei = 1;
    }
    fit.noisescale = 1;
    if (fit.mininputnoise) {
        if (circ.noisemode == 1 && circ.inputmode == 2)
            fit.noisescale = 1 / circ.gscale;
        else if (circ.noisemode == 2 && circ.inputmode == 1)
            fit.noisescale = circ.gscale;
    }
}

}  // namespace

void scale()
{
    double sum = 0;
    int n = 0;
    for (const Resistor &r : circ.rlist)
        if (r.value > 1 && r.value < 1e7) {
            sum += log(r.value);
            n++;
        }
    circ.rscale = n > 0 ? exp(sum / n) : 1000;

    sum = 0;
    n = 0;
    for (const Capacitor &c : circ.clist)
        if (c.value > 1e-12 && c.value < 1e-3) {
            sum += log(c.value);
            n++;
        }
    circ.cscale = n > 0 ? exp(sum / n) : 1e-6;

    circ.lscale = circ.rscale * circ.rscale * circ.cscale;
    circ.gscale = 1 / circ.rscale;
    circ.wscale = 1 / (circ.rscale * circ.cscale);
}

void setup_circuit(FitDemands &fit)
{
    KES_CHECK(circ.nfdep == circ.nc + circ.nl + circ.nop + 2 * circ.ntr);
    KES_CHECK(circ.ncomp == circ.nr + circ.nfdep);
    KES_CHECK(circ.nr == static_cast<int>(circ.rlist.size()) &&
              circ.nc == static_cast<int>(circ.clist.size()) &&
              circ.nl == static_cast<int>(circ.llist.size()) &&
              circ.nm == static_cast<int>(circ.mlist.size()) &&
              circ.ntr == static_cast<int>(circ.trlist.size()) &&
              circ.nop == static_cast<int>(circ.oplist.size()) &&
              circ.nnodes == static_cast<int>(circ.nodelist.size()) &&
              circ.nuout == static_cast<int>(circ.uout.size()) &&
              circ.niout == static_cast<int>(circ.iout.size()));
    circ.nunk = Unknowns::count();
    for (int i = 0; i < circ.ntr; i++)
        check_tline(i);

    // The noise columns come first: the mode depends on them.
    count_noise(fit);
    choose_mode(fit);

    for (int &n : circ.ntype)
        n = 0;
    count_columns();
    check_type_combinations(fit);

    if (fit.nparam > 0 && !circ.fit)
        message("parameters specified, but no fit");

    scale();

    // Factors from a solved unknown to volts or amperes per unit of
    // input: the current unknowns are scaled by rscale, and a current
    // input of one scaled unit is gscale amperes.
    if (circ.inputmode == 1) {
        circ.ufactor = 1;
        circ.ifactor = circ.gscale;
    } else {
        circ.ufactor = 1 / circ.gscale;
        circ.ifactor = 1;
    }

    noise_factors(fit);

    spa_create();
    spa_get();

    // Noise referred to the input needs the input's transfer function,
    // which a floating voltage input does not give.
    if (circ.inputnoise && circ.inputmode == 1 && circ.inode2 != GNDNODE)
        gerror(strf("input-referred noise for floating voltage input currently not supported.\n"
                    "Please ask %s if you need it.",
                    kContact));
    if (circ.inputnoise && circ.compmode == 4)
        refertf_alloc();
}
