// The noise generator file: synthesis of the model and its header.
#include "root/noise_generator.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "common/names.h"
#include "common/output_file.h"
#include "common/settings.h"
#include "root/franklin.h"
#include "root/noise_generator_code.h"
#include "root/noise_polynomials.h"
#include "root/root_record.h"

namespace {

// Sets GMP's default precision for the life of the object.
class DefaultPrecision {
public:
    // The old precision is read before the new one is set. GMP applies the default only to numbers
    // initialised afterwards, so the object must exist before the first mpf_class that is to have
    // this precision.
    explicit DefaultPrecision(mp_bitcnt_t bits) : saved_(mpf_get_default_prec())
    {
        mpf_set_default_prec(bits);
    }
    ~DefaultPrecision() { mpf_set_default_prec(saved_); }
    // A copy would restore the saved precision a second time, at the end of its own life.
    DefaultPrecision(const DefaultPrecision &) = delete;
    DefaultPrecision &operator=(const DefaultPrecision &) = delete;

private:
    mp_bitcnt_t saved_;
};

// Settings that GMP or the arithmetic cannot take end the run before any
// number is made.
void check_settings()
{
    // Both bounds are inclusive, so a digits setting of 0 passes.
    const struct {
        const char *key;
        int value, lo, hi;
    } ints[] = {
        {"rnd_mpf_prec", in.rnd_mpf_prec, 64, 1 << 20},
        {"rnd_mpf_outprec", in.rnd_mpf_outprec, 1, 1 << 20},
        {"rnd_mpf_digits", in.rnd_mpf_digits, 0, 1 << 20},
        {"rnd_mathprec", in.rnd_mathprec, 0, 1 << 20},
    };
    for (const auto &s : ints)
        if (s.value < s.lo || s.value > s.hi)
            gerror(strf("init file: %s = %d is out of range for the noise generator (%d .. %d)",
                        s.key, s.value, s.lo, s.hi));
    const struct {
        const char *key;
        double value;
        bool positive;
    } reals[] = {
        {"rnd_matexptol", in.rnd_matexptol, false},
        {"rnd_gaussj_small", in.rnd_gaussj_small, false},
        {"rnd_logmin", in.rnd_logmin, true},
    };
    // NaN and infinity are refused for all three, since a GMP number cannot be made from them. The
    // comparison with 0 applies only where `positive` is set.
    for (const auto &s : reals)
        if (!std::isfinite(s.value) || (s.positive && !(s.value > 0)))
            gerror(strf("init file: %s = %g is out of range for the noise generator (%s)", s.key,
                        s.value, s.positive ? "a positive number" : "a finite number"));
}

// Text for inside a C comment: no "*/" that would end it early and no "/*"
// that the compiler would warn about.
std::string comment_safe(std::string s)
{
    for (size_t p = 0; p + 1 < s.size(); p++)
        if ((s[p] == '*' && s[p + 1] == '/') || (s[p] == '/' && s[p + 1] == '*'))
            s.insert(p + 1, " ");
    return s;
}

// A name as one word of a shell command: unchanged when it holds only
// characters the shell takes literally, else quoted.
std::string shell_word(const std::string &name)
{
    // An empty name counts as not plain and comes out as '', so that it still forms one word.
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && (isalnum(static_cast<unsigned char>(c)) || strchr("_./+,-=:@%^", c));
    if (plain)
        return name;
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: a'b becomes 'a'\''b'.
    for (char c : name)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string compile_command(const std::string &file)
{
    // The program name is the file name less its last two characters: "noise.c" gives "-o noise"
    // and the run command "./noise 5". Both names are quoted only after the cut, and "./" before a
    // quoted word still makes one shell word.
    const std::string prog = file.size() > 2 ? file.substr(0, file.size() - 2) : file;
    const std::string f = shell_word(file), p = shell_word(prog);
    // An absolute program path runs as it is; a relative one from here.
    const std::string run = prog[0] == '/' ? p : "./" + p;
    return strf("gcc -O -Wall -W %s random.c -o %s -lm -lgmp && %s 5", f.c_str(), p.c_str(),
                run.c_str());
}

void write_header(FILE *fp, const RndgenRun &run, const std::string &command)
{
    fputs(strf("/*\n%s\n*/\n\n", comment_safe(command).c_str()).c_str(), fp);
    std::string banner = run.banner;
    // The banner's own delimiters, 2 characters in front and 3 at the end with the newline, are
    // taken off before comment_safe, which would otherwise split them, and are put back
    // afterwards.
    if (banner.size() >= 5 && banner.compare(0, 2, "/*") == 0 &&
        banner.compare(banner.size() - 3, 3, "*/\n") == 0)
        banner = "/*" + comment_safe(banner.substr(2, banner.size() - 5)) + "*/\n";
    else
        banner = comment_safe(banner);
    fputs(banner.c_str(), fp);
    fputs("\n/*\n", fp);
    if (run.input) {
        rewind(run.input);
        char piece[511];
        while (fgets(piece, sizeof piece, run.input))
            fputs(("   " + comment_safe(piece)).c_str(), fp);
    }
    fputs("\n ZEMLO internal parameters:\n", fp);
    // 0.30103 is log10(2), the decimal digits per bit: 256 bits are shown as 77 digits.
    fputs(strf("   internal MPF precision: %d bits (RND_MPF_PREC) [approx. %d decimal digits]\n",
               in.rnd_mpf_prec, static_cast<int>(in.rnd_mpf_prec * 0.301029995663981))
              .c_str(),
          fp);
    fputs(strf("   convergence criterion for Matrix exponential: %g (RND_MATEXPTOL)\n",
               in.rnd_matexptol)
              .c_str(),
          fp);
    fputs(strf("   rescaling of state vector 1: %s (RND_NORMALIZE1)\n",
               in.rnd_normalize1 ? "YES" : "NO")
              .c_str(),
          fp);
    fputs(strf("   rescaling of state vector 2: %s (RND_NORMALIZE2)\n",
               in.rnd_normalize2 ? "YES" : "NO")
              .c_str(),
          fp);
    fputs(strf("   precision of constants for MPF version: %d decimal digits (RND_MPF_DIGITS)\n",
               in.rnd_mpf_digits)
              .c_str(),
          fp);
    fputs(strf("   precision of constants for Mathematica version: %d decimal digits "
               "(RND_MATHPREC)\n",
               in.rnd_mathprec)
              .c_str(),
          fp);
    fputs("*/\n\n", fp);
}

// Coefficient k of p divided by F^k: p(s/F), the polynomial stretched by the
// frequency factor as compute_one_root stretches H(f).
void stretch(std::vector<mpf_class> &p, const mpf_class &F)
{
    // The constant term stays as it is. With F = 2, 1 + 6s + 8s^2 becomes 1 + 3s + 2s^2, whose
    // roots -1 and -1/2 are twice the former -1/2 and -1/4.
    mpf_class Fk(1);
    for (size_t k = 1; k < p.size(); k++) {
        Fk *= F;
        p[k] /= Fk;
    }
}

// Leading zero coefficients (a coefficient line set to 0, a factor of 0)
// do not raise the degree.
void trim(std::vector<mpf_class> &p)
{
    // The highest power is at the back. One coefficient is kept even when it is 0, so the degree
    // is never negative: {1, 2, 0} is left with degree 1.
    while (p.size() > 1 && sgn(p.back()) == 0)
        p.pop_back();
}

}  // namespace

void rndgen(const RndgenRun &run)
{
    check_settings();
    const auto start = std::chrono::steady_clock::now();
    DefaultPrecision precision(static_cast<mp_bitcnt_t>(in.rnd_mpf_prec));
    // One test on T covers every bad frequency: 0 gives infinity, an infinite one gives 0, a
    // negative one a negative T, and NaN fails as well.
    const double T = 1 / root.rndgenfsamp;
    if (!std::isfinite(T) || !(T > 0))
        gerror1("rndgen: sampling frequency %g is out of range", root.rndgenfsamp);

    const std::string &file = root.rndgencfile;
    OutputFile out(file);
    message1("writing C code to '%s'", file.c_str());
    const std::string command = compile_command(file);
    fputs(strf("\nsuggested compile command:\n%s\n", command.c_str()).c_str(), stderr);
    write_header(out.get(), run, command);

    // From here on the GMP numbers are made under the precision set above, which must therefore
    // stay in force until the code text has been written.
    std::vector<mpf_class> num = rnd_pzprod(root.zero, root.nzero, root.a, root.na);
    std::vector<mpf_class> den = rnd_pzprod(root.pole, root.npole, root.b, root.nb);
    const mpf_class factor = finite_mpf(root.factor, "the factor");
    for (mpf_class &x : num)
        x *= factor;
    const mpf_class F = finite_mpf(root.ffactor, "the frequency factor");
    // Numerator and denominator are stretched by the same F, so that their quotient becomes
    // H(s/F). The degrees are taken only after trimming, as the check below and the size of the
    // model depend on them.
    stretch(num, F);
    stretch(den, F);
    trim(num);
    trim(den);
    const int m = static_cast<int>(num.size()) - 1, n = static_cast<int>(den.size()) - 1;
    // With equal degrees the response would not fall to 0 at high frequencies, and the noise would
    // contain a white part of unbounded variance. Two zeros with two poles are thus refused; one
    // zero with two poles is accepted.
    if (m >= n)
        gerror2("rndgen: degree of numerator polynomial (zeroes) (now:%d) must be\n"
                "smaller than denominator (poles) (now:%d)",
                m, n);
    // Only a message: the run goes on with the pole as given. Poles are numbered from 1 in the
    // text.
    for (int i = 0; i < root.npole; i++)
        if (root.pole[i].sign < 0)
            message2("rndgen: pole %d at -%g Hz lies in the right half plane, where a "
                     "stationary noise has no poles",
                     i + 1, root.pole[i].f);
    if (in.rnd_debug)
        fputs(strf("polynomials %.6f seconds\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
                  .c_str(),
              stdout);

    const NoiseModel model = rnd_franklin(n, den, m, num, T);
    // legalize_name changes its argument in place, so it gets a copy; `run` is const.
    std::string base = run.base;
    legalize_name(base);
    const auto code_start = std::chrono::steady_clock::now();
    rndgen_file(out.get(), model, base);
    out.commit();
    if (in.rnd_debug) {
        const auto end = std::chrono::steady_clock::now();
        fputs(strf("code text %.6f seconds\n",
                   std::chrono::duration<double>(end - code_start).count())
                  .c_str(),
              stdout);
        fputs(strf("rndgen %.6f seconds\n", std::chrono::duration<double>(end - start).count())
                  .c_str(),
              stdout);
    }
}
