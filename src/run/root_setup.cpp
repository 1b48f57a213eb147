// Root-mode set-up: coefficient rules, alias-mode outputs and row layout.
#include "run/root_setup.h"

#include "circuit/circuit.h"
#include "common/messages.h"
#include "root/root_record.h"
#include "root/root_sweep.h"

namespace {

// The digital-filter requests that the rest of the input makes pointless
// or impossible: warned or refused before anything is computed.
void check_filter_requests()
{
    const bool iir = root.rmode == 2;
    if (!iir) {
        if (root.cfile)
            message("cfile: C code is written for digital filters ('iir') only: no C code");
        if (root.iirmax)
            message("iirmax: the maximum input is estimated for digital filters ('iir') "
                    "only: no estimation");
        return;
    }
    if (root.cfile && root.na == 0)
        gerror("cfile: the filter has no a coefficients (a0 ...): it cannot be written as "
               "C code");
    if (root.cfile && (root.npole > 0 || root.nzero > 0 || root.delay != 0 ||
                       root.factorsign * root.factor != 1 || root.ffactor != 1))
        message("cfile: the C code holds the a and b coefficients only; the poles, zeros, "
                "delay, factor and ffactor of the input are not in it");
    if (!circ.fit) {
        if (root.iirround)
            message("iirround: coefficients are rounded at the end of a fit; without 'fit' "
                    "it has no effect");
        if (root.iirdcgain)
            message("iirdcgain: a0 follows from the dc gain during a fit; without 'fit' it "
                    "has no effect");
    }
}

}  // namespace

void setup_count_root()
{
    // The generator takes the coefficients as polynomials in s; those of a
    // digital filter are in z^-1 and would give another spectrum.
    if (root.rndgen && root.rmode == 2 && (root.na > 0 || root.nb > 0))
        gerror("rndgen: the noise generator needs a transfer function in s, "
               "but the coefficients of IIR mode are in z^-1");
    check_filter_requests();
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
}
