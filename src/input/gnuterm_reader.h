// The `gnuterm` instruction: the gnuplot terminals a run plots on.
#pragma once

#include <string>

// gnuterm terminal [filename]: selects a terminal defined in the init file
// (name compared ignoring case).  A terminal that writes a file plots into
// `filename`, or <basename>.<suffix> without one, and its margin plot into
// <basename>-margin.<suffix>.  An unknown terminal only warns; a file name for a
// screen terminal and any third word draw the "text ignored" warning.  No
// word is fatal, and so is an eleventh terminal ("circ.ngnuterm <
// MAXGNUTERM").  Allowed in both modes; touches neither lastparam nor
// endcomp.
void read_gnuterm(const std::string &line);
