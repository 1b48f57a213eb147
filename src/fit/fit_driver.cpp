// The fit driver and its progress table.
#include "fit/fit_driver.h"

#include "fit/rewrite.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/progress.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "fit/cobyla.h"
#include "fit/crs.h"
#include "fit/dsa.h"
#include "fit/fit_coordinates.h"
#include "fit/fixed_parameters.h"
#include "fit/fit_report.h"
#include "fit/rewrite.h"
#include "fit/simplex.h"
#include "fit/ssq.h"
#include "root/iir_round.h"
#include "root/root_record.h"

FILE *tempfp = nullptr;

namespace {

time_t lastprint = 0;

// Two ends of a fit whose objectives differ by less than this (relative)
// count as the same minimum.
constexpr double kSameMinimum = 1e-6;

// A demand whose slack is below this (relative) at the end of the local
// stages is taken as active: the constrained stage settles it.
constexpr double kNearDemand = 1e-3;

// The step inside a limit that tests whether a held parameter wants to
// come back: the derivative step, in fit coordinates.
double in_step()
{
    return in.deriv_h > 0 ? in.deriv_h : 1e-6;
}

// Parameter values with their limit marks, as every table line has them.
std::string values(const FitPoint &point)
{
    std::string s;
    for (int i = 0; i < ke.nparam; i++)
        s += strf("%9s%c", xform(report_value(i, point.x[i])).c_str(), limitmark(point.x[i], i));
    return s;
}

std::string rms_column(const FitPoint &point)
{
    if (point.rmsnoise < 0)
        return " --- ";
    return strf("%9s ", xform(point.rmsnoise).c_str());
}

void log_line(long nfunc, const FitPoint &point, const char *name, const FitLogInfo &log)
{
    check_output_file(in.logfilename);
    // Appended to, never through a symbolic link planted under its name.
    const int fd = open(in.logfilename.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "a");
    if (!f) {
        if (fd >= 0)
            close(fd);
        message1("Couldn't open '%s' with mode 'a'", in.logfilename.c_str());
        return;
    }
    std::string line = strf("%9.4g %7ld %5s ", point.f, nfunc, name);
    if (ke.minnoise)
        line += rms_column(point);
    line += values(point);
    line += strf("%s %s", log.info2.c_str(), log.info1.c_str());
    fputs(line.c_str(), f);
    fclose(f);
}

// The run's objective as the optimisers see it.
class RunObjective : public FitObjective {
public:
    RunObjective(const FitOutput &out, const FitLogInfo &log) : out_(out), log_(log) {}
    int nparam() const override { return ke.nparam; }
    void evaluate(FitPoint &point) override { ssq(point, 0); }
    void evaluate_constrained(FitPoint &point) override { ssq(point, 1); }
    void evaluate_demands(FitPoint &point) override { ssq(point, 3); }
    bool fitted_values(const FitPoint &point, std::vector<std::complex<double>> &values) override
    {
        return fitted_at_data(point, values);
    }
    bool demand_active(int k) const override
    {
        switch (k) {
        case DEMAND_INPUT:
            return ke.mininput != 0;
        case DEMAND_NOISE:
            return ke.minnoise != 0;
        case DEMAND_MARGIN:
            return ke.nminmargin > 0;
        default:
            return false;
        }
    }
    void fast_derivatives(const FitPoint &point, double *alpha, double *beta) override
    {
        derivs2(point, alpha, beta);
    }
    long evaluations() const override { return nfunc; }
    void status(const FitPoint &point, const char *stage, const std::string &text) override
    {
        ::status(out_, nfunc, point, stage, text, 0, log_);
    }
    bool save_due() const override { return difftime(time(nullptr), lastprint) > in.printtime; }

private:
    FitOutput out_;
    const FitLogInfo &log_;
};

// The end of a digital-filter fit.  With iirround the coefficients are
// rounded to integer fractions, the rounding judged by the objective of the
// coefficients as they are (mode 2), and the final point takes the rounded
// values (its objective parts stay those of the fit).  The rounded a0 is
// final: the dc-gain rule, which would move it off its fraction, is not
// applied any more.  Without rounding a fitted coefficient is no longer
// the fraction it may have been given as.
void finish_filter()
{
    if (root.rmode != 2)
        return;
    if (root.iirround) {
        iir_round([] {
            FitPoint p;
            ssq(p, 2);
            return p.f;
        });
        root.iirdcgain = 0;
        getallparam(pfinal.x);
        return;
    }
    for (int i = 0; i < root.na && i < MAXCOEF; i++)
        if (root.aflag[i] & kCoefParam)
            root.aflag[i] &= static_cast<uint16_t>(~kCoefFraction);
    for (int i = 0; i < root.nb && i < MAXCOEF; i++)
        if (root.bflag[i] & kCoefParam)
            root.bflag[i] &= static_cast<uint16_t>(~kCoefFraction);
}

}  // namespace

void status(const FitOutput &out, long count, const FitPoint &point, const char *name,
            const std::string &text, int header, const FitLogInfo &log)
{
    if (header) {
        std::string h = "\n  nfunc  Stat     chi^2  ";
        if (ke.minnoise)
            h += strf("%9s ", "rms noise");
        for (int i = 0; i < ke.nparam; i++)
            h += strf("%9s ", ke.param[i].name.c_str());
        out.both(h + "\n");
    }

    // "U": a margin or stability penalty is active.
    const bool constrained = ke.nminmargin > 0 || root.iirstab;
    const char mark = constrained && point.f > point.chi2mn ? 'U' : ' ';
    std::string line = strf("%7ld %5s %9.4g%c ", count, name, point.f, mark);
    if (ke.minnoise)
        line += rms_column(point);
    line += values(point);
    out.to_console(progress_back(18) + line);
    out.to_report(line);

    const time_t now = time(nullptr);
    if (difftime(now, lastprint) > in.printtime) {
        lastprint = now;
        fillallparam(point.x);
        lastbest(point);
        out.to_console("*");
    }

    // On a terminal the count of evaluations goes on after the line.
    out.to_console(progress_in_place() ? strf("\n%7ld", count) : std::string("\n"));
    if (out.console)
        fflush(out.console);
    out.to_report(strf(" %s\n", text.c_str()));

    if (std::string(name) == "Final")
        log_line(count, point, name, log);
    progress_printed();
}

void fit_alternate(FitObjective &obj, FitPoint &point, MarquardtWork &work,
                   const DerivativeChoice &choice, int nosimplex, int nomarq)
{
    double len = in.sim_startlen, tol = in.sim_starttol;
    double y = point.f;
    int r = 0;
    for (;;) {
        if (!nosimplex) {
            simplex(obj, point, len, tol);
            if (!(point.f <= y))
                gerror("p0.f <= ybest");
        }
        const double f = point.f;
        if (r > 0 && (y - f) / f < in.endtol && in.sim_minexittol >= tol)
            break;
        if (tol < in.sim_endtol)
            break;
        y = std::min(y, f);

        if (!nomarq) {
            manymarquardt(obj, point, work, choice);
            if (!(point.f <= y))
                gerror("p0.f <= ybest");
            r++;
            obj.status(point, work.derivtype == 2 ? "Moutt" : "Moutf", " ");
            if (point.f < in.mar_quickout)
                break;
            y = std::min(y, point.f);
        }
        len /= in.sim_lenfact;
        tol /= in.sim_tolfact;
    }
}

namespace {

// The better of two end points of a fit: one inside the limits that meets
// every demand beats one that does not; otherwise the lower objective.
bool better(const FitObjective &obj, const FitPoint &a, const FitPoint &b)
{
    const bool fa = inside_limits(a.x) && obj.demands_hold(a);
    const bool fb = inside_limits(b.x) && obj.demands_hold(b);
    if (fa != fb)
        return fa;
    return a.f < b.f;
}

}  // namespace

void hold_limits(FitObjective &obj, FitPoint &point, const DerivativeChoice &choice,
                 int nosimplex, int nomarq)
{
    const int n = obj.nparam();
    std::vector<bool> held(n, false);
    // Each round holds a parameter more or releases one that wants to go
    // back inside; both are bounded, so the rounds end.
    int releases = 0;
    for (int round = 0; round < 2 * n + 1; round++) {
        bool changed = false;
        int nheld = 0;
        for (int i = 0; i < n; i++) {
            const FitParam &pap = ke.param[i];
            if (!held[i] && (point.x[i] < pap.tmin || point.x[i] > pap.tmax)) {
                point.x[i] = point.x[i] < pap.tmin ? pap.tmin : pap.tmax;
                held[i] = true;
                changed = true;
            }
        }
        if (changed) {
            obj.evaluate(point);
        } else {
            // A held parameter whose objective falls when it moves a step
            // inside is released (n releases in all at most), so that the
            // end is a minimum within the limits, not only given them.
            for (int i = 0; i < n && releases < n; i++) {
                if (!held[i])
                    continue;
                const FitParam &pap = ke.param[i];
                FitPoint inside = point;
                const double step = std::min(in_step(), 0.5 * (pap.tmax - pap.tmin));
                inside.x[i] += point.x[i] <= pap.tmin ? step : -step;
                obj.evaluate(inside);
                if (inside.f < point.f) {
                    held[i] = false;
                    point = inside;
                    releases++;
                    changed = true;
                }
            }
            if (!changed)
                return;
        }
        for (int i = 0; i < n; i++)
            nheld += held[i] ? 1 : 0;
        obj.status(point, "Limit", strf("%d held at a limit", nheld));
        if (nheld == n)
            continue;  // nothing to fit: the next round tests the releases
        FixedParameters view(obj, point, held);
        FitPoint free = view.reduce(point);
        MarquardtWork work(view.nparam());
        fit_alternate(view, free, work, choice, nosimplex, nomarq);
        point = view.expand(free);
    }
    clamp_to_limits(point.x);
    obj.evaluate(point);
}

bool fit_local(FitObjective &obj, FitPoint &point, MarquardtWork &work,
               const DerivativeChoice &choice, int nosimplex, int nomarq)
{
    // The best end point seen that lies inside the limits and meets every
    // demand: no stage may leave it for a point that does not.
    FitPoint kept = point;
    bool have_kept = inside_limits(point.x) && obj.demands_hold(point);

    fit_alternate(obj, point, work, choice, nosimplex, nomarq);
    const bool clamped = !inside_limits(point.x);
    hold_limits(obj, point, choice, nosimplex, nomarq);
    // The constrained stage also finishes a point on or near a demand's
    // boundary (the unconstrained stages only approach it through the
    // penalty), and a point put at a limit when no local stage may fit
    // the others.
    bool near = false;
    for (int k = 0; k < NDEMAND; k++)
        near = near || (obj.demand_active(k) && point.slack[k] < kNearDemand);
    if (obj.demands_hold(point) && !near && !(clamped && nosimplex && nomarq)) {
        if (have_kept && better(obj, kept, point))
            point = kept;
        return true;
    }
    // The penalties let the unconstrained stages end a little beyond a
    // demand: the constrained stage goes on from there.
    // The stages' own end and the entry point stay candidates when they
    // meet every demand.
    if (inside_limits(point.x) && obj.demands_hold(point) &&
        (!have_kept || better(obj, point, kept))) {
        kept = point;
        have_kept = true;
    }
    FitPoint c = point;
    const bool found = hold_demands(obj, c);
    if (found && (!have_kept || better(obj, c, kept))) {
        point = c;
        return true;
    }
    if (have_kept) {
        point = kept;
        obj.evaluate(point);
        return true;
    }
    point = c;
    return false;
}

void fit(const FitLogInfo &log)
{
    FitOutput out;
    out.console = stdout;
    out.report = tempfp;
    RunObjective obj(out, log);
    const int n = ke.nparam;
    const DerivativeChoice choice{opt.truederivs, opt.fastderivs};

    lastprint = time(nullptr);
    FitPoint point;
    getallparam(point.x);
    ssq(point, 0);
    pstart = point;
    status(out, nfunc, point, "Start", "Start", 1, log);

    if (opt.random) {
        crs_rndpt(obj, point);
        ssqbest = 9e99;
    }

    MarquardtWork work(n);
    if (opt.nofit) {
        printcovar(obj, point, work, choice, out);
        pfinal = point;
        return;
    }

    // The global searches take the start as one member of their
    // population; COBYLA goes on from their result (or the start) and
    // keeps its best value; the local stages finish.
    const FitPoint start = point;
    const bool global = opt.dsa || opt.crs;
    if (opt.dsa) {
        ssqbest = 9e99;
        dsa(obj, point, &start);
    } else if (opt.crs) {
        ssqbest = 9e99;
        crs(obj, point, &start);
    }
    if (opt.powell || opt.powell2)
        powell(obj, point, opt.powell2);

    bool held = fit_local(obj, point, work, choice, opt.nosimplex, opt.nomarq);

    // A global search can settle in a worse minimum than the plain fit
    // from the same start: that fit is made too, and the better end kept.
    if (global) {
        FitPoint local = start;
        obj.evaluate(local);
        obj.status(local, "Local", "the local fit from the start values");
        const bool local_held = fit_local(obj, local, work, choice, opt.nosimplex, opt.nomarq);
        if (better(obj, local, point)) {
            // Ends that agree to rounding are the same minimum: no word.
            if (held != local_held || local.f < point.f * (1 - kSameMinimum))
                message2("the global search ended at chi^2 = %g, the local fit from the start "
                         "values at %g: the local fit's result is kept",
                         point.f, local.f);
            point = local;
            held = local_held;
        }
    }

    status(out, nfunc, point, "Final", " ", 0, log);
    printcovar(obj, point, work, choice, out);
    if (!held)
        message("no point inside the limits that meets every demand was found: the result "
                "below violates a demand");
    pfinal = point;
    fillallparam(pfinal.x);
    finish_filter();
}
