// Readers of the noise requests: the noise target with its sources (noise,
// inputnoise) and further noise sources that only add to the total
// (noisy).
//
// A source word is one of: allop[:spec] (the selected sources of every
// op-amp), allr (every resistor), all[:spec] (both), a resistor name, or an
// op-amp name[:spec]; spec is a string of "u" (voltage noise), "+" and "-"
// (current noise of that input).  No spec selects all three, an empty spec
// none.
#pragma once

#include <string>

// noise target source ...: the noise voltage at node `target`
// (circ.noisemode 1, circ.noisenode) or the noise current through the
// component `target` (2, circ.noisecomp); every source is marked noisy and
// gets a column of its own, and the word sum adds the column of the total
// (circ.noisesum).  A second noise target, an unknown or ground target, and
// a line without words are fatal.  Sets endcomp.
void read_noise(const std::string &line);

// inputnoise target source ...: as noise, and the result is referred to
// the input (circ.inputnoise = 1).
void read_inputnoise(const std::string &line);

// noisy source ...: marks the sources noisy (they add to the total) without
// columns of their own; sum is a name here.  A line without words is fatal.
void read_noisy(const std::string &line);

// Makes `target` the noise output: a node (circ.noisemode 1,
// circ.noisenode) or a component current (2, circ.noisecomp).  A noise
// target set before, ground, and a word that names neither are fatal,
// naming `line`.
void noise_target(const std::string &line, const std::string &target);

// One source word.  `column`: the sources also get a column of their own and
// sum is a keyword (noise, inputnoise).  A word that names nothing, and a
// bad specification character, are warned about and skipped.
void read_noise_one(const std::string &word, bool column);
