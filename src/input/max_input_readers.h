// Readers of the maximum-input requests: maxinput (the largest input
// amplitude before an op-amp leaves its linear range) and maxsignal (the
// same, expressed as the signal at a node or through a component).
#pragma once

#include <string>

// maxinput: circ.maxinput = 1.  Text after the keyword is warned about and
// ignored; a second maxinput or maxsignal is fatal.  Sets endcomp.
void read_maxinput(const std::string &line);

// maxsignal name: circ.maxinput = 2 with circ.maxsignal the node (ground
// included), else 3 with circ.maxsignal the number of the component
// current.  A missing or unknown name is fatal, as is a second maxinput or
// maxsignal; a further word is warned about.  Sets endcomp.
void read_maxsignal(const std::string &line);
