// The final sweep of circuit mode.
#include "circuit/sweep.h"

#include <cmath>
#include <vector>
#include <sys/time.h>

#include "circuit/circuit.h"
#include "circuit/loop_gain.h"
#include "circuit/max_input.h"
#include "circuit/nodal_matrix.h"
#include "circuit/noise.h"
#include "circuit/tf_output.h"
#include "common/clock.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "common/side_report.h"

double factorfreq = 0;

namespace {

// The progress display "computing output:  00.0%", rewritten in place.
class Progress {
public:
    Progress() : on_(!opt.perl1)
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

// The sweep frequencies: circ.fsteps + 1 of them from circ.fmin, linearly or
// logarithmically spaced, each from a running value so that the sweep adds
// one step at a time.
std::vector<double> sweep_frequencies()
{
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
    KES_CHECK(circ.fsteps >= 0);
    std::vector<double> freqs(static_cast<size_t>(circ.fsteps) + 1);
    double x = b;
    for (double &f : freqs) {
        f = circ.ftype == 1 ? x : exp(x);
        x += e;
    }
    return freqs;
}

}  // namespace

void sweep_init()
{
    factorfreq = 0;
    tf_output_init();
    max_input_init();
    noise_init();
    side_report_init();
}

void solve_at(int mode, double f, int k)
{
    if (f > in.spa_reorder * factorfreq) {
        factorfreq = f;
        spa_order(mode, f, k);
    } else if (!(spa.filled && spa.ffill == f && spa.mode == mode && spa.k == k)) {
        // The matrix may hold another frequency than the ordering's (a
        // preparing evaluation, a fit): refill whenever it differs.  The
        // right-hand side belongs to the mode; a matrix last filled in
        // another mode (or for another op-amp) needs its own.
        if (!spa.filled || spa.mode != mode || spa.k != k)
            spa_rhs(mode, k);
        spa_fill(mode, f, k);
        spa_fact();
    }
    // Noise needs the transfer from every source to one output: the
    // transposed system.
    if (mode == SPA_NOISE)
        spa_tsol();
    else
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
    if (circ.nnoise > 0 || circ.maxinput || circ.sens)
        side_report_open();

    // 2. and 3.
    erc();
    makespace(circ.fsteps, circ.ncols);

    // 4. Phase margins join here.
    if (circ.nmargin > 0)
        gerror("phase margins ('margin') are not available yet");

    // 5.
    Progress progress;

    // 6. The frequencies.
    std::vector<double> freqs = sweep_frequencies();
    const int n = static_cast<int>(freqs.size());

    // 7. The input transfer functions of input-referred noise, before the
    // noise matrix is ordered.
    if (circ.compmode == SPA_NOISE && circ.inputnoise)
        compute_refertf_all(freqs);

    // 8.
    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT: {
        factorfreq = circ.fmin;
        spa_order(circ.compmode, circ.fmin, 0);
        max_input_init();
        if (any_group_delay()) {
            // The first group delay needs a previous value.  Below 0 Hz
            // there is nothing to compare with, so a sweep from 0 Hz takes
            // it from a small step above instead.
            double fprep = 0.9999 * circ.fmin;
            if (circ.fmin == 0)
                fprep = 1e-4 * (n > 1 && circ.ftype == 1 ? freqs[1] - freqs[0] : 1.0);
            compute_one_tf(fprep, true);
        }
        for (int i = 0; i < n; i++) {
            res_row(i);
            res_put(freqs[i]);
            compute_one_tf(freqs[i], false);
            progress.step(i, n);
        }
        progress.done("  100%\n");
        break;
    }
    case SPA_LOOP_GAIN: {
        // One pass per op-amp under test; each writes its columns after
        // those of the op-amps before it, the first also the frequency.
        int col = 1, pass = 0;
        const int npass = circ.nopstab;
        for (int k = 0; k < circ.nop; k++) {
            const OpAmp &o = circ.oplist[k];
            if (!o.opstab.on)
                continue;
            factorfreq = circ.fmin;
            spa_order(SPA_LOOP_GAIN, circ.fmin, k);
            for (int i = 0; i < n; i++) {
                res_row(i);
                if (col == 1)
                    res_put(freqs[i]);
                else
                    respt += col;
                compute_one_opstab(freqs[i], k);
                progress.step(pass * n + i, npass * n);
            }
            col += o.opstab.t.notype;
            pass++;
        }
        progress.done(" 100%\n");
        break;
    }
    case SPA_NOISE:
        factorfreq = circ.fmin;
        spa_order(SPA_NOISE, circ.fmin, 0);
        noise_sweep_start();
        for (int i = 0; i < n; i++) {
            res_row(i);
            res_put(freqs[i]);
            compute_one_noise(freqs[i], i);
            progress.step(i, n);
        }
        progress.done(" 100%\n");
        break;
    default:
        gerror("compute:mode");
    }

    // 10. The sensitivity report joins here.
    outfile(ofp);
    if (!opt.perl1) {
        putchar('\n');
        fflush(stdout);
    }

    // 11.
    side_report_finish(ofp);
}
