// LU refactorisation replayed from a compiled elimination sequence.
//
// The factorisation is the left-looking one of Gilbert and Peierls as KLU
// uses it, with the pattern of every column worked out in advance: column j
// of the permuted matrix is gathered into its final place among the
// factors, every earlier column k with U(k,j) != 0 subtracts L(:,k) U(k,j),
// and the part below the diagonal is divided by the pivot.  The loops are
// flat: a matrix of a circuit has one or two entries per column of L and
// U, so any per-column bookkeeping would cost more than the arithmetic.
#include "circuit/replay_lu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "run/messages.h"

namespace {

// A complex value as a vector of two doubles (real, imaginary), so that a
// value moves with one load or store and the arithmetic works on both
// parts at once.  The products are formed as a*c - b*d and a*d + b*c,
// without the checks for infinities the library operators add (the values
// are tested finite).
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairIndex __attribute__((vector_size(16)));

inline Pair load(const cplx *p)
{
    Pair r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline void store(cplx *p, Pair a)
{
    std::memcpy(static_cast<void *>(p), &a, sizeof a);
}

inline Pair mul(Pair a, Pair b)
{
    const Pair re = __builtin_shuffle(a, PairIndex{0, 0});
    const Pair im = __builtin_shuffle(a, PairIndex{1, 1});
    const Pair swapped = __builtin_shuffle(b, PairIndex{1, 0});
    return re * b + im * swapped * Pair{-1.0, 1.0};
}

// 1 / (re + j im) for a finite non-zero value.  Within the range where
// re^2 + im^2 cannot overflow or underflow one division does; outside it
// Smith's method keeps the intermediate values in range.
inline Pair reciprocal(double re, double im)
{
    double a = std::fabs(re) + std::fabs(im);
    if (a > 1e-150 && a < 1e150) {
        double t = 1.0 / (re * re + im * im);
        return Pair{re * t, -im * t};
    }
    if (std::fabs(re) >= std::fabs(im)) {
        double r = im / re, d = re + im * r;
        return Pair{1.0 / d, -r / d};
    }
    double r = re / im, d = re * r + im;
    return Pair{r / d, -1.0 / d};
}

}  // namespace

void ReplayLu::compile(int n, const int *Ap, const int *Ai, const cplx *const *src,
                       const int *prow, const int *pcol, const double *rs)
{
    KES_CHECK(n > 0);
    factored_ = false;
    n_ = n;
    prow_.assign(prow, prow + n);
    pcol_.assign(pcol, pcol + n);
    std::vector<int> pinv(n, -1);
    for (int k = 0; k < n; k++) {
        KES_CHECK(prow[k] >= 0 && prow[k] < n && pinv[prow[k]] < 0);
        pinv[prow[k]] = k;
    }

    // Pattern of the factors, column by column: the rows reached from the
    // column's entries through the columns of L before it.  The rows of a
    // column are found by a scan of a marker array, which yields them
    // sorted; the matrices of circuits are small enough for the quadratic
    // cost, paid once per pivot order.
    std::vector<std::vector<int>> lrows(n);  // rows below the diagonal
    std::vector<std::vector<int>> urows(n);  // rows above the diagonal
    std::vector<int> mark(n, -1);
    int nl = 0, nu = 0;
    for (int j = 0; j < n; j++) {
        int col = pcol[j];
        int lowest = j;
        for (int p = Ap[col]; p < Ap[col + 1]; p++) {
            int i = pinv[Ai[p]];
            mark[i] = j;
            lowest = std::min(lowest, i);
        }
        for (int k = lowest; k < j; k++)
            if (mark[k] == j)
                for (int i : lrows[k])
                    mark[i] = j;
        for (int i = lowest; i < n; i++)
            if (mark[i] == j) {
                if (i < j)
                    urows[j].push_back(i);
                else if (i > j)
                    lrows[j].push_back(i);
            }
        nl += static_cast<int>(lrows[j].size());
        nu += static_cast<int>(urows[j].size());
    }

    // Positions of the values: L, then U, then the pivots.
    ubase_ = nl;
    dbase_ = nl + nu;
    v_.assign(dbase_ + n, cplx());
    inv_.assign(n, cplx());
    std::vector<int> lbeg(n + 1, 0), lrow, lcol, urow;
    ubeg_.assign(n + 1, 0);
    for (int j = 0; j < n; j++) {
        lbeg[j] = static_cast<int>(lrow.size());
        for (int i : lrows[j]) {
            lrow.push_back(i);
            lcol.push_back(j);
        }
        ubeg_[j] = static_cast<int>(urow.size());
        urow.insert(urow.end(), urows[j].begin(), urows[j].end());
    }
    lbeg[n] = nl;
    ubeg_[n] = nu;
    auto mapped = [](const std::vector<int> &index, const int *order) {
        std::vector<int> out(index.size());
        for (size_t e = 0; e < index.size(); e++)
            out[e] = order[index[e]];
        return out;
    };
    lrow_p_ = mapped(lrow, prow);
    lcol_p_ = mapped(lcol, prow);
    urow_p_ = mapped(urow, prow);
    lrow_q_ = mapped(lrow, pcol);
    lcol_q_ = mapped(lcol, pcol);
    urow_q_ = mapped(urow, pcol);

    // Gathering, elimination steps and the bounds of the checks, column by
    // column.  posof maps a row to its value position in the column being
    // compiled.
    std::vector<int> posof(n, -1);
    std::vector<char> reached(v_.size(), 0);
    cplx *const v = v_.data();
    copy_.clear();
    ops_.clear();
    cols_.assign(n, Column());
    linv_.assign(nl, 0);
    for (int j = 0; j < n; j++) {
        for (int e = ubeg_[j]; e < ubeg_[j + 1]; e++)
            posof[urow[e]] = ubase_ + e;
        posof[j] = dbase_ + j;
        for (int e = lbeg[j]; e < lbeg[j + 1]; e++)
            posof[lrow[e]] = e;

        int col = pcol[j];
        double colmax = 0;  // largest scaled entry of the column now
        for (int p = Ap[col]; p < Ap[col + 1]; p++) {
            int dst = posof[pinv[Ai[p]]];
            KES_CHECK(dst >= 0 && !reached[dst]);
            copy_.push_back({src[p], v + dst});
            reached[dst] = 1;
            const cplx a = *src[p];
            colmax = std::max(colmax, (std::fabs(a.real()) + std::fabs(a.imag())) / rs[Ai[p]]);
        }
        for (int e = ubeg_[j]; e < ubeg_[j + 1]; e++) {
            int k = urow[e];
            for (int f = lbeg[k]; f < lbeg[k + 1]; f++) {
                int dst = posof[lrow[f]];
                KES_CHECK(dst >= 0);
                ops_.push_back({v + dst, v + f, v + ubase_ + e});
            }
        }
        double pivot_scale = rs[prow[j]];
        double pivmin = kSuspectPivot * colmax * pivot_scale;
        cols_[j].opend = static_cast<int>(ops_.size());
        cols_[j].lend = lbeg[j + 1];
        cols_[j].pivinv = pivmin > 1 / DBL_MAX ? 1 / pivmin : DBL_MAX;
        for (int e = lbeg[j]; e < lbeg[j + 1]; e++)
            linv_[e] = pivot_scale / (kMaxMultiplier * rs[prow[lrow[e]]]);

        for (int e = ubeg_[j]; e < ubeg_[j + 1]; e++)
            posof[urow[e]] = -1;
        posof[j] = -1;
        for (int e = lbeg[j]; e < lbeg[j + 1]; e++)
            posof[lrow[e]] = -1;
    }
    fill_.clear();
    for (int p = 0; p < static_cast<int>(v_.size()); p++)
        if (!reached[p])
            fill_.push_back(p);
    work_.assign(n, cplx());
}

bool ReplayLu::factor()
{
    KES_CHECK(n_ > 0);
    cplx *const v = v_.data();
    for (int p : fill_)
        v[p] = 0.0;
    for (const Copy &c : copy_)
        store(c.dst, load(c.src));

    // The checks accumulate over all columns and are tested once at the
    // end: failures are rare, and a factorisation that fails is simply not
    // used.  x - x is 0 for every finite x and NaN otherwise, so `finite`
    // stays 0 only while every value is finite; the NaN that a zero pivot's
    // reciprocal gives is caught the same way.
    Pair finite = {0, 0};
    double smallest_pivot = DBL_MAX;  // least |pivot| / its suspect level
    double largest_multiplier = 0;    // greatest |multiplier| / its bound
    const double *const linv = linv_.data();
    const Op *op = ops_.data();
    const Column *col = cols_.data();
    const cplx *piv = v + dbase_;
    cplx *inv = inv_.data();
    int e = 0;
    for (int j = 0; j < n_; j++, col++, piv++, inv++) {
        for (const Op *end = ops_.data() + col->opend; op < end; ++op)
            store(op->dst, load(op->dst) - mul(load(op->l), load(op->u)));
        const Pair p = load(piv);
        const Pair r = reciprocal(p[0], p[1]);
        store(inv, r);
        finite += (p - p) + (r - r);
        smallest_pivot = std::min(smallest_pivot, (std::fabs(p[0]) + std::fabs(p[1])) * col->pivinv);
        for (const int end = col->lend; e < end; e++) {
            const Pair m = mul(load(v + e), r);
            store(v + e, m);
            finite += m - m;
            largest_multiplier =
                std::max(largest_multiplier, std::max(std::fabs(m[0]), std::fabs(m[1])) * linv[e]);
        }
    }
    for (int p = ubase_; p < dbase_; p++) {
        const Pair u = load(v + p);
        finite += u - u;
    }
    factored_ = finite[0] == 0 && finite[1] == 0 && smallest_pivot > 1 && largest_multiplier <= 1;
    return factored_;
}

void ReplayLu::solve(cplx *x) const
{
    KES_CHECK(factored_);
    const int n = n_;
    const cplx *const lv = v_.data();
    const cplx *const uv = lv + ubase_;
    const cplx *const inv = inv_.data();
    const int *const prow = prow_.data(), *const pcol = pcol_.data();
    const int *const lrow = lrow_p_.data(), *const lcol = lcol_p_.data();
    const int *const ubeg = ubeg_.data(), *const urow = urow_p_.data();
    cplx *const w = work_.data();
    // L y = P b, with y kept in the rows of b (y[k] in x[prow[k]]): the
    // entries in column order, each column complete before its value is
    // used.
    const int nl = ubase_;
    for (int e = 0; e < nl; e++)
        store(x + lrow[e], load(x + lrow[e]) - mul(load(lv + e), load(x + lcol[e])));
    // U z = y, column by column from the last; z goes to its place in the
    // solution at once, y staying in x for the columns still to come.
    for (int k = n - 1; k >= 0; k--) {
        const Pair z = mul(load(x + prow[k]), load(inv + k));
        store(w + pcol[k], z);
        for (int e = ubeg[k], end = ubeg[k + 1]; e < end; e++)
            store(x + urow[e], load(x + urow[e]) - mul(load(uv + e), z));
    }
    std::copy(w, w + n, x);
}

void ReplayLu::solve_transposed(cplx *x) const
{
    KES_CHECK(factored_);
    const int n = n_;
    const cplx *const lv = v_.data();
    const cplx *const uv = lv + ubase_;
    const cplx *const inv = inv_.data();
    const int *const prow = prow_.data(), *const pcol = pcol_.data();
    const int *const lrow = lrow_q_.data(), *const lcol = lcol_q_.data();
    const int *const ubeg = ubeg_.data(), *const urow = urow_q_.data();
    cplx *const w = work_.data();
    // U^T w = Q^T b, with w kept in the rows of b (w[k] in x[pcol[k]]):
    // row k of U^T is column k of U.
    for (int k = 0; k < n; k++) {
        Pair s = load(x + pcol[k]);
        for (int e = ubeg[k], end = ubeg[k + 1]; e < end; e++)
            s -= mul(load(uv + e), load(x + urow[e]));
        store(x + pcol[k], mul(s, load(inv + k)));
    }
    // L^T v = w: the entries in reverse column order, so that every value
    // is complete before it is used.
    for (int e = ubase_ - 1; e >= 0; e--)
        store(x + lcol[e], load(x + lcol[e]) - mul(load(lv + e), load(x + lrow[e])));
    for (int k = 0; k < n; k++)
        w[prow[k]] = x[pcol[k]];
    std::copy(w, w + n, x);
}
