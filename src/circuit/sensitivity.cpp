// Sensitivities of a circuit's output.
#include "circuit/sensitivity.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit/noise.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/sens_table.h"

namespace {

using cplx = std::complex<double>;

// Both are set by setup_csens() and read by csens_update(), so one sensitivity run exists at a
// time and a further setup replaces the previous one.
SensFunction measured;
std::unique_ptr<FrequencySolver> solver;

// Registers the address, not the value: the solver sees a change only because it is made in the
// circuit's own data, so the elements of circ's lists must stay in place between setup and the
// last update.
void add(const std::string &name, double *p)
{
    sens_add(name, {p});
}

// More than one computed output leaves it open which one is measured.
void check_one_output()
{
    // A count of 0 passes. One voltage output together with zin gives n = 2 and is refused.
    int n = 0;
    switch (circ.compmode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT:
        n = circ.nuout + circ.niout + (circ.zin.on ? 1 : 0) + circ.nopdiff +
            (circ.maxinput ? 1 : 0);
        break;
    case SPA_LOOP_GAIN:
        n = circ.nopstab;
        break;
    case SPA_NOISE:
        n = circ.nnoise;
        break;
    default:
        gerror("circ.compmode");
    }
    if (n > 1)
        gerror("only ONE computed output allowed for sensitivity calculations");
}

// The model fields that vary, as entries "<prefix>:<field>" that each
// change that field of every op-amp in `ops` (one op-amp alone, or all of
// them for the sameop groups); poles and zeros as the first op-amp has
// them.
void add_opamp_fields(const std::string &prefix, const std::vector<OpAmp *> &ops)
{
    // Needs a non-empty `ops`: the callers pass either a single op-amp or the group built when
    // circ.nop > 0.
    const OpAmp &first = *ops[0];
    // Gathers the address of the same member in every op-amp into one table entry, so a group
    // counts as one value to vary however many op-amps it has.
    auto field = [&](const std::string &name, auto member) {
        std::vector<double *> p;
        for (OpAmp *o : ops)
            p.push_back(&(o->*member));
        sens_add(prefix + ":" + name, p);
    };
    field("a0", &OpAmp::a0);
    field("gbw", &OpAmp::gbw);
    field("delay", &OpAmp::delay);
    // Two passes: poles first (pole = 1), then zeros (pole = 0).
    for (int pole = 1; pole >= 0; pole--) {
        // The first op-amp's counts index the arrays of all the others, which is why setup_csens()
        // compares npole and nzero before it forms a group.
        const int n = pole ? first.npole : first.nzero;
        for (int j = 0; j < n; j++) {
            std::vector<double *> pf, pq;
            for (OpAmp *o : ops) {
                PoleZero &pz = pole ? o->pole[j] : o->zero[j];
                pf.push_back(&pz.f);
                pq.push_back(&pz.q);
            }
            const char *kind = pole ? "pole" : "zero";
            sens_add(strf("%s:%s%d:f", prefix.c_str(), kind, j), pf);
            // Only a d of 2 gets a q entry. With two poles of which only the second has d = 2, the
            // entries are pole0:f, pole1:f and pole1:q.
            if ((pole ? first.pole[j] : first.zero[j]).d == 2)
                sens_add(strf("%s:%s%d:q", prefix.c_str(), kind, j), pq);
        }
    }
    if (circ.maxinput) {
        field("umax", &OpAmp::umax);
        field("imax", &OpAmp::imax);
        field("sr", &OpAmp::sr);
    }
    if (circ.compmode == SPA_NOISE) {
        field("un", &OpAmp::un);
        field("uc", &OpAmp::uc);
        field("in", &OpAmp::in);
        field("ic", &OpAmp::ic);
    }
}

}  // namespace

void setup_csens(SensFunction value)
{
    check_one_output();
    // Entries of an earlier setup would otherwise remain beside the new ones.
    sens_clear();
    for (Resistor &r : circ.rlist)
        add(r.name, &r.value);
    for (Capacitor &c : circ.clist)
        add(c.name, &c.value);
    for (Inductor &l : circ.llist)
        add(l.name, &l.value);
    for (MutualInductance &m : circ.mlist)
        add(m.name, &m.k);
    for (TransmissionLine &t : circ.trlist) {
        const char *n = t.name.c_str();
        add(strf("%s:len", n), &t.len);
        add(strf("%s:z0", n), &t.z0);
        add(strf("%s:c", n), &t.c);
        add(strf("%s:r", n), &t.r);
        add(strf("%s:g", n), &t.g);
        add(strf("%s:fg", n), &t.fg);
    }
    if (circ.compmode == SPA_LOOP_GAIN || circ.compmode == SPA_NOISE)
        add("zin", &circ.zsource);
    // Independent of the sameop group below: with both flags set, each op-amp has its own entries
    // and the group's follow.
    if (circ.sensallop)
        for (OpAmp &o : circ.oplist)
            add_opamp_fields(o.name, {&o});
    if (circ.senssameop && circ.nop > 0) {
        const OpAmp &first = circ.oplist[0];
        std::vector<OpAmp *> all;
        for (OpAmp &o : circ.oplist) {
            if (o.type != first.type || o.npole != first.npole || o.nzero != first.nzero)
                gerror("All op-amps must be the same type with 'sens sameop'");
            all.push_back(&o);
        }
        add_opamp_fields("allop", all);
    }
    // Counts table entries, not addresses: an "allop" field over three op-amps adds 1.
    circ.nsens = static_cast<int>(sens_entries().size());
    if (circ.nsens == 0)
        gerror("sens: the circuit has no value to vary (op-amp parameters need 'sens allop' or "
               "'sens sameop')");

    measured = std::move(value);
    // For the loop gain, k becomes the index of the first op-amp whose opstab is on; in the other
    // modes it stays 0.
    int k = 0;
    if (circ.compmode == SPA_LOOP_GAIN)
        while (k < circ.nop && !circ.oplist[k].opstab.on)
            k++;
    solver = std::make_unique<FrequencySolver>(circ.compmode, k);
}

// The nominal value reuses the sweep's solution. The callback solves again at f on each call, with
// the model values as they stand at that moment, and returns an unscaled output, so `scale` is
// handed over separately.
void csens_update(double f, int i, const Solution &nominal)
{
    KES_CHECK(solver && measured);
    double scale = 1;
    if (circ.compmode == SPA_NOISE && circ.inputnoise) {
        const ScaledPower refer = refertf_at(i);
        // A zero transfer leaves the scale at 1 instead of dividing by zero. A power transfer of 4
        // gives a scale of 1/2, since the measured density is an amplitude.
        if (refer.m > 0)
            scale = 1 / scaled_sqrt(refer);
    }
    // The nominal value in the units of the column (referred to the input
    // like the derivatives), so that the relative values are the plain
    // ratios of the output's own derivatives.
    sens_update(f, scale * measured(f, nominal),
                [&] { return measured(f, solver->solve_kind(f)); }, scale);
}
