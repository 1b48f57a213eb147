// The one circuit record of a run.
#include "circuit/circuit.h"

#include "run/messages.h"

Circuit circ;

void circ_init()
{
    // The run switches and the stem of the file names belong to the command
    // line, which is read before the record is reset.
    int exp = circ.exp, perl1 = circ.perl1, noprogress = circ.noprogress;
    std::string basename = circ.basename;
    circ = Circuit();
    circ.exp = exp;
    circ.perl1 = perl1;
    circ.noprogress = noprogress;
    circ.basename = basename;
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
