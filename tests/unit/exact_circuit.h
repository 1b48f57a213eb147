// Exact references for the circuit the last run set up: the solution of the
// matrix kes fills at a frequency, and its condition, in 512-bit
// arithmetic; and the accuracy notes of a result table.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "common/numbers.h"
#include "exact_solve.h"

namespace exact_circuit {

// The stamps of the matrix kes fills at f in its analysis mode, one by one
// (several at one entry add up in the exact solve, without the rounding of
// the matrix's stored sum).
inline std::vector<std::tuple<int, int, std::complex<double>>> matrix_at(double f)
{
    spa_fill(circ.compmode, f, 0);
    std::vector<std::tuple<int, int, std::complex<double>>> entries;
    for (size_t k = 0; k < spa.stamps.size(); k++)
        entries.emplace_back(spa.stamp_at[k].first, spa.stamp_at[k].second, *spa.stamps[k]);
    return entries;
}

// The exact solution at f, in kes's scaled unknowns; empty when the matrix
// is singular.
inline std::vector<std::complex<double>> solution(double f)
{
    auto entries = matrix_at(f);
    std::vector<std::complex<double>> rhs(circ.nunk);
    spa_rhs(circ.compmode, 0, rhs);
    return exact::solve(circ.nunk, entries, rhs);
}

// Skeel's condition number || |A^-1| |A| || of the matrix at f, from its
// inverse; infinite when it is singular.
inline double skeel_condition(double f)
{
    // The entries as the stamps add up, each position once.
    std::vector<std::tuple<int, int, std::complex<double>>> entries;
    {
        std::map<std::pair<int, int>, std::complex<double>> sum;
        for (const auto &e : matrix_at(f))
            sum[{std::get<0>(e), std::get<1>(e)}] += std::get<2>(e);
        for (const auto &e : sum)
            entries.emplace_back(e.first.first, e.first.second, e.second);
    }
    const int n = circ.nunk;
    std::vector<double> rowsum(n, 0.0), row(n, 0.0);
    for (const auto &e : entries)
        rowsum[std::get<0>(e)] += std::abs(std::get<2>(e).real()) + std::abs(std::get<2>(e).imag());
    for (int k = 0; k < n; k++) {
        std::vector<std::complex<double>> unit(n);
        unit[k] = 1;
        auto column = exact::solve(n, entries, unit);
        if (column.empty())
            return HUGE_VAL;
        for (int i = 0; i < n; i++)
            row[i] += (std::abs(column[i].real()) + std::abs(column[i].imag())) * rowsum[k];
    }
    return *std::max_element(row.begin(), row.end());
}

// The accuracy a "#!!" note of the table states for frequency f: its
// estimate, infinite for "no correct digit", 0 without a note.
inline double noted_accuracy(const std::string &table, double f)
{
    const std::string head = "#!! at " + fform(f) + " the results ";
    size_t p = table.find(head);
    if (p == std::string::npos)
        return 0;
    const std::string rest = table.substr(p + head.size(), 40);
    double estimate;
    if (sscanf(rest.c_str(), "are accurate to about %lf", &estimate) == 1)
        return estimate;
    return HUGE_VAL;
}

}  // namespace exact_circuit
