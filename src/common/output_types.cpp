// Conversion of complex results into the column values of the output types.
#include "common/output_types.h"

#include <cmath>

#include "common/numerics.h"

double zdegp(double re, double im)
{
    double d = atan2(im, re) * kDegPerRad;
    // atan2 stays within -180 .. 180 degrees, so one added turn is enough: -90 becomes 270.
    return d < 0 ? d + 360 : d;
}

double zdegm(double re, double im)
{
    double d = atan2(im, re) * kDegPerRad;
    // The mirror case of zdegp: 90 becomes -270, while 0 and negative angles pass unchanged.
    return d > 0 ? d - 360 : d;
}

bool is_phase_type(int type)
{
    return type == OT_DEG || type == OT_DEGP || type == OT_DEGM;
}

double otype_value(int type, std::complex<double> z, double f,
                   std::complex<double> zlast, double flast)
{
    double x = z.real(), y = z.imag();
    switch (type) {
    // Working on the squared magnitude saves the root: z = 10 gives ln 100 = 4.605, times 4.343 =
    // 20 dB. An exact zero gives minus infinity.
    case OT_DB: return log(x * x + y * y) * kDbPerNeper2;
    case OT_DEG: return atan2(y, x) * kDegPerRad;
    case OT_DEGP: return zdegp(x, y);
    case OT_DEGM: return zdegm(x, y);
    case OT_RE: return x;
    case OT_IM: return y;
    case OT_ABS: return hypot(x, y);
    case OT_PDEL: return -atan2(y, x) / f / kTwoPi;
    // Dividing before taking the angle avoids a false jump at the wrap: from 179 to -179 degrees
    // counts as +2, not -358.
    case OT_GDEL: return -std::arg(smith_div(z, zlast)) / (f - flast) / kTwoPi;
    }
    return NAN;
}

double phase_delay_at_zero(std::complex<double> z0, std::complex<double> znear, double fnear)
{
    // Written as a negated test so that a NaN in z0 also ends here.
    if (!(z0.imag() == 0 && z0.real() > 0))
        return NAN;
    return -std::arg(znear) / fnear / kTwoPi;
}

double near_zero_frequency(double step)
{
    step = std::fabs(step);
    return 1e-4 * (step > 0 ? step : 1.0);
}
