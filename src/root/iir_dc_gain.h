// The dc-gain constraint of a digital filter: a0 follows from the other
// coefficients so that the gain at 0 Hz is the wanted one.
#pragma once

// Sets a0 = root.iirdcgain_val (1 + b1 + ... + b(nb-1)) - (a1 + ... +
// a(na-1)), so that A(1)/B(1), the gain at z = 1, is the wanted gain; raises
// root.na to 1 when no a coefficient was given.  A new value of a0 that
// differs from a fraction it held forgets the fraction.
void iirgainadjust();
