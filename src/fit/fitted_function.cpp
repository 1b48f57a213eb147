// The fitted function of circuit mode.
#include "fit/fitted_function.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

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

// The fit's own solvers, made by choose_circuit_function for the circuit
// of the run: one in the kind of the fitted function, one of the input's
// kind for noise referred to the input, one of the noise kind for the
// minnoise objective.
std::unique_ptr<FrequencySolver> solver, input_solver, noise_solver;

// The data frequencies, and the blocks of the pass over them in progress
// (solved ahead only where fit_solve gives the same solutions that way).
std::vector<double> data_freqs;
// Empty until fit_order_reset builds it for a pass; choose_circuit_function empties it again
// together with the solvers.
std::optional<SolveAhead> pass_ahead;

// The noise sources of the run, and the one whose noise is fitted.
std::vector<NoiseSource> sources;
// Set only when a single source is chosen, and read by fitted_output only for FN_NOISE1.
NoiseSource fitted_source{0, 0, false};

// |input to noise output| of the last fit_solve of an input-referred noise
// fit.
double refer = 1;

// Access to the main solver for the functions below. The check stops a call made before
// choose_circuit_function, and one made after the number of unknowns has changed under an existing
// solver.
FrequencySolver &fit_solver()
{
    KES_CHECK(solver && solver->solution().size() == static_cast<size_t>(circ.nunk));
    return *solver;
}

// Index of the voltage unknown of a node, -1 for ground.
int voltage_index(int node)
{
    // Ground is the reference node and has no unknown of its own, so -1 marks it wherever a fit
    // index is stored.
    return node == GNDNODE ? -1 : Unknowns::node(node);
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

// Works in three steps: drop everything built for the previous choice, pick the output by
// compmode, then build the solvers that this choice needs. ke.functype must be FN_NONE on entry,
// as first_setup leaves it.
void choose_circuit_function(int announce)
{
    ke.iopfit = 0;
    sources = noise_sources();
    // The blocks solved ahead were built on the solver, so they go before it.
    pass_ahead.reset();
    solver.reset();
    input_solver.reset();
    noise_solver.reset();
    auto say = [&](const std::string &text) {
        if (announce)
            message((announce == 2 ? "Using for sensitivities: " : "Using for fit: ") + text);
    };
    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT:
        // The chain is an order of precedence, and only element 0 of a list is fitted: with two
        // voltage outputs and zin requested, the first voltage output is used.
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
            // The maximum input is a real quantity, so it gets a single magnitude column of its
            // own instead of types taken from the input; complex data have nothing to be compared
            // with and are refused.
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
        // Loop-gain mode relies on at least one opstab being requested; the loop then takes the
        // first op-amp that has it on.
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
    case SPA_NOISE: {
        OutputTypes abs;
        abs.notype = 1;
        abs.otype[0] = OT_ABS;
        if (complex_data())
            gerror("No complex data allowed with 'noise' fitting");
        // Sources without an output column are passed over here but stay in the list, because the
        // noise sum and getnoise use the whole list.
        for (const NoiseSource &src : sources) {
            if (!src.column)
                continue;
            use(FN_NOISE1, abs);
            fitted_source = src;
            // The unknown that belongs to the source: kind 1 a resistor, kind 2 an op-amp, kind 3
            // the op-amp's plus node and any other kind its minus node. A node that is ground
            // gives -1.
            ke.fitidx1 = src.kind == 1   ? Unknowns::resistor(src.index)
                         : src.kind == 2 ? Unknowns::opamp(src.index)
                                         : voltage_index(src.kind == 3
                                                             ? circ.oplist[src.index].nodep
                                                             : circ.oplist[src.index].nodem);
            say("noise " + ntform(src.kind, src.index));
            break;
        }
        // The sum is fitted only when no single source has a column, which shows in functype still
        // being FN_NONE.
        if (ke.functype == FN_NONE && circ.noisesum) {
            use(FN_NOISESUM, abs);
            say("noise sum");
        }
        break;
    }
    default:
        gerror("first_setup: No function found");
    }
    // Built after the switch because the loop-gain solver needs the op-amp chosen there; the other
    // kinds are given 0.
    solver = std::make_unique<FrequencySolver>(circ.compmode,
                                               circ.compmode == SPA_LOOP_GAIN ? ke.iopfit : 0);
    if (circ.compmode == SPA_NOISE && circ.inputnoise)
        input_solver = std::make_unique<FrequencySolver>(circ.inputmode);
    if (ke.minnoise)
        noise_solver = std::make_unique<FrequencySolver>(SPA_NOISE);
}

// Begins a pass over the data: the pivot orders are forgotten, the frequencies copied again from
// ke.d, and the blocks set up anew. Solving ahead is disabled when other solutions are needed
// between two points.
void fit_order_reset()
{
    fit_solver().restart();
    if (input_solver)
        input_solver->restart();
    data_freqs.resize(ke.d.size());
    for (size_t i = 0; i < ke.d.size(); i++)
        data_freqs[i] = ke.d[i].f;
    pass_ahead.emplace(fit_solver(), data_freqs,
                       !input_solver && !ke.mininput && !ke.mininputnoise);
}

void fit_solve(double f)
{
    fit_solver().solve_kind(f);
    // The second solve, at the same frequency, gives the transfer by which first() divides the
    // noise.
    if (input_solver)
        refer = scaled_sqrt(input_transfer_scaled(input_solver->solve(f)));
}

void fit_solve_ahead(int i)
{
    // A pass must have been begun by fit_order_reset.
    KES_CHECK(pass_ahead);
    pass_ahead->at(i);
}

int fit_solve_states_ahead(double f, int count, void (*before)(void *, int), void *context)
{
    // The reference transfer depends on the model state too and would need its own solve for each
    // state, so the caller is told that nothing was solved ahead.
    if (input_solver)
        return -1;
    return fit_solver().solve_states_ahead(f, count, before, context);
}

void fit_drop_ahead()
{
    fit_solver().drop_ahead();
}

cplx fitted_output(double f, const Solution &x)
{
    switch (ke.functype) {
    case FN_UOUTPUT:
        return uoutput_value(x, circ.uout[0].node);
    case FN_IOUTPUT:
        return ioutput_value(x, circ.iout[0].comp);
    case FN_ZIN:
        return zin_value(x);
    case FN_OPDIFF:
        return opdiff_value(f, x, ke.iopfit);
    case FN_MAXINPUT:
        return max_input_value(f, x).value;
    case FN_OPSTAB:
        return loop_gain(f, x, ke.iopfit);
    case FN_NOISE1:
        return scaled_sqrt(noise_power_scaled(f, x, fitted_source));
    case FN_NOISESUM:
        // The reference of 1 leaves the sum at the noise output; first() refers it to the input
        // afterwards.
        return scaled_sqrt(noise_sum_scaled(f, x, sources, scaled_plain(1.0)));
    default:
        gerror("ke.functype");
    }
}

cplx first(double f)
{
    const cplx v = fitted_output(f, fit_solver().solution());
    // Without an input solver refer stays at its initial 1 and the division changes nothing. With
    // refer = 2, a density of 4e-8 at the output becomes 2e-8 at the input.
    return ke.functype == FN_NOISE1 || ke.functype == FN_NOISESUM ? v / refer : v;
}

double fit_max_input(double f)
{
    // Reuses the solution of the last fit_solve, so that call must have been made for the same f.
    const Solution &x = fit_solver().solution();
    switch (ke.mininput) {
    case 1:
    case 2:
    case 3:
        return max_input_value(f, x, ke.mininput, ke.mininputidx).value;
    default:
        gerror("ssq: ke.mininput");
    }
}

double fit_noise_reference()
{
    // The main solver's solution can serve as the input transfer because fit_setup admits
    // mininputnoise only with a transfer-function fit.
    return scaled_sqrt(input_transfer_scaled(fit_solver().solution())) * ke.noisescale;
}

void fit_noise_restart()
{
    KES_CHECK(noise_solver);
    noise_solver->restart();
}

// Needs ke.minnoise to have been set when the function was chosen, or there is no noise solver.
// The sources add as powers: amplitude densities of 3 and 4 return 9 + 16 = 25, not 7.
double getnoise(double f)
{
    KES_CHECK(noise_solver);
    const Solution &y = noise_solver->solve_kind(f);
    double sum = 0;
    for (const NoiseSource &src : sources)
        sum += noise_power(f, y, src);
    return sum;
}
