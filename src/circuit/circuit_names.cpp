// Node and component names of the circuit.
#include "circuit/circuit_names.h"

#include <cctype>

#include "circuit/circuit.h"
#include "circuit/unknowns.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/names.h"
#include "common/numbers.h"

namespace {

// The key of a name in the indices: names are compared ignoring the case
// of letters, as same_name does.
std::string name_key(const std::string &name)
{
    std::string key = name;
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a byte
    // above 127 can be where char is signed.
    for (char &c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

// Pure lookup: an unknown name gives NOTFOUND and nothing is added. Ground is answered before the
// index is consulted, so "gnd" in any case gives GNDNODE.
int nodenr1(const std::string &name)
{
    if (same_name(name, "gnd"))
        return GNDNODE;
    auto it = circ.node_index.find(name_key(name));
    return it == circ.node_index.end() ? NOTFOUND : it->second;
}

// Find or create: a known name or ground returns its number unchanged, any other name is appended
// as a new node.
int nodenr2(const std::string &name)
{
    int n = nodenr1(name);
    if (n != NOTFOUND)
        return n;
    // Tested before anything is stored. With maxnode = 3 the nodes 0, 1 and 2 are accepted and the
    // fourth new name ends here.
    if (circ.nnodes >= table_limits().node)
        gerror("too many nodes" + table_limit_note("maxnode", table_limits().node));
    // A name already taken by a component only draws a warning; the node is still created under
    // it.
    checkname(name);
    if (reads_as_number(name))
        message1("nodename '%s' is numeric; may cause confusion, please avoid.", name.c_str());
    Node node;
    node.name = name;
    // The count before the increment is the new node's number, so a first node "a" is labelled
    // "a(0)". The position in nodelist, the value in node_index and this number must agree, hence
    // the increment comes last.
    node.label = strf("%s(%d)", name.c_str(), circ.nnodes);
    node.ncur = 0;
    circ.nodelist.push_back(node);
    circ.node_index.emplace(name_key(name), circ.nnodes);
    return circ.nnodes++;
}

// Records a name once: a repeat, ignoring case, warns and leaves both containers as they were, so
// names and name_index stay the same size.
void checkname(const std::string &name)
{
    if (circ.name_index.count(name_key(name))) {
        message1("WARNING: name '%s' already used. This may cause confusion.", name.c_str());
        return;
    }
    if (static_cast<long>(circ.names.size()) >= table_limits().names)
        gerror(strf("too many names of nodes and components (more than %ld, the sum of maxr, maxc, "
                    "maxl, maxm, maxtr, maxop and maxnode in the init file)",
                    table_limits().names));
    circ.names.push_back(name);
    circ.name_index.insert(name_key(name));
}

// Index of `name` among the first n entries of an element table, or -1.
template <class Table>
static int index_of(const Table &table, int n, const std::string &name)
{
    // The first match wins, and n must not exceed the size of the table.
    for (int i = 0; i < n; i++)
        if (same_name(table[i].name, name))
            return i;
    return -1;
}

// Searches capacitors, inductors, transmission lines, op-amps and resistors
// in this order.  A component's number is the number of its current
// unknown, except for a transmission line, which has two currents: as a
// component it is numbered from the unknown of its first port current
// (line i is Unknowns::line_port(0, 0) + i), its currents are named by the
// line's name and "in" or "out".
static int find_component(const std::string &name, bool current)
{
    if (name.empty())
        return -1;
    int i;
    // Since checkname lets duplicates pass, the search order decides which element a shared name
    // means: a capacitor C1 hides a resistor c1.
    if ((i = index_of(circ.clist, circ.nc, name)) >= 0)
        return Unknowns::capacitor(i);
    if ((i = index_of(circ.llist, circ.nl, name)) >= 0)
        return Unknowns::inductor(i);
    for (i = 0; i < circ.ntr; i++) {
        const std::string &tr = circ.trlist[i].name;
        if (!current) {
            if (same_name(tr, name))
                return Unknowns::line_port(0, 0) + i;
            continue;
        }
        // A line carries two currents, so its bare name is ambiguous here, whereas the component
        // search above accepts it.
        if (same_name(tr, name))
            gerror3("to specify a transmission line current, use '%sin' or '%sout' instead of '%s'",
                    tr.c_str(), tr.c_str(), name.c_str());
        if (same_name(tr + "in", name))
            return Unknowns::line_port(i, 0);
        if (same_name(tr + "out", name))
            return Unknowns::line_port(i, 1);
    }
    if ((i = index_of(circ.oplist, circ.nop, name)) >= 0)
        return Unknowns::opamp(i);
    if ((i = index_of(circ.rlist, circ.nr, name)) >= 0)
        return Unknowns::resistor(i);
    return -1;
}

// The result is an index into oplist, not the number of an unknown as compnr and curnr return; -1
// if there is none.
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

std::string compname(int n)
{
    int i = 0;
    switch (Unknowns::kind(n, &i)) {
    case UnknownKind::Capacitor: return circ.clist[i].name;
    case UnknownKind::Inductor: return circ.llist[i].name;
    case UnknownKind::LinePort: return circ.trlist[i / 2].name + (i % 2 == 0 ? "in" : "out");
    case UnknownKind::OpAmp: return circ.oplist[i].name;
    case UnknownKind::Resistor: return circ.rlist[i].name;
    case UnknownKind::Node: return circ.nodelist[i].name;
    case UnknownKind::Source: return "Iin";
    case UnknownKind::None: break;
    }
    // No return follows, so this relies on gerror not coming back.
    gerror("compname");
}

std::string compnamelong(int n)
{
    int i = 0;
    switch (Unknowns::kind(n, &i)) {
    case UnknownKind::Capacitor: return strf("C:%s", circ.clist[i].name.c_str());
    case UnknownKind::Inductor: return strf("L:%s", circ.llist[i].name.c_str());
    case UnknownKind::LinePort:
        return strf("TR:%s:%s", circ.trlist[i / 2].name.c_str(), i % 2 == 0 ? "in" : "out");
    case UnknownKind::OpAmp: return strf("OP:%s", circ.oplist[i].name.c_str());
    case UnknownKind::Resistor: return strf("R:%s", circ.rlist[i].name.c_str());
    case UnknownKind::Node: return strf("node:%s", circ.nodelist[i].name.c_str());
    case UnknownKind::Source: return "Iin";
    case UnknownKind::None: break;
    }
    gerror("compnamelong");
}

// The op-amp is fetched before kind is examined, so op must be a valid index whatever the kind;
// at() throws otherwise.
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

// The meaning of index depends on kind: a position in rlist for 1, in oplist for 2 to 4.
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

std::vector<std::string> node_names()
{
    // Ground comes first, so node n stands at position n + 1 and GNDNODE (-1) at 0.
    std::vector<std::string> names = {"gnd"};
    for (const Node &n : circ.nodelist)
        names.push_back(n.name);
    return names;
}

// Resistors lead here but come last in find_component, so a position in this list must not be
// taken for the number of an unknown.
std::vector<std::string> current_names()
{
    std::vector<std::string> names;
    for (const Resistor &r : circ.rlist)
        names.push_back(r.name);
    for (const Capacitor &c : circ.clist)
        names.push_back(c.name);
    for (const Inductor &l : circ.llist)
        names.push_back(l.name);
    for (const TransmissionLine &t : circ.trlist) {
        names.push_back(t.name + "in");
        names.push_back(t.name + "out");
    }
    for (const OpAmp &o : circ.oplist)
        names.push_back(o.name);
    return names;
}

std::vector<std::string> opamp_names()
{
    std::vector<std::string> names;
    for (const OpAmp &o : circ.oplist)
        names.push_back(o.name);
    return names;
}

std::vector<std::string> signal_names()
{
    // Currents follow the nodes: with 3 nodes, positions 0 to 3 are ground and nodes, and the
    // first current is at 4.
    std::vector<std::string> names = node_names();
    for (const std::string &c : current_names())
        names.push_back(c);
    return names;
}
