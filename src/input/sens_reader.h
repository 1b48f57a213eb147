// Reader of the sensitivity request (sens).
#pragma once

#include <string>

// sens word ...: at most three words, allop (circ.sensallop: op-amp model
// parameters are included), sameop (circ.senssameop: all op-amps are of one
// type and varied together) and one sorting order abs, absmax, rel, relmax
// or real (circ.sensrel 1..5; abs when none is given).  Sets circ.sens.
// Fatal after a fit instruction and with a fourth word; repeats and unknown
// words are warned about.  Allowed in circuit and root mode alike.
void read_sens(const std::string &line);
