// The plot of a fit: the data, model and start-value model at the data
// frequencies, the start curve, and the residual panel, whose values
// gnuplot itself computes here and which are checked against the closed
// form of each residual.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/result_table.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "report/fit_plot.h"
#include "report/gnuplot_file.h"
#include "report_support.h"
#include "scratch_dir.h"

namespace {

using cplx = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// A fit of one voltage output in the types `ot` to data of `filetype`,
// swept from 1 to 2 kHz, with the png terminal; three data points, the
// second an upper bound.
void fit_run(int filetype, OutputTypes ot)
{
    reset_run();
    circ.cmode = 1;
    for (const char *n : {"in", "out"})
        nodenr2(n);
    circ.inputmode = 1;
    circ.ftype = 1, circ.fmin = 1000, circ.fmax = 2000, circ.fsteps = 10;
    const int t = add_terminal("png", "set terminal pngcairo size 600,500\n", "png");
    circ.gnuterm = {t};
    circ.gnufile = {"fit.png"};
    circ.gnumfile = {"fit-margin.png"};
    circ.ngnuterm = 1;
    circ.uout.push_back(VoltageOutput{1, ot});
    circ.nuout = 1;
    for (int k = 0; k < ot.notype; k++)
        circ.ntype[ot.otype[k]]++;
    circ.fit = 1;
    ke.filetype = filetype;
    ke.datafile = "meas.txt";
    ke.ot = ot;
    const bool complex = filetype != FT_DB && filetype != FT_ABS;
    const double f[] = {1000, 1400, 2000};
    const cplx data[] = {cplx(0.5, 0.25), cplx(0.3, 0), cplx(-0.2, 0.1)};
    ke.d.clear();
    for (int i = 0; i < 3; i++) {
        DataPoint p;
        p.f = f[i];
        p.type = i == 1 ? DP_MAX : complex ? DP_COMPLEX : DP_MAG;
        p.re = complex && i != 1 ? data[i].real() : std::abs(data[i]);
        p.im = complex && i != 1 ? data[i].imag() : 0;
        ke.d.push_back(p);
    }
    ke.nd = 3;
    degmin = -180, degmax = 180;
    y1min = -20, y1max = 0;
}

// The fitted model and the model at the start values at the three points.
const std::vector<cplx> kFinal = {cplx(0.45, 0.3), cplx(0.2, -0.1), cplx(-0.1, 0.3)};
const std::vector<cplx> kStart = {cplx(1, 0), cplx(0.5, 0), cplx(0, 1)};

// The data point i as the residuals see it (a magnitude point as a real
// number).
cplx data_value(int i)
{
    const DataPoint &p = ke.d[i];
    return p.type == DP_COMPLEX ? cplx(p.re, p.im) : cplx(p.re, 0);
}

// The plot commands of the residual panel (the last plot of the first
// terminal) from the gnuplot file, run by gnuplot into a table, as the
// (x, y) rows of each item in turn.
std::vector<std::vector<std::pair<double, double>>> residuals_drawn(const ScratchDir &dir,
                                                                     const std::string &file)
{
    const size_t head_end = file.find("set terminal");
    const size_t last = file.rfind("plot\\\n", file.find("unset multiplot"));
    const size_t end = file.find("unset multiplot", last);
    std::string script = file.substr(0, head_end) + "set table 'res.txt'\n" +
                         file.substr(last, end - last) + "unset table\n";
    dir.write("res.gnu", script);
    std::string out;
    EXPECT_EQ(dir.run("gnuplot res.gnu 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "");
    std::vector<std::vector<std::pair<double, double>>> items(1);
    std::istringstream in(dir.read("res.txt"));
    std::string line;
    bool blank = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            if (line.empty() && !blank && !items.back().empty())
                items.emplace_back();
            blank = line.empty();
            continue;
        }
        blank = false;
        std::istringstream row(line);
        double x, y;
        if (row >> x >> y)
            items.back().emplace_back(x, y);
    }
    while (!items.empty() && items.back().empty())
        items.pop_back();
    return items;
}

TEST(FitPlot, DataFileHoldsTheValuePointsWithBothModels)
{
    ScratchDir dir;
    fit_run(FT_DBDEG, OutputTypes{2, {OT_DB, OT_DEG}});
    write_fit_plot_data(dir.file("fit.fitplot"), kFinal, kStart);
    std::vector<std::vector<double>> rows;
    std::istringstream in(dir.read("fit.fitplot"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream row(line);
        std::vector<double> v;
        for (double x; row >> x;)
            v.push_back(x);
        rows.push_back(v);
    }
    // The bound at 1.4 kHz has no residual: it is left out.
    ASSERT_EQ(rows.size(), 2u);
    const int points[] = {0, 2};
    for (size_t r = 0; r < 2; r++) {
        const int i = points[r];
        const std::vector<double> want = {ke.d[i].f,       ke.d[i].re,      ke.d[i].im,
                                          kFinal[i].real(), kFinal[i].imag(), kStart[i].real(),
                                          kStart[i].imag()};
        ASSERT_EQ(rows[r].size(), want.size());
        for (size_t c = 0; c < want.size(); c++)
            EXPECT_NEAR(rows[r][c], want[c], 1e-9 * std::fabs(want[c])) << r << " " << c;
    }
}

TEST(FitPlot, ResidualPanelDrawsTheModelsErrorAtEachDataPoint)
{
    // For each kind of data the residuals gnuplot draws, against their
    // closed form at the two value points.
    enum Kind { kDb, kDeg, kRelative };
    const struct {
        const char *name;
        int filetype;
        OutputTypes ot;
        std::vector<Kind> items;
        const char *label;
    } cases[] = {
        {"level in dB", FT_DB, OutputTypes{1, {OT_DB}}, {kDb}, "Residual [dB]"},
        {"magnitude", FT_ABS, OutputTypes{1, {OT_ABS}}, {kDb}, "Residual [dB]"},
        {"dB and degrees", FT_DBDEG, OutputTypes{2, {OT_DB, OT_DEG}}, {kDb, kDeg}, "Residual [dB]"},
        {"magnitude and degrees", FT_ABSDEG, OutputTypes{2, {OT_ABS, OT_DEG}}, {kDb, kDeg},
         "Residual [dB]"},
        {"real and imaginary parts", FT_REIM, OutputTypes{2, {OT_RE, OT_IM}}, {kRelative},
         "Relative residual"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fit_run(c.filetype, c.ot);
        write_fit_plot_data(dir.file("fit.fitplot"), kFinal, kStart);
        const std::string file =
            written([&](FILE *fp) { gnufile(fp, "run.out", dir.file("fit.fitplot")); });
        EXPECT_NE(file.find(strf("set ylabel '%s'\n", c.label)), std::string::npos) << file;
        const auto items = residuals_drawn(dir, file);
        ASSERT_EQ(items.size(), c.items.size()) << file;
        for (size_t k = 0; k < items.size(); k++) {
            ASSERT_EQ(items[k].size(), 2u) << k;
            const int points[] = {0, 2};
            for (size_t r = 0; r < 2; r++) {
                const int i = points[r];
                const cplx m = kFinal[i], d = data_value(i);
                const double want = c.items[k] == kDb    ? 20 * std::log10(std::abs(m) / std::abs(d))
                                    : c.items[k] == kDeg ? std::arg(m / d) * 180 / kPi
                                                         : std::abs(m - d) / std::abs(d);
                EXPECT_NEAR(items[k][r].first, ke.d[i].f, 1e-9 * ke.d[i].f);
                EXPECT_NEAR(items[k][r].second, want, 1e-6 * (1 + std::fabs(want)))
                    << "item " << k << " point " << i;
            }
        }
    }
}

TEST(FitPlot, StartValuesAreAThinDashedLineBesideTheData)
{
    ScratchDir dir;
    fit_run(FT_DBDEG, OutputTypes{2, {OT_DB, OT_DEG}});
    write_fit_plot_data(dir.file("fit.fitplot"), kFinal, kStart);
    const std::string name = dir.file("fit.fitplot");
    const std::string file = written([&](FILE *fp) { gnufile(fp, "run.out", name); });
    const std::string start = " title 'start values' w l dt 2 lw 1 lc rgb 'gray40'";
    EXPECT_NE(file.find(gnu_quote(name) + " using ($1):(abs2db(z($6,$7)))" + start),
              std::string::npos)
        << file;
    EXPECT_NE(file.find(gnu_quote(name) + " using ($1):(uw($0,ww(z($6,$7))))" + start),
              std::string::npos)
        << file;
    // Without the file: neither the start curve nor the residual panel.
    const std::string plain = written([](FILE *fp) { gnufile(fp, "run.out"); });
    EXPECT_EQ(plain.find("start values"), std::string::npos);
    EXPECT_EQ(plain.find("Residual"), std::string::npos);
}

TEST(FitPlot, GnuplotDrawsTheThreePanelsWithoutAComplaint)
{
    ScratchDir dir;
    fit_run(FT_DBDEG, OutputTypes{2, {OT_DB, OT_DEG}});
    dir.write("meas.txt", "1000 -5.05 26.57\n1400 -10 0\n2000 -13.0 153.4\n");
    std::string table;
    for (int i = 0; i <= 10; i++) {
        const double f = 1000 + 100 * i;
        const cplx h = 1.0 / cplx(1, f / 1500);
        table += strf("%g %g %g\n", f, 20 * std::log10(std::abs(h)), std::arg(h) * 180 / kPi);
    }
    dir.write("run.out", table);
    write_fit_plot_data("fit.fitplot", kFinal, kStart);
    dir.write("fit.gnu", written([](FILE *fp) { gnufile(fp, "run.out", "fit.fitplot"); }));
    std::string out;
    EXPECT_EQ(dir.run("gnuplot fit.gnu 2>&1 < /dev/null", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_GT(dir.read("fit.png").size(), 1000u);
}

}  // namespace
