// Poles of the digital filter: stability report and fit penalty.
#include "root/iir_stability.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "root/polynomial_roots.h"
#include "root/root_record.h"

namespace {

// Work arrays kept between calls, so that the penalty inside a fit
// allocates nothing.
struct RootWork {
    std::vector<double> op, zr, zi;
};

RootWork &work()
{
    // One instance serves every caller, so calls that use it must not overlap in different
    // threads.
    static RootWork w;
    return w;
}

}  // namespace

// Multiplying 1 + b1/z + ... by z^(nb-1) gives a polynomial whose roots are the poles; 1 - 0.5/z
// becomes z - 0.5, with the pole 0.5.
bool iir_roots(std::vector<std::complex<double>> &roots, int *ifail, int *nfound)
{
    roots.clear();
    *ifail = 0;
    *nfound = 0;
    if (root.nb <= 1)
        return true;
    KES_CHECK(root.nb <= MAXCOEF);
    int degree = root.nb - 1;
    RootWork &w = work();
    w.op.resize(root.nb);
    w.zr.resize(degree);
    w.zi.resize(degree);
    // rpoly_ expects the highest power first. The leading 1 stands for b0, whatever root.b[0]
    // holds.
    w.op[0] = 1.0;
    for (int i = 1; i < root.nb; i++)
        w.op[i] = root.b[i];
    int fail = 0;
    // The degree goes in by address and is read back as the number of roots found when the search
    // fails.
    rpoly_(w.op.data(), &degree, w.zr.data(), w.zi.data(), &fail);
    if (fail) {
        *ifail = fail;
        *nfound = degree;
        return false;
    }
    for (int i = 0; i < degree; i++)
        roots.emplace_back(w.zr[i], w.zi[i]);
    return true;
}

std::string radius_text(double r)
{
    // The fewest digits, from 6 on, whose value lies on the same side of 1
    // as r, so that a radius of 1.0000005 never reads "1".
    const int side = r > 1 ? 1 : r < 1 ? -1 : 0;
    for (int digits = 6; digits < 17; digits++) {
        const std::string t = strf("%.*g", digits, r);
        const double back = std::strtod(t.c_str(), nullptr);
        if ((back > 1 ? 1 : back < 1 ? -1 : 0) == side)
            return t;
    }
    return strf("%.17g", r);
}

bool iirstab()
{
    if (root.nb <= 0)
        return true;
    std::vector<std::complex<double>> roots;
    int ifail, nfound;
    if (!iir_roots(roots, &ifail, &nfound)) {
        message2("rpoly failed. ifail=%d nfound=%d", ifail, nfound);
        return false;
    }
    double largest = -1;
    bool nan = false;
    for (const std::complex<double> &r : roots) {
        const double a = std::abs(r);
        if (opt.verbose)
            message1("re=%20g im=%20g abs=%20g", r.real(), r.imag(), a);
        if (std::isnan(a))
            nan = true;
        else if (a > largest)
            largest = a;
    }
    if (nan)
        message("*** filter is UNSTABLE. Largest root=nan.");
    else if (largest >= 1)
        message1("*** filter is UNSTABLE. Largest root=%s.", radius_text(largest).c_str());
    else
        message1("filter is STABLE. Largest root=%s.", radius_text(largest).c_str());
    return true;
}

// Sums how far the poles lie beyond the limit, then maps that to a bounded penalty. With limit
// 0.95 and one real pole at 1.05, e = 0.1 and the result is exp(4 atan(0.4)), about 4.6; it stays
// below exp(2 pi), about 535.
double fit_iirstab()
{
    if (root.nb <= 0)
        return 0;
    // The roots are kept too, so that a fit's evaluations reuse them.
    static std::vector<std::complex<double>> roots;
    int ifail, nfound;
    if (!iir_roots(roots, &ifail, &nfound)) {
        message2("rpoly failed. ifail=%d nfound=%d", ifail, nfound);
        return 5;
    }
    double e = 0;
    for (const std::complex<double> &r : roots) {
        const double a = std::abs(r);
        if (a > root.iirstablimit)
            e += a - root.iirstablimit;
    }
    return e > 0 ? std::exp(4 * std::atan(4 * e)) : 0;
}
