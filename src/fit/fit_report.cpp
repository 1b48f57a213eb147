// Error analysis and the final report of a fit.
#include "fit/fit_report.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/progress.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/output_file.h"
#include "common/settings.h"
#include "fit/eigen_analysis.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_quality.h"
#include "fit/packed_symmetric.h"
#include "fit/true_derivatives.h"
#include "root/root_record.h"

namespace {

// Decides how the degrees of freedom are counted: 50 points and 4 parameters leave 96 with complex
// data and 46 without.
bool complex_data()
{
    return ke.filetype == FT_REIM || ke.filetype == FT_DBDEG || ke.filetype == FT_ABSDEG;
}

// Each dependent of parameter i after the parameter's own line, without
// errors.  Identical dependents are marked "-->" in the report file.
void dependents_plain(int i, double v, const FitOutput &out)
{
    const FitParam &pap = ke.param[i];
    for (int k = 0; k < pap.ndep; k++) {
        // The range test relies on the DepType codes being contiguous, 1 to 3.
        if (pap.deptype[k] < DEP_SAME || pap.deptype[k] > DEP_RECIP)
            gerror("pap->deptype[j]");
        const std::string text =
            strf("%s = %s\n", pap.depname[k].c_str(), xxform(dependent_value(pap, k, v)).c_str());
        out.to_console(" " + text);
        out.to_report((pap.deptype[k] == DEP_SAME ? "--> " : " ") + text);
    }
}

// True for a parameter that ended on one of its limits: the fit held it
// there, so it has no error of its own and the others' errors are those
// with it fixed.
bool held_at_limit(const FitPoint &point, int i)
{
    // Compared in fit coordinates, so for a logarithmic parameter no rounding of exp enters. A
    // coordinate beyond a limit counts as held too.
    return point.x[i] <= ke.param[i].tmin || point.x[i] >= ke.param[i].tmax;
}

// One parameter's value without an error, its limit mark and `note`.
void plain_estimate(int i, const FitPoint &point, const std::string &note, const FitOutput &out)
{
    const FitParam &pap = ke.param[i];
    // The sign of v matters below: where the limit replaces the value, copysign keeps a negative
    // "factor" negative.
    double v = report_value(i, point.x[i]);
    // A logarithmic coordinate at a limit gives back the limit to a
    // rounding error, perhaps just beyond it: the value is the limit.
    if (!pap.lin && (point.x[i] == pap.tmin || point.x[i] == pap.tmax))
        v = std::copysign(point.x[i] == pap.tmin ? pap.min : pap.max, v);
    // The note follows the limit mark. The console gets the xxform text, the report file the value
    // to 20 significant digits.
    const std::string lim = limitmark_final(point.x[i], i) + note;
    out.to_console(strf("%s =  %s %s\n", pap.name.c_str(), xxform(v).c_str(), lim.c_str()));
    out.to_report(strf("%s = %30.20g %s\n", pap.name.c_str(), v, lim.c_str()));
    dependents_plain(i, v, out);
}

// The fallback of printcovar for three cases that share this message: a curvature that is not
// finite, an eigen-analysis that returns nonzero, and a failed inversion.
void estimates_without_errors(const FitPoint &point, const FitOutput &out)
{
    message("covariance matrix singular");
    out.to_console("\nBest parameter estimates:\n");
    out.to_report("\nBest parameter estimates:\n");
    for (int i = 0; i < ke.nparam; i++)
        plain_estimate(i, point, "", out);
}

// Inverts the packed curvature c over the parameters not held at a limit;
// the rows and columns of those held become 0.  Returns the LAPACK info
// (0 on success) and its stage as packed_inverse does.
int invert_free(const FitPoint &point, std::vector<double> &c, int *stage)
{
    const int n = ke.nparam;
    std::vector<int> free;
    for (int i = 0; i < n; i++)
        if (!held_at_limit(point, i))
            free.push_back(i);
    const int m = static_cast<int>(free.size());
    // With nothing held there is no block to cut out, and the full matrix is inverted in place.
    if (m == n || m == 0)
        return packed_inverse(n, c.data(), stage);
    // The held rows and columns are removed before the inversion, which is what treats those
    // parameters as fixed. Removing them afterwards would leave their uncertainty in the variances
    // of the others. The packed triangle of m = 3 free parameters takes 6 elements.
    std::vector<double> r(static_cast<std::size_t>(m) * (m + 1) / 2);
    // With three parameters and the middle one held, free is {0, 2}, so element (0, 1) of r comes
    // from element (0, 2) of c.
    for (int b = 0; b < m; b++)
        for (int a = 0; a <= b; a++)
            r[pi(a, b)] = c[pi(free[a], free[b])];
    const int info = packed_inverse(m, r.data(), stage);
    // The zeros left for held parameters are used later: estimates_with_errors recognises a held
    // parameter by its zero diagonal, and correlations prints stars for it. After a failed
    // inversion c holds no covariance, and the caller must go by the returned info.
    std::fill(c.begin(), c.end(), 0.0);
    for (int b = 0; b < m; b++)
        for (int a = 0; a <= b; a++)
            c[pi(free[a], free[b])] = r[pi(a, b)];
    return info;
}

// The correlation matrix of the covariance c (packed), and the strong
// correlations sorted by magnitude.
void correlations(const std::vector<double> &c, int derivtype, const FitOutput &out)
{
    const int n = ke.nparam;
    // A single parameter has no pair to correlate.
    if (n <= 1)
        return;
    // The codes are those printcovar stores in work.derivtype: 1 after fast_derivatives, 2 after
    // truederivsl.
    const char *kind = derivtype == 1 ? "fast" : "true";
    out.to_console(strf("Correlation matrix (using %s derivatives)\n       ", kind));
    out.to_report(strf("\nCorrelation matrix (using %s derivatives):\n       ", kind));
    std::string line;
    for (int i = 0; i < n; i++)
        line += strf("%7s ", ke.param[i].name.c_str());
    out.both(line + "\n");

    struct Corr {
        int i, j;
        double r;
    };
    // Collects each pair once, from below the diagonal, for the sorted list after the matrix.
    std::vector<Corr> seen;
    for (int i = 0; i < n; i++) {
        line = strf("%7s ", ke.param[i].name.c_str());
        for (int j = 0; j <= i; j++) {
            // The coefficient is c_ij / sqrt(c_ii c_jj), so a covariance of 2 between variances of
            // 4 and 4 gives 0.5. A common scale factor cancels, which is why the inverse curvature
            // can be used before it is scaled by s2. A held parameter makes d zero and would
            // otherwise cause a division by zero.
            const double d = c[pi(i, i)] * c[pi(j, j)];
            if (d > 0) {
                const double r = c[pi(i, j)] / std::sqrt(d);
                line += strf("%7.3g ", r);
                if (j != i)
                    seen.push_back({i, j, r});
            } else {
                line += " ***** ";
            }
        }
        out.both(line + "\n");
    }

    // Sorted by absolute value, so strong negative correlations rank with positive ones; pairs of
    // equal strength keep their matrix order.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Corr &a, const Corr &b) { return std::fabs(a.r) > std::fabs(b.r); });
    // After the sort the first entry is the strongest, so if it does not exceed the threshold the
    // heading is not printed either.
    if (seen.empty() || !(std::fabs(seen[0].r) > in.corr_strong))
        return;
    out.to_console("\nStrong correlations exist between:\n");
    out.to_report("\nStrong correlations exist between:\n");
    for (const Corr &s : seen)
        if (std::fabs(s.r) > in.corr_strong)
            out.both(strf("%s and %s : %.5g\n", ke.param[s.i].name.c_str(),
                          ke.param[s.j].name.c_str(), s.r));
}

// One parameter with its error sigma (standard deviation of its coordinate)
// and its dependents.
void estimate(int i, const FitPoint &point, double sigma, double t95, const FitOutput &out)
{
    const FitParam &pap = ke.param[i];
    const double v = report_value(i, point.x[i]);
    const char *name = pap.name.c_str();
    // The 95 % interval: sigma times Student's t, in the coordinate (so a
    // factor for a logarithmic parameter), before the limit text.
    std::string lim = limitmark_final(point.x[i], i);
    // student_t95 gives NaN when no degrees of freedom are left; the interval is then omitted and
    // only the limit text remains.
    if (std::isfinite(t95) && std::isfinite(sigma)) {
        // For a logarithmic parameter the interval is a factor each way: v = 100, sigma = 0.05 and
        // t95 = 2 give 90.5 to 110.5.
        const double lo = pap.lin ? v - t95 * sigma : v * std::exp(-t95 * sigma);
        const double hi = pap.lin ? v + t95 * sigma : v * std::exp(t95 * sigma);
        // A negative "factor" turns the ends round in the logarithmic case, so they are put in
        // ascending order for printing.
        lim = strf("95%%: %s .. %s", xform(std::min(lo, hi)).c_str(), xform(std::max(lo, hi)).c_str()) +
              (lim.empty() ? "" : " " + lim);
    }

    if (pap.lin) {
        // sigma is already the error of the value; dependents by propagation.
        out.to_console(strf("%s =  %s +- %s (%.3g%%) %s\n", name, xxform(v).c_str(),
                            xform(sigma).c_str(), 100 * sigma / std::fabs(v), lim.c_str()));
        out.to_report(strf("%s = %30.20g +- %s (%.3g%%) %s\n", name, v, xform(sigma).c_str(),
                           100 * sigma / std::fabs(v), lim.c_str()));
        for (int k = 0; k < pap.ndep; k++) {
            const double d = dependent_value(pap, k, v);
            // An identical dependent keeps sigma, a proportional one scales it, and a reciprocal
            // one uses the derivative of k/v, of size k/v^2. With k = 10, v = 5 and sigma = 0.1
            // the dependent is 2 +- 0.04, the same 2 % as the parameter.
            double sd = sigma;
            if (pap.deptype[k] == DEP_PROP)
                sd = std::fabs(pap.depfactor[k]) * sigma;
            else if (pap.deptype[k] == DEP_RECIP)
                sd = std::fabs(pap.depfactor[k]) * sigma / (v * v);
            const std::string text = strf("%s = %s +- %s (%.3g%%)\n", pap.depname[k].c_str(),
                                          xxform(d).c_str(), xform(sd).c_str(),
                                          100 * sd / std::fabs(d));
            out.to_console(" " + text);
            out.to_report((pap.deptype[k] == DEP_SAME ? "--> " : " ") + text);
        }
        return;
    }

    // A logarithmic coordinate's sigma is a relative error of the value.
    const double e = std::exp(sigma) - 1;
    // A small logarithmic error reads well as a symmetric one: sigma = 0.1 gives e = 0.105, shown
    // as 10.5 %. A large one does not, since +- could reach zero or change the sign, so sigma =
    // 0.5 is shown as the factor 1.65. The switch lies at sigma = ln 1.5, about 0.405.
    if (e < 0.5) {
        out.to_console(strf("%s =  %s +- %s (%.3g%%) %s\n", name, xxform(v).c_str(),
                            xform(v * e).c_str(), 100 * e, lim.c_str()));
        out.to_report(strf("%s = %30.20g +- %s (%.3g%%) %s\n", name, v, xform(v * e).c_str(),
                           100 * e, lim.c_str()));
        // The dependents take the same e, because equal, proportional and reciprocal values all
        // move by the same amount in the logarithm, up to sign.
        for (int k = 0; k < pap.ndep; k++) {
            const double d = dependent_value(pap, k, v);
            const std::string text = strf("%s = %s +- %s (%.3g%%)\n", pap.depname[k].c_str(),
                                          xxform(d).c_str(), xform(d * e).c_str(), 100 * e);
            out.to_console(" " + text);
            out.to_report((pap.deptype[k] == DEP_SAME ? "--> " : " ") + text);
        }
    } else {
        // The printed factor 1 + e is exp(sigma) itself.
        out.to_console(strf("%s =  %s */ %s %s\n", name, xxform(v).c_str(), xform(1 + e).c_str(),
                            lim.c_str()));
        out.to_report(strf("%s = %s */ %s %s\n", name, xxform(v).c_str(), xform(1 + e).c_str(),
                           lim.c_str()));
        for (int k = 0; k < pap.ndep; k++) {
            const double d = dependent_value(pap, k, v);
            const std::string text = strf("%s = %s */ %s\n", pap.depname[k].c_str(),
                                          xxform(d).c_str(), xform(1 + e).c_str());
            out.to_console(" " + text);
            out.to_report((pap.deptype[k] == DEP_SAME ? "--> " : " ") + text);
        }
    }
}

// Turns the inverse curvature into one sigma per parameter and chooses between plain_estimate and
// estimate for each. The matrix c is still unscaled here; the factor s2 is applied only when sigma
// is formed.
void estimates_with_errors(const FitPoint &point, const std::vector<double> &c, int derivtype,
                           const FitOutput &out)
{
    correlations(c, derivtype, out);

    const int n = ke.nparam;
    const double dof = complex_data() ? 2.0 * ke.nd - n : static_cast<double>(ke.nd) - n;
    // The scale uses the objective with all penalties, unlike the quality line in printcovar,
    // which takes the plain chi2.
    const double s2 = point.f / dof;
    const double t95 = student_t95(dof);

    out.to_console("\nBest parameter estimates:\n");
    out.to_report("\nBest parameter estimates:\n");
    // The legend is printed only if some parameter is linear; a purely logarithmic fit goes
    // without it.
    bool any_linear = false;
    for (int i = 0; i < n; i++)
        any_linear = any_linear || ke.param[i].lin;
    if (any_linear)
        out.both("(linear parameters: +- one standard deviation; logarithmic parameters: "
                 "+- exp(sigma) - 1 of the value)\n");
    for (int i = 0; i < n; i++) {
        // Being at the limit is not enough: the zero diagonal shows that invert_free really left
        // this parameter out.
        if (held_at_limit(point, i) && c[pi(i, i)] == 0) {
            plain_estimate(i, point, " (held at the limit: no error)", out);
            continue;
        }
        // The dsptrf and dsptri routines also handle indefinite matrices, so the inversion can
        // succeed and still give a negative variance. The message reports it, and the sign is
        // dropped so that the square root below stays real.
        double cii = c[pi(i, i)];
        if (cii < 0) {
            message("newcovar[i,i]<0");
            cii = -cii;
        }
        estimate(i, point, std::sqrt(cii * s2), t95, out);
    }
    if (ke.mininput || ke.minnoise || ke.nminmargin > 0) {
        std::string demands;
        // Builds a quoted list with commas only between entries, such as 'minnoise', 'minmargin'.
        auto add = [&](bool on, const char *name) {
            if (on)
                demands += std::string(demands.empty() ? "" : ", ") + "'" + name + "'";
        };
        // Modes 2 and 3 of ke.mininput both go under the name minsignal. The noise demand appears
        // under exactly one of its two names, depending on whether it is referred to the input.
        add(ke.mininput == 1, "mininput");
        add(ke.mininput > 1, "minsignal");
        add(ke.minnoise && !ke.mininputnoise, "minnoise");
        add(ke.minnoise && ke.mininputnoise, "mininputnoise");
        add(ke.nminmargin > 0, "minmargin");
        message("Correlations and parameter error estimates UNRELIABLE with the design demands " +
                demands);
    }
}

// Each active demand with its value at the point and whether it holds.
void demand_lines(const FitObjective &obj, const FitPoint &point, const FitOutput &out)
{
    // Slack is relative to the required value, so one tolerance serves volts, amperes and degrees.
    // A demand that ends short by no more than kDemandTol still counts as held.
    const auto verdict = [&](int k) {
        return point.slack[k] >= -kDemandTol ? "holds" : "NOT met";
    };
    if (obj.demand_active(DEMAND_INPUT))
        out.both(strf("Demand %s >= %s from %sHz to %sHz: least value %.9g, %s\n",
                      ke.mininput == 1 ? "mininput" : "minsignal",
                      xform(ke.mininputval).c_str(), xform(ke.mininputf1).c_str(),
                      xform(ke.mininputf2).c_str(), point.reached[DEMAND_INPUT],
                      verdict(DEMAND_INPUT)));
    // The noise demand is an upper bound, while the other two are lower bounds on a least value.
    if (obj.demand_active(DEMAND_NOISE))
        out.both(strf("Demand %s <= %s: rms noise %.9g, %s\n",
                      ke.mininputnoise ? "mininputnoise" : "minnoise",
                      xform(ke.minnoiseval).c_str(), point.reached[DEMAND_NOISE],
                      verdict(DEMAND_NOISE)));
    if (obj.demand_active(DEMAND_MARGIN))
        out.both(strf("Demand minmargin >= %g deg: least phase margin %.9g deg, %s\n",
                      ke.minmargin, point.reached[DEMAND_MARGIN], verdict(DEMAND_MARGIN)));
}

// The objective and, where a penalty raised it, each stage.
void final_objective(const FitPoint &point, const FitOutput &out)
{
    out.both("\n");
    if (ke.minnoise)
        out.both(strf("Final chi^2=%g rms noise=%s\n", point.f, uform(point.rmsnoise).c_str()));
    else
        out.both(strf("Final chi^2=%g\n", point.f));
    // Without a penalty the objective equals the plain chi2 and there are no stages to list.
    if (!(point.chi2 < point.f))
        return;
    // The figures are running totals, not separate penalties, and a stage appears only if it
    // raised the total before it. With chi2 = 1, 1.2 after the limits and 1.5 after the margin
    // penalty, the line shows 1, 1.2 and 1.5.
    std::string line = strf(" unmod.=%g", point.chi2);
    if (point.chi2lim > point.chi2)
        line += strf(" with limit penalty=%g", point.chi2lim);
    if (ke.mininput && point.chi2mi > point.chi2lim)
        line += strf(" with mininput pen.=%g", point.chi2mi);
    if (ke.minnoise && point.chi2mn > point.chi2mi)
        line += strf(" with minnoise pen.=%g", point.chi2mn);
    if (ke.nminmargin > 0 && point.f > point.chi2mn)
        line += strf(" with minmargin pen.=%g", point.f);
    out.both(line + "\n");
}

}  // namespace

double report_value(int i, double x)
{
    const FitParam &pap = ke.param[i];
    double v = pap.lin ? x : std::exp(x);
    // The sign is kept outside the coordinate, since a logarithm cannot carry one: x = 0.693 with
    // a factorsign of -1 is reported as -2. The name is matched without regard to case, and
    // circuit mode and root mode each have their own sign.
    if (strcasecmp(pap.name.c_str(), "factor") == 0)
        v *= circ.cmode ? circ.factorsign : root.factorsign;
    return v;
}

void printcovar(FitObjective &obj, const FitPoint &point, MarquardtWork &work,
                const DerivativeChoice &choice, const FitOutput &out)
{
    const int n = ke.nparam;
    // The branch taken is recorded in work.derivtype, which later supplies the heading of the
    // correlation matrix.
    if (use_true_derivatives(point, choice)) {
        truederivsl(obj, point, 0, in.deriv_h, work.alpha.data(), work.beta.data());
        work.derivtype = 2;
    } else {
        obj.fast_derivatives(point, work.alpha.data(), work.beta.data());
        work.derivtype = 1;
    }
    // When progress is drawn in place, its seven characters are stepped over and blanked before
    // the report begins.
    out.to_console(progress_in_place() ? "\b\b\b\b\b\b\b       \n" : "\n");

    // The eigen-analysis is given the values as reported, not the fit coordinates.
    std::vector<double> value(n);
    for (int i = 0; i < n; i++)
        value[i] = report_value(i, point.x[i]);
    // A curvature that is not finite (an objective that overflows near the
    // point) has no eigen-analysis and no covariance.
    const bool finite = all_finite(work.alpha);
    if (!finite)
        message("the curvature at the final point is not finite: no error estimates");
    // The short circuit keeps a curvature that is not finite out of the eigen-analysis.
    bool singular =
        !finite || eigenanalysis(n, work.alpha.data(), ke.param.data(), value.data(), out) != 0;
    // The inversion overwrites its input, so it works on a copy and leaves work.alpha alone.
    std::vector<double> c(work.alpha.begin(), work.alpha.end());
    if (!singular) {
        int stage = 0;
        const int info = invert_free(point, c, &stage);
        if (info != 0) {
            // Stage 1 is the factorisation; otherwise the inversion from the factors failed.
            // Either way the report goes on without errors.
            message1(stage == 1 ? "printcovar:dsptrf: info=%d" : "printcovar:dsptri: info=%d",
                     info);
            singular = true;
        }
    }

    if (root.rmode == 2)
        out.both(strf("\nSampling frequency = %.10g Hz\n", root.fsamp));

    if (singular)
        estimates_without_errors(point, out);
    else
        estimates_with_errors(point, c, work.derivtype, out);

    // The pole and zero signs below are read from root, so the final point has to be in the model
    // first.
    fillallparam(point.x);

    if (!circ.cmode) {
        // The sign is stored apart from the frequency, so the minus is put back for the message.
        for (int k = 0; k < root.npole; k++)
            if (root.pole[k].sign < 0)
                message1("Careful: pole%d is at NEGATIVE frequency %g", k, -root.pole[k].f);
        for (int k = 0; k < root.nzero; k++)
            if (root.zero[k].sign < 0)
                message1("Careful: zero%d is at NEGATIVE frequency %g", k, -root.zero[k].f);
    }

    final_objective(point, out);
    std::vector<std::complex<double>> values;
    // If the fitted values cannot be computed, only the quality line is dropped and the rest of
    // the report still follows.
    if (obj.fitted_values(point, values)) {
        const double dof = complex_data() ? 2.0 * ke.nd - n : static_cast<double>(ke.nd) - n;
        out.both(fit_quality_line(point.chi2, dof, values));
    }
    demand_lines(obj, point, out);
    // Applied again after the evaluation of the fitted values, so that the model stands at the
    // final point on return, with or without a script.
    fillallparam(point.x);
    if (ke.eagle)
        write_eagle_script(point);
}

void write_eagle_script(const FitPoint &point)
{
    // The component loops at the end read their values from circ, not from point, so the point
    // must be applied before them. This happens in root mode as well, ahead of the early return.
    fillallparam(point.x);
    if (!circ.cmode) {
        message("EAGLE script file in root mode ignored");
        return;
    }
    // Written under a new name and renamed when complete: no file or link
    // planted under the script's name is written through.
    OutputFile file(ke.efn);
    FILE *f = file.get();
    // A parameter that sets a component also turns up through that component's own line further
    // down, with the value just applied.
    for (int i = 0; i < ke.nparam; i++) {
        const FitParam &pap = ke.param[i];
        // Dependents are computed from this reported value, so they match those printed in the
        // report.
        const double v = report_value(i, point.x[i]);
        fprintf(f, "VALUE %s %s\n", pap.name.c_str(), xform(v).c_str());
        for (int k = 0; k < pap.ndep; k++)
            fprintf(f, "VALUE %s %s\n", pap.depname[k].c_str(),
                    xform(dependent_value(pap, k, v)).c_str());
    }
    fputs("\n", f);
    for (const Resistor &r : circ.rlist)
        fprintf(f, "VALUE %s %s\n", r.name.c_str(), xform(r.value).c_str());
    for (const Inductor &l : circ.llist)
        fprintf(f, "VALUE %s %s\n", l.name.c_str(), xform(l.value).c_str());
    for (const Capacitor &c : circ.clist)
        fprintf(f, "VALUE %s %s\n", c.name.c_str(), xform(c.value).c_str());
    // Must stay after the last write, as it is the step that completes the file. The root mode
    // return comes before the file is opened.
    file.commit();
}
