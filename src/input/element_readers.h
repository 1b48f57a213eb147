// Readers of the circuit elements: resistors, capacitors (also the 0805
// chip model), inductors, mutual inductances, transmission lines and
// op-amps.  Each checks its line, creates the nodes it names and appends one
// record to the element tables of `circ`; every error is fatal.
#pragma once

#include <string>

// r name value node1 node2
void read_resistor(const std::string &line);

// c name value node1 node2, or c0805 name value node1 node2 (model 4)
void read_capacitor(const std::string &line);

// l name value node1 node2
void read_inductor(const std::string &line);

// m name k coil1 coil2 (k in [0, 1]; both inductors defined before)
void read_mutual(const std::string &line);

// tr name len z0 c r g fg node1 node2 node3 node4
void read_tline(const std::string &line);

// op name type node+ node- nodeout [key=value ...]; loads the model from the
// op-amp library and applies the overrides.
void read_op(const std::string &line);
