// The numbering of the unknowns of the nodal matrix.
#include "circuit/unknowns.h"

#include "circuit/circuit.h"
#include "common/format.h"

int Unknowns::capacitor(int i)
{
    return i;
}

int Unknowns::inductor(int i)
{
    return circ.nc + i;
}

int Unknowns::line_port(int i, int port)
{
    return circ.nc + circ.nl + 2 * i + port;
}

int Unknowns::opamp(int i)
{
    return circ.nc + circ.nl + 2 * circ.ntr + i;
}

int Unknowns::resistor(int i)
{
    return circ.nc + circ.nl + 2 * circ.ntr + circ.nop + i;
}

int Unknowns::currents()
{
    return circ.nc + circ.nl + 2 * circ.ntr + circ.nop + circ.nr;
}

int Unknowns::node(int j)
{
    return currents() + j;
}

int Unknowns::source()
{
    return currents() + circ.nnodes;
}

int Unknowns::count()
{
    return source() + 1;
}

UnknownKind Unknowns::kind(int n, int *index)
{
    // Both arrays must list the blocks in the order the offset functions above add them up, or
    // kind() stops being their inverse.
    const int sizes[] = {circ.nc, circ.nl, 2 * circ.ntr, circ.nop, circ.nr, circ.nnodes, 1};
    const UnknownKind kinds[] = {UnknownKind::Capacitor, UnknownKind::Inductor,
                                 UnknownKind::LinePort,  UnknownKind::OpAmp,
                                 UnknownKind::Resistor,  UnknownKind::Node,
                                 UnknownKind::Source};
    *index = -1;
    // A negative n would pass the first size test below and come back as a capacitor.
    if (n < 0)
        return UnknownKind::None;
    // Makes n relative to each block in turn; an empty block never matches. With nc = 2, nl = 1,
    // ntr = 1, n = 4 becomes 2, then 1, which is below 2: LinePort, index 1.
    for (int k = 0; k < 7; k++) {
        if (n < sizes[k]) {
            *index = n;
            return kinds[k];
        }
        n -= sizes[k];
    }
    return UnknownKind::None;
}

std::string Unknowns::name(int n)
{
    int i = 0;
    switch (kind(n, &i)) {
    case UnknownKind::Capacitor:
        return "the current of capacitor '" + circ.clist[i].name + "'";
    case UnknownKind::Inductor:
        return "the current of inductor '" + circ.llist[i].name + "'";
    case UnknownKind::LinePort:
        return strf("the current at port %s of line '%s'", i % 2 == 0 ? "in" : "out",
                    circ.trlist[i / 2].name.c_str());
    case UnknownKind::OpAmp:
        return "the output current of op-amp '" + circ.oplist[i].name + "'";
    case UnknownKind::Resistor:
        return "the current of resistor '" + circ.rlist[i].name + "'";
    case UnknownKind::Node:
        return "node '" + circ.nodelist[i].name + "'";
    case UnknownKind::Source:
        return "the current of the input source";
    case UnknownKind::None:
        break;
    }
    // kind() reduced only its own copy, so n is still the caller's number.
    return strf("unknown %d", n);
}
