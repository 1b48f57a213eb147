// Comparing file identities.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/file_access.h"
#include "scratch_dir.h"

namespace {

TEST(SameFile, ExistingAndNewFiles)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir.write("a", "a");
    dir.write("b", "b");
    ASSERT_EQ(link("a", "hard"), 0);
    ASSERT_EQ(symlink("a", "soft"), 0);
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"a", "a", true},
        {"a", "sub/../a", true},
        {"a", dir.file("a"), true},
        {"a", "hard", true},
        {"soft", "a", true},
        {"a", "b", false},
        // Neither exists: the same name in the same real folder.
        {"new", "sub/../new", true},
        {"new", dir.file("new"), true},
        {"new", "sub/new", false},
        // Only one exists.
        {"a", "new", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}

}  // namespace
