// The pole and zero lists of `root` expanded into polynomials in s, in
// extended precision, for the run report and the IIR start mode.
#pragma once

#include <vector>

// Largest number of coefficients of a product: 20 complex pairs give 41,
// and the coefficient polynomial (at most MAXCOEF terms) adds 99.
constexpr int MAXPROD = 140;

// Writes into p (resized to fit) the coefficients, index = power of s (s in
// rad/s), of the product over the zero list of (1 + s/(2 pi f F sign)) for
// a real zero and (1 + s/(2 pi f F q sign) + s^2/(2 pi f F)^2) for a pair,
// F = root.ffactor, times the polynomial a (unscaled by F) when root.na > 0.
// Returns the number of coefficients (degree + 1).  The overall factor and
// the delay are not included.  An entry of another kind is fatal
// ("zeroprod:pzp->d").
int zeroprod(std::vector<long double> &p);

// The same for the pole list and the polynomial b ("poleprod:pzp->d").
int poleprod(std::vector<long double> &p);
