// Set-up of a run after the input is read.
#include "run/setup_count.h"

#include <string>

#include "circuit/circuit.h"
#include "circuit/circuit_setup.h"
#include "circuit/sensitivity.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/fitted_function.h"
#include "root/root_record.h"
#include "root/root_sens.h"
#include "run/root_setup.h"

// Selects the init file's first gnuplot terminal when the input selected
// none; a terminal that writes a file plots into <basename>.<suffix> and
// the margin plot into <basename>-margin.<suffix>.
void default_gnuterm()
{
    if (circ.ngnuterm > 0 || in.ngnuterm < 1)
        return;
    const GnuTerm &t = in.gnuterm[0];
    circ.gnuterm.push_back(0);
    circ.gnufile.push_back(t.tofile ? opt.basename + "." + t.suffix : std::string());
    circ.gnumfile.push_back(t.tofile ? opt.basename + "-margin." + t.suffix : std::string());
    circ.ngnuterm = 1;
}

void setup_count()
{
    default_gnuterm();

    // Without a fit the sweep must be given; a fit takes the frequencies of
    // its data file.
    if (circ.ftype == -1 && !circ.fit)
        gerror("missing 'freq' instruction");
    if (circ.ftype == 2 && circ.fsource == 1 && !(circ.fmin > 0 && circ.fmax > 0))
        gerror2("freq log: a logarithmic sweep needs frequencies above 0 Hz (fmin = %g Hz, "
                "fmax = %g Hz)",
                circ.fmin, circ.fmax);

    // Root mode has a set-up of its own and no matrix.
    if (root.rmode != 0) {
        setup_count_root();
        if (circ.sens) {
            if (circ.sensallop || circ.senssameop)
                message("sens: 'allop' and 'sameop' are ignored in root mode (no op-amps)");
            circ.nsens = setup_rsens(circ.sensrel);
        }
        return;
    }

    if (!circ.cmode)
        gerror("the input describes neither a circuit nor a transfer function");
    FitDemands fit;
    fit.minnoise = ke.minnoise;
    fit.mininputnoise = ke.mininputnoise;
    fit.mininput = ke.mininput;
    fit.mininputf1 = ke.mininputf1;
    fit.mininputf2 = ke.mininputf2;
    fit.nparam = ke.nparam;
    fit.nminmargin = ke.nminmargin;
    fit.noisescale = ke.noisescale;
    setup_circuit(fit);
    ke.minnoise = fit.minnoise;
    ke.noisescale = fit.noisescale;

    // The output whose sensitivities are measured is the one a fit would
    // use.
    if (circ.sens) {
        first_setup(2);
        setup_csens(fitted_output);
    }
}
