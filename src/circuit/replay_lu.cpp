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
#include <cstddef>
#include <cstring>

#include "circuit/lu_status.h"
#include "common/messages.h"

namespace {

typedef ComplexPair Pair;
typedef ComplexPairMask Mask;

inline Pair load(const cplx *p)
{
    return load_pair(p);
}

// All ones in both halves where both parts of a are finite and at most
// `bound` in magnitude; a comparison with NaN is false, so NaN fails.
inline Mask within(Pair a, Pair bound)
{
    return abs_parts(a) <= bound;
}

// The complex value at offset `off` (in doubles) of `base`.  The solves
// keep their indices as such offsets, twice the index, which the processor
// adds to the base without a shift.
inline Pair load_at(const double *base, int off)
{
    Pair a;
    std::memcpy(&a, base + off, sizeof a);
    return a;
}

inline void store_at(double *base, int off, Pair a)
{
    std::memcpy(base + off, &a, sizeof a);
}

constexpr Pair kFinite = {DBL_MAX, DBL_MAX};

// A number never given out before: the generations of the compiled
// eliminations and their bounds.
long next_generation()
{
    static long generations = 0;
    return ++generations;
}

// Pivots at or below this (1-norm) always fail, whatever their column: the
// reciprocal of any larger value is finite.
constexpr double kTinyPivot = 1e-290;

// 1 / (re + j im) for a finite non-zero value.  Within the range where
// re^2 + im^2 cannot overflow or underflow one division does; outside it
// Smith's method keeps the intermediate values in range.
inline Pair reciprocal(double re, double im)
{
    double a = std::fabs(re) + std::fabs(im);
    if (a > kFastPivotMin && a < kFastPivotMax) {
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

// Sizes `v` to n values, keeping its storage when that is large enough;
// when it must grow it takes half as much again, so that the next pivot
// order of the same pattern, whose fill may be a little larger, still
// fits.
template <class T>
void size_to(std::vector<T> &v, size_t n)
{
    if (n > v.capacity())
        v.reserve(n + n / 2);
    v.resize(n);
}

// The rows of n columns, each kept with its storage from one compile to
// the next.
void clear_columns(std::vector<std::vector<int>> &rows, int n)
{
    if (rows.size() < static_cast<size_t>(n))
        rows.resize(n);
    for (int j = 0; j < n; j++)
        rows[j].clear();
}

// Pattern of the factors of the block upper triangular matrix whose column
// j is column pcol[j] of A with its rows renumbered by pinv; the diagonal
// block of column j starts at row first[j].  Column by column: the rows of
// the block reached from the column's entries through the columns of L
// before it (Gilbert and Peierls), found by a work list and sorted, so that
// the elimination steps of a column run in the order of the rows of U; the
// entries above the block are kept apart, untouched by the elimination.
// mark and reach are work arrays.
void factor_pattern(int n, const int *Ap, const int *Ai, const int *pinv, const int *pcol,
                    const int *first, std::vector<std::vector<int>> &lrows,
                    std::vector<std::vector<int>> &urows, std::vector<std::vector<int>> &frows,
                    std::vector<int> &mark, std::vector<int> &reach)
{
    clear_columns(lrows, n);
    clear_columns(urows, n);
    clear_columns(frows, n);
    size_to(mark, n);
    std::fill(mark.begin(), mark.end(), -1);
    for (int j = 0; j < n; j++) {
        reach.clear();
        for (int p = Ap[pcol[j]]; p < Ap[pcol[j] + 1]; p++) {
            int i = pinv[Ai[p]];
            if (i < first[j]) {
                frows[j].push_back(i);
            } else if (mark[i] != j) {
                mark[i] = j;
                reach.push_back(i);
            }
        }
        for (size_t w = 0; w < reach.size(); w++) {
            int k = reach[w];
            if (k < j)
                for (int i : lrows[k])
                    if (mark[i] != j) {
                        mark[i] = j;
                        reach.push_back(i);
                    }
        }
        std::sort(reach.begin(), reach.end());
        std::sort(frows[j].begin(), frows[j].end());
        for (int i : reach) {
            if (i < j)
                urows[j].push_back(i);
            else if (i > j)
                lrows[j].push_back(i);
        }
    }
}

// An order of the same pivots in which the steps that do not depend on
// each other follow each other: column j of the factors needs every column
// k of its block with U(k,j) or L(j,k) non-zero first; a column's level is
// one more than the highest level it needs, and the columns of a block are
// taken level by level, in their old order within a level.
// Any such order gives the same factors (the same pivots, the same
// entries), but a processor can overlap independent columns, where along a
// chain of dependent ones it waits for every division and product.
// Returns the number of levels; order and level are sized to n.
int level_order(int n, const int *first, const std::vector<std::vector<int>> &lrows,
                const std::vector<std::vector<int>> &urows, std::vector<int> &order,
                std::vector<int> &level)
{
    size_to(level, n);
    std::fill(level.begin(), level.end(), 0);
    for (int j = 0; j < n; j++) {
        for (int k : urows[j])
            level[j] = std::max(level[j], level[k] + 1);
        for (int i : lrows[j])
            level[i] = std::max(level[i], level[j] + 1);
    }
    size_to(order, n);
    for (int j = 0; j < n; j++)
        order[j] = j;
    // Blocks stay whole (the solves go block by block); inside a block the
    // columns go by level.  Ties keep the old order (a stable sort, which
    // would want a buffer of its own).
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (first[a] != first[b])
            return first[a] < first[b];
        return level[a] != level[b] ? level[a] < level[b] : a < b;
    });
    return n > 0 ? 1 + *std::max_element(level.begin(), level.end()) : 0;
}

// out[e] = order[index[e]] for every e.
void map_through(const std::vector<int> &index, const int *order, std::vector<int> &out)
{
    size_to(out, index.size());
    for (size_t e = 0; e < index.size(); e++)
        out[e] = order[index[e]];
}

}  // namespace

void ReplayLu::compile(int n, const int *Ap, const int *Ai, const cplx *const *src,
                       const int *prow, const int *pcol, const double *rs, int nblocks,
                       const int *bounds)
{
    const int *given_prow = prow, *given_pcol = pcol;
    KES_CHECK(n > 0);
    factored_ = false;
    n_ = n;
    // Every array below keeps its storage from the last compile: the orders
    // a fit chooses at its frequencies, again at every evaluation, are
    // compiled without allocating once their sizes have been met.
    Scratch &w = scratch_;
    std::vector<int> &pinv = w.pinv;
    size_to(pinv, n);
    std::fill(pinv.begin(), pinv.end(), -1);
    for (int k = 0; k < n; k++) {
        KES_CHECK(prow[k] >= 0 && prow[k] < n && pinv[prow[k]] < 0);
        pinv[prow[k]] = k;
    }
    KES_CHECK(nblocks >= 1 && bounds[0] == 0 && bounds[nblocks] == n);
    size_to(bbeg_, nblocks + 1);
    std::copy(bounds, bounds + nblocks + 1, bbeg_.begin());
    std::vector<int> &first = w.first;
    size_to(first, n);
    for (int b = 0; b < nblocks; b++) {
        KES_CHECK(bounds[b] < bounds[b + 1]);
        for (int k = bounds[b]; k < bounds[b + 1]; k++)
            first[k] = bounds[b];
    }
    std::vector<std::vector<int>> &lrows = w.lrows, &urows = w.urows, &frows = w.frows;
    factor_pattern(n, Ap, Ai, pinv.data(), pcol, first.data(), lrows, urows, frows, w.mark,
                   w.reach);
    const std::vector<int> &order = w.order;
    levels_ = level_order(n, first.data(), lrows, urows, w.order, w.level);
    size_to(prow_, n);
    size_to(pcol_, n);
    for (int k = 0; k < n; k++) {
        prow_[k] = prow[order[k]];
        pcol_[k] = pcol[order[k]];
        pinv[prow_[k]] = k;
    }
    prow = prow_.data();
    pcol = pcol_.data();
    factor_pattern(n, Ap, Ai, pinv.data(), pcol, first.data(), lrows, urows, frows, w.mark,
                   w.reach);
    int nl = 0, nu = 0;
    std::vector<int> &uinside = w.uinside;  // U entries of a column inside its block
    size_to(uinside, n);
    for (int j = 0; j < n; j++) {
        nl += static_cast<int>(lrows[j].size());
        uinside[j] = static_cast<int>(urows[j].size());
        // The entries above the block join U after those inside it: the
        // solves treat them alike, the elimination only uses the others.
        urows[j].insert(urows[j].end(), frows[j].begin(), frows[j].end());
        nu += static_cast<int>(urows[j].size());
    }

    // Positions of the values: L, then U, then the pivots.
    ubase_ = nl;
    dbase_ = nl + nu;
    size_to(v_, dbase_ + n);
    std::fill(v_.begin(), v_.end(), Pair{0, 0});
    size_to(lx_, nl);
    std::fill(lx_.begin(), lx_.end(), ExpandedComplex{{0, 0}, {0, 0}});
    size_to(inv_, n);
    std::fill(inv_.begin(), inv_.end(), ExpandedComplex{{0, 0}, {0, 0}});
    std::vector<int> &lbeg = w.lbeg, &lrow = w.lrow, &lcol = w.lcol, &urow = w.urow;
    size_to(lbeg, n + 1);
    size_to(ubeg_, n + 1);
    lrow.clear();
    lcol.clear();
    urow.clear();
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
    size_to(lblock_, nblocks + 1);
    for (int b = 0; b <= nblocks; b++)
        lblock_[b] = lbeg[bounds[b]];
    map_through(lrow, prow, lrow_p_);
    map_through(lcol, prow, lcol_p_);
    map_through(urow, prow, urow_p_);
    map_through(lrow, pcol, lrow_q_);
    map_through(lcol, pcol, lcol_q_);
    map_through(urow, pcol, urow_q_);
    // The solves address their vectors by offsets in doubles.
    for (std::vector<int> *list : {&lrow_p_, &lcol_p_, &urow_p_, &lrow_q_, &lcol_q_, &urow_q_})
        for (int &i : *list)
            i *= 2;
    size_to(prow_off_, n);
    size_to(pcol_off_, n);
    for (int k = 0; k < n; k++) {
        prow_off_[k] = 2 * prow[k];
        pcol_off_[k] = 2 * pcol[k];
    }

    // Gathering, elimination steps and the bounds of the checks, column by
    // column.  posof maps a row to its value position in the column being
    // compiled.
    std::vector<int> &posof = w.posof;
    size_to(posof, n);
    std::fill(posof.begin(), posof.end(), -1);
    std::vector<char> &reached = w.reached;
    size_to(reached, v_.size());
    std::fill(reached.begin(), reached.end(), 0);
    Pair *const v = v_.data();
    copy_.clear();
    copy_row_.clear();
    size_to(copy_beg_, n + 1);
    ops_.clear();
    size_to(cols_, n);
    size_to(lmax_, nl);
    for (int j = 0; j < n; j++) {
        for (int e = ubeg_[j]; e < ubeg_[j + 1]; e++)
            posof[urow[e]] = ubase_ + e;
        posof[j] = dbase_ + j;
        for (int e = lbeg[j]; e < lbeg[j + 1]; e++)
            posof[lrow[e]] = e;

        int col = pcol[j];
        copy_beg_[j] = static_cast<int>(copy_.size());
        for (int p = Ap[col]; p < Ap[col + 1]; p++) {
            int dst = posof[pinv[Ai[p]]];
            KES_CHECK(dst >= 0 && !reached[dst]);
            copy_.push_back({src[p], v + dst});
            copy_row_.push_back(Ai[p]);
            reached[dst] = 1;
        }
        for (int e = ubeg_[j]; e < ubeg_[j] + uinside[j]; e++) {
            int k = urow[e];
            for (int f = lbeg[k]; f < lbeg[k + 1]; f++) {
                int dst = posof[lrow[f]];
                KES_CHECK(dst >= 0);
                ops_.push_back({v + dst, lx_.data() + f, v + ubase_ + e});
            }
        }
        cols_[j] = Column();
        cols_[j].lend = lbeg[j + 1];

        for (int e = ubeg_[j]; e < ubeg_[j + 1]; e++)
            posof[urow[e]] = -1;
        posof[j] = -1;
        for (int e = lbeg[j]; e < lbeg[j + 1]; e++)
            posof[lrow[e]] = -1;
    }
    // Where the steps of every column end, now that ops_ has its final
    // place: a step for every L entry of every column k with U(k,j) inside
    // the block.
    const Op *opend = ops_.data();
    for (int j = 0; j < n; j++) {
        for (int e = ubeg_[j]; e < ubeg_[j] + uinside[j]; e++)
            opend += lbeg[urow[e] + 1] - lbeg[urow[e]];
        cols_[j].opend = opend;
    }
    KES_CHECK(opend == ops_.data() + ops_.size());
    copy_beg_[n] = static_cast<int>(copy_.size());
    fill_.clear();
    for (int p = 0; p < static_cast<int>(v_.size()); p++)
        if (!reached[p])
            fill_.push_back(p);
    size_to(work_, n);
    std::fill(work_.begin(), work_.end(), Pair{0, 0});
    size_to(given_prow_, n);
    std::copy(given_prow, given_prow + n, given_prow_.begin());
    size_to(given_pcol_, n);
    std::copy(given_pcol, given_pcol + n, given_pcol_.begin());
    compile_generation_ = next_generation();
    refresh_bounds(rs);
}

bool ReplayLu::compiled_for(const int *prow, const int *pcol, int nblocks, const int *bounds) const
{
    return n_ > 0 && nblocks + 1 == static_cast<int>(bbeg_.size()) &&
           std::equal(bbeg_.begin(), bbeg_.end(), bounds) &&
           std::equal(given_prow_.begin(), given_prow_.end(), prow) &&
           std::equal(given_pcol_.begin(), given_pcol_.end(), pcol);
}

void ReplayLu::refresh_bounds(const double *rs)
{
    KES_CHECK(n_ > 0);
    generation_ = next_generation();
    for (int j = 0; j < n_; j++) {
        double colmax = 0;  // largest scaled entry of the column now
        for (int q = copy_beg_[j]; q < copy_beg_[j + 1]; q++) {
            const cplx a = *copy_[q].src;
            colmax = std::max(colmax, (std::fabs(a.real()) + std::fabs(a.imag())) / rs[copy_row_[q]]);
        }
        cols_[j].pivmin = std::max(kSuspectPivot * colmax * rs[prow_[j]], kTinyPivot);
        cols_[j].fastmin = std::max(cols_[j].pivmin, kFastPivotMin);
    }
    for (int e = 0; e < ubase_; e++) {
        // L entry e lies in row lrow_p_[e] / 2 and in the column whose
        // pivot row is lcol_p_[e] / 2, both rows of A.
        double bound = kMaxMultiplier * rs[lrow_p_[e] / 2] / rs[lcol_p_[e] / 2];
        lmax_[e] = Pair{bound, bound};
    }
}

bool ReplayLu::factor()
{
    KES_CHECK(n_ > 0);
    Pair *const v = v_.data();
    // Two at a time: the loops are longer than their bodies.
    const int *f = fill_.data(), *const fend = f + fill_.size();
    for (; fend - f >= 2; f += 2) {
        v[f[0]] = Pair{0, 0};
        v[f[1]] = Pair{0, 0};
    }
    if (f < fend)
        v[*f] = Pair{0, 0};
    const Copy *c = copy_.data(), *const cend = c + copy_.size();
    for (; cend - c >= 2; c += 2) {
        *c[0].dst = load(c[0].src);
        *c[1].dst = load(c[1].src);
    }
    if (c < cend)
        *c->dst = load(c->src);

    // The checks accumulate over all columns and are tested once at the
    // end: failures are rare, and a factorisation that fails is simply not
    // used.  An infinite or NaN value of A ends up in L, U or a pivot, and
    // every one of them is tested.
    Mask ok = {-1, -1};
    bool pivots_ok = true;
    const Pair *const lmax = lmax_.data();
    const Op *op = ops_.data();
    const Column *col = cols_.data();
    const Pair *piv = v + dbase_;
    ExpandedComplex *inv = inv_.data();
    ExpandedComplex *const lx = lx_.data();
    std::ptrdiff_t e = 0;  // as wide as a pointer: no widening per column
    for (int j = 0; j < n_; j++, col++, piv++, inv++) {
        for (const Op *const end = col->opend; op < end; ++op)
            *op->dst -= mul(*op->l, *op->u);
        const Pair p = *piv;
        const Pair pa = abs_parts(p);
        const double a = pa[0] + pa[1];
        Pair q;
        if (a > col->fastmin && a < kFastPivotMax) {
            // A pivot that passes, in the range where re^2 + im^2 neither
            // overflows nor underflows: one division.
            const Pair sq = p * p;
            const double t = 1.0 / (sq[0] + sq[1]);
            q = p * Pair{t, -t};
        } else {
            // A NaN pivot fails both comparisons; pivmin keeps the
            // reciprocal of a pivot that passes finite.
            pivots_ok &= (a > col->pivmin) & (a <= DBL_MAX);
            q = reciprocal(p[0], p[1]);
        }
        const ExpandedComplex r = expand(q);
        // Part by part: a copy of the whole struct goes through the stack.
        inv->re = r.re;
        inv->im = r.im;
        for (const std::ptrdiff_t end = col->lend; e < end; e++) {
            const Pair m = mul(r, v[e]);
            lx[e] = expand(m);
            ok &= within(m, lmax[e]);
        }
    }
    // The entries of U are finite when their sum is: an infinite or NaN
    // entry makes it infinite or NaN.  (Entries so large that the sum
    // overflows fail too, and a new order is chosen for them.)
    // Four sums, so that the additions do not wait for each other.
    Pair s0 = {0, 0}, s1 = {0, 0}, s2 = {0, 0}, s3 = {0, 0};
    int p = ubase_;
    for (; p + 4 <= dbase_; p += 4) {
        s0 += v[p];
        s1 += v[p + 1];
        s2 += v[p + 2];
        s3 += v[p + 3];
    }
    for (; p < dbase_; p++)
        s0 += v[p];
    ok &= within((s0 + s1) + (s2 + s3), kFinite);
    factored_ = pivots_ok && ok[0] && ok[1];
    return factored_;
}

void ReplayLu::solve(cplx *x)
{
    KES_CHECK(factored_);
    const int n = n_;
    const ExpandedComplex *const lx = lx_.data();
    const Pair *const uv = v_.data() + ubase_;
    const ExpandedComplex *const inv = inv_.data();
    const int *const prow = prow_off_.data(), *const pcol = pcol_off_.data();
    const int *const lrow = lrow_p_.data(), *const lcol = lcol_p_.data();
    const int *const ubeg = ubeg_.data(), *const urow = urow_p_.data();
    double *const xd = reinterpret_cast<double *>(x);
    double *const w = reinterpret_cast<double *>(work_.data());
    // The loops count with pointer-wide indices, which need no widening
    // where a loop starts.
    // Block by block from the last, the values kept in the rows of b
    // (y[k] in x[prow[k]]).  L y = P b inside the block: the entries in
    // column order, each column complete before its value is used.  Then
    // U z = y, column by column from the last; z goes to its place in the
    // solution at once, and every entry above the pivot, inside the block
    // or above it, takes its share from the rows still to come.
    for (int b = static_cast<int>(bbeg_.size()) - 2; b >= 0; b--) {
        for (std::ptrdiff_t e = lblock_[b], end = lblock_[b + 1]; e < end; e++)
            store_at(xd, lrow[e], load_at(xd, lrow[e]) - mul(lx[e], load_at(xd, lcol[e])));
        for (std::ptrdiff_t k = bbeg_[b + 1] - 1; k >= bbeg_[b]; k--) {
            const Pair z = mul(inv[k], load_at(xd, prow[k]));
            store_at(w, pcol[k], z);
            const ExpandedComplex zx = expand(z);
            for (std::ptrdiff_t e = ubeg[k], end = ubeg[k + 1]; e < end; e++)
                store_at(xd, urow[e], load_at(xd, urow[e]) - mul(zx, uv[e]));
        }
    }
    std::memcpy(static_cast<void *>(x), w, n * sizeof *x);
}

void ReplayLu::solve_transposed(cplx *x)
{
    KES_CHECK(factored_);
    const int n = n_;
    const ExpandedComplex *const lx = lx_.data();
    const Pair *const uv = v_.data() + ubase_;
    const ExpandedComplex *const inv = inv_.data();
    const int *const prow = prow_off_.data(), *const pcol = pcol_off_.data();
    const int *const lrow = lrow_q_.data(), *const lcol = lcol_q_.data();
    const int *const ubeg = ubeg_.data(), *const urow = urow_q_.data();
    double *const xd = reinterpret_cast<double *>(x);
    double *const w = reinterpret_cast<double *>(work_.data());
    // Block by block from the first, the values kept in the rows of b
    // (w[k] in x[pcol[k]]).  U^T w = Q^T b: row k of U^T is column k of
    // U, its entries above the block reading the finished values of the
    // blocks before.  Then L^T v = w inside the block: the entries in
    // reverse column order, so that every value is complete before it is
    // used.
    for (int b = 0; b + 1 < static_cast<int>(bbeg_.size()); b++) {
        for (std::ptrdiff_t k = bbeg_[b]; k < bbeg_[b + 1]; k++) {
            Pair s = load_at(xd, pcol[k]);
            for (std::ptrdiff_t e = ubeg[k], end = ubeg[k + 1]; e < end; e++)
                s -= mul(uv[e], load_at(xd, urow[e]));
            store_at(xd, pcol[k], mul(inv[k], s));
        }
        for (std::ptrdiff_t e = lblock_[b + 1] - 1; e >= lblock_[b]; e--)
            store_at(xd, lcol[e], load_at(xd, lcol[e]) - mul(lx[e], load_at(xd, lrow[e])));
    }
    for (int k = 0; k < n; k++)
        store_at(w, prow[k], load_at(xd, pcol[k]));
    std::memcpy(static_cast<void *>(x), w, n * sizeof *x);
}

double ReplayLu::cost_estimate() const
{
    double work = 25.0 * static_cast<double>(ops_.size()) + 30.0 * ubase_ + 15.0 * (dbase_ - ubase_) +
                  100.0 * n_ + 6.0 * static_cast<double>(copy_.size());
    return std::max(work / 4, 100.0 * levels_);
}
