/* Random numbers for the noise generators that kes writes (rndgen):
 *
 *   double nrand0 (void);         a standard normal number (mean 0, variance 1)
 *   void frandseed (long iseed);  starts the sequence again from a seed
 *
 * The uniform numbers come from xoshiro256** (Blackman and Vigna, 2018),
 * its state filled from the seed by splitmix64; the normal numbers from
 * Marsaglia's polar method.  The same seed gives the same sequence on every
 * machine.  Replace this file with your own generator if you like: the
 * generated code needs only these two functions.
 */
#include <math.h>
#include <stdint.h>

static uint64_t state[4] = {1, 2, 3, 4};
static int have_spare = 0;
static double spare;

static uint64_t
rotl (uint64_t x, int k)
{
  return (x << k) | (x >> (64 - k));
}

static uint64_t
splitmix64 (uint64_t *x)
{
  uint64_t z = (*x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

static uint64_t
next (void)
{
  uint64_t result = rotl (state[1] * 5, 7) * 9;
  uint64_t t = state[1] << 17;
  state[2] ^= state[0];
  state[3] ^= state[1];
  state[1] ^= state[2];
  state[0] ^= state[3];
  state[2] ^= t;
  state[3] = rotl (state[3], 45);
  return result;
}

/* Uniform in (-1, 1), from the 53 high bits. */
static double
uniform_pm1 (void)
{
  return ((double) (next () >> 11) + 0.5) / 4503599627370496.0 - 1.0;
}

void
frandseed (long iseed)
{
  uint64_t x = (uint64_t) iseed;
  int i;
  for (i = 0; i < 4; i++)
    state[i] = splitmix64 (&x);
  have_spare = 0;
}

double
nrand0 (void)
{
  double u, v, s, f;
  if (have_spare)
    {
      have_spare = 0;
      return spare;
    }
  do
    {
      u = uniform_pm1 ();
      v = uniform_pm1 ();
      s = u * u + v * v;
    }
  while (s >= 1.0 || s == 0.0);
  f = sqrt (-2.0 * log (s) / s);
  spare = v * f;
  have_spare = 1;
  return u * f;
}
