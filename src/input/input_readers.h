// Readers of the signal input (uinput, iinput) and the frequency sweep
// (freq).
#pragma once

#include <string>

// uinput node [node2] [impedance]: a voltage source at node (against ground)
// or between node and node2, source impedance in Ohm (default 50, then
// circ.zdefault = 1).  A second input of any kind is fatal.
void read_uinput(const std::string &line);

// iinput node [impedance]: a current source into node from ground.
void read_iinput(const std::string &line);

// freq lin|log fmin fmax steps: steps+1 frequencies from fmin to fmax (Hz).
// Allowed in both modes; a repeated freq warns and replaces the sweep.
void read_freq(const std::string &line);
