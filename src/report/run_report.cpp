// The run report of a circuit: components, nodes, sweep, noise, inputs and
// outputs and the plot terminals, in the order a reader of the result table
// expects them.
#include "report/run_report.h"

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/opamp_model.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "report/root_report.h"
#include "root/root_record.h"
#include "common/random.h"

namespace {

// Plural ending of a count header: none for exactly one.
const char *plural(int n) { return n == 1 ? "" : "s"; }

// Takes a std::string so that callers can pass the result of strf or a sum of strings, as dumpfit
// does, without a conversion of their own.
void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

const char *otype_report_name(int code)
{
    // The table is indexed by the distance from OT_DB, so its order has to follow the codes and
    // OT_GDEL has to be OT_DB + 8. Each name starts with a blank because dump_codes writes them
    // one after another without a separator.
    static const char *const names[] = {" dB",   " Degrees", " Degrees(>0)", " Degrees(<0)",
                                        " Real", " Imag",    " Abs",         " phase delay",
                                        " group delay"};
    // This check has to come before the table access, which has no bounds check of its own.
    if (code < OT_DB || code > OT_GDEL)
        gerror("otypename");
    return names[code - OT_DB];
}

void dump_codes(const int *codes, int n, FILE *fp)
{
    // More than MAXOTYPE types are counted by the reader but not stored;
    // the set-up rejects such an output.
    for (int k = 0; k < n && k < MAXOTYPE; k++)
        fputs(otype_report_name(codes[k]), fp);
}

void dump_resistors(FILE *fp)
{
    // Without resistors the whole section is dropped, header included. The number at the start of
    // each line below is the position in circ.rlist, counted from 0.
    if (circ.nr <= 0)
        return;
    put(fp, strf("%d resistor%s:\n", circ.nr, plural(circ.nr)));
    for (int i = 0; i < circ.nr; i++) {
        const Resistor &r = circ.rlist[i];
        put(fp, strf("  %d %s %s %s %s\n", i, r.name.c_str(), rform(r.value).c_str(),
                     nodeprint(r.node1).c_str(), nodeprint(r.node2).c_str()));
    }
}

void dump_nodes(FILE *fp)
{
    // Unlike the component sections, this header is written for any count, even 0.
    put(fp, strf("%d nodes:\n", circ.nnodes));
    for (int i = 0; i < circ.nnodes; i++)
        put(fp, strf("  %d %s\n", i, circ.nodelist[i].name.c_str()));
}

// The op-amp outputs of one kind (differential voltage or loop gain): all
// names with their types on one line.
void dump_op_outputs(FILE *fp, int count, const char *what, OpOutput OpAmp::*field)
{
    // The count decides whether there is a section and what its header says, but the names below
    // come from the on flags of the op-amps. Whoever sets a flag has to keep the counter in step.
    if (count <= 0)
        return;
    put(fp, strf("OUTPUT %d op-amp %s%s:\n", count, what, plural(count)));
    for (const OpAmp &o : circ.oplist) {
        // The member pointer selects opdiff or opstab, so one loop serves both kinds of output.
        const OpOutput &out = o.*field;
        if (!out.on)
            continue;
        put(fp, strf("  %s", o.name.c_str()));
        dump_otype(out.t, fp);
    }
    fputs("\n", fp);
}

void dump_noise_outputs(FILE *fp)
{
    // Leaving here first means that noisemode needs a valid value only when there are noise
    // outputs; with none, a mode of 0 is no error.
    if (circ.nnoise <= 0)
        return;
    if (circ.noisemode == 1)
        put(fp, strf("OUTPUT %d noise voltage%s caused by:\n", circ.nnoise, plural(circ.nnoise)));
    else if (circ.noisemode == 2)
        put(fp, strf("OUTPUT %d noise current%s caused by:\n", circ.nnoise, plural(circ.nnoise)));
    else
        gerror("noisemode");
    // This list follows the noise flags, the contributions that are output. dumpnoise goes by the
    // separate noisy flags, so the two lists can differ.
    for (const Resistor &r : circ.rlist)
        if (r.noise)
            put(fp, strf("%s ", r.name.c_str()));
    // An op-amp has three noise entries, printed here by their index 0 to 2, such as "name(1)".
    // dumpnoise labels its three entries U, I+ and I- instead.
    for (const OpAmp &o : circ.oplist)
        for (int j = 0; j < 3; j++)
            if (o.noise[j])
                put(fp, strf("%s(%d) ", o.name.c_str(), j));
    if (circ.noisesum)
        fputs("sum ", fp);
    fputs("\n", fp);
    if (circ.inputnoise)
        fputs(" Noise is REFERRED TO THE INPUT.\n", fp);
}

}  // namespace

// The two overloads differ only in the field that holds the count, notype here and n for root
// mode. Both go through dump_codes, so the limit MAXOTYPE and the check of the codes hold for
// either. No newline is written: the caller ends the line.
void dump_otype(const OutputTypes &types, FILE *fp)
{
    dump_codes(types.otype, types.notype, fp);
}

void dump_otype(const RootOutputTypes &types, FILE *fp)
{
    dump_codes(types.otype, types.n, fp);
}

// Capacitors, coils and mutual inductances are three independent groups, each left out when its
// count is not positive. A circuit without capacitors still gets its coils listed.
void dumpc(FILE *fp)
{
    if (circ.nc > 0) {
        put(fp, strf("%d capacitor%s:\n", circ.nc, plural(circ.nc)));
        for (int i = 0; i < circ.nc; i++) {
            const Capacitor &c = circ.clist[i];
            // Only model 4 adds a text at the end of the line; other capacitors get an empty
            // string there.
            put(fp, strf("  %d %s %s %s %s %s\n", i, c.name.c_str(), cform(c.value).c_str(),
                         nodeprint(c.node1).c_str(), nodeprint(c.node2).c_str(),
                         c.model == 4 ? "C0805" : ""));
        }
    }
    if (circ.nl > 0) {
        put(fp, strf("%d coil%s:\n", circ.nl, plural(circ.nl)));
        for (int i = 0; i < circ.nl; i++) {
            const Inductor &l = circ.llist[i];
            put(fp, strf("  %d %s %s %s %s\n", i, l.name.c_str(), lform(l.value).c_str(),
                         nodeprint(l.node1).c_str(), nodeprint(l.node2).c_str()));
        }
    }
    if (circ.nm > 0) {
        put(fp, strf("%d mutual inductance%s:\n", circ.nm, plural(circ.nm)));
        for (int i = 0; i < circ.nm; i++) {
            // coil1 and coil2 are positions in circ.llist and are printed as coil names. The
            // access with at() throws on a bad index instead of reading past the list.
            const MutualInductance &m = circ.mlist[i];
            put(fp, strf("  %d %s %s %s %s\n", i, m.name.c_str(), xform(m.k).c_str(),
                         circ.llist.at(m.coil1).name.c_str(), circ.llist.at(m.coil2).name.c_str()));
        }
    }
}

void dumptr(FILE *fp)
{
    if (circ.ntr <= 0)
        return;
    put(fp, strf("%d transmission line%s:\n", circ.ntr, plural(circ.ntr)));
    for (int i = 0; i < circ.ntr; i++) {
        // Each line quantity goes through its own format function, and the four nodes follow in
        // the order node1 to node4.
        const TransmissionLine &t = circ.trlist[i];
        put(fp, strf("  %d %s len=%s z0=%s c=%s r=%s g=%s fg=%s %s %s %s %s\n", i, t.name.c_str(),
                     lenform(t.len).c_str(), rform(t.z0).c_str(), clform(t.c).c_str(),
                     rlform(t.r).c_str(), glform(t.g).c_str(), fform(t.fg).c_str(),
                     nodeprint(t.node1).c_str(), nodeprint(t.node2).c_str(),
                     nodeprint(t.node3).c_str(), nodeprint(t.node4).c_str()));
    }
}

void dumpop(FILE *fp)
{
    if (circ.nop <= 0)
        return;
    put(fp, strf("%d op-amp%s:\n", circ.nop, plural(circ.nop)));
    for (int i = 0; i < circ.nop; i++) {
        const OpAmp &o = circ.oplist[i];
        // Source markers by the index of the value in the library's key
        // order: a0 gbw un uc in ic delay umax imax sr.
        const int *s = o.valsrc;
        // The values are not printed in key order: delay has index 6 but comes last, after umax,
        // imax and sr with 7, 8 and 9. Each value is followed directly by its marker, so a change
        // to the text has to keep value, marker and index together.
        put(fp, strf("  %d %s %s '+'=%s '-'=%s 'out'=%s a0=%s%sgbw=%s%s\n"
                     "       un=%s%suc=%s%sin=%s%sic=%s%s\n"
                     "       umax=%s%simax=%s%ssr=%s%sdelay=%s%s\n",
                     i, o.name.c_str(), o.type.c_str(), nodeprint(o.nodep).c_str(),
                     nodeprint(o.nodem).c_str(), nodeprint(o.nodeo).c_str(), xform(o.a0).c_str(),
                     parmwarn(s[0]), fform(o.gbw).c_str(), parmwarn(s[1]), unform(o.un).c_str(),
                     parmwarn(s[2]), fform(o.uc).c_str(), parmwarn(s[3]), inform(o.in).c_str(),
                     parmwarn(s[4]), fform(o.ic).c_str(), parmwarn(s[5]), uform(o.umax).c_str(),
                     parmwarn(s[7]), iform(o.imax).c_str(), parmwarn(s[8]), srform(o.sr).c_str(),
                     parmwarn(s[9]), tform(o.delay).c_str(), parmwarn(s[6])));
        // All poles and then all zeros share one line, which is ended once after both loops. The
        // loops stop at MAXOPPZ because the counters may be larger than the arrays.
        if (o.npole > 0 || o.nzero > 0) {
            for (int j = 0; j < o.npole && j < MAXOPPZ; j++)
                put(fp, strf("       pole at %s%s", pzform(o.pole[j]).c_str(),
                             parmwarn(o.polesrc[j])));
            for (int j = 0; j < o.nzero && j < MAXOPPZ; j++)
                put(fp, strf("       zero at %s%s", pzform(o.zero[j]).c_str(),
                             parmwarn(o.zerosrc[j])));
            fputs("\n", fp);
        }
    }
}

// Serves circuit mode and root mode alike. A scale type other than 1 or 2 gives a warning line in
// the report and does not stop the run.
void dumpfreq(FILE *fp)
{
    if (circ.ftype == 1)
        put(fp, strf("Linear frequency scale from %s to %s in %d steps.\n", fform(circ.fmin).c_str(),
                     fform(circ.fmax).c_str(), circ.fsteps));
    else if (circ.ftype == 2)
        put(fp, strf("Logarithmic frequency scale from %s to %s in %d steps.\n",
                     fform(circ.fmin).c_str(), fform(circ.fmax).c_str(), circ.fsteps));
    else
        fputs("WARNING : No frequency given\n", fp);
    // The scale factors below belong to the circuit's equations, so root mode ends here.
    if (!circ.cmode)
        return;
    // The unknowns are volts, currents times rscale and angular frequency
    // divided by wscale: one unit of a scaled current is gscale amperes.
    put(fp, strf("Resistor scale factor is %s\n", rform(circ.rscale).c_str()));
    put(fp, strf("Capacitor scale factor is %s\n", cform(circ.cscale).c_str()));
    put(fp, strf("Inductance scale factor is %s\n", lform(circ.lscale).c_str()));
    put(fp, strf("Voltage scale factor is %s\n", uform(1).c_str()));
    put(fp, strf("Current scale factor is %s\n", iform(circ.gscale).c_str()));
    put(fp, strf("Frequency scale factor is %s\n", fform(circ.wscale).c_str()));
}

void dumpnoise(FILE *fp)
{
    // A fit with minnoise needs the noise even if no noise output was asked for, so this section
    // can appear with nnoise=0. dump_noise_outputs, in contrast, depends on nnoise alone.
    if (circ.nnoise <= 0 && !ke.minnoise)
        return;
    // The mode decides what is printed as the place of the noise: a node for 1, a component for 2.
    // Both texts end with a line break and two blanks, so the names of the noisy parts start on a
    // line of their own.
    if (circ.noisemode == 1)
        put(fp, strf("Noise is computed at node %s for (nnoise=%d, nnoisy=%d) :\n  ",
                     nodeprint(circ.noisenode).c_str(), circ.nnoise, circ.nnoisy));
    else if (circ.noisemode == 2)
        put(fp, strf("Noise is computed through component %s for (nnoise=%d, nnoisy=%d) :\n  ",
                     compnamelong(circ.noisecomp).c_str(), circ.nnoise, circ.nnoisy));
    else
        gerror("noisemode");
    for (const Resistor &r : circ.rlist)
        if (r.noisy)
            put(fp, strf("%s ", r.name.c_str()));
    static const char *const source[] = {"U", "I+", "I-"};
    for (const OpAmp &o : circ.oplist)
        for (int j = 0; j < 3; j++)
            if (o.noisy[j])
                put(fp, strf("%s(%s) ", o.name.c_str(), source[j]));
    fputs("\n", fp);
    // Either the noise output or the fit constraint can ask for input-referred noise. The kind of
    // input is told from uinput: if no voltage input is set, it is called a current input.
    if (circ.inputnoise || ke.mininputnoise)
        put(fp, strf("Noise is INPUT-REFERRED to %s input at node %s.\n",
                     circ.uinput == NODEUNUSED ? "current" : "voltage",
                     nodeprint(circ.inode).c_str()));
}

// Describes the inputs first and then the outputs, each kind under its own header and only if it
// is in use. The phase margins are marked EXTRA OUTPUT, and the noise outputs close the section.
void dumpio(FILE *fp)
{
    if (circ.uinput != NODEUNUSED) {
        // A second input node at ground means an ordinary grounded source; with another node there
        // the source floats and both nodes are named.
        if (circ.inode2 == GNDNODE)
            put(fp, strf("Voltage input at node %s, impedance %s\n", nodeprint(circ.uinput).c_str(),
                         rform(circ.zsource).c_str()));
        else
            put(fp, strf("Floating voltage input between nodes %s and %s, impedance %s\n",
                         nodeprint(circ.uinput).c_str(), nodeprint(circ.inode2).c_str(),
                         rform(circ.zsource).c_str()));
    }
    if (circ.iinput != NODEUNUSED)
        put(fp, strf("Current input into node %s, impedance %s\n", nodeprint(circ.iinput).c_str(),
                     rform(circ.zsource).c_str()));
    // Sign and size are multiplied before the test, so the line is left out only if the input is
    // passed on unchanged.
    if (circ.factorsign * circ.factor != 1)
        put(fp, strf(" ** input factor %s\n", xform(circ.factorsign * circ.factor).c_str()));

    if (circ.nuout > 0) {
        put(fp, strf("OUTPUT %d voltage outputs:\n", circ.nuout));
        for (int i = 0; i < circ.nuout; i++) {
            put(fp, strf("  %d node: %s", i, nodeprint(circ.uout[i].node).c_str()));
            dump_otype(circ.uout[i].t, fp);
            fputs("\n", fp);
        }
    }
    if (circ.niout > 0) {
        put(fp, strf("OUTPUT %d current output%s:\n", circ.niout, plural(circ.niout)));
        for (int i = 0; i < circ.niout; i++) {
            put(fp, strf("  %d %s", i, compnamelong(circ.iout[i].comp).c_str()));
            dump_otype(circ.iout[i].t, fp);
            fputs("\n", fp);
        }
    }
    if (circ.zin.on) {
        fputs("OUTPUT input impedance Zin:", fp);
        dump_otype(circ.zin.t, fp);
        fputs("\n", fp);
    }
    // maxsignal has two meanings: with maxinput 2 it is a node and with 3 a component. It has to
    // go through the matching name function, or the report would name the wrong thing. Mode 1
    // needs no place, 0 prints nothing, and other values are an error.
    switch (circ.maxinput) {
    case 0: break;
    case 1: fputs("OUTPUT maximum input signal [absolute value]\n", fp); break;
    case 2:
        put(fp, strf("OUTPUT maximum signal at node %s [absolute value]\n",
                     nodeprint(circ.maxsignal).c_str()));
        break;
    case 3:
        put(fp, strf("OUTPUT maximum current through %s [absolute value]\n",
                     compname(circ.maxsignal).c_str()));
        break;
    default: gerror("dumpio: circ.maxinput");
    }
    dump_op_outputs(fp, circ.nopdiff, "differential voltage", &OpAmp::opdiff);
    dump_op_outputs(fp, circ.nopstab, "stability function", &OpAmp::opstab);
    // marginop holds positions in circ.oplist, in the order in which the names are printed.
    if (circ.nmargin > 0) {
        put(fp, strf("EXTRA OUTPUT %d op-amp phase margin%s:\n", circ.nmargin, plural(circ.nmargin)));
        for (int i = 0; i < circ.nmargin; i++)
            put(fp, strf("  %s", circ.oplist.at(circ.marginop.at(i)).name.c_str()));
        fputs("\n", fp);
    }
    dump_noise_outputs(fp);
}

void dumpgnuterm(FILE *fp)
{
    put(fp, strf("%d GNUPLOT terminals:\n", circ.ngnuterm));
    for (int i = 0; i < circ.ngnuterm; i++) {
        // Two numberings meet here: i counts the terminals selected for this run, t is the
        // position of the same terminal in in.gnuterm. File names are stored per selected terminal
        // and so use i, the commands use t.
        const int t = circ.gnuterm.at(i);
        const GnuTerm &term = in.gnuterm.at(t);
        put(fp, strf(" no.%d (kes.ini no.%d) file=%d ", i, t, term.tofile));
        if (term.tofile)
            put(fp, strf(" filenames='%s', '%s' \n", circ.gnufile.at(i).c_str(),
                         circ.gnumfile.at(i).c_str()));
        else
            fputs("\n", fp);
        // The commands are written as they are stored, with no newline added.
        put(fp, strf(" command=%s", term.commands.c_str()));
    }
}

void dumpfit(FILE *fp)
{
    if (!circ.fit)
        return;
    // The seed is printed with the fit so that the random sequence of a run can be identified from
    // its report. The cast matches the type that %lu expects.
    put(fp, strf("random seed=%lu\n", static_cast<unsigned long>(random_seed())));
    static const char *const kTypes[] = {"ReIm", "dBDeg", "AbsDeg", "dB", "Abs"};
    static const char *const kWeights[] = {"Absolute", "Relative", "Semi-relative",
                                           "Standard Deviation"};
    // The name tables start at 0 and the codes at 1, hence the minus one below: type 1 is "ReIm",
    // weighting 4 is "Standard Deviation". Both codes are checked before they are used, as the
    // array access itself checks nothing.
    if (ke.filetype < FT_REIM || ke.filetype > FT_ABS)
        gerror("ke.filetype");
    if (ke.fileweight < FW_ABS || ke.fileweight > FW_SDEV)
        gerror("ke.fileweight");
    put(fp, "FITTING: Data File " + ke.datafile + "\n Data Type: " + kTypes[ke.filetype - 1] +
                " Weighting: " + kWeights[ke.fileweight - 1] +
                strf("\n %d data points were read from file '%s'\n", ke.nd, ke.datafile.c_str()));

    put(fp, strf("%d parameter%s:\n", ke.nparam, plural(ke.nparam)));
    for (int i = 0; i < ke.nparam; i++) {
        const FitParam &p = ke.param.at(i);
        // p.p points to the live value of the parameter. What is printed as start is its value at
        // this moment, so the report has to be written before the fit changes it.
        put(fp, strf(" %d %s min=%s max=%s start=%s%s\n", i, p.name.c_str(), xform(p.min).c_str(),
                     xform(p.max).c_str(), xform(*p.p).c_str(), p.lin ? " LINEAR" : ""));
        // Dependents follow their parameter and are shown as formulas. With factor 2 and a
        // parameter R1, a proportional R2 reads "R2 = 2 * R1" and a reciprocal one "R2 = 2 / R1";
        // an identical one has no factor.
        for (int j = 0; j < p.ndep; j++) {
            const char *dep = p.depname[j].c_str();
            switch (p.deptype[j]) {
            case DEP_SAME:
                put(fp, strf("   dependent identical parameter %s = %s\n", dep, p.name.c_str()));
                break;
            case DEP_PROP:
                put(fp, strf("   dependent proportional parameter %s = %s * %s\n", dep,
                             xform(p.depfactor[j]).c_str(), p.name.c_str()));
                break;
            case DEP_RECIP:
                put(fp, strf("   dependent reverse proportional parameter %s = %s / %s\n", dep,
                             xform(p.depfactor[j]).c_str(), p.name.c_str()));
                break;
            default: gerror("pap->deptype[j]");
            }
        }
    }

    if (ke.mininput) {
        // The limit and its frequency range are the same for all three kinds, so the text is built
        // once. It ends with a newline, which puts the node or component of kinds 2 and 3 on the
        // next line.
        const std::string band = strf("%s for %s <= f <= %s\n", xform(ke.mininputval).c_str(),
                                      fform(ke.mininputf1).c_str(), fform(ke.mininputf2).c_str());
        // As with circ.maxinput, the kind decides how the index is read: mininputidx is a node for
        // 2 and a component for 3, and is not used for 1.
        switch (ke.mininput) {
        case 1: put(fp, "Additional constraint ('mininput'):\n  maxinput > " + band); break;
        case 2:
            put(fp, "Additional constraint ('minsignal'):\n  maxsignal > " + band +
                        strf(" at node %s\n", nodeprint(ke.mininputidx).c_str()));
            break;
        case 3:
            put(fp, "Additional constraint ('minsignal'):\n  maxsignal > " + band +
                        strf(" through component %s\n", compname(ke.mininputidx).c_str()));
            break;
        default: gerror("dumpio: ke.mininput");
        }
    }

    if (ke.minnoise) {
        // The value is a voltage at a node in mode 1 and a current through a component otherwise,
        // hence uform or iform. Other modes are not caught here; in circuit mode dumpnoise has
        // already run and stopped on them.
        if (circ.noisemode == 1)
            put(fp, strf("Additional noise optimization ('minnoise') at node %s, value %s:\n ",
                         nodeprint(circ.noisenode).c_str(), uform(ke.minnoiseval).c_str()));
        else
            put(fp, strf("Additional noise optimization ('minnoise') through %s, value %s:\n ",
                         compnamelong(circ.noisecomp).c_str(), iform(ke.minnoiseval).c_str()));
        put(fp, strf("  for %s <= f <= %s\n", fform(ke.minnoisef1).c_str(),
                     fform(ke.minnoisef2).c_str()));
        fputs(" index        frequency      bandwidth\n", fp);
        // Only points inside the noise band are listed, but with their index in the full data, so
        // the numbers may start above 0 and have gaps.
        for (int i = 0; i < ke.nd; i++)
            if (ke.d[i].inband)
                put(fp, strf("  %4d %16s %16s\n", i, fform(ke.d[i].f).c_str(),
                             fform(ke.d[i].bw).c_str()));
    }

    // minmarginop is a list of its own, separate from marginop, so an op-amp can be constrained in
    // the fit without its margin being an output. The one minimum value holds for all op-amps
    // named here.
    if (ke.nminmargin > 0) {
        put(fp, strf("Additional constraint %d op-amp phase margin%s:\n", ke.nminmargin,
                     plural(ke.nminmargin)));
        for (int i = 0; i < ke.nminmargin; i++)
            put(fp, strf("  %s", circ.oplist.at(ke.minmarginop.at(i)).name.c_str()));
        put(fp, strf("  Minimum Value %g degrees, multiple crossings %s\n", ke.minmargin,
                     ke.mult ? "allowed" : "not allowed"));
    }
}

// Chooses the sections by mode. A circuit gets its parts, nodes, sweep, noise, inputs and outputs,
// fit and terminals. Root mode gets the function, the sweep and the fit, and no terminal list. If
// neither mode is set, nothing is written. cmode is tested first and wins if both are set.
void dumpinput(FILE *fp)
{
    if (circ.cmode) {
        dumpc(fp);
        dumptr(fp);
        dumpop(fp);
        dump_resistors(fp);
        dump_nodes(fp);
        dumpfreq(fp);
        dumpnoise(fp);
        dumpio(fp);
        dumpfit(fp);
        dumpgnuterm(fp);
    } else if (root.rmode != 0) {
        dumproot(fp);
        dumpfreq(fp);
        dumpfit(fp);
    }
    // Hands the buffered text to the system, so the report is not lost from the buffer if the
    // program ends abnormally later.
    fflush(fp);
}
