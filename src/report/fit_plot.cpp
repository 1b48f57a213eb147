// The data, model and start-value model of a fit at the data frequencies.
#include "report/fit_plot.h"

#include <cmath>

#include "common/format.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "fit/fit_record.h"

std::string fit_plot_name(const std::string &base) { return base + ".fitplot"; }

// Element i of both vectors belongs to ke.d[i]. They must cover the bounds as well, although these
// get no line, since the loop uses one index for all three.
void write_fit_plot_data(const std::string &name,
                         const std::vector<std::complex<double>> &final_values,
                         const std::vector<std::complex<double>> &start_values)
{
    KES_CHECK(final_values.size() == ke.d.size() && start_values.size() == ke.d.size());
    check_output_file(name);
    OutputFile file(name);
    FILE *fp = file.get();
    fputs("# the measured points of the fit with the fitted model and the model at the\n"
          "# start values at their frequencies, in linear units\n"
          "#      f [Hz]          data re          data im         final re         final im"
          "         start re         start im\n",
          fp);
    for (size_t i = 0; i < ke.d.size(); i++) {
        const DataPoint &p = ke.d[i];
        if (p.type != DP_MAG && p.type != DP_COMPLEX)
            continue;
        // The plot commands in gnuplot_file.cpp address these columns by number: $2 and $3 are the
        // data, $4 and $5 the fitted model, $6 and $7 the start model. A changed order has to be
        // changed there too.
        const double v[] = {p.f,
                            p.re,
                            p.type == DP_COMPLEX ? p.im : 0.0,
                            final_values[i].real(),
                            final_values[i].imag(),
                            start_values[i].real(),
                            start_values[i].imag()};
        // One NaN or infinity among the seven values drops the whole line, so every line written
        // has all its columns.
        bool finite = true;
        for (double x : v)
            finite = finite && std::isfinite(x);
        if (!finite)
            continue;
        std::string line;
        for (double x : v)
            line += strf(" %16.10g", x);
        fputs((line + "\n").c_str(), fp);
    }
    // Comes after the last line is written, as the file is to appear only when complete.
    file.commit();
}
