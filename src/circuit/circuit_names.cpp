// Node and component names of the circuit.
#include "circuit/circuit_names.h"

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/names.h"
#include "common/numbers.h"

int nodenr1(const std::string &name)
{
    if (same_name(name, "gnd"))
        return GNDNODE;
    for (int i = 0; i < circ.nnodes; i++)
        if (same_name(circ.nodelist[i].name, name))
            return i;
    return NOTFOUND;
}

int nodenr2(const std::string &name)
{
    int n = nodenr1(name);
    if (n != NOTFOUND)
        return n;
    if (circ.nnodes >= MAXNODE)
        gerror("too many nodes");
    checkname(name);
    double x;
    if (atod(name, &x, 1, name) == 0)
        message1("nodename '%s' is numeric; may cause confusion, please avoid.", name.c_str());
    Node node;
    node.name = name;
    node.label = strf("%s(%d)", name.c_str(), circ.nnodes);
    node.ncur = 0;
    circ.nodelist.push_back(node);
    return circ.nnodes++;
}

void checkname(const std::string &name)
{
    for (const std::string &known : circ.names) {
        if (same_name(known, name)) {
            message1("WARNING: name '%s' already used. This may cause confusion.", name.c_str());
            return;
        }
    }
    if (static_cast<int>(circ.names.size()) >= MAXNAMES)
        gerror("nname < MAXCOMP + MAXNODE");
    circ.names.push_back(name);
}

// Index of `name` among the first n entries of an element table, or -1.
template <class Table>
static int index_of(const Table &table, int n, const std::string &name)
{
    for (int i = 0; i < n; i++)
        if (same_name(table[i].name, name))
            return i;
    return -1;
}

// Searches capacitors, inductors, transmission lines, op-amps and resistors
// in this order.  A transmission line is one component number, but two
// currents, named by the line's name and "in" or "out"; both numberings
// keep two numbers per line before the op-amps.
static int find_component(const std::string &name, bool current)
{
    if (name.empty())
        return -1;
    int i, base = 0;
    if ((i = index_of(circ.clist, circ.nc, name)) >= 0)
        return base + i;
    base += circ.nc;
    if ((i = index_of(circ.llist, circ.nl, name)) >= 0)
        return base + i;
    base += circ.nl;
    for (i = 0; i < circ.ntr; i++) {
        const std::string &tr = circ.trlist[i].name;
        if (!current) {
            if (same_name(tr, name))
                return base + i;
            continue;
        }
        if (same_name(tr, name))
            gerror3("to specify a transmission line current, use '%sin' or '%sout' instead of '%s'",
                    tr.c_str(), tr.c_str(), name.c_str());
        if (same_name(tr + "in", name))
            return base + 2 * i;
        if (same_name(tr + "out", name))
            return base + 2 * i + 1;
    }
    base += 2 * circ.ntr;
    if ((i = index_of(circ.oplist, circ.nop, name)) >= 0)
        return base + i;
    base += circ.nop;
    if ((i = index_of(circ.rlist, circ.nr, name)) >= 0)
        return base + i;
    return -1;
}

int opnr(const std::string &name)
{
    return index_of(circ.oplist, circ.nop, name);
}

int compnr(const std::string &name)
{
    return find_component(name, false);
}

int curnr(const std::string &name)
{
    return find_component(name, true);
}

// Splits unknown n into its kind and the index in that kind's table:
// 0 capacitor, 1 inductor, 2 transmission line current (index counts both
// ports), 3 op-amp, 4 resistor, 5 node, 6 input source; -1 out of range.
static int unknown_kind(int n, int *index)
{
    const int sizes[] = {circ.nc, circ.nl, 2 * circ.ntr, circ.nop, circ.nr, circ.nnodes, 1};
    if (n < 0)
        return -1;
    for (int kind = 0; kind < 7; kind++) {
        if (n < sizes[kind]) {
            *index = n;
            return kind;
        }
        n -= sizes[kind];
    }
    return -1;
}

std::string compname(int n)
{
    int i = 0;
    switch (unknown_kind(n, &i)) {
    case 0: return circ.clist[i].name;
    case 1: return circ.llist[i].name;
    case 2: return circ.trlist[i / 2].name + (i % 2 == 0 ? "in" : "out");
    case 3: return circ.oplist[i].name;
    case 4: return circ.rlist[i].name;
    case 5: return circ.nodelist[i].name;
    case 6: return "Iin";
    default: gerror("compname");
    }
}

std::string compnamelong(int n)
{
    int i = 0;
    switch (unknown_kind(n, &i)) {
    case 0: return strf("C:%s", circ.clist[i].name.c_str());
    case 1: return strf("L:%s", circ.llist[i].name.c_str());
    case 2: return strf("TR:%s:%s", circ.trlist[i / 2].name.c_str(), i % 2 == 0 ? "in" : "out");
    case 3: return strf("OP:%s", circ.oplist[i].name.c_str());
    case 4: return strf("R:%s", circ.rlist[i].name.c_str());
    case 5: return strf("node:%s", circ.nodelist[i].name.c_str());
    case 6: return "Iin";
    default: gerror("compnamelong");
    }
}

std::string itform(int kind, int op)
{
    const char *name = circ.oplist.at(op).name.c_str();
    switch (kind) {
    case 1: return strf("Umax(%s)", name);
    case 2: return strf("Imax(%s)", name);
    case 3: return strf("SR(%s)", name);
    default: gerror("itform:type");
    }
}

std::string ntform(int kind, int index)
{
    switch (kind) {
    case 1: return strf("R(%s)", circ.rlist.at(index).name.c_str());
    case 2: return strf("OP:U (%s)", circ.oplist.at(index).name.c_str());
    case 3: return strf("OP:I+ (%s)", circ.oplist.at(index).name.c_str());
    case 4: return strf("OP:I- (%s)", circ.oplist.at(index).name.c_str());
    default: gerror("ntform:type");
    }
}
