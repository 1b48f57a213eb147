// The loop-gain columns of op-amps.
#include "circuit/loop_gain.h"

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/opamp_model.h"
#include "circuit/sweep.h"
#include "common/messages.h"
#include "common/output_types.h"
#include "common/result_table.h"

namespace {

cplx voltage(int node)
{
    if (node == GNDNODE)
        return 0;
    KES_CHECK(node >= 0 && node < circ.nnodes);
    return spa.sol[circ.ncomp + node];
}

}  // namespace

cplx compute_one_opstab(double f, int k)
{
    solve_at(SPA_LOOP_GAIN, f, k);
    // The per-frequency sensitivity update joins here, after the columns.
    return output_opstab(k, f);
}

cplx output_opstab(int k, double f)
{
    KES_CHECK(k >= 0 && k < circ.nop);
    const OpAmp &o = circ.oplist[k];
    cplx l = opgain(k, f) * (voltage(o.nodep) - voltage(o.nodem));
    for (int j = 0; j < o.opstab.t.notype; j++) {
        int type = o.opstab.t.otype[j];
        // Delays need a phase history that the loop gain does not keep.
        if (type < OT_DB || type > OT_ABS)
            gerror("circ.oplist[i].opstab.otype[k]");
        double v = otype_value(type, l, f, 0, 0);
        res_put(v);
        res_range(v, is_phase_type(type));
    }
    return l;
}
