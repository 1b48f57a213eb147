// Direct-search simulated annealing (after Hedar and Fukushima's simplex
// annealing and Ali, Toern and Viitanen's direct-search annealing): a
// population of random points inside the parameter limits; each trial
// reflects a random member of a random sub-simplex of n + 1 members through
// the centroid of the others (or is a fresh random point) and replaces the
// worst member by the Metropolis rule; the temperature starts from the
// typical increase of the objective and cools adaptively with the spread of
// the objective along each Markov chain.
//
// The box is that of the random search (crs.h).  Settings read from `in`:
// dsa_len, dsa_chainlen, dsa_q, dsa_chi0, dsa_delta, dsa_eps, dsa_floatavg,
// dsa_minm2, dsa_minm12, dsa_maxm, dsa_maxchains, dsa_reprint.  Every random number comes
// from the run's generator, so a seed reproduces a search exactly.
#pragma once

#include "fit/fit_objective.h"

// The annealing search: a population of dsa_len (n + 1) random points
// ("Dinit" line), the initial temperature from trial increases ("D_T0"),
// then chains of n dsa_chainlen trials with the temperature lowered after
// each.  Ends when the floating average of the chain means stops moving
// (relative change below dsa_eps), or when a chain's objective values have
// no spread, or when the new temperature is not a positive finite number
// below the old one, or after dsa_maxchains chains (10000 by default, with
// a warning that names the key); the "D_out" line says which.  On return
// `point` is the best member.  "DSA" lines at improvements as in the random search.
// Settings out of range are fatal (dsa_check_settings).  The population is
// allocated once; the trials allocate nothing.
// With `start` (an evaluated point) that point is the first member instead
// of a random one.
void dsa(FitObjective &obj, FitPoint &point, const FitPoint *start = nullptr);

// Ends the run with a message naming the setting when one of the
// annealing's settings cannot work: dsa_len, dsa_chainlen, dsa_floatavg or
// dsa_maxchains below 1, a population beyond kMaxPopulation members, dsa_q or dsa_chi0
// outside 0 .. 1, dsa_delta not positive, dsa_eps negative.
void dsa_check_settings();
