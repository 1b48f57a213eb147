// Nelder-Mead simplex.
#include "fit/simplex.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/random.h"
#include "common/settings.h"

namespace {

// The simplex of one run: the vertices, the running sum of their
// coordinates, and the order of the vertices by value (best first), kept as
// indices so that sorting moves no fit points.
struct Simplex {
    // The array belongs to amoeba's caller and is changed in place; it must hold n + 1 vertices.
    FitPoint *v;
    int n;
    double psum[MAXPARAM];
    int order[MAXPARAM + 1];

    void sum_coordinates()
    {
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k <= n; k++)
                s += v[k].x[j];
            psum[j] = s;
        }
    }

    // Insertion sort by f: the order changes little from one iteration to
    // the next, and equal values keep their order, so a seed reproduces a
    // run everywhere.
    void sort()
    {
        for (int k = 1; k <= n; k++) {
            const int idx = order[k];
            int m = k;
            while (m > 0 && v[order[m - 1]].f > v[idx].f) {
                order[m] = order[m - 1];
                m--;
            }
            order[m] = idx;
        }
    }

    const FitPoint &best() const { return v[order[0]]; }
};

// Checks the running coordinate sum against a fresh one and reports drift.
void check_psum(const Simplex &s)
{
    for (int j = 0; j < s.n; j++) {
        double sum = 0, largest = 0;
        for (int k = 0; k <= s.n; k++) {
            sum += s.v[k].x[j];
            largest = std::fmax(largest, std::fabs(s.v[k].x[j]));
        }
        // The tolerance is relative to the largest coordinate, and a coordinate that is zero in
        // every vertex is skipped to avoid dividing by zero. Drift is only printed, not corrected.
        if (largest > 0 && std::fabs(sum - s.psum[j]) / largest > 1e-10)
            printf("\n*** j=%d psum=%g testpsum=%g pmax[j]=%g diff=%g\n", j, s.psum[j], sum,
                   largest, s.psum[j] - sum);
    }
}

// The trial point centroid + a (worst - centroid), with the centroid of the
// vertices other than h; replaces vertex h when it is better.
double amotry(FitObjective &obj, Simplex &s, int h, double a)
{
    const int n = s.n;
    // psum includes vertex h, so the trial formula takes it out again: (1 - a)/n (psum - x_h) + a
    // x_h = b psum - (b - a) x_h. With n = 2, a = -1 and coordinates 0, 2 and 6 (worst), b = 1 and
    // the trial is 8 - 2 * 6 = -4, the mirror image of 6 about the centroid 1.
    const double b = (1 - a) / n;
    FitPoint trial = s.v[h];
    for (int j = 0; j < n; j++)
        trial.x[j] = b * s.psum[j] - (b - a) * s.v[h].x[j];
    obj.evaluate(trial);
    if (trial.f < s.v[h].f) {
        // The sum must be updated while vertex h still holds its old coordinates.
        for (int j = 0; j < n; j++)
            s.psum[j] += trial.x[j] - s.v[h].x[j];
        s.v[h] = trial;
    }
    check_psum(s);
    // The value is returned even when the trial was rejected, since amoeba picks its next step
    // from it.
    return trial.f;
}

}  // namespace

int equal(double a, double b)
{
    const double scale = std::fmax(1e-10, std::fmax(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) / scale < 1e-10;
}

double getspan(const FitPoint *v, int n)
{
    double span2 = 0;
    for (int k = 0; k <= n; k++)
        for (int m = k + 1; m <= n; m++) {
            double d2 = 0;
            for (int j = 0; j < n; j++) {
                const double d = v[k].x[j] - v[m].x[j];
                d2 += d * d;
            }
            span2 = std::fmax(span2, d2);
        }
    return std::sqrt(span2);
}

void startvectors(int n, FitPoint *v, int randomize)
{
    if (!(n >= 1 && n <= MAXPARAM))
        gerror("n <= MAXPARAM");
    int perm[MAXPARAM];
    int flip = 0;
    if (randomize) {
        rndperm(perm, n);
        flip = irand(2);
    } else {
        for (int i = 0; i < n; i++)
            perm[i] = i;
    }
    for (int i = 0; i < n; i++) {
        const int axis = perm[i];
        // For n = 2 this gives c = 1, then c = 0.866, hence the triangle (1, 0), (-0.5, 0.866),
        // (-0.5, -0.866).
        double c = std::sqrt(static_cast<double>(n + 1) * (n - i) / (static_cast<double>(n) * (n - i + 1)));
        if (flip)
            c = -c;
        for (int k = 0; k < i; k++)
            v[k].x[axis] = 0;
        v[i].x[axis] = c;
        // The n - i later vertices share -c equally, which keeps the centre at the origin; i < n,
        // so the divisor is at least 1.
        for (int k = i + 1; k <= n; k++)
            v[k].x[axis] = -c / (n - i);
    }
}

void amoeba(FitObjective &obj, FitPoint *v, double tol)
{
    Simplex s;
    s.v = v;
    s.n = obj.nparam();
    const int n = s.n;
    for (int k = 0; k <= n; k++)
        s.order[k] = k;
    s.sum_coordinates();

    // The evaluation limit counts from here, so earlier runs on the same objective don't use it
    // up.
    const long n0 = obj.evaluations();
    double prevbest = 9e99, prevtotal = -9e99, threshold = 9e99;
    bool finished = false;
    for (;;) {
        s.sort();
        double total = 0;
        for (int k = 0; k <= n; k++)
            total += v[k].f;
        // With n = 1, nhi is the best vertex itself, so every reflection that fails to reach the
        // best value leads to a contraction.
        const int lo = s.order[0], hi = s.order[n], nhi = s.order[n - 1];
        const double flo = v[lo].f, fhi = v[hi].f;

        if (equal(flo, prevbest) && equal(total, prevtotal)) {
            message("no progress in simplex");
            if (n == 1) {
                finished = true;
                break;
            }
        }
        if (obj.evaluations() - n0 > 2500L * n) {
            message("no progress in simplex2");
            finished = true;
            break;
        }
        prevbest = flo;
        if (tol > 2 * std::fabs(fhi - flo) / std::fmax(in.sim_tolmin, std::fabs(fhi) + std::fabs(flo)))
            break;
        // Status is reported again only after the best value falls below 0.9 of the last one
        // reported: after 100, at 89 but not at 95.
        if (flo < threshold) {
            obj.status(v[lo], "Splx", strf("span=%.3g", getspan(v, n)));
            threshold = 0.9 * flo;
        }

        const double y = amotry(obj, s, hi, -1);
        if (y <= flo) {
            // An accepted reflection already sits in vertex hi, so the factor 2 moves it on in the
            // same direction, to twice its distance from the centroid.
            amotry(obj, s, hi, 2);
        } else if (y >= v[nhi].f) {
            // Read after the reflection, which may have replaced vertex hi: the contraction then
            // starts from the better of the old worst and the reflected point, and must improve on
            // that one.
            const double ysave = v[hi].f;
            const double yc = amotry(obj, s, hi, 0.5);
            const double span = getspan(v, n);
            if (span < tol) {
                obj.status(s.best(), "Sout", strf("span=%.3g < %g", span, tol));
                finished = true;
                break;
            }
            if (yc >= ysave) {
                // Shrink every vertex half-way towards the best.
                for (int k = 0; k <= n; k++) {
                    if (k == lo)
                        continue;
                    for (int j = 0; j < n; j++)
                        v[k].x[j] = 0.5 * (v[k].x[j] + v[lo].x[j]);
                    obj.evaluate(v[k]);
                }
                // Nearly all vertices moved without amotry, so the running sum must be rebuilt
                // before the next trial point uses it.
                s.sum_coordinates();
                threshold = 9e99;
            }
        }
        prevtotal = total;
    }
    if (!finished)
        obj.status(s.best(), "Sout", strf("span=%.3g", getspan(v, n)));

    // Leave the best vertex first.
    s.sort();
    if (s.order[0] != 0) {
        FitPoint tmp = v[0];
        v[0] = v[s.order[0]];
        v[s.order[0]] = tmp;
    }
}

void simplex(FitObjective &obj, FitPoint &point, double len, double tol)
{
    const int n = obj.nparam();
    const FitPoint psave = point;
    std::vector<FitPoint> v(n + 1);
    startvectors(n, v.data(), 1);
    for (int k = 0; k <= n; k++) {
        FitPoint &p = v[k];
        // The unit vector is saved first because p is then overwritten with the whole start point.
        const FitPoint unit = p;
        p = point;
        for (int j = 0; j < n; j++)
            p.x[j] = point.x[j] + len * unit.x[j];
        obj.evaluate(p);
    }
    amoeba(obj, v.data(), tol);
    // The start point is the centre of the simplex and not a vertex, so even the best vertex can
    // be worse than it.
    if (v[0].f < point.f)
        point = v[0];
    // The negated comparison also catches a NaN value.
    if (!(point.f <= psave.f))
        gerror("p0->f <= psave.f");
}
