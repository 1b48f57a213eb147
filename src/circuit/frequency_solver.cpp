// The solve of the nodal matrix at one frequency, for one caller.
#include "circuit/frequency_solver.h"

#include <algorithm>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/replay_batch.h"
#include "common/messages.h"
#include "common/settings.h"

static_assert(FrequencySolver::kAhead <= ReplayBatch::kLanes, "a block fits the lanes");

namespace {

// Shared by all solvers of the program, as is the switch below, while the solutions computed ahead
// belong to one solver.
FrequencySolver::AheadCounts counts;
bool ahead_on = true;

}  // namespace

void FrequencySolver::set_solve_ahead(bool on)
{
    ahead_on = on;
}

FrequencySolver::AheadCounts FrequencySolver::ahead_counts()
{
    return counts;
}

FrequencySolver::FrequencySolver(int mode, int k, Window window)
    : mode_(mode), k_(k), window_(window)
{
    // The vectors below get their size from circ.nunk once and are not resized later, so the
    // number of unknowns must be final by now.
    KES_CHECK(spa.spamade);
    rhs_.assign(circ.nunk, 0.0);
    sol_.assign(circ.nunk, 0.0);
    spa_rhs(mode_, k_, rhs_);
    for (std::vector<cplx> &x : ahead_sol_)
        x.assign(circ.nunk, 0.0);
}

void FrequencySolver::set_kind(int mode, int k)
{
    // The new right-hand side is built before the members change, so a kind that spa_rhs refuses
    // does not become this solver's kind.
    spa_rhs(mode, k, rhs_);
    mode_ = mode;
    k_ = k;
    ordered_ = false;
    ahead_count_ = 0;
}

void FrequencySolver::restart()
{
    ordered_ = false;
    ahead_count_ = 0;
}

void FrequencySolver::order_at(double f)
{
    ahead_count_ = 0;
    spa_order(mode_, f, k_);
    // Set only once spa_order has returned, so a frequency whose ordering failed never becomes the
    // reference of the window.
    factorfreq_ = f;
    ordered_ = true;
}

bool FrequencySolver::within_window(double f) const
{
    // With a window of 10 and the last ordering at 1 kHz, 10 kHz itself still keeps the order and
    // anything above it does not. Going down, BothWays reorders below 100 Hz, whereas Upward keeps
    // the order however low f gets.
    const double window = in.spa_reorder;
    bool reorder = !ordered_ || f > window * factorfreq_;
    if (window_ == Window::BothWays && f < factorfreq_ / window)
        reorder = true;
    return !reorder;
}

// Brings the matrix to frequency f in this solver's kind, factored.
void FrequencySolver::prepare(double f)
{
    if (!within_window(f)) {
        order_at(f);
        return;
    }
    // The order is fixed: spa_fact works on the values just filled in. The branch above needs
    // neither call, since order_at fills and factors as well.
    spa_fill(mode_, f, k_);
    spa_fact();
}

int FrequencySolver::solve_ahead(const double *f, int count)
{
    KES_CHECK(count >= 0 && count <= kAhead);
    ahead_count_ = ahead_next_ = 0;
    int within = 0;
    // Counting stops at the first frequency outside the window, because solutions are taken
    // strictly in order. After an ordering at 1 kHz with window 10, the list 2, 5, 20, 8 kHz gives
    // 2.
    while (within < count && within_window(f[within]))
        within++;
    if (!ahead_on || !ordered_ || within < 2)
        return -1;
    return solve_block(f, within, nullptr, nullptr);
}

int FrequencySolver::solve_states_ahead(double f, int count, void (*before)(void *, int),
                                        void *context)
{
    KES_CHECK(count >= 0 && count <= kAhead);
    ahead_count_ = ahead_next_ = 0;
    if (!ahead_on || !ordered_ || count < 2 || !within_window(f))
        return -1;
    double fs[kAhead];
    // Every lane gets the same f, so take_ahead matches each of the following calls at f and hands
    // out the lanes one by one.
    std::fill(fs, fs + count, f);
    return solve_block(fs, count, before, context);
}

// The block of solve_ahead and solve_states_ahead, whose frequencies are
// all within the window.
int FrequencySolver::solve_block(const double *f, int count, void (*before)(void *, int),
                                 void *context)
{
    // Both callers have emptied the block before this call, so if `before` throws, no half-made
    // solutions can be taken.
    const int solved =
        spa_sol_lanes(mode_, k_, f, count, rhs_, ahead_sol_, mode_ == SPA_NOISE, before, context);
    if (solved >= 0 && solved < count)
        counts.cut++;
    if (solved > 0) {
        std::copy(f, f + solved, ahead_f_);
        ahead_count_ = solved;
    }
    return solved;
}

// Whether the next solution computed ahead is the one at f in this
// direction; then it becomes the solution.  Otherwise the rest are
// dropped.
bool FrequencySolver::take_ahead(double f, bool transposed)
{
    // The frequencies are compared exactly, so a caller must pass the very values it gave to the
    // block; a recomputed, slightly different f drops the rest and is solved afresh.
    if (ahead_next_ < ahead_count_ && f == ahead_f_[ahead_next_] &&
        transposed == (mode_ == SPA_NOISE)) {
        // Swapping avoids copying and allocating; the old solution's storage goes back into the
        // slot for a later block.
        sol_.swap(ahead_sol_[ahead_next_++]);
        counts.taken++;
        error_bound_ = 0;
        return true;
    }
    ahead_count_ = 0;
    return false;
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve(double f)
{
    if (take_ahead(f, false))
        return sol_;
    prepare(f);
    // The solve overwrites its argument with the solution, so it works on a copy and rhs_ stays
    // intact for the next frequency.
    std::copy(rhs_.begin(), rhs_.end(), sol_.begin());
    error_bound_ = spa_sol(sol_);
    return sol_;
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve_transposed(double f)
{
    if (take_ahead(f, true))
        return sol_;
    prepare(f);
    std::copy(rhs_.begin(), rhs_.end(), sol_.begin());
    error_bound_ = spa_tsol(sol_);
    return sol_;
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve_kind(double f)
{
    return mode_ == SPA_NOISE ? solve_transposed(f) : solve(f);
}

void SolveAhead::at(int i)
{
    // next_ is the first index at which a block may be tried again; points before it are covered
    // by the last block or fall into a pause.
    if (!on_ || i < next_)
        return;
    const int n = static_cast<int>(freqs_.size());
    const int want = std::min(FrequencySolver::kAhead, n - i);
    const int got = solver_.solve_ahead(&freqs_[i], want);
    if (got < 0) {
        // The point is then solved singly, which may order the matrix, so a block is worth trying
        // at the very next one.
        next_ = i + 1;
    } else if (got == 0) {
        next_ = i + pause_;
        // With failures from index 0 on, the tries come at 0, 8, 24 and 56, the pause doubling
        // from 8 up to kLongestPause.
        pause_ = std::min(2 * pause_, kLongestPause);
    } else {
        // The frequency after the block, or the one it could not solve, is
        // solved singly first.
        next_ = i + got + (got < want ? 1 : 0);
        // Any success resets the pause. If 5 of 8 were solved from index 0, next_ is 6 and point 5
        // is solved singly; if all 8 were, the next block starts at 8.
        pause_ = FrequencySolver::kAhead;
    }
}
