// The one circuit record of a run.
#include "circuit/circuit.h"

#include <algorithm>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"

// Holds the one global circuit record, resets it to its defaults with room reserved in the element
// tables, and turns node numbers into printable names.
Circuit circ;

// The element tables grow while the input is read.  Fit parameters and
// sensitivities keep pointers into them, but every instruction that takes
// such a pointer (param and its dependents) ends the list of components
// (endcomp), so the tables never move once a pointer exists.
void circ_init()
{
    circ = Circuit();
}

TableLimits table_limits()
{
    TableLimits t;
    t.r = std::max(in.maxr, 0);
    t.c = std::max(in.maxc, 0);
    t.l = std::max(in.maxl, 0);
    t.m = std::max(in.maxm, 0);
    t.tr = std::max(in.maxtr, 0);
    t.op = std::max(in.maxop, 0);
    t.node = std::max(in.maxnode, 0);
    t.comp = static_cast<long>(t.r) + t.c + t.l + 2L * t.tr + t.op;
    t.names = static_cast<long>(t.r) + t.c + t.l + t.m + t.tr + t.op + t.node;
    t.ptr = 5L * (static_cast<long>(t.r) + t.c + t.l) + 2L * t.m + 14L * t.tr + 4L * t.op + 5;
    return t;
}

std::string table_limit_note(const char *key, long value)
{
    return strf(" (more than %s = %ld; raise it in the init file)", key, value);
}

std::string nodeprint(int node)
{
    if (node == GNDNODE)
        return "GND";
    if (node < 0 || node >= circ.nnodes)
        gerror("nodeprint: node undefined");
    return circ.nodelist[node].name;
}
