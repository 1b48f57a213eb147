// printf-style formatting into std::string.
#include "run/format.h"

#include <cstdio>
#include <vector>

// Measures and formats in one pass on the stack, repeating on the heap only for long results.
std::string vstrf(const char *fmt, va_list ap)
{
    char small[512];
    va_list copy;
    // The first pass consumes its list; ap must stay fresh for the second.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n excludes the terminator: 511 characters fit, 512 do not.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    vsnprintf(big.data(), big.size(), fmt, ap);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string strf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vstrf(fmt, ap);
    va_end(ap);
    return s;
}
