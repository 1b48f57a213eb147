// printf-style formatting into std::string: the one place where the
// program's fixed output formats ("%16.10g", "%g %s", ...) are applied.
#pragma once

#include <cstdarg>
#include <string>

// Formats like snprintf and returns the whole result, however long.
std::string strf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The same with an argument list already started by the caller.
std::string vstrf(const char *fmt, va_list ap);

// The same for formats with GMP's conversions ("%Fg", "%.20Fe" for mpf
// numbers, besides every printf conversion), through gmp_vasprintf.
std::string gmp_strf(const char *fmt, ...);

// The text of printf's "%.10g" for v (C locale), character for character,
// without printf: the result table's numbers, millions in a sweep.  Writes
// at most kG10Size - 1 characters to out, no terminating 0, and returns the
// end of the text.  Infinities are "inf" and "-inf", NaN "nan" or "-nan"
// (printf writes no payload).
constexpr int kG10Size = 32;
char *format_g10(char *out, double v);
