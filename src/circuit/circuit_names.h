// Node and component names of the circuit: look-up, creation and the
// printable names of the unknowns of the nodal matrix and of the quantities
// named in reports.  All comparisons ignore letter case; "gnd" is the
// ground node.
#pragma once

#include <string>
#include <vector>

// Number of an existing node: GNDNODE for "gnd", its index, or NOTFOUND.
int nodenr1(const std::string &name);

// Number of a node, created when it is new (warns about a numeric name or a
// name used before; "too many nodes" beyond MAXNODE).
int nodenr2(const std::string &name);

// Adds a new component name to the list of all names; a name used before
// only warns.
void checkname(const std::string &name);

// Component number of `name`, or -1 (capacitors, inductors, transmission
// lines, op-amps, resistors are searched in this order).
int compnr(const std::string &name);

// Number of the current unknown through component `name`, or -1.  A
// transmission line current is named by the line's name and "in" or "out".
int curnr(const std::string &name);

// Index in circ.oplist of the op-amp called `name`, or -1.
int opnr(const std::string &name);

// Printable name of unknown n ("r1", "t1in", "out", "Iin").
std::string compname(int n);

// The same with the kind ("R:r1", "TR:t1:in", "node:out", "Iin").
std::string compnamelong(int n);

// Name of a limiting quantity of op-amp `op`: kind 1 "Umax(op)", 2
// "Imax(op)", 3 "SR(op)"; any other kind is fatal.
std::string itform(int kind, int op);

// Name of a noise source: kind 1 "R(r1)" of resistor `index`, 2 "OP:U (op1)",
// 3 "OP:I+ (op1)", 4 "OP:I- (op1)" of op-amp `index`; any other kind is
// fatal.
std::string ntform(int kind, int index);

// The names of the circuit, for suggestions in messages: every node
// ("gnd" first), every component whose current can be an output (a
// transmission line as its two currents, <name>in and <name>out) and
// every op-amp.
std::vector<std::string> node_names();
std::vector<std::string> current_names();
std::vector<std::string> opamp_names();
// The nodes, then the currents: what a noise target or maxsignal may name.
std::vector<std::string> signal_names();
