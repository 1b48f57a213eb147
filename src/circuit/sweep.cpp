// The final sweep of circuit mode.
#include "circuit/sweep.h"

#include <cmath>
#include <string>
#include <vector>
#include <sys/time.h>

#include "circuit/circuit.h"
#include "circuit/evaluators.h"
#include "circuit/frequency_solver.h"
#include "circuit/loop_gain.h"
#include "circuit/margin.h"
#include "circuit/max_input.h"
#include "circuit/nodal_matrix.h"
#include "circuit/noise.h"
#include "circuit/sensitivity.h"
#include "circuit/tf_output.h"
#include "common/allocation.h"
#include "common/clock.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/progress.h"
#include "common/output_types.h"
#include "common/result_table.h"
#include "common/sens_table.h"
#include "common/settings.h"
#include "common/side_report.h"

namespace {

// True once the run has warned of a solution the solver could not make
// accurate.
bool warned = false;

// Notes in row `row` of the table that the last solution of `solver`, at
// frequency f (Hz), is not accurate when the solver says so; the first
// such note of the run is also a warning.
void note_accuracy(const FrequencySolver &solver, int row, double f)
{
    const double bound = solver.error_bound();
    if (bound <= 0)
        return;
    // An estimate of more than a thousandth is an estimate of a correction
    // as large as the value itself: no digit is certain.
    std::string text =
        bound < 1e-3 ? strf("at %s the results are accurate to about %.0e only: the circuit "
                            "matrix is nearly singular there",
                            fform(f).c_str(), bound)
                     : strf("at %s the results may have no correct digit: the circuit matrix is "
                            "nearly singular there",
                            fform(f).c_str());
    res_note(row, text);
    if (!warned) {
        warned = true;
        message1("WARNING: %s (see the '#!!' notes in the result table)", text.c_str());
    }
}

// The progress display "computing output:  00.0%", rewritten in place on
// a terminal; elsewhere a plain line now and then and one at the end.
class Progress {
public:
    Progress() : on_(!opt.perl1)
    {
        if (!on_)
            return;
        gettimeofday(&last_, nullptr);
        if (!progress_in_place())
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
        // The clock is read every few points only: a point of a small
        // circuit takes less than a microsecond.
        if (++calls_ % kPointsPerLook != 0)
            return;
        gettimeofday(&now, nullptr);
        if (timeval_subtract(last_, now) <= progress_interval(in.pstep))
            return;
        if (progress_in_place())
            printf("\b\b\b\b\b\b%5.1f%%", (i + 1) * 100.0 / n);
        else
            printf("computing output: %5.1f%%\n", (i + 1) * 100.0 / n);
        fflush(stdout);
        last_ = now;
    }

    void done(const char *text)
    {
        if (!on_)
            return;
        fputs(progress_in_place() ? "\b\b\b\b\b\b" : "computing output:", stdout);
        fputs(text, stdout);
        fflush(stdout);
    }

private:
    static constexpr long kPointsPerLook = 16;
    bool on_;
    long calls_ = 0;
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
    std::vector<double> freqs;
    const double n = static_cast<double>(circ.fsteps) + 1;
    allocate(freqs, n, 0.0, "sweep", strf("the sweep frequencies (%.0f of them)", n));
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
    warned = false;
    tf_output_init();
    max_input_init();
    noise_init();
    margin_init();
    side_report_init();
}

std::complex<double> compute_one_tf(FrequencySolver &solver, double f, int row, bool preparing,
                                    double fnear)
{
    if (f == 0 && fnear > 0 && circ.ntype[OT_PDEL] > 0) {
        const Solution near = solver.solve(fnear);
        return output_tf(f, solver.solve(f), row, preparing, &near, fnear);
    }
    return output_tf(f, solver.solve(f), row, preparing);
}

std::complex<double> compute_one_opstab(FrequencySolver &solver, double f, int row, int col)
{
    return output_opstab(solver.opamp(), f, solver.solve(f), row, col);
}

double compute_one_noise(FrequencySolver &solver, double f, int i,
                         const std::vector<NoiseSource> &sources)
{
    return output_noise(f, solver.solve_transposed(f), i, i, sources);
}

void erc()
{
    for (const Node &n : circ.nodelist)
        if (n.ncur < 2)
            message1("ERC Warning : node '%s' less than 2 currents", n.name.c_str());
}

void compute(FILE *ofp, const std::function<void()> &margins)
{
    // The side report collects what the analyses report during the sweep.
    if (circ.nnoise > 0 || circ.maxinput || circ.sens)
        side_report_open();

    erc();
    makespace(circ.fsteps, circ.ncols);

    if (circ.nmargin > 0) {
        if (margins)
            margins();
        else
            for (int iop : circ.marginop)
                margin(iop, false);
    }

    Progress progress;
    std::vector<double> freqs = sweep_frequencies();
    const int n = static_cast<int>(freqs.size());

    // Input-referred noise needs the input's transfer function at every
    // frequency before the noise sweep.
    if (circ.compmode == SPA_NOISE && circ.inputnoise)
        compute_refertf_all(freqs);

    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT: {
        FrequencySolver solver(circ.compmode);
        max_input_init();
        // What cannot be computed at 0 Hz itself (the first group delay of a
        // sweep from 0 Hz, phase delays) comes from a point just above.
        const double fnear =
            near_zero_frequency(n > 1 && circ.ftype == 1 ? freqs[1] - freqs[0] : 0);
        if (any_group_delay()) {
            // The first group delay needs a previous value; below 0 Hz there
            // is nothing to compare with.  The matrix is ordered at the
            // sweep's first frequency all the same.
            const double fprep = circ.fmin == 0 ? fnear : 0.9999 * circ.fmin;
            solver.order_at(circ.fmin);
            compute_one_tf(solver, fprep, 0, true);
        }
        SolveAhead ahead(solver, freqs, !circ.sens);
        for (int i = 0; i < n; i++) {
            res_set(i, 0, freqs[i]);
            ahead.at(i);
            compute_one_tf(solver, freqs[i], i, false, fnear);
            note_accuracy(solver, i, freqs[i]);
            if (circ.sens)
                csens_update(freqs[i], i, solver.solution());
            progress.step(i, n);
        }
        progress.done("  100%\n");
        break;
    }
    case SPA_LOOP_GAIN: {
        // One pass per op-amp under test, each with its own solver; each
        // writes its columns after those of the op-amps before it, the
        // first also the frequency.
        int col = 1, pass = 0;
        const int npass = circ.nopstab;
        for (int k = 0; k < circ.nop; k++) {
            const OpAmp &o = circ.oplist[k];
            if (!o.opstab.on)
                continue;
            FrequencySolver solver(SPA_LOOP_GAIN, k);
            SolveAhead ahead(solver, freqs, !circ.sens);
            for (int i = 0; i < n; i++) {
                if (col == 1)
                    res_set(i, 0, freqs[i]);
                ahead.at(i);
                compute_one_opstab(solver, freqs[i], i, col);
                note_accuracy(solver, i, freqs[i]);
                if (circ.sens)
                    csens_update(freqs[i], i, solver.solution());
                progress.step(pass * n + i, npass * n);
            }
            col += o.opstab.t.notype;
            pass++;
        }
        progress.done(" 100%\n");
        break;
    }
    case SPA_NOISE: {
        FrequencySolver solver(SPA_NOISE);
        const std::vector<NoiseSource> sources = noise_sources();
        noise_sweep_start();
        SolveAhead ahead(solver, freqs, !circ.sens);
        for (int i = 0; i < n; i++) {
            res_set(i, 0, freqs[i]);
            ahead.at(i);
            compute_one_noise(solver, freqs[i], i, sources);
            note_accuracy(solver, i, freqs[i]);
            if (circ.sens)
                csens_update(freqs[i], i, solver.solution());
            progress.step(i, n);
        }
        progress.done(" 100%\n");
        break;
    }
    default:
        gerror("compute:mode");
    }

    if (circ.sens)
        sensout(circ.sensrel, n, circ.fmax);
    outfile(ofp);
    if (!opt.perl1) {
        putchar('\n');
        fflush(stdout);
    }
    side_report_finish(ofp);
}
