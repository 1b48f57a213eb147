// Speed of one frequency point of the sparse engine: refill, refactor with
// the kept pivot order, and one solve, on the matrices of RC ladders and of
// op-amp chains built as the circuit layer builds them (a branch row and
// current unknown per element, node rows holding +-1, a grounded 1 V
// source), against the plain KLU call sequence.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <klu.h>

#include "circuit/klu_lu.h"
#include "circuit/sparse_matrix.h"

namespace {

// An RC ladder with `nodes` nodes: resistors in series from the input node,
// a capacitor to ground at every second node after it.
struct Ladder {
    int nr, nc, nnodes, n;
    std::vector<cplx *> cap_z;  // (k, k) of every capacitor
    SparseMatrix m;

    explicit Ladder(int nodes)
        : nr(nodes - 1), nc((nodes - 1) / 2), nnodes(nodes), n(nr + nc + nodes + 1), m(n)
    {
        const int ncomp = nc + nr;
        auto node = [&](int j) { return ncomp + j; };
        auto branch = [&](int k, int n1, int n2, cplx z) {
            *m.element(k, k) = z;
            if (n1 >= 0) {
                *m.element(k, node(n1)) = -1.0;
                *m.element(node(n1), k) = -1.0;
            }
            if (n2 >= 0) {
                *m.element(k, node(n2)) = 1.0;
                *m.element(node(n2), k) = 1.0;
            }
        };
        for (int i = 0; i < nc; i++) {
            branch(i, 2 * (i + 1), -1, cplx(0, -1));
            cap_z.push_back(m.element(i, i));
        }
        for (int i = 0; i < nr; i++)
            branch(nc + i, i, i + 1, 1.0);
        const int s = n - 1;
        *m.element(node(0), s) = 1.0;
        *m.element(s, node(0)) = 1.0;
        *m.element(s, s) = 0.0;
    }

    // The capacitor impedances at scaled angular frequency w.
    void fill(double w)
    {
        for (cplx *z : cap_z)
            *z = cplx(0, -1.0 / w);
    }
};

// A chain of inverting first-order low-pass stages on op-amps: resistors
// in and in the feedback, a capacitor across the feedback resistor, the
// op-amp as its branch row (1/A at the output, +-1 at the inputs).
struct OpAmpChain {
    int n;
    std::vector<cplx *> cap_z, inv_gain;
    SparseMatrix m;

    explicit OpAmpChain(int stages) : n(6 * stages + 2), m(n)
    {
        const int nc = stages, nop = stages, ncomp = 4 * stages;
        auto node = [&](int j) { return ncomp + j; };  // in = 0, m_i = 2i+1, o_i = 2i+2
        auto branch = [&](int k, int n1, int n2, cplx z) {
            *m.element(k, k) = z;
            *m.element(k, node(n1)) = -1.0;
            *m.element(node(n1), k) = -1.0;
            *m.element(k, node(n2)) = 1.0;
            *m.element(node(n2), k) = 1.0;
        };
        for (int i = 0; i < stages; i++) {
            int prev = i == 0 ? 0 : 2 * i, mi = 2 * i + 1, oi = 2 * i + 2;
            branch(i, mi, oi, cplx(0, -1));
            cap_z.push_back(m.element(i, i));
            branch(nc + nop + 2 * i, prev, mi, 1.0);
            branch(nc + nop + 2 * i + 1, mi, oi, 1.0);
            const int a = nc + i;
            inv_gain.push_back(m.element(a, node(oi)));
            *m.element(node(oi), a) = 1.0;
            *m.element(a, node(mi)) = 1.0;
        }
        const int s = n - 1;
        *m.element(node(0), s) = 1.0;
        *m.element(s, node(0)) = 1.0;
        *m.element(s, s) = 0.0;
    }

    // Capacitor impedances and the op-amps' 1/A (gain 1e6, unity-gain
    // frequency at scaled frequency 1e3) at scaled angular frequency w.
    void fill(double w)
    {
        for (cplx *z : cap_z)
            *z = cplx(0, -1.0 / w);
        for (cplx *g : inv_gain)
            *g = cplx(1e-6, w * 1e-3);
    }
};

// Scaled angular frequencies over two decades around the ladder's corner:
// values change at every point as in a sweep, the kept order stays good.
double sweep_w(int i) { return std::exp(std::log(0.1) + (i % 1000) * (std::log(100.0) / 1000)); }

void BM_SparseMatrixRefactorSolve(benchmark::State &state)
{
    Ladder l(static_cast<int>(state.range(0)));
    l.fill(sweep_w(0));
    if (l.m.order_and_factor() != kLuOk)
        state.SkipWithError("order_and_factor failed");
    std::vector<cplx> x(l.n);
    int i = 0;
    for (auto _ : state) {
        l.fill(sweep_w(i++));
        if (l.m.refactor() != kLuOk) {
            state.SkipWithError("refactor failed");
            break;
        }
        std::fill(x.begin(), x.end(), cplx());
        x[l.n - 1] = 1.0;
        l.m.solve(x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["unknowns"] = l.n;
    state.counters["orderings"] = l.m.orderings();
}
BENCHMARK(BM_SparseMatrixRefactorSolve)->Arg(10)->Arg(50)->Arg(100);

void BM_SparseMatrixRefactorSolveOpAmps(benchmark::State &state)
{
    OpAmpChain c(static_cast<int>(state.range(0)));
    c.fill(sweep_w(0));
    if (c.m.order_and_factor() != kLuOk)
        state.SkipWithError("order_and_factor failed");
    std::vector<cplx> x(c.n);
    int i = 0;
    for (auto _ : state) {
        c.fill(sweep_w(i++));
        if (c.m.refactor() != kLuOk) {
            state.SkipWithError("refactor failed");
            break;
        }
        std::fill(x.begin(), x.end(), cplx());
        x[c.n - 1] = 1.0;
        c.m.solve(x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["unknowns"] = c.n;
    state.counters["orderings"] = c.m.orderings();
}
BENCHMARK(BM_SparseMatrixRefactorSolveOpAmps)->Arg(5)->Arg(25);

// A full ordering (KLU's pivot choice, the compilation of the replay and
// its first factorisation): what the sweep pays once per decade.
void BM_SparseMatrixOrderAndFactor(benchmark::State &state)
{
    Ladder l(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        l.fill(sweep_w(i++));
        if (l.m.order_and_factor() != kLuOk) {
            state.SkipWithError("order_and_factor failed");
            break;
        }
    }
    state.counters["unknowns"] = l.n;
}
BENCHMARK(BM_SparseMatrixOrderAndFactor)->Arg(10)->Arg(50)->Arg(100);

// The plain KLU call sequence on the same matrices: klu_z_refactor with
// the pivot order of klu_z_factor, then klu_z_solve, without any check of
// the numbers; the reference the engine has to beat.
void BM_KluRefactorSolve(benchmark::State &state)
{
    Ladder l(static_cast<int>(state.range(0)));
    // The compressed-column form of the ladder, with the value pointers.
    const int n = l.n;
    std::vector<int> Ap(1, 0), Ai;
    std::vector<cplx *> src;
    for (int c = 0; c < n; c++) {
        for (int r = 0; r < n; r++)
            if (l.m.has_element(r, c)) {
                Ai.push_back(r);
                src.push_back(l.m.element(r, c));
            }
        Ap.push_back(static_cast<int>(Ai.size()));
    }
    std::vector<cplx> Ax(src.size());
    auto gather = [&] {
        for (size_t p = 0; p < src.size(); p++)
            Ax[p] = *src[p];
    };
    klu_common common;
    klu_defaults(&common);
    klu_symbolic *symbolic = klu_analyze(n, Ap.data(), Ai.data(), &common);
    l.fill(sweep_w(0));
    gather();
    double *ax = reinterpret_cast<double *>(Ax.data());
    klu_numeric *numeric = klu_z_factor(Ap.data(), Ai.data(), ax, symbolic, &common);
    if (!numeric)
        state.SkipWithError("klu_z_factor failed");
    std::vector<cplx> x(n);
    int i = 0;
    for (auto _ : state) {
        l.fill(sweep_w(i++));
        gather();
        if (!klu_z_refactor(Ap.data(), Ai.data(), ax, symbolic, numeric, &common)) {
            state.SkipWithError("klu_z_refactor failed");
            break;
        }
        std::fill(x.begin(), x.end(), cplx());
        x[n - 1] = 1.0;
        klu_z_solve(symbolic, numeric, n, 1, reinterpret_cast<double *>(x.data()), &common);
        benchmark::DoNotOptimize(x.data());
    }
    klu_z_free_numeric(&numeric, &common);
    klu_free_symbolic(&symbolic, &common);
    state.counters["unknowns"] = n;
}
BENCHMARK(BM_KluRefactorSolve)->Arg(10)->Arg(50)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
