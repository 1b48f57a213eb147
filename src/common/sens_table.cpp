// The sensitivity table.
#include "common/sens_table.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "common/side_report.h"

namespace {

using cplx = std::complex<double>;

std::vector<SensEntry> entries;
size_t curve_points = 0;  // sens_keep_curves
// The saved values of the entry being changed.
std::vector<double> saved;
// Frequencies whose nominal value was near zero, and the last of them.
int near_zero_count = 0;
double near_zero_last = 0;

bool finite(cplx v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// Adds |v|^2 at f to a sum and a largest value kept in units of `scale`
// (a power of two): where |v| would square beyond 2^1000, the scale grows
// so that it does not, and the sum and the largest value follow it.  With
// the scale 1 this is the plain sum of squares.
void add_square(cplx v, double f, double &sum, double &largest, double &flargest,
                double &scale)
{
    const double m = std::max(std::fabs(v.real()), std::fabs(v.imag()));
    if (m > 0x1p500 * scale) {
        const double grown = std::ldexp(1.0, std::ilogb(m) - 499);
        const double shrink = scale / grown;
        sum *= shrink * shrink;
        if (largest > 0)
            largest *= shrink * shrink;
        scale = grown;
    }
    const double q = std::norm(scale == 1 ? v : v / scale);
    sum += q;
    if (q > largest) {
        largest = q;
        flargest = f;
    }
}

// Scales from the saved values, not the current ones, so the upward and downward changes start
// from the same point and rounding does not build up.
void scale_values(const SensEntry &e, double factor)
{
    for (size_t k = 0; k < e.ptr.size(); k++)
        *e.ptr[k] = saved[k] * factor;
}

// Copies the saved bits back; undoing the factor by division could leave a rounding error.
void restore_values(const SensEntry &e)
{
    for (size_t k = 0; k < e.ptr.size(); k++)
        *e.ptr[k] = saved[k];
}

// The value sorted by.
double measure_of(const SensEntry &e, int measure)
{
    switch (measure) {
    case SENS_ABS:
        return e.absrms;
    case SENS_ABSMAX:
        return e.absmax;
    case SENS_REL:
        return e.relrms;
    case SENS_RELMAX:
        return e.relmax;
    case SENS_REAL:
        return std::fabs(e.last);
    default:
        gerror("senscomp:sensrel");
    }
}

// The # flag keeps trailing zeros, so the length measured here matches what the table rows print.
std::string number(double v)
{
    return strf("%#.5g", v);
}

}  // namespace

void sens_clear()
{
    entries.clear();
    saved.clear();
    near_zero_count = 0;
    curve_points = 0;
}

void sens_keep_curves(size_t max_points) { curve_points = max_points; }

void sens_add(const std::string &name, std::vector<double *> ptr)
{
    KES_CHECK(!ptr.empty());
    for (double *p : ptr)
        KES_CHECK(p != nullptr);
    // Grows to the longest entry, so sens_update can index saved for each entry without a check.
    if (saved.size() < ptr.size())
        saved.resize(ptr.size());
    SensEntry e;
    e.name = name;
    // The pointers are kept, not the values, so their targets must stay in place until the entries
    // are cleared.
    e.ptr = std::move(ptr);
    entries.push_back(std::move(e));
}

const std::vector<SensEntry> &sens_entries()
{
    return entries;
}

void sens_update(double f, cplx f0, const std::function<cplx()> &evaluate, double scale)
{
    const double eps = in.sens_eps;
    const bool near_zero = !(std::fabs(f0.real()) > in.eqsmall || std::fabs(f0.imag()) > in.eqsmall);
    // The first such frequency is named; sensout counts the others, which
    // in a deep stop band can be most of the sweep.
    if (near_zero && !entries.empty()) {
        if (near_zero_count == 0)
            message(strf("Division by near zero at f=%s, relative sensitivity invalid",
                         fform(f).c_str()));
        near_zero_count++;
        near_zero_last = f;
    }
    for (SensEntry &e : entries) {
        for (size_t k = 0; k < e.ptr.size(); k++)
            saved[k] = *e.ptr[k];
        cplx up, down;
        try {
            scale_values(e, 1 + eps);
            up = evaluate();
            scale_values(e, 1 - eps);
            down = evaluate();
        } catch (...) {
            restore_values(e);
            throw;
        }
        restore_values(e);

        const cplx d = scale * (up - down) / (2 * eps);
        const cplx r = near_zero ? d : d / f0;
        if (!finite(d) || !finite(r))
            gerror(strf("sensitivity of '%s' at %s is not finite", e.name.c_str(),
                        fform(f).c_str()));

        e.last = d.real();
        add_square(d, f, e.absrms, e.absmax, e.absfmax, e.absscale);
        add_square(r, f, e.relrms, e.relmax, e.relfmax, e.relscale);
        if (e.curve.size() < curve_points) {
            // |R| as the square root of its square where that is finite.
            double rabs = std::sqrt(std::norm(r));
            if (!std::isfinite(rabs))
                rabs = std::abs(r);
            e.curve.emplace_back(f, rabs);
        }
    }
}

std::string sens_table_text(int measure, double fmax)
{
    std::string s;
    if (measure == SENS_REAL) {
        s += strf("\nSensitivity Analysis at highest frequency %s:\n", fform(fmax).c_str());
        for (const SensEntry &e : entries)
            s += strf("%s %5g\n", e.name.c_str(), e.last);
        return s;
    }
    measure_of(SensEntry(), measure);  // an unknown measure is refused here

    // Every column as wide as its widest value.
    int wname = 4, w[4] = {7, 7, 7, 7}, wf[2] = {2, 2};
    // Widths are taken from the formatted text, so this pass must use the same formats as the rows
    // below.
    for (const SensEntry &e : entries) {
        wname = std::max(wname, static_cast<int>(e.name.size()));
        const double v[4] = {e.absrms, e.absmax, e.relrms, e.relmax};
        for (int k = 0; k < 4; k++)
            w[k] = std::max(w[k], static_cast<int>(number(v[k]).size()));
        wf[0] = std::max(wf[0], static_cast<int>(fform(e.absfmax).size()));
        wf[1] = std::max(wf[1], static_cast<int>(fform(e.relfmax).size()));
    }
    const char *label[4] = {"Abs_rms", "Abs_max", "Rel_rms", "Rel_max"};
    const char *upper[4] = {"ABS_RMS", "ABS_MAX", "REL_RMS", "REL_MAX"};
    // The column sorted by gets the upper-case heading. This relies on the four measure codes
    // being 1 to 4 in column order.
    auto head = [&](int k) { return measure == k + 1 ? upper[k] : label[k]; };
    s += "\nSensitivity Analysis:\n";
    s += strf("%-*s %-*s %-*s %-*s %-*s %-*s %-*s\n", wname, "Name", w[0], head(0), w[1],
              head(1), wf[0], "at", w[2], head(2), w[3], head(3), wf[1], "at");
    for (const SensEntry &e : entries)
        s += strf("%-*s %-#*.5g %-#*.5g %*s %-#*.5g %-#*.5g %*s\n", wname, e.name.c_str(), w[0],
                  e.absrms, w[1], e.absmax, wf[0], fform(e.absfmax).c_str(), w[2], e.relrms,
                  w[3], e.relmax, wf[1], fform(e.relfmax).c_str());
    return s;
}

void sensout(int measure, int nfreq, double fmax)
{
    if (entries.empty())
        gerror("circ.nsens > 0");
    KES_CHECK(nfreq > 0);
    measure_of(SensEntry(), measure);
    if (near_zero_count > 1)
        message(strf("Division by near zero also at %d further frequencies up to f=%s, relative "
                     "sensitivities there invalid",
                     near_zero_count - 1, fform(near_zero_last).c_str()));
    for (SensEntry &e : entries) {
        e.absrms = e.absscale * std::sqrt(e.absrms / nfreq);
        e.absmax = e.absscale * std::sqrt(std::max(e.absmax, 0.0));
        e.relrms = e.relscale * std::sqrt(e.relrms / nfreq);
        e.relmax = e.relscale * std::sqrt(std::max(e.relmax, 0.0));
    }
    std::stable_sort(entries.begin(), entries.end(), [measure](const SensEntry &a, const SensEntry &b) {
        return measure_of(a, measure) > measure_of(b, measure);
    });
    side_report_put(sens_table_text(measure, fmax));
}
