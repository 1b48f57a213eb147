// The objective as the optimisers see it: a function of the fit coordinates
// that fills a fit point, its fast derivatives, the running count of
// evaluations and the progress table the optimisers write their stages to.
//
// The run's objective (the weighted squared residuals against the measured
// data with their penalties) implements it; so can any least-squares
// problem, which is how the optimisers are tested on their own.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "fit/fit_record.h"

// A demand holds where its slack is at least -kDemandTol (relative): the
// constrained optimiser ends on a demand's boundary to about this.
constexpr double kDemandTol = 1e-9;

class FitObjective {
public:
    virtual ~FitObjective() = default;

    // Number of fit coordinates, 1 .. MAXPARAM.
    virtual int nparam() const = 0;

    // Evaluates the objective at point.x[0 .. nparam-1] and fills every other
    // field of the point (f, chi2 and the penalty stages).  Counts one
    // evaluation.  Never fails: a point where the model cannot be evaluated
    // gets a huge f (9e99).
    virtual void evaluate(FitPoint &point) = 0;

    // The form the constrained optimiser (COBYLA) minimises: like evaluate,
    // but without the limit penalty and the phase margin penalty (the
    // limits and point.slack[DEMAND_MARGIN] are constraints there), and
    // with chi2mi holding the summed shortfall of the mininput requirement
    // (0 where it is met) instead of its penalty.  Counts one evaluation.
    // An objective without limits or design objectives has no such
    // difference: the default is evaluate with no shortfall.
    virtual void evaluate_constrained(FitPoint &point)
    {
        evaluate(point);
        point.chi2mi = 0;
    }

    // The design demands (Demand) this objective has: after every
    // evaluation point.slack[k] >= 0 where demand k holds.  The default has
    // none.
    virtual bool demand_active(int /*k*/) const { return false; }

    // True when every active demand holds at the evaluated point.
    bool demands_hold(const FitPoint &point) const
    {
        for (int k = 0; k < NDEMAND; k++)
            if (demand_active(k) && !(point.slack[k] >= -kDemandTol))
                return false;
        return true;
    }

    // The form of the final constrained stage: f is the plain weighted sum
    // of squared residuals (no limit penalty, no demand penalty: the limits
    // are bounds and the demands constraints there), slack filled as
    // always.  Counts one evaluation.  The default is evaluate with f = chi2.
    virtual void evaluate_demands(FitPoint &point)
    {
        evaluate(point);
        point.f = point.chi2;
    }

    // Gauss-Newton curvature and gradient at point.x from the residuals of
    // the fitted function alone (no penalties): alpha (packed upper
    // triangle, see packed_symmetric.h) approximates half the Hessian of the
    // objective, beta minus half its gradient.  Counts 2 nparam evaluations.
    virtual void fast_derivatives(const FitPoint &point, double *alpha, double *beta) = 0;

    // The fitted function at every data point for point.x (values[i] for
    // ke.d[i]), for the fit's quality figures; false when the objective
    // has no such data or the model cannot be evaluated there.  Not
    // counted.  The default has none.
    virtual bool fitted_values(const FitPoint & /*point*/,
                               std::vector<std::complex<double>> & /*values*/)
    {
        return false;
    }

    // Evaluations counted so far in this run (derivatives included).
    virtual long evaluations() const = 0;

    // One line of the progress table: `stage` is the short stage name
    // ("Marqf", "Splx", ...), `text` the stage's comment.
    virtual void status(const FitPoint &point, const char *stage, const std::string &text) = 0;

    // True when the periodic save of the best point is due (in.printtime
    // seconds since the last one); the global searches then write a table
    // line even for a small improvement.  The default never is.
    virtual bool save_due() const { return false; }
};
