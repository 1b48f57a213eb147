// Engineering numbers: reading with SI suffixes, writing with SI prefixes.
#include "common/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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

// The SI suffix at `p`: its factor and length, or factor 0.  Case matters
// (m milli, M mega) except in "meg", which SPICE users write in any case; K
// is kilo and U micro as on schematics, and the micro sign is taken in both
// of its UTF-8 forms (U+00B5 and the Greek mu U+03BC).
static double suffix_factor(const char *p, size_t *len)
{
    *len = 1;
    if (strncasecmp(p, "meg", 3) == 0) {
        *len = 3;
        return 1e6;
    }
    const unsigned char c0 = static_cast<unsigned char>(p[0]);
    const unsigned char c1 = c0 ? static_cast<unsigned char>(p[1]) : 0;
    if ((c0 == 0xC2 && c1 == 0xB5) || (c0 == 0xCE && c1 == 0xBC)) {
        *len = 2;
        return 1e-6;
    }
    switch (p[0]) {
    case 'f': return 1e-15;
    case 'p': return 1e-12;
    case 'n': return 1e-9;
    case 'u':
    case 'U': return 1e-6;
    case 'm': return 1e-3;
    case 'k':
    case 'K': return 1e3;
    case 'M': return 1e6;
    case 'G': return 1e9;
    default: return 0;
    }
}

// The unit names a value may carry after its suffix; they are not checked
// against the quantity (an engineer's "10kOhm" on a capacitor is his to see).
static size_t unit_length(const char *p)
{
    static const char *const kUnits[] = {"Ohm", "ohm", "\xCE\xA9", "Hz", "F", "H", "V", "A", "s"};
    for (const char *u : kUnits) {
        size_t n = strlen(u);
        if (strncmp(p, u, n) == 0)
            return n;
    }
    return 0;
}

static bool is_digit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// The schematic form: digits, a suffix letter (or R for none) in place of
// the decimal point, digits ("4k7", "2M2", "4R7").  Returns the position
// after it, or nullptr when `p` does not start with that form.
static const char *read_schematic(const char *p, double *x)
{
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    const char *int_start = q;
    while (is_digit(*q))
        q++;
    if (q == int_start)
        return nullptr;
    size_t len = 1;
    double factor = 1;
    if (*q == 'R' || *q == 'r') {
        len = 1;
    } else {
        factor = suffix_factor(q, &len);
        if (factor == 0)
            return nullptr;
    }
    const char *frac = q + len;
    const char *frac_end = frac;
    while (is_digit(*frac_end))
        frac_end++;
    if (frac_end == frac)
        return nullptr;
    std::string plain(p, q);
    plain += '.';
    plain.append(frac, frac_end);
    *x = strtod(plain.c_str(), nullptr) * factor;
    return frac_end;
}

// Reads number and suffix; returns the position after them, or nullptr.
// `number_end` (when given) receives the position after the digits, before
// the suffix.
static const char *read_number(const char *text, double *x, const char **number_end = nullptr)
{
    char *end = nullptr;
    *x = 0;
    if (!starts_decimal(text))
        return nullptr;
    double v = strtod(text, &end);
    if (end == text)
        return nullptr;
    if (number_end)
        *number_end = end;
    const char *after = read_schematic(text + strspn(text, " \t\n\v\f\r"), x);
    if (after && after > end)
        return after;
    size_t len = 0;
    double f = suffix_factor(end, &len);
    if (f != 0) {
        v *= f;
        end += len;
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

// The text after a number and its suffix: a unit name, then blanks and an
// optional "#" comment.  Anything else would leave the value wrong by the
// factor the writer meant (1mge, 10x), so it ends the run; `number_end` is
// where the digits end, so that the message shows the whole unknown suffix.
static void check_trailing(const char *text, const char *number_end, const char *end,
                           const char *context)
{
    const char *after = end + unit_length(end);
    const char *rest = skip_space(after);
    if (*rest == '\0' || *rest == '#')
        return;
    // The suffix named is the word the digits end in ("mge" of "1mge"), or
    // the word after them when a blank comes first ("x" of "5 x").
    const char *from = rest > after ? rest : number_end;
    std::string suffix(from, strcspn(from, " \t\n\r#"));
    std::string word(text + strspn(text, " \t\n\v\f\r"));
    size_t last = word.find_last_not_of(" \t\n\r");
    word.erase(last == std::string::npos ? 0 : last + 1);
    gerror3("In number '%s': unknown suffix '%s' in line '%s'", word.c_str(), suffix.c_str(),
            context);
}

// True when only a unit, blanks and a comment follow `end`.
static bool only_unit_after(const char *end)
{
    const char *rest = skip_space(end + unit_length(end));
    return *rest == '\0' || *rest == '#';
}

int atod(const char *text, double *x, int quiet, const char *context)
{
    const char *number_end = nullptr;
    const char *end = read_number(text, x, &number_end);
    if (!end) {
        if (!quiet)
            message2("atod: couldn't read number from '%s' (in '%s')", text, context);
        return 1;
    }
    check_range(text, end, *x, context);
    check_trailing(text, number_end, end, context);
    return 0;
}

const char *atod2(const char *text, double *x, const char *context)
{
    const char *end = read_number(text, x);
    if (!end)
        gerror2("atod2: couldn't read number from '%s' (in '%s')", text, context);
    check_range(text, end, *x, context);
    // A unit name that ends a word goes with the number.
    size_t unit = unit_length(end);
    if (unit > 0 && strchr(" \t\n", end[unit]))
        end += unit;
    return skip_space(end);
}

bool reads_as_number(const char *text)
{
    double x;
    const char *end = read_number(text, &x);
    return end && only_unit_after(end);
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
