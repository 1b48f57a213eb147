// The downhill simplex method of Nelder and Mead ("A simplex method for
// function minimization", Computer Journal 7, 1965), in the form of
// Numerical Recipes' amoeba: a fresh regular simplex of a given size
// around the current point, its axes in random order and randomly
// mirrored, then reflection, expansion, contraction and shrink on the
// objective.
//
// Settings read from `in`: sim_tolmin (floor of the relative-tolerance
// denominator).  Random numbers come from the run's generator.
#pragma once

#include "fit/fit_objective.h"

// One simplex run from `point` with size `len` (circumradius, in fit
// coordinates) and relative function tolerance `tol`.  On return `point`
// holds the best vertex when it is better than the start, else it is
// unchanged.  Costs n + 1 evaluations for the start plus the iteration,
// which stops after at most 2500 n further ones.
void simplex(FitObjective &obj, FitPoint &point, double len, double tol);

// Writes a regular simplex with circumradius 1 centred at the origin into
// the first n coordinates of v[0 .. n]: vertex i has c_i = sqrt((n+1)(n-i) /
// (n(n-i+1))) on axis a = perm(i), the later vertices -c_i/(n-i) on it, the
// earlier ones 0.  With randomize the axes are a random permutation and all
// signs are flipped with probability 1/2; otherwise perm is the identity.
// n must be 1 .. MAXPARAM.
void startvectors(int n, FitPoint *v, int randomize);

// The Nelder-Mead iteration on the n + 1 evaluated vertices v[0 .. n]
// (n = obj.nparam()).  Stops when the spread of the vertex values relative
// to their size falls below tol, when a contraction leaves a simplex
// smaller than tol, after 2500 n evaluations ("no progress in simplex2"),
// or, with one parameter, when an iteration changed neither the best value
// nor the sum of the values ("no progress in simplex").  On return v[0] is
// the best vertex.
void amoeba(FitObjective &obj, FitPoint *v, double tol);

// The largest Euclidean distance between two of the n + 1 vertices, in fit
// coordinates.
double getspan(const FitPoint *v, int n);

// 1 when a and b agree to a relative 1e-10 (the scale never below 1e-10).
int equal(double a, double b);
