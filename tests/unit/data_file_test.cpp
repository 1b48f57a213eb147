// Measured-data files: every line form and its point, every malformed line
// with its message, weights, sorting, the end of the data, the default
// sweep and the objective bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "circuit/circuit.h"
#include "fit/data_file.h"
#include "fit/fit_record.h"
#include "reader_harness.h"

namespace {

// Reads `text` as a data file of the given type and weighting into the fit
// record, through a temporary file that is closed however reading ends.
ReadOutcome read_data_text(const std::string &text, int type, int weighting)
{
    // The type, the weighting and the file name reach read_data through the global fit record, not
    // as arguments. Nothing is reset here, so a caller that needs a fresh run calls reset_run()
    // first; a test can also leave that out on purpose to read a second file within the same run.
    ke.filetype = type;
    ke.fileweight = weighting;
    ke.datafile = "data.txt";
    return capture_run([&] {
        // The text goes through a temporary file because the reader takes a FILE pointer. The
        // stream is handed over right after the write, at its end. C requires a positioning call
        // between writing and reading, and this helper leaves that to the reader.
        FILE *f = tmpfile();
        fputs(text.c_str(), f);
        try {
            read_data(f);
        } catch (...) {
            // A fatal message leaves read_data as an exception. The file is closed and the
            // exception passed on, so that capture_run still sees it and can put its text into the
            // outcome's `fatal`.
            fclose(f);
            throw;
        }
        fclose(f);
    });
}

// Expected values are computed here from their definitions: dB levels with
// pow(10, x/20), phases with the exact degree-to-radian factor.
double from_db(double db)
{
    // Levels are amplitude ratios, hence the 20: 20 dB gives 10 and -20 dB gives 0.1.
    return pow(10.0, db / 20.0);
}

const double kDeg = M_PI / 180.0;

// Relative tolerance of values that pass through exp/log, cos/sin.
const double kTol = 1e-14;

void expect_close(double expected, double actual, const std::string &what)
{
    // The tolerance is relative for values above 1 and absolute below. A purely relative one would
    // be zero for an expected 0, and hopelessly tight for cos(90 degrees), which comes out as
    // about 6e-17 instead of 0.
    EXPECT_NEAR(expected, actual, kTol * std::max(1.0, fabs(expected))) << what;
}

// Each case is one line read as a whole file. Together they cover the column layouts, the words
// 'undef', 'min' and 'max' in mixed case, tabs, a CR before the line end, and text after the
// numbers that is skipped.
TEST(DataFile, EveryLineFormGivesItsPoint)
{
    struct Case {
        const char *line;
        int type, weighting;
        // The expected point type. A phase gives a complex point; 'undef', or a file type without
        // a phase column, gives a magnitude with im = 0; an added 'max' or 'min' turns that
        // magnitude into a limit.
        int kind;
        // The weight after the weighting rule, with w the number in the line, or 1 if there is
        // none. FW_ABS keeps w. FW_REL divides by the squared magnitude: "300 2 90" gives 1 / 2^2
        // = 0.25. FW_SEMI divides by the magnitude: w = 3 at magnitude 4 gives 0.75. FW_SDEV takes
        // 1 / w^2: 0.5 gives 4 and 0.1 gives 100.
        double f, re, im, weight;
    } cases[] = {
        {"1e3 0 1e-3", FT_REIM, FW_ABS, DP_COMPLEX, 1e3, 0, 1e-3, 1},
        {"  50 2 -3 4 ignored words", FT_REIM, FW_ABS, DP_COMPLEX, 50, 2, -3, 4},
        {"100 -3 undef max 2", FT_DBDEG, FW_REL, DP_MAX, 100, from_db(-3), 0,
         2 / (from_db(-3) * from_db(-3))},
        {"100 -3 UNDEF Min", FT_DBDEG, FW_ABS, DP_MIN, 100, from_db(-3), 0, 1},
        {"100 20 undef", FT_DBDEG, FW_SEMI, DP_MAG, 100, 10, 0, 0.1},
        {"200 6 30", FT_DBDEG, FW_ABS, DP_COMPLEX, 200, from_db(6) * cos(30 * kDeg),
         from_db(6) * sin(30 * kDeg), 1},
        {"200 6 -120 0.5", FT_DBDEG, FW_SDEV, DP_COMPLEX, 200, from_db(6) * cos(-120 * kDeg),
         from_db(6) * sin(-120 * kDeg), 4},
        {"300 2 90", FT_ABSDEG, FW_REL, DP_COMPLEX, 300, 2 * cos(90 * kDeg), 2 * sin(90 * kDeg),
         0.25},
        // A negative magnitude with a phase only turns the value round.
        {"300 -2 0", FT_ABSDEG, FW_ABS, DP_COMPLEX, 300, -2, 0, 1},
        {"300 4 undef 3", FT_ABSDEG, FW_SEMI, DP_MAG, 300, 4, 0, 0.75},
        {"10 -20", FT_DB, FW_ABS, DP_MAG, 10, 0.1, 0, 1},
        {"10 -20 max", FT_DB, FW_ABS, DP_MAX, 10, 0.1, 0, 1},
        {"10 -20 min 0.1", FT_DB, FW_SDEV, DP_MIN, 10, 0.1, 0, 100},
        {"10 3 7 # a comment", FT_ABS, FW_ABS, DP_MAG, 10, 3, 0, 7},
        {"10\t3\r\n", FT_ABS, FW_REL, DP_MAG, 10, 3, 0, 1.0 / 9},
    };
    for (const Case &c : cases) {
        reset_run();
        // The added newline ends the line as in a real file. The last case brings its own CR LF,
        // so it is followed by an empty line, which must not count as a point.
        ReadOutcome r = read_data_text(std::string(c.line) + "\n", c.type, c.weighting);
        ASSERT_EQ(r.fatal, "") << c.line;
        ASSERT_EQ(ke.nd, 1) << c.line;
        const DataPoint &p = ke.d[0];
        EXPECT_EQ(p.type, c.kind) << c.line;
        expect_close(c.f, p.f, std::string(c.line) + " f");
        expect_close(c.re, p.re, std::string(c.line) + " re");
        expect_close(c.im, p.im, std::string(c.line) + " im");
        expect_close(c.weight, p.weight, std::string(c.line) + " weight");
        // The flag must be set exactly when the file holds a limit; plain magnitudes and complex
        // points leave it clear.
        EXPECT_EQ(ke.minmaxdata, c.kind == DP_MAX || c.kind == DP_MIN) << c.line;
    }
}

// Each bad line must end the run with its exact message, line breaks included. Hexadecimal numbers
// and 'nan' are among the refused forms, although the C library's own number parsing accepts both.
TEST(DataFile, MalformedLinesEndTheRunNamingTheLine)
{
    struct Case {
        const char *line;
        int type;
        // The message without its prefix, which names the file and the line and is added in the
        // comparison below.
        const char *error;
    } cases[] = {
        {"1e3 0", FT_REIM, "data line '1e3 0':\nCannot read 3 or 4 doubles"},
        {"1e3 x 1 2", FT_REIM, "data line '1e3 x 1 2':\nCannot read 3 or 4 doubles"},
        {"100 1", FT_DBDEG, "data line '100 1': cannot read 3 items\n"},
        {"100 x 45", FT_DBDEG, "data line '100 x 45': cannot read 3 items\n"},
        {"100 1 45 max 2 z", FT_DBDEG,
         "data line '100 1 45 max 2 z':\n unrecognized extra text 'z' at end of line"},
        {"100 1 east", FT_ABSDEG, "data line '100 1 east':\n phase or 'undef' expected, but 'east' found."},
        {"100 1 nan", FT_ABSDEG, "data line '100 1 nan':\n phase or 'undef' expected, but 'nan' found."},
        {"100 1 45 2 3", FT_DBDEG, "data line '100 1 45 2 3':\n unrecognized text '3'."},
        {"100 1 45 w", FT_DBDEG, "data line '100 1 45 w':\n unrecognized text 'w'."},
        {"100 1 undef max w", FT_DBDEG, "data line '100 1 undef max w':\n unrecognized text 'w'."},
        {"100 1 45 max", FT_DBDEG, "data line '100 1 45 max': min or max only allowed with 'undef' phase"},
        {"100 -1 undef", FT_ABSDEG, "data line '100 -1 undef':illegal negative absolute value."},
        {"100", FT_DB, "data line '100': cannot read 2 doubles\n"},
        {"100 0x10", FT_ABS, "data line '100 0x10': cannot read 2 doubles\n"},
        {"100 1 max 2 3", FT_DB, "data line '100 1 max 2 3':\n unrecognized extra text '3' at end of line"},
        {"100 1 2 3", FT_DB, "data line '100 1 2 3':\n unrecognized text '3'."},
        {"100 1 heavy", FT_ABS, "data line '100 1 heavy':\n unrecognized text 'heavy'."},
        {"100 -1", FT_ABS, "data line '100 -1':illegal negative absolute value."},
        {"100 1 -2", FT_ABS, "data line '100 1 -2':\nNegative weight in data file - wrong file format ?"},
        {"1e999 1", FT_ABS, "data line '1e999 1':\n number '1e999' out of range"},
        {"100 7000", FT_DB, "data line '100 7000':\n value out of range"},
    };
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_data_text(std::string("1 1 0\n") + c.line + "\n", c.type, FW_ABS);
        EXPECT_EQ(r.fatal, std::string("data file 'data.txt', line 2: ") + c.error) << c.line;
    }
}

TEST(DataFile, LongLinesAndEmptyFilesAreRefused)
{
    reset_run();
    // 5 + 600 + 1 = 606 characters. The blanks count towards the limit although the line holds
    // just two numbers.
    std::string longline = "100 1" + std::string(600, ' ') + "2\n";
    EXPECT_EQ(read_data_text(longline, FT_ABS, FW_ABS).fatal,
              "data file 'data.txt', line 1: longer than 510 characters");

    // Three ways to end up without points: nothing at all, only comments and blank lines, and an
    // 'end' that stops the reading before the first point.
    for (const char *text : {"", "# only a comment\n\n   \n", "end\n100 1\n"}) {
        reset_run();
        EXPECT_EQ(read_data_text(text, FT_ABS, FW_ABS).fatal,
                  "data file 'data.txt' holds no data points")
            << text;
    }
}

TEST(DataFile, PointsAreSortedCommentsSkippedAndEndStopsReading)
{
    reset_run();
    ReadOutcome r = read_data_text("# measured\n"
                                   "300 3\n"
                                   "   # indented comment\n"
                                   "100 1\n"
                                   "200 0\n"     // zero point, dropped
                                   "50 5 # tail\n"
                                   " end is data here? no: indented, so parsed\n",
                                   FT_ABS, FW_ABS);
    // The indented "end" line is parsed as data and fails.
    EXPECT_EQ(r.fatal.substr(0, 48), "data file 'data.txt', line 7: data line 'end is ");

    reset_run();
    // "endless" shows that a line need only begin with 'end' to stop the reading. The point at 10
    // behind it is therefore lost, and the one at 200 is dropped as zero, which leaves three.
    r = read_data_text("300 3\n100 1\n200 0\n50 5 # tail\nendless\n10 1\n", FT_ABS, FW_ABS);
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(ke.nd, 3);
    EXPECT_EQ(ke.d[0].f, 50);
    EXPECT_EQ(ke.d[1].f, 100);
    EXPECT_EQ(ke.d[2].f, 300);
    EXPECT_TRUE(r.has_warning("Zero data point ignored from line '200 0'"));
    // The 300 in the warning is the highest frequency of the points kept; the last point read
    // before 'end' was the one at 50.
    EXPECT_TRUE(r.has_warning("Due to 'end' in data file, all data after f=300 are ignored."));

    // Only both parts zero make a zero point.
    reset_run();
    r = read_data_text("1e3 0 1e-3\n1e3 0 0\n", FT_REIM, FW_ABS);
    EXPECT_EQ(ke.nd, 1);
}

TEST(DataFile, WeightRulesAndTheOneQuestionPerRun)
{
    reset_run();
    // Standard deviations 2 and 3 give the weights 1/4 and 1/9. The third line has none and gets
    // weight 1 with a warning of its own.
    ReadOutcome r = read_data_text("1 1 2\n2 1 3\n3 1\n", FT_ABS, FW_SDEV);
    ASSERT_EQ(r.fatal, "");
    EXPECT_DOUBLE_EQ(ke.d[0].weight, 0.25);
    EXPECT_DOUBLE_EQ(ke.d[1].weight, 1.0 / 9);
    EXPECT_EQ(ke.d[2].weight, 1);
    // Two lines of this file carry a weight, but the question may come up once only, so it is
    // counted and not just looked for.
    int questions = 0;
    for (const std::string &w : r.warnings)
        questions += w == "parts of data file are interpreted as weight. Is it ok?";
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(r.has_warning("Data line '3 1': missing weight set to 1"));

    // A second data file of the same run does not ask again.
    r = read_data_text("1 1 2\n", FT_ABS, FW_ABS);
    // There was no reset_run() before this read: that the question has been asked is remembered
    // for the run, not for the file.
    EXPECT_FALSE(r.has_warning("parts of data file are interpreted as weight. Is it ok?"));

    reset_run();
    // A standard deviation of 0 would make 1 / w^2 infinite, so the weight is replaced by 1 and
    // the run goes on.
    r = read_data_text("1 1 0\n", FT_ABS, FW_SDEV);
    EXPECT_TRUE(r.has_warning("Data line '1 1 0': illegal weight set to 1"));
    EXPECT_EQ(ke.d[0].weight, 1);

    // A standard deviation enters squared: its sign only draws the warning.
    reset_run();
    // 1 / (-0.5)^2 = 4. Under FW_ABS a negative weight ends the run instead, as the table of
    // malformed lines shows, because there the sign would reach the sum.
    r = read_data_text("1 1 -0.5\n", FT_ABS, FW_SDEV);
    EXPECT_EQ(r.fatal, "");
    EXPECT_TRUE(r.has_warning("Negative weight in data file - wrong file format ?"));
    EXPECT_DOUBLE_EQ(ke.d[0].weight, 4);

    // Called directly with 2 as the flag for a given weight, a value outside 0 and 1. The expected
    // text is the condition that failed.
    EXPECT_EQ(fatal_text([] { weight("x", 2, 1, 1); }), "hasweight == 0 || hasweight == 1");
}

// Without a sweep from the input, the reader sets one from the lowest to the highest data
// frequency, with 400 steps, and says so in a warning.
TEST(DataFile, DefaultSweepFollowsTheData)
{
    struct Case {
        const char *text;
        // 2 is a logarithmic sweep and 1 a linear one. Data from 10 to 100, a ratio of 10, give a
        // logarithmic sweep; 10 to 90, a ratio of 9, a linear one. Data starting at 0 must give a
        // linear sweep however wide they are, since 0 has no logarithm.
        int ftype;
        double fmin, fmax;
        const char *warning;
    } cases[] = {
        {"100 1\n10 1\n", 2, 10, 100,
         "Log frequency range with 400 steps set from data file because of       missing 'freq' "
         "instruction"},
        {"10 1\n90 1\n", 1, 10, 90,
         "Lin frequency range with 400 steps set from data file because of       missing 'freq' "
         "instruction"},
        {"0 1\n1000 1\n", 1, 0, 1000,
         "Lin frequency range with 400 steps set from data file because of       missing 'freq' "
         "instruction"},
    };
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_data_text(c.text, FT_ABS, FW_ABS);
        ASSERT_EQ(r.fatal, "");
        EXPECT_EQ(circ.ftype, c.ftype) << c.text;
        EXPECT_EQ(circ.fmin, c.fmin);
        EXPECT_EQ(circ.fmax, c.fmax);
        EXPECT_EQ(circ.fsteps, 400);
        // Source 2 marks a sweep taken from the data; the last part of this test uses 1 for one
        // given by the input.
        EXPECT_EQ(circ.fsource, 2);
        EXPECT_TRUE(r.has_warning(c.warning)) << c.text;
    }

    // A sweep given by the input stays.
    reset_run();
    // These data span 10 to 1000 and would give another range with 400 steps, so finding 2 and 7
    // afterwards shows that the given sweep was left alone.
    circ.ftype = 1, circ.fmin = 1, circ.fmax = 2, circ.fsteps = 7, circ.fsource = 1;
    read_data_text("10 1\n1000 1\n", FT_ABS, FW_ABS);
    EXPECT_EQ(circ.fmax, 2);
    EXPECT_EQ(circ.fsteps, 7);
}

// Each in-band point stands for the strip between the midpoints to its in-band neighbours, and the
// outermost strips reach to the band's limits. The widths must therefore add up to f2 - f1.
TEST(DataFile, MinnoiseBandwidthsPartitionTheBand)
{
    struct Case {
        double f1, f2;
        const char *text;
        // In the second case the widths are 7, 10 and 22, together 39 = 47 - 8. The point at 50
        // lies outside the band and plays no part: the last strip runs to the limit 47, not to the
        // midpoint 40 between 30 and 50. A single in-band point, as in the third case, gets the
        // whole band.
        std::vector<double> bw;  // of the in-band points, by hand
    } cases[] = {
        {5, 55, "10 1\n20 1\n30 1\n40 1\n50 1\n", {10, 10, 10, 10, 10}},
        // Points outside the band, unsorted input: in-band 10, 20, 30,
        // midpoints 15 and 25.
        {8, 47, "1 1\n10 1\n20 1\n50 1\n30 1\n100 1\n", {15 - 8, (30 - 10) / 2.0, 47 - 25}},
        {100, 200, "1 1\n150 1\n1000 1\n", {100}},
    };
    for (const Case &c : cases) {
        reset_run();
        circ.noisemode = 1;
        ke.minnoise = 1, ke.minnoisef1 = c.f1, ke.minnoisef2 = c.f2, ke.minnoiseval = 1e-6;
        ReadOutcome r = read_data_text(c.text, FT_ABS, FW_ABS);
        ASSERT_EQ(r.fatal, "");
        ASSERT_EQ(ke.nminno, static_cast<int>(c.bw.size()));
        std::vector<double> got;
        // The points are sorted by now, so the widths are collected in order of frequency. Points
        // outside the band must keep a width of 0.
        for (const DataPoint &p : ke.d) {
            if (p.inband)
                got.push_back(p.bw);
            else
                EXPECT_EQ(p.bw, 0);
        }
        // Has to end the test on a mismatch, since the loop below uses the index for both vectors.
        ASSERT_EQ(got.size(), c.bw.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_DOUBLE_EQ(got[i], c.bw[i]) << c.text << " point " << i;
    }
}

TEST(DataFile, ObjectiveBandsWithoutPointsSwitchTheirObjectiveOff)
{
    reset_run();
    // Both bands start at 1000, above the highest data frequency of 100. Each objective is then
    // set to 0 with a warning, and the run goes on without it.
    ke.mininput = 1, ke.mininputf1 = 1e3, ke.mininputf2 = 2e3, ke.mininputval = 2;
    ke.minnoise = 1, ke.minnoisef1 = 1e3, ke.minnoisef2 = 2e3;
    ReadOutcome r = read_data_text("10 1\n100 1\n", FT_ABS, FW_ABS);
    EXPECT_EQ(ke.mininput, 0);
    EXPECT_EQ(ke.minnoise, 0);
    EXPECT_TRUE(r.has_warning("WARNING: No data points in 'mininput/minsignal' frequency range\n"
                              "'mininput/minsignal' instruction disabled. Note the NEW syntax:\n"
                              "mininput fmin fmax value."));
    EXPECT_TRUE(r.has_warning("WARNING: No data points in 'minnoise' frequency range"));
    EXPECT_TRUE(r.has_warning("'minnoise' instruction disabled."));

    reset_run();
    // The band's limits belong to it: the points at 10 and 100 count, the one at 1000 does not,
    // which makes the 2 in the message. The value 2 of ke.mininput must survive, not merely stay
    // nonzero.
    ke.mininput = 2, ke.mininputf1 = 10, ke.mininputf2 = 100, ke.mininputval = 2;
    ke.nminmargin = 2, ke.minmargin = 45, ke.mult = 0;
    r = read_data_text("10 1\n100 1\n1000 1\n", FT_ABS, FW_ABS);
    EXPECT_EQ(ke.mininput, 2);
    EXPECT_TRUE(r.has_warning(
        "Information: 2 data points in 'mininput/minsignal' frequency range, value = 2"));
    EXPECT_TRUE(r.has_warning(
        "Information: Minimum phase margin 45 deg. for 2 op-amps, mult. UGF punished"));
}

TEST(DataFile, ConversionsAndOrdering)
{
    // 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_NEAR(db2abs(-6), pow(10, -0.3), 1e-15);
    double a = 0, b = 45;
    // The conversion works in place: magnitude and degrees go in, real and imaginary part come out
    // of the same two variables. 0 dB is magnitude 1, which at 45 degrees has two equal parts of
    // sqrt(0.5).
    dbdeg2reim(&a, &b);
    EXPECT_NEAR(a, sqrt(0.5), 1e-15);
    EXPECT_NEAR(b, sqrt(0.5), 1e-15);
    a = 2, b = -90;
    // Magnitude 2 at -90 degrees points down the imaginary axis. The real part is compared with a
    // tolerance because the cosine of a rounded right angle is not exactly 0.
    absdeg2reim(&a, &b);
    EXPECT_NEAR(a, 0, 1e-15);
    EXPECT_NEAR(b, -2, 1e-15);
    DataPoint lo, hi;
    lo.f = 1, hi.f = 2;
    // A three-way comparison by frequency, negative when the first point comes first; equal
    // frequencies give 0.
    EXPECT_EQ(datacomp(lo, hi), -1);
    EXPECT_EQ(datacomp(hi, lo), 1);
    EXPECT_EQ(datacomp(lo, lo), 0);
}

// read_data_file takes the type, the weighting, the bands and the state of the weight question as
// arguments and returns its result, so it can be used without the global fit record.
TEST(DataFile, ReadsOnItsOwnIntoAPlainStructure)
{
    // Clears ke.nd, without which the last check of this test would mean nothing.
    reset_run();
    FILE *f = tmpfile();
    fputs("30 1 0\n10 2 90\n", f);
    int asked = 0;
    DataBands none;
    MeasuredData m;
    // The captured outcome is not kept; a fatal end would show in the size check below. The file
    // stays the caller's and is closed afterwards.
    capture_run([&] { m = read_data_file(f, FT_ABSDEG, FW_ABS, none, asked); });
    fclose(f);
    ASSERT_EQ(m.d.size(), 2u);
    // The points come back sorted: the line "10 2 90" was second in the file. Magnitude 2 at 90
    // degrees gives the imaginary part 2.
    EXPECT_EQ(m.d[0].f, 10);
    EXPECT_NEAR(m.d[0].im, 2, 1e-15);
    EXPECT_EQ(m.fmin, 10);
    EXPECT_EQ(m.fmax, 30);
    EXPECT_EQ(ke.nd, 0);  // the fit record is untouched
}

}  // namespace

namespace {

// Blanks, tabs, commas and semicolons must all lead to identical points. A separator at the end of
// a line adds no column, and lines starting with '!' or, before the data, ';' are skipped.
TEST(DataFile, EverySeparatorAndAHeaderGiveTheSamePoints)
{
    // The same three dbdeg points, as instruments and spreadsheets write them.
    struct Case {
        const char *name, *text, *header;  // header: the names reported, "" for none
    } cases[] = {
        {"blanks", "100 -1.5 -10\n1000 -3 -45.5\n1e4 -20.25 -84\n", ""},
        {"tabs", "100\t-1.5\t-10\n1000\t-3\t-45.5\n1e4\t-20.25\t-84\n", ""},
        {"CSV with header", "freq_Hz,level_dB,phase_deg\r\n100,-1.5,-10\r\n1000, -3 ,-45.5\r\n"
                            "1e4,-20.25,-84\r\n",
         "freq_Hz,level_dB,phase_deg"},
        {"semicolons, trailing separators", "! exported\n; by a spreadsheet\nf;dB;deg;\n"
                                            "100;-1.5;-10;\n1000;-3;-45.5;\n1e4;-20.25;-84;\n",
         "f;dB;deg;"},
        {"blank-separated header", "# measured\nfreq_Hz level_dB phase_deg\n100 -1.5 -10\n"
                                   "1000 -3 -45.5 # a comment\n1e4 -20.25 -84\n",
         "freq_Hz level_dB phase_deg"},
    };
    // One set of expected values for all cases, which is what makes them a check of the separators
    // alone.
    const double f[] = {100, 1000, 1e4}, db[] = {-1.5, -3, -20.25}, deg[] = {-10, -45.5, -84};
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_data_text(c.text, FT_DBDEG, FW_ABS);
        ASSERT_EQ(r.fatal, "") << c.name;
        ASSERT_EQ(ke.nd, 3) << c.name;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(ke.d[k].f, f[k]) << c.name;
            expect_close(from_db(db[k]) * cos(deg[k] * kDeg), ke.d[k].re, c.name);
            expect_close(from_db(db[k]) * sin(deg[k] * kDeg), ke.d[k].im, c.name);
        }
        // A header is reported by a warning that ends with the header line as written. For cases
        // without one, the empty string matches at the end of any warning, so the result then
        // depends on the phrase alone, which must not appear.
        bool reported = false;
        for (const std::string &w : r.warnings)
            reported |= w.find("taken as column names: ") != std::string::npos &&
                        w.compare(w.size() - strlen(c.header), std::string::npos, c.header) == 0;
        EXPECT_EQ(reported, *c.header != 0) << c.name;
    }
    reset_run();
    ReadOutcome r = read_data_text("! a\nfreq level\n10 1\n", FT_ABS, FW_ABS);
    EXPECT_TRUE(r.has_warning("data file 'data.txt': line 2 taken as column names: freq level"));
}

// Column names are accepted once, and before the data. Any later line that cannot be read ends the
// run, even one that repeats the header.
TEST(DataFile, UnreadableLinesAfterTheFirstAreRefusedNamingFileLineAndWhatWasExpected)
{
    struct Case {
        const char *what, *text;
        int type;
        // The whole message, prefix included, because the line number differs between these cases.
        const char *error;
    } cases[] = {
        {"a header in the middle", "100 1\nfreq level\n", FT_ABS,
         "data file 'data.txt', line 2: data line 'freq level': cannot read 2 doubles\n"},
        {"a second header", "f,dB\nf,dB\n100,1\n", FT_DB,
         "data file 'data.txt', line 2: data line 'f,dB': cannot read 2 doubles\n"},
        {"decimal commas between blanks", "100 -1,5 -10\n", FT_DBDEG,
         "data file 'data.txt', line 1: '-1,5' has a decimal comma: numbers need a decimal point "
         "(line '100 -1,5 -10')"},
        {"decimal commas between semicolons", "f;dB\n100;-1,5\n", FT_DB,
         "data file 'data.txt', line 2: '-1,5' has a decimal comma: numbers need a decimal point "
         "(line '100;-1,5')"},
        {"an empty column", "100,,1\n", FT_REIM,
         "data file 'data.txt', line 1: data line '100,,1':\nCannot read 3 or 4 doubles"},
        // One separator a file: after semicolons, "200,2" reads as a decimal comma.
        {"a separator changing", "100;1\n200,2\n", FT_ABS,
         "data file 'data.txt', line 2: '200,2' has a decimal comma: numbers need a decimal "
         "point (line '200,2')"},
        {"commas after blanks", "100 1\n200,2,3\n", FT_ABS,
         "data file 'data.txt', line 2: data line '200,2,3': cannot read 2 doubles\n"},
        {"a negative frequency", "10 1\n-100 1\n", FT_ABS,
         "data file 'data.txt', line 2: frequency -100 Hz: frequencies must be 0 Hz or above"},
        {"a Touchstone option line", "# MHz S DB R 50\n1 -3 20\n", FT_DBDEG,
         "data file 'data.txt', line 1: a Touchstone option line: give the parameter to read as "
         "the data type (s21, s21db, s11, ...)"},
        {"a long line", "10 1\n10 1\n20 2" "                                                   "
                        "                                                                      "
                        "                                                                      "
                        "                                                                      "
                        "                                                                      "
                        "                                                                      "
                        "                                                                      "
                        "                                                                      "
                        "                        \n",
         FT_ABS, "data file 'data.txt', line 3: longer than 510 characters"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_data_text(c.text, c.type, FW_ABS).fatal, c.error) << c.what;
    }
    // The longest line allowed, with CR LF, is data.
    reset_run();
    // "20 2" takes 4 characters, so the blanks fill the line to exactly the limit.
    const std::string longest = "20 2" + std::string(kMaxDataLine - 4, ' ');
    ASSERT_EQ(longest.size(), kMaxDataLine);
    // The CR LF is not counted, or this line would be two characters too long.
    EXPECT_EQ(read_data_text(longest + "\r\n", FT_ABS, FW_ABS).fatal, "");
    EXPECT_EQ(ke.nd, 1);
    reset_run();
    // One blank more, 511 characters, and the line is refused, which pins the limit from both
    // sides.
    EXPECT_EQ(read_data_text(longest + " \n", FT_ABS, FW_ABS).fatal,
              "data file 'data.txt', line 1: longer than 510 characters");
}

}  // namespace
