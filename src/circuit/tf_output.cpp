// The transfer-function columns and the group-delay memory.
#include "circuit/tf_output.h"

#include "circuit/circuit.h"
#include "circuit/evaluators.h"
#include "circuit/max_input.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/output_types.h"
#include "common/result_table.h"
#include "common/table_value.h"

using cplx = std::complex<double>;

namespace {

// The group delay needs the phase of the same output at the previous
// evaluation; one output may carry it.
cplx gd_z = 0;
double gd_f = 0;

// The columns of one row, written left to right from column 1.
struct Columns {
    double f;
    int row;
    bool preparing;
    // At 0 Hz: the solution at fnear just above, for the phase delays.
    const std::vector<cplx> *near;
    double fnear;
    int col = 1;
    bool first_found = false;
    cplx first = 0;
    bool gd_found = false;
    cplx gd_new = 0;

    // One complex output with its types, `eval(f, x)` its value in the
    // solution x at frequency f;
    // `field` names the output in the message of a bad type code
    // ("circ.uout[i]").
    template <class Eval>
    void put(const std::vector<cplx> &x, Eval eval, const OutputTypes &t, const char *field)
    {
        const cplx z = eval(f, x);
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
            if (type == OT_PDEL && f == 0 && near)
                v = phase_delay_at_zero(z, eval(fnear, *near), fnear);
            res_put(row, col++, v, is_phase_type(type), non_finite_reason(type, z, f, gd_f));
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
        res_put(row, col++, v, false);
    }
};

}  // namespace

void tf_output_init()
{
    gd_z = 0;
    gd_f = 0;
}

cplx output_tf(double f, const std::vector<cplx> &x, int row, bool preparing,
               const std::vector<cplx> *near, double fnear)
{
    Columns out{f, row, preparing, near, fnear};

    for (const VoltageOutput &u : circ.uout)
        out.put(x, [&](double, const std::vector<cplx> &s) { return uoutput_value(s, u.node); }, u.t,
                "circ.uout[i]");

    for (const CurrentOutput &c : circ.iout)
        out.put(x, [&](double, const std::vector<cplx> &s) { return ioutput_value(s, c.comp); }, c.t,
                "circ.iout[i]");

    if (circ.zin.on)
        out.put(x, [](double, const std::vector<cplx> &s) { return zin_value(s); }, circ.zin.t, "circ.zin");

    // A preparing evaluation writes nothing, so it reports nothing.
    if (circ.maxinput)
        out.put_value(max_input(f, x, !preparing));

    for (int k = 0; k < circ.nop; k++) {
        const OpAmp &o = circ.oplist[k];
        if (o.opdiff.on)
            out.put(x, [k](double fx, const std::vector<cplx> &s) { return opdiff_value(fx, s, k); }, o.opdiff.t,
                    "circ.oplist[i].opdiff");
    }

    if (!out.first_found)
        gerror("x0found");
    if (out.gd_found) {
        gd_z = out.gd_new;
        gd_f = f;
    }
    return out.first;
}
