// The run's objective and its fast derivatives.
#include "fit/ssq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <sys/time.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/frequency_solver.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/progress.h"
#include "common/settings.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_penalty.h"
#include "fit/fitted_function.h"
#include "fit/packed_symmetric.h"
#include "root/iir_stability.h"
#include "root/root_record.h"
#include "root/root_response.h"

long nfunc = 0;
double ssqbest = 9e99;

namespace {

using cplx = std::complex<double>;

timeval last_progress{};
bool warned_unevaluable = false;
bool warned_overflow = false;

double seconds_since(const timeval &t0)
{
    timeval now;
    gettimeofday(&now, nullptr);
    return (now.tv_sec - t0.tv_sec) + 1e-6 * (now.tv_usec - t0.tv_usec);
}

// "name=value, ..." of the parameters at coordinates x.
std::string parameter_values(const double *x)
{
    std::string s;
    for (int i = 0; i < ke.nparam; i++) {
        if (i > 0)
            s += ", ";
        s += strf("%s=%g", ke.param[i].name.c_str(), param_value(ke.param[i], x[i]));
    }
    return s;
}

bool finite(cplx v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// Why the last evaluation of the fitted function failed.
std::string failure;

// The fitted function at data frequency f for the model as it stands, as
// its column in the result table has it.  False (with `failure` set) when
// the circuit cannot be solved there or the value is not finite.  In
// circuit mode the solution stays for the design objectives of this point.
bool fitted_value(double f, cplx &out)
{
    if (circ.cmode) {
        try {
            fit_solve(f);
            out = first(f);
        } catch (const FatalError &e) {
            failure = e.what();
            return false;
        }
    } else {
        // With the noise generator in alias mode the fitted function is the
        // spectrum of the sampled noise, as the sweep tabulates it.
        out = root.rndgen == 2 ? alias_sum_root(f) : compute_one_root(f);
    }
    if (!finite(out)) {
        failure = strf("its value at %g Hz is not finite", f);
        return false;
    }
    return true;
}

// |input to noise output| at every data point, the reference of
// mininputnoise, from the evaluation in progress.
std::vector<double> datatf;

// The rms noise of the minnoise band (V or A), or -1 when it cannot be
// computed (failure set).
double band_noise()
{
    try {
        fit_noise_restart();
        double sum = 0;
        for (int i = 0; i < ke.nd; i++) {
            const DataPoint &d = ke.d[i];
            if (!d.inband)
                continue;
            double n = getnoise(d.f) * d.bw;
            if (ke.mininputnoise)
                n /= datatf[i] * datatf[i];
            sum += n;
        }
        const double rms = std::sqrt(sum);
        if (std::isfinite(rms))
            return rms;
        failure = "the noise in the minnoise band is not finite";
    } catch (const FatalError &e) {
        failure = e.what();
    }
    return -1;
}

// Squared residual of one data point for the value v, by the point's kind:
// bounds count only where they are violated.
double squared_residual(const DataPoint &d, cplx v)
{
    switch (d.type) {
    case DP_MAG: {
        const double r = std::abs(v) - d.re;
        return r * r;
    }
    case DP_COMPLEX: {
        const double a = v.real() - d.re, b = v.imag() - d.im;
        return a * a + b * b;
    }
    case DP_MAX: {
        const double r = std::abs(v) - d.re;
        return r > 0 ? r * r : 0;
    }
    case DP_MIN: {
        const double r = std::abs(v) - d.re;
        return r < 0 ? r * r : 0;
    }
    default:
        gerror("ke.d[id].type");
    }
}

// The residual itself (complex for complex points, 0 for a bound that
// holds), for the Gauss-Newton derivatives.
cplx residual(const DataPoint &d, cplx v)
{
    if (d.type == DP_COMPLEX)
        return v - cplx(d.re, d.im);
    const double r = std::abs(v) - d.re;
    if ((d.type == DP_MAX && r <= 0) || (d.type == DP_MIN && r >= 0))
        return 0;
    return r;
}

// A point the model cannot be evaluated at: worse than any other, and
// failing every demand.
void unevaluable(FitPoint &point)
{
    point.chi2 = point.chi2lim = point.chi2mi = point.chi2mn = point.f = 9e99;
    point.rmsnoise = -1;
    for (int k = 0; k < NDEMAND; k++) {
        point.slack[k] = -1e30;
        point.reached[k] = 0;
    }
}

void count_evaluation(FitPoint &point, int mode)
{
    if (point.f < ssqbest)
        ssqbest = point.f;
    nfunc++;
    if (mode != 2 && nfunc > 1)
        status1();
}

// Stores the objective f of an evaluated point.  Penalties that multiply
// a large chi^2 can overflow: such a point is treated as one that cannot
// be evaluated (one warning per run), so that no infinity reaches an
// optimiser or the curvature's factorisation.
void finish(FitPoint &point, double f, int mode)
{
    if (!std::isfinite(f) || f > 9e99) {
        if (nfunc == 0)
            gerror2("the objective overflows at the start values %s: a weight, a demand or the "
                    "data are too large for the fit's numbers",
                    parameter_values(point.x).c_str());
        if (!warned_overflow) {
            message1("the objective overflows at %s; the fit counts such points as 9e99 and "
                     "goes on",
                     parameter_values(point.x).c_str());
            warned_overflow = true;
        }
        unevaluable(point);
    } else {
        point.f = f;
    }
    count_evaluation(point, mode);
}

}  // namespace

void ssq_reset()
{
    datatf.assign(ke.nd, 1.0);
    nfunc = 0;
    ssqbest = 9e99;
    warned_unevaluable = false;
    warned_overflow = false;
    gettimeofday(&last_progress, nullptr);
}

void progress_printed()
{
    gettimeofday(&last_progress, nullptr);
}

void status1()
{
    if (opt.noprogress || opt.perl1)
        return;
    if (seconds_since(last_progress) <= progress_interval(in.pstep))
        return;
    if (progress_in_place())
        printf("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b%7ld %10.5g", nfunc, ssqbest);
    else
        printf("%7ld evaluations, best %.5g\n", nfunc, ssqbest);
    fflush(stdout);
    progress_printed();
}

bool fitted_at_data(const FitPoint &point, std::vector<cplx> &values)
{
    fillallparam(point.x);
    if (circ.cmode)
        fit_order_reset();
    values.assign(ke.nd, cplx(0, 0));
    bool ok = true;
    for (int i = 0; i < ke.nd && ok; i++) {
        if (circ.cmode)
            fit_solve_ahead(i);
        ok = fitted_value(ke.d[i].f, values[i]);
    }
    if (circ.cmode)
        fit_drop_ahead();
    return ok;
}

void ssq(FitPoint &point, int mode)
{
    if (mode != 2)
        fillallparam(point.x);
    if (circ.cmode)
        fit_order_reset();

    double chi2 = 0, shortfall = 0, least_input = 9e99;
    int nshort = 0;
    bool ok = true;
    for (int i = 0; i < ke.nd && ok; i++) {
        const DataPoint &d = ke.d[i];
        if (circ.cmode)
            fit_solve_ahead(i);
        cplx v;
        ok = fitted_value(d.f, v);
        if (!ok)
            break;
        chi2 += d.weight * squared_residual(d, v);
        // The design objectives from the same solution.
        if (ke.mininputnoise)
            datatf[i] = fit_noise_reference();
        if (ke.mininput && ke.mininputf1 <= d.f && d.f <= ke.mininputf2) {
            const double m = fit_max_input(d.f);
            least_input = std::min(least_input, m);
            if (m < ke.mininputval) {
                shortfall += std::log(ke.mininputval / m);
                nshort++;
            }
        }
    }
    if (circ.cmode)
        fit_drop_ahead();
    if (ok && !std::isfinite(chi2 + shortfall)) {
        ok = false;
        failure = "the squared residuals are not finite";
    }
    double rms = -1;
    if (ok && ke.minnoise) {
        rms = band_noise();
        ok = rms >= 0;
    }
    // The phase margins of the minmargin op-amps, each loop searched with
    // the margin search's own solver.
    double margin_penalty = 0, margin_slack = 0, least_margin = 9e99;
    if (ok && ke.nminmargin > 0) {
        try {
            margin_penalty = fit_margin(&margin_slack, &least_margin);
        } catch (const FatalError &e) {
            failure = strf("phase margin: %s", e.what());
            ok = false;
        }
    }

    if (!ok) {
        if (nfunc == 0)
            gerror2("the fitted function cannot be evaluated at the start values %s: %s",
                    parameter_values(point.x).c_str(), failure.c_str());
        if (!warned_unevaluable) {
            message2("the fitted function cannot be evaluated at %s (%s); the fit counts such "
                     "points as 9e99 and goes on",
                     parameter_values(point.x).c_str(), failure.c_str());
            warned_unevaluable = true;
        }
        unevaluable(point);
        count_evaluation(point, mode);
        return;
    }
    point.chi2 = chi2;

    // How far each demand is met, whatever the form of the objective.
    point.slack[DEMAND_INPUT] = point.slack[DEMAND_NOISE] = point.slack[DEMAND_MARGIN] = 0;
    point.reached[DEMAND_INPUT] = least_input;
    point.reached[DEMAND_NOISE] = rms;
    point.reached[DEMAND_MARGIN] = least_margin;
    if (ke.mininput)
        point.slack[DEMAND_INPUT] = std::log(least_input / ke.mininputval);
    if (ke.minnoise)
        point.slack[DEMAND_NOISE] = std::log(ke.minnoiseval / std::max(rms, 1e-300));
    if (ke.nminmargin > 0)
        point.slack[DEMAND_MARGIN] = margin_slack;

    if (mode == 3) {
        // The demands are constraints of their own here: the objective is
        // the squared residuals, with the stability of a digital filter.
        point.chi2lim = point.chi2mi = point.chi2mn = chi2;
        point.rmsnoise = rms;
        if (root.iirstab && root.rmode == 2) {
            fillallparam(point.x);
            chi2 = add_penalty(chi2, fit_iirstab());
        }
        finish(point, chi2, mode);
        return;
    }

    if (mode != 1) {
        double product = 1;
        for (int i = 0; i < ke.nparam; i++)
            product *= fit_punish(ke.param[i]);
        chi2 = limit_penalty(chi2, product, in.punish_min);
        point.chi2lim = chi2;
    }

    if (mode == 1) {
        point.chi2mi = shortfall;
    } else {
        if (ke.mininput && nshort > 0)
            chi2 = add_penalty(chi2, penalty_shape(2 * shortfall));
        point.chi2mi = chi2;
    }

    point.rmsnoise = rms;
    if (ke.minnoise && rms > ke.minnoiseval)
        chi2 = add_penalty(chi2, penalty_shape(2 * std::log(rms / ke.minnoiseval)) / 3);
    point.chi2mn = chi2;

    // The constrained optimiser's form has the margin as a constraint.
    if (ke.nminmargin > 0 && mode != 1)
        chi2 = add_penalty(chi2, margin_penalty);

    // The poles of a digital filter held inside the stability limit.
    if (root.iirstab && root.rmode == 2) {
        if (mode != 2)
            fillallparam(point.x);
        chi2 = add_penalty(chi2, fit_iirstab());
    }

    finish(point, chi2, mode);
}

namespace {

// The states of the model at the derivative steps of parameters first,
// first + 1, ...: lane 2 j has parameter first + j at its coordinate plus
// h, lane 2 j + 1 at its coordinate minus h, every other parameter at its
// coordinate, as derivs2 sets them one after another.
struct DerivativeSteps {
    const FitPoint *point;
    double h;
    int first;

    static void set(void *context, int lane)
    {
        const DerivativeSteps &s = *static_cast<const DerivativeSteps *>(context);
        const int k = s.first + lane / 2;
        if (lane % 2 == 0) {
            if (k > s.first)
                fillparam(ke.param[k - 1], s.point->x[k - 1]);
            fillparam(ke.param[k], s.point->x[k] + s.h);
        } else {
            fillparam(ke.param[k], s.point->x[k] - s.h);
        }
    }
};

}  // namespace

void derivs2(const FitPoint &point, double *alpha, double *beta)
{
    const int n = ke.nparam;
    const double h = in.deriv_h;
    fillallparam(point.x);
    for (int k = 0; k < n * (n + 1) / 2; k++)
        alpha[k] = 0;
    for (int k = 0; k < n; k++)
        beta[k] = 0;

    if (circ.cmode)
        fit_order_reset();
    const long nf0 = nfunc;
    cplx delta[MAXPARAM];
    for (int i = 0; i < ke.nd; i++) {
        const DataPoint &d = ke.d[i];
        for (int k = 0; k < n; k++) {
            const FitParam &pap = ke.param[k];
            if (circ.cmode && k % (FrequencySolver::kAhead / 2) == 0) {
                // The steps of this and the next parameters in one block;
                // the parameters are set back to the point whatever
                // happened.
                const int steps = std::min(FrequencySolver::kAhead / 2, n - k);
                DerivativeSteps block{&point, h, k};
                fit_solve_states_ahead(d.f, 2 * steps, DerivativeSteps::set, &block);
                for (int j = k; j < k + steps; j++)
                    fillparam(ke.param[j], point.x[j]);
            }
            cplx yp, ym;
            fillparam(pap, point.x[k] + h);
            bool ok = fitted_value(d.f, yp);
            fillparam(pap, point.x[k] - h);
            ok = ok && fitted_value(d.f, ym);
            if (!ok) {
                // Without every residual there is no curvature: an empty
                // system, which the Marquardt step cannot solve either.
                fillparam(pap, point.x[k]);
                if (circ.cmode)
                    fit_drop_ahead();
                for (int m = 0; m < n * (n + 1) / 2; m++)
                    alpha[m] = 0;
                for (int m = 0; m < n; m++)
                    beta[m] = 0;
                if (!warned_unevaluable) {
                    message2("the fitted function cannot be evaluated near %s (%s); no fast "
                             "derivatives there",
                             parameter_values(point.x).c_str(), failure.c_str());
                    warned_unevaluable = true;
                }
                nfunc = nf0 + 2 * n;
                return;
            }
            const cplx rp = residual(d, yp);
            const cplx rm = residual(d, ym);
            beta[k] += d.weight * (std::norm(rm) - std::norm(rp)) / (4 * h);
            fillparam(pap, point.x[k]);
            delta[k] = rm - rp;
        }
        for (int b = 0; b < n; b++)
            for (int a = 0; a <= b; a++)
                alpha[pi(a, b)] +=
                    d.weight * (delta[a] * std::conj(delta[b])).real() / (4 * h * h);

        const long count = nf0 + static_cast<long>(static_cast<double>(i + 1) / ke.nd * 2 * n + 1e-6);
        if (count != nfunc) {
            nfunc = count;
            status1();
        }
    }
    nfunc = nf0 + 2 * n;
}
