// The plots of a vector-fitting run.
#include "report/vfit_plot.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "common/shell_command.h"
#include "report/gnuplot_file.h"
#include "report/plot_panels.h"
#include "report/pole_zero_plot.h"
#include "fit/fit_record.h"
#include "root/vector_fit.h"

namespace {

using cplx = std::complex<double>;

// Points of the model's curve between the lowest and highest data
// frequency.
constexpr int kModelPoints = 400;

// Runs gnuplot on a finished command file; under opt.perl1 the file is left undrawn. The exit
// status is dropped, so a failing gnuplot does not end the run.
void draw(const std::string &name, const std::string &what)
{
    if (opt.perl1)
        return;
    const std::string command = command_with_file(in.gnucommand, name);
    printf(" calling gnuplot for %s...\n", what.c_str());
    // Buffered text is flushed first, or it could appear after gnuplot's own messages.
    fflush(stdout);
    fflush(stderr);
    const int status = system(command.c_str());
    (void)status;
}

// The file `name` written by `write` under a temporary name until complete.
template <class Write>
void write_file(const std::string &name, Write write)
{
    // The name is checked before the file is opened, and commit comes last, so the final name
    // appears only once `write` has returned.
    check_output_file(name);
    OutputFile file(name);
    write(file.get());
    file.commit();
}

}  // namespace

// Writes the data, then the commands that read it, draws them, and does the same for the pole-zero
// map. Needs the fit finished, since it reads vfit_model_at and vf. Fewer than two points, or
// lists of unequal length, give no plots.
void vfit_plots(const std::vector<double> &f, const std::vector<cplx> &F)
{
    if (opt.noplot || circ.ngnuterm == 0 || f.size() < 2 || f.size() != F.size())
        return;
    const std::string base = opt.basename + "-vfit";
    const std::string data = base + ".vfplot", plot = base + ".gnu", pz = base + "-pz.gnu";
    // Every picture name is checked before the first file is written, because gnuplot overwrites
    // without asking. The tags have to match those used for the two plots below.
    for (int i = 0; i < circ.ngnuterm; i++)
        if (in.gnuterm.at(circ.gnuterm.at(i)).tofile)
            for (const char *tag : {"-vfit", "-vfit-pz"})
                check_output_file(tagged_name(circ.gnufile.at(i), tag));
    double lo = 9e99, hi = -9e99;
    for (double x : f)
        lo = std::fmin(lo, x), hi = std::fmax(hi, x);

    // Block 0: the data and the model at their frequencies; block 1: the
    // model's curve.
    write_file(data, [&](FILE *fp) {
        fputs("#          f [Hz]          data re          data im         model re         model im\n",
              fp);
        for (size_t i = 0; i < f.size(); i++) {
            const cplx m = vfit_model_at(f[i]);
            fprintf(fp, "%18.10g %16.10g %16.10g %16.10g %16.10g\n", f[i], F[i].real(), F[i].imag(),
                    m.real(), m.imag());
        }
        // Two blank lines start a new block for gnuplot's "index". The model is in columns 4 and 5
        // of block 0 but in columns 2 and 3 of block 1.
        fputs("\n\n#          f [Hz]         model re         model im\n", fp);
        const bool logf = lo > 0 && hi / lo >= 10;
        for (int k = 0; k < kModelPoints; k++) {
            // t runs from 0 to 1 with both ends included. From 1 Hz to 1 kHz, k = 133 gives t =
            // 1/3 and x = 10 Hz, so the points are evenly spaced on a logarithmic axis.
            const double t = k / (kModelPoints - 1.0);
            const double x = logf ? lo * std::pow(hi / lo, t) : lo + (hi - lo) * t;
            const cplx m = vfit_model_at(x);
            fprintf(fp, "%18.10g %16.10g %16.10g\n", x, m.real(), m.imag());
        }
    });

    // The same test as logf in the data block; if they differed, the curve's points would bunch at
    // one end of the axis.
    const bool logx = lo > 0 && hi / lo >= 10;
    const std::string q = gnu_quote(data);
    write_file(plot, [&](FILE *fp) {
        fputs("reset\nset encoding utf8\n", fp);
        if (logx)
            fputs("set logscale x\n", fp);
        fprintf(fp, "set xrange [%g:%g]\n", lo, hi);
        gnu_function_lines(fp);
        // uw has to be defined before the phase items below call it.
        gnu_unwrap_function(fp);
        // Joins two columns into one complex number, which the items below pass on to the level,
        // phase and residual formulas.
        fputs("i={0,1}\nz(x,y)=x+i*y\n", fp);
        PlotPanel level, phase, residual;
        level.ylabel = "dB";
        level.items = {
            strf("%s index 0 using 1:(abs2db(z($2,$3))) title %s w p pt 1 ps 0.6 lc rgb 'black'",
                 q.c_str(), gnu_quote(ke.datafile + " dB").c_str()),
            strf("%s index 1 using 1:(abs2db(z($2,$3))) title 'model dB' w l lt 1 lw 2", q.c_str())};
        phase.ylabel = "Phase [deg]";
        // Data and model are separate items, so each is unwrapped from its own first point.
        phase.items = {
            strf("%s index 0 using 1:(uw($0,ww(z($2,$3)))) title 'data phase' w p pt 1 ps 0.6 "
                 "lc rgb 'black'",
                 q.c_str()),
            strf("%s index 1 using 1:(uw($0,ww(z($2,$3)))) title 'model phase' w l lt 2 lw 2",
                 q.c_str())};
        residual.ylabel = "Relative residual";
        // Uses block 0 alone, where data and model stand at the same frequency. Data 2 and model
        // 2.02 give 0.01.
        residual.items = {strf("%s index 0 using 1:(abs(z($4,$5) - z($2,$3)) / abs(z($2,$3))) "
                               "title '|model - data| / |data|' w lp pt 7 ps 0.4 lw 1 lt 3",
                               q.c_str())};
        write_panels(fp, {level, phase, residual}, eng_format(lo, hi, logx), "Frequency [Hz]",
                     [](int i) { return tagged_name(circ.gnufile.at(i), "-vfit"); },
                     strf("Vector fitting of '%s': data and model", opt.basename.c_str()));
    });
    draw(plot, "the vector fitting");

    // The model's poles and zeros, from the result items (a negative
    // frequency puts a root into the right half-plane) and the roots at the
    // origin.
    PoleZeroMap map;
    for (const VfitItem &it : vf.res) {
        if (it.type != VF_POLE && it.type != VF_ZERO)
            continue;
        // The sign travels apart from the magnitude because add_factor_roots drops f <= 0: a real
        // item at -1000 is passed as 1000 with sign -1 and lands at +1000. The scale is 1, as the
        // items are taken to be in Hz already.
        add_factor_roots(it.type == VF_POLE ? map.poles : map.zeros, it.kind, std::fabs(it.f),
                         it.q, it.f < 0 ? -1 : 1, 1);
    }
    // Roots at the origin are added directly, once per multiplicity, since add_factor_roots adds
    // nothing for a frequency of 0.
    for (int k = 0; k < vf.origin_zeros; k++)
        map.zeros.emplace_back(0, 0);
    for (int k = 0; k < vf.origin_poles; k++)
        map.poles.emplace_back(0, 0);
    // The tag keeps these pictures apart from those of the "-vfit" plot, which come from the same
    // terminal file names.
    write_file(pz, [&](FILE *fp) {
        write_pole_zero_plot(fp, map, strf("Poles and zeros of the vector fitting of '%s' (s-plane)",
                                           opt.basename.c_str()),
                             "-vfit-pz");
    });
    draw(pz, "the poles and zeros of the vector fitting");
}
