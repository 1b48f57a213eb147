// Limit factors and the penalty shape.
#include "fit/fit_penalty.h"

#include <algorithm>
#include <cmath>

#include "circuit/margin.h"
#include "common/messages.h"

double limit_factor(const FitParam &pap, double v)
{
    double e;
    if (v > pap.max)
        e = pap.lin ? pap.alpha * (v - pap.max) : pap.alpha * (v / pap.max - 1);
    else if (v < pap.min)
        e = pap.lin ? pap.alpha * (pap.min - v) : pap.alpha * (pap.min / v - 1);
    else
        return 1;
    if (!(pap.alpha > 0))
        gerror("pap->alpha > 0");
    // The cap equals the formula below at e = 100, so the factor stays continuous and exp cannot
    // overflow.
    if (e > 100)
        return std::exp(100.0) - 100 - 50 * 100;
    // At e = 0 this is 1 with zero first and second derivatives, so the factor leaves 1 smoothly
    // at the limit; e = 1 gives about 1.218.
    return std::exp(e) - e - e * e / 2;
}

double fit_punish(const FitParam &pap)
{
    return limit_factor(pap, *pap.p);
}

double limit_penalty(double chi2, double product, double punish_min)
{
    // Inside all limits chi2 stays exactly as it is: (chi2 + punish_min) -
    // punish_min would differ from it by rounding and make a penalty seem
    // active.
    if (product == 1 || chi2 > punish_min)
        return chi2 * product;
    // The offset keeps a penalty when chi2 is near zero: chi2 = 0, punish_min = 1 and product =
    // 1.2 give 0.2.
    return (chi2 + punish_min) * product - punish_min;
}

double penalty_shape(double u)
{
    if (!(u > 0))
        return 0;
    if (u < 1)
        return std::exp(2 - 2 / u);
    // Both branches reach 1 with slope 2 at u = 1; beyond it the growth is logarithmic.
    return 1 + 2 * std::log(1 + u * u) - 2 * std::log(2.0);
}

double fit_margin(double *slack, double *smallest)
{
    const double scale = std::max(std::fabs(ke.minmargin), 1.0);
    double sum = 0, least_slack = 9e99, least = 9e99;
    for (int iop : ke.minmarginop) {
        double phase = 9e99;
        const double p = fit_one_margin(iop, ke.minmargin, ke.mult, &phase);
        sum += p;
        least = std::min(least, phase);
        // A positive penalty makes the slack negative whatever the phase; otherwise minmargin 60
        // and phase 75 give 15 / 60 = 0.25.
        least_slack = std::min(least_slack, p > 0 ? -p / scale : (phase - ke.minmargin) / scale);
    }
    if (slack)
        *slack = ke.minmarginop.empty() ? 0 : least_slack;
    if (smallest)
        *smallest = least;
    return sum;
}
