// SPICE netlists given to kes by mistake: lines that only a SPICE netlist
// holds, and the node "0", which is SPICE's ground but an ordinary node
// for kes (whose ground is "gnd").
#pragma once

#include <string>

// True when the prepared input line `line` (comments cut off, blanks before
// it removed) is a SPICE line and no instruction of ours: a dot command
// (.ac, .end, .tran, .model, .subckt, ...) or an element line "R1 n1 n2 1k"
// (a resistor, capacitor or inductor named by its letter and more
// characters, two nodes and a value, whose first word is none of our
// keywords).
bool spice_line(const std::string &line);

// The fatal error for a SPICE netlist, naming the file, the line number and
// the line: kes reads its own input language, described in the manual.
[[noreturn]] void refuse_spice_netlist(const std::string &file, long number,
                                       const std::string &line);

// After the circuit is read: a warning when a node named "0" exists and no
// resistor, capacitor or inductor joins it to gnd, since a SPICE user means
// ground by it.
void warn_node_zero();
