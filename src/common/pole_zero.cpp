// The factor of a pole or zero at one frequency.
#include "common/pole_zero.h"

#include "common/messages.h"

std::complex<double> root_factor(const PoleZero &pz, double x, const char *what)
{
    if (pz.d == 1)
        return {1.0, pz.sign * x / pz.f};
    if (pz.d == 2)
        return {1.0 - x * x / (pz.f * pz.f), x / (pz.f * pz.q * pz.sign)};
    gerror(what);
}
