// The solve of the nodal matrix at one frequency, for one caller.
//
// Every analysis that needs circuit solutions (the final sweep, the noise
// sweep and its input transfer functions, the loop-gain sweep, the fit's
// objective and its derivatives, the phase-margin search, the sensitivity
// loop) keeps its own FrequencySolver.  It holds the matrix kind (SpaMode
// and, for the loop gain, the op-amp under test), its own reorder
// frequency with the window of in.spa_reorder, its right-hand side and its
// solution.
//
// Pivot orders: a full ordering (Markowitz pivoting after the MNA
// pre-ordering) happens at the first solve and whenever the frequency
// leaves the window around the frequency of the last ordering; in between
// the matrix is refilled and refactored with the pivot order kept by the
// matrix.  The window reaches upward (a new order when f > spa_reorder *
// reorder frequency), which suits ascending sweeps and the fit; with
// Window::BothWays also downward (when f < reorder frequency /
// spa_reorder), which the phase-margin search needs.  The matrix is one per
// run (circuit/nodal_matrix.h): its pivot order is the one chosen last by
// any solver, and a refactor that finds that order unusable for its values
// chooses a new one (SparseMatrix::refactor), so solutions are right
// whichever solver ordered last.
//
// No solution is ever reused: every solve fills the matrix from the model
// values as they are at that moment (element values, op-amp models, the
// input factor), factors it and solves.  Changing a value between two
// solves at one frequency, or switching the matrix kind, is therefore
// always seen by the next solve.
//
// Every solve is checked against the matrix it solves: the residual of the
// unfactored system, iterative refinement while it reduces that residual,
// and a fresh pivot order at that frequency when the kept one cannot make
// the solution as accurate as the matrix's conditioning allows
// (SparseMatrix::solve); error_bound() says how accurate the last solution
// is when even that was not enough.
//
// A solve allocates nothing: the right-hand side and the solution are
// vectors of circ.nunk values made once by the constructor.  The matrix
// must exist (spa_create and spa_get, done by the set-up) before a solver
// is made.  Failures are fatal errors naming the frequency: a singular
// matrix (with the unknown the circuit leaves undetermined), matrix entries
// that are not finite, a solution that is not finite.
#pragma once

#include <complex>
#include <vector>

class FrequencySolver {
public:
    using cplx = std::complex<double>;

    enum class Window { Upward, BothWays };

    // A solver of matrix kind `mode` (SPA_TF_VOLTAGE, SPA_TF_CURRENT,
    // SPA_LOOP_GAIN with op-amp `k` under test, SPA_NOISE); no ordering
    // yet.  A kind outside these, or an op-amp that does not exist in the
    // loop-gain kind, is fatal ("spa_rhs mode", "k >= 0 && k < circ.nop").
    explicit FrequencySolver(int mode, int k = 0, Window window = Window::Upward);

    // Changes the matrix kind (and the right-hand side with it); the next
    // solve orders the matrix anew, since the pivots of one kind need not
    // suit another.
    void set_kind(int mode, int k = 0);

    // Forgets the reorder frequency: the next solve orders the matrix at its
    // own frequency (the start of a sweep, or of a fit's evaluation).
    void restart();

    // Fills the matrix at f (Hz), orders and factors it now, and makes f the
    // reorder frequency; for a sweep whose first evaluations lie just
    // below its first frequency.  With circ.fsteps 0 the matrix is dumped
    // (spa_dump).
    void order_at(double f);

    // A x = b at frequency f (Hz): ordering or refactoring as the window
    // says, then the solve.  b is the unit vector of the kind (the source
    // row for transfer functions, the op-amp's row for its loop gain, the
    // noise output's row for noise).  Returns the solution x, valid until
    // the next solve or set_kind of this solver.  With circ.fsteps 0 the
    // solution is printed (soldump).
    const std::vector<cplx> &solve(double f);

    // The same for A^T x = b: x(n) is then the transfer from a unit source
    // in equation n to the unknown of b (noise, sensitivities).
    const std::vector<cplx> &solve_transposed(double f);

    // The solve a kind calls for: transposed for SPA_NOISE, direct
    // otherwise.
    const std::vector<cplx> &solve_kind(double f);

    // Solves at frequencies f[0 .. count-1] (count at most kAhead) of a
    // sweep at once where the kept pivot order serves them all
    // (spa_sol_lanes), in the direction of solve_kind().  The next
    // solve_kind() calls at exactly these frequencies, in this order, then
    // return those solutions without solving again; any other call of the
    // solver drops what is left of them.  So the caller must not change a
    // model value, nor solve with another solver, before it has taken them
    // all.  Returns how many frequencies are solved ahead; -1 when the kept
    // order could not even be tried (none ordered yet, f[0] outside the
    // reorder window, no condition estimate yet in this direction), which
    // costs nothing.
    static constexpr int kAhead = 8;
    int solve_ahead(const double *f, int count);

    // The same at one frequency f for `count` states of the model, which
    // before(context, lane) sets before lane's fill: the next solve_kind()
    // calls at f take them in the order of the lanes, and the caller must
    // have the model in each lane's state when it takes that lane's
    // solution (a fit's derivatives, one parameter changed per lane).
    // `before` may throw a FatalError, which drops the block.
    int solve_states_ahead(double f, int count, void (*before)(void *context, int lane),
                           void *context);

    // Drops what is left of the solutions solved ahead.
    void drop_ahead() { ahead_count_ = 0; }

    // Whether solve_ahead() solves anything (on unless turned off): the
    // results are the same either way.  For tests and measurements.
    static void set_solve_ahead(bool on);

    // Over all solvers since the program started: the solutions that
    // solve_ahead() computed and that were then taken, and its calls that
    // solved fewer frequencies than they could try (a frequency the kept
    // order could not serve as it is).  For tests and measurements.
    struct AheadCounts {
        long taken = 0, cut = 0;
    };
    static AheadCounts ahead_counts();

    // The solution of the last solve (all 0 before the first).
    const std::vector<cplx> &solution() const { return sol_; }

    // Estimated relative error (largest error over largest unknown) of the
    // last solve's solution when not even a pivot order chosen at its
    // frequency could make it accurate to ten digits; 0 when the solution
    // is accurate (and before the first solve).  Every solve checks its
    // solution against the matrix and refines it (SparseMatrix::solve).
    double error_bound() const { return error_bound_; }

    int mode() const { return mode_; }
    int opamp() const { return k_; }

    // Frequency (Hz) of this solver's last ordering; valid once ordered.
    double reorder_frequency() const { return factorfreq_; }
    bool ordered() const { return ordered_; }

private:
    void prepare(double f);
    bool within_window(double f) const;
    bool take_ahead(double f, bool transposed);
    int solve_block(const double *f, int count, void (*before)(void *context, int lane),
                    void *context);

    int mode_, k_;
    Window window_;
    bool ordered_ = false;
    double factorfreq_ = 0;
    double error_bound_ = 0;
    std::vector<cplx> rhs_, sol_;
    // Solutions computed ahead: ahead_sol_[i] at ahead_f_[i] for
    // ahead_next_ <= i < ahead_count_.
    std::vector<cplx> ahead_sol_[kAhead];
    double ahead_f_[kAhead] = {};
    int ahead_count_ = 0, ahead_next_ = 0;
};

// Solving a loop's frequencies ahead in blocks (FrequencySolver::
// solve_ahead), for a loop over freqs that changes no model value and
// solves with no other solver between two points (the sensitivities do
// both: with them `on` is false and every point is solved when it comes).
// A block in which not even the first frequency passes (a circuit whose
// every solution needs refining) is not tried again for a while, longer
// each time, so that such a loop loses little.
class SolveAhead {
public:
    SolveAhead(FrequencySolver &solver, const std::vector<double> &freqs, bool on = true)
        : solver_(solver), freqs_(freqs), on_(on)
    {
    }

    // Before the point of frequency index i.
    void at(int i);

private:
    static constexpr int kLongestPause = 256;
    FrequencySolver &solver_;
    const std::vector<double> &freqs_;
    const bool on_;
    int next_ = 0, pause_ = FrequencySolver::kAhead;
};
