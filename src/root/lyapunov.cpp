// The Lyapunov equation of a companion matrix as a sparse linear system.
#include "root/lyapunov.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"

namespace {

constexpr int kMaxPools = 20;   // pools of entries at most
constexpr int kFirstPool = 10;  // entries of the first pool; each next one doubles

// The matrix D of the system: u x u references to entries, null meaning 0.
// The entries come from pools that are freed all at once; each is set up
// (and allocates its digits) only when first used.
class MatD {
public:
    MatD(int u) : u_(u)
    {
        try {
            fill_.assign(static_cast<size_t>(u) * u, nullptr);
        } catch (const std::bad_alloc &) {
            gerror("cannot allocate 'fill' in 'rnd_matd'");
        }
        add_pool(kFirstPool);
    }
    ~MatD() { rnd_matd_free(); }
    MatD(const MatD &) = delete;
    MatD &operator=(const MatD &) = delete;

    mpf_ptr &at(int r, int c) { return fill_[static_cast<size_t>(r) * u_ + c]; }

    // The entry (r, c), taken from the pools when it is still 0.
    mpf_ptr entry(int r, int c)
    {
        mpf_ptr &e = at(r, c);
        if (!e)
            e = rnd_matd_get();
        return e;
    }

    // Adds x to entry (r, c).
    void rnd_matd_add(int r, int c, long x)
    {
        mpf_ptr e = entry(r, c);
        if (x >= 0)
            mpf_add_ui(e, e, static_cast<unsigned long>(x));
        else
            mpf_sub_ui(e, e, static_cast<unsigned long>(-x));
    }
    void rnd_matd_add(int r, int c, const mpf_class &x)
    {
        mpf_ptr e = entry(r, c);
        mpf_add(e, e, x.get_mpf_t());
    }

    void swap_rows(int a, int b)
    {
        std::swap_ranges(&at(a, 0), &at(a, 0) + u_, &at(b, 0));
    }

    void rnd_matd_solve(std::vector<mpf_class> &rhs);

private:
    mpf_ptr rnd_matd_get()
    {
        if (pool_taken_ == pool_max_) {
            if (static_cast<int>(pool_.size()) == kMaxPools)
                gerror("cannot allocate 'pool' in 'rnd_matd_get'");
            add_pool(2 * pool_max_);
            if (in.rnd_debug)
                fputs(strf(" new pool #%d: %d\n", static_cast<int>(pool_.size()) - 1, pool_max_)
                          .c_str(),
                      stdout);
        }
        mpf_ptr e = &pool_.back()[pool_taken_++];
        poolfill_.back() = pool_taken_;
        mpf_init(e);
        return e;
    }

    void add_pool(int capacity)
    {
        try {
            pool_.emplace_back(new __mpf_struct[capacity]);
            poolfill_.push_back(0);
        } catch (const std::bad_alloc &) {
            gerror("cannot allocate 'pool' in 'rnd_matd_get'");
        }
        pool_max_ = capacity;
        pool_taken_ = 0;
    }

    // Clears every entry handed out; the pools go with the object.
    void rnd_matd_free()
    {
        for (size_t k = 0; k < pool_.size(); k++)
            for (int i = 0; i < poolfill_[k]; i++)
                mpf_clear(&pool_[k][i]);
        poolfill_.assign(poolfill_.size(), 0);
    }

    int u_;
    std::vector<mpf_ptr> fill_;
    std::vector<std::unique_ptr<__mpf_struct[]>> pool_;
    std::vector<int> poolfill_;  // entries in use in each pool
    int pool_max_ = 0;           // capacity of the newest pool
    int pool_taken_ = 0;         // entries used in the newest pool
};

void MatD::rnd_matd_solve(std::vector<mpf_class> &rhs)
{
    mpf_class big, mag, factor, t;
    std::vector<int> cols;
    for (int p = 0; p < u_ - 1; p++) {
        int prow = -1;
        big = 0;
        for (int r = p; r < u_; r++) {
            mpf_ptr e = at(r, p);
            if (!e)
                continue;
            mpf_abs(mag.get_mpf_t(), e);
            if (cmp(mag, big) > 0) {
                big = mag;
                prow = r;
            }
        }
        if (prow < 0)
            gerror("rnd_matd_solve: Matrix D singular.");
        if (prow != p) {
            swap_rows(prow, p);
            mpf_swap(rhs[prow].get_mpf_t(), rhs[p].get_mpf_t());
        }
        mpf_srcptr pivot = at(p, p);
        cols.clear();
        for (int c = p + 1; c < u_; c++)
            if (at(p, c))
                cols.push_back(c);
        for (int r = p + 1; r < u_; r++) {
            mpf_ptr &e = at(r, p);
            if (!e)
                continue;
            mpf_div(factor.get_mpf_t(), e, pivot);
            mpf_neg(factor.get_mpf_t(), factor.get_mpf_t());
            e = nullptr;
            for (int c : cols) {
                mpf_ptr d = entry(r, c);
                mpf_mul(t.get_mpf_t(), factor.get_mpf_t(), at(p, c));
                mpf_add(d, d, t.get_mpf_t());
            }
            mpf_mul(t.get_mpf_t(), factor.get_mpf_t(), rhs[p].get_mpf_t());
            mpf_add(rhs[r].get_mpf_t(), rhs[r].get_mpf_t(), t.get_mpf_t());
        }
    }
    for (int i = u_ - 1; i >= 0; i--) {
        mpf_ptr d = at(i, i);
        if (!d || mpf_sgn(d) == 0)
            gerror("rnd_matd_solve: Matrix D singular.");
        for (int c = i + 1; c < u_; c++)
            if (mpf_ptr e = at(i, c)) {
                mpf_mul(t.get_mpf_t(), e, rhs[c].get_mpf_t());
                mpf_sub(rhs[i].get_mpf_t(), rhs[i].get_mpf_t(), t.get_mpf_t());
            }
        mpf_div(rhs[i].get_mpf_t(), rhs[i].get_mpf_t(), d);
    }
}

// Number of the unknown (and of the equation) of the pair {a, b}.
int pair_index(int a, int b)
{
    return a <= b ? b * (b + 1) / 2 + a : a * (a + 1) / 2 + b;
}

}  // namespace

void rnd_matd(int n, int u, const std::vector<mpf_class> &den, std::vector<mpf_class> &rhs)
{
    KES_CHECK(n >= 1 && u == n * (n + 1) / 2 && den.size() == static_cast<size_t>(n) + 1 &&
              rhs.size() == static_cast<size_t>(u));
    MatD D(u);
    mpf_class minus_d;
    // Equation (i, j): sum_k A_c[i][k] Q[k][j] + sum_k Q[i][k] A_c[j][k] = G[i][j].
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++) {
            const int eq = pair_index(i, j);
            if (i + 1 < n)
                D.rnd_matd_add(eq, pair_index(i + 1, j), 1);
            if (j + 1 < n)
                D.rnd_matd_add(eq, pair_index(i, j + 1), 1);
            for (int k = 0; k < n; k++) {
                if (sgn(den[k]) == 0)
                    continue;
                minus_d = -den[k];
                if (i == n - 1)
                    D.rnd_matd_add(eq, pair_index(k, j), minus_d);
                if (j == n - 1)
                    D.rnd_matd_add(eq, pair_index(i, k), minus_d);
            }
        }
    D.rnd_matd_solve(rhs);
}
