// Pole-zero maps: the poles (x) and zeros (o) of root mode's transfer
// function in the s-plane (in Hz, s / 2 pi), of a digital filter in the
// z-plane with the unit circle, and of a vector-fitting result, each a
// gnuplot file of its own with the points written into it.
#pragma once

#include <complex>
#include <cstdio>
#include <string>
#include <vector>

struct PoleZeroMap {
    std::vector<std::complex<double>> poles, zeros;  // s / 2 pi in Hz, or z
    bool z_plane = false;
};

// Appends the roots of one factor in root mode's form to `out`, as s / 2 pi
// (Hz) times `scale`: a real root (kind 1) at -f, a pair (kind 2) at
// f (-1/(2q) +- j sqrt(1 - 1/(4 q^2))) (two real roots for q < 1/2);
// sign -1 mirrors them into the right half-plane.  f <= 0 or, for a pair,
// q <= 0 adds nothing.
void add_factor_roots(std::vector<std::complex<double>> &out, int kind, double f, double q,
                      int sign, double scale);

// The map of `root`: in root mode (rmode 1) the poles and zeros of its
// entries and the roots of its polynomials in s, all at the frequency
// factor's scale; for a digital filter (rmode 2) the roots in z of
// numerator and denominator brought to the same power of z (zeros or poles
// at z = 0 where one is of lower order).  A polynomial whose roots cannot
// be found adds none.
PoleZeroMap root_pole_zero_map();

// Whether every pole of a z-plane map lies inside the unit circle, and the
// largest pole radius (0 without poles).
bool z_stable(const PoleZeroMap &map, double *largest);

// The title of the map of run `base`: "Poles and zeros of 'base' (s-plane)",
// or for a z-plane map "... (z-plane): stable, largest pole radius R" or
// "... (z-plane): UNSTABLE, largest pole radius R".
std::string pole_zero_title(const PoleZeroMap &map, const std::string &base);

// "<base>-pz.gnu", and the picture of selected terminal i: its plot file
// with "-pz" before the suffix.
std::string pole_zero_plot_name(const std::string &base);
std::string pole_zero_picture(int i);

// Writes the commands of the map into `fp` for every selected terminal
// (pictures pole_zero_picture(i), or the plot files with `tag` before the
// suffix): the points as data blocks, x for poles
// and o for zeros, equal scales on both axes, the axes through the origin,
// the unit circle in the z-plane, each point labelled (s-plane: its
// frequency |s|/2 pi and Q; z-plane: its radius) while there are at most 12
// of them, and `title` over it.  Needs a selected terminal.
void write_pole_zero_plot(FILE *fp, const PoleZeroMap &map, const std::string &title,
                          const std::string &tag = "-pz");
