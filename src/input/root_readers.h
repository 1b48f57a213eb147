// Readers of the root-mode instructions: poles, zeros, delay, factor,
// frequency factor, digital-filter coefficients and the digital-filter and
// noise-generator requests.  Each gets the whole prepared input line (the
// keyword first) and fills `root` (and root.rmode); every error is fatal
// and names the line, surplus words only warn.
#pragma once

#include <string>

// pole f [q] / zero f [q]: a real root at f Hz, or a pair at f with quality
// factor q > 0; f < 0 stores -f with sign -1 (right half-plane); f = 0 is
// fatal, as such a root has no factor normalised to 1 at 0 Hz.  At most
// MAXPOLE poles and MAXZERO zeros.
void read_pole(const std::string &line);
void read_zero(const std::string &line);

// delay t (t > 0, seconds) and ffactor k (k > 0); a repeated line warns and
// the later value wins.
void read_delay(const std::string &line);
void read_ffactor(const std::string &line);

// factor k in root mode: root.factor = |k|, root.factorsign the sign of k.
// A repeated line warns and the later value wins.
void read_factor_root(const std::string &line);

// a<i> value / b<i> value, 0 <= i < MAXCOEF; the value a number or an
// integer fraction n/d (remembered with bit kCoefFraction).
void read_ab(const std::string &line);

// iir fsamp [start [na nb]]: IIR mode at sampling frequency fsamp > 0, or
// with "start" the IIR start mode with its size requests (0 .. 50, "+d"
// meaning d more than the minimum).
void read_iir(const std::string &line);

// iirstab limit (0 < limit <= 1).
void read_iirstab(const std::string &line);

// iirround max step, or iirround maxa maxb stepa stepb (integers).
void read_iirround(const std::string &line);

// iirdcgain [gain] (default 1).
void read_iirdcgain(const std::string &line);

// cfile [filename]: C code of the filter; default name opt.basename + ".c".
// Allowed in both modes.
void read_cfile(const std::string &line);

// rndgen fsamp [filename] / rndgenalias fsamp [filename] (also written
// "rndgen alias"): noise generator at fsamp > 0; default file name
// opt.basename + "_rndgen.c".
void read_rndgen(const std::string &line);

// tfoutput [types]: the output types of root mode (default dB and degrees).
void read_tfoutput(const std::string &line);

// iirmax: the maximum-input estimation of the digital filter.
void read_iirmax(const std::string &line);
