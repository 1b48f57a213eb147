// Engineering numbers: reading with SI suffixes, writing with SI prefixes.
#include "common/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/pole_zero.h"

// Only plain decimal numbers are values: strtod would also take "inf",
// "nan" and hexadecimal numbers, which no engineer means by a component
// value and which would only produce meaningless columns.
static bool starts_decimal(const char *p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        p++;
    if (*p == '+' || *p == '-')
        p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;
    return isdigit(static_cast<unsigned char>(*p)) ||
           (*p == '.' && isdigit(static_cast<unsigned char>(p[1])));
}

// Letter case matters: "m" is 1e-3, "M" is 1e6. Zero means that c is no suffix, so the caller
// leaves it in the text.
static double suffix_factor(char c)
{
    switch (c) {
    case 'f': return 1e-15;
    case 'p': return 1e-12;
    case 'n': return 1e-9;
    case 'u': return 1e-6;
    case 'm': return 1e-3;
    case 'k': return 1e3;
    case 'M': return 1e6;
    case 'G': return 1e9;
    default: return 0;
    }
}

// Reads number and suffix; returns the position after them, or nullptr.
static const char *read_number(const char *text, double *x)
{
    char *end = nullptr;
    *x = 0;
    if (!starts_decimal(text))
        return nullptr;
    double v = strtod(text, &end);
    if (end == text)
        return nullptr;
    // Just one character is taken: "4.7kOhm" gives 4700 and leaves "Ohm". At the end of the text
    // *end is NUL, for which the factor is 0.
    double f = suffix_factor(*end);
    if (f != 0) {
        v *= f;
        end++;
    }
    *x = v;
    return end;
}

// A number beyond the range of a double is an input error, never an
// infinity that would turn the results into columns of "inf" and "nan".
// The message names the number as written (from its first character to the
// end of its suffix) and the context.
static void check_range(const char *text, const char *end, double x, const char *context)
{
    // Besides "1e400" this catches a product that overflows: "1e305M" is finite until the suffix
    // multiplies it by 1e6.
    if (std::isfinite(x))
        return;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' ||
           *text == '\r')
        text++;
    gerror2("number '%s' is out of range (in '%s')", std::string(text, end).c_str(), context);
}

static const char *skip_space(const char *p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n')
        p++;
    return p;
}

static void warn_trailing(const char *text, const char *end)
{
    end = skip_space(end);
    // A "#" starts a comment, so text after it is no cause for a warning.
    if (*end != '\0' && *end != '#')
        message2("In number '%s': Don't know how to handle '%s'", text, end);
}

// Returns 0 on success and 1 when no number is found, with *x then 0. `quiet` silences that one
// message only; trailing text still warns and a number out of range is still fatal.
int atod(const char *text, double *x, int quiet, const char *context)
{
    const char *end = read_number(text, x);
    if (!end) {
        if (!quiet)
            message2("atod: couldn't read number from '%s' (in '%s')", text, context);
        return 1;
    }
    check_range(text, end, *x, context);
    warn_trailing(text, end);
    return 0;
}

// Suits text that holds more after the number: it returns the position of what comes next, so
// trailing text brings no warning. A missing number is fatal here, so the result is never null.
const char *atod2(const char *text, double *x, const char *context)
{
    const char *end = read_number(text, x);
    if (!end)
        gerror2("atod2: couldn't read number from '%s' (in '%s')", text, context);
    check_range(text, end, *x, context);
    return skip_space(end);
}

bool reads_as_number(const char *text)
{
    double x;
    const char *end = read_number(text, &x);
    if (!end)
        return false;
    // An overflowing number such as "1e400" still counts as a number, so the answer stays true;
    // only atod() and atod2() make it fatal.
    if (std::isfinite(x))
        warn_trailing(text, end);
    return true;
}

// Scales *x in place and writes a string of at most one letter, so `prefix` needs room for two
// characters. With opt.exp, or for zero, infinity and nan, *x stays as it is and the prefix is
// empty.
void siprefix(double *x, char *prefix)
{
    prefix[0] = '\0';
    prefix[1] = '\0';
    double a = fabs(*x);
    if (opt.exp || a == 0 || !std::isfinite(a))
        return;
    struct Range {
        double below;
        double scale;
        char prefix;
    };
    static const Range ranges[] = {
        {1e-12, 1e15, 'f'}, {1e-9, 1e12, 'p'}, {1e-6, 1e9, 'n'}, {1e-3, 1e6, 'u'},
        {1, 1e3, 'm'},      {1e3, 1, '\0'},    {1e6, 1e-3, 'k'}, {1e9, 1e-6, 'M'},
    };
    // The first bound above the magnitude decides: 4700 is below 1e6 and becomes 4.7 with "k";
    // exactly 1000 is not below 1e3 and becomes 1 with "k". Values under 1e-15 still use "f", and
    // values from 1e9 up fall through to "G".
    for (const Range &r : ranges) {
        if (a < r.below) {
            *x *= r.scale;
            prefix[0] = r.prefix;
            return;
        }
    }
    *x *= 1e-9;
    prefix[0] = 'G';
}

static std::string unitform(double x, const char *unit)
{
    char prefix[2];
    siprefix(&x, prefix);
    return strf("%g %s%s", x, prefix, unit);
}

std::string uform(double x) { return unitform(x, "V"); }
std::string iform(double x) { return unitform(x, "A"); }
std::string unform(double x) { return unitform(x, "V/sqrt(Hz)"); }
std::string inform(double x) { return unitform(x, "A/sqrt(Hz)"); }
std::string tform(double x) { return unitform(x, "s"); }
std::string fform(double x) { return unitform(x, "Hz"); }
std::string rform(double x) { return unitform(x, "Ohm"); }
std::string cform(double x) { return unitform(x, "F"); }
std::string lform(double x) { return unitform(x, "H"); }
std::string clform(double x) { return unitform(x, "F/m"); }
std::string glform(double x) { return unitform(x, "S/m"); }
std::string rlform(double x) { return unitform(x, "Ohm/m"); }
std::string lenform(double x) { return unitform(x, "m"); }

std::string srform(double x) { return strf("%g V/us", x / 1e6); }

std::string complform(double re, double im) { return strf("(%g + %gi)", re, im); }

std::string xform(double x)
{
    char prefix[2];
    siprefix(&x, prefix);
    return strf("%.4g%s", x, prefix);
}

std::string xxform(double x)
{
    char prefix[2];
    siprefix(&x, prefix);
    // Without opt.exp the ten decimals count after scaling: 1500 gives "1.5000000000k".
    if (opt.exp)
        return strf("%.15g%s", x, prefix);
    return strf("%.10f%s", x, prefix);
}

std::string pzform(const PoleZero &pz)
{
    double f = pz.f;
    char prefix[2];
    siprefix(&f, prefix);
    std::string s = strf("%g %sHz", f, prefix);
    if (pz.d == 1)
        return strf("%s (real)", s.c_str());
    if (pz.d == 2)
        return strf("%s (Q=%g)", s.c_str(), pz.q);
    // d must be 1 (real) or 2 (with a Q); any other value is fatal, which is why no return
    // follows.
    gerror("pzform pzp->d");
}
