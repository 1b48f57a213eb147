// The maximum-input column and its limiter memory.
#include "circuit/max_input.h"

#include <cmath>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/nodal_matrix.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"
#include "common/side_report.h"

namespace {

// Limit kinds, in the codes of itform().
enum { kVoltage = 1, kCurrent = 2, kSlewRate = 3 };

// What limited the input at the previous reporting frequency (-1: nothing
// yet).
int linputmaxt = -1, linputmaxi = -1;

double node_magnitude(int node)
{
    if (node == GNDNODE)
        return 0;
    KES_CHECK(node >= 0 && node < circ.nnodes);
    return std::abs(spa.sol[circ.ncomp + node]);
}

}  // namespace

void max_input_init()
{
    linputmaxt = -1;
    linputmaxi = -1;
}

double max_input(double f, bool report)
{
    double a;
    switch (circ.maxinput) {
    case 1:
        a = 1;
        break;
    case 2:
        a = circ.ufactor * node_magnitude(circ.maxsignal);
        break;
    case 3:
        KES_CHECK(circ.maxsignal >= 0 && circ.maxsignal < circ.nunk);
        a = circ.ifactor * std::abs(spa.sol[circ.maxsignal]);
        break;
    default:
        gerror("output_tf: circ.maxinput");
    }

    double b = 9e99;
    int kind = -1, op = -1;
    auto candidate = [&](double limit, int k, int i) {
        if (limit < b) {
            b = limit;
            kind = k;
            op = i;
        }
    };
    const int first = circ.nc + circ.nl + 2 * circ.ntr;
    for (int i = 0; i < circ.nop; i++) {
        const OpAmp &o = circ.oplist[i];
        double u = circ.ufactor * node_magnitude(o.nodeo);
        double c = std::abs(spa.sol[first + i]) * circ.ifactor;
        // An output that does not move, or moves at 0 Hz, sets no limit of
        // that kind (the quotient would be infinite or undefined).
        if (u > 0) {
            candidate(a * o.umax / u, kVoltage, i);
            if (f > 0)
                candidate(a * o.sr / (kTwoPi * f * u), kSlewRate, i);
        }
        if (c > 0)
            candidate(a * o.imax / c, kCurrent, i);
    }

    if (report && (kind != linputmaxt || op != linputmaxi)) {
        if (kind > 0)
            side_report_put(strf("from %s onwards input is limited by %s.\n", fform(f).c_str(),
                                 itform(kind, op).c_str()));
        linputmaxt = kind;
        linputmaxi = op;
    }
    return b;
}
