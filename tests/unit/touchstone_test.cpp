// Touchstone files: every unit, format, port count, version 2 layout and
// normalisation read back to the values the test wrote, and every malformed
// file refused naming the file and the line.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "fit/data_file.h"
#include "fit/fit_record.h"
#include "fit/touchstone.h"
#include "reader_harness.h"

namespace {

using cd = std::complex<double>;

// A parameter matrix of a made-up network, different in every entry and
// changing with frequency: p(i, j, f) for rows and columns from 1.
cd param(int i, int j, double f)
{
    // Frequency in GHz sets only the phase, so an entry keeps one magnitude over the sweep while
    // its real and imaginary parts turn. Entry (2, 1) starts from 0.23 + 0.03i and (1, 2) from
    // 0.16 - 0.01i, so a reader that swaps row and column cannot pass. With ports from 1 the real
    // factor is at least 0.13, so no magnitude is zero and the dB form stays finite.
    const double x = f / 1e9;
    return cd(0.1 * i + 0.03 * j, 0.02 * (i - j) + 0.01) * std::exp(cd(0, -x * (i + 2 * j)));
}

// Written values pass through 17 digits, exp/log and cos/sin.
const double kTol = 1e-13;

// Describes one file for touchstone_text to write; the defaults give a version 1 two-port S file
// in GHz with real and imaginary parts. `unit` is only printed and `scale` only divides, so the
// two must be set together or the file states wrong frequencies.
struct Layout {
    int ports = 2;
    int version = 1;
    const char *unit = "GHz";
    double scale = 1e9;  // Hz per unit
    const char *format = "RI";
    char kind = 'S';
    // The writer follows this for a two-port of either version, but only a version 2 file carries
    // a line that states the order, so set it together with version 2.
    bool order_12_21 = false;
    const char *matrix = "Full";
};

// The leading blank lets pairs be appended straight after the frequency or after each other.
// Seventeen significant digits are enough to bring a double back unchanged, so the text itself
// costs no accuracy.
std::string pair_text(cd v, const std::string &format)
{
    if (format == "RI")
        return strf(" %.17g %.17g", v.real(), v.imag());
    // Both polar formats carry the angle in degrees, while std::arg returns radians.
    const double deg = std::arg(v) * 180 / M_PI;
    if (format == "MA")
        return strf(" %.17g %.17g", std::abs(v), deg);
    // Any format other than RI and MA ends up here as dB of the magnitude: 0.1 is written as -20.
    return strf(" %.17g %.17g", 20 * std::log10(std::abs(v)), deg);
}

// A whole file: comments, the option line, the records at `freqs` (Hz),
// four pairs a line at most as version 1 writes them.  Version 1 Z and Y
// values are written normalised to 50 Ohm.
std::string touchstone_text(const Layout &l, const std::vector<double> &freqs)
{
    std::string s = "! made by the test\n";
    if (l.version == 2)
        s += strf("[Version] 2.0\n");
    s += strf("# %s %c %s R 50  ! option line\n", l.unit, l.kind, l.format);
    if (l.version == 2) {
        s += strf("[Number of Ports] %d\n", l.ports);
        if (l.ports == 2)
            s += l.order_12_21 ? "[Two-Port Data Order] 12_21\n" : "[Two-Port Data Order] 21_12\n";
        s += strf("[Number of Frequencies] %zu\n[Matrix Format] %s\n[Reference] 50 50\n",
                  freqs.size(), l.matrix);
        s += "[Network Data]\n";
    }
    // Division by 50 Ohm for Z and multiplication by it for Y: in version 1 an impedance of 100 is
    // written as 2 and an admittance of 0.02 as 1. Version 2 files and S parameters are written
    // unscaled.
    const double norm = l.version == 1 ? (l.kind == 'Z' ? 1 / 50.0 : l.kind == 'Y' ? 50.0 : 1) : 1;
    for (double f : freqs) {
        s += strf("%.17g", f / l.scale);
        const int n = l.ports;
        int on_line = 0;
        auto put = [&](int i, int j) {
            // The break comes before a pair, not after it, so a record never ends in an empty
            // continuation line. Above two ports a line also ends after n pairs; a two-port has
            // just four pairs and stays on one line.
            if (on_line == 4 || (n > 2 && on_line == n)) {
                s += "\n   ";
                on_line = 0;
            }
            s += pair_text(param(i, j, f) * norm, l.format);
            on_line++;
        };
        // Without the 12_21 order a two-port goes column by column, 11 21 12 22, in version 1 too.
        // The other sizes, and a two-port with 12_21, go row by row below.
        if (n == 2 && !l.order_12_21) {
            put(1, 1), put(2, 1), put(1, 2), put(2, 2);
        } else {
            for (int i = 1; i <= n; i++) {
                // A triangle narrows the column range of each row. Three ports with "Lower" give
                // 11, 21 22, 31 32 33: six pairs instead of nine.
                int from = 1, to = n;
                if (std::string(l.matrix) == "Lower")
                    to = i;
                if (std::string(l.matrix) == "Upper")
                    from = i;
                for (int j = from; j <= to; j++)
                    put(i, j);
                // In a full matrix the count has already reached n here; a triangle's shorter rows
                // have not, and without this the next row would carry on in the same line. After
                // the last row no further put() follows, so no break is written.
                if (n > 2)
                    on_line = n;  // every row on lines of its own
            }
        }
        // The trailing comment makes the reader cope with a "!" behind the numbers of a data line.
        s += "   ! record\n";
    }
    if (l.version == 2)
        s += "[End]\n";
    return s;
}

// Reads parameter `word` of the file `text` named `name` through the data
// reader (complex or magnitude points as the word says).
ReadOutcome read_ts(const std::string &name, const std::string &text, const std::string &word,
                    MeasuredData *data, bool positive = false)
{
    // The file is opened by its scratch path, but the reader is handed the bare `name`, which is
    // what the expected messages quote and where the port count of a version 1 file comes from.
    const std::string path = write_scratch_file(name, text);
    DataSource source;
    // This call has to come before `type` is chosen, since it fills the `choice` whose form
    // decides between FT_REIM, FT_DB and FT_ABS.
    source.touchstone = touchstone_word(word, &source.choice);
    source.positive_f = positive;
    // An ASSERT cannot be used here, as it returns without a value and this function returns a
    // ReadOutcome.
    EXPECT_TRUE(source.touchstone) << word;
    const int type = source.choice.form == TouchstoneChoice::kComplex ? FT_REIM
                     : source.choice.form == TouchstoneChoice::kDb    ? FT_DB
                                                                      : FT_ABS;
    // The ASSERT inside the lambda leaves only the lambda. When the reader throws, `*data` is not
    // assigned, the file is closed and the error goes on to capture_run.
    return capture_run([&] {
        FILE *f = fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        int asked = 0;
        try {
            *data = read_data_file(f, type, FW_ABS, DataBands(), asked, source, name);
        } catch (...) {
            fclose(f);
            throw;
        }
        fclose(f);
    });
}

// In Hz whatever unit a file uses: 2.5e7 is written as 0.025 in GHz. They must rise, because
// falling frequencies are refused.
const std::vector<double> kFreqs = {1e6, 2.5e7, 3e8, 1.2e9, 4e9};

TEST(Touchstone, EveryUnitFormatAndLayoutReadsBackTheWrittenParameter)
{
    struct Case {
        const char *name;
        Layout layout;
        const char *file;
        int row, col;
    };
    std::vector<Case> cases;
    const struct {
        const char *unit;
        double scale;
    } units[] = {{"Hz", 1}, {"kHz", 1e3}, {"MHZ", 1e6}, {"ghz", 1e9}};
    // Four units times three formats give twelve two-port files. The mixed spellings "MHZ" and
    // "ghz" check that letter case does not matter in the unit.
    for (const auto &u : units)
        for (const char *format : {"RI", "MA", "DB"}) {
            Layout l;
            l.unit = u.unit, l.scale = u.scale, l.format = format;
            cases.push_back({"two-port", l, "amp.s2p", 2, 1});
        }
    Layout one;
    one.ports = 1, one.format = "MA";
    cases.push_back({"one-port", one, "load.S1P", 1, 1});
    Layout three;
    three.ports = 3, three.format = "DB", three.unit = "MHz", three.scale = 1e6;
    cases.push_back({"three-port, rows on lines of their own", three, "div.s3p", 2, 3});
    // Each row fills one line of four pairs, so entry (4, 3) is the fifteenth pair, on the fourth
    // line of its record.
    Layout four;
    four.ports = 4;
    cases.push_back({"four-port, continuation lines", four, "coupler.s4p", 4, 3});
    Layout z;
    z.kind = 'Z';
    cases.push_back({"version 1 Z, normalised to 50 Ohm", z, "z.s2p", 1, 2});
    Layout y;
    y.kind = 'Y', y.ports = 3;
    cases.push_back({"version 1 Y, normalised to 50 Ohm", y, "y.s3p", 3, 1});
    // Neither "v2.dat" nor "v2.ts" tells a port count, so it has to come from the [Number of
    // Ports] line.
    Layout v2;
    v2.version = 2;
    cases.push_back({"version 2, 21_12", v2, "v2.dat", 1, 2});
    v2.order_12_21 = true;
    cases.push_back({"version 2, 12_21", v2, "v2.ts", 1, 2});
    // Copied after the order was changed, so this file is written in 12_21 order as well.
    Layout v2z = v2;
    v2z.kind = 'Z';
    cases.push_back({"version 2 Z in Ohm", v2z, "v2z.ts", 2, 1});
    Layout lower;
    // Entry (3, 2) is the fifth pair of the lower triangle; read as a full matrix, the fifth pair
    // would be taken for (2, 2).
    lower.version = 2, lower.ports = 3, lower.matrix = "Lower";
    cases.push_back({"version 2, lower triangle", lower, "lower.ts", 3, 2});
    Layout upper = lower;
    upper.matrix = "Upper";
    cases.push_back({"version 2, upper triangle", upper, "upper.ts", 1, 3});

    for (const Case &c : cases) {
        reset_run();
        MeasuredData m;
        const char kind = static_cast<char>(tolower(c.layout.kind));
        const std::string word = strf("%c%d%d", kind, c.row, c.col);
        ReadOutcome r = read_ts(c.file, touchstone_text(c.layout, kFreqs), word, &m);
        const std::string what = std::string(c.name) + " " + c.layout.unit + " " + c.layout.format;
        ASSERT_EQ(r.fatal, "") << what;
        // Stops the test on a wrong count, as the loop below indexes m.d by the positions of
        // kFreqs.
        ASSERT_EQ(m.d.size(), kFreqs.size()) << what;
        // The triangles hold one half of a reciprocal matrix.
        const bool mirror = (std::string(c.layout.matrix) == "Lower" && c.col > c.row) ||
                            (std::string(c.layout.matrix) == "Upper" && c.col < c.row);
        for (size_t k = 0; k < kFreqs.size(); k++) {
            const cd want = mirror ? param(c.col, c.row, kFreqs[k]) : param(c.row, c.col, kFreqs[k]);
            EXPECT_NEAR(m.d[k].f, kFreqs[k], kTol * kFreqs[k]) << what;
            EXPECT_EQ(m.d[k].type, DP_COMPLEX) << what;
            // Both parts are measured against the magnitude of the whole value: after a turn
            // through cos and sin, the error of a part near zero scales with the magnitude, not
            // with that part.
            EXPECT_NEAR(m.d[k].re, want.real(), kTol * std::abs(want)) << what << " at " << k;
            EXPECT_NEAR(m.d[k].im, want.imag(), kTol * std::abs(want)) << what << " at " << k;
        }
    }
}

// The network records end at 4 GHz and the appended noise lines start again at 1 GHz. That step
// down has to end the records quietly, with neither an error nor extra points, although a falling
// frequency elsewhere is refused.
TEST(Touchstone, MagnitudeWordsGiveMagnitudePointsAndNoiseDataEndsTheRecords)
{
    Layout l;
    l.format = "DB";
    std::string text = touchstone_text(l, kFreqs);
    // Noise parameters of a two-port: five numbers a line from a lower
    // frequency on.
    text += "1 1.5 0.3 45 0.2\n2 1.7 0.3 50 0.2\n";
    for (const char *word : {"s21db", "S21ABS"}) {
        reset_run();
        MeasuredData m;
        ReadOutcome r = read_ts("amp.s2p", text, word, &m);
        ASSERT_EQ(r.fatal, "") << word;
        ASSERT_EQ(m.d.size(), kFreqs.size()) << word;
        for (size_t k = 0; k < kFreqs.size(); k++) {
            EXPECT_EQ(m.d[k].type, DP_MAG);
            // Both words must give the linear magnitude although the file holds dB: about 0.232
            // for entry (2, 1), the same at each frequency.
            EXPECT_NEAR(m.d[k].re, std::abs(param(2, 1, kFreqs[k])), kTol) << word;
            EXPECT_EQ(m.d[k].im, 0);
        }
    }
}

TEST(Touchstone, TypeWordsAndFileNames)
{
    TouchstoneChoice c;
    ASSERT_TRUE(touchstone_word("S21", &c));
    EXPECT_EQ(c.kind, 'S');
    EXPECT_EQ(c.row, 2);
    EXPECT_EQ(c.col, 1);
    EXPECT_EQ(c.form, TouchstoneChoice::kComplex);
    ASSERT_TRUE(touchstone_word("z12dB", &c));
    EXPECT_EQ(c.kind, 'Z');
    EXPECT_EQ(c.form, TouchstoneChoice::kDb);
    ASSERT_TRUE(touchstone_word("y44abs", &c));
    EXPECT_EQ(c.form, TouchstoneChoice::kAbs);
    // Among these are a missing column, an unknown suffix, port 0, a digit too many and letters
    // other than S, Y and Z.
    for (const char *no : {"s2", "s21x", "s01", "h21", "reim", "s211", "x21"})
        EXPECT_FALSE(touchstone_word(no, &c)) << no;

    EXPECT_EQ(touchstone_ports_of_name("a/amp.s2p"), 2);
    EXPECT_EQ(touchstone_ports_of_name("LOAD.S1P"), 1);
    EXPECT_EQ(touchstone_ports_of_name("x.s4p"), 4);
    EXPECT_EQ(touchstone_ports_of_name("x.txt"), 0);
    // Without a dot, "s2p" is the whole name and not an ending, so it tells no port count.
    EXPECT_EQ(touchstone_ports_of_name("s2p"), 0);

    EXPECT_TRUE(touchstone_option_line("# MHZ S DB R 50"));
    EXPECT_TRUE(touchstone_option_line("  #GHz"));
    EXPECT_FALSE(touchstone_option_line("# measured at 20 C"));
    // Holds both a unit and a format word and must still be taken as a plain comment, so finding
    // such words somewhere in the line is not enough.
    EXPECT_FALSE(touchstone_option_line("# f Hz dB deg"));
    EXPECT_FALSE(touchstone_option_line("100 1 2"));
}

// The whole message is compared, so a change of wording in the reader shows up here. Record
// lengths count the frequency too: a two-port has 1 + 2 * 4 = 9 numbers, hence "7 of 9" for the
// short one.
TEST(Touchstone, MalformedFilesAreRefusedNamingFileAndLine)
{
    struct Case {
        const char *what, *name, *text, *word, *error;
    } cases[] = {
        {"a parameter beyond the ports", "amp.s2p", "# Hz S RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n",
         "s31", "data file 'amp.s2p': it has 2 ports (s11 s12 s21 s22): there is no 's31'"},
        {"a one-port asked for s21", "load.s1p", "# Hz S RI R 50\n1 0.1 0\n", "s21",
         "data file 'load.s1p': it has 1 port (s11): there is no 's21'"},
        {"another kind", "amp.s2p", "# Hz Y RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n", "s21",
         "data file 'amp.s2p', line 1: the file holds Y parameters, not 's21'"},
        {"no unit", "amp.s2p", "# S RI R 50\n", "s21",
         "data file 'amp.s2p', line 1: option line without the frequency unit (Hz, kHz, MHz or "
         "GHz)"},
        {"no format", "amp.s2p", "# MHz S R 50\n", "s21",
         "data file 'amp.s2p', line 1: option line without the format (RI, MA or DB)"},
        {"no parameter", "amp.s2p", "# MHz RI R 50\n", "s21",
         "data file 'amp.s2p', line 1: option line without the parameter (S, Y or Z)"},
        {"R without a value", "amp.s2p", "# MHz S RI R\n", "s21",
         "data file 'amp.s2p', line 1: option line: 'R' needs the reference resistance in Ohm"},
        {"an unknown field", "amp.s2p", "# MHz S RI R 50 X\n", "s21",
         "data file 'amp.s2p', line 1: option line: unknown field 'X' (expected a unit Hz, kHz, "
         "MHz or GHz, a parameter S, Y or Z, a format RI, MA or DB, and R with the reference "
         "resistance)"},
        {"no option line", "amp.s2p", "! none\n1 0.1 0 0.2 0 0.3 0 0.4 0\n", "s21",
         "data file 'amp.s2p', line 2: data before the option line ('# <unit> <parameter> "
         "<format> R <ohms>')"},
        {"a decimal comma", "amp.s2p", "# Hz S RI R 50\n1 0,1 0 0.2 0 0.3 0 0.4 0\n", "s21",
         "data file 'amp.s2p', line 2: '0,1' is not a number (a decimal comma: numbers need a "
         "decimal point)"},
        {"a record cut short", "amp.s2p", "# Hz S RI R 50\n1 0.1 0 0.2 0 0.3 0\n", "s21",
         "data file 'amp.s2p', line 2: the record is cut short: 7 of 9 numbers"},
        {"a record too long", "amp.s2p", "# Hz S RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0 5\n", "s21",
         "data file 'amp.s2p', line 2: more numbers than a record of 2 ports holds (9)"},
        {"falling frequencies", "amp.s2p",
         "# Hz S RI R 50\n2 0.1 0 0.2 0 0.3 0 0.4 0\n1 0.1 0 0.2 0 0.3 0 0.4 0\n", "s21",
         "data file 'amp.s2p', line 3: frequencies must rise from record to record"},
        {"a negative frequency", "load.s1p", "# Hz S RI R 50\n-1 0.1 0\n", "s11",
         "data file 'load.s1p', line 2: frequency -1 Hz is negative or out of range"},
        {"no port count", "amp.dat", "# Hz S RI R 50\n1 0.1 0\n", "s11",
         "data file 'amp.dat': the number of ports is told by the name: .s1p to .s4p"},
        {"version 2 without ports", "v2.ts", "[Version] 2.0\n# Hz S RI R 50\n[Network Data]\n1 1 0\n",
         "s11", "data file 'v2.ts': no [Number of Ports] line"},
        {"version 2 two-port without order", "v2.ts",
         "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Network Data]\n" "1 0.1 0 0.2 0 0.3 0 0.4 0\n",
         "s11",
         "data file 'v2.ts', line 5: a 2-port of version 2 needs [Two-Port Data Order] before "
         "the data"},
        {"version 2 data outside [Network Data]", "v2.ts",
         "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 1\n1 1 0\n", "s11",
         "data file 'v2.ts', line 4: data before [Network Data]"},
        {"version 2 frequency count", "v2.ts",
         "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2\n"
         "[Network Data]\n1 1 0\n[End]\n",
         "s11", "data file 'v2.ts': [Number of Frequencies] is 2, but 1 records were read"},
        {"a keyword without version 2", "amp.s1p", "# Hz S RI R 50\n[Number of Ports] 1\n", "s11",
         "data file 'amp.s1p', line 2: keyword '[Number of Ports]' in a file without [Version] "
         "2.0"},
        {"two option lines", "amp.s1p", "# Hz S RI R 50\n# MHz S RI R 50\n", "s11",
         "data file 'amp.s1p', line 2: a second option line"},
        {"0 Hz for vfit", "load.s1p", "# Hz S RI R 50\n0 0.1 0\n1 0.1 0\n", "s11",
         "data file 'load.s1p', line 2: frequency 0 Hz: frequencies must be above 0 Hz"},
    };
    for (const Case &c : cases) {
        reset_run();
        MeasuredData m;
        // The final `true` asks for frequencies above zero, which the 0 Hz case depends on.
        ReadOutcome r = read_ts(c.name, c.text, c.word, &m, true);
        // No expected text is empty, so a file that is accepted by mistake fails as well, and the
        // remaining cases still run.
        EXPECT_EQ(r.fatal, c.error) << c.what;
    }

    // A long line is refused by its number and the bound, at the bound.
    reset_run();
    MeasuredData m;
    const std::string longline = "# Hz S RI R 50\n1 0.1" + std::string(5000, ' ') + "0\n";
    EXPECT_EQ(read_ts("load.s1p", longline, "s11", &m).fatal,
              "data file 'load.s1p', line 2: longer than 510 characters");
}

}  // namespace
