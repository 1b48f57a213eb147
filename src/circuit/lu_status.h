// Result codes of the sparse LU factorisations, shared by the matrix and the
// factorisation engines under it.
#pragma once

enum LuStatus {
    kLuOk = 0,
    kLuSingular = 1,   // a zero or negligible pivot: the matrix is singular
    kLuNotFinite = 2,  // an entry is infinite or NaN
    kLuFailed = 3,     // the factorisation failed otherwise (out of memory)
};

// A pivot at or below this fraction of the largest entry of its column in
// the row-scaled matrix has no digit left after the rounding errors of the
// elimination: the matrix is treated as singular.
constexpr double kSingularPivot = 1e-14;
