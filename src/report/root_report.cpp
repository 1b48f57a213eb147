// The root-mode section of the run report.
#include "report/root_report.h"

#include <cmath>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"
#include "report/run_report.h"
#include "root/pole_zero_products.h"
#include "root/root_record.h"

namespace {

// Writes finished text with fputs, so a percent sign inside it is printed as it stands and is not
// read as a format.
void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

// Frequencies of the list as given: sign times magnitude, with Q for pairs.
void dump_given(FILE *fp, const PoleZero *list, int n, const char *kind, const char *ending,
                const char *error)
{
    if (n <= 0)
        return;
    // The caller passes the singular name and its plural ending, which gives "1 pole:", "2 poles:"
    // or "2 zeroes:".
    put(fp, strf("%d %s%s:\n", n, kind, n == 1 ? "" : ending));
    for (int i = 0; i < n; i++) {
        const PoleZero &pz = list[i];
        const std::string f = fform(pz.sign * pz.f);
        if (pz.d == 1)
            put(fp, strf("  %s%d real %s at f=%s\n", kind, i, kind, f.c_str()));
        else if (pz.d == 2)
            put(fp, strf("  %s%d complex %s pair at f=%s Q=%g\n", kind, i, kind, f.c_str(), pz.q));
        else
            gerror(error);
    }
}

// Locations in the s-plane (rad/s).  A pair with Q below 1/2 is really two
// real roots: they are written as such (imaginary part 0) rather than as
// the square root of a negative number.
void dump_omega(FILE *fp, const PoleZero *list, int n, const char *kind)
{
    // Kinds are not checked again here: whatever is not d == 1 is treated as a pair. dump_given
    // therefore has to go through the same list first and stop the run on an unknown kind.
    for (int i = 0; i < n; i++) {
        const PoleZero &pz = list[i];
        // The minus sign puts an entry with positive sign into the left half-plane: f=1000 with
        // sign 1 gives an omega of about -6283.19.
        const double w0 = -kTwoPi * pz.sign * pz.f;
        if (pz.d == 1) {
            put(fp, strf("  %s%d real %s at omega=%.16g\n", kind, i, kind, w0));
            continue;
        }
        // The two roots have the sum w0/Q and the product w0 squared. With w0=-10 and Q=1, re is
        // -5 and im is 8.66. With Q=0.4, re is -12.5 and disc is 100-156.25=-56.25, so the real
        // roots are -5 and -20.
        const double re = w0 / (2 * pz.q);
        const double disc = w0 * w0 - re * re;
        double re1 = re, re2 = re, im = 0;
        if (disc >= 0) {
            im = std::sqrt(disc);
        } else {
            re1 = re + std::sqrt(-disc);
            re2 = re - std::sqrt(-disc);
        }
        put(fp, strf("  %s%d complex %s at omega=%.16g + i* %.16g\n", kind, i, kind, re1, im));
        put(fp, strf("  %s%d complex %s at omega=%.16g + i* %.16g\n", kind, i, kind, re2, -im));
    }
}

}  // namespace

void dumproot(FILE *fp)
{
    const bool iir = root.rmode == 2;
    if (root.rmode == 1) {
        fputs("*** ROOT MODE ***\n", fp);
    } else if (iir) {
        fputs("*** IIR MODE (Calculating recursive digital filter) ***\n", fp);
        put(fp, strf(" sampling frequency = %s\n", fform(root.fsamp).c_str()));
    } else {
        gerror("dumproot");
    }
    fputs("Output is:", fp);
    dump_otype(root.ot, fp);
    fputs("\n", fp);

    const int npole = std::min(root.npole, MAXPOLE);
    const int nzero = std::min(root.nzero, MAXZERO);
    dump_given(fp, root.pole, npole, "pole", "s", "dumproot: pole type");
    dump_given(fp, root.zero, nzero, "zero", "es", "dumproot: zero type");
    dump_omega(fp, root.pole, npole, "pole");
    dump_omega(fp, root.zero, nzero, "zero");

    if (root.na > 0) {
        put(fp, strf("%d numerator coefficient%s:\n", root.na, root.na == 1 ? "" : "s"));
        for (int i = 0; i < root.na && i < MAXCOEF; i++)
            put(fp, strf("  a[%d] = %s\n", i, xxform(root.a[i]).c_str()));
    }
    if (root.nb > 0) {
        put(fp, strf("%d denominator coefficient%s:\n", root.nb, root.nb == 1 ? "" : "s"));
        for (int i = 0; i < root.nb && i < MAXCOEF; i++)
            put(fp, strf("  b[%d] = %s%s\n", i, xxform(root.b[i]).c_str(),
                         iir && i == 0 ? " fixed at 1 for IIR filter" : ""));
        if (iir)
            fputs(" NOTE: these are denominator coefficients, invert in feedback adder\n", fp);
    }

    if (root.delay != 0)
        put(fp, strf("delay time %s\n", tform(root.delay).c_str()));
    const double factor = root.factorsign * root.factor;
    if (factor != 1)
        put(fp, strf("overall factor %s\n", xform(factor).c_str()));
    if (root.ffactor != 1)
        put(fp, strf("frequency factor %s\n", xform(root.ffactor).c_str()));
    if (iir) {
        // At 0 Hz every pole and zero factor is 1 and z = 1: the gain is
        // the factor times A(1)/B(1).
        long double a1 = root.na > 0 ? 0 : 1, b1 = root.nb > 0 ? 0 : 1;
        for (int i = 0; i < root.na && i < MAXCOEF; i++)
            a1 += root.a[i];
        for (int i = 0; i < root.nb && i < MAXCOEF; i++)
            b1 += root.b[i];
        const long double dc = factor * a1 / b1;
        if (b1 != 0 && std::isfinite(static_cast<double>(dc)))
            put(fp, strf("dc gain H(z=1) = %.10Lg\n", dc));
        else
            put(fp, strf("dc gain H(z=1) is infinite: the denominator is %Lg at z=1\n", b1));
    }

    std::vector<long double> a, b;
    const int n = zeroprod(a);
    const int m = poleprod(b);
    const long double k = factor;
    for (long double &x : a)
        x *= k;
    put(fp, strf("   Product of 'zero'es: numerator polynomial degree %d:\n", n - 1));
    for (int i = 0; i < n; i++)
        put(fp, strf("      a%d %30.20Lg\n", i, a[i]));
    put(fp, strf("   Product of 'pole's: denominator polynomial degree %d:\n", m - 1));
    for (int i = 0; i < m; i++)
        put(fp, strf("      b%d %30.20Lg\n", i, b[i]));

    // The numerator minus a0/b0 times the denominator: in s, what is left of
    // the function once its dc value is taken out; in z^-1 a0/b0 is only
    // the ratio of the leading coefficients, not the dc gain.
    if (n > 0 && m > 0 && a[0] != 0 && b[0] != 0) {
        const size_t len = std::max(a.size(), b.size());
        a.resize(len, 0.0L);
        b.resize(len, 0.0L);
        const long double dc = a[0] / b[0];
        put(fp, strf(iir ? "   numerator polynomial minus a0/b0 times the denominator degree %d:\n"
                         : "   numerator polynomial with dc gain removed degree %d:\n",
                     static_cast<int>(len) - 1));
        for (size_t i = 0; i < len; i++)
            put(fp, strf("      a'%d %30.20Lg\n", static_cast<int>(i), a[i] - dc * b[i]));
    }
}
