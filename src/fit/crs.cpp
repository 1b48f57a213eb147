// Controlled random search.
#include "fit/crs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/random.h"
#include "common/settings.h"
#include "fit/fit_record.h"

namespace {

// The spread of a population below which its values agree in doubles.
constexpr double kEpsilon = 2.220446049250313e-16;

// Random coordinates inside the box, nothing evaluated.
void random_coordinates(int n, FitPoint &point)
{
    for (int i = 0; i < n; i++) {
        const FitParam &pap = ke.param[i];
        point.x[i] = pap.tmin + (pap.tmax - pap.tmin) * frand();
    }
}

// The vertex of the parabola through (x1, f1), (x2, f2), (x3, f3); x1 when
// the three points lie (nearly) on a line.
double parabola_vertex(double x1, double f1, double x2, double f2, double x3, double f3)
{
    const double den = (x2 - x3) * f1 + (x3 - x1) * f2 + (x1 - x2) * f3;
    if (!(std::fabs(den) > 1e-12))
        return x1;
    return 0.5 * ((x2 * x2 - x3 * x3) * f1 + (x3 * x3 - x1 * x1) * f2 + (x1 * x1 - x2 * x2) * f3) /
           den;
}

// Where an interpolated coordinate may go: the limits of a linear
// parameter; one unit (a factor e) beyond them for a logarithmic one.
bool in_range(int n, const FitPoint &point)
{
    for (int i = 0; i < n; i++) {
        const FitParam &pap = ke.param[i];
        const double lo = pap.lin ? pap.min : pap.tmin - 1;
        const double hi = pap.lin ? pap.max : pap.tmax + 1;
        if (!(point.x[i] >= lo && point.x[i] <= hi))
            return false;
    }
    return true;
}

class RandomSearch {
public:
    explicit RandomSearch(FitObjective &obj)
        : obj_(obj), n_(obj.nparam()), ncrs_(in.crs_len * (n_ + 1)), set_(ncrs_), rank_(ncrs_)
    {
    }

    void run(FitPoint &point, const FitPoint *start);

private:
    const FitPoint &member(int r) const { return set_[rank_[r]]; }
    const FitPoint &best() const { return member(0); }
    const FitPoint &worst() const { return member(ncrs_ - 1); }

    void crs_init(const FitPoint *start);
    // Puts the trial in the worst member's place and restores the order;
    // true when it is the new best (strictly better than every member).
    bool insert(const FitPoint &trial);
    // Draws the three members of one interpolation: one of the n best, and
    // two more, all three distinct and the last two not the best.
    void draw(int &r1, int &r2, int &r3) const;
    // The rank of a random member other than the best and `a` and `b`
    // (a, b ranks, b may equal a).
    int draw_other(int a, int b) const;
    void local_phase(int &newbest);
    void line(const char *stage, int t);

    FitObjective &obj_;
    const int n_, ncrs_;
    std::vector<FitPoint> set_;  // the members, in fixed slots
    std::vector<int> rank_;      // slots by increasing f, equal values in arrival order
    FitPoint trial_;
    double lastprintsq_ = 9e99;
};

void RandomSearch::crs_init(const FitPoint *start)
{
    // The user's start is one of the members: the search can only improve
    // on it.
    for (int k = 0; k < ncrs_; k++) {
        if (k == 0 && start)
            set_[k] = *start;
        else
            crs_rndpt(obj_, set_[k]);
    }
    for (int r = 0; r < ncrs_; r++)
        rank_[r] = r;
    std::stable_sort(rank_.begin(), rank_.end(),
                     [this](int a, int b) { return set_[a].f < set_[b].f; });
    obj_.status(best(), "Cinit", strf("ncrs=%d", ncrs_));
}

bool RandomSearch::insert(const FitPoint &trial)
{
    const bool newbest = trial.f < best().f;
    const int slot = rank_[ncrs_ - 1];
    set_[slot] = trial;
    int r = ncrs_ - 1;
    while (r > 0 && set_[rank_[r - 1]].f > trial.f) {
        rank_[r] = rank_[r - 1];
        r--;
    }
    rank_[r] = slot;
    return newbest;
}

int RandomSearch::draw_other(int a, int b) const
{
    // Ranks 1 .. ncrs-1 without a and b, counted in order.
    const int lo = std::min(a, b), hi = std::max(a, b);
    int excluded = 0;
    if (lo >= 1)
        excluded++;
    if (hi >= 1 && hi != lo)
        excluded++;
    int r = 1 + irand(ncrs_ - 1 - excluded);
    for (int e : {lo, hi == lo ? -1 : hi})
        if (e >= 1 && r >= e)
            r++;
    return r;
}

void RandomSearch::draw(int &r1, int &r2, int &r3) const
{
    r1 = irand(n_);
    r2 = draw_other(r1, r1);
    r3 = draw_other(r1, r2);
}

void RandomSearch::line(const char *stage, int t)
{
    obj_.status(best(), stage, strf("Deltaf=%g no1=%d no2=%d", worst().f - best().f, 1, t));
    lastprintsq_ = best().f;
}

void RandomSearch::local_phase(int &newbest)
{
    for (int j = 0; j < newbest * in.crs_mfact && j < in.crs_mmax; j++) {
        const FitPoint &b = best();
        const FitPoint &w = worst();
        for (int i = 0; i < n_; i++)
            trial_.x[i] = nrand(b.x[i], std::fabs(w.x[i] - b.x[i]) * in.crs_delta);
        obj_.evaluate(trial_);
        if (trial_.f < worst().f && insert(trial_))
            newbest++;
    }
}

void RandomSearch::run(FitPoint &point, const FitPoint *start)
{
    crs_init(start);
    // A bound on the whole search: an objective whose population never
    // agrees to within crs_eps (values so large that neighbouring doubles
    // lie farther apart, or no order at all) must still end.  Taken in
    // doubles, so that large settings cannot overflow it.
    const long first = obj_.evaluations();
    const double bound = static_cast<double>(in.crs_evalfactor) * std::max(in.crs_mintry, 1) * n_ + ncrs_;
    const long limit = bound < 9e18 ? static_cast<long>(bound) : 9000000000000000000L;
    int newbest = 0;   // new best members so far
    int accepted = 0;  // trials in a row not rejected
    int rejected = 0;  // trials in a row rejected
    for (;;) {
        if (accepted > in.crs_maxo2) {
            // A limit, not a failure: the population still improves; the
            // local stages go on from its best member.
            message1("CRS stopped after %d accepted trials in a row (crs_maxo2); the local "
                     "stages go on from its best member",
                     accepted);
            line("C_out", accepted);
            break;
        }
        if (obj_.evaluations() - first > limit) {
            message1("CRS stopped after %ld evaluations (crs_evalfactor = %d times crs_mintry "
                     "per parameter) without its population agreeing to within crs_eps; the best "
                     "member is kept",
                     obj_.evaluations() - first, in.crs_evalfactor);
            line("C_out", accepted);
            break;
        }
        int r1, r2, r3;
        draw(r1, r2, r3);
        const FitPoint &p1 = member(r1), &p2 = member(r2), &p3 = member(r3);
        for (int i = 0; i < n_; i++)
            trial_.x[i] = parabola_vertex(p1.x[i], p1.f, p2.x[i], p2.f, p3.x[i], p3.f);
        if (!in_range(n_, trial_))
            random_coordinates(n_, trial_);
        accepted++;
        obj_.evaluate(trial_);

        if (trial_.f > worst().f) {
            KES_CHECK(best().f <= worst().f);
            rejected++;
            const bool converged = obj_.evaluations() >= static_cast<long>(n_) * in.crs_mintry &&
                                   (worst().f - best().f < in.crs_eps ||
                                    worst().f - best().f <= 4 * kEpsilon * std::fabs(worst().f));
            const bool stuck = !converged && rejected >= in.crs_maxreject;
            if (search_line_due(converged || stuck, best().f, lastprintsq_, in.crs_reprint,
                                obj_.save_due()))
                line(converged || stuck ? "C_out" : "CRS", accepted);
            if (stuck)
                message1("CRS ended after %d trials in a row that were all worse than the worst "
                         "member (crs_maxreject); the best member is kept",
                         rejected);
            if (converged || stuck)
                break;
            accepted = 0;
            continue;
        }
        rejected = 0;
        if (insert(trial_)) {
            newbest++;
            if (newbest * in.crs_mfact > 0 && in.crs_mmax > 0)
                local_phase(newbest);
        }
    }
    point = best();
}

}  // namespace

bool search_line_due(bool stopping, double fbest, double lastprintsq, double reprint,
                     bool save_due)
{
    return stopping || fbest < reprint * lastprintsq || (fbest < lastprintsq && save_due);
}

double crs_rndpt(FitObjective &obj, FitPoint &point)
{
    random_coordinates(obj.nparam(), point);
    obj.evaluate(point);
    return point.f;
}

void crs_check_settings()
{
    const struct {
        const char *key;
        int value, lo;
    } ints[] = {
        {"crs_len", in.crs_len, 2},
        {"crs_mmax", in.crs_mmax, 0},
        {"crs_maxreject", in.crs_maxreject, 1},
        {"crs_evalfactor", in.crs_evalfactor, 1},
    };
    for (const auto &s : ints)
        if (s.value < s.lo)
            gerror(strf("init file: %s = %d is out of range for the random search (at least %d)",
                        s.key, s.value, s.lo));
    const struct {
        const char *key;
        double value;
    } reals[] = {
        {"crs_mfact", in.crs_mfact},
        {"crs_delta", in.crs_delta},
        {"crs_eps", in.crs_eps},
    };
    for (const auto &s : reals)
        if (!(std::isfinite(s.value) && s.value >= 0))
            gerror(strf("init file: %s = %g is out of range for the random search (a finite "
                        "number, at least 0)",
                        s.key, s.value));
    if (static_cast<long>(in.crs_len) * (ke.nparam + 1) > kMaxPopulation)
        gerror(strf("init file: crs_len = %d makes a population of more than %ld members",
                    in.crs_len, kMaxPopulation));
}

void crs(FitObjective &obj, FitPoint &point, const FitPoint *start)
{
    crs_check_settings();
    std::unique_ptr<RandomSearch> search;
    try {
        search = std::make_unique<RandomSearch>(obj);
    } catch (const std::bad_alloc &) {
        gerror("memory allocation failed for crs_cset");
    }
    search->run(point, start);
}
