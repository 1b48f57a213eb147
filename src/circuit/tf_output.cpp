// The transfer-function columns and the group-delay memory.
#include "circuit/tf_output.h"

#include "circuit/circuit.h"
#include "circuit/max_input.h"
#include "circuit/nodal_matrix.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numerics.h"
#include "common/output_types.h"
#include "common/result_table.h"

namespace {

// The group delay needs the phase of the same output at the previous
// evaluation; one output may carry it.
cplx gd_z = 0;
double gd_f = 0;

struct Outputs {
    double f;
    bool preparing;
    bool first_found = false;
    cplx first = 0;
    bool gd_found = false;
    cplx gd_new = 0;

    // One complex output with its types; `field` names the output in the
    // message of a bad type code ("circ.uout[i]").
    void put(cplx z, const OutputTypes &t, const char *field)
    {
        if (!first_found) {
            first = z;
            first_found = true;
        }
        for (int k = 0; k < t.notype; k++) {
            int type = t.otype[k];
            if (type < OT_DB || type > OT_GDEL)
                gerror(strf("%s.otype[k]", field));
            if (type == OT_GDEL) {
                gd_found = true;
                gd_new = z;
            }
            if (preparing)
                continue;
            double v = otype_value(type, z, f, gd_z, gd_f);
            res_put(v);
            res_range(v, is_phase_type(type));
        }
    }

    // One real column that is no complex output with types.
    void put_value(double v)
    {
        if (!first_found) {
            first = v;
            first_found = true;
        }
        if (preparing)
            return;
        res_put(v);
        res_range(v, false);
    }
};

// Voltage of node n in the solution; ground is 0.
cplx voltage(int node)
{
    if (node == GNDNODE)
        return 0;
    KES_CHECK(node >= 0 && node < circ.nnodes);
    return spa.sol[circ.ncomp + node];
}

}  // namespace

void tf_output_init()
{
    gd_z = 0;
    gd_f = 0;
}

cplx output_tf(double f, bool preparing)
{
    Outputs out{f, preparing};
    double factor = circ.factorsign * circ.factor;

    for (const VoltageOutput &u : circ.uout)
        out.put(factor * circ.ufactor * voltage(u.node), u.t, "circ.uout[i]");

    for (const CurrentOutput &c : circ.iout) {
        KES_CHECK(c.comp >= 0 && c.comp < circ.nunk);
        out.put(factor * circ.ifactor * spa.sol[c.comp], c.t, "circ.iout[i]");
    }

    if (circ.zin.on) {
        cplx v = voltage(circ.inode);
        if (circ.inode2 != GNDNODE)
            v -= voltage(circ.inode2);
        cplx i = spa.sol[circ.nunk - 1];
        if (i.real() == 0 && i.imag() == 0)
            gerror("zin: input current is zero");
        out.put(factor * circ.rscale * smith_div(v, i), circ.zin.t, "circ.zin");
    }

    if (circ.maxinput) {
        // A preparing evaluation writes nothing, so it reports nothing.
        double b = max_input(f, !preparing);
        out.put_value(b);
    }

    // The differential input voltage per unit input, without the input
    // factor: what the op-amp itself sees of a unit signal.
    for (const OpAmp &o : circ.oplist)
        if (o.opdiff.on)
            out.put(circ.ufactor * (voltage(o.nodep) - voltage(o.nodem)), o.opdiff.t,
                    "circ.oplist[i].opdiff");

    if (!out.first_found)
        gerror("x0found");
    if (out.gd_found) {
        gd_z = out.gd_new;
        gd_f = f;
    }
    return out.first;
}
