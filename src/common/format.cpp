// printf-style formatting into std::string.
#include "common/format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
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

namespace {

// 10^k for kMinPower <= k <= kMaxPower as (hi + lo) 2^exp, hi in [0.5, 1)
// and |lo| below an ulp of hi: 106 bits, made once with GMP.
constexpr int kMinPower = -310, kMaxPower = 330;

struct Power {
    double hi, lo;
    int exp;
};

const Power *powers_of_ten()
{
    static const std::vector<Power> table = [] {
        std::vector<Power> t(kMaxPower - kMinPower + 1);
        mpf_t x, r;
        mpf_init2(x, 512);
        mpf_init2(r, 512);
        mpz_t p;
        mpz_init(p);
        for (int k = kMinPower; k <= kMaxPower; k++) {
            mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(k < 0 ? -k : k));
            mpf_set_z(x, p);
            if (k < 0)
                mpf_ui_div(x, 1, x);
            long exp = 0;
            Power &w = t[static_cast<size_t>(k - kMinPower)];
            w.hi = mpf_get_d_2exp(&exp, x);
            w.exp = static_cast<int>(exp);
            // lo = x / 2^exp - hi, exactly representable to 53 bits.
            mpf_div_2exp(r, x, static_cast<mp_bitcnt_t>(exp >= 0 ? exp : 0));
            if (exp < 0)
                mpf_mul_2exp(r, x, static_cast<mp_bitcnt_t>(-exp));
            mpf_t h;
            mpf_init2(h, 64);
            mpf_set_d(h, w.hi);
            mpf_sub(r, r, h);
            w.lo = mpf_get_d(r);
            mpf_clear(h);
        }
        mpz_clear(p);
        mpf_clear(r);
        mpf_clear(x);
        return t;
    }();
    return table.data() - kMinPower;
}

// a b = p + e exactly (Dekker's product, without fused multiply-adds).
inline void two_product(double a, double b, double &p, double &e)
{
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    p = a * b;
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// a 10^k for a positive normal double a, to within 1e-30 of its size:
// integer part n (below 2^40) and the fraction f, 0 <= f < 1.
// The binary exponent of a positive normal double and its significand m
// in [0.5, 1): a = m 2^e (frexp without the call).
inline double split_binary(double a, int &e)
{
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    e = static_cast<int>(bits >> 52) - 1022;
    bits = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1022} << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    return m;
}

// 2^e for a normal result.
inline double power_of_two(int e)
{
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

// The powers of ten as doubles, 10^kMinDouble10 .. 10^kMaxDouble10.
constexpr int kMinDouble10 = -308, kMaxDouble10 = 308;
const std::vector<double> kTens = [] {
    std::vector<double> t;
    for (int k = kMinDouble10; k <= kMaxDouble10; k++)
        t.push_back(std::strtod(("1e" + std::to_string(k)).c_str(), nullptr));
    return t;
}();

inline void scaled(double a, int k, double &n, double &f)
{
    const Power &w = powers_of_ten()[k];
    int e2;
    const double m = split_binary(a, e2);
    double p, e;
    two_product(m, w.hi, p, e);
    e += m * w.lo;
    const double hi = p + e, lo = e - (hi - p);
    const double scale = power_of_two(e2 + w.exp);
    const double ph = hi * scale, pl = lo * scale;
    // ph is positive and below 2^40: truncation is its floor.
    n = static_cast<double>(static_cast<int64_t>(ph));
    f = (ph - n) + pl;
    if (f < 0) {
        n -= 1;
        f += 1;
    } else if (f >= 1) {
        n += 1;
        f -= 1;
    }
}

}  // namespace

// "%.10g": v scaled by a power of ten to ten digits before the point, from
// a table of powers to 106 bits, which leaves the scaled value within 1e-20
// of the exact one.  Where the fraction left is within 1e-12 of a half (a
// tie, or too near one to tell), the exact conversion with a precision
// decides; so it does for subnormal numbers.
char *format_g10(char *out, double v)
{
    constexpr int kDigits = 10;
    if (!std::isfinite(v)) {
        const char *text = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan")
                                         : (v < 0 ? "-inf" : "inf");
        const size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return out + n;
    }
    const double a = std::fabs(v);
    if (a < DBL_MIN)
        return std::to_chars(out, out + kG10Size, v, std::chars_format::general, kDigits).ptr;
    // The decimal exponent of a: d or d + 1 of this estimate, from the
    // binary one.
    int e2;
    split_binary(a, e2);
    // floor((e2 - 1) log10 2), then up by one where a reaches the next
    // power (as a double: the check after scaling corrects a miss).
    int exponent = ((e2 - 1) * 78913) >> 18;
    if (exponent + 1 <= kMaxDouble10 && a >= kTens[exponent + 1 - kMinDouble10])
        exponent++;
    double n, f;
    scaled(a, kDigits - 1 - exponent, n, f);
    if (n >= 1e10) {
        exponent++;
        scaled(a, kDigits - 1 - exponent, n, f);
    } else if (n < 1e9) {
        exponent--;
        scaled(a, kDigits - 1 - exponent, n, f);
    }
    if (std::fabs(f - 0.5) < 1e-12 || n < 1e9 || n >= 1e10)
        return std::to_chars(out, out + kG10Size, v, std::chars_format::general, kDigits).ptr;
    uint64_t digits_value = static_cast<uint64_t>(n) + (f > 0.5 ? 1 : 0);
    if (digits_value == 10000000000ULL) {
        digits_value = 1000000000ULL;
        exponent++;
    }
    // Two halves of five digits, each by 32-bit arithmetic.
    char digits[kDigits];
    uint32_t halves[2] = {static_cast<uint32_t>(digits_value / 100000),
                          static_cast<uint32_t>(digits_value % 100000)};
    for (int h = 0; h < 2; h++)
        for (int i = 4; i >= 0; i--) {
            digits[5 * h + i] = static_cast<char>('0' + halves[h] % 10);
            halves[h] /= 10;
        }
    int nd = kDigits;
    char *o = out;
    if (std::signbit(v))
        *o++ = '-';
    // %g drops trailing zeros of the fraction.
    while (nd > 1 && digits[nd - 1] == '0')
        nd--;
    if (exponent < -4 || exponent >= kDigits) {
        *o++ = digits[0];
        if (nd > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, static_cast<size_t>(nd - 1));
            o += nd - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int a = exponent < 0 ? -exponent : exponent;
        if (a >= 100)
            *o++ = static_cast<char>('0' + a / 100);
        *o++ = static_cast<char>('0' + a / 10 % 10);
        *o++ = static_cast<char>('0' + a % 10);
    } else if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exponent; i--)
            *o++ = '0';
        std::memcpy(o, digits, static_cast<size_t>(nd));
        o += nd;
    } else {
        // Digits 0 .. exponent before the point (zeros where the shortest
        // text ends sooner), the rest after it.
        for (int i = 0; i <= exponent; i++)
            *o++ = i < nd ? digits[i] : '0';
        if (nd > exponent + 1) {
            *o++ = '.';
            std::memcpy(o, digits + exponent + 1, static_cast<size_t>(nd - exponent - 1));
            o += nd - exponent - 1;
        }
    }
    return o;
}
