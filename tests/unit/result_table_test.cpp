/*
 * Checks the result table from allocation to printed text. A test allocates rows and columns with
 * makespace(), fills cells with res_set(), may attach notes, column names or a CSV path, and then
 * has outfile() write the whole table, which written_table() captures as a string for an exact
 * comparison. The table, its notes and the plot ranges are state shared by these functions, so the
 * fixture initialises it again before each test. Misuse is expected to end in a FatalError, whose
 * text the tests check where it matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "run/run_init.h"
#include "test_support.h"

namespace {

// Runs outfile() into a temporary file and returns what it wrote.
std::string written_table()
{
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    outfile(f);
    // An update stream must be repositioned between writing and reading; rewind() also flushes
    // what outfile() left in the buffer.
    rewind(f);
    std::string text;
    // An int, not a char, so that EOF stays distinct from every byte value.
    int c;
    while ((c = getc(f)) != EOF)
        text += static_cast<char>(c);
    fclose(f);
    return text;
}

// makespace() refuses a second allocation within a run, so a test can allocate only because
// SetUp() starts a new run for it.
class ResultTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        init();
        init_def();
    }
};

}  // namespace

TEST_F(ResultTable, HoldsOneRowOfNcolsValuesPerFrequency)
{
    // The first argument is the index of the last row, not the row count: 2 gives rows 0 to 2,
    // hence 3 * 3 = 9 values.
    makespace(2, 3);
    EXPECT_EQ(res_rows(), 3);
    EXPECT_EQ(restab.size(), 9u);
    EXPECT_EQ(res_cols(), 3);
    res_set(1, 0, 10);
    res_set(1, 1, 20);
    res_set(1, 2, 30);
    // Storage is row by row, at row * columns + column: (1, 0) lands at 3 and (1, 2) at 5. Element
    // 6 opens row 2, which was never set, so it must still hold the initial zero.
    EXPECT_EQ(restab[3], 10);
    EXPECT_EQ(restab[5], 30);
    EXPECT_EQ(restab[6], 0);
}

TEST_F(ResultTable, SecondAllocationInOneRunIsFatal)
{
    makespace(0, 1);
    try {
        makespace(0, 1);
        FAIL() << "no error";
    } catch (const FatalError &e) {
        EXPECT_STREQ(e.what(), "makespace1");
    }
}

TEST_F(ResultTable, TableWithoutSweepCannotBeAllocated)
{
    // A last index of -1 would mean zero rows; the next call has two rows but zero columns.
    EXPECT_THROW(makespace(-1, 2), FatalError);
    EXPECT_THROW(makespace(1, 0), FatalError);
}

TEST_F(ResultTable, AllocationFailureSaysHowMuchAndWhy)
{
    // 2^30 rows of 2^30 doubles: 2^63 bytes, more than any vector holds.
    EXPECT_EQ(fatal_text([] { makespace((1 << 30) - 1, 1 << 30); }),
              "makespace2: cannot allocate 9223372036854775808 bytes for the result table "
              "(1073741824 frequencies of 1073741824 columns)");
    // The failed allocation must not leave a row count behind that promises storage which does not
    // exist.
    EXPECT_EQ(res_rows(), 0);
}

TEST_F(ResultTable, WritingOutsideTheTableIsAnErrorNotAnOverflow)
{
    makespace(0, 2);
    res_set(0, 0, 1);
    res_set(0, 1, 2);
    // With one row of two columns, each of these four calls is just one step outside a different
    // edge. The two stored values must survive them all.
    EXPECT_THROW(res_set(0, 2, 3), FatalError);
    EXPECT_THROW(res_set(1, 0, 3), FatalError);
    EXPECT_THROW(res_set(-1, 0, 3), FatalError);
    EXPECT_THROW(res_set(0, -1, 3), FatalError);
    EXPECT_EQ(restab[0], 1);
    EXPECT_EQ(restab[1], 2);
}

TEST_F(ResultTable, MissingTableIsFatalWhenWritten)
{
    // No makespace() came before, so outfile() throws and the exception passes through
    // written_table() to the handler here.
    try {
        written_table();
        FAIL() << "no error";
    } catch (const FatalError &e) {
        EXPECT_STREQ(e.what(), "restab != NULL");
    }
}

TEST_F(ResultTable, WritesEveryValueInSixteenColumnsAndABlank)
{
    makespace(1, 2);
    res_set(0, 0, 1000);
    res_set(0, 1, -3.0102999566398121);
    res_set(1, 0, 1e5);
    res_set(1, 1, 0.5);
    EXPECT_EQ(written_table(),
              "            1000     -3.010299957 \n"
              "          100000              0.5 \n");
}

TEST_F(ResultTable, OverlongTextIsNotedBeforeItsRowSoTheRowStaysOnOneLine)
{
    // Ten significant digits, a sign and a three-digit exponent make 17
    // characters.
    makespace(0, 3);
    res_set(0, 0, 1);
    res_set(0, 1, -1.234567891e-100);
    res_set(0, 2, 2);
    std::string text = written_table();
    EXPECT_EQ(text,
              "#!!    -1.2345678909999998984e-100 |-1.234567891e-100|\n"
              "               1 -1.234567891e-100                2 \n");
}

TEST_F(ResultTable, NotesGoBeforeTheirRowOnceEachAfterTheWidthNotes)
{
    makespace(2, 2);
    const double values[] = {1.0, -1.234567891e-100, 2.0, 3.0, 4.0, 5.0};
    // k / 2 is the row and k % 2 the column: k = 3 puts 3.0 at (1, 1).
    for (int k = 0; k < 6; k++)
        res_set(k / 2, k % 2, values[k]);
    res_note(0, "about row 0");
    res_note(0, "about row 0");
    res_note(0, "more about row 0");
    res_note(2, "about row 2");
    EXPECT_EQ(written_table(),
              "#!!    -1.2345678909999998984e-100 |-1.234567891e-100|\n"
              "#!! about row 0\n"
              "#!! more about row 0\n"
              "               1 -1.234567891e-100 \n"
              "               2                3 \n"
              "#!! about row 2\n"
              "               4                5 \n");
    // The last row is 2, so 3 is the first index a note cannot belong to.
    EXPECT_NE(fatal_text([] { res_note(3, "no such row"); }), "");
}

TEST_F(ResultTable, ShortTextsArePaddedWithoutNote)
{
    // Not-a-number and infinity are short texts, padded like any other.
    makespace(0, 2);
    res_set(0, 0, NAN);
    res_set(0, 1, -INFINITY);
    EXPECT_EQ(written_table(), "             nan             -inf \n");
}

TEST_F(ResultTable, EveryValueIsWrittenAsPrintfWritesIt)
{
    // The row writer does not call printf; its text must be printf's all the
    // same: around the switches between fixed and exponent form (1e-5 and
    // 1e10 with ten digits), at rounding ties and carries (9.9999999995),
    // over the whole exponent range with subnormals, and for zeros of both
    // signs, infinities and not-a-number of both signs.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-4,
                                  9.99999999949e-5,
                                  9.9999999995e-5,
                                  1e-5,
                                  9999999999.0,
                                  9999999999.5,
                                  1e10,
                                  -1e10,
                                  9.9999999995,
                                  0.15,
                                  2.5,
                                  1.00000000005,
                                  123456789.05,
                                  -1.234567891e-100,
                                  4.9406564584124654e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  -1.7976931348623157e308,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN};
    // The exponents run from -320 to 303 in steps of 7, so the smallest products are subnormal and
    // the largest, near 1e304, is still finite.
    for (int e = -320; e <= 308; e += 7)
        for (double m : {1.0, 1.2345678905, 3.0 / 7.0, -6.02214076, 9.99999999951})
            values.push_back(m * std::pow(10.0, e));
    // k = 1 gives 1000000.0625, which binary holds exactly and which lies halfway between two
    // ten-digit decimals: a true rounding tie.
    for (int k = 1; k <= 200; k++)
        values.push_back(k * 0.0625 + 1e6 / k);
    makespace(0, static_cast<int>(values.size()));
    std::string want, notes;
    for (size_t c = 0; c < values.size(); c++) {
        res_set(0, static_cast<int>(c), values[c]);
        char text[64], note[128];
        snprintf(text, sizeof text, "%16.10g", values[c]);
        // The width in the format is a minimum, so a length other than 16 can only be a longer
        // text, the case that earns a note.
        if (strlen(text) != 16) {
            snprintf(note, sizeof note, "#!! %30.20g |%s|\n", values[c], text);
            notes += note;
        }
        want += text;
        want += ' ';
    }
    // All values share one row, so every width note comes before it, in column order.
    EXPECT_EQ(written_table(), notes + want + "\n");
}

TEST_F(ResultTable, RangesSeparatePhaseFromOtherValuesAndIgnoreInfinities)
{
    // An empty range has its minimum above its maximum; the first finite value then becomes both,
    // as -3 does below.
    EXPECT_GT(degmin, degmax);
    EXPECT_GT(y1min, y1max);
    res_range(-45, true);
    res_range(90, true);
    res_range(-3, false);
    res_range(-INFINITY, false);
    res_range(NAN, false);
    EXPECT_EQ(degmin, -45);
    EXPECT_EQ(degmax, 90);
    EXPECT_EQ(y1min, -3);
    EXPECT_EQ(y1max, -3);
}

TEST_F(ResultTable, HeaderLineNamesTheColumnsBeforeTheFirstRowAndItsNotes)
{
    makespace(1, 3);
    // The overlong value is at index 4, row 1, so its width note belongs before the second row and
    // the first row is preceded by "a note" alone.
    const double values[] = {10, -0.25, 1.0 / 3, 1e5, -1.234567891e-100, 7};
    for (int i = 0; i < 6; i++)
        res_set(i / 3, i % 3, values[i]);
    res_note(0, "a note");
    res_column_names({"f[Hz]", "V(out)[dB]", "V(out)[deg]"});
    const std::string text = written_table();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "# f[Hz] V(out)[dB] V(out)[deg]\n");
    EXPECT_EQ(text.substr(text.find('\n') + 1, 11), "#!! a note\n");

    // Names that do not fit the rows are an internal error, not a header
    // that names the wrong columns.
    res_column_names({"f[Hz]", "V(out)[dB]"});
    EXPECT_EQ(fatal_text([] { written_table(); }), "column_names.empty() || column_names.size() == cols");
}

TEST_F(ResultTable, CsvCopyHasTheHeaderRowAndTheSameDigitsWithoutNotes)
{
    makespace(1, 3);
    const double values[] = {10, -0.25, 1.0 / 3, 1e5, -1.234567891e-100, 7};
    for (int i = 0; i < 6; i++)
        res_set(i / 3, i % 3, values[i]);
    res_note(1, "a note");
    res_column_names({"f[Hz]", "a", "b"});
    const std::string path = test_scratch_folder() + "/t.csv";
    // This call only sets the destination; the copy is made when the table is written, so the file
    // is read after written_table().
    res_csv_file(path);
    const std::string table = written_table();
    std::string want = "f[Hz],a,b\n";
    char text[64];
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 3; c++) {
            // No field width here: CSV values carry the table's ten digits without its padding,
            // and the overlong value needs no note.
            snprintf(text, sizeof text, "%.10g", values[r * 3 + c]);
            want += std::string(c ? "," : "") + text;
        }
        want += "\n";
    }
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string got;
    int ch;
    while ((ch = getc(f)) != EOF)
        got += static_cast<char>(ch);
    fclose(f);
    EXPECT_EQ(got, want);

    // A copy that cannot be made ends the run and leaves no file behind.
    const std::string bad = test_scratch_folder() + "/no/such/folder/t.csv";
    // Setting the bad path raises nothing yet; the error is expected from the write that follows.
    res_csv_file(bad);
    EXPECT_NE(fatal_text([] { written_table(); }), "");
    EXPECT_EQ(fopen(bad.c_str(), "r"), nullptr);
}

TEST_F(ResultTable, ATableThatCannotBeWrittenWholeEndsTheRun)
{
    // 2001 rows of 4 * 17 + 1 = 69 characters make 138069 bytes. On Linux, /dev/full opens
    // normally but fails each write for lack of space, so the error shows only once buffered
    // output is pushed out.
    makespace(2000, 4);
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(fatal_text([&] { outfile(full); }).substr(0, 31), "cannot write the result table '");
    fclose(full);
}
