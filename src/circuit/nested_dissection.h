// Nested-dissection ordering of a small sparse symmetric graph.
//
// The graph is split by a small set of vertices (a separator) into parts
// that do not touch each other, the parts are ordered the same way, and the
// separator comes last.  Eliminating in this order keeps the parts
// independent until their separator: the factorisation becomes a shallow
// tree of short chains instead of one long chain, which a processor can
// work on side by side.  Separators are taken from breadth-first level
// structures rooted at a pseudo-peripheral vertex (A. George, "Nested
// dissection of a regular finite element mesh", SIAM J. Numer. Anal. 10,
// 1973; George and Liu, "Computer Solution of Large Sparse Positive
// Definite Systems", 1981), which suits the long, thin graphs of circuits
// well; no graph-partitioning library is needed.
#pragma once

#include <vector>

// Parts of at most this many vertices are not split further.
constexpr int kDissectionLeaf = 4;

// Ordering of the n vertices of the graph whose edges are the off-diagonal
// entries of the n-by-n pattern (Ap, Ai) in compressed-column form, taken
// symmetrically (an entry (i, j) links i and j both ways; the diagonal and
// duplicates are ignored).  Returns the permutation: position k holds
// vertex order[k].
std::vector<int> nested_dissection(int n, const int *Ap, const int *Ai);
