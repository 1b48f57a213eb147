// The run report of root mode: the transfer function as given (poles,
// zeros, coefficients, delay, factors), its roots in the s-plane and its
// expanded numerator and denominator polynomials.
#pragma once

#include <cstdio>

// Writes the root-mode section to `fp`.  A mode other than pole-zero
// (root.rmode 1) or digital filter (2) is the fatal error "dumproot"; a
// pole or zero of unknown kind "dumproot: pole type" / "dumproot: zero
// type".
void dumproot(FILE *fp);
