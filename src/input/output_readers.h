// Readers of the voltage outputs (uoutput), the current outputs (ioutput)
// and the input-impedance output (zin).
#pragma once

#include <string>

// uoutput item ...: at most MAXNODE items, each node[:types], all[:types]
// (every node) or allop[:types] (every op-amp output).  Sets endcomp.
void read_uoutput(const std::string &line);

// One uoutput item.  An unknown node warns and is skipped; a node that
// already has an output gets the new types and a warning.
void read_uoutput_one(const std::string &item);

// ioutput item ...: at most MAXCOMP items, each component[:types] (a
// transmission line's currents as <line>in and <line>out), all[:types] (every
// component current, replacing the list), allop[:types] (every op-amp output
// current, replacing the list) or iin[:types] (the input-source current,
// appended).  Sets endcomp; more items is fatal.
void read_ioutput(const std::string &line);

// One ioutput item.  A name that is no component current is fatal; a
// current that already has an output gets the new types and a warning.
void read_ioutput_one(const std::string &item);

// zin [types]: the input impedance becomes an output (default dB and
// degrees).  Does not set endcomp.
void read_zin(const std::string &line);
