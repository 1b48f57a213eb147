// Complex arithmetic on vectors of two doubles, for the inner loops of the
// sparse solver.
//
// A complex value as a vector (real, imaginary) moves with one load or
// store, and the arithmetic works on both parts at once.  Vectors of this
// kind, their operators and __builtin_shufflevector are understood by both
// g++ (12 and later) and clang; on a processor without such vectors the
// compiler uses plain doubles.  The products are formed as ac - bd and
// ad + bc, without the checks for infinities of the library operators: the
// callers test their results for finite values instead.
#pragma once

#include <complex>
#include <cstring>

typedef double ComplexPair __attribute__((vector_size(16)));

// What a comparison of two ComplexPairs gives: all ones or all zeros per
// half.
typedef decltype(ComplexPair{} < ComplexPair{}) ComplexPairMask;

// A complex factor a kept for multiplying: (re a, re a) and (-im a, im a),
// so that a * b is re * b + im * (im b, re b), with no rearranging of a.
struct ExpandedComplex {
    ComplexPair re, im;
};

inline ComplexPair load_pair(const std::complex<double> *p)
{
    ComplexPair r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline void store_pair(std::complex<double> *p, ComplexPair a)
{
    std::memcpy(static_cast<void *>(p), &a, sizeof a);
}

// (im, re).
inline ComplexPair swapped(ComplexPair a)
{
    return __builtin_shufflevector(a, a, 1, 0);
}

inline ExpandedComplex expand(ComplexPair a)
{
    return {__builtin_shufflevector(a, a, 0, 0),
            __builtin_shufflevector(a, a, 1, 1) * ComplexPair{-1.0, 1.0}};
}

// a * b with a expanded.
inline ComplexPair mul(const ExpandedComplex &a, ComplexPair b)
{
    return a.re * b + a.im * swapped(b);
}

// a * b: the same products and sums as with a expanded, so the same
// rounding.
inline ComplexPair mul(ComplexPair a, ComplexPair b)
{
    return mul(expand(a), b);
}

// |real part|, |imaginary part|: the sign bits cleared.
inline ComplexPair abs_parts(ComplexPair a)
{
    ComplexPairMask bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits &= ComplexPairMask{0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    std::memcpy(&a, &bits, sizeof a);
    return a;
}
