// Readers of the circuit element instructions r, c, c0805, l, m, tr, op.
#include "input/element_readers.h"

#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "input/opamp_library.h"
#include "input/reader.h"

namespace {

// The opening of every element reader: keyword, mode, no outputs yet.
void component_start(const std::string &line, size_t keylen)
{
    // Shared by the six element readers, which call it before they look at the fields. endcomp is
    // set by read_fit and read_vfit, so an element line after a fit or vfit line is fatal.
    keyword_check(line, keylen);
    enter_cmode(line);
    lastparam = -1;
    if (endcomp)
        gerror1("input line '%s':\nSpecify ALL components before any outputs", line.c_str());
}

// The fields "name value node1 node2" of r, c and l.
struct TwoTerminal {
    std::string name, node1, node2;
    double value = 0;
};

// Nothing is written to circ here: the whole line is checked first, and the caller then builds the
// record with two_terminal_record. keylen tells where the fields begin, so 'c0805' lines pass 5
// and the others 1.
TwoTerminal read_two_terminal(const std::string &line, size_t keylen)
{
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(keylen), 4, &rest);
    TwoTerminal t;
    // The word count is tested first, so w[1] exists when atod reads it.
    if (w.size() < 4 || atod(w[1], &t.value, 0, line) != 0)
        gerror1("input line '%s':\n expected 'name val node1 node2'", line.c_str());
    // Index 1 is the value, already checked as a number; the other three words are names.
    for (int i : {0, 2, 3})
        check_name_length(line, w[i]);
    checkrest(line, rest);
    t.name = w[0];
    t.node1 = w[2];
    t.node2 = w[3];
    return t;
}

// Index of the inductor named `name` (the last one when two share it), or -1.
int find_coil(const std::string &name)
{
    // The scan runs to the end instead of stopping at a hit, which lets a later match overwrite an
    // earlier one. The bound is circ.nl, so nl must stay equal to the size of llist.
    int found = -1;
    for (int i = 0; i < circ.nl; i++)
        if (strcasecmp(circ.llist[i].name.c_str(), name.c_str()) == 0)
            found = i;
    return found;
}

// The record of a two-terminal element: its name checked against the names
// given so far, then its nodes, created in the order of the line.
template <class Element>
Element two_terminal_record(const TwoTerminal &t)
{
    checkname(t.name);
    Element e;
    e.name = t.name;
    e.value = t.value;
    e.node1 = nodenr2(t.node1);
    e.node2 = nodenr2(t.node2);
    e.param = 0;
    return e;
}

}  // namespace

void read_resistor(const std::string &line)
{
    component_start(line, 1);
    TwoTerminal t = read_two_terminal(line, 1);
    // The table limit is tested before two_terminal_record, so a full table ends the run before
    // the line's nodes are created.
    if (circ.nr >= table_limits().r)
        gerror(strf("input line '%s':\ntoo many R's", line.c_str()) +
               table_limit_note("maxr", table_limits().r));
    Resistor r = two_terminal_record<Resistor>(t);
    r.noisy = r.noise = 0;
    circ.rlist.push_back(r);
    // nr follows the size of rlist. Unlike the readers of c, l, tr and op, this one leaves nfdep
    // alone.
    circ.nr++;
    circ.ncomp++;
}

void read_capacitor(const std::string &line)
{
    // The keyword decides both how much text is skipped and which model is stored: 'C0805 c1 ...'
    // skips 5 characters and gets model 4, 'c c1 ...' skips 1 and gets model 0.
    bool chip = strncasecmp(line.c_str(), "c0805", 5) == 0;
    size_t keylen = chip ? 5 : 1;
    component_start(line, keylen);
    TwoTerminal t = read_two_terminal(line, keylen);
    if (circ.nc >= table_limits().c)
        gerror(strf("input line '%s':\ntoo many C's", line.c_str()) +
               table_limit_note("maxc", table_limits().c));
    Capacitor c = two_terminal_record<Capacitor>(t);
    c.model = chip ? 4 : 0;
    circ.clist.push_back(c);
    circ.nc++;
    circ.ncomp++;
    circ.nfdep++;
}

void read_inductor(const std::string &line)
{
    component_start(line, 1);
    TwoTerminal t = read_two_terminal(line, 1);
    if (circ.nl >= table_limits().l)
        gerror(strf("input line '%s':\ntoo many L's", line.c_str()) +
               table_limit_note("maxl", table_limits().l));
    Inductor l = two_terminal_record<Inductor>(t);
    circ.llist.push_back(l);
    circ.nl++;
    circ.ncomp++;
    circ.nfdep++;
}

// The coils are stored as indices into llist, not as names. Both inductors must therefore be read
// before this line, and the order of llist must not change afterwards.
void read_mutual(const std::string &line)
{
    component_start(line, 1);
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(1), 4, &rest);
    double k = 0;
    if (w.size() < 4 || atod(w[1], &k, 0, line) != 0)
        gerror1("input line '%s':\n expected 'name value coil1 coil2'", line.c_str());
    for (int i : {0, 2, 3})
        check_name_length(line, w[i]);
    checkrest(line, rest);
    if (circ.nm >= table_limits().m)
        gerror(strf("input line '%s':\ntoo many M's", line.c_str()) +
               table_limit_note("maxm", table_limits().m));
    // Both ends are allowed: 0 and 1 pass.
    if (k < 0 || k > 1)
        gerror1("line %s:\nmutual inductance coupling factor must be between 0 and 1",
                line.c_str());
    checkname(w[0]);
    MutualInductance m;
    m.name = w[0];
    m.k = k;
    m.coil1 = find_coil(w[2]);
    if (m.coil1 < 0)
        gerror2("coil '%s' not found in line '%s'", w[2].c_str(), line.c_str());
    m.coil2 = find_coil(w[3]);
    if (m.coil2 < 0)
        gerror2("coil '%s' not found in line '%s'", w[3].c_str(), line.c_str());
    // Comparing indices rather than words also catches one coil written in two letter cases, such
    // as 'L1 l1'.
    if (m.coil1 == m.coil2)
        gerror1("coils may not be identical in line %s", line.c_str());
    m.param = 0;
    circ.mlist.push_back(m);
    // A coupling raises nm alone; ncomp and nfdep stay as they are.
    circ.nm++;
}

void read_tline(const std::string &line)
{
    component_start(line, 2);
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(2), 11, &rest);
    // len, z0, c, r, g, fg
    double v[6] = {0, 0, 0, 0, 0, 0};
    // The eleven words are the name (0), six numbers (1 to 6) and four nodes (7 to 10). With fewer
    // words the loop does not start, so no missing word is read; otherwise it stops at the first
    // word that is no number.
    bool ok = w.size() >= 11;
    for (int i = 0; ok && i < 6; i++)
        ok = atod(w[1 + i], &v[i], 0, line) == 0;
    if (!ok)
        gerror1("input line '%s':\n expected     'name len z0 c r g fg node1 node2 node3 node4'",
                line.c_str());
    for (int i : {0, 7, 8, 9, 10})
        check_name_length(line, w[i]);
    checkrest(line, rest);
    const double len = v[0], z0 = v[1], c = v[2], r = v[3], g = v[4], fg = v[5];
    if (circ.ntr >= table_limits().tr)
        gerror(strf("input line '%s':\ntoo many TR's", line.c_str()) +
               table_limit_note("maxtr", table_limits().tr));
    if (len < 0)
        gerror1("line %s:\n 'len' must be nonnegative", line.c_str());
    // The bound for z0 and c is in.eqsmall, not 0, so a positive value below it is refused as
    // well.
    if (z0 < in.eqsmall)
        gerror1("line %s:\n 'z0' must be positive", line.c_str());
    if (c < in.eqsmall)
        gerror1("line %s:\n 'c' must be positive", line.c_str());
    if (r < 0)
        gerror1("line %s:\n 'r' must be nonnegative", line.c_str());
    if (g < 0)
        gerror1("line %s:\n 'g' must be nonnegative", line.c_str());
    if (fg < 0)
        gerror1("line %s:\n 'fg' must be nonnegative", line.c_str());
    TransmissionLine t;
    // The line is lossless only when r and g are both below in.eqsmall. Both are then stored as
    // exactly 0, so no tiny loss remains in a record marked lossless. If just one of them reaches
    // the bound, both are kept as given: r = 0 with a larger g stays 0 and g.
    t.lossy = (r < in.eqsmall && g < in.eqsmall) ? 0 : 1;
    checkname(w[0]);
    t.name = w[0];
    t.len = len;
    t.z0 = z0;
    t.c = c;
    t.fg = fg;
    t.r = t.lossy ? r : 0;
    t.g = t.lossy ? g : 0;
    t.node1 = nodenr2(w[7]);
    t.node2 = nodenr2(w[8]);
    t.node3 = nodenr2(w[9]);
    t.node4 = nodenr2(w[10]);
    t.param = 0;
    circ.trlist.push_back(t);
    circ.ntr++;
    // One transmission line counts as two in ncomp and nfdep, where r, c, l and op count as one in
    // ncomp.
    circ.ncomp += 2;
    circ.nfdep += 2;
}

void read_op(const std::string &line)
{
    component_start(line, 2);
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(2), 5, &rest);
    if (w.size() < 5) {
        // Show what was understood, to help with a line that is hard to read.
        fprintf(stderr, "nstring=%zu nread=%d\n", w.size(), 0);
        // The labels follow the order of the words on the line. At most four words get here, so
        // the index stays within the five labels.
        static const char *const kFields[] = {"name", "type", "np", "nm", "no"};
        for (size_t i = 0; i < w.size(); i++)
            fprintf(stderr, "%s=|%s|\n", kFields[i], w[i].c_str());
        gerror1("input line '%s':\n expected 'op name type node+ node- nodeout'", line.c_str());
    }
    for (const std::string &field : w)
        check_name_length(line, field);
    if (circ.nop >= table_limits().op)
        gerror(strf("input line '%s':\n too many OP's", line.c_str()) +
               table_limit_note("maxop", table_limits().op));
    checkname(w[0]);
    OpAmp op;
    op.name = w[0];
    op.type = w[1];
    op.nodep = nodenr2(w[2]);
    op.nodem = nodenr2(w[3]);
    op.nodeo = nodenr2(w[4]);
    for (int i = 0; i < 3; i++)
        op.noisy[i] = op.noise[i] = 0;
    op.opdiff = OpOutput();
    op.opstab = OpOutput();
    op.param = 0;
    // The type must be set before this call, since the model is looked up by it. The overrides
    // come after it, so that a value given on the line wins over the one from the library.
    getop(op);
    // The rest counts as overrides as soon as it holds a '='; any other text is reported and
    // dropped.
    if (rest.find('=') != std::string::npos)
        read_op_override(rest, op);
    else if (!rest.empty())
        message2("line '%s' : '%s' ignored", line.c_str(), rest.c_str());
    // The table receives a copy, so the record must be complete here: later changes to op would
    // not reach it.
    circ.oplist.push_back(op);
    circ.nop++;
    circ.ncomp++;
    circ.nfdep++;
}
