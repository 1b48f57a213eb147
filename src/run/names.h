// Node and component names: look-up, creation and the printable names of
// the unknowns of the nodal matrix.  All comparisons ignore letter case;
// "gnd" is the ground node.
#pragma once

#include <complex>
#include <string>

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

// Keeps only letters, digits and "_" of `name`, and puts "_" before a
// leading digit, for use as an identifier in generated source code; reports
// a change on the error stream.
void legalize_name(std::string &name);

// True when both parts of a and b differ by less than in.eqsmall.
bool ceq(std::complex<double> a, std::complex<double> b);
