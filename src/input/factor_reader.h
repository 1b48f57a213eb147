// Reader of the factor instruction, which works in both modes: the input
// factor of a circuit or the constant factor of a root-mode function.
#pragma once

#include <string>

// factor k: in circuit mode sets circ.factor = |k| and circ.factorsign to
// the sign of k (circ.factorset = 1; a repeated line warns and replaces the
// value); in root mode the same for root.factor (read_factor_root).  Before
// either mode is entered the line is fatal.
void read_factor(const std::string &line);
