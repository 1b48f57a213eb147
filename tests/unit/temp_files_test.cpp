#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "common/temp_files.h"
#include "scratch_dir.h"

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
    EXPECT_EQ(read_all(dst), "#first\n#second\n#");
    // The report stays at its end, so that writing to it can go on.
    fputs("third\n", src);
    EXPECT_TRUE(copytfile(src, dst));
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

// The report and the pending parts of the table go where TMPDIR says, and
// leave no name there; a folder that does not exist gives no file.
TEST(TempFiles, AnonymousFilesAreMadeInTheFolderTmpdirNames)
{
    ScratchDir dir;
    const char *old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ASSERT_EQ(mkdir(dir.file("t").c_str(), 0700), 0);
    setenv("TMPDIR", dir.file("t").c_str(), 1);
    FILE *fp = tempfile();
    ASSERT_NE(fp, nullptr);
    struct stat st;
    ASSERT_EQ(fstat(fileno(fp), &st), 0);
    struct stat folder;
    ASSERT_EQ(stat(dir.file("t").c_str(), &folder), 0);
    EXPECT_EQ(st.st_dev, folder.st_dev);
    EXPECT_EQ(st.st_nlink, 0u);  // no name anywhere
    fputs("x\n", fp);
    fclose(fp);
    setenv("TMPDIR", dir.file("missing").c_str(), 1);
    EXPECT_EQ(tempfile(), nullptr);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A copy into a full disk (here /dev/full) reports that it is incomplete.
TEST(CopyReport, ACopyThatCannotBeWrittenIsReported)
{
    FILE *src = tmpfile();
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    fputs("a line of the report\n", src);
    EXPECT_FALSE(copytfile(src, full));
    fclose(full);
    fclose(src);
}

}  // namespace
