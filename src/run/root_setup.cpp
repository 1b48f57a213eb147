// Root-mode set-up: coefficient rules, alias-mode outputs and row layout.
#include "run/root_setup.h"

#include "circuit/circuit.h"
#include "common/messages.h"
#include "root/root_record.h"
#include "root/root_sweep.h"

namespace {

// Requests whose analyses do not exist yet: a run that asks for one ends
// before any result is written rather than silently leaving it out.
void refuse_unavailable()
{
    struct Request {
        bool on;
        const char *what;
    };
    const Request requests[] = {
        {root.rmode == 3, "iir fsamp start"},
        {root.iirstab != 0, "iirstab"},
        {root.iirround != 0, "iirround"},
        {root.iirdcgain != 0, "iirdcgain"},
        {root.iirmax != 0, "iirmax"},
        {root.cfile != 0, "cfile"},
    };
    for (const Request &r : requests)
        if (r.on)
            gerror1("instruction '%s': the analysis it requests is not available yet", r.what);
}

}  // namespace

void setup_count_root()
{
    refuse_unavailable();
    // The generator takes the coefficients as polynomials in s; those of a
    // digital filter are in z^-1 and would give another spectrum.
    if (root.rndgen && root.rmode == 2 && (root.na > 0 || root.nb > 0))
        gerror("rndgen: the noise generator needs a transfer function in s, "
               "but the coefficients of IIR mode are in z^-1");
    root_setup_rules();
}

void root_setup_rules()
{
    // The recursion divides by b0; the filter is always normalised to it.
    if (root.rmode == 2 && root.nb > 0) {
        if (root.b[0] != 1) {
            message1("IIR mode: b0 forced to 1 (was %g)", root.b[0]);
            root.b[0] = 1;
        }
        // A fitted b0 would leave 1 at the first step of the fit.
        if (root.bflag[0] & kCoefParam)
            gerror("IIR mode/fit: b0 is always 1, cannot be parameter");
    }

    if (root.rndgen == 2) {
        if (root.ot.n != 1) {
            message("only one output with rndgenalias");
            root.ot.n = 1;
        }
        if (root.ot.otype[0] != OT_DB && root.ot.otype[0] != OT_ABS) {
            message("output 'abs' set with rndgenalias");
            root.ot.otype[0] = OT_ABS;
        }
    }

    if (root.ot.n > MAXOTYPE)
        gerror1("tfoutput: at most %d output types, %d given", MAXOTYPE, root.ot.n);
    circ.ncols = root_columns();
    for (int k = 0; k < root.ot.n; k++) {
        const int code = root.ot.otype[k];
        if (code < OT_DB || code > OT_GDEL)
            gerror("root.ot.otype[k]");
        circ.ntype[code]++;
    }
    // The root-mode part of a sensitivity analysis is set up here once
    // sensitivities exist.
}
