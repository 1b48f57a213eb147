// Readers of the op-amp outputs and requests: differential input voltages
// (opdiff), loop gains (opstab), phase margins (margin) and the phase-margin
// objective of a fit (minmargin).  They record the requests in the op-amp
// records, in circ.marginop and in ke.minmarginop; every unknown op-amp name
// is fatal and names the item.
#pragma once

#include <string>

// opdiff item ...: at most 24 items, each opamp[:types], all[:types] or
// allop[:types] (every op-amp).  Sets circ.oplist[].opdiff and
// circ.nopdiff; a repeated op-amp gets the new types and a warning.
void read_opdiff(const std::string &line);
void read_opdiff_one(const std::string &item);

// opstab item ...: as opdiff with at most 25 items, for the loop gain
// (circ.oplist[].opstab, circ.nopstab).  Warns that opstab is obsolete, and
// warns "nothing set" when no op-amp has a loop-gain output afterwards.
void read_opstab(const std::string &line);
void read_opstab_one(const std::string &item);

// margin item ...: at most 25 items, each an op-amp name, all or allop
// (every op-amp, in order) or plot (circ.marginplot = 1).  Appends to
// circ.marginop without repeats (a repeat warns) and sets circ.nmargin;
// warns "nothing set" when the list is empty afterwards.
void read_margin(const std::string &line);
void read_margin_one(const std::string &item);

// minmargin item ...: at most 25 items, each an op-amp name, all or allop,
// a number (the required margin ke.minmargin in degrees; outside 10..90 it
// warns; beyond the range of a double it is fatal, naming the number and
// `line`), mult (ke.mult = 1) or nomult (ke.mult = 0).  Appends to
// ke.minmarginop without repeats and sets ke.nminmargin.  Fatal after a fit
// instruction.
void read_minmargin(const std::string &line);
void read_minmargin_one(const std::string &line, const std::string &item);
