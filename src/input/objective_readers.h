// Readers of the design objectives of a fit: mininput and minsignal (a
// least maximum input or signal in a band), minnoise and mininputnoise (a
// largest rms noise in a band).  They count data points in their band when
// the data are read, so they must come before the fit line.
#pragma once

#include <string>

// mininput fmin fmax value: the maximum input signal must reach `value`
// between fmin and fmax (ke.mininput = 1).  fmin > fmax only warns (the
// empty band disables the objective).  Fatal: after the fit line, a second
// mininput or minsignal, missing or unreadable numbers, value <= 0.  Sets
// endcomp.
void read_mininput(const std::string &line);

// minsignal target fmin fmax value: the same for the maximum signal at a
// node (ke.mininput = 2) or through a component (3), ke.mininputidx the
// node or current unknown.  A target that is neither is fatal.
void read_minsignal(const std::string &line);

// minnoise target fmin fmax value: the rms noise at node or through
// component `target` (which becomes the noise output, as for noise) between
// fmin and fmax must stay below `value` (ke.minnoise).  fmin > fmax and a
// value above 1 mV (A) warn.  Fatal: after the fit line, a second minnoise,
// missing or unreadable numbers, value <= 0, a noise target set before or
// unknown.
void read_minnoise(const std::string &line);

// mininputnoise target fmin fmax value: as minnoise, with the noise
// referred to the input (ke.mininputnoise).
void read_mininputnoise(const std::string &line);
