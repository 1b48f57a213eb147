// The plots of a vector-fitting run: its data as points against the model
// of the last pole count (magnitude and phase panels, with the relative
// residual below), and the model's pole-zero map.  Data in
// "<base>-vfit.vfplot", commands in "<base>-vfit.gnu" and
// "<base>-vfit-pz.gnu", pictures named like the plot files with "-vfit" and
// "-vfit-pz" before the suffix (apart from the follow-up run "<base>_vfit",
// whose own plot files they would otherwise be).
#pragma once

#include <complex>
#include <vector>

// Writes the files and, unless the run was started by the preprocessing
// script, runs in.gnucommand on each (gnuplot's exit status is ignored).
// `f` and `F` are the data the fit was given; the model is the one the
// vector fitting left (vfit_model_at, vf.res).  Nothing without a selected
// terminal or under --noplot.  A file that would overwrite a file the run
// reads is the fatal error of check_output_file.
void vfit_plots(const std::vector<double> &f, const std::vector<std::complex<double>> &F);
