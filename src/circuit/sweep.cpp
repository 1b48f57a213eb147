// The final sweep of circuit mode.
#include "circuit/sweep.h"

#include <cmath>
#include <memory>
#include <sys/time.h>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/result_table.h"
#include "circuit/tf_output.h"
#include "run/messages.h"
#include "run/run.h"
#include "run/settings.h"

double factorfreq = 0;

namespace {

// The progress display "computing output:  00.0%", rewritten in place.
class Progress {
public:
    Progress() : on_(!circ.perl1)
    {
        if (!on_)
            return;
        fputs("computing output:  00.0%", stdout);
        fflush(stdout);
        gettimeofday(&last_, nullptr);
    }

    // After frequency i of n.
    void step(int i, int n)
    {
        if (!on_)
            return;
        timeval now;
        gettimeofday(&now, nullptr);
        if (timeval_subtract(last_, now) <= in.pstep)
            return;
        printf("\b\b\b\b\b\b%5.1f%%", (i + 1) * 100.0 / n);
        fflush(stdout);
        last_ = now;
    }

    void done(const char *text)
    {
        if (!on_)
            return;
        fputs("\b\b\b\b\b\b", stdout);
        fputs(text, stdout);
        fflush(stdout);
    }

private:
    bool on_;
    timeval last_{};
};

bool any_group_delay()
{
    return circ.ntype[OT_GDEL] > 0;
}

}  // namespace

void sweep_init()
{
    factorfreq = 0;
    tf_output_init();
}

void solve_at(int mode, double f, int k)
{
    if (f > in.spa_reorder * factorfreq) {
        factorfreq = f;
        spa_order(mode, f, k);
    } else if (!(spa.filled && spa.ffill == f && spa.mode == mode && spa.k == k)) {
        // The matrix may hold another frequency than the ordering's (a
        // preparing evaluation, a fit): refill whenever it differs.
        spa_fill(mode, f, k);
        spa_fact();
    }
    spa_sol();
}

cplx compute_one_tf(double f, bool preparing)
{
    solve_at(circ.compmode, f, 0);
    // The per-frequency sensitivity update joins here, after the columns.
    return output_tf(f, preparing);
}

void erc()
{
    for (const Node &n : circ.nodelist)
        if (n.ncur < 2)
            message1("ERC Warning : node '%s' less than 2 currents", n.name.c_str());
}

void compute(FILE *ofp)
{
    // 1. The side report of the analyses that have one.
    std::unique_ptr<FILE, int (*)(FILE *)> ctfp(nullptr, fclose);
    if (circ.nnoise > 0 || circ.maxinput || circ.sens) {
        ctfp.reset(tempfile());
        if (!ctfp)
            gerror("tmpfile");
        fputs("\n", ctfp.get());
    }

    // 2. and 3.
    erc();
    makespace();

    // 4. Phase margins join here.
    if (circ.nmargin > 0)
        gerror("phase margins ('margin') are not available yet");

    // 5.
    Progress progress;

    // 6. The frequencies, each from a running value so that the sweep adds
    // one step at a time.
    double b, e;
    if (circ.ftype == 1) {
        b = circ.fmin;
        e = circ.fsteps > 0 ? (circ.fmax - circ.fmin) / circ.fsteps : 0;
    } else if (circ.ftype == 2) {
        if (!(circ.fmin > 0 && circ.fmax > 0))
            gerror2("freq log: a logarithmic sweep needs frequencies above 0 Hz (fmin = %g Hz, "
                    "fmax = %g Hz)",
                    circ.fmin, circ.fmax);
        b = log(circ.fmin);
        e = circ.fsteps > 0 ? (log(circ.fmax) - log(circ.fmin)) / circ.fsteps : 0;
    } else {
        gerror("compute:ftype");
    }
    auto freq = [&](double x) { return circ.ftype == 1 ? x : exp(x); };
    int n = circ.fsteps + 1;

    // 7. Noise referred to the input joins here.

    // 8.
    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT: {
        factorfreq = circ.fmin;
        spa_order(circ.compmode, circ.fmin, 0);
        if (any_group_delay()) {
            // The first group delay needs a previous value.  Below 0 Hz
            // there is nothing to compare with, so a sweep from 0 Hz takes
            // it from a small step above instead.
            double fprep = 0.9999 * circ.fmin;
            if (circ.fmin == 0)
                fprep = 1e-4 * (e > 0 && circ.ftype == 1 ? e : 1.0);
            compute_one_tf(fprep, true);
        }
        double x = b;
        for (int i = 0; i < n; i++, x += e) {
            double f = freq(x);
            res_row(i);
            res_put(f);
            compute_one_tf(f, false);
            progress.step(i, n);
        }
        progress.done("  100%\n");
        break;
    }
    case SPA_LOOP_GAIN:
        gerror("loop-gain outputs ('opstab') are not available yet");
    case SPA_NOISE:
        gerror("noise outputs ('noise') are not available yet");
    default:
        gerror("compute:mode");
    }

    // 10. The sensitivity report joins here.
    outfile(ofp);
    if (!circ.perl1) {
        putchar('\n');
        fflush(stdout);
    }

    // 11.
    if (ctfp) {
        copytfile(ctfp.get(), ofp);
        copytfile(ctfp.get(), stdout);
    }
}
