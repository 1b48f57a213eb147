// Readers of fit, vfit, rewrite and eagle: the measured data of a fit or of
// vector fitting, and the files a fit writes.
#pragma once

#include <string>

// fit file type weighting [plotfirst]: type reim, dbdeg, absdeg, db or abs
// (ke.filetype), weighting abs, rel, semi or sdev (ke.fileweight), case
// ignored.  Reads the data file at once (read_data) and sets circ.fit.
// Fatal: after sens, a second fit, missing words, an unknown type or
// weighting, a file that cannot be opened, is not a regular file or holds
// bad data.  Resets lastparam, sets endcomp.
void read_fit(const std::string &line);

// vfit file type weighting [nmin [nmax]]: data for vector fitting (complex
// types only), fitted with orders nmin .. nmax (circ.vfitmin,
// circ.vfitmax; defaults 1 and 50, nmax at least nmin).  Fatal as fit.
void read_vfit(const std::string &line);

// rewrite [file]: the input file is rewritten with the fitted values after
// the fit (circ.rewrite); circ.rwfile is the rest of the line, or the base
// name followed by "_f.kes".  "same" and "samebetter" replace the input
// file itself.
void read_rewrite(const std::string &line);

// eagle [file]: an EAGLE script with the fitted values is written (ke.eagle);
// ke.efn is the rest of the line, or the base name followed by ".scr".
void read_eagle(const std::string &line);
