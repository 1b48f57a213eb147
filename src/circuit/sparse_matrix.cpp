// The complex sparse matrix of a circuit: value slots behind stable handles,
// the compressed-column pattern built from them once, and the factorisation.
#include "circuit/sparse_matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "circuit/klu_lu.h"
#include "circuit/refinement.h"
#include "circuit/replay_batch.h"
#include "circuit/replay_lu.h"
#include "circuit/two_sum.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/output_file.h"

namespace {

// The componentwise condition number estimated at the first frequency
// after an ordering is taken as this much larger at the others up to the
// next: it changes with frequency.
constexpr double kConditionMargin = 4;

// The largest relative rounding error of a sum of doubles.
constexpr double kUnitRoundoff = DBL_EPSILON / 2;

}  // namespace

struct SparseMatrix::Impl : CorrectionSolver {
    int n = 0;

    // One slot per entry, in the order of creation, kept in blocks that
    // never move, so that a slot's address is the entry's handle; clearing
    // is one fill per block.
    static constexpr int kBlock = 1024;
    std::vector<std::unique_ptr<cplx[]>> blocks;
    int nslots = 0;
    std::vector<int> row, col;
    std::unordered_map<long long, int> slot_of;  // row * n + col -> slot

    // The compressed-column pattern, valid while `built`: column j holds
    // positions Ap[j] .. Ap[j+1]-1 with rows Ai[], and position p reads its
    // value from slot src[p].
    bool built = false;
    std::vector<int> Ap, Ai;
    std::vector<const cplx *> src;
    std::vector<cplx> Ax;

    // KLU chooses the pivot order (and factors when the replay cannot);
    // the replay refactors with that order at every further frequency.
    // Which fill-reducing ordering KLU uses is settled at the first
    // successful factorisation of a pattern.
    std::unique_ptr<KluLu> klu = std::make_unique<KluLu>();
    ReplayLu replay;
    // Replays compiled for earlier pivot orders of the pattern: a fit
    // chooses the same few orders at the same frequencies in every
    // evaluation, and an order that returns is taken from here instead of
    // being compiled again.  kept_used[i] tells when kept[i] last served
    // (0: never); a new order is compiled into the storage of the one
    // unused longest.
    static constexpr int kKeptReplays = 8;
    std::vector<ReplayLu> kept;
    std::vector<long> kept_used;
    long replay_clock = 0;
    bool ordering_chosen = false;
    bool factored = false;    // the last factorisation succeeded
    bool use_replay = false;  // ... and its factors are the replay's
    int orderings = 0;        // pivot orders chosen
    int singular_column = -1;  // of the last factorisation, when singular
    bool fresh = false;       // the pivot order was chosen for the current values
    // Several frequencies at once, and whether the matrix has been filled
    // for them since the last factorisation (whose factors then do not
    // belong to the values).
    ReplayBatch lanes;
    bool lanes_direction = false;
    bool stale = false;
    double cond = 0;          // Skeel's condition number at the last ordering

    // The solves: their checks and refinement, the right-hand side kept for
    // them, and work vectors.  Sized by build().
    Refinement refinement;
    std::vector<cplx> b, test_x, test_b;
    // Per direction (plain, transposed): the first solve after an ordering
    // estimates the componentwise condition number, which tells for the
    // frequencies up to the next ordering how small a backward error makes
    // every unknown accurate to kAcceptedError.
    bool probe[2] = {false, false};
    double ccond[2] = {0, 0};
    // ... and the condition counted over the entries that sum several
    // stamps (Refinement::shared_condition): where their rounding, which
    // only the exact residuals see, can move an unknown by more than
    // kAcceptedError of its size, every solve refines with exact
    // residuals.
    double scond[2] = {0, 0};
    double bound = 0;         // error estimate of the last solution, 0 when accurate
    // The backward error at which the relative error of every unknown is
    // at most kAcceptedError by the condition estimate.
    double target(bool transposed) const
    {
        if (!(kConditionMargin * scond[transposed] * kUnitRoundoff <= kAcceptedError))
            return 0;
        return kAcceptedError / (kConditionMargin * std::max(ccond[transposed], 1.0));
    }

    // Entries written as the sum of several parts (part()): the slot of
    // each, its parts in the order made, and the rounding error of the
    // stored sum, which the exact residuals add.  Parts live in a deque,
    // whose elements never move.
    struct Shared {
        int slot;
        std::vector<cplx *> parts;
    };
    std::vector<Shared> shared;
    std::deque<cplx> part_store;
    // The same flat, for the sum after every fill: shared entry k's parts
    // at flat_part[flat_beg[k] .. flat_beg[k+1]-1], its slot flat_dst[k].
    std::vector<const cplx *> flat_part;
    std::vector<int> flat_beg;
    std::vector<cplx *> flat_dst;
    std::vector<cplx> rounding;  // per shared entry, sized by build()

    long long key(int r, int c) const { return static_cast<long long>(r) * n + c; }
    cplx &slot(int s) const { return blocks[s / kBlock][s % kBlock]; }
    int build();
    void gather();
    void sum_parts();
    void compile(ReplayLu &r, const KluLu &lu) const
    {
        r.compile(n, Ap.data(), Ai.data(), src.data(), lu.row_order(), lu.col_order(),
                  lu.row_scale(), lu.blocks(), lu.block_bounds());
    }
    void use_klu_order();
    void choose_ordering();
    int order_and_factor();
    bool solves_exactly();

    void plain_solve(cplx *x, bool transposed)
    {
        if (use_replay)
            transposed ? replay.solve_transposed(x) : replay.solve(x);
        else
            transposed ? klu->solve_transposed(x) : klu->solve(x);
    }
    void solve_with_factors(cplx *x, bool transposed) override { plain_solve(x, transposed); }
    int solve(cplx *x, bool transposed);
};

// Sorts the slots into columns and analyses the pattern.  Done once, at the
// first factorisation after the last new entry.
int SparseMatrix::Impl::build()
{
    int nz = static_cast<int>(row.size());
    std::vector<int> order(nz);
    for (int s = 0; s < nz; s++)
        order[s] = s;
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return col[a] != col[b] ? col[a] < col[b] : row[a] < row[b];
    });
    Ap.assign(n + 1, 0);
    Ai.resize(nz);
    src.resize(nz);
    Ax.assign(nz, cplx());
    for (int p = 0; p < nz; p++) {
        int s = order[p];
        Ap[col[s] + 1]++;
        Ai[p] = row[s];
        src[p] = &slot(s);
    }
    for (int j = 0; j < n; j++)
        Ap[j + 1] += Ap[j];
    std::vector<const cplx *> values(nslots);
    for (int k = 0; k < nslots; k++)
        values[k] = &slot(k);
    refinement.set_pattern(n, row, col, values);
    rounding.assign(shared.size(), cplx());
    if (!shared.empty()) {
        std::vector<int> crow, ccol;
        std::vector<const cplx *> cval, centry;
        for (size_t k = 0; k < shared.size(); k++) {
            crow.push_back(row[shared[k].slot]);
            ccol.push_back(col[shared[k].slot]);
            cval.push_back(&rounding[k]);
            centry.push_back(&slot(shared[k].slot));
        }
        refinement.set_corrections(crow, ccol, cval, centry);
    }
    // The errors of the values filled before the pattern was built.
    sum_parts();
    b.assign(n, cplx());
    test_x.assign(n, cplx());
    test_b.assign(n, cplx());
    klu = std::make_unique<KluLu>();
    replay = ReplayLu();  // compiled for the old pattern
    kept.clear();
    kept.resize(kKeptReplays);
    kept_used.assign(kKeptReplays, 0);
    int status = klu->analyze(n, Ap.data(), Ai.data());
    built = status == kLuOk;
    ordering_chosen = false;
    return status;
}

// Minimum degree gives the least fill, but on the long chains of circuits
// (ladders, filter cascades) it makes every column wait for the one
// before, and the refactorisation runs at the speed of one division after
// another.  Nested dissection cuts the chains into a shallow tree at the
// price of some fill.  Both orders are compiled for the current values and
// the one with the lower estimated cost is kept for the pattern.
void SparseMatrix::Impl::choose_ordering()
{
    ordering_chosen = true;
    auto other = std::make_unique<KluLu>();
    if (other->analyze(n, Ap.data(), Ai.data(), KluOrdering::kNestedDissection) != kLuOk ||
        other->factor(Ax.data()) != kLuOk)
        return;
    ReplayLu candidate;
    compile(candidate, *other);
    if (candidate.cost_estimate() < replay.cost_estimate()) {
        klu.swap(other);
        replay = std::move(candidate);
    }
}

// Makes `replay` the compiled elimination of KLU's current pivot order:
// the one it holds, one kept from an earlier ordering, or a new compile
// into the storage of the kept replay unused longest, which then keeps the
// order `replay` held.
void SparseMatrix::Impl::use_klu_order()
{
    const KluLu &lu = *klu;
    if (!replay.compiled_for(lu.row_order(), lu.col_order(), lu.blocks(), lu.block_bounds())) {
        int slot = -1;
        for (int i = 0; i < kKeptReplays && slot < 0; i++)
            if (kept[i].compiled_for(lu.row_order(), lu.col_order(), lu.blocks(),
                                     lu.block_bounds()))
                slot = i;
        const bool found = slot >= 0;
        if (!found)
            slot = static_cast<int>(std::min_element(kept_used.begin(), kept_used.end()) -
                                    kept_used.begin());
        std::swap(replay, kept[slot]);
        kept_used[slot] = ++replay_clock;
        if (!found) {
            compile(replay, lu);
            return;
        }
    }
    replay.refresh_bounds(lu.row_scale());
}

void SparseMatrix::Impl::gather()
{
    const int nz = static_cast<int>(src.size());
    for (int p = 0; p < nz; p++)
        Ax[p] = *src[p];
}

SparseMatrix::SparseMatrix(int n)
{
    KES_CHECK(n > 0);
    impl_ = new Impl;
    impl_->n = n;
}

SparseMatrix::~SparseMatrix()
{
    delete impl_;
}

int SparseMatrix::size() const
{
    return impl_->n;
}

cplx *SparseMatrix::element(int row, int col)
{
    Impl &m = *impl_;
    KES_CHECK(row >= 0 && row < m.n && col >= 0 && col < m.n);
    auto found = m.slot_of.find(m.key(row, col));
    if (found != m.slot_of.end())
        return &m.slot(found->second);
    // A new entry changes the pattern: whatever was analysed or factored
    // before no longer describes the matrix.
    m.built = false;
    m.factored = false;
    if (m.nslots % Impl::kBlock == 0)
        m.blocks.emplace_back(new cplx[Impl::kBlock]);
    int s = m.nslots++;
    m.slot_of.emplace(m.key(row, col), s);
    m.row.push_back(row);
    m.col.push_back(col);
    return &m.slot(s);
}

cplx *SparseMatrix::part(int row, int col)
{
    Impl &m = *impl_;
    auto found = m.slot_of.find(m.key(row, col));
    KES_CHECK(row >= 0 && row < m.n && col >= 0 && col < m.n && found != m.slot_of.end());
    const int s = found->second;
    auto it = std::find_if(m.shared.begin(), m.shared.end(),
                           [s](const Impl::Shared &e) { return e.slot == s; });
    if (it == m.shared.end()) {
        m.shared.push_back({s, {}});
        it = m.shared.end() - 1;
        // The checks need the new term: the pattern is analysed anew.
        m.built = false;
        m.factored = false;
    }
    m.part_store.push_back(cplx());
    it->parts.push_back(&m.part_store.back());
    m.flat_part.clear();
    m.flat_beg.assign(1, 0);
    m.flat_dst.clear();
    for (const Impl::Shared &e : m.shared) {
        m.flat_part.insert(m.flat_part.end(), e.parts.begin(), e.parts.end());
        m.flat_beg.push_back(static_cast<int>(m.flat_part.size()));
        m.flat_dst.push_back(&m.slot(e.slot));
    }
    return it->parts.back();
}

void SparseMatrix::sum_parts()
{
    impl_->sum_parts();
}

void SparseMatrix::Impl::sum_parts()
{
    Impl &m = *this;
    const size_t count = m.flat_dst.size();
    const cplx *const *const part = m.flat_part.data();
    const int *const beg = m.flat_beg.data();
    const bool sized = m.rounding.size() == count;
    for (size_t k = 0; k < count; k++) {
        // The sum as the fill would have formed it, part by part, and the
        // sum of the rounding errors of its steps: the exact sum is their
        // sum but for a rounding of the (tiny) error.
        const int first = beg[k], end = beg[k + 1];
        double sr = part[first]->real(), si = part[first]->imag(), er = 0, ei = 0;
        for (int p = first + 1; p < end; p++) {
            double t;
            two_sum(sr, part[p]->real(), sr, t);
            er += t;
            two_sum(si, part[p]->imag(), si, t);
            ei += t;
        }
        *m.flat_dst[k] = cplx(sr, si);
        if (sized)
            m.rounding[k] = cplx(er, ei);
    }
}

bool SparseMatrix::has_element(int row, int col) const
{
    const Impl &m = *impl_;
    if (row < 0 || row >= m.n || col < 0 || col >= m.n)
        return false;
    return m.slot_of.count(m.key(row, col)) != 0;
}

void SparseMatrix::clear()
{
    Impl &m = *impl_;
    for (size_t b = 0; b < m.blocks.size(); b++) {
        int used = std::min(Impl::kBlock, m.nslots - static_cast<int>(b) * Impl::kBlock);
        std::fill_n(m.blocks[b].get(), used, cplx());
    }
    std::fill(m.part_store.begin(), m.part_store.end(), cplx());
}

int SparseMatrix::Impl::order_and_factor()
{
    Impl &m = *this;
    m.factored = false;
    m.stale = false;
    m.singular_column = -1;
    if (m.nslots == 0) {
        m.singular_column = 0;  // no entry at all: every column is empty
        return kLuSingular;
    }
    if (!m.built) {
        int status = m.build();
        if (status != kLuOk)
            return status;
    }
    m.gather();
    m.orderings++;
    int status = m.klu->factor(m.Ax.data());
    if (status != kLuOk) {
        m.singular_column = m.klu->singular_column();
        return status;
    }
    // The replay repeats KLU's elimination in the order KLU chose, so it
    // normally succeeds here too; if its checks disagree on this borderline
    // matrix, KLU's own factors serve until the next ordering.
    m.use_klu_order();
    if (!m.ordering_chosen)
        m.choose_ordering();
    m.use_replay = m.replay.factor();
    m.factored = true;
    m.fresh = true;
    m.probe[0] = m.probe[1] = true;
    // Singular to working precision: the pivots may all be non-zero, but
    // changes of the entries by their rounding errors could change the
    // solution beyond its size.  Such a matrix may still have a solution
    // that refinement with exact residuals finds to the last digit (an
    // op-amp of gain 1e9 in a loop that cancels it); only when that fails
    // too is it singular.  The unknown the estimate found most sensitive
    // is the one the matrix leaves undetermined.
    int column = -1;
    m.cond = m.refinement.skeel_condition(false, m, &column);
    if (!(m.cond < kSingularCondition) && !m.solves_exactly()) {
        m.factored = false;
        m.singular_column = column;
        return kLuSingular;
    }
    return kLuOk;
}

// Whether refinement with exact residuals solves A x = (1, ..., 1) to
// kAcceptedError with the current factors: whether the factors can
// correct a solution at all.
bool SparseMatrix::Impl::solves_exactly()
{
    // Not b: a solve that orders anew is using it.
    std::fill(test_b.begin(), test_b.end(), cplx(1));
    std::fill(test_x.begin(), test_x.end(), cplx(1));
    plain_solve(test_x.data(), false);
    return refinement.refine_exactly(test_x.data(), test_b.data(), false, *this).accurate;
}

int SparseMatrix::order_and_factor()
{
    return impl_->order_and_factor();
}

int SparseMatrix::refactor()
{
    Impl &m = *impl_;
    if (!m.built || !m.factored)
        return m.order_and_factor();
    m.singular_column = -1;
    m.stale = false;
    // A zero or negligible pivot or a large multiplier means the kept order
    // does not suit these values: a solve with these factors could return
    // garbage, so a new order is chosen for them (and the matrix is
    // reported singular only when it is singular to working precision).
    if (m.use_replay) {
        if (!m.replay.factor())
            return m.order_and_factor();
    } else {
        m.gather();
        int before = m.klu->orderings();
        if (m.klu->refactor(m.Ax.data()) != kLuOk || m.klu->orderings() != before)
            return m.order_and_factor();
    }
    m.fresh = false;
    return kLuOk;
}

int SparseMatrix::singular_column() const
{
    return impl_->singular_column;
}

int SparseMatrix::orderings() const
{
    return impl_->orderings;
}

void SparseMatrix::multiply_adds(long *factor, long *solve) const
{
    const Impl &m = *impl_;
    *factor = *solve = 0;
    if (!m.factored || !m.use_replay)
        return;
    // The factorisation: every update, every multiplier scaled by its
    // pivot's reciprocal, every reciprocal; the solve: every entry of L and
    // U and every pivot once.
    const long l = m.replay.l_entries(), u = m.replay.u_entries();
    *factor = m.replay.update_ops() + l + m.n;
    *solve = l + u + m.n;
}

int SparseMatrix::Impl::solve(cplx *x, bool transposed)
{
    KES_CHECK(built && factored && !stale);
    std::copy(x, x + n, b.begin());
    for (;;) {
        plain_solve(x, transposed);
        if (probe[transposed]) {
            ccond[transposed] = refinement.componentwise_condition(x, b.data(), transposed, *this);
            scond[transposed] = refinement.shared_condition(x, transposed, *this);
            probe[transposed] = false;
        }
        // The backward error at which the relative error of every unknown
        // is at most kAcceptedError by the condition estimate.  Below a few
        // rounding errors working precision cannot get there; exact
        // residuals can.
        const double target = this->target(transposed);
        // A backward error at or below the target comes from a finite
        // residual of this very x, which an infinite or NaN unknown cannot
        // give (refine()): only solutions it does not accept are tested.
        bool accurate = target >= kBackwardErrorTarget &&
                        refinement.refine(x, b.data(), transposed, target, *this) <= target;
        bool finite = true;
        double error = 0;
        if (!accurate) {
            Refinement::Exact exact = refinement.refine_exactly(x, b.data(), transposed, *this);
            finite = all_finite(x, n);
            accurate = exact.accurate && finite;
            error = finite ? exact.last_change : HUGE_VAL;
        }
        if (accurate || fresh) {
            bound = accurate ? 0 : error;
            return finite ? kLuOk : kLuNoSolution;
        }
        // The kept order cannot solve these values accurately: one chosen
        // for them might.
        int status = order_and_factor();
        if (status != kLuOk)
            return status;
        std::copy(b.begin(), b.end(), x);
    }
}

bool SparseMatrix::lanes_ready(bool transposed) const
{
    const Impl &m = *impl_;
    return m.built && m.factored && m.use_replay && !m.probe[transposed] &&
           m.target(transposed) >= kBackwardErrorTarget;
}

void SparseMatrix::begin_lanes(bool transposed)
{
    Impl &m = *impl_;
    KES_CHECK(lanes_ready(transposed));
    m.lanes.bind(m.replay, m.refinement, transposed);
    m.lanes_direction = transposed;
    m.stale = true;
}

void SparseMatrix::load_lane(int k)
{
    Impl &m = *impl_;
    KES_CHECK(m.stale);
    m.lanes.load_lane(k);
}

int SparseMatrix::solve_lanes(int count, const cplx *b, cplx *const *x)
{
    Impl &m = *impl_;
    KES_CHECK(m.stale && lanes_ready(m.lanes_direction));
    const int solved = m.lanes.factor_solve(count, b, x, m.target(m.lanes_direction));
    if (solved > 0) {
        // As after a refactor with the kept order and an accepted solve.
        m.fresh = false;
        m.bound = 0;
    }
    return solved;
}

int SparseMatrix::solve(cplx *x)
{
    return impl_->solve(x, false);
}

int SparseMatrix::solve_transposed(cplx *x)
{
    return impl_->solve(x, true);
}

double SparseMatrix::error_bound() const
{
    return impl_->bound;
}

double SparseMatrix::condition() const
{
    return impl_->cond;
}

bool SparseMatrix::write(const std::string &file, const std::string &label) const
{
    const Impl &m = *impl_;
    // Row by row, each row by column, so that the file reads like the
    // equations; %.17g keeps every bit of the values.
    std::vector<int> order(m.row.size());
    for (size_t s = 0; s < order.size(); s++)
        order[s] = static_cast<int>(s);
    std::sort(order.begin(), order.end(), [&m](int a, int b) {
        return m.row[a] != m.row[b] ? m.row[a] < m.row[b] : m.col[a] < m.col[b];
    });
    std::string text = "Written by kes: complex matrix, values as filled, not reordered\n";
    // The label is one line of the file, whatever it holds.
    std::string line = label;
    std::replace(line.begin(), line.end(), '\n', ' ');
    text += line + "\n";
    text += strf("%d\n", m.n);
    for (int s : order)
        text += strf("%d %d %.17g %.17g\n", m.row[s] + 1, m.col[s] + 1, m.slot(s).real(),
                     m.slot(s).imag());
    text += "0 0 0 0\n";
    // A new file renamed to `file`: no planted file or link is written through.
    return write_whole_file(file, text);
}
