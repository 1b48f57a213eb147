// The fit driver and its progress table.
#include "fit/fit_driver.h"

#include "fit/rewrite.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "fit/cobyla.h"
#include "fit/crs.h"
#include "fit/dsa.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_report.h"
#include "fit/rewrite.h"
#include "fit/simplex.h"
#include "fit/ssq.h"
#include "root/iir_round.h"
#include "root/root_record.h"

FILE *tempfp = nullptr;

namespace {

time_t lastprint = 0;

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
    FILE *f = fopen(in.logfilename.c_str(), "a");
    if (!f) {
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
    out.to_console("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b" + line);
    out.to_report(line);

    const time_t now = time(nullptr);
    if (difftime(now, lastprint) > in.printtime) {
        lastprint = now;
        fillallparam(point.x);
        lastbest(point);
        out.to_console("*");
    }

    out.to_console(strf("\n%7ld", count));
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

    // The global searches start from nothing but the limits; COBYLA goes
    // on from their result (or the start) and keeps its best value.
    if (opt.dsa) {
        ssqbest = 9e99;
        dsa(obj, point);
    } else if (opt.crs) {
        ssqbest = 9e99;
        crs(obj, point);
    }
    if (opt.powell || opt.powell2)
        powell(obj, point, opt.powell2);

    fit_alternate(obj, point, work, choice, opt.nosimplex, opt.nomarq);

    status(out, nfunc, point, "Final", " ", 0, log);
    printcovar(obj, point, work, choice, out);
    pfinal = point;
    fillallparam(pfinal.x);
    finish_filter();
}
