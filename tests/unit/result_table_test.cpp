#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/messages.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "run/run_init.h"

namespace {

// Runs outfile() into a temporary file and returns what it wrote.
std::string written_table()
{
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    outfile(f);
    rewind(f);
    std::string text;
    int c;
    while ((c = getc(f)) != EOF)
        text += static_cast<char>(c);
    fclose(f);
    return text;
}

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
    makespace(2, 3);
    EXPECT_EQ(res_rows(), 3);
    EXPECT_EQ(restab.size(), 9u);
    EXPECT_EQ(res_cols(), 3);
    res_set(1, 0, 10);
    res_set(1, 1, 20);
    res_set(1, 2, 30);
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
    EXPECT_THROW(makespace(-1, 2), FatalError);
    EXPECT_THROW(makespace(1, 0), FatalError);
}

TEST_F(ResultTable, WritingOutsideTheTableIsAnErrorNotAnOverflow)
{
    makespace(0, 2);
    res_set(0, 0, 1);
    res_set(0, 1, 2);
    EXPECT_THROW(res_set(0, 2, 3), FatalError);
    EXPECT_THROW(res_set(1, 0, 3), FatalError);
    EXPECT_THROW(res_set(-1, 0, 3), FatalError);
    EXPECT_THROW(res_set(0, -1, 3), FatalError);
    EXPECT_EQ(restab[0], 1);
    EXPECT_EQ(restab[1], 2);
}

TEST_F(ResultTable, MissingTableIsFatalWhenWritten)
{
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

TEST_F(ResultTable, ShortTextsArePaddedWithoutNote)
{
    // Not-a-number and infinity are short texts, padded like any other.
    makespace(0, 2);
    res_set(0, 0, NAN);
    res_set(0, 1, -INFINITY);
    EXPECT_EQ(written_table(), "             nan             -inf \n");
}

TEST_F(ResultTable, RangesSeparatePhaseFromOtherValuesAndIgnoreInfinities)
{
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
