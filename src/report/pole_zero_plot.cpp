// Pole-zero maps.
#include "report/pole_zero_plot.h"

#include <cmath>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "report/gnuplot_file.h"
#include "report/plot_panels.h"
#include "root/iir_stability.h"
#include "root/polynomial_roots.h"
#include "root/root_record.h"

namespace {

using cplx = std::complex<double>;

// Data blocks and the drawing commands are built as whole strings first, so that the commands can
// be sent again for each terminal.
void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

// The roots of c[0] x^n + ... + c[n] (highest power first, leading zeros
// skipped: roots at infinity), times `scale`.
void polynomial_roots(std::vector<double> c, double scale, std::vector<cplx> &out)
{
    // Leading zeros go first because rpoly_ refuses a zero leading coefficient. {0, 0, 2, -4}
    // becomes {2, -4}, degree 1, with the root 2. An all-zero list becomes empty and gives degree
    // -1, so it adds nothing, like a constant.
    size_t lead = 0;
    while (lead < c.size() && c[lead] == 0)
        lead++;
    c.erase(c.begin(), c.begin() + static_cast<long>(lead));
    int degree = static_cast<int>(c.size()) - 1;
    if (degree < 1 || degree > RPOLY_MAXDEGREE)
        return;
    std::vector<double> re(degree), im(degree);
    int fail = 0;
    rpoly_(c.data(), &degree, re.data(), im.data(), &fail);
    // On failure `out` is left as it was, so the caller sees a map without these roots rather than
    // half a set.
    if (fail)
        return;
    for (int i = 0; i < degree; i++)
        out.emplace_back(re[i] * scale, im[i] * scale);
}

// The label of a root: s-plane |s| and Q, z-plane the radius.
std::string root_label(cplx r, bool z_plane)
{
    if (z_plane)
        return strf("r=%.4g", std::abs(r));
    const double f = std::abs(r);
    // The origin has no Q; returning here also keeps the division below from being 0/0.
    if (f == 0)
        return "0 Hz";
    // A relative tolerance, so that rounding left in the imaginary part does not turn a real root
    // into a pair with a Q.
    if (std::fabs(r.imag()) < 1e-12 * f)
        return fform(f);
    // The inverse of add_factor_roots: -500 +- j866 has |s| = 1000 and Q = 1000 / (2 * 500) = 1. A
    // root in the right half-plane shows a negative Q.
    return strf("%s Q=%.3g", fform(f).c_str(), f / (-2 * r.real()));
}

std::string data_block(const char *name, const std::vector<cplx> &roots)
{
    std::string out = strf("$%s << EOD\n", name);
    for (const cplx &r : roots)
        out += strf("%.10g %.10g\n", r.real(), r.imag());
    return out + "EOD\n";
}

}  // namespace

// Works from the normalized damping a = 1/(2q), which decides between a complex pair and two real
// roots. A kind other than 1 is taken as a pair.
void add_factor_roots(std::vector<cplx> &out, int kind, double f, double q, int sign, double scale)
{
    // Written as a negated comparison so that a NaN is turned away too. Roots at the origin
    // therefore cannot come through here; a caller has to append them itself.
    if (!(f > 0))
        return;
    const double s = sign < 0 ? 1 : -1;  // the side of the real part
    if (kind == 1) {
        out.emplace_back(s * f * scale, 0);
        return;
    }
    if (!(q > 0))
        return;
    const double a = 1 / (2 * q);
    // f = 1000 and q = 1 give a = 0.5, b = 0.866 and the pair -500 +- j866. At q = 0.5, b is 0 and
    // the same real root is added twice, as a double root should be.
    if (a <= 1) {
        const double b = std::sqrt(1 - a * a);
        out.emplace_back(s * a * f * scale, b * f * scale);
        out.emplace_back(s * a * f * scale, -b * f * scale);
    } else {
        // q = 0.4 gives a = 1.25 and b = 0.75, so the roots are -0.5 f and -2 f; their product
        // stays f squared.
        const double b = std::sqrt(a * a - 1);
        out.emplace_back(s * (a - b) * f * scale, 0);
        out.emplace_back(s * (a + b) * f * scale, 0);
    }
}

PoleZeroMap root_pole_zero_map()
{
    PoleZeroMap map;
    if (root.rmode == 2) {
        map.z_plane = true;
        // H = sum a_k z^-k / (1 + sum b_k z^-k); times z^m over z^m.
        const int m = std::max(root.na, root.nb) - 1;
        if (m < 1)
            return map;
        // The coefficient of z^-k becomes that of z^(m-k), already highest power first. The zeros
        // left at the end of the shorter polynomial are its roots at z = 0: with na = 1 and nb =
        // 3, m is 2 and the numerator a0 z^2 has two of them.
        std::vector<double> num(m + 1, 0.0), den(m + 1, 0.0);
        for (int k = 0; k < root.na && k <= m; k++)
            num[k] = root.a[k];
        // The constant term of the denominator is fixed at 1; root.b[0] is not read.
        den[0] = 1;
        for (int k = 1; k < root.nb && k <= m; k++)
            den[k] = root.b[k];
        polynomial_roots(num, 1, map.zeros);
        polynomial_roots(den, 1, map.poles);
        return map;
    }
    const double scale = root.ffactor;
    for (int i = 0; i < root.npole; i++)
        add_factor_roots(map.poles, root.pole[i].d, root.pole[i].f, root.pole[i].q,
                         root.pole[i].sign, scale);
    for (int i = 0; i < root.nzero; i++)
        add_factor_roots(map.zeros, root.zero[i].d, root.zero[i].f, root.zero[i].q,
                         root.zero[i].sign, scale);
    // Polynomials c[0] + c[1] s + ... in s = j 2 pi f / ffactor: the roots
    // in s / 2 pi at the frequency factor's scale.
    const double hz = scale / (2 * 3.14159265358979323846);
    // The coefficients are stored lowest power first, so they are reversed for polynomial_roots. 1
    // + 0.5 s has the root -2, which at a frequency factor of 1000 is drawn at -2000 / (2 pi) =
    // -318.3 Hz.
    if (root.na > 0)
        polynomial_roots(std::vector<double>(std::make_reverse_iterator(root.a + root.na),
                                             std::make_reverse_iterator(root.a)),
                         hz, map.zeros);
    if (root.nb > 0)
        polynomial_roots(std::vector<double>(std::make_reverse_iterator(root.b + root.nb),
                                             std::make_reverse_iterator(root.b)),
                         hz, map.poles);
    return map;
}

bool z_stable(const PoleZeroMap &map, double *largest)
{
    double r = 0;
    bool stable = true;
    for (const cplx &p : map.poles) {
        const double a = std::abs(p);
        // A pole exactly on the unit circle counts as unstable, and so does a NaN radius.
        if (!(a < 1))
            stable = false;
        // A radius that is not finite is kept: no later finite one compares greater than infinity
        // or NaN, so the title shows it.
        if (a > r || !std::isfinite(a))
            r = a;
    }
    if (largest)
        *largest = r;
    return stable;
}

std::string pole_zero_title(const PoleZeroMap &map, const std::string &base)
{
    const std::string head = strf("Poles and zeros of '%s'", base.c_str());
    if (!map.z_plane)
        return head + " (s-plane)";
    double r = 0;
    const bool stable = z_stable(map, &r);
    return head + strf(" (z-plane): %s, largest pole radius %s", stable ? "stable" : "UNSTABLE",
                       radius_text(r).c_str());
}

std::string pole_zero_plot_name(const std::string &base) { return base + "-pz.gnu"; }

// plot_check tests this name before the run, so the default tag of write_pole_zero_plot has to
// stay the same "-pz".
std::string pole_zero_picture(int i) { return tagged_name(circ.gnufile.at(i), "-pz"); }

// The data blocks are written once, ahead of the terminals, and stay defined in gnuplot; `body`
// holds the rest and is repeated for each terminal. Its object and labels carry fixed numbers, so
// a repeat redefines them instead of piling up copies.
void write_pole_zero_plot(FILE *fp, const PoleZeroMap &map, const std::string &title,
                          const std::string &tag)
{
    KES_CHECK(circ.ngnuterm > 0);
    put(fp, "reset\nset encoding utf8\n");
    put(fp, data_block("poles", map.poles));
    put(fp, data_block("zeros", map.zeros));
    std::string body = "set size ratio -1\nset grid\nset key outside right top\n";
    body += strf("set title %s\n", gnu_quote(title).c_str());
    if (map.z_plane) {
        body += "set xlabel 'Re z'\nset ylabel 'Im z'\n"
                "set object 1 circle at first 0,0 size first 1 fillstyle empty "
                "border lc rgb 'gray40' lw 1\n";
    } else {
        body += "set xlabel 'Re s/2π [Hz]'\nset ylabel 'Im s/2π [Hz]'\n"
                "set format x '%.0s%c'\nset format y '%.0s%c'\n";
    }
    // A frame around every point and the origin (and the unit circle), a
    // tenth wider on each side, so that no point sits on the border.
    double lo_x = map.z_plane ? -1 : 0, hi_x = map.z_plane ? 1 : 0;
    double lo_y = lo_x, hi_y = hi_x;
    for (const auto *set : {&map.poles, &map.zeros})
        for (const cplx &r : *set) {
            // One infinite or NaN coordinate would spoil the range for the other points.
            if (!std::isfinite(r.real()) || !std::isfinite(r.imag()))
                continue;
            lo_x = std::fmin(lo_x, r.real()), hi_x = std::fmax(hi_x, r.real());
            lo_y = std::fmin(lo_y, r.imag()), hi_y = std::fmax(hi_y, r.imag());
        }
    // The wider span sets the margin on both axes. Poles at -500 +- j866 give w = 1732, hence x
    // from -673.2 to 173.2 and y from -1039.2 to 1039.2. With nothing but the origin w is 0, and 1
    // avoids an empty range.
    double w = std::fmax(hi_x - lo_x, hi_y - lo_y);
    if (!(w > 0))
        w = 1;
    body += strf("set xrange [%g:%g]\nset yrange [%g:%g]\n", lo_x - 0.1 * w, hi_x + 0.1 * w,
                 lo_y - 0.1 * w, hi_y + 0.1 * w);
    body += "set xzeroaxis lt -1 lw 1\nset yzeroaxis lt -1 lw 1\n";
    if (map.poles.size() + map.zeros.size() <= 12) {
        // Poles and zeros share the count, since a reused number would replace an earlier label.
        // Pole labels sit below their points and zero labels above, so that a coinciding pole and
        // zero stay readable.
        int n = 1;
        for (const cplx &r : map.poles)
            body += strf("set label %d %s at %g,%g offset 1,-1\n", n++,
                         gnu_quote(root_label(r, map.z_plane)).c_str(), r.real(), r.imag());
        for (const cplx &r : map.zeros)
            body += strf("set label %d %s at %g,%g offset 1,1\n", n++,
                         gnu_quote(root_label(r, map.z_plane)).c_str(), r.real(), r.imag());
    }
    // An empty data block draws nothing but makes gnuplot warn: only the
    // blocks with points are plotted, and a key entry stands in for none.
    std::vector<std::string> items;
    if (!map.poles.empty())
        items.push_back(strf("$poles using 1:2 title %s w p pt 2 ps 2 lw 2 lc rgb 'red'",
                             gnu_quote(strf("poles (%zu)", map.poles.size())).c_str()));
    if (!map.zeros.empty())
        items.push_back(strf("$zeros using 1:2 title %s w p pt 6 ps 2 lw 2 lc rgb 'blue'",
                             gnu_quote(strf("zeros (%zu)", map.zeros.size())).c_str()));
    if (items.empty())
        items.push_back("NaN title 'no poles or zeros'");
    body += "plot\\\n";
    for (size_t i = 0; i < items.size(); i++)
        body += items[i] + (i + 1 < items.size() ? ",\\\n" : "\n");
    for (int i = 0; i < circ.ngnuterm; i++) {
        const GnuTerm &term = in.gnuterm.at(circ.gnuterm.at(i));
        // The terminal is selected before its output is named, the order gnuplot expects.
        gnu_terminal(fp, term);
        put(fp, strf("set output %s\n",
                     gnu_quote(term.tofile ? tagged_name(circ.gnufile.at(i), tag) : "/dev/null")
                         .c_str()));
        put(fp, body);
        gp_pause(fp, term);
    }
}
