// Direct-search simulated annealing.
#include "fit/dsa.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/random.h"
#include "common/settings.h"
#include "fit/crs.h"
#include "fit/fit_record.h"

namespace {

bool inside_box(int n, const FitPoint &point)
{
    for (int i = 0; i < n; i++)
        if (!(point.x[i] >= ke.param[i].tmin && point.x[i] <= ke.param[i].tmax))
            return false;
    return true;
}

// The trial limit of the initial-temperature estimate: the estimate needs
// a few increases of the objective, and an objective that offers none
// (every trial lower than the member it is compared with) must not hold
// the search for ever.
long t0_trial_limit()
{
    return 100L * (std::max(in.dsa_maxm, 0) + std::max(in.dsa_minm2, 0) + 1);
}

class Annealing {
public:
    explicit Annealing(FitObjective &obj)
        : obj_(obj),
          n_(obj.nparam()),
          ndsa_(in.dsa_len * (n_ + 1)),
          chainlen_(n_ * in.dsa_chainlen),
          set_(ndsa_),
          ilist_(ndsa_),
          favg_(in.dsa_floatavg)
    {
    }

    void run(FitPoint &point, const FitPoint *start);

private:
    void dsa_init(const FitPoint *start);
    double dsa_t0();
    double dsa_trial(double q, FitPoint &trial);
    void find_best_worst();
    void replace_worst(const FitPoint &p);

    FitObjective &obj_;
    const int n_, ndsa_, chainlen_;
    std::vector<FitPoint> set_;
    std::vector<int> ilist_;     // member indices; the drawn ones are moved to its end
    std::vector<double> favg_;   // the last dsa_floatavg chain means
    int ibest_ = 0, iworst_ = 0, icur_ = 0;
    int drawn_[MAXPARAM + 1];
    double sum_[MAXPARAM];
    FitPoint trial_, t0best_;
};

void Annealing::find_best_worst()
{
    ibest_ = iworst_ = 0;
    for (int k = 1; k < ndsa_; k++) {
        if (set_[k].f < set_[ibest_].f)
            ibest_ = k;
        if (set_[k].f > set_[iworst_].f)
            iworst_ = k;
    }
}

void Annealing::replace_worst(const FitPoint &p)
{
    set_[iworst_] = p;
    icur_ = iworst_;
    find_best_worst();
}

void Annealing::dsa_init(const FitPoint *start)
{
    // The user's start is one of the members.
    for (int k = 0; k < ndsa_; k++) {
        if (k == 0 && start)
            set_[k] = *start;
        else
            crs_rndpt(obj_, set_[k]);
    }
    std::stable_sort(set_.begin(), set_.end(),
                     [](const FitPoint &a, const FitPoint &b) { return a.f < b.f; });
    for (int k = 0; k < ndsa_; k++)
        ilist_[k] = k;
    ibest_ = 0;
    icur_ = (ndsa_ - 1) / 2;
    iworst_ = ndsa_ - 1;
    obj_.status(set_[ibest_], "Dinit", strf("ndsa=%d chainlen=%d", ndsa_, chainlen_));
}

double Annealing::dsa_trial(double q, FitPoint &trial)
{
    if (frand() < q)
        return crs_rndpt(obj_, trial);

    KES_CHECK(ke.nparam + 1 <= ndsa_);
    // n + 1 distinct members: each draw takes one of the members not yet
    // drawn, which are ilist_[0 .. m-1], and moves it behind them.
    for (int j = 0; j <= n_; j++) {
        const int m = ndsa_ - j;
        const int k = std::min(static_cast<int>(frand() * m), m - 1);
        std::swap(ilist_[k], ilist_[m - 1]);
        drawn_[j] = ilist_[m - 1];
    }
    int b = 0;
    for (int j = 1; j <= n_; j++)
        if (set_[drawn_[j]].f < set_[drawn_[b]].f)
            b = j;
    for (int i = 0; i < n_; i++) {
        double s = 0;
        for (int j = 0; j <= n_; j++)
            s += set_[drawn_[j]].x[i];
        sum_[i] = s;
    }

    // Reflect a member other than the best of the drawn through the
    // centroid of the other n; a reflection that leaves the box is drawn
    // again, and after ndsa of those in a row a random point is taken.
    for (int outside = 0; outside < ndsa_; outside++) {
        int h;
        do
            h = static_cast<int>((n_ + 1) * frand());
        while (h == b || h > n_);
        const FitPoint &xh = set_[drawn_[h]];
        for (int i = 0; i < n_; i++)
            trial.x[i] = 2 * (sum_[i] - xh.x[i]) / n_ - xh.x[i];
        if (inside_box(n_, trial)) {
            obj_.evaluate(trial);
            return trial.f;
        }
    }
    return crs_rndpt(obj_, trial);
}

double Annealing::dsa_t0()
{
    const double fcur = set_[icur_].f;
    double fbest = set_[ibest_].f;
    bool newbest = false;
    long m1 = 0, m2 = 0, mpos = 0;
    double s = 0;
    for (long trials = 1;; trials++) {
        const double y = dsa_trial(in.dsa_q, trial_);
        if (y < fcur) {
            m1++;
        } else {
            m2++;
            // The geometric mean is taken over the increases that are
            // increases: a tie (a plateau, two unevaluable points) would
            // make it, and with it the temperature, zero.
            if (y > fcur) {
                s += std::log(y - fcur);
                mpos++;
            }
        }
        if (y < fbest) {
            t0best_ = trial_;
            fbest = y;
            newbest = true;
        }
        if (m2 > in.dsa_minm2 && ((m1 > in.dsa_minm12 && m2 > in.dsa_minm12) || m1 + m2 > in.dsa_maxm))
            break;
        if (trials >= t0_trial_limit())
            break;
    }
    double t0 = std::exp(s / mpos) /
                std::log(static_cast<double>(m2) / ((m1 + m2) * in.dsa_chi0 - m1));
    if (!(t0 >= 0) || !std::isfinite(t0)) {
        message("Negative t0 set to 500");
        t0 = 500;
    }
    if (newbest)
        replace_worst(t0best_);
    obj_.status(set_[ibest_], "D_T0", strf("T0=%g", t0));
    return t0;
}

void Annealing::run(FitPoint &point, const FitPoint *start)
{
    dsa_init(start);
    double t = dsa_t0();

    const int nfloat = in.dsa_floatavg;
    int nmeans = 0;
    double aprev = 0, mu0 = 0, stop = 0;
    double lastprintsq = 9e99;
    for (int chain = 0;; chain++) {
        // Mean and spread of the current member's value along the chain,
        // from sums taken about the chain's first value, so that a chain
        // of equal values has exactly no spread.
        double shift = 0, s1 = 0, s2 = 0;
        for (int l = 0; l < chainlen_; l++) {
            const double y = dsa_trial(in.dsa_q, trial_);
            const double fworst = set_[iworst_].f;
            if (y < fworst || std::exp(-(y - fworst) / t) > frand())
                replace_worst(trial_);
            const double v = set_[icur_].f;
            if (l == 0)
                shift = v;
            s1 += v - shift;
            s2 += (v - shift) * (v - shift);
        }
        const double mean_dev = s1 / chainlen_;
        const double mu = shift + mean_dev;
        const double sigma = std::sqrt(std::max(0.0, s2 / chainlen_ - mean_dev * mean_dev));
        const double tnew = t / (1 + t * std::log(1 + in.dsa_delta) / (3 * sigma));

        // Floating average of the last nfloat chain means.
        double a = 0;
        bool tested = false;
        if (nmeans < nfloat) {
            favg_[nmeans++] = mu;
            if (chain == 0)
                mu0 = mu;
        } else {
            std::copy(favg_.begin() + 1, favg_.end(), favg_.begin());
            favg_[nfloat - 1] = mu;
            tested = true;
        }
        for (int k = 0; k < nmeans; k++)
            a += favg_[k];
        a /= nmeans;
        if (tested)
            stop = tnew * (a - aprev) / (t - tnew) / mu0;

        // A chain without spread cools to zero and makes the stop measure
        // zero or undefined; a temperature that is no longer a positive
        // finite number below the last one cannot cool any further.  Both
        // end the search, and the last line says so.
        const char *why = nullptr;
        if (sigma == 0)
            why = ", no spread in the chain";
        else if (!(tnew > 0 && tnew < t && std::isfinite(tnew)))
            why = ", the temperature no longer falls";
        else if (tested && std::fabs(stop) < in.dsa_eps)
            why = "";
        // An objective on which the floating average never settles must
        // still end: at most dsa_maxchains chains.
        else if (chain + 1 >= in.dsa_maxchains)
            why = ", the chain limit was reached";

        const double fbest = set_[ibest_].f;
        if (search_line_due(why != nullptr, fbest, lastprintsq, in.dsa_reprint, obj_.save_due())) {
            obj_.status(set_[ibest_], why ? "D_out" : "DSA",
                        strf("T=%g stop=%g%s", tnew, stop / in.dsa_eps, why ? why : ""));
            lastprintsq = fbest;
        }
        if (why) {
            if (chain + 1 >= in.dsa_maxchains && !(tested && std::fabs(stop) < in.dsa_eps))
                message1("DSA stopped after %d chains (dsa_maxchains) without meeting its stop "
                         "test (dsa_eps); the best member is kept",
                         in.dsa_maxchains);
            break;
        }
        aprev = a;
        t = tnew;
    }
    point = set_[ibest_];
}

}  // namespace

void dsa_check_settings()
{
    const struct {
        const char *key;
        int value;
    } ints[] = {
        {"dsa_len", in.dsa_len},
        {"dsa_chainlen", in.dsa_chainlen},
        {"dsa_floatavg", in.dsa_floatavg},
        {"dsa_maxchains", in.dsa_maxchains},
    };
    for (const auto &s : ints)
        if (s.value < 1)
            gerror(strf("init file: %s = %d is out of range for the annealing search (at least 1)",
                        s.key, s.value));
    if (static_cast<long>(in.dsa_len) * (ke.nparam + 1) > kMaxPopulation)
        gerror(strf("init file: dsa_len = %d makes a population of more than %ld members",
                    in.dsa_len, kMaxPopulation));
    if (static_cast<long>(in.dsa_chainlen) * ke.nparam > 100000000L)
        gerror(strf("init file: dsa_chainlen = %d makes chains of more than 100000000 trials",
                    in.dsa_chainlen));
    const struct {
        const char *key;
        double value, lo, hi;
        const char *range;
    } reals[] = {
        {"dsa_q", in.dsa_q, 0, 1, "0 .. 1"},
        {"dsa_chi0", in.dsa_chi0, 0, 1, "0 .. 1"},
        {"dsa_delta", in.dsa_delta, 1e-300, 1e300, "a positive number"},
        {"dsa_eps", in.dsa_eps, 0, 1e300, "a number at least 0"},
    };
    for (const auto &s : reals)
        if (!(s.value >= s.lo && s.value <= s.hi))
            gerror(strf("init file: %s = %g is out of range for the annealing search (%s)", s.key,
                        s.value, s.range));
}

void dsa(FitObjective &obj, FitPoint &point, const FitPoint *start)
{
    dsa_check_settings();
    std::unique_ptr<Annealing> search;
    try {
        search = std::make_unique<Annealing>(obj);
    } catch (const std::bad_alloc &) {
        gerror("memory allocation failed for dsa_dset");
    }
    search->run(point, start);
}
