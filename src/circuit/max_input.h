// The maximum input: the largest input amplitude at which every op-amp still
// works in its linear range, limited by its output voltage (umax), its
// output current (imax) or its slew rate (sr); with maxsignal expressed as
// the amplitude at a node or through a component instead of at the input.
#pragma once

// Forgets which limit held at the previous frequency (start of a sweep).
void max_input_init();

// The maximum input at frequency f (Hz) from the transfer-function solution
// in spa.sol (circ.maxinput 1, 2 or 3; any other value is the fatal error
// "output_tf: circ.maxinput").  With a = 1 (maxinput), the amplitude of the
// node or current per unit input (maxsignal), and per op-amp the output
// amplitude u and output current c per unit input, it is the smallest of
// a umax/u, a sr/(2 pi f u) and a imax/c, or 9e99 when nothing limits.
// Quantities that are zero set no limit.  With `report`, a change of the
// limiting quantity or op-amp from the previous reporting call writes
// "from <f> onwards input is limited by <limit>." into the side report and
// is remembered.
double max_input(double f, bool report);
