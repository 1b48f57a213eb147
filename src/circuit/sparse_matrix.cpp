// The complex sparse matrix of a circuit: value slots behind stable handles,
// the compressed-column pattern built from them once, and the factorisation.
#include "circuit/sparse_matrix.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "circuit/klu_lu.h"
#include "circuit/replay_lu.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/protected_files.h"

struct SparseMatrix::Impl {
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
    bool ordering_chosen = false;
    bool factored = false;    // the last factorisation succeeded
    bool use_replay = false;  // ... and its factors are the replay's
    int orderings = 0;        // pivot orders chosen
    int singular_column = -1;  // of the last factorisation, when singular

    long long key(int r, int c) const { return static_cast<long long>(r) * n + c; }
    cplx &slot(int s) const { return blocks[s / kBlock][s % kBlock]; }
    int build();
    void gather();
    void compile(ReplayLu &r, const KluLu &lu) const
    {
        if (r.compiled_for(lu.row_order(), lu.col_order(), lu.blocks(), lu.block_bounds()))
            r.refresh_bounds(lu.row_scale());
        else
            r.compile(n, Ap.data(), Ai.data(), src.data(), lu.row_order(), lu.col_order(),
                      lu.row_scale(), lu.blocks(), lu.block_bounds());
    }
    void choose_ordering();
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
    klu = std::make_unique<KluLu>();
    replay = ReplayLu();  // compiled for the old pattern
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
}

int SparseMatrix::order_and_factor()
{
    Impl &m = *impl_;
    m.factored = false;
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
    m.compile(m.replay, *m.klu);
    if (!m.ordering_chosen)
        m.choose_ordering();
    m.use_replay = m.replay.factor();
    m.factored = true;
    return kLuOk;
}

int SparseMatrix::refactor()
{
    Impl &m = *impl_;
    if (!m.built || !m.factored)
        return order_and_factor();
    m.singular_column = -1;
    if (m.use_replay) {
        // A zero or negligible pivot or a large multiplier means the kept
        // order does not suit these values: a solve with these factors could
        // return garbage, so a new order is chosen for them (and the matrix
        // is reported singular only when no order helps).
        if (m.replay.factor())
            return kLuOk;
        return order_and_factor();
    }
    m.gather();
    int before = m.klu->orderings();
    int status = m.klu->refactor(m.Ax.data());
    m.orderings += m.klu->orderings() - before;
    m.factored = status == kLuOk;
    m.singular_column = m.klu->singular_column();
    return status;
}

int SparseMatrix::singular_column() const
{
    return impl_->singular_column;
}

int SparseMatrix::orderings() const
{
    return impl_->orderings;
}

void SparseMatrix::solve(cplx *x)
{
    Impl &m = *impl_;
    KES_CHECK(m.built && m.factored);
    if (m.use_replay)
        m.replay.solve(x);
    else
        m.klu->solve(x);
}

void SparseMatrix::solve_transposed(cplx *x)
{
    Impl &m = *impl_;
    KES_CHECK(m.built && m.factored);
    if (m.use_replay)
        m.replay.solve_transposed(x);
    else
        m.klu->solve_transposed(x);
}

bool SparseMatrix::write(const std::string &file, const std::string &label) const
{
    const Impl &m = *impl_;
    check_output_file(file);
    FILE *fp = fopen(file.c_str(), "w");
    if (!fp)
        return false;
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
    bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    ok = (fclose(fp) == 0) && ok;
    return ok;
}
