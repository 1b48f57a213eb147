// The constrained fit on NLopt's COBYLA.
#include "fit/cobyla.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"
#include "fit/crs.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_record.h"

namespace {

// What the callbacks share: the objective, the evaluation of the last
// point asked for (NLopt asks for the objective and then the constraints at
// the same point, which is one evaluation), and the line bookkeeping.
struct Problem {
    FitObjective &obj;
    int n = 0, m = 0;
    bool second = false;
    nlopt_opt opt = nullptr;

    FitPoint local;
    bool have = false;
    double F = 0;
    double con[2 * MAXPARAM + 3] = {};  // c_j(x) >= 0 where met
    long evals = 0;

    double best_feasible = 9e99;     // lowest F of a point that meets every constraint
    double best_x[MAXPARAM] = {};    // where it is
    bool have_feasible = false;
    double last_line = 9e99;
    std::exception_ptr error;

    explicit Problem(FitObjective &o) : obj(o) {}

    double maxcv() const
    {
        double v = 0;
        for (int j = 0; j < m; j++)
            v = std::max(v, -con[j]);
        return v;
    }

    void evaluate_at(const double *x);
    double objective() const { return F; }
    double constraint(unsigned j) const { return con[j]; }
};

void Problem::evaluate_at(const double *x)
{
    if (have && std::equal(x, x + n, local.x))
        return;
    std::copy(x, x + n, local.x);
    obj.evaluate_constrained(local);
    evals++;
    have = true;

    F = second ? local.rmsnoise / ke.minnoiseval : local.f;
    int j = 0;
    for (int i = 0; i < n; i++) {
        con[j++] = x[i] - ke.param[i].tmin;
        con[j++] = ke.param[i].tmax - x[i];
    }
    if (ke.mininput)
        con[j++] = -local.chi2mi;
    if (ke.nminmargin > 0)
        con[j++] = local.slack[DEMAND_MARGIN];
    if (second)
        con[j++] = in.cobyla2_ssqlim - local.chi2;
    KES_CHECK(m == j);

    // NLopt does not report the shrinking of its trust region; the table
    // gets the new best points that meet every constraint instead, each
    // at least 10 % below the last one shown, or any lower one once the
    // periodic save is due (the rule of the global searches' lines).
    if (maxcv() == 0 && F < best_feasible) {
        best_feasible = F;
        std::copy(x, x + n, best_x);
        have_feasible = true;
        if (search_line_due(false, F, last_line, 0.9, obj.save_due())) {
            FitPoint p = local;
            p.f = p.chi2 = p.chi2lim = p.chi2mi = p.chi2mn = F;
            p.rmsnoise = -1;
            obj.status(p, "Pow", strf("NFVALS = %ld F = %g", evals, F));
            last_line = F;
        }
    }
}

struct OptDeleter {
    void operator()(nlopt_opt o) const { nlopt_destroy(o); }
};

// The final constrained stage: the squared residuals over the box of the
// limits, each active demand a constraint slack >= 0.  Keeps the best
// point that meets every demand, and the point of least violation.
struct DemandProblem {
    FitObjective &obj;
    int n = 0, m = 0;
    int demand[NDEMAND] = {};  // the Demand of each constraint
    nlopt_opt opt = nullptr;

    FitPoint local;
    bool have = false;
    FitPoint best_feasible, least_violating;
    bool have_feasible = false;
    double least_violation = 9e99;
    double last_line = 9e99;
    std::exception_ptr error;

    explicit DemandProblem(FitObjective &o) : obj(o) {}

    double objective() const { return local.f; }
    double constraint(unsigned j) const { return local.slack[demand[j]]; }

    void evaluate_at(const double *x)
    {
        if (have && std::equal(x, x + n, local.x))
            return;
        std::copy(x, x + n, local.x);
        obj.evaluate_demands(local);
        have = true;
        double violation = 0;
        for (int j = 0; j < m; j++)
            violation = std::max(violation, -local.slack[demand[j]]);
        if (violation <= kDemandTol) {
            if (!have_feasible || local.f < best_feasible.f) {
                best_feasible = local;
                have_feasible = true;
                if (search_line_due(false, local.f, last_line, 0.9, obj.save_due())) {
                    obj.status(local, "Cons", strf("chi^2 = %g, every demand met", local.f));
                    last_line = local.f;
                }
            }
        } else if (violation < least_violation) {
            least_violation = violation;
            least_violating = local;
        }
    }
};

// NLopt's C code cannot pass an exception on: a fatal error inside an
// evaluation stops the optimiser and is thrown again after it returned.
// P is the problem: evaluate_at(x), objective(), constraint(j), and the
// members opt and error.
template <class P>
double objective(unsigned, const double *x, double *, void *data)
{
    P &p = *static_cast<P *>(data);
    if (p.error)
        return 0;
    try {
        p.evaluate_at(x);
        return p.objective();
    } catch (...) {
        p.error = std::current_exception();
        nlopt_force_stop(p.opt);
        return 0;
    }
}

// NLopt's constraints are fc(x) <= 0.
template <class P>
void constraints(unsigned m, double *result, unsigned, const double *x, double *, void *data)
{
    P &p = *static_cast<P *>(data);
    std::fill(result, result + m, 0.0);
    if (p.error)
        return;
    try {
        p.evaluate_at(x);
        for (unsigned j = 0; j < m; j++)
            result[j] = -p.constraint(j);
    } catch (...) {
        p.error = std::current_exception();
        nlopt_force_stop(p.opt);
    }
}

}  // namespace

bool hold_demands(FitObjective &obj, FitPoint &point)
{
    cobyla_check_settings(0);
    DemandProblem p(obj);
    p.n = obj.nparam();
    for (int k = 0; k < NDEMAND; k++)
        if (obj.demand_active(k))
            p.demand[p.m++] = k;

    double lo[MAXPARAM], hi[MAXPARAM], x[MAXPARAM];
    for (int i = 0; i < p.n; i++) {
        lo[i] = ke.param[i].tmin;
        hi[i] = ke.param[i].tmax;
        x[i] = std::max(lo[i], std::min(hi[i], point.x[i]));
    }
    std::unique_ptr<nlopt_opt_s, OptDeleter> opt(nlopt_create(NLOPT_LN_COBYLA, p.n));
    if (!opt)
        gerror("memory allocation failed for the COBYLA fit");
    p.opt = opt.get();
    const std::vector<double> tol(std::max(p.m, 1), 0.0);
    // The stage starts near the end of the others and must end on the
    // demand's boundary to the digits the report shows: a fine last radius.
    if (nlopt_set_min_objective(p.opt, objective<DemandProblem>, &p) < 0 ||
        (p.m > 0 &&
         nlopt_add_inequality_mconstraint(p.opt, p.m, constraints<DemandProblem>, &p, tol.data()) < 0) ||
        nlopt_set_lower_bounds(p.opt, lo) < 0 || nlopt_set_upper_bounds(p.opt, hi) < 0 ||
        nlopt_set_initial_step1(p.opt, in.cobyla_rho0) < 0 ||
        nlopt_set_xtol_abs1(p.opt, in.cobyla_rho1 * 1e-3) < 0 || nlopt_set_xtol_rel(p.opt, 0) < 0 ||
        nlopt_set_ftol_rel(p.opt, 0) < 0 || nlopt_set_ftol_abs(p.opt, 0) < 0 ||
        nlopt_set_maxeval(p.opt, in.cobyla_maxfun) < 0)
        gerror("the COBYLA fit could not be set up");

    const long before = obj.evaluations();
    double minf = 0;
    const nlopt_result result = nlopt_optimize(p.opt, x, &minf);
    if (p.error)
        std::rethrow_exception(p.error);
    const long used = obj.evaluations() - before;
    if (result == NLOPT_MAXEVAL_REACHED)
        message1("the constrained stage stopped at its limit of %d evaluations (cobyla_maxfun); "
                 "its best point is kept",
                 in.cobyla_maxfun);
    else if (result < 0 && result != NLOPT_ROUNDOFF_LIMITED)
        message1("COBYLA ended with NLopt's '%s'", nlopt_result_to_string(result));

    const FitPoint &end = p.have_feasible ? p.best_feasible : p.least_violating;
    std::copy(end.x, end.x + p.n, point.x);
    obj.evaluate(point);
    obj.status(point, "Cout",
               strf("%ld evaluations, %s", used,
                    p.have_feasible ? "every demand met" : "NO point met every demand"));
    return p.have_feasible;
}

void cobyla_check_settings(int second_form)
{
    if (second_form && !ke.minnoise)
        gerror("option 'p2' can only be used with 'minnoise' or 'mininputnoise'");
    if (!(std::isfinite(in.cobyla_rho0) && in.cobyla_rho1 > 0 && in.cobyla_rho1 <= in.cobyla_rho0))
        gerror(strf("init file: cobyla_rho0 = %g and cobyla_rho1 = %g: the COBYLA fit needs "
                    "0 < cobyla_rho1 <= cobyla_rho0",
                    in.cobyla_rho0, in.cobyla_rho1));
    if (in.cobyla_maxfun < 1)
        gerror(strf("init file: cobyla_maxfun = %d is out of range for the COBYLA fit (at least 1)",
                    in.cobyla_maxfun));
}

void powell(FitObjective &obj, FitPoint &point, int second_form)
{
    cobyla_check_settings(second_form);
    const FitPoint saved = point;
    Problem p(obj);
    p.n = obj.nparam();
    p.second = second_form != 0;
    p.m = 2 * p.n + (ke.mininput ? 1 : 0) + (ke.nminmargin > 0 ? 1 : 0) + (p.second ? 1 : 0);

    std::unique_ptr<nlopt_opt_s, OptDeleter> opt(nlopt_create(NLOPT_LN_COBYLA, p.n));
    if (!opt)
        gerror("memory allocation failed for the COBYLA fit");
    p.opt = opt.get();
    const std::vector<double> tol(p.m, 0.0);
    if (nlopt_set_min_objective(p.opt, objective<Problem>, &p) < 0 ||
        nlopt_add_inequality_mconstraint(p.opt, p.m, constraints<Problem>, &p, tol.data()) < 0 ||
        nlopt_set_initial_step1(p.opt, in.cobyla_rho0) < 0 ||
        nlopt_set_xtol_abs1(p.opt, in.cobyla_rho1) < 0 || nlopt_set_xtol_rel(p.opt, 0) < 0 ||
        nlopt_set_ftol_rel(p.opt, 0) < 0 || nlopt_set_ftol_abs(p.opt, 0) < 0 ||
        nlopt_set_maxeval(p.opt, in.cobyla_maxfun) < 0)
        gerror("the COBYLA fit could not be set up");

    double x[MAXPARAM];
    std::copy(point.x, point.x + p.n, x);
    double minf = 0;
    const nlopt_result result = nlopt_optimize(p.opt, x, &minf);
    if (p.error)
        std::rethrow_exception(p.error);
    if (result == NLOPT_MAXEVAL_REACHED)
        message1("COBYLA stopped at its limit of %d evaluations (cobyla_maxfun); its best point "
                 "is kept",
                 in.cobyla_maxfun);
    else if (result < 0 && result != NLOPT_ROUNDOFF_LIMITED)
        message1("COBYLA ended with NLopt's '%s'", nlopt_result_to_string(result));

    // NLopt can end on its last trial point rather than on the best point
    // it evaluated (seen when the step at the final radius was worse):
    // the result is the best point that met every constraint, when NLopt's
    // own does not meet them all or is worse.
    const long nfvals = p.evals;
    p.evaluate_at(x);
    if (p.have_feasible && (p.maxcv() > 0 || p.F > p.best_feasible)) {
        std::copy(p.best_x, p.best_x + p.n, x);
        p.evaluate_at(x);
    }
    const std::string stattext =
        strf("NFVALS = %ld F = %g MAXCV = %g", nfvals, p.F, p.maxcv());

    std::copy(x, x + p.n, point.x);
    obj.evaluate(point);
    obj.status(point, "Pout", stattext);
    // A result inside the limits that meets the demands is kept over an
    // entry point that does not, whatever their penalised objectives.
    const bool held = inside_limits(point.x) && obj.demands_hold(point);
    const bool saved_held = inside_limits(saved.x) && obj.demands_hold(saved);
    if ((saved_held && !held) || (held == saved_held && point.f > saved.f)) {
        message("cobyla result ignored");
        point = saved;
    }
}
