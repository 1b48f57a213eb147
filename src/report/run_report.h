// The run report: a plain-text echo of what the input file described
// (components, nodes, sweep, inputs and outputs, noise, plot terminals, or
// the root-mode transfer function), written before the final sweep and
// later copied into the result table as comment lines.
#pragma once

#include <cstdio>
#include <string>

struct OutputTypes;
struct RootOutputTypes;

// Writes the whole report to `fp`: the circuit sections in circuit mode,
// the root-mode sections when root.rmode is not 0, nothing otherwise.
// Inconsistent records end the run with the internal fatal errors named
// below.
void dumpinput(FILE *fp);

// Circuit sections, each table written only when it is not empty:
// capacitors, coils and mutual inductances (dumpc), transmission lines
// (dumptr), op-amps with their model values and where each came from
// (dumpop); dumpinput adds the resistors and the node list after them.
void dumpc(FILE *fp);
void dumptr(FILE *fp);
void dumpop(FILE *fp);

// The sweep ("WARNING : No frequency given" without one); in circuit mode
// followed by the six scale factors of the nodal equations.
void dumpfreq(FILE *fp);

// The noise sources counted as noisy and the input-referred note, when
// noise columns exist or the fit minimises noise.  A noise mode other than
// 1 or 2 is the fatal error "noisemode".
void dumpnoise(FILE *fp);

// The signal input, the input factor and every requested output.  Fatal
// "dumpio: circ.maxinput" for an unknown maximum-signal kind, "noisemode"
// for an unknown noise mode.
void dumpio(FILE *fp);

// The fit settings, when the input has a fit: the seed, the data file with
// its type, weighting and point count, every parameter with its limits,
// start value and dependents, and the design objectives (mininput or
// minsignal, minnoise with the bandwidth of every in-band point,
// minmargin).  Unknown codes are the internal fatal errors "ke.filetype",
// "ke.fileweight", "pap->deptype[j]" and "dumpio: ke.mininput".
void dumpfit(FILE *fp);

// The selected gnuplot terminals with their plot files and commands.
void dumpgnuterm(FILE *fp);

// Writes " dB", " Degrees", ... for each output type of the list, without a
// newline.  A code outside 1..9 is the fatal error "otypename".
void dump_otype(const OutputTypes &types, FILE *fp);
void dump_otype(const RootOutputTypes &types, FILE *fp);

