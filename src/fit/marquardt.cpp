// Marquardt iterations with a Brent search over the damping.
#include "fit/marquardt.h"

#include <cmath>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"
#include "fit/brent_fmin.h"
#include "fit/true_derivatives.h"

namespace {

// g(t): the objective after the step damped by lambda = exp(t), keeping the
// best trial.
class DampedStep : public BrentFunction {
public:
    DampedStep(FitObjective &obj, const FitPoint &point, MarquardtWork &work, int linemode)
        : obj_(obj), point_(point), work_(work), linemode_(linemode)
    {
        best.f = 9e99;
        // The damped system is solved in the scaling of its own diagonal:
        // the step is the same, but curvatures that differ by many orders
        // (a capacitor in farads beside a gain) no longer make the solver
        // call a well-posed system singular.  A zero diagonal stays
        // unscaled, so a parameter without influence is still singular.
        for (int i = 0; i < work_.n; i++) {
            const double d = work_.alpha[pi(i, i)];
            work_.scale[i] = d > 0 ? 1 / std::sqrt(d) : 1;
            work_.rhs[i] = work_.scale[i] * work_.beta[i];
        }
        if (linemode_) {
            double norm2 = 0;
            for (int i = 0; i < work_.n; i++)
                norm2 += work_.beta[i] * work_.beta[i];
            beta_norm_ = std::sqrt(norm2);
        }
    }

    double operator()(double t, bool *stop) override
    {
        const double lambda = std::exp(t);
        const int n = work_.n;
        if (linemode_) {
            // A step of length lambda along the descent direction; none when
            // the gradient vanishes.
            const double scale = beta_norm_ > 0 ? lambda / beta_norm_ : 0;
            for (int i = 0; i < n; i++)
                work_.delta[i] = scale * work_.beta[i];
        } else {
            for (int j = 0; j < n; j++) {
                for (int i = 0; i <= j; i++)
                    work_.damped[pi(i, j)] =
                        work_.scale[i] * work_.alpha[pi(i, j)] * work_.scale[j];
                work_.damped[pi(j, j)] *= 1 + lambda;
            }
            info = packed_solve(n, work_.damped.data(), work_.rhs.data(), work_.delta.data(),
                                work_.solve);
            if (info != 0) {
                *stop = true;
                return 0;
            }
            for (int i = 0; i < n; i++)
                work_.delta[i] *= work_.scale[i];
        }
        trial_ = point_;
        for (int i = 0; i < n; i++)
            trial_.x[i] = point_.x[i] + work_.delta[i];
        obj_.evaluate(trial_);
        if (best.f > trial_.f)
            best = trial_;
        return trial_.f;
    }

    FitPoint best;
    int info = 0;

private:
    FitObjective &obj_;
    const FitPoint &point_;
    MarquardtWork &work_;
    int linemode_;
    double beta_norm_ = 0;
    FitPoint trial_;
};

}  // namespace

bool all_finite(const std::vector<double> &v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

MarquardtWork::MarquardtWork(int n_)
    : n(n_), alpha(static_cast<std::size_t>(n_) * (n_ + 1) / 2), damped(alpha.size()),
      beta(n_), delta(n_), scale(n_), rhs(n_), solve(n_)
{
}

bool use_true_derivatives(const FitPoint &point, const DerivativeChoice &choice)
{
    return !choice.fastderivs && (choice.truederivs || point.f > point.chi2);
}

int marquardt(FitObjective &obj, FitPoint &point, MarquardtWork &work,
              const DerivativeChoice &choice)
{
    const long nf0 = obj.evaluations();
    int linemode = 0;
    if (use_true_derivatives(point, choice)) {
        linemode = truederivsl(obj, point, 1, in.deriv_h, work.alpha.data(), work.beta.data());
        work.derivtype = 2;
    } else {
        obj.fast_derivatives(point, work.alpha.data(), work.beta.data());
        work.derivtype = 1;
    }

    // An overflowing objective gives infinite or undefined derivatives,
    // which must not reach the solver.
    if (!all_finite(work.alpha) || !all_finite(work.beta))
        return kMarquardtNotFinite;

    DampedStep g(obj, point, work, linemode);
    bool stopped = false;
    const double t = brent_fmin(std::log(in.mar_lammin), std::log(in.mar_lammax),
                                in.mar_lameps, g, &stopped);
    if (stopped)
        return g.info;
    if (!(g.best.f < point.f))
        return 0;

    point = g.best;
    const char *stage = work.derivtype == 1 ? "Marqf" : linemode ? "Line" : "Marqt";
    obj.status(point, stage, strf("lam=%.3g, nf=%ld", std::exp(t), obj.evaluations() - nf0));
    return 0;
}

int manymarquardt(FitObjective &obj, FitPoint &point, MarquardtWork &work,
                  const DerivativeChoice &choice)
{
    for (;;) {
        const double fold = point.f;
        const int info = marquardt(obj, point, work, choice);
        if (info == kMarquardtNotFinite) {
            message("Marquardt: the derivatives are not finite at this point; the Marquardt "
                    "stage ends");
            return info;
        }
        if (info != 0) {
            message1("Marquardt : Matrix singular (info=%d). Exiting.", info);
            return info;
        }
        const double fnew = point.f;
        if (!((fold - fnew) / fold >= in.mar_reptol && fnew >= in.mar_quickout))
            return 0;
    }
}
