// The original of an expanded input: taken only from a run the
// preprocessing script started, only when it is still the file the script
// read, and then protected like the input itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "common/original_input.h"
#include "common/protected_files.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Checks when load_original_input() accepts the file named in the environment and that an accepted
// file is then refused as an output file. A file's identity is its device and inode number,
// written 'device:inode' by identity_of(). The environment, the protected files and the loaded
// original outlast a single test, so the fixture's TearDown() resets all three.
std::string identity_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "";
    // The widths of dev_t and ino_t depend on the platform; the casts give std::to_string one
    // fixed type.
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

class OriginalInputTest : public testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("KES_ORIGINAL_INPUT");
        unsetenv("KES_ORIGINAL_ID");
        clear_protected_files();
        // Loading with false drops the original kept from the test.
        load_original_input(false);
    }
    ScratchDir dir_;
};

TEST_F(OriginalInputTest, IsReadAndProtectedWhenTheScriptNamedIt)
{
    const std::string text = "$r = 1k\nr r1 $r a gnd\n";
    dir_.write("lp.kes", text);
    setenv("KES_ORIGINAL_INPUT", "lp.kes", 1);
    setenv("KES_ORIGINAL_ID", identity_of("lp.kes").c_str(), 1);
    // Starts from an empty list, so that a refusal below can come only from the load.
    clear_protected_files();
    ASSERT_EQ(fatal_text([] { load_original_input(true); }), "");
    ASSERT_NE(original_input(), nullptr);
    EXPECT_EQ(original_input()->path, "lp.kes");
    EXPECT_EQ(original_input()->text, text);
    // The './' spelling shows that the check does not just compare path strings.
    EXPECT_EQ(fatal_text([] { check_output_file("./lp.kes"); }),
              "output file './lp.kes' would overwrite the input file 'lp.kes'");

    // A run that reads its input directly has no original, whatever the
    // environment says.
    clear_protected_files();
    ASSERT_EQ(fatal_text([] { load_original_input(false); }), "");
    EXPECT_EQ(original_input(), nullptr);
    EXPECT_EQ(fatal_text([] { check_output_file("lp.kes"); }), "");
}

TEST_F(OriginalInputTest, AFileReplacedSinceOrAMissingIdentityIsRefused)
{
    dir_.write("lp.kes", "r r1 1k a gnd\n");
    const std::string old_identity = identity_of("lp.kes");
    // Both files exist at once here, so their inodes must differ. Rewriting lp.kes in place could
    // keep its inode, and the replacement would not show.
    dir_.write("new.kes", "r r1 2k a gnd\n");
    ASSERT_EQ(rename("new.kes", "lp.kes"), 0);  // another file under the name now
    setenv("KES_ORIGINAL_INPUT", "lp.kes", 1);
    struct Case {
        const char *identity;  // nullptr: not set
        std::string fatal;
    } cases[] = {
        {old_identity.c_str(),
         "the input file 'lp.kes' was replaced while it was being preprocessed"},
        {nullptr, "the preprocessing script passed no identity of the input file 'lp.kes'"},
        {"12", "the preprocessing script passed no identity of the input file 'lp.kes'"},
        {"1:2x", "the preprocessing script passed no identity of the input file 'lp.kes'"},
    };
    for (const Case &c : cases) {
        if (c.identity)
            setenv("KES_ORIGINAL_ID", c.identity, 1);
        else
            unsetenv("KES_ORIGINAL_ID");
        EXPECT_EQ(fatal_text([] { load_original_input(true); }), c.fatal) << c.fatal;
        // A refused load must leave no original behind.
        EXPECT_EQ(original_input(), nullptr);
    }
    setenv("KES_ORIGINAL_INPUT", "missing.kes", 1);
    // A well-formed identity, so that the failure reported is the one of opening the file.
    setenv("KES_ORIGINAL_ID", "1:2", 1);
    EXPECT_EQ(fatal_text([] { load_original_input(true); }),
              "cannot open the input file 'missing.kes' (No such file or directory)");
}

}  // namespace
