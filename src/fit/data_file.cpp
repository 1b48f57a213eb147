// Measured-data files: the line parser, the weights, the minnoise
// bandwidths and the set-up that follows the data.
#include "fit/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/words.h"
#include "common/options.h"
#include "common/numbers.h"
#include "common/numerics.h"
#include "common/settings.h"

namespace {

// One default sweep from the data: this many intervals.
constexpr int kDataSweepSteps = 400;


// The column separator of a file: blanks and tabs, a comma or a semicolon.
// ' ' stands for blanks and tabs.
char separator_of(const std::string &line)
{
    // A semicolon wins over commas: in "1,5;2,5" the columns are "1,5" and "2,5", and their commas
    // are left for has_decimal_comma() to find.
    if (line.find(';') != std::string::npos)
        return ';';
    if (line.find(',') == std::string::npos)
        return ' ';
    // Commas between single words separate columns; a comma inside a word
    // of a blank-separated line is a decimal comma, told as such later.
    size_t start = 0;
    // A comma at the very end of the line makes `start` equal to the size; substr() then gives an
    // empty field rather than throwing, and the loop ends.
    while (start <= line.size()) {
        size_t end = line.find(',', start);
        std::string field = line.substr(start, end == std::string::npos ? end : end - start);
        // "1,5 2,5" splits into "1", "5 2" and "5"; the two words in the middle field show that
        // blanks separate the columns. "1, 2, 3" has one word per field, so there the comma
        // separates.
        if (split_words(field).size() > 1)
            return ' ';
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return ',';
}

// The columns of `line` split at `sep`, each without the blanks around it;
// empty columns at the end of the line (as spreadsheets write them) are
// dropped, an empty one inside stays as "" and does not read as a number.
std::vector<std::string> columns(const std::string &line, char sep)
{
    if (sep == ' ')
        return split_words(line);
    std::vector<std::string> t;
    size_t start = 0;
    while (true) {
        size_t end = line.find(sep, start);
        std::string field = line.substr(start, end == std::string::npos ? end : end - start);
        size_t a = field.find_first_not_of(kWhiteSpace);
        size_t b = field.find_last_not_of(kWhiteSpace);
        // A column of blanks only has no first character to cut from, so it becomes "".
        t.push_back(a == std::string::npos ? "" : field.substr(a, b + 1 - a));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // "1;2;;" ends up as two columns. A line of nothing but separators gives an empty vector, so
    // callers test the size before they index.
    while (!t.empty() && t.back().empty())
        t.pop_back();
    return t;
}

// The value of a token that is_decimal_number() accepted; a value beyond the range
// of a double is fatal.
double number(const std::string &line, const std::string &token)
{
    double v = strtod(token.c_str(), nullptr);
    // Since is_decimal_number() lets neither "inf" nor "nan" through, only an overflow such as
    // "1e999" gets here as not finite.
    if (!std::isfinite(v))
        gerror2("data line '%s':\n number '%s' out of range", line.c_str(), token.c_str());
    return v;
}

bool is_keyword(const std::string &token, const char *word)
{
    return strcasecmp(token.c_str(), word) == 0;
}

// What a data line gave: the point (before its weight) and its weight column.
struct Parsed {
    // The parsers set type, f, re and im; store_point() adds weight, bw and inband.
    DataPoint p;
    bool zero = false;     // a zero point, to be dropped
    bool bound = false;    // min or max was given
    // 0 or 1, as point_weight() checks; `wvalue` has a meaning only when this is 1.
    int hasweight = 0;
    double wvalue = 0;
};

// The items after the value of a magnitude line: [min|max] [weight].
// `first` is the index of the first such item in `t`.
void read_tail(const std::string &line, const std::vector<std::string> &t, size_t first,
               Parsed &r)
{
    if (t.size() <= first)
        return;
    // `w` is the index of the weight column, one further on when min or max comes first: with
    // first = 2, "1000 5 max 2" has its weight at 3 and "1000 5 2" at 2.
    size_t w = first;
    if (is_keyword(t[first], "max") || is_keyword(t[first], "min")) {
        r.bound = true;
        r.p.type = is_keyword(t[first], "max") ? DP_MAX : DP_MIN;
        w = first + 1;
    }
    if (t.size() <= w)
        return;
    // What stands here is neither min or max nor a number, so a misspelt keyword ends the run
    // instead of being skipped.
    if (!is_decimal_number(t[w]))
        gerror2("data line '%s':\n unrecognized text '%s'.", line.c_str(), t[w].c_str());
    r.hasweight = 1;
    r.wvalue = number(line, t[w]);
    if (t.size() > w + 1)
        gerror2("data line '%s':\n unrecognized text '%s'.", line.c_str(), t[w + 1].c_str());
}

// A magnitude, or a bound when min or max was given: `m` is linear.
void set_magnitude(const std::string &line, double m, Parsed &r)
{
    // Only linear input can fail this test, as db2abs() never gives a negative value.
    if (m < 0)
        gerror1("data line '%s':illegal negative absolute value.", line.c_str());
    // For a bound, read_tail() has already set DP_MIN or DP_MAX, so it must run before this
    // function.
    if (!r.bound)
        r.p.type = DP_MAG;
    // With the imaginary part 0, re * re + im * im in store_point() is the square of the magnitude
    // for these points too.
    r.p.re = m;
    r.p.im = 0;
    // A level so low that db2abs() underflows to 0, such as -20000 dB, counts as a zero point as
    // well.
    r.zero = m == 0;
}

// Reads "f re im [weight]". `n` counts the numbers at the start of the line, at most 4: three are
// required, and a fourth is the weight.
Parsed parse_reim(const std::string &line, const std::vector<std::string> &t)
{
    size_t n = 0;
    while (n < t.size() && n < 4 && is_decimal_number(t[n]))
        n++;
    if (n < 3)
        gerror1("data line '%s':\nCannot read 3 or 4 doubles", line.c_str());
    Parsed r;
    r.p.type = DP_COMPLEX;
    r.p.f = number(line, t[0]);
    r.p.re = number(line, t[1]);
    r.p.im = number(line, t[2]);
    if (n == 4) {
        r.hasweight = 1;
        r.wvalue = number(line, t[3]);
    }
    r.zero = r.p.re == 0 && r.p.im == 0;
    return r;
}

// Reads "f value phase [min|max] [weight]", where the phase may be the word "undef". With a phase
// the point becomes complex; without one only its magnitude, or a bound on it, is kept. `db` tells
// whether the value is a level in dB or linear.
Parsed parse_polar(const std::string &line, const std::vector<std::string> &t, bool db)
{
    size_t items = 0;
    // `items` is 0 or 1 when the first or the second column is not a number, otherwise the number
    // of columns, capped at 6. Five is the most a line can hold, so 6 stands for "too many" and
    // t[5] is sure to exist for the message.
    if (!t.empty() && is_decimal_number(t[0]))
        items = t.size() > 1 && is_decimal_number(t[1]) ? std::min<size_t>(t.size(), 6) : 1;
    if (items < 3) {
        if (opt.verbose)
            fprintf(stderr, "nd=%zu\n", items);
        gerror1("data line '%s': cannot read 3 items\n", line.c_str());
    }
    if (items == 6)
        gerror2("data line '%s':\n unrecognized extra text '%s' at end of line", line.c_str(),
                t[5].c_str());
    const bool undef = is_keyword(t[2], "undef");
    if (!undef && !is_decimal_number(t[2]))
        gerror2("data line '%s':\n phase or 'undef' expected, but '%s' found.", line.c_str(),
                t[2].c_str());
    Parsed r;
    // Has to come before set_magnitude() and the test of `r.bound` below, which both depend on
    // whether min or max was found.
    read_tail(line, t, 3, r);
    r.p.f = number(line, t[0]);
    double m = number(line, t[1]);
    if (undef) {
        set_magnitude(line, db ? db2abs(m) : m, r);
        return r;
    }
    // A bound limits the magnitude alone, so a phase beside it would contradict it.
    if (r.bound)
        gerror1("data line '%s': min or max only allowed with 'undef' phase", line.c_str());
    double phase = number(line, t[2]);
    // Both conversions work in place: afterwards `m` holds the real part and `phase` the imaginary
    // part, which is what the lines below store and compare with 0.
    if (db)
        dbdeg2reim(&m, &phase);
    else
        absdeg2reim(&m, &phase);
    r.p.type = DP_COMPLEX;
    r.p.re = m;
    r.p.im = phase;
    r.zero = m == 0 && phase == 0;
    return r;
}

// Reads "f value [min|max] [weight]". Four columns are the most it can use, so from five on t[4]
// is reported as extra text.
Parsed parse_magnitude(const std::string &line, const std::vector<std::string> &t, bool db)
{
    if (t.size() < 2 || !is_decimal_number(t[0]) || !is_decimal_number(t[1]))
        gerror1("data line '%s': cannot read 2 doubles\n", line.c_str());
    if (t.size() >= 5)
        gerror2("data line '%s':\n unrecognized extra text '%s' at end of line", line.c_str(),
                t[4].c_str());
    Parsed r;
    read_tail(line, t, 2, r);
    r.p.f = number(line, t[0]);
    double m = number(line, t[1]);
    set_magnitude(line, db ? db2abs(m) : m, r);
    return r;
}

// Splits the line and hands the columns to the parser of the file type. Errors raised here name
// only the text of the line; read_data_file() puts the file and line number in front of them.
Parsed parse_line(const std::string &line, int filetype, char sep)
{
    const std::vector<std::string> t = columns(line, sep);
    Parsed r;
    switch (filetype) {
    case FT_REIM: r = parse_reim(line, t); break;
    case FT_DBDEG: r = parse_polar(line, t, true); break;
    case FT_ABSDEG: r = parse_polar(line, t, false); break;
    case FT_DB: r = parse_magnitude(line, t, true); break;
    case FT_ABS: r = parse_magnitude(line, t, false); break;
    default: gerror("read_data: ke.filetype");
    }
    // A level in dB beyond the range of a double would reach the fit as an
    // infinite magnitude.
    if (!std::isfinite(r.p.re) || !std::isfinite(r.p.im))
        gerror1("data line '%s':\n value out of range", line.c_str());
    return r;
}

// The weight rules for a given weighting and question flag.
double point_weight(const std::string &line, int hasweight, double value, double mag2,
                    int fileweight, int &weightwarn)
{
    KES_CHECK(hasweight == 0 || hasweight == 1);
    if (hasweight) {
        // A negative weight would reward a residual instead of penalising
        // it, and the fit would run away from the data; a standard
        // deviation enters squared, so only its sign is odd.
        if (value < 0) {
            // For a standard deviation of -0.5 the weight is still 1 / 0.25 = 4, so a message is
            // enough; in the other weightings the sign would reach the result.
            if (fileweight != FW_SDEV)
                gerror1("data line '%s':\nNegative weight in data file - wrong file format ?",
                        line.c_str());
            message("Negative weight in data file - wrong file format ?");
        }
        // The flag belongs to the caller and stays set, so the question is asked once and not
        // again for every line that has a weight.
        if (!weightwarn) {
            message("parts of data file are interpreted as weight. Is it ok?");
            weightwarn = 1;
        }
    }
    // The value that stays when FW_SDEV finds no usable deviation below.
    double w = 1;
    switch (fileweight) {
    case FW_ABS:
        w = hasweight ? value : 1;
        break;
    case FW_REL:
    case FW_SEMI: {
        double factor = 1;
        // For a magnitude of 0.1, `mag2` is 0.01 and the factor is 100 with FW_REL and 10 with
        // FW_SEMI; a weight column of 2 makes that 200 or 20. When the square is 0, which can also
        // happen by underflow, the factor stays 1 and nothing is divided by 0.
        if (mag2 > 0)
            factor = fileweight == FW_REL ? 1 / mag2 : 1 / sqrt(mag2);
        else
            message1("Data line '%s': illegal weight set to 1", line.c_str());
        w = hasweight ? factor * value : factor;
        break;
    }
    case FW_SDEV:
        if (!hasweight) {
            message1("Data line '%s': missing weight set to 1", line.c_str());
        } else if (value * value > 0) {
            // The square is tested rather than the value, because a tiny deviation such as 1e-200
            // is not 0 but its square is.
            w = 1 / (value * value);
        } else {
            message1("Data line '%s': illegal weight set to 1", line.c_str());
        }
        break;
    default:
        gerror("weight: ke.fileweight");
    }
    // A magnitude of 1e-155 passes the test for 0 above, yet 1 / 1e-310 overflows to infinity;
    // such a weight must not enter the fit.
    if (!std::isfinite(w))
        gerror1("data line '%s':\n weight out of range", line.c_str());
    return w;
}

// A comment line of a data file: the input's comment markers, and "#",
// "!" and ";" as instruments and spreadsheets write them.
bool data_comment(const std::string &line)
{
    size_t start = line.find_first_not_of(" \t");
    // As lines that start with ";" are dropped here, separator_of() sees a semicolon only after
    // some other text.
    if (start != std::string::npos && strchr("#!;", line[start]))
        return true;
    return comline(line);
}

// The start of this message, up to the colon and blank, must stay the same as `where` in
// read_data_file(), which recognises by it an error that already names its place.
[[noreturn]] void refuse_line(const std::string &name, long number, const std::string &text)
{
    gerror(strf("data file '%s', line %ld: %s", name.c_str(), number, text.c_str()));
}

// Weighs `r`, counts it in the bands and appends it; a zero point is dropped.
void store_point(MeasuredData &data, const Parsed &r, const std::string &line, int fileweight,
                 int &weightwarn, const DataBands &bands)
{
    // Returns before anything is counted, so a zero point does not widen the frequency range, add
    // to a band or set `minmaxdata`.
    if (r.zero) {
        message1("Zero data point ignored from line '%s'", line.c_str());
        return;
    }
    if (r.bound)
        data.minmaxdata = 1;
    DataPoint p = r.p;
    p.weight = point_weight(line, r.hasweight, r.wvalue, p.re * p.re + p.im * p.im, fileweight,
                            weightwarn);
    data.fmin = std::min(data.fmin, p.f);
    data.fmax = std::max(data.fmax, p.f);
    // Stays 0 outside the minnoise band; makeintlist() fills it in for the points inside.
    p.bw = 0;
    // Both limits belong to the band, here and for minnoise below.
    if (bands.mininput && bands.mininputf1 <= p.f && p.f <= bands.mininputf2)
        data.nmininput++;
    // `inband` and `nminno` must go together: makeintlist() expects exactly `nminno` marked
    // points.
    p.inband = bands.minnoise && bands.minnoisef1 <= p.f && p.f <= bands.minnoisef2;
    if (p.inband)
        data.nminno++;
    data.d.push_back(p);
}

// A frequency below 0 Hz is no measurement; vfit needs more than 0 Hz.
void check_frequency(const std::string &name, long number, double f, bool positive)
{
    if (f < 0 || (positive && f == 0))
        refuse_line(name, number,
                    strf("frequency %g Hz: frequencies must be %s", f,
                         positive ? "above 0 Hz" : "0 Hz or above"));
}

// The points of one parameter of a Touchstone file, as complex values or
// as magnitudes.
void read_touchstone_points(FILE *file, const std::string &name, int filetype, int fileweight,
                            const DataBands &bands, int &weightwarn, const DataSource &source,
                            MeasuredData &data)
{
    for (const TouchstoneSample &s : read_touchstone(file, name, source.choice, kMaxDataLine)) {
        check_frequency(name, s.line, s.f, source.positive_f);
        // The messages of the functions below quote a data line. A sample has none in that form,
        // so this text stands in for it, with enough digits to tell any two frequencies apart.
        const std::string line = strf("%s at %.17g Hz (line %ld)", source.choice.word.c_str(),
                                      s.f, s.line);
        // There is no weight column, so `hasweight` stays 0: FW_REL and FW_SEMI weigh by the
        // magnitude alone, and FW_SDEV reports a missing weight and takes 1.
        Parsed r;
        r.p.f = s.f;
        if (filetype == FT_REIM) {
            r.p.type = DP_COMPLEX;
            r.p.re = s.re;
            r.p.im = s.im;
            r.zero = s.re == 0 && s.im == 0;
        } else {
            // Every type but FT_REIM keeps the magnitude only. hypot() avoids the overflow or
            // underflow that squaring the parts could cause.
            set_magnitude(line, hypot(s.re, s.im), r);
        }
        store_point(data, r, line, fileweight, weightwarn, bands);
    }
}

}  // namespace

// Accepts an optional sign, digits with at most one point, and an optional exponent: "5.", ".5"
// and "-1e-3" are numbers, while ".", "1e" and "12k" are not. It is stricter than strtod(), which
// would also take "inf", "nan", hexadecimal values and the leading part of "12k".
bool is_decimal_number(const std::string &s)
{
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        i++;
    size_t digits = 0;
    while (i < n && isdigit(static_cast<unsigned char>(s[i]))) {
        i++;
        digits++;
    }
    if (i < n && s[i] == '.') {
        i++;
        while (i < n && isdigit(static_cast<unsigned char>(s[i]))) {
            i++;
            digits++;
        }
    }
    // Digits are counted on both sides of the point together, so either side may be empty but not
    // both.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            i++;
        size_t edigits = 0;
        while (i < n && isdigit(static_cast<unsigned char>(s[i]))) {
            i++;
            edigits++;
        }
        if (edigits == 0)
            return false;
    }
    // Anything left over after the number, a unit for instance, makes the whole token fail.
    return i == n;
}

// True for a token that would be a number if its one comma were a point, with a digit on each
// side: "1,5" and "-0,25e3", but not "1,000,000", ",5" or "a,b".
bool has_decimal_comma(const std::string &token)
{
    size_t comma = token.find(',');
    if (comma == std::string::npos || token.find(',', comma + 1) != std::string::npos)
        return false;
    std::string dotted = token;
    dotted[comma] = '.';
    // The position tests come first, since they keep the indices before and after the comma inside
    // the token.
    return comma > 0 && isdigit(static_cast<unsigned char>(token[comma - 1])) &&
           comma + 1 < token.size() && isdigit(static_cast<unsigned char>(token[comma + 1])) &&
           is_decimal_number(dotted);
}

// Gives the next line without its line ending, false when there is none. A line longer than `most`
// characters, the ending not counted, is fatal.
bool read_data_line(FILE *file, std::string &line, const std::string &name, long &number,
                    size_t most)
{
    // Room for the line, CR and LF; one more character tells a longer line.
    if (!read_whole_line(file, line, name, number, most + 3))
        return false;
    // LF goes before CR, the reverse of their order in the file; a last line without an ending
    // stays as it is.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > most)
        refuse_line(name, number, strf("longer than %zu characters", most));
    return true;
}

// True when the first text on the line is one of the input's comment markers, which may be longer
// than one character. A blank line is not a comment, so callers deal with it themselves.
bool comline(const std::string &line)
{
    KES_CHECK(in.ncomment > 0);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    for (const std::string &marker : in.comment)
        if (line.compare(start, marker.size(), marker) == 0)
            return true;
    return false;
}

// Orders by frequency alone. Points at the same frequency compare as 0, which lets the stable sort
// in read_data_file() keep them in file order.
int datacomp(const DataPoint &a, const DataPoint &b)
{
    if (a.f < b.f)
        return -1;
    return a.f == b.f ? 0 : 1;
}

// Computes 10^(x/20): 20 dB gives 10 and -20 dB gives 0.1. Levels above roughly 6165 dB overflow
// to infinity, which parse_line() refuses.
double db2abs(double x)
{
    return exp(log(10.0) * x / 20);
}

// Works in place: on entry `a` is a level in dB and `b` a phase in degrees, on return they are the
// real and imaginary parts.
void dbdeg2reim(double *a, double *b)
{
    double m = db2abs(*a);
    *a = m;
    absdeg2reim(a, b);
}

void absdeg2reim(double *a, double *b)
{
    // Both inputs are copied first, because the results overwrite them and the second one still
    // needs the magnitude.
    double m = *a, phi = *b / kDegPerRad;
    *a = m * cos(phi);
    *b = m * sin(phi);
}

// Reads all points of a file and returns them sorted by frequency, with the range and band counts
// that store_point() gathered. A text file goes line by line through the tests for "end", option
// lines and comments, then the choice of separator, then parse_line(), check_frequency() and
// store_point(). The global fit state is left to read_data().
MeasuredData read_data_file(FILE *file, int filetype, int fileweight, const DataBands &bands,
                            int &weightwarn, const DataSource &source, const std::string &name)
{
    MeasuredData data;
    data.plain = !source.touchstone;
    if (source.touchstone) {
        read_touchstone_points(file, name, filetype, fileweight, bands, weightwarn, source, data);
    } else {
        // Reading starts at the beginning wherever the caller left the file, which needs a file
        // that can seek; a pipe fails here.
        if (fseek(file, 0, SEEK_SET) != 0)
            gerror("cannot rewind the data file (it must be a regular file)");
        std::string raw;
        long number = 0;
        bool first = true;  // no line but comments yet
        char sep = 0;       // the separator, found from the first data line
        while (read_data_line(file, raw, name, number, kMaxDataLine)) {
            // Tested on the raw line, so "end" counts only in the first column and in lower case.
            if (raw.compare(0, 3, "end") == 0) {
                message1("Due to 'end' in data file, all data after f=%g are ignored.",
                         data.fmax);
                break;
            }
            // An option line read as a comment would lose the frequency
            // unit and the form of the values.
            if (touchstone_option_line(raw))
                refuse_line(name, number,
                            "a Touchstone option line: give the parameter to read as the data "
                            "type (s21, s21db, s11, ...)");
            if (data_comment(raw))
                continue;
            // For a line of blanks find_first_not_of() gives npos; the min() turns that into an
            // empty string where substr() would throw.
            std::string line = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            // Cuts a comment after the values. This comes before the separator is chosen, so a
            // comma or semicolon inside the comment has no influence on it.
            size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            // Once a line has been taken as data, its separator holds for the rest of the file.
            const char line_sep = sep ? sep : separator_of(line);
            const std::vector<std::string> t = columns(line, line_sep);
            if (first) {
                first = false;
                // Only the first line that is not a comment may hold column names. `sep` is still
                // 0 when it is skipped, so "freq, gain" above blank-separated numbers does not
                // decide how those are split. A second line of names goes on to parse_line() and
                // is fatal.
                if (t.empty() || !is_decimal_number(t[0])) {
                    message(strf("data file '%s': line %ld taken as column names: %s",
                                 name.c_str(), number, line.c_str()));
                    continue;
                }
            }
            sep = line_sep;
            data.plain = sep == ' ';
            // Columns split at commas cannot contain one. In the other cases "1000 2,5 3" is
            // stopped here, where the message can name the decimal comma; the parsers could only
            // say that a number is missing.
            if (sep != ',')
                for (const std::string &w : t)
                    if (has_decimal_comma(w))
                        refuse_line(name, number,
                                    strf("'%s' has a decimal comma: numbers need a decimal "
                                         "point (line '%s')",
                                         w.c_str(), line.c_str()));
            // The line's own errors name the line's text; the file and the
            // line number go before them.
            try {
                Parsed r = parse_line(line, filetype, sep);
                check_frequency(name, number, r.p.f, source.positive_f);
                store_point(data, r, line, fileweight, weightwarn, bands);
            } catch (const FatalError &e) {
                const std::string where = strf("data file '%s', line %ld: ", name.c_str(), number);
                // check_frequency() names the file and line itself; passing its error on unchanged
                // keeps them from appearing twice.
                if (std::string(e.what()).compare(0, where.size(), where) == 0)
                    throw;
                refuse_line(name, number, e.what());
            }
        }
    }
    // makeintlist() needs this order: it makes the points of a band neighbours in the vector.
    std::stable_sort(data.d.begin(), data.d.end(),
                     [](const DataPoint &a, const DataPoint &b) { return datacomp(a, b) < 0; });
    return data;
}

namespace {
// What read_data() last read, kept for the two functions below. Both values are set only after a
// read has succeeded, so a read that fails leaves the earlier ones in place.
bool last_file_plain = true;
// Empty after a file that is not Touchstone.
std::string last_type_word;
}  // namespace

std::string data_file_type_word()
{
    return last_type_word;
}

bool data_file_is_plain()
{
    return last_file_plain;
}

// point_weight() with the weighting of the current fit. It shares `ke.weightwarn` with
// read_data(), so the question about weights is not repeated between the two.
double weight(const std::string &line, int hasweight, double value, double mag2)
{
    return point_weight(line, hasweight, value, mag2, ke.fileweight, ke.weightwarn);
}

// Gives each point in the minnoise band the bandwidth it stands for: from halfway to the point
// before up to halfway to the next, with the band limits at the two ends. For a band of 100 to
// 1000 Hz and points at 200, 400 and 800 Hz the widths are 200, 300 and 400 Hz, together the 900
// Hz of the band. `ke.d` must be sorted and `ke.nminno` set before the call.
void makeintlist()
{
    KES_CHECK(ke.nminno > 0);
    const int n = ke.nminno;
    size_t first = 0;
    while (first < ke.d.size() && !ke.d[first].inband)
        first++;
    KES_CHECK(first + n <= ke.d.size());
    double sum = 0;
    for (int k = 0; k < n; k++) {
        DataPoint &p = ke.d[first + k];
        // In sorted data the marked points follow one another without a gap; this stops the run if
        // the count and the marks disagree.
        KES_CHECK(p.inband);
        // The tests on `k` also keep the neighbours inside the band: points beyond its limits
        // never affect a width. Two points at the same frequency meet at that frequency, each
        // taking the part on its own side.
        double lo = k == 0 ? ke.minnoisef1 : (ke.d[first + k - 1].f + p.f) / 2;
        double hi = k == n - 1 ? ke.minnoisef2 : (p.f + ke.d[first + k + 1].f) / 2;
        p.bw = hi - lo;
        sum += p.bw;
    }
    message(strf("'minnoise' aiming for %s rms in bandwidth %s (%d points)\n",
                 (circ.noisemode == 1 ? uform(ke.minnoiseval) : iform(ke.minnoiseval)).c_str(),
                 fform(sum).c_str(), n));
}

// Reads the data file into the global fit state, then settles what depends on the data: a sweep if
// none was given, and the mininput and minnoise instructions, which are switched off when no point
// lies in their range.
void read_data(FILE *file, const DataSource &source)
{
    DataBands bands;
    bands.mininput = ke.mininput;
    bands.mininputf1 = ke.mininputf1;
    bands.mininputf2 = ke.mininputf2;
    bands.minnoise = ke.minnoise;
    bands.minnoisef1 = ke.minnoisef1;
    bands.minnoisef2 = ke.minnoisef2;
    MeasuredData data =
        read_data_file(file, ke.filetype, ke.fileweight, bands, ke.weightwarn, source, ke.datafile);
    // Nothing could be fitted, and the sweep would have no range.
    if (data.d.empty())
        gerror1("data file '%s' holds no data points", ke.datafile.c_str());
    // Only the vector is moved out; the range and counts in `data` are still used below. `ke.d`
    // and `ke.nminno` have to be in place before makeintlist() runs.
    ke.d = std::move(data.d);
    ke.nd = static_cast<int>(ke.d.size());
    ke.minmaxdata = data.minmaxdata;
    last_file_plain = data.plain;
    last_type_word = source.touchstone ? source.choice.word : "";
    ke.nminno = data.nminno;

    if (circ.ftype == -1) {
        KES_CHECK(circ.fsource == 0);
        circ.fmin = data.fmin;
        circ.fmax = data.fmax;
        circ.fsteps = kDataSweepSteps;
        circ.fsource = 2;
        // A logarithmic sweep needs a start above 0, and the first test also guards the division.
        // Data from 100 to 1000 Hz have a ratio of 10 and get one; 100 to 900 Hz is exactly 9 and
        // stays linear.
        if (data.fmin > 0 && data.fmax / data.fmin > 9) {
            circ.ftype = 2;
            message("Log frequency range with 400 steps set from data file because of       "
                    "missing 'freq' instruction");
        } else {
            circ.ftype = 1;
            message("Lin frequency range with 400 steps set from data file because of       "
                    "missing 'freq' instruction");
        }
    }

    if (ke.mininput) {
        if (data.nmininput > 0) {
            message(strf("Information: %d data points in 'mininput/minsignal' frequency range, "
                         "value = %g",
                         data.nmininput, ke.mininputval));
        } else {
            ke.mininput = 0;
            message("WARNING: No data points in 'mininput/minsignal' frequency range\n"
                    "'mininput/minsignal' instruction disabled. Note the NEW syntax:\n"
                    "mininput fmin fmax value.");
        }
    }
    if (ke.minnoise) {
        // makeintlist() insists on at least one point in the band, so an empty band turns the
        // instruction off instead.
        if (ke.nminno > 0) {
            makeintlist();
        } else {
            message("WARNING: No data points in 'minnoise' frequency range");
            message("'minnoise' instruction disabled.");
            ke.minnoise = 0;
        }
    }
    if (ke.nminmargin > 0)
        message(strf("Information: Minimum phase margin %g deg. for %d op-amp%s, mult. UGF %s",
                     ke.minmargin, ke.nminmargin, ke.nminmargin >= 2 ? "s" : "",
                     ke.mult ? "allowed" : "punished"));
}
