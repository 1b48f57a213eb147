// The files a run must not overwrite.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "common/protected_files.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// A scratch folder (the working directory) with an input file, a data file,
// an unrelated file and links to the first two.
class ProtectedFiles : public testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("in.kes", "r r1 1k a gnd\n");
        dir_.write("m.dat", "1 2\n");
        dir_.write("other.txt", "x\n");
        ASSERT_EQ(mkdir("sub", 0755), 0);
        ASSERT_EQ(link("in.kes", "hard.kes"), 0);
        ASSERT_EQ(symlink("in.kes", "soft.kes"), 0);
        ASSERT_EQ(symlink("../m.dat", "sub/m-link"), 0);
        clear_protected_files();
        protect_file("in.kes", "input file");
        protect_file(dir_.file("m.dat"), "data file");
    }
    void TearDown() override { clear_protected_files(); }
    ScratchDir dir_;
};

std::string check(const std::string &name)
{
    return fatal_text([&] { check_output_file(name); });
}

TEST_F(ProtectedFiles, EveryNameOfAFileTheRunReadsIsRefused)
{
    const std::string data = dir_.file("m.dat");
    struct Case {
        std::string name, what, recorded;  // what "" : allowed
    } cases[] = {
        {"in.kes", "input file", "in.kes"},
        {"./in.kes", "input file", "in.kes"},
        {"sub/../in.kes", "input file", "in.kes"},
        {dir_.file("in.kes"), "input file", "in.kes"},
        {"hard.kes", "input file", "in.kes"},
        {"soft.kes", "input file", "in.kes"},
        {"m.dat", "data file", data},
        {"sub/m-link", "data file", data},
        {"other.txt", "", ""},
        {"new.out", "", ""},
        {"sub/in.kes", "", ""},
    };
    for (const Case &c : cases) {
        const std::string want = c.what.empty() ? ""
                                                : "output file '" + c.name + "' would overwrite the " +
                                                      c.what + " '" + c.recorded + "'";
        EXPECT_EQ(check(c.name), want) << c.name;
    }
}

TEST_F(ProtectedFiles, AFileIsKnownByItselfNotByItsName)
{
    // Renamed after it was read, the input keeps its protection under the
    // new name, and a new file under the old name is free to write.
    ASSERT_EQ(rename("in.kes", "moved.kes"), 0);
    dir_.write("in.kes", "new\n");
    EXPECT_EQ(check("moved.kes"), "output file 'moved.kes' would overwrite the input file 'in.kes'");
    EXPECT_EQ(check("in.kes"), "");

    // A name that did not exist when it was to be recorded protects nothing.
    protect_file("later.dat", "data file");
    dir_.write("later.dat", "1 2\n");
    EXPECT_EQ(check("later.dat"), "");

    clear_protected_files();
    EXPECT_EQ(check("moved.kes"), "");
    EXPECT_EQ(check("m.dat"), "");
}

}  // namespace
