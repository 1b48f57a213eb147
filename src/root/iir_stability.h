// Stability of the digital filter in `root`: the roots of its denominator
// in z, as a report after the sweep and as a penalty inside a fit.
#pragma once

#include <complex>
#include <string>
#include <vector>

// The roots in z of z^(nb-1) + b1 z^(nb-2) + ... + b(nb-1) (b0 taken as 1),
// the poles of the filter, found by rpoly_.  Returns false when the root
// search failed; then *ifail and *nfound hold rpoly_'s failure flag and
// the number of roots it found.  nb of 0 or 1 gives no roots.  Allocates
// nothing once it has run for the largest nb (a fit calls it at every
// evaluation).
bool iir_roots(std::vector<std::complex<double>> &roots, int *ifail, int *nfound);

// A pole radius with the fewest digits (at least 6, as %g) that keep it on
// its side of 1: 1.0000005 is "1.000001", 0.9999999999 "0.9999999999".
std::string radius_text(double r);

// The stability report after the sweep in IIR mode: every root as the
// message "re=%20g im=%20g abs=%20g", then "filter is STABLE. Largest
// root=R." or "*** filter is UNSTABLE. Largest root=R." (a root on or
// outside the unit circle, or one that is not a number: R is "nan"), R by
// radius_text(); with nb = 1 the
// largest root is reported as -1, with nb = 0 nothing is reported.  When
// the root search fails: the message "rpoly failed. ifail=%d nfound=%d"
// and the result false (no C code is then generated); else true.
bool iirstab();

// The stability penalty of a fit (iirstab constraint): with e the sum of
// |root| - root.iirstablimit over the roots strictly outside the limit,
// exp(4 atan(4 e)) when e > 0 (between 1 and e^(2 pi)), else 0; 5 with the
// message "rpoly failed. ifail=%d nfound=%d" when the root search fails.
// 0 when nb <= 0.
double fit_iirstab();
