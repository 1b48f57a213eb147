// Conversion of complex results into the column values of the output types.
#include "common/output_types.h"

#include <cmath>

#include "common/numerics.h"

double zdegp(double re, double im)
{
    // atan2 gives -180 to 180 degrees, so one turn is enough: 0 - 1i is -90 and becomes 270.
    double d = atan2(im, re) * kDegPerRad;
    return d < 0 ? d + 360 : d;
}

double zdegm(double re, double im)
{
    // The mirror case: 0 + 1i is 90 degrees and becomes -270.
    double d = atan2(im, re) * kDegPerRad;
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
    case OT_DB: return db_value(z);
    case OT_DEG: return atan2(y, x) * kDegPerRad;
    case OT_DEGP: return zdegp(x, y);
    case OT_DEGM: return zdegm(x, y);
    case OT_RE: return x;
    case OT_IM: return y;
    case OT_ABS: return hypot(x, y);
    case OT_PDEL: return -atan2(y, x) / f / kTwoPi;
    // Dividing first gives the phase step directly, without a jump at 180 degrees: from 170 to
    // -170 degrees counts as +20, which over 1000 Hz is -55.6 us. A true step beyond 180 degrees
    // would be folded back.
    case OT_GDEL: return -std::arg(smith_div(z, zlast)) / (f - flast) / kTwoPi;
    }
    return NAN;
}

std::string non_finite_reason(int type, std::complex<double> z, double f, double flast)
{
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
        return "the output is not finite there (a pole at this frequency)";
    // Real part, imaginary part and magnitude are left out because they have a finite value at 0.
    if (z.real() == 0 && z.imag() == 0 && type != OT_RE && type != OT_IM && type != OT_ABS)
        return "the output is exactly 0";
    if (type == OT_GDEL && f == flast)
        return "the group delay needs a previous frequency apart from this one";
    if (type == OT_PDEL && f == 0)
        return "the phase delay has no limit at 0 Hz (the phase there is not 0)";
    return "";
}

double phase_delay_at_zero(std::complex<double> z0, std::complex<double> znear, double fnear)
{
    // Written as a negation so that a NaN in z0 also ends here.
    if (!(z0.imag() == 0 && z0.real() > 0))
        return NAN;
    // A phase of -6.283e-4 rad at 0.1 Hz gives 1 ms.
    return -std::arg(znear) / fnear / kTwoPi;
}

double near_zero_frequency(double step)
{
    // The sign is dropped so that a downward sweep also gets a positive frequency: a step of -100
    // Hz gives 0.01 Hz.
    step = std::fabs(step);
    return 1e-4 * (step > 0 ? step : 1.0);
}
