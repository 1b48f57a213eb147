// The solve of the nodal matrix at one frequency, for one caller.
#include "circuit/frequency_solver.h"

#include <algorithm>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "common/messages.h"
#include "common/settings.h"

FrequencySolver::FrequencySolver(int mode, int k, Window window)
    : mode_(mode), k_(k), window_(window)
{
    KES_CHECK(spa.spamade);
    rhs_.assign(circ.nunk, 0.0);
    sol_.assign(circ.nunk, 0.0);
    spa_rhs(mode_, k_, rhs_);
}

void FrequencySolver::set_kind(int mode, int k)
{
    spa_rhs(mode, k, rhs_);
    mode_ = mode;
    k_ = k;
    ordered_ = false;
}

void FrequencySolver::restart()
{
    ordered_ = false;
}

void FrequencySolver::order_at(double f)
{
    spa_order(mode_, f, k_);
    factorfreq_ = f;
    ordered_ = true;
}

// Brings the matrix to frequency f in this solver's kind, factored.
void FrequencySolver::prepare(double f)
{
    const double window = in.spa_reorder;
    bool reorder = !ordered_ || f > window * factorfreq_;
    if (window_ == Window::BothWays && f < factorfreq_ / window)
        reorder = true;
    if (reorder) {
        order_at(f);
        return;
    }
    spa_fill(mode_, f, k_);
    spa_fact();
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve(double f)
{
    prepare(f);
    std::copy(rhs_.begin(), rhs_.end(), sol_.begin());
    error_bound_ = spa_sol(sol_);
    return sol_;
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve_transposed(double f)
{
    prepare(f);
    std::copy(rhs_.begin(), rhs_.end(), sol_.begin());
    error_bound_ = spa_tsol(sol_);
    return sol_;
}

const std::vector<FrequencySolver::cplx> &FrequencySolver::solve_kind(double f)
{
    return mode_ == SPA_NOISE ? solve_transposed(f) : solve(f);
}
