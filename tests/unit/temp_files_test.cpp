/*
 * Checks copytfile() on temporary files: each line of a report arrives in the destination behind a
 * #, and the report can be written on afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/temp_files.h"

namespace {

std::string read_all(FILE *fp)
{
    std::string s;
    rewind(fp);
    int c;
    while ((c = getc(fp)) != EOF)
        s += static_cast<char>(c);
    return s;
}

TEST(CopyReport, EveryLineBecomesAComment)
{
    FILE *src = tmpfile();
    FILE *dst = tmpfile();
    fputs("first\nsecond\n", src);
    copytfile(src, dst);
    // The mark follows each newline at once, so a terminated last line leaves a lone # at the end.
    EXPECT_EQ(read_all(dst), "#first\n#second\n#");
    // The report stays at its end, so that writing to it can go on.
    fputs("third\n", src);
    EXPECT_EQ(read_all(src), "first\nsecond\nthird\n");
    fclose(src);
    fclose(dst);
}

TEST(CopyReport, UnterminatedLastLineGetsNoExtraMark)
{
    FILE *src = tmpfile();
    FILE *dst = tmpfile();
    fputs("a\nb", src);
    copytfile(src, dst);
    EXPECT_EQ(read_all(dst), "#a\n#b");
    fclose(src);
    fclose(dst);
}

}  // namespace
