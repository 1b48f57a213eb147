// The numbering of the unknowns of the nodal matrix, and its inverse.
//
// Unknowns (0-based) are the component currents, scaled by circ.rscale, in
// the order capacitors, inductors, transmission-line port currents ("in"
// and "out" of each line), op-amp output currents, resistors; then the
// node voltages; last the current of the input source.  Row n of the
// matrix is the equation that belongs to unknown n: the branch equation of
// a component, the current balance of a node, the source equation.
//
// Every function reads the element counts of `circ`, which are complete
// once the components are read (no component may follow an output) and
// fixed after the set-up; the numbering is the same for every analysis.
#pragma once

#include <string>

// Kinds of unknowns, in the order of the numbering.
enum class UnknownKind { Capacitor, Inductor, LinePort, OpAmp, Resistor, Node, Source, None };

class Unknowns {
public:
    // The current of capacitor i, inductor i, op-amp i's output, resistor i.
    static int capacitor(int i);
    static int inductor(int i);
    static int opamp(int i);
    static int resistor(int i);

    // The current of port `port` (0 "in" at node1, 1 "out" at node3) of
    // transmission line i.
    static int line_port(int i, int port);

    // The voltage of node j (0 .. circ.nnodes - 1; not ground).
    static int node(int j);

    // The current of the input source.
    static int source();

    // Number of unknowns: the dimension of the nodal matrix.
    static int count();

    // Number of component currents (every unknown before the first node).
    static int currents();

    // Kind of unknown n and, through `index`, its place in the table of
    // that kind (capacitor i, line port 2 i + port, node j, 0 for the
    // source); UnknownKind::None, with *index -1, when n is no unknown.
    static UnknownKind kind(int n, int *index);

    // What unknown n stands for, for messages: "node 'out'", "the current
    // of resistor 'r1'", "the current of capacitor 'c1'", "the current of
    // inductor 'l1'", "the current at port in of line 't1'", "the output
    // current of op-amp 'op1'", "the current of the input source"; "unknown
    // 12" for a number that is no unknown.
    static std::string name(int n);
};
