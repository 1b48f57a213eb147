// The run's one pseudo-random generator: MT19937 (Matsumoto and Nishimura,
// 1998) with the state filled by Knuth's 69069 linear congruential
// generator.  Seeded once per run, so a run with the same seed draws the
// same numbers in the same order.
#pragma once

#include <cstdint>

// Seeds the generator with a 32-bit seed.
void frandseed(uint32_t seed);

// The seed given to frandseed last (4357 when the generator seeded itself,
// 0 before any draw).
uint32_t random_seed();

// Uniform real in [0, 1); 1 is never returned.
double frand();

// Uniform integer in 0 .. n-1, n >= 1.
int irand(int n);

// Normally distributed real (polar method); every second call returns the
// cached partner of the previous pair.
double nrand(double mean, double sdev);

// Fills values[0 .. n-1] with a random permutation of 0 .. n-1 (n <= 100).
void rndperm(int *values, int n);

// Forgets the seed and the cached normal deviate, as at program start
// (the next draw seeds itself with 4357).
void random_reset();
