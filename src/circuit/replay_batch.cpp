// Several frequencies factored and solved at once.
#include "circuit/replay_batch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "circuit/refinement.h"
#include "circuit/replay_batch_dispatch.h"
#include "common/messages.h"

namespace lanes_generic {
// Factors and solves up to kLanes systems with one shared elimination pattern at once, one system
// per vector lane, and hands back a leading run of lanes whose error is small enough. bind()
// translates the single solver's elimination and the refinement's residual schedule into arrays of
// lanes, load_lane() gathers the current matrix values for one lane, and factor_solve() runs the
// kernels over all lanes. The calls must come in that order, since the later ones work on arrays
// and pointers that bind() sets up. The kernels exist in several vector widths, chosen at run time
// through one shared table.
constexpr double kLanesFastPivotMax = kFastPivotMax;
#include "circuit/replay_batch_kernels.inc"
}  // namespace lanes_generic

namespace {

struct Kernels {
    unsigned (*factor)(const ReplayBatch::View &);
    void (*solve)(const ReplayBatch::View &);
    unsigned (*quick)(const ReplayBatch::View &, const cplx *, double);
    void (*residual)(const ReplayBatch::View &, const cplx *, double *, double *, double *,
                     double *);
    void (*unload)(const ReplayBatch::View &, int);
    void (*guarded)(const ReplayBatch::View &, const double *, double *);
    void (*madds)(ReplayBatch::Lanes *, const ReplayBatch::Lanes *, const ReplayBatch::Lanes *,
                  int, int);
    bool (*same)(const double *, const double *, const double *, std::ptrdiff_t);
};

#define KES_KERNELS(ns) \
    Kernels{ns::factor, ns::solve, ns::quick, ns::residual, ns::unload, ns::guarded, ns::madds, ns::same}

Kernels kernels_for(int bits)
{
    switch (bits) {
    case 512:
        return KES_KERNELS(lanes_avx512);
    case 256:
        return KES_KERNELS(lanes_avx2);
    default:
        return KES_KERNELS(lanes_generic);
    }
}

ReplayBatch::SplitCounts split_counts_now;

// Returned by reference so that limit_vector_width() can replace the whole set; factor_solve()
// takes a copy, so one call stays with one set throughout.
Kernels &kernels()
{
    static Kernels k = kernels_for(ReplayBatch::vector_width());
    return k;
}

#undef KES_KERNELS

}  // namespace

ReplayBatch::SplitCounts ReplayBatch::split_counts()
{
    return split_counts_now;
}

void ReplayBatch::multiply_adds(Lanes *c, const Lanes *a, const Lanes *b, int length, int rounds)
{
    kernels().madds(c, a, b, length, rounds);
}

int ReplayBatch::vector_width()
{
#if defined(__x86_64__) || defined(__i386__)
    static const int width = __builtin_cpu_supports("avx512f") ? 512
                             : __builtin_cpu_supports("avx2")  ? 256
                                                               : 128;
    return width;
#else
    return 128;
#endif
}

// Rounds down to a supported width and caps it at what the processor offers: 300 gives 256 with
// AVX2, and 128 without. The cap is the processor's width, not the current setting, so a later
// call can widen again.
int ReplayBatch::limit_vector_width(int bits)
{
    const int width = std::min(bits >= 512 ? 512 : bits >= 256 ? 256 : 128, vector_width());
    kernels() = kernels_for(width);
    return width;
}

void ReplayBatch::bind(const ReplayLu &lu, const Refinement &refinement, bool transposed)
{
    KES_CHECK(lu.n_ > 0);
    if (lu_ == &lu && generation_ == lu.generation_ && ref_ == &refinement &&
        transposed_ == transposed && n_ == lu.n_)
        return;
    lmax_.resize(lu.lmax_.size());
    for (size_t e = 0; e < lmax_.size(); e++)
        lmax_[e] = lu.lmax_[e][0];
    if (lu_ == &lu && compile_generation_ == lu.compile_generation_ && ref_ == &refinement &&
        transposed_ == transposed && n_ == lu.n_) {
        // The same elimination with the bounds of a new choice of its
        // order: only the bounds change.
        for (int j = 0; j < n_; j++)
            full_.cols[j].fastmin = lu.cols_[j].fastmin;
        generation_ = lu.generation_;
        split_ready_ = false;  // its tests used the old bounds
        split_tries_ = kSplitTries;
        return;
    }
    compile_generation_ = lu.compile_generation_;
    lu_ = &lu;
    ref_ = &refinement;
    generation_ = lu.generation_;
    transposed_ = transposed;
    const int n = n_ = lu.n_;
    const Lanes zero{};
    v_.assign(lu.v_.size(), zero);
    lx_.assign(lu.lx_.size(), zero);
    inv_.assign(static_cast<size_t>(n), zero);
    x_.assign(static_cast<size_t>(n), zero);
    w_.assign(static_cast<size_t>(n), zero);
    r_.assign(static_cast<size_t>(n), zero);
    wr_.assign(static_cast<size_t>(n) * kLanes, 0.0);

    const ComplexPair *const v0 = lu.v_.data();
    const ExpandedComplex *const lx0 = lu.lx_.data();
    bbeg_ = lu.bbeg_;
    lblock_ = lu.lblock_;
    ubeg_ = lu.ubeg_;
    auto halves = [](const std::vector<int> &from, std::vector<int> &to) {
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); i++)
            to[i] = from[i] / 2;
    };
    halves(lu.prow_off_, prow_);
    halves(lu.pcol_off_, pcol_);
    halves(transposed ? lu.lrow_q_ : lu.lrow_p_, lrow_);
    halves(transposed ? lu.lcol_q_ : lu.lcol_p_, lcol_);
    halves(transposed ? lu.urow_q_ : lu.urow_p_, urow_);
    const Refinement::Lists &l = transposed ? refinement.by_col_ : refinement.by_row_;
    KES_CHECK(refinement.n_ == n);
    srow_ = l.row;
    sbeg_ = l.beg_s;
    halves(l.offset, scol_);
    const std::vector<const cplx *> &a_src = l.value_s;
    const size_t na = a_src.size();
    a_.assign(na, zero);
    // The loaded values of every lane, and a register's worth beyond the
    // last lane (values_hold() reads whole registers).
    stage_.assign(na * kLanes + kLanes / 2, cplx());

    // Every value the elimination copies is one of the residual's, each
    // read through the same pointer.
    std::vector<std::pair<const cplx *, int>> &where = where_;
    where.resize(na);
    for (size_t p = 0; p < na; p++)
        where[p] = {a_src[p], static_cast<int>(p)};
    std::sort(where.begin(), where.end());
    runs_.clear();
    perm_.assign(na, 0);
    for (size_t q = 0; q < na; q++) {
        KES_CHECK(q == 0 || where[q].first != where[q - 1].first);
        if (q > 0 && where[q].first == where[q - 1].first + 1)
            runs_.back().count++;
        else
            runs_.push_back({where[q].first, static_cast<int>(q), 1});
        perm_[where[q].second] = static_cast<int>(q);
    }
    std::vector<int> &from = from_;  // the value of A at each position
    from.assign(v_.size(), -1);
    for (const ReplayLu::Copy &c : lu.copy_) {
        const std::pair<const cplx *, int> key{c.src, -1};
        auto it = std::lower_bound(where.begin(), where.end(), key);
        KES_CHECK(it != where.end() && it->first == c.src);
        from[c.dst - v0] = perm_[it->second];
    }

    // The elimination's steps.  A step that is the first on its value
    // reads that value from a_ (or 0), provided that nothing reads the
    // value before it: the left-looking order finishes every U entry
    // before a step uses it, which is checked here.  Values without a
    // step are copied from a_.
    const size_t nops = lu.ops_.size();
    std::vector<long> &first = first_;
    first.assign(v_.size(), -1);
    for (size_t i = 0; i < nops; i++) {
        const long d = lu.ops_[i].dst - v0;
        if (first[d] < 0)
            first[d] = static_cast<long>(i);
    }
    bool reads_first = true;
    for (size_t i = 0; i < nops && reads_first; i++) {
        const long u = lu.ops_[i].u - v0;
        reads_first = first[u] < 0 || first[u] < static_cast<long>(i);
    }
    std::vector<Op> &ops = full_.ops;
    ops.resize(nops);
    op_dst_.resize(nops);
    op_l_.resize(nops);
    op_u_.resize(nops);
    for (size_t i = 0; i < nops; i++) {
        const ReplayLu::Op &o = lu.ops_[i];
        const long d = o.dst - v0;
        const Lanes *src = v_.data() + d;
        if (reads_first && first[d] == static_cast<long>(i))
            src = from[d] >= 0 ? a_.data() + from[d] : &zero_;
        ops[i] = {v_.data() + d, src, lx_.data() + (o.l - lx0), v_.data() + (o.u - v0)};
        op_dst_[i] = static_cast<int>(d);
        op_l_[i] = static_cast<int>(o.l - lx0);
        op_u_[i] = static_cast<int>(o.u - v0);
    }
    full_.cols.resize(n);  // after the steps, into which they point
    col_opend_.resize(n);
    col_lend_.resize(n);
    for (int j = 0; j < n; j++) {
        const ReplayLu::Column &c = lu.cols_[j];
        col_opend_[j] = static_cast<int>(c.opend - lu.ops_.data());
        col_lend_[j] = static_cast<int>(c.lend);
        full_.cols[j] = {ops.data() + col_opend_[j], col_lend_[j], c.fastmin, true};
    }
    full_.mult.resize(lx_.size());
    for (size_t e = 0; e < lx_.size(); e++)
        full_.mult[e] = static_cast<int>(e);
    std::vector<int> &copy_dst_ = full_.copy_dst, &copy_from_ = full_.copy_from;
    copy_dst_.clear();
    copy_from_.clear();
    for (size_t d = 0; d < v_.size(); d++) {
        const bool stepped_on = reads_first && first[d] >= 0;
        if (stepped_on)
            continue;
        if (from[d] >= 0) {
            copy_dst_.push_back(static_cast<int>(d));
            copy_from_.push_back(from[d]);
        } else if (first[d] >= 0) {
            // A fill-in, zeroed for every factorisation when its steps
            // cannot read 0 themselves.
            copy_dst_.push_back(static_cast<int>(d));
            copy_from_.push_back(-1);
        }
    }

    // The split's arrays at their largest, so that splitting allocates
    // nothing (a fit splits at every evaluation).
    for (Schedule *sched : {&fixed_, &varying_}) {
        sched->ops.reserve(nops);
        sched->cols.resize(n);
        sched->mult.reserve(lx_.size());
        sched->copy_dst.reserve(v_.size() + copy_dst_.size());
        sched->copy_from.reserve(v_.size() + copy_dst_.size());
    }
    prefix_.assign(v_.size(), zero);
    prefix_of_.assign(v_.size(), -1);
    // Whole registers of the widest kernels, zero beyond the values.
    const size_t padded = (na + kLanes / 2 - 1) / (kLanes / 2) * (kLanes / 2);
    fixed_values_.assign(padded, cplx());
    fixed_mask_.assign(2 * padded, 0.0);
    fixed_value_.assign(na, 0);
    fixed_slot_.assign(v_.size(), 0);
    stepped_.assign(v_.size(), 0);
    fixed_l_.assign(lx_.size(), 0);
    fixed_op_.assign(nops, 0);
    split_ready_ = false;
    split_tries_ = kSplitTries;
}

// Reads the matrix through the bound pointers as it is now, so call it while the values of lane
// k's system are in place. With 5000 values, lane 2 fills the stage from 10000 on.
void ReplayBatch::load_lane(int k)
{
    KES_CHECK(lu_ && k >= 0 && k < kLanes);
    cplx *const stage = stage_.data() + k * perm_.size();
    for (const Run &r : runs_)
        std::memcpy(static_cast<void *>(stage + r.at), r.from, r.count * sizeof *stage);
}

// Splits the elimination at the values that all lanes of the block just
// loaded share (kLanes lanes): a step is fixed when its value so far, its
// multiplier and its U entry are; a multiplier when its pivot and its L
// entry are; a pivot when its value is.  A value's fixed steps come first
// among its steps: once one step on it varies, all later ones do.  Returns
// false, leaving the split unused, when nothing is fixed.
bool ReplayBatch::split_fixed()
{
    const size_t na = perm_.size(), nv = v_.size(), nops = op_dst_.size();
    const cplx *const stage = stage_.data();
    for (size_t p = 0; p < na; p++) {
        bool same = true;
        for (int k = 1; k < kLanes && same; k++)
            same = std::memcmp(&stage[k * na + p], &stage[p], sizeof(cplx)) == 0;
        fixed_value_[p] = same;
    }
    const std::vector<int> &from = from_;
    for (size_t d = 0; d < nv; d++) {
        fixed_slot_[d] = from[d] >= 0 ? fixed_value_[static_cast<size_t>(from[d])] : 1;
        stepped_[d] = 0;  // whether a fixed step came on d
        prefix_of_[d] = -1;
    }
    std::fill(fixed_l_.begin(), fixed_l_.end(), 0);
    long nfixed = 0;
    const int n = n_, dbase = lu_->dbase_;
    int i = 0, e = 0;
    for (int j = 0; j < n; j++) {
        for (; i < col_opend_[j]; i++) {
            const int d = op_dst_[i];
            const bool fixed = fixed_slot_[d] && fixed_l_[op_l_[i]] && fixed_slot_[op_u_[i]];
            fixed_op_[i] = fixed;
            if (fixed) {
                stepped_[d] = 1;
                nfixed++;
            } else {
                fixed_slot_[d] = 0;
            }
        }
        const bool pivot = fixed_slot_[dbase + j];
        for (; e < col_lend_[j]; e++)
            fixed_l_[e] = pivot && fixed_slot_[e];
    }
    if (nfixed == 0)
        return false;

    // The fixed part: its steps as in the whole elimination (the first on a
    // value reads it where it was loaded), all the values put in place.
    fixed_.ops.clear();
    fixed_.mult.clear();
    fixed_.copy_dst = full_.copy_dst;
    fixed_.copy_from = full_.copy_from;
    varying_.ops.clear();
    varying_.mult.clear();
    varying_.copy_dst.clear();
    varying_.copy_from.clear();
    for (size_t k = 0; k < nops; k++)
        (fixed_op_[k] ? fixed_.ops : varying_.ops).push_back(full_.ops[k]);
    // The varying steps on a value that fixed steps began start from
    // prefix_, copied into place; the others as in the whole elimination.
    int nprefix = 0;
    for (size_t k = 0; k < nops; k++) {
        const int d = op_dst_[k];
        if (fixed_op_[k] || !stepped_[d] || prefix_of_[d] >= 0)
            continue;
        prefix_of_[d] = nprefix++;
        varying_.copy_dst.push_back(d);
        varying_.copy_from.push_back(-2 - prefix_of_[d]);
    }
    for (Op &o : varying_.ops) {
        const long d = o.dst - v_.data();
        if (prefix_of_[d] >= 0)
            o.src = o.dst;
    }
    // Values put in place by the whole elimination's copies: those that no
    // fixed step or value keeps.
    for (size_t c = 0; c < full_.copy_dst.size(); c++) {
        const int d = full_.copy_dst[c];
        if (fixed_slot_[d] || prefix_of_[d] >= 0)
            continue;
        varying_.copy_dst.push_back(d);
        varying_.copy_from.push_back(full_.copy_from[c]);
    }
    int fi = 0, vi = 0;
    i = 0;
    e = 0;
    for (int j = 0; j < n; j++) {
        for (; i < col_opend_[j]; i++)
            (fixed_op_[i] ? fi : vi)++;
        const bool pivot = fixed_slot_[dbase + j];
        for (; e < col_lend_[j]; e++)
            (fixed_l_[e] ? fixed_.mult : varying_.mult).push_back(e);
        const double fastmin = full_.cols[j].fastmin;
        fixed_.cols[j] = {fixed_.ops.data() + fi, static_cast<int>(fixed_.mult.size()), fastmin,
                          pivot};
        varying_.cols[j] = {varying_.ops.data() + vi, static_cast<int>(varying_.mult.size()),
                            fastmin, !pivot};
    }
    // Lane 0's values, and a mask of all ones over those taken as fixed.
    double ones;
    const uint64_t all = ~uint64_t{0};
    std::memcpy(&ones, &all, sizeof ones);
    for (size_t p = 0; p < na; p++) {
        fixed_values_[p] = stage[p];
        fixed_mask_[2 * p] = fixed_mask_[2 * p + 1] = fixed_value_[p] ? ones : 0.0;
    }
    return true;
}

// Whether every value the split took as fixed is the same, to the bit, in
// lanes 0 .. count-1 of the block just loaded.
bool ReplayBatch::values_hold(int count) const
{
    const size_t na = perm_.size();
    const double *const stage = reinterpret_cast<const double *>(stage_.data());
    const double *const ref = reinterpret_cast<const double *>(fixed_values_.data());
    const double *const mask = fixed_mask_.data();
    const Kernels kern = kernels();
    // Whole registers: the mask is 0 beyond the values.
    const size_t padded = (na + kLanes / 2 - 1) / (kLanes / 2) * (kLanes / 2);
    for (int k = 0; k < count; k++)
        if (!kern.same(stage + 2 * na * static_cast<size_t>(k), ref, mask,
                       static_cast<std::ptrdiff_t>(2 * padded)))
            return false;
    return true;
}

void ReplayBatch::fill_view(View &s, const Schedule &sched, bool gather, bool check_u) const
{
    s.check_u = check_u;
    s.ops = sched.ops.data();
    s.cols = sched.cols.data();
    s.mult = sched.mult.data();
    s.copy_dst = sched.copy_dst.data();
    s.copy_from = sched.copy_from.data();
    s.ncopy = static_cast<int>(sched.copy_dst.size());
    s.gather = gather;
}

int ReplayBatch::factor_solve(int count, const cplx *b, cplx *const *x, double target)
{
    KES_CHECK(lu_ && count >= 1 && count <= kLanes);
    const int n = n_;
    View s;
    s.n = n;
    s.ubase = lu_->ubase_;
    s.dbase = lu_->dbase_;
    s.nblocks = static_cast<int>(bbeg_.size()) - 1;
    s.v = v_.data();
    s.lx = lx_.data();
    s.inv = inv_.data();
    s.x = x_.data();
    s.w = w_.data();
    s.a = a_.data();
    s.r = r_.data();
    s.wr = wr_.data();
    s.lmax = lmax_.data();
    s.stage = reinterpret_cast<const double *>(stage_.data());
    s.perm = perm_.data();
    s.nvalues = static_cast<int>(perm_.size());
    s.prefix = prefix_.data();
    s.bbeg = bbeg_.data();
    s.lblock = lblock_.data();
    s.ubeg = ubeg_.data();
    s.prow = prow_.data();
    s.pcol = pcol_.data();
    s.lrow = lrow_.data();
    s.lcol = lcol_.data();
    s.urow = urow_.data();
    s.srow = srow_.data();
    s.sbeg = sbeg_.data();
    s.scol = scol_.data();
    s.transposed = transposed_;

    const Kernels kern = kernels();
    // The factors: only the varying part where the split holds; else a
    // new split from this block's values where it is a whole block and
    // splits have not failed too often, the fixed part computed once and
    // the values the varying part starts from kept; else the whole
    // elimination.
    unsigned factored;
    if (split_ready_ && values_hold(count)) {
        split_tries_ = kSplitTries;
        split_counts_now.held++;
        fill_view(s, varying_, true, true);
        factored = kern.factor(s) & fixed_ok_;
    } else {
        split_ready_ = false;
        // Where the tries ran out (a loop whose lanes differ in other
        // values from block to block), one more now and then.
        if (split_tries_ == 0 && ++split_pause_ >= kSplitPause) {
            split_tries_ = 1;
            split_pause_ = 0;
        }
        if (count == kLanes && split_tries_ > 0) {
            split_tries_--;
            split_ready_ = split_fixed();
        }
        if (split_ready_) {
            split_counts_now.made++;
            fill_view(s, fixed_, true, false);
            fixed_ok_ = kern.factor(s);
            for (size_t d = 0; d < v_.size(); d++)
                if (prefix_of_[d] >= 0)
                    prefix_[static_cast<size_t>(prefix_of_[d])] = v_[d];
            fill_view(s, varying_, false, true);
            factored = kern.factor(s) & fixed_ok_;
        } else {
            fill_view(s, full_, true, true);
            factored = kern.factor(s);
        }
    }
    int good = 0;
    while (good < count && (factored >> good & 1u))
        good++;
    if (good == 0)
        return 0;

    s.b = b;
    kern.solve(s);

    // The leading lanes that pass the quick check are accepted; from the
    // first that does not on, the backward error judges, as the single
    // solver's refine() does.
    const unsigned quick = kern.quick(s, b, target);
    int accepted = 0;
    while (accepted < good && (quick >> accepted & 1u))
        accepted++;
    if (accepted < good) {
        double e[kLanes], wmax[kLanes], wmin[kLanes], rsum[kLanes];
        kern.residual(s, b, e, wmax, wmin, rsum);
        // The lanes whose first pass does not settle the backward error go
        // through the guarded second pass, as Refinement::residual() does.
        bool guard = false;
        for (int k = accepted; k < good; k++)
            guard |= !first_pass_suffices(n, wmax[k], wmin[k], rsum[k]);
        double eg[kLanes];
        if (guard)
            kern.guarded(s, wmax, eg);
        for (int k = accepted; k < good; k++) {
            const double ek = first_pass_suffices(n, wmax[k], wmin[k], rsum[k]) ? e[k] : eg[k];
            if (!(ek <= target))
                break;
            accepted++;
        }
    }
    s.out = x;
    if (accepted > 0)
        kern.unload(s, accepted);
    return accepted;
}
