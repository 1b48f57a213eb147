// Figures of a fit's quality.
#include "fit/fit_quality.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

#include "common/format.h"

double student_t95(double dof)
{
    // The negated comparison also catches a NaN dof. The NaN returned here makes estimate() leave
    // out the 95 % interval.
    if (!(dof > 0) || !std::isfinite(dof))
        return std::numeric_limits<double>::quiet_NaN();
    const boost::math::students_t dist(dof);
    // Two-sided 95 % leaves 2.5 % in each tail, hence the 0.975 quantile.
    return boost::math::quantile(dist, 0.975);
}

std::string fit_quality_line(double chi2, double dof, const std::vector<std::complex<double>> &values)
{
    constexpr double kDegPerRad = 57.295779513082320877;
    double db2 = 0, deg2 = 0, rel2 = 0;
    int ndb = 0, ndeg = 0;
    // The second bound guards against a values vector shorter than the data.
    for (int i = 0; i < ke.nd && i < static_cast<int>(values.size()); i++) {
        const DataPoint &d = ke.d[i];
        if (d.type != DP_MAG && d.type != DP_COMPLEX)
            continue;
        const std::complex<double> data =
            d.type == DP_COMPLEX ? std::complex<double>(d.re, d.im) : std::complex<double>(d.re, 0);
        const double m = std::abs(data), v = std::abs(values[i]);
        // A zero on either side would put an infinite logarithm into the sum; the negated form
        // drops NaN too.
        if (!(m > 0) || !(v > 0))
            continue;
        // A value of 1.1 against data of 1 gives 0.828 dB.
        const double db = 20 * std::log10(v / m);
        db2 += db * db;
        ndb++;
        if (d.type == DP_COMPLEX) {
            // Taking the argument of the quotient wraps the difference: 179 and -179 degrees
            // differ by 2, not 358.
            const double deg = std::arg(values[i] / data) * kDegPerRad;
            deg2 += deg * deg;
            // std::norm is the squared magnitude, so it is divided by m squared.
            rel2 += std::norm(values[i] - data) / (m * m);
            ndeg++;
        }
    }
    const auto rms = [](double sum, int n) { return n > 0 ? std::sqrt(sum / n) : 0.0; };
    const std::string per_dof =
        dof > 0 ? strf("= %g", chi2 / dof) : std::string("undefined (no more residuals than parameters)");
    std::string line = strf("Fit quality: chi^2/dof %s, rms residual %s dB", per_dof.c_str(),
                            strf("%.3g", rms(db2, ndb)).c_str());
    if (ke.filetype == FT_REIM || ke.filetype == FT_DBDEG || ke.filetype == FT_ABSDEG)
        line += strf(", %s deg", strf("%.3g", rms(deg2, ndeg)).c_str());
    if (ke.filetype == FT_REIM)
        line += strf(", rms relative residual %s", strf("%.3g", rms(rel2, ndeg)).c_str());
    return line + "\n";
}
