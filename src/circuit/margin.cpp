// Phase margins of op-amp loops.
#include "circuit/margin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "circuit/circuit.h"
#include "circuit/evaluators.h"
#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"
#include "common/settings.h"

namespace {

using cplx = std::complex<double>;

// One solver per op-amp under test, made at its first search.
std::vector<std::unique_ptr<FrequencySolver>> solvers;
long evaluations = 0;

double gain_db(cplx t)
{
    return db_value(t);
}

double raw_phase(cplx t)
{
    return std::atan2(t.imag(), t.real()) * kDegPerRad;
}

// The phase tracking: a raw phase in (-180, 180] becomes the tracked phase
// that continues from the previous tracked phase x.  The step is read in
// [-180 - eps, 180 - eps]: when in doubt a change is a fall, since loop
// phases fall with frequency.
class PhaseTrack {
public:
    double operator()(double x, double p)
    {
        double d = p + offset_ - x;
        while (d <= -360) {
            offset_ += 360;
            d += 360;
        }
        while (d >= 360) {
            offset_ -= 360;
            d -= 360;
        }
        if (!(d > -360 && d < 360))
            gerror("d > -360 && d < 360");
        const double eps = in.marg_phasetrackeps;
        if (d < -180 - eps)
            offset_ += 360;
        else if (d > 180 - eps)
            offset_ -= 360;
        return p + offset_;
    }

private:
    double offset_ = 0;
};

// Settings with which the walk or the start search could never end, or
// the refinement never settle, are refused before the first evaluation.
void check_settings()
{
    struct Rule {
        const char *key;
        double value;
        bool ok;
        const char *rule;
    };
    const Rule rules[] = {
        {"marg_f0", in.marg_f0, in.marg_f0 > 0, "above 0"},
        {"marg_fmin", in.marg_fmin, in.marg_fmin > 0, "above 0"},
        {"marg_fdiv", in.marg_fdiv, in.marg_fdiv > 1, "above 1"},
        {"marg_step0", in.marg_step0, in.marg_step0 > 0, "above 0"},
        {"marg_minstep", in.marg_minstep, in.marg_minstep > 0, "above 0"},
        {"marg_maxstep", in.marg_maxstep, in.marg_maxstep >= in.marg_minstep,
         "at least marg_minstep"},
        {"marg_dphi", in.marg_dphi, in.marg_dphi > 0, "above 0"},
        {"marg_ddb", in.marg_ddb, in.marg_ddb > 0, "above 0"},
        {"marg_safety", in.marg_safety, in.marg_safety > 0 && in.marg_safety <= 1,
         "above 0 and at most 1"},
        {"marg_fmax", in.marg_fmax, in.marg_fmax > 0 && std::isfinite(in.marg_fmax),
         "above 0 and finite"},
        {"marg_fprec", in.marg_fprec, in.marg_fprec > 0, "above 0"},
        {"findroot_itmax", static_cast<double>(in.findroot_itmax), in.findroot_itmax > 0,
         "above 0"},
    };
    for (const Rule &r : rules)
        if (!r.ok)
            gerror(strf("init file: '%s' must be %s for phase margins (is %g)", r.key, r.rule,
                        r.value));
}

// Brent's method on the gain (dB) of op-amp iop's loop between f1 and f2,
// whose gains g1 and g2 must not have the same sign; tol is the absolute
// frequency tolerance (Hz).  One loop-gain evaluation per iteration.
double rootfind(int iop, double f1, double g1, double f2, double g2, double tol)
{
    if ((g1 > 0 && g2 > 0) || (g1 < 0 && g2 < 0))
        gerror("rootfind: wrong entry");
    double a = f1, b = f2, c = f2;
    double fa = g1, fb = g2, fc = g2;
    double d = b - a, e = d;
    for (int iter = 0; iter < in.findroot_itmax; iter++) {
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2 * in.eqsmall * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0)
            return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            // Secant (two points) or inverse quadratic interpolation.
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                const double qa = fa / fc, r = fb / fc;
                p = s * (2 * xm * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            p = std::fabs(p);
            const double min1 = 3 * xm * q - std::fabs(tol1 * q);
            const double min2 = std::fabs(e * q);
            if (2 * p < std::fmin(min1, min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;  // the interpolation would leave the bracket: bisect
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
        fb = gain_db(margin_one_opstab(b, iop));
    }
    gerror("rootfind: too many steps");
}

// What a walk meets, for the caller to report or count.
class WalkEvents {
public:
    virtual ~WalkEvents() = default;
    // The start search fell below in.marg_fmin at f; true to go on from f.
    virtual bool start_failed(double f) = 0;
    virtual void minstep() {}
    // A change beyond the step's limit accepted at the smallest step, from
    // frequency f upward.
    virtual void discontinuity(bool phase, double change, double f) { (void)phase, (void)change, (void)f; }
    virtual void crossing(const MarginPoint &c) { (void)c; }
    virtual void point(const MarginPoint &p) { (void)p; }
};

enum class WalkEnd { Normal, StartFailed, PhaseLimit, NotDropped };

WalkEnd walk(int iop, WalkEvents &events)
{
    check_settings();
    KES_CHECK(iop >= 0 && iop < circ.nop);
    const double gbw = circ.oplist[iop].gbw;
    PhaseTrack track;

    // Start: downward from marg_f0 until the loop gain is above 1 and
    // within marg_dphi of the negative real axis.
    double f = in.marg_f0;
    cplx t;
    for (;;) {
        t = margin_one_opstab(f, iop);
        // No signal comes back around an op-amp without feedback: say so
        // rather than fail inside the phase comparison.
        if (std::abs(t) < in.marg_gainzero)
            gerror(strf("margin: op-amp '%s' has no feedback loop (its loop gain at %g Hz is zero), "
                        "so it has no phase margin",
                        circ.oplist[iop].name.c_str(), f));
        if (std::fabs(phasediff(t.real(), t.imag(), -1, 0)) < in.marg_dphi && std::abs(t) > 1)
            break;
        if (f < in.marg_fmin) {
            if (!events.start_failed(f))
                return WalkEnd::StartFailed;
            break;
        }
        f /= in.marg_fdiv;
    }
    double g = gain_db(t);
    double phase = track(180, raw_phase(t));
    events.point({f, g, phase});

    // The walk: the step in ln(f) adapts so that phase and gain change by
    // about marg_dphi and marg_ddb per step.
    const double inf = std::numeric_limits<double>::infinity();
    double s = in.marg_step0, fhigh = 1e-10;
    for (;;) {
        const double f1 = f * std::exp(s);
        const cplx t1 = margin_one_opstab(f1, iop);
        const double g1 = gain_db(t1);
        const double dphi = std::fabs(phasediff(t1.real(), t1.imag(), t.real(), t.imag()));
        const double ddb = std::fabs(g1 - g);
        double next = inf;
        if (dphi > 0)
            next = s * in.marg_dphi / dphi;
        if (ddb > 0)
            next = std::fmin(next, s * in.marg_ddb / ddb);
        const bool phase_jump = dphi > in.marg_dphi / in.marg_safety;
        const bool gain_jump = ddb > in.marg_ddb / in.marg_safety;
        bool reject = phase_jump || gain_jump;
        if (next < in.marg_minstep) {
            events.minstep();
            next = in.marg_minstep;
            reject = false;
        }
        next = std::fmin(next, in.marg_maxstep);
        if (reject) {
            s = next;
            continue;
        }
        if (phase_jump)
            events.discontinuity(true, dphi, f);
        if (gain_jump)
            events.discontinuity(false, ddb, f);

        const double phase1 = track(phase, raw_phase(t1));
        if (phase1 < -3600)
            return WalkEnd::PhaseLimit;
        // A crossing: the gain passes 0 dB between f and f1 (a gain of
        // exactly 0 dB counts as below, so that it is met once).
        if ((g > 0) != (g1 > 0)) {
            const double fc = rootfind(iop, f, g, f1, g1, f * in.marg_fprec);
            const cplx tc = margin_one_opstab(fc, iop);
            events.crossing({fc, gain_db(tc), track(phase1, raw_phase(tc))});
        }
        events.point({f1, g1, phase1});

        // The loop has ended once its gain stayed below marg_endgain over a
        // frequency ratio of marg_endfreq, above the op-amp's gbw.
        if (g1 > in.marg_endgain)
            fhigh = f1;
        else if (f1 / fhigh > in.marg_endfreq && f1 > gbw)
            return WalkEnd::Normal;
        if (f1 > in.marg_fmax)
            return WalkEnd::NotDropped;
        f = f1;
        t = t1;
        g = g1;
        phase = phase1;
        s = next;
    }
}

// The reports of margin().
class Report : public WalkEvents {
public:
    Report(int iop, bool keep) : name_(circ.oplist[iop].name), keep_(keep) { result.iop = iop; }

    bool start_failed(double) override
    {
        message1("failure to locate low frequency limit for %s", name_.c_str());
        return true;
    }

    void minstep() override { message("in.marg_minstep"); }

    void discontinuity(bool phase, double change, double f) override
    {
        message(strf(phase ? "op-amp '%s': phase discontinuity (%g degrees) at %s"
                           : "op-amp '%s': gain discontinuity (%g dB) at %s",
                     name_.c_str(), change, fform(f).c_str()));
    }

    void crossing(const MarginPoint &c) override
    {
        if (static_cast<int>(result.cross.size()) > MARG_MAXCROSS)
            message("ncross[iop] > MARG_MAXCROSS");
        else
            result.cross.push_back(c);
        message(strf("op-amp %s phase margin %+3.2f degrees at %s", name_.c_str(), c.phase,
                     fform(c.f).c_str()));
        if (c.phase < 0)
            message("Phase margin <0 CIRCUIT UNSTABLE *****");
        else if (c.phase < 15)
            message("Phase margin <15 deg CIRCUIT NOT VERY STABLE **");
        if (result.cross.size() > 1)
            message("Multiple unity gain frequencies CIRCUIT PROBABLY UNSTABLE ****");
        point(c);
    }

    void point(const MarginPoint &p) override
    {
        if (keep_)
            result.points.push_back(p);
    }

    MarginResult result;

private:
    std::string name_;
    bool keep_;
};

// The count of fit_one_margin().
class Penalty : public WalkEvents {
public:
    Penalty(double minmargin) : minmargin_(minmargin) {}

    bool start_failed(double) override { return false; }

    void crossing(const MarginPoint &c) override
    {
        crossings++;
        smallest = std::min(smallest, c.phase);
        if (c.phase < minmargin_)
            sum += minmargin_ - c.phase;
    }

    int crossings = 0;
    double sum = 0;
    double smallest = 9e99;

private:
    double minmargin_;
};

}  // namespace

void margin_init()
{
    solvers.clear();
    evaluations = 0;
}

cplx margin_one_opstab(double f, int iop)
{
    KES_CHECK(iop >= 0 && iop < circ.nop);
    if (solvers.size() != static_cast<size_t>(circ.nop))
        solvers.resize(circ.nop);
    std::unique_ptr<FrequencySolver> &solver = solvers[iop];
    if (!solver)
        solver = std::make_unique<FrequencySolver>(SPA_LOOP_GAIN, iop,
                                                   FrequencySolver::Window::BothWays);
    evaluations++;
    return loop_gain(f, solver->solve(f), iop);
}

double phasediff(double a, double b, double c, double d)
{
    if (std::hypot(a, b) < in.marg_gainzero || std::hypot(c, d) < in.marg_gainzero)
        gerror("margin: phasediff: gain zero");
    const cplx q = smith_div(cplx(c, d), cplx(a, b));
    return std::atan2(q.imag(), q.real()) * kDegPerRad;
}

MarginResult margin(int iop, bool keep_points)
{
    KES_CHECK(iop >= 0 && iop < circ.nop);
    Report report(iop, keep_points);
    if (keep_points)
        report.result.points.reserve(in.marg_allocsize > 0 ? in.marg_allocsize : 0);
    switch (walk(iop, report)) {
    case WalkEnd::PhaseLimit:
        message("phase < -3600");
        break;
    case WalkEnd::NotDropped:
        message("margin: gain has not dropped");
        break;
    default:
        break;
    }
    return report.result;
}

double fit_one_margin(int iop, double minmargin, int mult, double *smallest)
{
    Penalty penalty(minmargin);
    const WalkEnd end = walk(iop, penalty);
    if (smallest)
        *smallest = penalty.smallest;
    switch (end) {
    case WalkEnd::StartFailed:
    case WalkEnd::NotDropped:
        return 180;
    case WalkEnd::PhaseLimit:
        return 360;
    case WalkEnd::Normal:
        break;
    }
    double p = penalty.sum;
    if (penalty.crossings > 1 && !mult)
        p += 90.0 * (penalty.crossings - 1);
    return p;
}

long margin_evaluations()
{
    return evaluations;
}
