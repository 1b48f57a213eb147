// Least-squares problems with known answers for the optimiser tests: the
// objective sum w_i (model(t_i; x) - y_i)^2 over data that the test makes,
// with fast derivatives from the analytic Jacobian (J^T W J and -J^T W r),
// a count of evaluations, and the progress lines the optimisers write.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fit/fit_objective.h"
#include "fit/fit_record.h"
#include "fit/packed_symmetric.h"

class LeastSquares : public FitObjective {
public:
    // model(t, x) and its gradient with respect to x.
    using Model = std::function<double(double, const double *)>;
    using Gradient = std::function<void(double, const double *, double *)>;

    LeastSquares(int n, Model model, Gradient gradient)
        : n_(n), model_(std::move(model)), gradient_(std::move(gradient))
    {
    }

    void add(double t, double y, double w = 1)
    {
        t_.push_back(t);
        y_.push_back(y);
        w_.push_back(w);
    }

    // Data from the model itself at x, optionally with a perturbation per point.
    void make_data(const std::vector<double> &ts, const double *x,
                   const std::function<double(int)> &noise = nullptr)
    {
        for (std::size_t i = 0; i < ts.size(); i++)
            add(ts[i], model_(ts[i], x) + (noise ? noise(static_cast<int>(i)) : 0));
    }

    int nparam() const override { return n_; }

    void evaluate(FitPoint &p) override
    {
        double s = 0;
        for (std::size_t i = 0; i < t_.size(); i++) {
            const double r = model_(t_[i], p.x) - y_[i];
            s += w_[i] * r * r;
        }
        p.chi2 = p.chi2lim = p.chi2mi = p.chi2mn = s;
        p.f = s + (penalty ? penalty(p.x) : 0);
        p.rmsnoise = noise ? noise(p.x) : -1;
        for (int k = 0; k < NDEMAND; k++)
            p.slack[k] = demand[k] ? demand[k](p.x) : 0;
        nfunc_++;
        if (trace)
            trace(p);
    }

    // The constrained optimiser's form: no penalty, and the shortfall of a
    // requirement in chi2mi.
    void evaluate_constrained(FitPoint &p) override
    {
        evaluate(p);
        p.f = p.chi2;
        p.chi2mi = shortfall ? shortfall(p.x) : 0;
        constrained_evaluations++;
    }

    void fast_derivatives(const FitPoint &p, double *alpha, double *beta) override
    {
        for (int k = 0; k < n_ * (n_ + 1) / 2; k++)
            alpha[k] = 0;
        for (int k = 0; k < n_; k++)
            beta[k] = 0;
        std::vector<double> g(n_);
        for (std::size_t i = 0; i < t_.size(); i++) {
            const double r = model_(t_[i], p.x) - y_[i];
            gradient_(t_[i], p.x, g.data());
            for (int a = 0; a < n_; a++) {
                beta[a] -= w_[i] * r * g[a];
                for (int b = a; b < n_; b++)
                    alpha[pi(a, b)] += w_[i] * g[a] * g[b];
            }
        }
        nfunc_ += 2 * n_;
    }

    bool demand_active(int k) const override { return static_cast<bool>(demand[k]); }

    long evaluations() const override { return nfunc_; }

    void status(const FitPoint &p, const char *stage, const std::string &text) override
    {
        stages.push_back(stage);
        texts.push_back(text);
        status_f.push_back(p.f);
    }

    // Extra term of f beyond chi2, as a penalty of the run would add.
    std::function<double(const double *)> penalty;
    // Called after every evaluation.
    std::function<void(const FitPoint &)> trace;
    // The shortfall of a requirement (>= 0, 0 where it is met) and the rms
    // noise of a point, for the constrained optimiser.
    std::function<double(const double *)> shortfall, noise;
    // The slack of each design demand (>= 0 where it holds); none when
    // empty.
    std::function<double(const double *)> demand[NDEMAND];
    long constrained_evaluations = 0;

    std::vector<std::string> stages, texts;
    std::vector<double> status_f;

private:
    int n_;
    Model model_;
    Gradient gradient_;
    std::vector<double> t_, y_, w_;
    long nfunc_ = 0;
};

// A problem given by its objective alone (no data: f is the "penalty").
inline LeastSquares function_of(int n, std::function<double(const double *)> f)
{
    LeastSquares p(
        n, [](double, const double *) { return 0.0; }, [](double, const double *, double *) {});
    p.penalty = std::move(f);
    return p;
}

// A start point with the given coordinates, evaluated.
inline FitPoint start_point(FitObjective &obj, const std::vector<double> &x)
{
    FitPoint p;
    for (std::size_t i = 0; i < x.size(); i++)
        p.x[i] = x[i];
    obj.evaluate(p);
    return p;
}

// Declares ke.nparam linear parameters with the limits [lo, hi] of each
// (the box of the global searches and the constraints of COBYLA).
inline void set_limits(const std::vector<std::pair<double, double>> &limits)
{
    ke.param.clear();
    for (const auto &l : limits) {
        FitParam pap;
        pap.name = "x" + std::to_string(ke.param.size());
        pap.lin = 1;
        pap.min = pap.tmin = l.first;
        pap.max = pap.tmax = l.second;
        ke.param.push_back(pap);
    }
    ke.nparam = static_cast<int>(limits.size());
}

// Objectives on which a global search has nothing to converge to, as
// functions of two coordinates in the box [-5, 5]^2: every search must
// still end.
struct EndlessObjective {
    const char *name;
    std::function<double(const double *)> f;
};

inline std::vector<EndlessObjective> endless_objectives()
{
    return {
        {"constant zero", [](const double *) { return 0.0; }},
        {"constant one", [](const double *) { return 1.0; }},
        // Flat everywhere but in a small bowl around (2, -3).
        {"plateau",
         [](const double *x) {
             const double r2 = (x[0] - 2) * (x[0] - 2) + (x[1] + 3) * (x[1] + 3);
             return r2 < 0.25 ? 4 * r2 : 1.0;
         }},
        // Values without any order in x, up to 1e6: a population never
        // agrees to within a tolerance.
        {"rugged",
         [](const double *x) {
             const double h = std::sin(12.9898 * x[0] + 78.233 * x[1]) * 43758.5453;
             return 1e6 * (h - std::floor(h));
         }},
    };
}
