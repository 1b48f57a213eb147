// The one circuit record of a run.
#include "circuit/circuit.h"

#include "common/messages.h"

// Holds the one global circuit record, resets it to its defaults with room reserved in the element
// tables, and turns node numbers into printable names.
Circuit circ;

void circ_init()
{
    circ = Circuit();
    // Reserving must follow the assignment, which replaces the tables together with their
    // capacity.
    circ.rlist.reserve(MAXR);
    circ.clist.reserve(MAXC);
    circ.llist.reserve(MAXL);
    circ.mlist.reserve(MAXM);
    circ.trlist.reserve(MAXTR);
    circ.oplist.reserve(MAXOP);
}

std::string nodeprint(int node)
{
    if (node == GNDNODE)
        return "GND";
    if (node < 0 || node >= circ.nnodes)
        gerror("nodeprint: node undefined");
    return circ.nodelist[node].name;
}
