// The loop-gain columns of op-amps.
#include "circuit/loop_gain.h"

#include "circuit/circuit.h"
#include "circuit/evaluators.h"
#include "common/messages.h"
#include "common/output_types.h"
#include "common/result_table.h"
#include "common/table_value.h"

std::complex<double> output_opstab(int k, double f, const std::vector<std::complex<double>> &x,
                                   int row, int col)
{
    KES_CHECK(k >= 0 && k < circ.nop);
    const OpAmp &o = circ.oplist[k];
    std::complex<double> l = loop_gain(f, x, k);
    for (int j = 0; j < o.opstab.t.notype; j++) {
        int type = o.opstab.t.otype[j];
        // Delays need a phase history that the loop gain does not keep.
        if (type < OT_DB || type > OT_ABS)
            gerror("circ.oplist[i].opstab.otype[k]");
        double v = otype_value(type, l, f, 0, 0);
        res_put(row, col + j, v, is_phase_type(type), non_finite_reason(type, l, f, 0));
    }
    return l;
}
