// printf-style formatting into std::string: the one place where the
// program's fixed output formats ("%16.10g", "%g %s", ...) are applied.
#pragma once

#include <cstdarg>
#include <string>

// Formats like snprintf and returns the whole result, however long.
std::string strf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The same with an argument list already started by the caller.
std::string vstrf(const char *fmt, va_list ap);
