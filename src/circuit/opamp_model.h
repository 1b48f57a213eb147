// The op-amp model: open-loop gain and its inverse, noise densities, the
// model fields a fit parameter can name, and the source markers of the
// report.  Every function reads the current values of circ.oplist[iop], so
// values changed by a fit or a sensitivity run take effect at once.
#pragma once

#include <complex>
#include <string>

// Complex open-loop gain A(f) of op-amp iop at frequency f (Hz, any value
// including 0): a0/(1 + j f a0/gbw), times each zero factor, divided by each
// pole factor, times exp(-j 2 pi f delay) when delay is not 0.
std::complex<double> opgain(int iop, double f);

// 1/A(f), computed directly from the same factors rather than by inverting
// opgain(), so that it stays accurate where |A| is huge.
std::complex<double> opigain(int iop, double f);

// Input voltage-noise power density un^2 (1 + uc/f) in V^2/Hz.  A frequency
// below 1e-10 Hz is fatal (the 1/f term has no finite value there).
double op_unoise(int iop, double f);

// Input current-noise power density in^2 (1 + ic/f) in A^2/Hz; same rule.
double op_inoise(int iop, double f);

// Address of the model field that the parameter name "<opname>:<field>"
// designates for op-amp iop: a0, gbw, un, uc, in, ic, delay, or
// pole<k>:f, pole<k>:q, zero<k>:f, zero<k>:q (k from 0).  Malformed names
// are fatal with a message naming `name`; a zero suffix other than ":f" or
// ":q" returns nullptr, which the caller reports as an unknown parameter.
double *op_param(const std::string &name, int iop);

// Marker of a model value's source flag for the report: 1 "***DEFAULT   ",
// 2 " ", 3 "*OVR*  ", anything else "** ERROR **  ".
const char *parmwarn(int flag);
