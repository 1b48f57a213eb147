// The fitted function of circuit mode.
#include "fit/fitted_function.h"

#include <memory>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/evaluators.h"
#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit/unknowns.h"
#include "common/messages.h"
#include "common/numerics.h"
#include "fit/fit_record.h"

namespace {

using cplx = std::complex<double>;

// The fit's own solver, in the kind of the fitted function; made by
// choose_circuit_function for the circuit of the run.
std::unique_ptr<FrequencySolver> solver;

FrequencySolver &fit_solver()
{
    KES_CHECK(solver && solver->solution().size() == static_cast<size_t>(circ.nunk));
    return *solver;
}

// Index of the voltage unknown of a node, -1 for ground.
int voltage_index(int node)
{
    return node == GNDNODE ? -1 : Unknowns::node(node);
}

cplx unknown(int idx)
{
    return idx < 0 ? cplx(0) : fit_solver().solution()[idx];
}

bool complex_data()
{
    return ke.filetype == FT_REIM || ke.filetype == FT_DBDEG || ke.filetype == FT_ABSDEG;
}

void use(int functype, const OutputTypes &ot)
{
    ke.functype = functype;
    ke.ot = ot;
}

}  // namespace

void choose_circuit_function(int announce)
{
    ke.iopfit = 0;
    auto say = [&](const std::string &text) {
        if (announce)
            message("Using for fit: " + text);
    };
    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT:
        if (circ.nuout > 0) {
            use(FN_UOUTPUT, circ.uout[0].t);
            ke.fitidx1 = voltage_index(circ.uout[0].node);
            say("uoutput " + circ.nodelist[circ.uout[0].node].name);
        } else if (circ.niout > 0) {
            use(FN_IOUTPUT, circ.iout[0].t);
            ke.fitidx1 = circ.iout[0].comp;
            say("ioutput " + compnamelong(circ.iout[0].comp));
        } else if (circ.zin.on) {
            use(FN_ZIN, circ.zin.t);
            ke.fitidx1 = Unknowns::source();
            ke.fitidx2 = voltage_index(circ.inode);
            say("zin");
        } else if (circ.maxinput) {
            OutputTypes abs;
            abs.notype = 1;
            abs.otype[0] = OT_ABS;
            use(FN_MAXINPUT, abs);
            say("maxinput");
            if (complex_data())
                gerror("No complex data allowed with 'maxinput' fitting");
        } else {
            for (int k = 0; k < circ.nop; k++) {
                const OpAmp &o = circ.oplist[k];
                if (!o.opdiff.on)
                    continue;
                use(FN_OPDIFF, o.opdiff.t);
                ke.iopfit = k;
                ke.fitidx1 = voltage_index(o.nodep);
                ke.fitidx2 = voltage_index(o.nodem);
                say("opdiff " + o.name);
                break;
            }
        }
        break;
    case SPA_LOOP_GAIN: {
        KES_CHECK(circ.nopstab);
        for (int k = 0; k < circ.nop; k++) {
            const OpAmp &o = circ.oplist[k];
            if (!o.opstab.on)
                continue;
            use(FN_OPSTAB, o.opstab.t);
            ke.iopfit = k;
            ke.fitidx1 = voltage_index(o.nodep);
            ke.fitidx2 = voltage_index(o.nodem);
            say("opstab " + o.name);
            break;
        }
        break;
    }
    case SPA_NOISE:
        gerror("fits of noise spectra are not available yet");
    default:
        gerror("first_setup: No function found");
    }
    solver = std::make_unique<FrequencySolver>(circ.compmode,
                                               circ.compmode == SPA_LOOP_GAIN ? ke.iopfit : 0);
}

void fit_order_reset()
{
    fit_solver().restart();
}

void fit_solve(double f)
{
    fit_solver().solve(f);
}

cplx first(double f)
{
    switch (ke.functype) {
    case FN_UOUTPUT:
        return circ.ufactor * unknown(ke.fitidx1);
    case FN_IOUTPUT:
        return circ.ifactor * unknown(ke.fitidx1);
    case FN_ZIN: {
        cplx v = unknown(ke.fitidx2);
        if (circ.inode2 != GNDNODE)
            v -= unknown(voltage_index(circ.inode2));
        const cplx i = unknown(ke.fitidx1);
        if (i.real() == 0 && i.imag() == 0)
            gerror("zin: input current is zero");
        return circ.rscale * smith_div(v, i);
    }
    case FN_OPDIFF:
        return circ.ufactor * (unknown(ke.fitidx1) - unknown(ke.fitidx2));
    case FN_MAXINPUT:
        return max_input_value(f, fit_solver().solution()).value;
    case FN_OPSTAB:
        return loop_gain(f, fit_solver().solution(), ke.iopfit);
    default:
        gerror("ke.functype");
    }
}

double fitted_factor()
{
    switch (ke.functype) {
    case FN_UOUTPUT:
    case FN_IOUTPUT:
    case FN_ZIN:
        return circ.factorsign * circ.factor;
    default:
        return 1;
    }
}
