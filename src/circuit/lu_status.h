// Result codes of the sparse LU factorisations, shared by the matrix and the
// factorisation engines under it.
#pragma once

enum LuStatus {
    kLuOk = 0,
    kLuSingular = 1,   // the matrix is singular to working precision
    kLuNotFinite = 2,  // an entry is infinite or NaN
    kLuFailed = 3,     // the factorisation failed otherwise (out of memory)
    kLuNoSolution = 4, // factors fine, but the solution is infinite or NaN
};

// A pivot below this fraction of the largest entry of its column (1-norms
// of the complex values, rows scaled as when the order was chosen) is
// suspect in a factorisation with a kept order: the matrix may be singular
// or the order unsuitable, and only a fresh factorisation, which chooses
// the pivots among the current values, can tell.  On 3000 random circuits
// 1e-8, 1e-11 and 1e-14 cost 14300, 11032 and 10338 orderings with the
// same accuracy after refinement; 1e-11 keeps a margin of three decades
// above rounding for the kept order.
constexpr double kSuspectPivot = 1e-11;

// A matrix whose condition number || |A^-1| |A| || (Skeel's) reaches this
// is singular to working precision when refinement cannot solve it either:
// changing its entries by their rounding errors can change the solution by
// more than its size, and the factors cannot correct a solution.
constexpr double kSingularCondition = 1 / 2.220446049250313e-16;
