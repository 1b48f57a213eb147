/*
 * Runs nested_dissection on small graphs and checks the elimination order it returns. An edge list
 * becomes a Pattern, whose Ap and Ai go to the function under test. The order must prove to be a
 * permutation before etree_height may index its arrays with it, hence the ASSERT ahead of the
 * height checks. The height is then held against a logarithmic bound for paths, or against the
 * natural order for the other graphs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "circuit/nested_dissection.h"
#include "common/random.h"

namespace {

// A symmetric pattern in compressed-column form from an edge list.
struct Pattern {
    int n;
    std::vector<int> Ap, Ai;

    Pattern(int size, const std::vector<std::pair<int, int>> &edges) : n(size)
    {
        // Each edge goes into both columns, which makes the pattern symmetric. Nothing is sorted
        // or merged: a self-loop enters its own column twice, and a repeated edge is stored again.
        std::vector<std::vector<int>> cols(n);
        for (auto e : edges) {
            cols[e.second].push_back(e.first);
            cols[e.first].push_back(e.second);
        }
        Ap.push_back(0);
        for (auto &c : cols) {
            // Column v occupies Ai from Ap[v] up to but not including Ap[v + 1], so Ap needs n + 1
            // entries.
            Ai.insert(Ai.end(), c.begin(), c.end());
            Ap.push_back(static_cast<int>(Ai.size()));
        }
    }
};

bool is_permutation_of_range(const std::vector<int> &order, int n)
{
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; i++)
        if (sorted[i] != i)
            return false;
    return static_cast<int>(order.size()) == n;
}

// Height of the elimination tree of the symmetric pattern in the given
// order (Liu's algorithm with path compression): the longest chain of
// eliminations that wait for each other.
int etree_height(const Pattern &g, const std::vector<int> &order)
{
    int n = g.n;
    std::vector<int> pos(n), parent(n, -1), ancestor(n, -1), height(n, 1);
    for (int k = 0; k < n; k++)
        pos[order[k]] = k;
    for (int k = 0; k < n; k++) {
        int v = order[k];
        for (int p = g.Ap[v]; p < g.Ap[v + 1]; p++) {
            int i = pos[g.Ai[p]];
            // Only neighbours eliminated before k matter, so a self-loop (i == k) is skipped. The
            // walk also stops on reaching k, which makes duplicate entries harmless.
            while (i != -1 && i < k) {
                int next = ancestor[i];
                // Pointing each visited vertex straight at k shortens later walks; parent is set
                // only where the walk meets a root.
                ancestor[i] = k;
                if (next == -1)
                    parent[i] = k;
                i = next;
            }
        }
    }
    int best = 0;
    for (int k = 0; k < n; k++) {
        // A parent comes later than its child, so height[k] is final when passed up. The path 0 -
        // 1 - 2 has height 3 in natural order but 2 in the order 0, 2, 1.
        if (parent[k] != -1)
            height[parent[k]] = std::max(height[parent[k]], height[k] + 1);
        best = std::max(best, height[k]);
    }
    return best;
}

std::vector<int> natural(int n)
{
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    return order;
}

TEST(NestedDissection, CutsAPathIntoAShallowTree)
{
    // A path eliminated from one end is one chain of n; dissected, its
    // tree is about log2(n) separators deep above leaves of kDissectionLeaf.
    for (int n : {5, 31, 100, 257}) {
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i + 1 < n; i++)
            edges.push_back({i, i + 1});
        Pattern g(n, edges);
        std::vector<int> order = nested_dissection(n, g.Ap.data(), g.Ai.data());
        ASSERT_TRUE(is_permutation_of_range(order, n)) << n;
        EXPECT_EQ(etree_height(g, natural(n)), n);
        EXPECT_LE(etree_height(g, order), 2 * std::ceil(std::log2(n)) + kDissectionLeaf) << n;
    }
}

TEST(NestedDissection, SeparatorOfAPathComesLast)
{
    // 0 - 1 - ... - 8: the middle vertex separates the two halves.
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < 8; i++)
        edges.push_back({i, i + 1});
    Pattern g(9, edges);
    std::vector<int> order = nested_dissection(9, g.Ap.data(), g.Ai.data());
    EXPECT_EQ(order.back(), 4);
}

struct GraphCase {
    const char *name;
    int n;
    std::vector<std::pair<int, int>> edges;
};

void PrintTo(const GraphCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<GraphCase> graph_cases()
{
    std::vector<GraphCase> cases;
    cases.push_back({"Empty", 0, {}});
    cases.push_back({"OneVertex", 1, {}});
    cases.push_back({"NoEdges", 7, {}});
    GraphCase star{"Star", 12, {}};
    for (int i = 1; i < 12; i++)
        star.edges.push_back({0, i});
    cases.push_back(star);
    GraphCase clique{"Clique", 9, {}};
    for (int i = 0; i < 9; i++)
        for (int j = i + 1; j < 9; j++)
            clique.edges.push_back({i, j});
    cases.push_back(clique);
    GraphCase pieces{"DisconnectedPaths", 40, {}};
    // Leaving out 9 - 10, 19 - 20 and 29 - 30 makes four paths of ten vertices.
    for (int i = 0; i + 1 < 40; i++)
        if (i % 10 != 9)
            pieces.edges.push_back({i, i + 1});
    cases.push_back(pieces);
    GraphCase grid{"Grid", 64, {}};
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            if (c + 1 < 8)
                grid.edges.push_back({8 * r + c, 8 * r + c + 1});
            if (r + 1 < 8)
                grid.edges.push_back({8 * r + c, 8 * r + c + 8});
        }
    cases.push_back(grid);
    frandseed(7);
    GraphCase random{"RandomWithSelfLoopsAndDuplicates", 150, {}};
    // Both ends index the columns of Pattern, so they must stay below the 150 vertices.
    for (int e = 0; e < 400; e++)
        random.edges.push_back({irand(150), irand(150)});
    cases.push_back(random);
    return cases;
}

class NestedDissectionGraphs : public ::testing::TestWithParam<GraphCase> {};

TEST_P(NestedDissectionGraphs, GivesAPermutationNoDeeperThanTheNaturalOrder)
{
    const GraphCase &c = GetParam();
    Pattern g(c.n, c.edges);
    std::vector<int> order = nested_dissection(c.n, g.Ap.data(), g.Ai.data());
    ASSERT_TRUE(is_permutation_of_range(order, c.n));
    // The natural height can be as low as 1 (NoEdges), so kDissectionLeaf is the floor of the
    // bound. Star chains all 12 vertices in natural order, because its centre goes first.
    EXPECT_LE(etree_height(g, order), std::max(etree_height(g, natural(c.n)), kDissectionLeaf));
}

INSTANTIATE_TEST_SUITE_P(Cases, NestedDissectionGraphs, ::testing::ValuesIn(graph_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
