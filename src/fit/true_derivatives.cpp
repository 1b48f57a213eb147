// Central differences of the objective.
#include "fit/true_derivatives.h"

#include "fit/packed_symmetric.h"

// The centre value f0 is computed once and serves all n diagonal differences. The work is done on
// the copy t, because evaluate writes its result into the point it is given.
int truederivsl(FitObjective &obj, const FitPoint &point, int check, double h, double *alpha,
                double *beta)
{
    const int n = obj.nparam();
    FitPoint t = point;
    obj.evaluate(t);
    const double f0 = t.f;

    int result = 0;
    for (int i = 0; i < n; i++) {
        const double xi = point.x[i];
        t = point;
        t.x[i] = xi + h;
        obj.evaluate(t);
        const double fp = t.f;
        t.x[i] = xi - h;
        obj.evaluate(t);
        const double fm = t.f;
        // The steps as actually represented, not h itself: x + h - x is not
        // exactly h for most x.
        const double hp = (xi + h) - xi;
        const double hm = xi - (xi - h);
        // For f = x*x at x = 1 with h = 0.1, the values 1.21, 0.81 and 1 give d2 = 2, so alpha is
        // 1 and beta is -1. The quotient beta/alpha = -1 is the step to the minimum at 0, which is
        // why beta carries the minus sign.
        const double d2 = (fp + fm - 2 * f0) / (hp * hm);
        alpha[pi(i, i)] = d2 / 2;
        beta[i] = -0.5 * (fp - fm) / ((xi + h) - (xi - h));
        if (check && d2 < 0)
            result = 1;
    }
    if (result)
        return 1;

    for (int j = 1; j < n; j++) {
        const double xj = point.x[j];
        const double spanj = (xj + h) - (xj - h);
        for (int i = 0; i < j; i++) {
            const double xi = point.x[i];
            const double spani = (xi + h) - (xi - h);
            double f[4];  // (+,+), (+,-), (-,+), (-,-); the first sign belongs to x_j
            for (int k = 0; k < 4; k++) {
                t = point;
                t.x[j] = k < 2 ? xj + h : xj - h;
                t.x[i] = k % 2 == 0 ? xi + h : xi - h;
                obj.evaluate(t);
                f[k] = t.f;
            }
            // Each span is about 2h, so their product already holds the factor 4 of the mixed
            // difference; 0.5 only halves the derivative.
            alpha[pi(i, j)] = 0.5 * (f[0] - f[1] - f[2] + f[3]) / (spanj * spani);
        }
    }
    return 0;
}
