// Output-type sets: the ":"-separated type words after the name of every
// output (db, deg, deg+, deg-, re, im, abs, pdel, gdel), and the look-up of
// the voltage and current outputs already requested.
#pragma once

#include <string>

#include "circuit/circuit.h"

// Reads the output-type set in `text` (the part of an item after its name)
// into *n and types[0..4]: words separated by colons, blanks and tabs, every
// word counted in *n but at most five stored.  An empty text gives the
// default dB and degrees.  An unknown word is fatal.  Resets lastparam.
void read_otype(const std::string &text, int *n, int types[MAXOTYPE]);
inline void read_otype(const std::string &text, OutputTypes &t)
{
    read_otype(text, &t.notype, t.otype);
}

// Appends the code of one type word (case ignored) to the set.
void read_otype_one(const std::string &word, int *n, int types[MAXOTYPE]);

// Index in circ.uout of the voltage output at `node`, or -1.
int uoutset(int node);

// Index in circ.iout of the current output of unknown `cur`, or -1.
int ioutset(int cur);
