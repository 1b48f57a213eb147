// The names of the result table's columns, in the order of the sweep: the
// same order in which the gnuplot file draws them.
#include "report/column_names.h"

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/output_types.h"
#include "root/root_record.h"

namespace {

// The type words of the input language, as the header shows them (the
// delays are in seconds).
const char *type_word(int code)
{
    // The index is code - OT_DB, so the words must stand in the order of the OT_ codes from OT_DB
    // to OT_GDEL; a code outside that range is stopped before the table is read.
    static const char *const words[] = {"dB", "deg", "deg+", "deg-", "re",
                                        "im", "abs", "pdel", "gdel"};
    if (code < OT_DB || code > OT_GDEL)
        gerror("column_names: output type");
    return words[code - OT_DB];
}

// Appends one name per type code: the label "V(out)" with the codes OT_DB and OT_DEG gives
// "V(out)[dB]" and "V(out)[deg]". At most MAXOTYPE codes are read, whatever n says.
void add_types(std::vector<std::string> &names, const std::string &label, const int *codes,
               int n)
{
    for (int k = 0; k < n && k < MAXOTYPE; k++)
        names.push_back(label + "[" + type_word(codes[k]) + "]");
}

// The order of the blocks must stay that of circuit_items in gnuplot_file.cpp, which numbers its
// columns by counting; a block moved only here would put names over the wrong values.
void circuit_names(std::vector<std::string> &names)
{
    const bool uin = circ.inputmode == 1;
    for (const VoltageOutput &u : circ.uout)
        add_types(names, "V(" + nodeprint(u.node) + ")", u.t.otype, u.t.notype);
    for (const CurrentOutput &c : circ.iout)
        add_types(names, "I(" + compname(c.comp) + ")", c.t.otype, c.t.notype);
    if (circ.zin.on)
        add_types(names, "Zin", circ.zin.t.otype, circ.zin.t.notype);
    // The maximum input is a single column without a type list. circ.maxsignal is a node in case 2
    // but a component in case 3, hence the two naming functions.
    if (circ.maxinput) {
        switch (circ.maxinput) {
        case 1: names.push_back(uin ? "MaxInput[V]" : "MaxInput[A]"); break;
        case 2: names.push_back("MaxSignal(" + nodeprint(circ.maxsignal) + ")" + (uin ? "[V]" : "[A]")); break;
        case 3: names.push_back("MaxSignal(" + compname(circ.maxsignal) + ")" + (uin ? "[V]" : "[A]")); break;
        default: gerror("column_names: circ.maxinput");
        }
    }
    // Two passes over the op-amps, so that all OpDiff columns come before the first OpStab column.
    for (const OpAmp &o : circ.oplist)
        if (o.opdiff.on)
            add_types(names, "OpDiff(" + o.name + ")", o.opdiff.t.otype, o.opdiff.t.notype);
    for (const OpAmp &o : circ.oplist)
        if (o.opstab.on)
            add_types(names, "OpStab(" + o.name + ")", o.opstab.t.otype, o.opstab.t.notype);
}

void noise_names(std::vector<std::string> &names)
{
    // Input-referred noise is in the unit of the input, else in that of
    // the noise output.
    const bool amperes = circ.inputnoise ? circ.inputmode != 1 : circ.noisemode == 2;
    // For example, input-referred noise with inputmode 1 is in volts even when noisemode is 2;
    // without inputnoise, noisemode 2 gives amperes.
    const std::string unit = amperes ? "[A/sqrt(Hz)]" : "[V/sqrt(Hz)]";
    for (const Resistor &r : circ.rlist)
        if (r.noise)
            names.push_back("RNoise(" + r.name + ")" + unit);
    // The position in this list is the index into o.noise.
    static const char *const kSource[] = {"OpUNoise", "OpINoise+", "OpINoise-"};
    for (const OpAmp &o : circ.oplist)
        for (int j = 0; j < 3; j++)
            if (o.noise[j])
                names.push_back(std::string(kSource[j]) + "(" + o.name + ")" + unit);
    if (circ.noisesum)
        names.push_back("SumNoise" + unit);
}

}  // namespace

std::vector<std::string> result_column_names()
{
    // The frequency is column 1, so the outputs start at column 2, where PlotItems starts counting
    // too.
    std::vector<std::string> names = {"f[Hz]"};
    if (!circ.cmode)
        add_types(names, root.rndgen == 2 ? "Noise" : "TF", root.ot.otype, root.ot.n);
    else if (circ.nnoise > 0)
        noise_names(names);
    else
        circuit_names(names);
    return names;
}
