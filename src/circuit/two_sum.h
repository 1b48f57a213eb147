// Knuth's TwoSum: the rounded sum of two doubles and its exact rounding
// error (D. E. Knuth, "The Art of Computer Programming", vol. 2, 4.2.2).
#pragma once

// a + b = s + e exactly, s = fl(a + b), for finite a and b in
// round-to-nearest arithmetic (no compiler reassociation).
inline void two_sum(double a, double b, double &s, double &e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}
