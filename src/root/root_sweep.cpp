// The root-mode sweep and the output values of its rows.
#include "root/root_sweep.h"

#include <cmath>
#include <complex>

#include "common/messages.h"
#include "common/output_types.h"
#include "common/result_table.h"
#include "common/side_report.h"
#include "common/table_value.h"
#include "root/root_record.h"
#include "root/root_response.h"
#include "root/root_sens.h"

namespace {

// The previous point, the reference of the group delay.  It persists from
// one call to the next for the whole run.
double fprev_ = 0;
std::complex<double> vprev_(0, 0);

// The point just above 0 Hz that the phase delays of a row at 0 Hz are
// taken from; 0 before the sweep sets it.
double fnear_ = 0;

bool is_phase(int code)
{
    return code == OT_DEG || code == OT_DEGP || code == OT_DEGM;
}

}  // namespace

void root_output_reset()
{
    fprev_ = 0;
    vprev_ = {0, 0};
    fnear_ = 0;
}

void output_one_root(double f, int row, int remember_only)
{
    auto value = [](double fv) {
        return root.rndgen == 2 ? alias_sum_root(fv) : compute_one_root(fv);
    };
    std::complex<double> v = value(f);
    if (!remember_only) {
        KES_CHECK(root.ot.n >= 0 && root.ot.n <= MAXOTYPE);
        for (int k = 0; k < root.ot.n; k++) {
            const int code = root.ot.otype[k];
            double x = root_output_value(code, f, v, fprev_, vprev_);
            if (code == OT_PDEL && f == 0 && fnear_ > 0)
                x = phase_delay_at_zero(v, value(fnear_), fnear_);
            res_put(row, k + 1, x, is_phase(code), non_finite_reason(code, v, f, fprev_));
        }
    }
    fprev_ = f;
    vprev_ = v;
}

int root_columns()
{
    return 1 + root.ot.n;
}

void computer(FILE *outfp, FILE *infp, const SweepRange &sweep)
{
    // The digital-filter analyses that read the input file again run after
    // the sweep, in the run sequence, since they end in plots.
    (void)infp;
    makespace(sweep.fsteps, root_columns());

    const double fmin = sweep.fmin, fmax = sweep.fmax;
    const int steps = sweep.fsteps;
    double b, e;
    if (sweep.ftype == 1) {
        b = fmin;
        e = steps > 0 ? (fmax - fmin) / steps : 0;
    } else if (sweep.ftype == 2) {
        // The logarithm of a frequency that is not positive would fill the
        // whole table with values that are not numbers.
        if (!(fmin > 0) || !(fmax > 0))
            gerror("a logarithmic frequency sweep needs fmin > 0 and fmax > 0");
        b = std::log(fmin);
        e = steps > 0 ? (std::log(fmax) - b) / steps : 0;
    } else {
        gerror("freq instruction missing (computel:ftype)");
    }

    // What cannot be computed at 0 Hz itself (the first group delay of a
    // sweep from 0 Hz, phase delays) comes from a point just above.
    fnear_ = near_zero_frequency(sweep.ftype == 1 && steps > 0 ? e : 0);
    bool gdel = false;
    for (int k = 0; k < root.ot.n && k < MAXOTYPE; k++)
        gdel = gdel || root.ot.otype[k] == OT_GDEL;
    if (gdel)
        output_one_root(fmin == 0 ? fnear_ : 0.9999 * fmin, 0, 1);

    const bool sens = rsens_active();
    if (sens)
        side_report_open();
    for (int i = 0; i <= steps; i++) {
        const double f = sweep.ftype == 1 ? b + i * e : std::exp(b + i * e);
        res_set(i, 0, f);
        output_one_root(f, i, 0);
        if (sens)
            rsens_update(f);
    }
    if (sens)
        rsensout(steps + 1, fmax);
    outfile(outfp);
    side_report_finish(outfp);
}
