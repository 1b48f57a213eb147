// Readers of the root-mode instructions.
#include "input/root_readers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "input/output_types.h"
#include "input/reader.h"
#include "root/root_record.h"

namespace {

// The first `max` words after the first `skip` characters of the line,
// missing ones empty, and in *rest the text after them.
std::vector<std::string> words_after(const std::string &line, size_t skip, size_t max,
                                     std::string *rest)
{
    // The offset is capped at the line's length because substr() throws when it starts beyond the
    // end.
    std::vector<std::string> w = split_words(line.substr(std::min(skip, line.size())), max, rest);
    // Padding to max words lets the callers index each requested word without a size check and
    // test for a missing one with empty().
    w.resize(max);
    return w;
}

// Reads an engineering number; false (after the number reader's warning)
// when the word is not one.
bool number(const std::string &word, double *x, const std::string &line)
{
    // An empty word fails before atod() is called; atod() returns 0 when it could read the word.
    return !word.empty() && atod(word, x, 0, line) == 0;
}

bool same_word(const std::string &word, const char *keyword)
{
    return strcasecmp(word.c_str(), keyword) == 0;
}

// An integer made of an optional sign and decimal digits at p, ending
// where the digits end; false when there is none or it does not fit an int.
bool read_int(const char *&p, int *value)
{
    // The look ahead refuses what strtol() would let through: leading blanks, and a word without
    // digits, for which it returns 0.
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    if (*q < '0' || *q > '9')
        return false;
    char *end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long v = strtol(p, &end, 10);
    // Where long is wider than int the two comparisons catch the overflow; where both have the
    // same size only ERANGE does.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    // p moves only on success, so the caller can go on from the character after the digits, such
    // as the '/' of a fraction.
    p = end;
    return true;
}

// An integer setting read as an engineering number and truncated; false
// when it is not a number or does not fit an int.
bool truncated_int(const std::string &word, int *value, const std::string &line)
{
    double x;
    if (!number(word, &x, line))
        return false;
    // Truncation goes toward zero, 10.7 to 10 and -0.9 to 0, and comes before the range test so
    // that the test sees the value that is stored.
    x = std::trunc(x);
    // Written as a negated range so that a NaN fails too; converting a value outside the int range
    // would be undefined.
    if (!(x >= INT_MIN && x <= INT_MAX))
        return false;
    *value = static_cast<int>(x);
    return true;
}

// Common body of read_pole() and read_zero(), whose keywords both have four letters. The record is
// built in a local and copied into the table after the last check; `pole` selects the table, its
// limit, its counter and the message texts.
void read_pole_zero(const std::string &line, bool pole)
{
    keyword_check(line, 4);
    enter_rmode(line);
    std::string rest;
    std::vector<std::string> w = words_after(line, 4, 2, &rest);
    const std::string &wf = w[0], &wq = w[1];
    double f = 0, q = 0;
    // The frequency is required and Q is optional: a missing second word passes, but one that is
    // no number is fatal.
    if (!number(wf, &f, line) || (!wq.empty() && !number(wq, &q, line)))
        gerror1(pole ? "input line '%s':\n expected 'pole frequency [Q]'"
                     : "input line '%s':\n expected 'zero frequency [Q]'",
                line.c_str());
    checkrest(line, rest);

    // A reference, so that the increment at the end changes root.npole or root.nzero itself. The
    // limit is tested before anything is written at index count.
    int &count = pole ? root.npole : root.nzero;
    if (count >= (pole ? MAXPOLE : MAXZERO))
        gerror1(pole ? "input line '%s':\ntoo many poles" : "input line '%s':\ntoo many zeroes",
                line.c_str());
    // The factors are normalised to 1 at 0 Hz, (1 + s/w) and
    // (1 + s/(w q) + s^2/w^2); a root at 0 Hz has no such form and would
    // fill the table with values that are not numbers.
    if (f == 0)
        gerror1("input line '%s':\n frequency 0 is not allowed (for s or 1/s use the "
                "coefficient lines a1 or b1)",
                line.c_str());
    PoleZero pz;
    // The sign is kept apart from the size: 'pole -1000' stores f = 1000 and sign = -1.
    if (f > 0) {
        pz.sign = 1;
        pz.f = f;
    } else {
        pz.sign = -1;
        pz.f = -f;
    }
    // d is the degree of the factor: 1 for a real root, (1 + s/w), and 2 for a pair, which needs Q
    // for its middle term.
    if (wq.empty()) {
        pz.d = 1;
    } else {
        // Q is a divisor in the factor of a pair, so an explicit 0 is refused along with negative
        // values.
        if (!(q > 0))
            gerror1("input line '%s':\n Q must be positive ", line.c_str());
        pz.d = 2;
        pz.q = q;
    }
    pz.par = 0;
    if (pole) {
        root.pole[count] = pz;
        // Takes the index of the new entry, before count is raised below.
        root.lastpole = count;
    } else {
        root.zero[count] = pz;
        root.lastzero = count;
    }
    count++;
}

// The common form of delay and ffactor: one positive number, a repeated
// line warns and replaces the value.
void read_positive(const std::string &line, size_t keylen, int &set, double &value,
                   const char *again, const char *expected, const char *positive)
{
    // keylen serves twice: as the place where the keyword must end and as the offset at which the
    // value is looked for.
    keyword_check(line, keylen);
    enter_rmode(line);
    // `set` refers to the flag in root, which stays 1 from the first line on; a repeat only warns
    // and goes on to overwrite the value. The message texts come from the caller, each with one %s
    // for the line.
    if (set)
        message1(again, line.c_str());
    set = 1;
    std::string rest;
    std::string w = words_after(line, keylen, 1, &rest)[0];
    double x = 0;
    if (!number(w, &x, line))
        gerror1(expected, line.c_str());
    checkrest(line, rest);
    // The negated test also refuses a NaN, which x <= 0 would let pass.
    if (!(x > 0))
        gerror1(positive, line.c_str());
    value = x;
}

}  // namespace

void read_pole(const std::string &line)
{
    read_pole_zero(line, true);
}

void read_zero(const std::string &line)
{
    read_pole_zero(line, false);
}

void read_delay(const std::string &line)
{
    read_positive(line, 5, root.delayset, root.delay, "line '%s': delay already set",
                  "input line '%s':\n expected 'delay time'",
                  "input line '%s':\n delay must be positive ");
}

void read_ffactor(const std::string &line)
{
    read_positive(line, 7, root.ffactorset, root.ffactor, "line '%s': ffactor already set",
                  "input line '%s':\n expected 'ffactor'",
                  "input line '%s':\n ffactor must be positive ");
}

void read_factor_root(const std::string &line)
{
    if (root.factorset)
        message1("line '%s': factor already set", line.c_str());
    root.factorset = 1;
    std::string rest;
    std::string w = words_after(line, 6, 1, &rest)[0];
    double k = 0;
    if (!number(w, &k, line))
        gerror1("input line '%s':\n expected 'factor'", line.c_str());
    checkrest(line, rest);
    // The sign is set by every line, so that a later positive factor
    // really replaces an earlier negative one.
    if (k < 0) {
        root.factor = -k;
        root.factorsign = -1;
    } else {
        root.factor = k;
        root.factorsign = 1;
    }
}

// Has no keyword_check(), because the index may follow the letter directly, as in 'a1 0.5'; blanks
// between the two are skipped. For 'a12 3/4' the index is 12, the word is '3/4' and the stored
// value 0.75, with 3 and 4 kept beside it.
void read_ab(const std::string &line)
{
    enter_rmode(line);
    const bool is_a = line[0] == 'a' || line[0] == 'A';
    const char letter = is_a ? 'a' : 'b';

    const char *p = line.c_str() + 1;
    while (*p == ' ' || *p == '\t')
        p++;
    int index = 0;
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    // Looked up separately because read_int() returns false both for missing digits and for too
    // many, and the two cases get different messages.
    bool has_index = *q >= '0' && *q <= '9';
    if (has_index && !read_int(p, &index))
        index = -1;  // too long for an int: out of range either way
    if (!has_index)
        gerror1("input line '%s':\n expected 'index value'", line.c_str());
    if (index < 0 || index >= MAXCOEF)
        gerror1("input line '%s':\n expected 'index value', illegal index", line.c_str());

    // read_int() left p behind the last digit of the index, so this offset is where the value's
    // text begins.
    std::string rest;
    std::string word = words_after(line, static_cast<size_t>(p - line.c_str()), 1, &rest)[0];
    if (word.empty())
        gerror1("input line '%s':\n expected 'index value'", line.c_str());

    // An integer fraction n/d is kept as such, so that the exact ratio of a
    // fixed-point filter survives the rewrite of the input.
    double value = 0;
    int num = 0, den = 0;
    const char *w = word.c_str();
    const char *after_num = w;
    bool fraction = false;
    // Both parts must be integers for the fraction form. after_num is a copy of w, so the word
    // itself stays whole for atod() when this attempt fails.
    if (read_int(after_num, &num) && *after_num == '/') {
        const char *d = after_num + 1;
        if (read_int(d, &den))
            fraction = true;
    }
    if (fraction) {
        if (den == 0)
            gerror1("input line '%s':\n division by zero", line.c_str());
        // The cast makes this a floating-point division; as integers 3/4 would give 0.
        value = static_cast<double>(num) / den;
    } else if (atod(word, &value, 0, line) != 0) {
        gerror1("input line '%s':\n expected 'index value'", line.c_str());
    }
    checkrest(line, rest);

    double *coef = is_a ? root.a : root.b;
    uint16_t *flag = is_a ? root.aflag : root.bflag;
    // The message is written before the store, while the old value is still there to be named.
    if (coef[index] != 0)
        message2("line '%s': %s", line.c_str(),
                 strf("already set: changing %c[%d] from %g to %g", letter, index, coef[index],
                      value)
                     .c_str());
    coef[index] = value;
    flag[index] |= kCoefSet;
    int &n = is_a ? root.na : root.nb;
    // n is one more than the highest index read, not the number of lines: a3 alone raises it to at
    // least 4. A lower index that comes later leaves it unchanged.
    if (n < index + 1)
        n = index + 1;
    if (fraction) {
        flag[index] |= kCoefFraction;
        (is_a ? root.anum : root.bnum)[index] = num;
        (is_a ? root.aden : root.bden)[index] = den;
    } else {
        // A plain number that replaces a fraction must drop the bit, or the old numerator and
        // denominator would still count as the coefficient's value. The cast brings the int that ~
        // yields back to 16 bits.
        flag[index] &= static_cast<uint16_t>(~kCoefFraction);
    }
}

// Sets root.rmode itself, to 2 for IIR mode or 3 for the start mode, where enter_rmode() would
// store 1. That is why the test for circuit mode is made here.
void read_iir(const std::string &line)
{
    keyword_check(line, 3);
    if (circ.cmode)
        gerror1("input line '%s':\n 'iir' illegal in circuit mode", line.c_str());
    if (root.rmode == 1)
        message1("line '%s': root mode set to 'iir' mode", line.c_str());
    root.rmode = 2;

    std::string rest, after_fsamp;
    std::vector<std::string> w = words_after(line, 3, 4, &rest);
    // The line is split a second time after one word, because without "start" all text after fsamp
    // is surplus and has to be quoted whole.
    words_after(line, 3, 1, &after_fsamp);
    const std::string &wf = w[0], &wstart = w[1], &wna = w[2], &wnb = w[3];
    double fsamp = 0;
    if (!number(wf, &fsamp, line))
        gerror1("input line '%s':\n expected 'fsamp'", line.c_str());

    // For 'iir 48000 foo 3' the run stays in mode 2 and the warning quotes the text from foo on.
    if (!wstart.empty() && !same_word(wstart, "start")) {
        checkrest(line, after_fsamp);
    } else if (!wstart.empty()) {
        root.rmode = 3;
        message1("line '%s': SPECIAL MODE find analytic initial values for IIR filter",
                 line.c_str());
        // With "start" alone both requests stay 0, the same value that an explicit 0 stores: the
        // least degree the prototype needs.
        root.startna = 0;
        root.startnb = 0;
        if (!wna.empty()) {
            double na = 0, nb = 0;
            // The sizes come as a pair: one alone, or any text after the second, is fatal.
            if (wnb.empty() || !rest.empty() || !number(wna, &na, line) ||
                !number(wnb, &nb, line))
                gerror1("line '%s': expected 'iir fsamp start [na nb]", line.c_str());
            // Tested as a double, before the conversion to int below, so the conversion always
            // fits. Fractions are cut off: 2.9 becomes 2.
            if (!(na >= 0 && na <= 50))
                gerror2("line '%s': illegal integer '%s'", line.c_str(), wna.c_str());
            if (!(nb >= 0 && nb <= 50))
                gerror2("line '%s': illegal integer '%s'", line.c_str(), wnb.c_str());
            const int ina = static_cast<int>(na), inb = static_cast<int>(nb);
            // The sign of the stored number carries the meaning: 'start +2 3' stores startna = -2,
            // two more than the minimum, and startnb = 3, a degree of 3. '+0' and '0' both store
            // 0, which is consistent as both ask for the minimum.
            if (wna[0] == '+') {
                message1(" degree of numerator = %d more than minimum", ina);
                root.startna = -ina;
            } else {
                if (ina == 0)
                    message(" degree of numerator: the least the prototype needs");
                else
                    message1(" degree of numerator = %d", ina);
                root.startna = ina;
            }
            if (wnb[0] == '+') {
                message1(" degree of denominator = %d more than minimum", inb);
                root.startnb = -inb;
            } else {
                if (inb == 0)
                    message(" degree of denominator: the least the prototype needs");
                else
                    message1(" degree of denominator = %d", inb);
                root.startnb = inb;
            }
        }
    }

    // Placed after the branches so that it holds for the plain and the start form alike.
    if (!(fsamp > 0))
        gerror1("input line '%s':\n sampling frequency must be positive", line.c_str());
    root.fsamp = fsamp;
}

void read_iirstab(const std::string &line)
{
    keyword_check(line, 7);
    enter_rmode(line);
    root.iirstab = 1;
    std::string rest;
    std::string w = words_after(line, 7, 1, &rest)[0];
    double limit = 0;
    if (!number(w, &limit, line))
        gerror1("input line '%s':\n expected 'iirstab limit' (e.g. iirstab 0.995)", line.c_str());
    checkrest(line, rest);
    // The upper bound belongs to the range, so 'iirstab 1' is accepted; 0 and a NaN are not.
    if (!(limit > 0 && limit <= 1))
        gerror1("input line '%s':\n limit must be between 0 and 1 ", line.c_str());
    root.iirstablimit = limit;
}

void read_iirround(const std::string &line)
{
    keyword_check(line, 8);
    enter_rmode(line);
    root.iirround = 1;
    std::string rest;
    std::vector<std::string> w = words_after(line, 8, 4, &rest);
    int v[4] = {0, 0, 0, 0};
    const char *expected =
        "input line '%s':\n expected 'iirround maxa maxb stepa stepb' (e.g. iirround 32767 32767 10 100)";
    // Exactly two words: one maximum and one step for both coefficient sets. 'iirround 32767 10'
    // gives maxa = maxb = 32767, stepa = stepb = 10 and samedenom = 1.
    if (!w[0].empty() && !w[1].empty() && w[2].empty()) {
        if (!truncated_int(w[0], &v[0], line) || !truncated_int(w[1], &v[1], line))
            gerror1(expected, line.c_str());
        root.maxa = root.maxb = v[0];
        root.stepa = root.stepb = v[1];
        root.samedenom = 1;
    } else if (!w[3].empty()) {
        for (int k = 0; k < 4; k++)
            if (!truncated_int(w[k], &v[k], line))
                gerror1(expected, line.c_str());
        checkrest(line, rest);
        root.maxa = v[0];
        root.maxb = v[1];
        root.stepa = v[2];
        root.stepb = v[3];
        root.samedenom = 0;
    } else {
        // Reached with no word, one word or three words.
        gerror1(expected, line.c_str());
    }
}

void read_iirdcgain(const std::string &line)
{
    keyword_check(line, 9);
    enter_rmode(line);
    root.iirdcgain = 1;
    // Set before the optional word is read, so that the bare keyword means a gain of 1, also after
    // an earlier line with another gain.
    root.iirdcgain_val = 1.0;
    std::string rest;
    std::string w = words_after(line, 9, 1, &rest)[0];
    if (!w.empty()) {
        double gain = 0;
        if (!number(w, &gain, line))
            gerror1("line '%s' expected iirdcgain factor", line.c_str());
        root.iirdcgain_val = gain;
    }
    checkrest(line, rest);
}

// Does not touch circ.cmode or root.rmode, which is what allows it in both modes. The name is the
// whole rest of the line and not one word, so 'cfile my filter.c' keeps its inner blank.
void read_cfile(const std::string &line)
{
    keyword_check(line, 5);
    root.cfile = 1;
    size_t start = 5;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        start++;
    // The blank that readfile() appends to each line would otherwise become part of the name, and
    // a bare keyword would not give an empty one.
    size_t end = line.size();
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\n'))
        end--;
    std::string name = line.substr(start, end - start);
    root.cfn = name.empty() ? opt.basename + ".c" : name;
}

void read_rndgen(const std::string &line)
{
    // "rndgenalias" is the keyword written together with "alias"; its
    // keyword check covers all eleven letters.
    const bool joined = line.size() >= 11 && strncasecmp(line.c_str() + 6, "alias", 5) == 0;
    // The 11 is six letters of "rndgen" plus five of "alias"; with 6 the joined spelling would be
    // refused as too long.
    keyword_check(line, joined ? 11 : 6);
    enter_rmode(line);
    root.rndgen = 0;
    std::string rest;
    std::vector<std::string> w = words_after(line, joined ? 11 : 6, 3, &rest);
    const std::string &first = w[0];
    const char *expected = "input line '%s':\n expected 'rndgen[alias] fsamp [filename]'";
    if (first.empty())
        gerror1(expected, line.c_str());
    // After "rndgen alias" the words move one place on.
    const bool alias_word = !joined && same_word(first, "alias");
    // 2 asks for the alias form, in either spelling, and 1 for the plain one.
    root.rndgen = joined || alias_word ? 2 : 1;
    if (!alias_word) {
        // Splitting again for two words puts a third one into rest, where checkrest() can warn
        // about it. The empty word in front brings each spelling to one layout: w[1] is fsamp and
        // w[2] the file name, as in 'rndgen alias 48000 x.c'.
        w = words_after(line, joined ? 11 : 6, 2, &rest);
        w.insert(w.begin(), "");
    }
    const std::string &wf = w[1], &file = w[2];
    double fsamp = 0;
    if (!number(wf, &fsamp, line))
        gerror1(expected, line.c_str());
    checkrest(line, rest);
    if (!(fsamp > 0))
        gerror1("input line '%s':\n fsamp must be positive", line.c_str());
    root.rndgenfsamp = fsamp;
    root.rndgencfile = file.empty() ? opt.basename + "_rndgen.c" : file;
}

void read_iirmax(const std::string &line)
{
    keyword_check(line, 6);
    enter_rmode(line);
    root.iirmax = 1;
    // Takes no argument. The surplus text is trimmed at both ends, so the warning quotes it
    // without the blank that ends each line; a bare keyword finds nothing and skips the check.
    const size_t first = line.find_first_not_of(" \t\n", 6);
    if (first != std::string::npos)
        checkrest(line, line.substr(first, line.find_last_not_of(" \t\n") + 1 - first));
}

void read_tfoutput(const std::string &line)
{
    keyword_check(line, 8);
    enter_rmode(line);
    // Passes on only the text after the eight letters of the keyword, together with the places in
    // root.ot for the types and their number.
    read_otype(line.substr(8), &root.ot.n, root.ot.otype);
    root.ot.set = 1;
}
