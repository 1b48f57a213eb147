// The sensitivity plot.
#include "report/sens_plot.h"

#include <cmath>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/sens_table.h"
#include "report/gnuplot_file.h"
#include "report/plot_panels.h"

// Turns the curves kept in the sensitivity table into a column file and the gnuplot commands that
// draw it. Both writers walk sens_entries() in the same order, which is what ties entry k to
// column k + 2 of the data. Both also require sens_plot_wanted(), so a caller asks it first. The
// name given to write_sens_plot_data has to be passed on to write_sens_plot, which only quotes it.
std::string sens_plot_data_name(const std::string &base) { return base + ".sensplot"; }

std::string sens_plot_name(const std::string &base) { return base + "-sens.gnu"; }

std::string sens_plot_picture(int i) { return tagged_name(circ.gnufile.at(i), "-sens"); }

bool sens_plot_wanted()
{
    const std::vector<SensEntry> &e = sens_entries();
    if (e.empty())
        return false;
    // Equal lengths are needed because the data writer indexes every curve by the row count of the
    // first.
    for (const SensEntry &s : e)
        if (s.curve.size() < 2 || s.curve.size() != e[0].curve.size())
            return false;
    return true;
}

void write_sens_plot_data(const std::string &name)
{
    const std::vector<SensEntry> &e = sens_entries();
    KES_CHECK(sens_plot_wanted());
    check_output_file(name);
    OutputFile file(name);
    FILE *fp = file.get();
    std::string head = "#          f [Hz]";
    for (const SensEntry &s : e)
        head += " " + s.name;
    fputs((head + "\n").c_str(), fp);
    // The frequency comes from the first entry alone; the curves are matched by index, not by
    // frequency.
    for (size_t i = 0; i < e[0].curve.size(); i++) {
        std::string line = strf("%18.10g", e[0].curve[i].first);
        for (const SensEntry &s : e)
            line += strf(" %18.10g", s.curve[i].second);
        fputs((line + "\n").c_str(), fp);
    }
    file.commit();
}

void write_sens_plot(FILE *fp, const std::string &data)
{
    KES_CHECK(circ.ngnuterm > 0);
    const std::vector<SensEntry> &e = sens_entries();
    KES_CHECK(sens_plot_wanted());
    double lo = 9e99, hi = -9e99;
    // A single value of 0 in one curve makes the shared y axis linear, since a logarithmic axis
    // cannot show it.
    bool positive = true;
    for (const SensEntry &s : e)
        for (const auto &p : s.curve) {
            lo = std::fmin(lo, p.first), hi = std::fmax(hi, p.first);
            positive = positive && p.second > 0;
        }
    // lo > 0 is tested before the division. A sweep from 20 to 20000 has the ratio 1000 and
    // qualifies.
    const bool logx = circ.ftype == 2 && lo > 0 && hi / lo >= 10;
    fputs("reset\nset encoding utf8\n", fp);
    if (logx)
        fputs("set logscale x\n", fp);
    fputs(strf("set xrange [%g:%g]\n", lo, hi).c_str(), fp);
    PlotPanel p;
    p.ylabel = "Relative sensitivity |(dF/F) / (dx/x)|";
    if (positive)
        p.setup = "set logscale y\nset mytics 10\n";
    for (size_t k = 0; k < e.size(); k++)
        p.items.push_back(strf("%s using 1:%zu title %s w l lt %zu lw 2", gnu_quote(data).c_str(),
                               k + 2, gnu_quote(e[k].name).c_str(), k + 1));
    write_panels(fp, {p}, eng_format(lo, hi, logx), "Frequency [Hz]",
                 [](int i) { return sens_plot_picture(i); }, "Sensitivities of the output");
}
