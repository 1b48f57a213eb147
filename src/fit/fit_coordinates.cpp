// Fit coordinates applied to the model and read back from it.
#include "fit/fit_coordinates.h"

#include <algorithm>
#include <cmath>

#include "common/messages.h"
#include "root/iir_dc_gain.h"
#include "root/root_record.h"

double param_value(const FitParam &pap, double x)
{
    if (pap.lin)
        return x;
    // exp(ln(min)) can differ from min in the last digit: a value held at
    // its limit must be the limit itself.
    if (x == pap.tmin)
        return pap.min;
    if (x == pap.tmax)
        return pap.max;
    return std::exp(std::max(pap.tmin - 10, std::min(pap.tmax + 10, x)));
}

double dependent_value(const FitParam &pap, int k, double v)
{
    // With depfactor 6 and v = 2, DEP_PROP gives 12 and DEP_RECIP gives 3.
    switch (pap.deptype[k]) {
    case DEP_SAME:
        return v;
    case DEP_PROP:
        return pap.depfactor[k] * v;
    case DEP_RECIP:
        return pap.depfactor[k] / v;
    default:
        gerror("fillparam: pap->deptype[i]");
    }
}

void fillparam(const FitParam &pap, double x)
{
    const double v = param_value(pap, x);
    *pap.p = v;
    // Dependents use the already clamped v, so their ratio or product with the parameter holds
    // even at extreme x.
    for (int k = 0; k < pap.ndep; k++)
        *pap.dep[k] = dependent_value(pap, k, v);
    // A digital filter with a wanted dc gain: a0 follows the others at
    // every change, also when a derivative steps a single parameter.
    if (root.iirdcgain)
        iirgainadjust();
}

void fillallparam(const double *x)
{
    // With a dc gain set, a0 is recomputed after each parameter; only the last pass sees all the
    // new values.
    for (int i = 0; i < ke.nparam; i++)
        fillparam(ke.param[i], x[i]);
}

void getallparam(double *x)
{
    for (int i = 0; i < ke.nparam; i++) {
        const FitParam &pap = ke.param[i];
        const double p = *pap.p;
        if (pap.lin) {
            x[i] = p;
        } else {
            // Checked before the logarithm, which has no finite value here.
            KES_CHECK(p > 0);
            x[i] = std::log(p);
        }
    }
}

void fillstartparam()
{
    fillallparam(pstart.x);
}

void fillfinalparam()
{
    // After iirround, pfinal.x holds the rounded coefficients and iirdcgain is 0, so a0 stays put.
    fillallparam(pfinal.x);
}

char limitmark(double x, int i)
{
    const FitParam &pap = ke.param[i];
    const double v = param_value(pap, x);
    // Strict comparisons: a value exactly on a limit counts as inside.
    if (v < pap.min)
        return '_';
    if (v > pap.max)
        return '^';
    return ' ';
}

std::string limitmark2(double x, int i)
{
    switch (limitmark(x, i)) {
    case '_':
        return "< MIN";
    case '^':
        return "> MAX";
    default:
        return "";
    }
}

std::string limitmark_final(double x, int i)
{
    const FitParam &pap = ke.param[i];
    if (x <= pap.tmin)
        return "< MIN";
    if (x >= pap.tmax)
        return "> MAX";
    return limitmark2(x, i);
}

bool inside_limits(const double *x)
{
    for (int i = 0; i < ke.nparam; i++)
        if (!(x[i] >= ke.param[i].tmin && x[i] <= ke.param[i].tmax))
            return false;
    return true;
}

bool clamp_to_limits(double *x)
{
    bool moved = false;
    for (int i = 0; i < ke.nparam; i++) {
        const FitParam &pap = ke.param[i];
        const double c = std::max(pap.tmin, std::min(pap.tmax, x[i]));
        if (c != x[i]) {
            x[i] = c;
            moved = true;
        }
    }
    return moved;
}
