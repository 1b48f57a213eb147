// printf-style formatting into std::string.
#include "common/format.h"

#include <cstdio>
#include <cstdlib>
#include <gmp.h>
#include <vector>

// Lets the C library or GMP measure and write the text, then copies it into a string; a failed
// conversion gives an empty string. In vstrf() a result under 512 bytes takes one pass, a longer
// one a second pass.
std::string vstrf(const char *fmt, va_list ap)
{
    char small[512];
    va_list copy;
    // The first pass uses up its argument list, so it gets a copy and `ap` stays fresh for the
    // second.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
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

std::string gmp_strf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *text = nullptr;
    int n = gmp_vasprintf(&text, fmt, ap);
    va_end(ap);
    if (n < 0 || !text)
        return std::string();
    std::string s(text, static_cast<size_t>(n));
    // gmp_vasprintf allocates through GMP's allocation functions.
    void (*free_fn)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(text, static_cast<size_t>(n) + 1);
    return s;
}
