// Preparation of a fit.
#include "fit/fit_setup.h"

#include <cmath>
#include <cstdio>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/sweep.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numerics.h"
#include "common/options.h"
#include "common/output_types.h"
#include "common/result_table.h"
#include "common/temp_files.h"
#include "common/version.h"
#include "fit/cobyla.h"
#include "fit/crs.h"
#include "fit/dsa.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fitted_function.h"
#include "fit/ssq.h"
#include "root/root_record.h"

namespace {

// Complex data carry two values per point, re and im, beside the frequency. fit_setup counts the
// expected columns by this test, and first_setup decides by it whether the plot needs room for
// phases.
bool complex_data()
{
    return ke.filetype == FT_REIM || ke.filetype == FT_DBDEG || ke.filetype == FT_ABSDEG;
}

// The settings and objectives the requested searches need, checked before
// anything runs, so that no search is lost to a setting that was wrong
// from the start.
void check_searches()
{
    if (opt.dsa)
        dsa_check_settings();
    if (opt.crs)
        crs_check_settings();
    if (opt.powell || opt.powell2)
        cobyla_check_settings(opt.powell2);
}

// Widens the plot's phase range to the phases of the complex data, in
// every phase type of the fitted output.
void widen_phase_range()
{
    for (int k = 0; k < ke.ot.notype; k++) {
        const int type = ke.ot.otype[k];
        if (!is_phase_type(type))
            continue;
        for (const DataPoint &d : ke.d) {
            if (d.type != DP_COMPLEX)
                continue;
            // Each phase is in degrees and follows the convention of its output type. In the last
            // case re = 0 and im = 1 give atan2 = pi/2, hence 90.
            double deg;
            if (type == OT_DEGP)
                deg = zdegp(d.re, d.im);
            else if (type == OT_DEGM)
                deg = zdegm(d.re, d.im);
            else
                deg = std::atan2(d.im, d.re) * kDegPerRad;
            res_range(deg, true);
        }
    }
}

}  // namespace

void first_setup(int announce)
{
    // Cleared first because choose_circuit_function sets these only for the output it finds, and
    // in noise mode it takes FN_NONE to mean that no single source was chosen.
    ke.functype = FN_NONE;
    ke.fitidx1 = ke.fitidx2 = -1;
    if (!circ.cmode) {
        ke.ot.notype = root.ot.n;
        for (int k = 0; k < MAXOTYPE; k++)
            ke.ot.otype[k] = root.ot.otype[k];
    } else {
        choose_circuit_function(announce);
    }
    // Must follow the choice above, since widen_phase_range goes through the output types in
    // ke.ot.
    if (circ.fit && complex_data())
        widen_phase_range();
}

void fit_setup()
{
    if (circ.fsteps == 0)
        gerror("0 frequency steps prints debugging output, not usable with fit");

    // The frequency plus one or two values: FT_REIM data need 3 computed columns, real data 2.
    // With complex data ncols = 2 is therefore fatal, while with real data ncols = 3 only warns
    // and the setup goes on.
    const int datacols = complex_data() ? 3 : 2;
    if (circ.ncols > datacols)
        message("Warning: more columns computed than in data file");
    else if (circ.ncols < datacols)
        gerror("more columns in data file than computed");

    if (ke.nparam < 1 || ke.nparam > MAXPARAM)
        gerror("illegal number of parameters");
    // Overrides the option in the global settings, so it holds beyond this function.
    if (ke.nparam == 1)
        opt.truederivs = 1;
    check_searches();

    ssq_reset();
    // A file left from an earlier setup is closed before the pointer is replaced, or its handle
    // would be lost.
    if (tempfp)
        fclose(tempfp);
    tempfp = tempfile();
    if (!tempfp)
        gerror("fit_setup: tmpfile");

    // Runs after the column and parameter checks, so input rejected by those builds no solvers.
    first_setup(1);
    if (circ.cmode) {
        erc();
        // These objectives read the transfer from the input, which only a
        // transfer-function fit solves for.
        if ((ke.mininput || ke.mininputnoise) && circ.compmode != SPA_TF_VOLTAGE &&
            circ.compmode != SPA_TF_CURRENT)
            gerror("'mininput', 'minsignal' and 'mininputnoise' need a fitted transfer function "
                   "(uoutput, ioutput, zin, maxinput or opdiff)");
        if (ke.mininputnoise && circ.inputmode == 1 && circ.inode2 != GNDNODE)
            gerror(strf("input-referred noise for floating voltage input currently not supported.\n"
                        "Please ask %s if you need it.",
                        kContact));
    }

    // Only the kCoefParam bit of aflag[0] counts here; other flags set on a0 do not matter.
    if (root.iirdcgain && root.rmode == 2 && (root.aflag[0] & kCoefParam))
        gerror("iirdcgain adjusts a0 for the given gain, hence a0 cannot be a fit parameter");
    if (root.iirdcgain && root.rmode != 2)
        gerror("iirdcgain only allowed witrh iir mode");
}
