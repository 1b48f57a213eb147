// Nested-dissection ordering from breadth-first level structures.
#include "circuit/nested_dissection.h"

#include <algorithm>

#include "common/messages.h"

namespace {

// The graph in adjacency form and the scratch arrays of the dissection.
class Dissection {
public:
    Dissection(int n, const int *Ap, const int *Ai) : n_(n), label_(n, 0), dist_(n, -1)
    {
        std::vector<std::vector<int>> adj(n);
        for (int j = 0; j < n; j++)
            for (int p = Ap[j]; p < Ap[j + 1]; p++) {
                int i = Ai[p];
                KES_CHECK(i >= 0 && i < n);
                if (i != j) {
                    adj[i].push_back(j);
                    adj[j].push_back(i);
                }
            }
        start_.assign(n + 1, 0);
        for (int v = 0; v < n; v++) {
            std::sort(adj[v].begin(), adj[v].end());
            adj[v].erase(std::unique(adj[v].begin(), adj[v].end()), adj[v].end());
            start_[v + 1] = start_[v] + static_cast<int>(adj[v].size());
            next_.insert(next_.end(), adj[v].begin(), adj[v].end());
        }
    }

    std::vector<int> order()
    {
        // Tasks on an explicit stack (a badly splitting graph could nest
        // deeply): dissect a vertex set, or emit one as it stands.  The
        // parts are pushed after their separator so that they come out
        // first.
        struct Task {
            bool dissect;
            std::vector<int> vertices;
        };
        std::vector<int> out;
        std::vector<int> all(n_);
        for (int v = 0; v < n_; v++)
            all[v] = v;
        std::vector<Task> stack;
        stack.push_back({true, all});
        while (!stack.empty()) {
            Task task = std::move(stack.back());
            stack.pop_back();
            if (!task.dissect || task.vertices.empty()) {
                out.insert(out.end(), task.vertices.begin(), task.vertices.end());
                continue;
            }
            int tag = ++tags_;
            for (int v : task.vertices)
                label_[v] = tag;
            std::vector<std::vector<int>> components;
            for (int v : task.vertices)
                if (dist_[v] < 0)
                    components.push_back(levels(v, tag));
            for (const auto &c : components)
                for (int v : c)
                    dist_[v] = -1;
            if (components.size() > 1) {
                for (auto c = components.rbegin(); c != components.rend(); ++c)
                    stack.push_back({true, std::move(*c)});
                continue;
            }
            std::vector<int> part[3];  // before, after, separator
            split(components[0], tag, part);
            stack.push_back({false, std::move(part[2])});
            if (!part[1].empty())
                stack.push_back({true, std::move(part[1])});
            if (!part[0].empty())
                stack.push_back({true, std::move(part[0])});
        }
        KES_CHECK(static_cast<int>(out.size()) == n_);
        return out;
    }

private:
    // Breadth-first search from `root` over the vertices labelled `tag`:
    // the vertices in the order visited, dist_ holding their levels.
    std::vector<int> levels(int root, int tag)
    {
        std::vector<int> visited{root};
        dist_[root] = 0;
        for (size_t h = 0; h < visited.size(); h++) {
            int v = visited[h];
            for (int p = start_[v]; p < start_[v + 1]; p++) {
                int w = next_[p];
                if (label_[w] == tag && dist_[w] < 0) {
                    dist_[w] = dist_[v] + 1;
                    visited.push_back(w);
                }
            }
        }
        return visited;
    }

    int degree(int v, int tag) const
    {
        int d = 0;
        for (int p = start_[v]; p < start_[v + 1]; p++)
            d += label_[next_[p]] == tag;
        return d;
    }

    // Splits a connected vertex set into the parts before and after a
    // separating level of a level structure and the level itself; a set too
    // small or too compact to split goes whole into the separator part,
    // which keeps its breadth-first order.
    void split(const std::vector<int> &vertices, int tag, std::vector<int> part[3])
    {
        if (static_cast<int>(vertices.size()) <= kDissectionLeaf) {
            part[2] = vertices;
            return;
        }
        // A pseudo-peripheral root (George and Liu): restart from a vertex
        // of least degree in the last level while the depth grows.
        std::vector<int> visited = levels(vertices.front(), tag);
        int depth = dist_[visited.back()];
        for (int round = 0; round < 8; round++) {
            int best = visited.back();
            for (int v : visited)
                if (dist_[v] == depth && degree(v, tag) < degree(best, tag))
                    best = v;
            for (int v : visited)
                dist_[v] = -1;
            std::vector<int> again = levels(best, tag);
            int again_depth = dist_[again.back()];
            visited.swap(again);
            if (again_depth <= depth)
                break;
            depth = again_depth;
        }
        depth = dist_[visited.back()];
        if (depth < 2) {
            for (int v : visited)
                dist_[v] = -1;
            part[2] = visited;
            return;
        }
        // The smallest level in the middle third, the most central of them
        // on a tie.
        std::vector<int> count(depth + 1, 0);
        for (int v : visited)
            count[dist_[v]]++;
        int lo = std::max(1, depth / 3), hi = std::min(depth - 1, (2 * depth + 2) / 3);
        int sep = std::max(lo, std::min(hi, depth / 2));
        for (int l = lo; l <= hi; l++)
            if (count[l] < count[sep] ||
                (count[l] == count[sep] && std::abs(2 * l - depth) < std::abs(2 * sep - depth)))
                sep = l;
        for (int v : visited) {
            int l = dist_[v];
            part[l < sep ? 0 : l > sep ? 1 : 2].push_back(v);
            dist_[v] = -1;
        }
    }

    int n_;
    std::vector<int> start_, next_;  // neighbours of v: next_[start_[v] .. start_[v+1]-1]
    std::vector<int> label_;         // tag of the task a vertex belongs to
    std::vector<int> dist_;          // breadth-first level, -1 outside a search
    int tags_ = 0;
};

}  // namespace

std::vector<int> nested_dissection(int n, const int *Ap, const int *Ai)
{
    KES_CHECK(n >= 0);
    return Dissection(n, Ap, Ai).order();
}
