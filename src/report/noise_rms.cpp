// The rms noise over the swept band.
#include "report/noise_rms.h"

#include <algorithm>
#include <cmath>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/numbers.h"
#include "common/result_table.h"

// Turns the noise density columns of the result table into one rms value each and prints them with
// their titles. noise_column_titles fixes the number and order of the columns, table_noise_rms
// copies each one out of the row-by-row table for band_rms to integrate, and noise_rms_report
// pairs values and titles by index. The title order therefore has to match the order in which the
// table's columns are filled.
std::vector<std::string> noise_column_titles()
{
    std::vector<std::string> titles;
    for (const Resistor &r : circ.rlist)
        if (r.noise)
            titles.push_back(strf("RNoise(%s)", r.name.c_str()));
    static const char *const kSource[] = {"OP UNoise(%s)", "OP INoise+(%s)", "OP INoise-(%s)"};
    for (const OpAmp &o : circ.oplist)
        for (int j = 0; j < 3; j++)
            if (o.noise[j])
                titles.push_back(strf(kSource[j], o.name.c_str()));
    if (circ.noisesum)
        titles.push_back("Sum Noise");
    return titles;
}

double band_rms(const std::vector<double> &f, const std::vector<double> &density)
{
    if (f.size() != density.size() || f.size() < 2)
        return 0;
    double power = 0;
    for (size_t i = 1; i < f.size(); i++) {
        // Each pair is put in ascending order together with its densities, so a descending sweep
        // gives the same sum.
        const double f1 = std::fmin(f[i - 1], f[i]), f2 = std::fmax(f[i - 1], f[i]);
        const double p1 = (f[i - 1] <= f[i] ? density[i - 1] : density[i]);
        const double p2 = (f[i - 1] <= f[i] ? density[i] : density[i - 1]);
        const double a1 = p1 * p1, a2 = p2 * p2;
        // One density that is not finite gives 0 for the whole band, not just for this interval.
        if (!std::isfinite(a1) || !std::isfinite(a2))
            return 0;
        // A repeated frequency has no width, and its ratio of 1 would make the logarithm below a
        // zero divisor.
        if (!(f2 > f1))
            continue;
        if (f1 > 0 && a1 > 0 && a2 > 0) {
            // Power law a1 (f/f1)^k through both points.
            const double r = f2 / f1;
            const double k = std::log(a2 / a1) / std::log(r);
            // At k = -1 the general integral divides by zero and the logarithm takes its place:
            // power densities 4 at 10 Hz and 0.4 at 100 Hz give 4 * 10 * ln 10, about 92.1.
            if (std::fabs(k + 1) < 1e-9)
                power += a1 * f1 * std::log(r);
            else
                power += a1 * f1 / (k + 1) * (std::pow(r, k + 1) - 1);
        } else {
            // A zero has no logarithm, so the interval is integrated as a trapezoid.
            power += (a1 + a2) / 2 * (f2 - f1);
        }
    }
    return std::sqrt(power);
}

std::string rms_text(double rms, double fmin, double fmax)
{
    const bool current = circ.inputnoise ? circ.inputmode == 2 : circ.noisemode == 2;
    double x = rms;
    char prefix[3];
    siprefix(&x, prefix);
    std::string p = prefix;
    if (p == "u")
        p = "µ";
    return strf("rms %s–%s: %.3g %s%s", fform(std::fmin(fmin, fmax)).c_str(),
                fform(std::fmax(fmin, fmax)).c_str(), x, p.c_str(), current ? "A" : "V");
}

std::vector<double> table_noise_rms()
{
    std::vector<double> out;
    const int rows = res_rows(), cols = res_cols();
    if (rows < 1 || restab.size() < static_cast<size_t>(rows) * cols)
        return out;
    const size_t n = noise_column_titles().size();
    std::vector<double> f(rows), d(rows);
    for (int r = 0; r < rows; r++)
        f[r] = restab[static_cast<size_t>(r) * cols];
    // Column 0 holds the frequency, hence k + 1; the second condition stops at the table's last
    // column.
    for (size_t k = 0; k < n && static_cast<int>(k) + 1 < cols; k++) {
        for (int r = 0; r < rows; r++)
            d[r] = restab[static_cast<size_t>(r) * cols + k + 1];
        out.push_back(band_rms(f, d));
    }
    return out;
}

void noise_rms_report(FILE *fp)
{
    const std::vector<double> rms = table_noise_rms();
    if (rms.empty())
        return;
    const std::vector<std::string> titles = noise_column_titles();
    const int rows = res_rows(), cols = res_cols();
    // A result that is not empty means the table has rows. The two ends may be in descending
    // order, as rms_text sorts them.
    const double f0 = restab[0], f1 = restab[static_cast<size_t>(rows - 1) * cols];
    fputs("rms noise over the sweep:\n", fp);
    for (size_t k = 0; k < rms.size(); k++)
        fprintf(fp, "  %s: %s\n", titles[k].c_str(), rms_text(rms[k], f0, f1).c_str());
}
