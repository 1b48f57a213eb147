// Rounding of the digital filter's coefficients to fractions with integer
// numerators: the exhaustive search over denominators and rounding
// directions that keeps the fit objective smallest.
#pragma once

#include <functional>

// Rounds root.a[0..na-1] and root.b[1..nb-1] (b0 is set to 1) to fractions
// n/D.  For the a coefficients (sum S of their magnitudes, at least 1) the
// denominators tried are max(1, C - root.stepa) .. C + root.stepa with
// C = floor(root.maxa / S); likewise for b with root.maxb and root.stepb
// (the sum over b1 ..).  Every coefficient is rounded down or up (a
// pattern of bits), and every combination of denominators and patterns is
// tried: with root.samedenom one denominator for a and b (over the range
// of the smaller C), otherwise one for each.  `objective` returns the fit
// objective for the coefficients as they are in `root` at the call; the
// first combination strictly below all before it wins and is printed as
// "%10d %10u %10d %10u %10g" (denominator, pattern, denominator, pattern,
// objective).
//
// The winner is stored: a[i] = anum[i]/aden[i] with bit kCoefFraction set
// in aflag[i] (likewise b), one message "a%d %20.10g # %d/%d" (and "b%d
// ...") per coefficient, the same texts appended to root.extra, and
// "# abssum=%d" printed after the a and after the b coefficients.
//
// At most 1e6 combinations are tried: beyond that the denominator ranges
// are narrowed around their centres C, with a message naming the range
// kept; rounding directions alone beyond that are a fatal error.
//
// Fatal errors: a coefficient that is not a finite number, an empty denominator range of a set with coefficients to
// round (the message names maxa/stepa or maxb/stepb), denominators or
// numerators beyond 32 bits, more than 31 a or 32 b coefficients (the
// patterns are 32-bit words).
void iir_round(const std::function<double()> &objective);
