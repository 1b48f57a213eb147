// Parameter names: the grammar that turns a fit-parameter name (r1,
// op1:gbw, t1:z0, k1, factor, pole2:q, a3, ...) into the address of the
// model value it designates, and marks that value as fitted.
#pragma once

#include <string>

// Circuit mode.  The name is split at its first colon into head and field:
// "factor" (circ.factor), a resistor, capacitor or inductor (its value), a
// transmission line (field len, z0, c, r, g or fg), an op-amp (field as for
// op_param), or else, for the whole name, a mutual inductance (its coupling
// factor; *coupling is then set to true).  The element's `param` mark (or
// circ.factorpar) is set.  Returns nullptr when nothing matches; a head
// naming the input current warns "Iin illegal as parameter".  Malformed
// transmission-line and op-amp fields are fatal.
double *cmodepar(const std::string &name, bool *coupling);

// Root mode (and before any mode is set).  The name is expanded by
// fixrmodepar, then: factor, ffactor, delay, pole<k>:f, pole<k>:q,
// zero<k>:f, zero<k>:q, a<k>, b<k> (case ignored).  The target is marked as
// fitted (root.factorpar, the entry's `par`, bit kCoefParam of its flag).
// Returns nullptr when nothing matches; malformed pole, zero and
// coefficient names warn first.
double *rmodepar(const std::string &name);

// Expands exactly "pole:f", "pole:q", "zero:f" or "zero:q" to the index of
// the pole or zero declared last ("pole:f" -> "pole2:f"); fatal when no such
// entry was declared.  Other names are returned unchanged.
std::string fixrmodepar(const std::string &name);

// Address of the field of transmission line `itr` that the part of `name`
// after its colon names: len, z0, c, r, g or fg (case ignored).  Fatal
// without a colon or with another field.
double *tr_param(const std::string &name, int itr);
