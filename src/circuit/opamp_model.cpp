// The op-amp model: gain, inverse gain, noise densities, parameter names.
#include "circuit/opamp_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/numerics.h"
#include "common/pole_zero.h"

namespace {

using cplx = std::complex<double>;

// Divides by a root factor: a real root's factor 1 + j y has |.|^2 = 1 + y^2,
// so the division is a multiplication by the conjugate; pairs use Smith.
cplx divide_by_root(cplx g, const PoleZero &pz, double x)
{
    cplx z = root_factor(pz, x, "pz.d == 2");
    // For a real root with y = 1, z is 1 + j, and the result is g (1 - j) / 2.
    if (pz.d == 1)
        return g * std::conj(z) / (1.0 + z.imag() * z.imag());
    return smith_div(g, z);
}

const OpAmp &op_at(int iop)
{
    KES_CHECK(iop >= 0 && iop < static_cast<int>(circ.oplist.size()));
    return circ.oplist[iop];
}

void check_noise_frequency(double f)
{
    // Negative frequencies are refused too, and the check comes before the division by f in both
    // noise functions.
    if (f < 1e-10)
        gerror("\nFrequency 0Hz invalid for op-amp noise calculation (due to 1/f corner)\n"
               "  Please choose finite lower frequency limit.");
}

bool starts_with_nocase(const char *text, const char *prefix)
{
    // Only the length of the prefix is compared, so "POLE2:f" matches "pole" and whatever follows
    // is left to the caller.
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The pole or zero part of an op-amp parameter name: `field` starts with
// "pole" or "zero" (kind); returns the address or nullptr (zero suffixes).
double *root_param(const std::string &name, const char *field, OpAmp &op, bool pole)
{
    // Both "pole" and "zero" have four letters, so the number starts at the same offset for
    // either.
    const char *digits = field + 4;
    char *end = nullptr;
    // strtol sets errno on overflow but never resets it; a stale ERANGE would make a valid number
    // look illegal.
    errno = 0;
    long k = strtol(digits, &end, 10);
    if (end == digits)
        gerror1(pole ? "pole number expected in '%s'" : "zero number expected in '%s'",
                name.c_str());
    int count = pole ? op.npole : op.nzero;
    // Numbers count from 0: with two poles, 0 and 1 are accepted and 2 is fatal. This must precede
    // the indexing below.
    if (errno == ERANGE || k < 0 || k >= count)
        gerror1(pole ? "illegal pole number in '%s'" : "illegal zero number in '%s'",
                name.c_str());
    PoleZero &pz = pole ? op.pole[k] : op.zero[k];
    // strtol left `end` at the first character after the digits, so the whole rest of the name
    // must match the suffix.
    if (strcasecmp(end, ":f") == 0)
        return &pz.f;
    if (strcasecmp(end, ":q") == 0) {
        if (pz.d == 1)
            gerror1(pole ? "real pole '%s' has no 'Q'" : "real zero '%s' has no 'Q'",
                    name.c_str());
        return &pz.q;
    }
    if (pole)
        gerror1("'pole#:f' or 'pole#:q' expected in %s", name.c_str());
    return nullptr;
}

}  // namespace

cplx opgain(int iop, double f)
{
    const OpAmp &op = op_at(iop);
    const double x = f;
    // a0/(1 + j x a0/gbw), multiplied out so that x = 0 gives exactly a0.
    double scale = op.a0 * op.gbw / (op.a0 * op.a0 * x * x + op.gbw * op.gbw);
    // This is a0 gbw (gbw - j a0 x) / (a0^2 x^2 + gbw^2). With a0 = 1e5, gbw = 1e6 and x = 10,
    // scale is 1e11 / 2e12 = 0.05 and g is 5e4 - j 5e4, which is a0/sqrt(2) in magnitude at the
    // corner gbw/a0.
    cplx g(op.gbw * scale, -op.a0 * x * scale);
    for (int i = 0; i < op.nzero; i++)
        g *= root_factor(op.zero[i], x, "pz.d == 2");
    for (int i = 0; i < op.npole; i++)
        g = divide_by_root(g, op.pole[i], x);
    // The delay turns the phase and leaves the magnitude alone: 1e-7 s at 1 MHz gives w = 0.628, a
    // lag of 36 degrees.
    if (op.delay != 0) {
        double w = kTwoPi * x * op.delay;
        g *= cplx(cos(w), -sin(w));
    }
    return g;
}

cplx opigain(int iop, double f)
{
    const OpAmp &op = op_at(iop);
    const double x = f;
    // The reciprocal of the first-order gain splits into a plain sum, without the squares opgain
    // needs: a0 = 1e5, gbw = 1e6 and x = 10 give 1e-5 + j 1e-5.
    cplx h(1.0 / op.a0, x / op.gbw);
    // Zeros and poles swap roles against opgain, and the delay's sine changes sign. A factor added
    // to one function needs its inverse in the other.
    for (int i = 0; i < op.nzero; i++)
        h = divide_by_root(h, op.zero[i], x);
    for (int i = 0; i < op.npole; i++)
        h *= root_factor(op.pole[i], x, "pz.d == 2");
    if (op.delay != 0) {
        double w = kTwoPi * x * op.delay;
        h *= cplx(cos(w), sin(w));
    }
    return h;
}

double op_unoise(int iop, double f)
{
    const OpAmp &op = op_at(iop);
    check_noise_frequency(f);
    // At f = uc the density is twice its high-frequency value un^2; far below uc it grows as 1/f.
    return op.un * op.un * (op.uc / f + 1);
}

double op_inoise(int iop, double f)
{
    const OpAmp &op = op_at(iop);
    check_noise_frequency(f);
    return op.in * op.in * (op.ic / f + 1);
}

double *op_param(const std::string &name, int iop)
{
    KES_CHECK(iop >= 0 && iop < static_cast<int>(circ.oplist.size()));
    // The reference is not const because the returned address points into this very element, so a
    // write through it changes the model itself.
    OpAmp &op = circ.oplist[iop];
    size_t colon = name.find(':');
    if (colon == std::string::npos)
        gerror1("opxyz:gbw|a0|pole... etc expected, '%s' found (missing ':')", name.c_str());
    // The text before the colon is not compared with the op-amp iop; choosing the matching index
    // is up to the caller.
    const char *field = name.c_str() + colon + 1;
    struct Field {
        const char *key;
        double OpAmp::*value;
    };
    // umax, imax and sr only serve the maximum-input analysis and cannot be
    // fitted.
    static const Field fields[] = {
        {"gbw", &OpAmp::gbw}, {"a0", &OpAmp::a0}, {"un", &OpAmp::un}, {"uc", &OpAmp::uc},
        {"in", &OpAmp::in},   {"ic", &OpAmp::ic}, {"delay", &OpAmp::delay},
    };
    // These keys must match the whole field, ignoring case, whereas the pole and zero names below
    // match by prefix because a number and a suffix follow.
    for (const Field &fd : fields)
        if (strcasecmp(field, fd.key) == 0)
            return &(op.*fd.value);
    if (starts_with_nocase(field, "pole"))
        return root_param(name, field, op, true);
    if (starts_with_nocase(field, "zero"))
        return root_param(name, field, op, false);
    gerror1("One of gbw, a0, un, uc, in, ic, pole.., zero.., delay expected, %s found.",
            name.c_str());
}

const char *parmwarn(int flag)
{
    switch (flag) {
    case 1: return "***DEFAULT   ";
    case 2: return " ";
    case 3: return "*OVR*  ";
    default: return "** ERROR **  ";
    }
}
