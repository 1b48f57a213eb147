// The data of a fit's plot beyond the result table: for every measured
// point the data, the fitted model and the model at the start values, at
// the data's own frequencies ("<base>.fitplot"), so that the plot can draw
// the start curve and the residuals.
#pragma once

#include <complex>
#include <string>
#include <vector>

// Name of the file: "<base>.fitplot".
std::string fit_plot_name(const std::string &base);

// Writes the file `name`: a "#" header naming the columns, then for every
// data point that is a value (magnitude or complex, not a bound) one line
// "f data_re data_im final_re final_im start_re start_im" (Hz, linear
// units; a magnitude point has data_im 0).  `final_values` and
// `start_values` are the fitted function at each of the ke.nd data points
// (fitted_at_data).  The file appears only complete (OutputFile); a name
// that leads to a file the run reads is the fatal error of
// check_output_file.  Values that are not finite leave their point out.
void write_fit_plot_data(const std::string &name,
                         const std::vector<std::complex<double>> &final_values,
                         const std::vector<std::complex<double>> &start_values);
