// Engineering numbers: reading values with an SI suffix (4.7k, 100n) and
// writing them back with an SI prefix and a unit (4.7 kOhm).  With option -e
// (option -e, opt.exp) values are written without prefixes.
#pragma once

#include <string>

struct PoleZero;

// Reads a decimal number at the start of `text`, one optional suffix and
// the blanks after it.  Suffixes: f p n u m k M G, also K (kilo), U, µ and μ
// (micro) and meg in any case (mega); "m" is milli, "M" mega.  The schematic
// form puts the suffix, or R for none, in place of the decimal point: 4k7 is
// 4700, 2M2 is 2.2e6, 4R7 is 4.7.  A unit name may follow the suffix (F, H,
// Ohm, ohm, Ω, Hz, V, A, s) and is ignored.  Returns 0 on success, 1 when no
// number could be read; then *x is 0 and, unless `quiet`, a warning names
// `text` and `context` (the input line).  Any other text after the number
// that is not a "#" comment is fatal: "In number '%s': unknown suffix '%s'
// in line '%s'".  A number beyond the range of a double (1e999, 1e308k) is
// fatal, quiet or not: "number '%s' is out of range (in '%s')" with the
// number as written and `context`.
int atod(const char *text, double *x, int quiet, const char *context);
inline int atod(const std::string &text, double *x, int quiet, const std::string &context)
{
    return atod(text.c_str(), x, quiet, context.c_str());
}

// Like atod, but a missing number is fatal and trailing text is not
// examined.  Returns the text after the number, its suffix, a unit name that
// ends the word and the blanks, tabs and newlines that follow.
const char *atod2(const char *text, double *x, const char *context);

// True when `text` is a number as atod reads it, of any size, with nothing
// after it but a unit name, blanks and a comment: for words that may be
// names or numbers.  Never fatal, never warns.
bool reads_as_number(const char *text);
inline bool reads_as_number(const std::string &text) { return reads_as_number(text.c_str()); }

// True for a blank or a tab.
inline bool blank(int c) { return c == ' ' || c == '\t'; }

// Scales x for the SI prefix that suits |x| and writes the prefix (or "")
// into `prefix`, which has room for two characters.  No prefix with -e.
void siprefix(double *x, char *prefix);

// Unit formatters: "%g %s<unit>" of the value with its SI prefix.
std::string uform(double x);    // V
std::string iform(double x);    // A
std::string unform(double x);   // V/sqrt(Hz)
std::string inform(double x);   // A/sqrt(Hz)
std::string tform(double x);    // s
std::string fform(double x);    // Hz
std::string rform(double x);    // Ohm
std::string cform(double x);    // F
std::string lform(double x);    // H
std::string clform(double x);   // F/m
std::string glform(double x);   // S/m
std::string rlform(double x);   // Ohm/m
std::string lenform(double x);  // m

std::string srform(double x);                 // slew rate in V/s as "%g V/us"
std::string complform(double re, double im);  // "(%g + %gi)"
std::string xform(double x);                  // four digits and prefix, no unit
std::string xxform(double x);                 // full precision, readable by atod
std::string pzform(const PoleZero &pz);       // "1 kHz (Q=0.7)" or "1 kHz (real)"
