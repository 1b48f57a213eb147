// Touchstone files: the option line, the version 2 keywords, the records of
// a 1- to 4-port and the one parameter a fit asks for.
#include "fit/touchstone.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/format.h"
#include "common/messages.h"
#include "common/words.h"
#include "fit/data_file.h"

namespace {


// Compares whole words without regard to case; a word that merely begins with `b` does not match.
bool same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// The factor of a frequency unit word, 0 when it is none.
double unit_factor(const std::string &w)
{
    // Matching ignores case, so "mhz" is megahertz. Every real unit has a nonzero factor, which
    // leaves 0 free to mean "not a unit"; option_line() and touchstone_option_line() both test for
    // it.
    if (same(w, "Hz"))
        return 1;
    if (same(w, "kHz"))
        return 1e3;
    if (same(w, "MHz"))
        return 1e6;
    if (same(w, "GHz"))
        return 1e9;
    return 0;
}

// G and H count as parameter letters too, so a file that holds them is refused by the comparison
// with the chosen kind in option_line(), which names the letter, and not as an unknown field.
bool is_kind(const std::string &w)
{
    return w.size() == 1 && strchr("SYZGHsyzgh", w[0]);
}

bool is_format(const std::string &w) { return same(w, "RI") || same(w, "MA") || same(w, "DB"); }

// The part of the matrix that a record lists. The two triangular forms rely on symmetry: an
// element of the half left out is read from its mirror image.
enum class Matrix { kFull, kLower, kUpper };

// What the option line and the version 2 keywords said.
struct Layout {
    bool option = false;
    // 0 here, 0 in `kind` and an empty `format` mean "not yet given"; option_line() refuses the
    // file if one of them stays so. Only the resistance has a usable default.
    double unit = 0;
    char kind = 0;
    // Kept in upper case, so that finish_record() can compare it exactly.
    std::string format;
    double r = 50;              // reference resistance, Ohm
    int version = 1;
    int ports = 0;
    bool order_12_21 = false;   // version 2 two-ports: S12 before S21
    bool order_given = false;
    Matrix matrix = Matrix::kFull;
    long frequencies = -1;      // [Number of Frequencies], -1 when not given
};

// Collects the layout from option and keyword lines, then assembles records from data lines. The
// first data line freezes the record size and the position of the wanted pair, so whatever these
// depend on must come before it. Each complete record leaves one sample; the other pairs are
// dropped.
class Reader {
public:
    Reader(const std::string &name, const TouchstoneChoice &choice) : name_(name), choice_(choice) {}

    // Does not return, so code after a check that ends here may rely on the checked condition.
    [[noreturn]] void refuse(long line, const std::string &text) const
    {
        gerror(strf("data file '%s', line %ld: %s", name_.c_str(), line, text.c_str()));
    }
    [[noreturn]] void refuse(const std::string &text) const
    {
        gerror(strf("data file '%s': %s", name_.c_str(), text.c_str()));
    }

    // Fields may stand in any order, and a repeated field replaces the earlier one. For example "#
    // GHz S MA R 50" gives unit 1e9, kind 'S', format "MA" and r 50.
    void option_line(long line, const std::string &text)
    {
        if (lay_.option)
            refuse(line, "a second option line");
        lay_.option = true;
        std::vector<std::string> w = split_words(text.substr(text.find('#') + 1));
        for (size_t i = 0; i < w.size(); i++) {
            if (unit_factor(w[i]) != 0) {
                lay_.unit = unit_factor(w[i]);
            } else if (is_kind(w[i])) {
                lay_.kind = static_cast<char>(toupper(static_cast<unsigned char>(w[i][0])));
            } else if (is_format(w[i])) {
                lay_.format = w[i];
                for (char &c : lay_.format)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            } else if (same(w[i], "R")) {
                // The bounds test must come first, since 'R' may be the last word. The comparison
                // is written as not greater than zero so that a NaN would fail as well.
                if (i + 1 >= w.size() || !is_decimal_number(w[i + 1]) ||
                    !(strtod(w[i + 1].c_str(), nullptr) > 0))
                    refuse(line, "option line: 'R' needs the reference resistance in Ohm");
                lay_.r = strtod(w[i + 1].c_str(), nullptr);
                // Steps over the resistance, which would otherwise be taken as an unknown field in
                // the next round.
                i++;
            } else {
                refuse(line, strf("option line: unknown field '%s' (expected a unit Hz, kHz, "
                                  "MHz or GHz, a parameter S, Y or Z, a format RI, MA or DB, "
                                  "and R with the reference resistance)",
                                  w[i].c_str()));
            }
        }
        // Unit, parameter and format are required rather than assumed: a wrong guess would scale
        // or convert every value without any message.
        if (lay_.unit == 0)
            refuse(line, "option line without the frequency unit (Hz, kHz, MHz or GHz)");
        if (lay_.kind == 0)
            refuse(line, "option line without the parameter (S, Y or Z)");
        if (lay_.format.empty())
            refuse(line, "option line without the format (RI, MA or DB)");
        const char want = static_cast<char>(toupper(static_cast<unsigned char>(choice_.kind)));
        if (lay_.kind != want)
            refuse(line, strf("the file holds %c parameters, not '%s'", lay_.kind,
                              choice_.word.c_str()));
    }

    // A version 2 keyword line; false when it ends the network data.
    bool keyword(long line, const std::string &text)
    {
        // The caller passes text that starts with '[', so the key runs from position 1 up to the
        // bracket. Words after the bracket are the arguments.
        size_t close = text.find(']');
        if (close == std::string::npos)
            refuse(line, strf("keyword without ']': '%s'", text.c_str()));
        const std::string key = text.substr(1, close - 1);
        std::vector<std::string> arg = split_words(text.substr(close + 1));
        if (same(key, "Version")) {
            if (arg.empty() || strtod(arg[0].c_str(), nullptr) < 2)
                refuse(line, "[Version] needs 2.0 or later");
            // Any later version is stored as 2 as well; the rest of the reader only distinguishes
            // 1 from 2.
            lay_.version = 2;
            return true;
        }
        // [Version] must therefore come before every other keyword. It also keeps version 2
        // settings, such as a triangular matrix, out of version 1 files.
        if (lay_.version != 2)
            refuse(line, strf("keyword '[%s]' in a file without [Version] 2.0", key.c_str()));
        if (same(key, "Number of Ports")) {
            // A missing or surplus argument becomes 0, which the range check below refuses
            // together with bad numbers.
            long n = arg.size() == 1 ? strtol(arg[0].c_str(), nullptr, 10) : 0;
            if (n < 1 || n > kMaxTouchstonePorts)
                refuse(line, strf("[Number of Ports] must be 1 to %d", kMaxTouchstonePorts));
            lay_.ports = static_cast<int>(n);
        } else if (same(key, "Two-Port Data Order")) {
            if (arg.size() != 1 || (arg[0] != "12_21" && arg[0] != "21_12"))
                refuse(line, "[Two-Port Data Order] must be 12_21 or 21_12");
            lay_.order_12_21 = arg[0] == "12_21";
            lay_.order_given = true;
        } else if (same(key, "Number of Frequencies")) {
            long n = arg.size() == 1 ? strtol(arg[0].c_str(), nullptr, 10) : 0;
            if (n < 1)
                refuse(line, "[Number of Frequencies] must be a positive count");
            lay_.frequencies = n;
        } else if (same(key, "Matrix Format")) {
            if (arg.size() == 1 && same(arg[0], "Full"))
                lay_.matrix = Matrix::kFull;
            else if (arg.size() == 1 && same(arg[0], "Lower"))
                lay_.matrix = Matrix::kLower;
            else if (arg.size() == 1 && same(arg[0], "Upper"))
                lay_.matrix = Matrix::kUpper;
            else
                refuse(line, "[Matrix Format] must be Full, Lower or Upper");
        } else if (same(key, "Mixed-Mode Order")) {
            refuse(line, "mixed-mode parameters are not read");
        } else if (same(key, "Network Data")) {
            in_network_ = true;
        } else if (same(key, "Noise Data") || same(key, "End")) {
            // Ends the reading loop in read_touchstone(), so noise data after the network data
            // never reaches data_line().
            return false;
        }
        // Other keywords ([Reference], [Number of Noise Frequencies], ...)
        // do not change the parameter read.
        return true;
    }

    // The first data line: everything the records need must be known.
    void start_data(long line)
    {
        if (lay_.version == 2 && !in_network_)
            refuse(line, "data before [Network Data]");
        if (!lay_.option)
            refuse(line, "data before the option line ('# <unit> <parameter> <format> R <ohms>')");
        // Version 1 has no keyword for the port count, so the file name decides. A name without a
        // recognised ending gives 0 and is refused just below.
        if (lay_.version == 1)
            lay_.ports = touchstone_ports_of_name(name_);
        if (lay_.ports < 1 || lay_.ports > kMaxTouchstonePorts)
            refuse(lay_.version == 2 ? "no [Number of Ports] line"
                                     : "the number of ports is told by the name: .s1p to .s4p");
        // The two orders differ only in which of S12 and S21 comes first, so the numbers
        // themselves could not reveal a wrong assumption.
        if (lay_.version == 2 && lay_.ports == 2 && !lay_.order_given)
            refuse(line, "a 2-port of version 2 needs [Two-Port Data Order] before the data");
        const int n = lay_.ports;
        // The choice was parsed without knowing the file, so its row and column can be checked
        // only now. The message lists what the file offers, for a 2-port of S parameters "s11 s12
        // s21 s22".
        if (choice_.row > n || choice_.col > n) {
            std::string list;
            for (int r = 1; r <= n; r++)
                for (int c = 1; c <= n; c++)
                    list += strf("%s%c%d%d", list.empty() ? "" : " ",
                                 static_cast<char>(tolower(static_cast<unsigned char>(lay_.kind))),
                                 r, c);
            refuse(strf("it has %d port%s (%s): there is no '%s'", n, n == 1 ? "" : "s",
                        list.c_str(), choice_.word.c_str()));
        }
        // Number pairs in one record: a 3-port has 9 in full form and 6 in triangular form, where
        // the diagonal is included.
        pairs_ = lay_.matrix == Matrix::kFull ? n * n : n * (n + 1) / 2;
        index_ = pair_index();
        started_ = true;
    }

    // The place of the chosen parameter's pair in a record.
    int pair_index() const
    {
        const int n = lay_.ports;
        int r = choice_.row, c = choice_.col;
        if (lay_.matrix == Matrix::kLower) {
            if (c > r)
                std::swap(r, c);
            // The rows above row r hold 1 + 2 + ... + (r - 1) pairs. In a 3-port s13 is swapped to
            // row 3, column 1 and gives 3 + 0 = 3, the fourth pair after 11, 21, 22.
            return r * (r - 1) / 2 + (c - 1);
        }
        if (lay_.matrix == Matrix::kUpper) {
            if (c < r)
                std::swap(r, c);
            // Row k of the upper triangle holds n - k + 1 pairs. For s23 of a 3-port the first row
            // contributes 3 and the column offset is 1, so the index is 4, after 11, 12, 13, 22.
            int before = 0;
            for (int k = 1; k < r; k++)
                before += n - k + 1;
            return before + (c - r);
        }
        // Two-ports of version 1 (and of version 2 with 21_12) list S11 S21
        // S12 S22; every other matrix goes row by row.
        if (n == 2 && !lay_.order_12_21)
            return (c - 1) * 2 + (r - 1);
        return (r - 1) * n + (c - 1);
    }

    // A record may be spread over several lines: numbers gather in `values_` until the count fits.
    // An empty `values_` means that this line starts a new record.
    void data_line(long line, const std::string &text)
    {
        if (!started_)
            start_data(line);
        std::vector<std::string> w = split_words(text);
        for (const std::string &t : w)
            if (!is_decimal_number(t))
                refuse(line, strf("'%s' is not a number%s", t.c_str(),
                                  has_decimal_comma(t) ? " (a decimal comma: numbers need a "
                                                         "decimal point)"
                                                       : ""));
        if (values_.empty()) {
            record_line_ = line;
            // Scaled to Hz, because the noise test below compares it with stored samples, which
            // are in Hz.
            const double f = strtod(w[0].c_str(), nullptr) * lay_.unit;
            // Version 1 two-ports may end with noise parameters: five
            // numbers a line, starting again at a lower frequency.
            if (lay_.version == 1 && lay_.ports == 2 && w.size() == 5 && !samples_.empty() &&
                f <= samples_.back().f) {
                noise_ = true;
                return;
            }
        }
        for (const std::string &t : w)
            values_.push_back(strtod(t.c_str(), nullptr));
        // One frequency and two numbers per pair, so a full 2-port record has 9. A record must end
        // at the end of a line; a line that runs on into the next record is refused.
        const size_t size = 1 + 2 * static_cast<size_t>(pairs_);
        if (values_.size() > size)
            refuse(line, strf("more numbers than a record of %d port%s holds (%zu)", lay_.ports,
                              lay_.ports == 1 ? "" : "s", size));
        if (values_.size() == size)
            finish_record();
    }

    void finish_record()
    {
        TouchstoneSample s;
        s.line = record_line_;
        s.f = values_[0] * lay_.unit;
        if (!std::isfinite(s.f) || s.f < 0)
            refuse(record_line_, strf("frequency %g Hz is negative or out of range", s.f));
        // Strictly rising: a repeated frequency is refused too.
        if (!samples_.empty() && !(s.f > samples_.back().f))
            refuse(record_line_, "frequencies must rise from record to record");
        // Position 0 is the frequency, so pair 1 occupies values 3 and 4.
        const double a = values_[1 + 2 * index_], b = values_[2 + 2 * index_];
        if (lay_.format == "RI") {
            s.re = a;
            s.im = b;
        } else {
            // Decibels are of amplitude, so -20 becomes 0.1; the MA magnitude is used as it
            // stands. The angle is in degrees in both formats.
            const double m = lay_.format == "DB" ? pow(10.0, a / 20) : a;
            const double phi = b * (M_PI / 180);
            s.re = m * cos(phi);
            s.im = m * sin(phi);
        }
        // Version 1 writes Z and Y normalised to the reference resistance;
        // version 2 writes them in Ohm and Siemens.
        if (lay_.version == 1 && lay_.kind != 'S') {
            // With 50 Ohm, a normalised impedance of 2 becomes 100 Ohm and a normalised admittance
            // of 2 becomes 0.04 Siemens.
            const double scale = lay_.kind == 'Z' ? lay_.r : 1 / lay_.r;
            s.re *= scale;
            s.im *= scale;
        }
        // Checked after all conversions, since the power of ten or the scaling can overflow even
        // when the numbers read were finite.
        if (!std::isfinite(s.re) || !std::isfinite(s.im))
            refuse(record_line_, "value out of range");
        samples_.push_back(s);
        // Marks the record as complete; without it the next data line would be counted as its
        // continuation.
        values_.clear();
    }

    // To be called once, after the last line: the samples are moved out. Leftover numbers mean
    // that the file ended inside a record. A file with an option line but no records gives an
    // empty list, unless a stated frequency count contradicts it.
    std::vector<TouchstoneSample> finish(long lines)
    {
        if (!values_.empty())
            refuse(record_line_, strf("the record is cut short: %zu of %d numbers",
                                      values_.size(), 1 + 2 * pairs_));
        if (!lay_.option)
            refuse(lines, "no option line ('# <unit> <parameter> <format> R <ohms>')");
        if (lay_.frequencies >= 0 && static_cast<long>(samples_.size()) != lay_.frequencies)
            refuse(strf("[Number of Frequencies] is %ld, but %zu records were read",
                        lay_.frequencies, samples_.size()));
        return std::move(samples_);
    }

    bool noise() const { return noise_; }

private:
    // This and the choice are references, so the caller's objects must outlive the reader.
    const std::string &name_;
    const TouchstoneChoice &choice_;
    Layout lay_;
    bool in_network_ = false;
    bool started_ = false;
    bool noise_ = false;
    // Valid only once `started_` is set; start_data() computes both.
    int pairs_ = 0, index_ = 0;
    std::vector<double> values_;
    long record_line_ = 0;
    std::vector<TouchstoneSample> samples_;
};

}  // namespace

bool touchstone_word(const std::string &word, TouchstoneChoice *choice)
{
    // The length test comes first and protects the indexing after it. Row and column are single
    // digits from 1 to 9; whether the file has that many ports is checked in start_data().
    if (word.size() < 3 || !strchr("SYZsyz", word[0]) || !isdigit(static_cast<unsigned char>(word[1])) ||
        !isdigit(static_cast<unsigned char>(word[2])) || word[1] == '0' || word[2] == '0')
        return false;
    const std::string form = word.substr(3);
    TouchstoneChoice c;
    if (form.empty())
        c.form = TouchstoneChoice::kComplex;
    else if (same(form, "db"))
        c.form = TouchstoneChoice::kDb;
    else if (same(form, "abs"))
        c.form = TouchstoneChoice::kAbs;
    else
        return false;
    c.kind = static_cast<char>(toupper(static_cast<unsigned char>(word[0])));
    c.row = word[1] - '0';
    c.col = word[2] - '0';
    // The user's spelling is kept for messages. "s21db" gives kind 'S', row 2, column 1 and the
    // decibel form; `choice` is written only on success.
    c.word = word;
    *choice = c;
    return true;
}

// Looks at the last four characters only: "amp.s2p" gives 2. Digits up to 9 are returned, and
// start_data() applies the reader's own limit.
int touchstone_ports_of_name(const std::string &name)
{
    const size_t n = name.size();
    if (n < 4 || name[n - 4] != '.' || (name[n - 3] != 's' && name[n - 3] != 'S') ||
        (name[n - 1] != 'p' && name[n - 1] != 'P') || name[n - 2] < '1' || name[n - 2] > '9')
        return 0;
    return name[n - 2] - '0';
}

// Tells an option line from an ordinary '#' comment. One unknown word rules it out, so "# measured
// in GHz" is a comment, and so is "# R 50", which has neither unit nor format. Completeness is
// left to option_line().
bool touchstone_option_line(const std::string &line)
{
    size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#')
        return false;
    std::vector<std::string> w = split_words(line.substr(hash + 1));
    bool unit_or_format = false;
    for (const std::string &t : w) {
        if (unit_factor(t) != 0 || is_format(t))
            unit_or_format = true;
        else if (!is_kind(t) && !same(t, "R") && !is_decimal_number(t))
            return false;
    }
    return unit_or_format;
}

std::vector<TouchstoneSample> read_touchstone(FILE *file, const std::string &name,
                                              const TouchstoneChoice &choice, size_t max_line)
{
    // Starts from the top whatever the caller has already read, for example to recognise the file
    // type.
    if (fseek(file, 0, SEEK_SET) != 0)
        gerror("cannot rewind the data file (it must be a regular file)");
    Reader reader(name, choice);
    std::string text;
    long number = 0;
    while (read_data_line(file, text, name, number, max_line)) {
        // Comments go first, so that a '!' after numbers does not reach the number check and a
        // line with only a comment counts as blank.
        size_t bang = text.find('!');
        if (bang != std::string::npos)
            text.erase(bang);
        size_t first = text.find_first_not_of(kWhiteSpace);
        if (first == std::string::npos)
            continue;
        // Leading white space is removed because the first character alone decides how the line is
        // handled.
        text.erase(0, first);
        if (text[0] == '[') {
            if (!reader.keyword(number, text))
                break;
        } else if (text[0] == '#') {
            reader.option_line(number, text);
        } else {
            reader.data_line(number, text);
            if (reader.noise())
                break;
        }
    }
    return reader.finish(number);
}
