// The IIR start mode: starting coefficients of a digital filter derived
// from an analog pole-zero prototype, written as a complete input file that
// fits the digital filter to the prototype's response.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Number of digital coefficients for a size request of the start mode
// (root.startna / root.startnb) when the analog polynomial has l
// coefficients: 0 gives l, d > 0 gives d + 1 (degree d), -d gives l + d.
int iir_start_size(int request, int l);

// The starting coefficients from the poles, zeros, factor and coefficient
// polynomials in `root`: the analog numerator N(s) (zeroprod) and
// denominator D(s) (poleprod) are matched term by term in their Taylor
// series about s = 0 with digital polynomials in z^-1 = e^(-s/fsamp) of the
// sizes asked for by root.startna and root.startnb, solved by linsolve() in
// extended precision; then a is multiplied by the signed overall factor and
// both are divided by b0, so that b[0] is 1.  More than MAXGAUSSJ
// coefficients, a singular system or a b0 of 0 are fatal errors.
void iir_start_coefficients(std::vector<double> &a, std::vector<double> &b);

// The start mode, run right after the input file was read when root.rmode
// is 3.  Writes <opt.basename>_iir.kes: a header comment with the time,
// the input's name and `login`; every line of the open input file `infp`
// as a "#/* ... */" comment; then iir, iirstab, (iirdcgain,) the a and b
// lines, a param line for every coefficient the fit may change, "fit
// <outname> dbdeg rel" (outname: this run's result table, which holds the
// prototype's response), "rewrite samebetter" and "cfile".  Prints "Filter
// coefficients written to <name>" and sets root.rmode to 1, so that the
// run goes on as a root-mode run of the prototype.  A file that cannot be
// written is the fatal error "cannot open '%s'" / "cannot write '%s'".
void iirstart(const std::string &outname, FILE *infp, const std::string &login);

// The name of the start file of this run.
std::string iir_start_file_name();
