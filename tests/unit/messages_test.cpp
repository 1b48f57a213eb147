/*
 * Checks what the message calls write and where, by capturing both the error stream and the result
 * table's stream ofp. Warnings carry "** " on the first and "#** " on the second, while fatal
 * errors only hand their text to the catcher. The last test measures what gp_pause writes to a
 * temporary file.
 */
#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/settings.h"
#include "test_support.h"

namespace {

TEST(Messages, WarningGoesToBothStreams)
{
    WarningCapture w;
    testing::internal::CaptureStderr();
    message1("WARNING: 'uoutput' for %s already set", "out3:db");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "** WARNING: 'uoutput' for out3:db already set\n");
    EXPECT_EQ(w.text(), "#** WARNING: 'uoutput' for out3:db already set\n");
}

TEST(Messages, EmbeddedNewlinesAreWrittenUnchanged)
{
    WarningCapture w;
    testing::internal::CaptureStderr();
    message2("line '%s':\n%s", "r1 1k a", "text");
    // The text is dropped, but the call is needed to end the capture, as googletest allows one
    // stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.text(), "#** line 'r1 1k a':\ntext\n");
}

TEST(Messages, WithoutResultTableOnlyTheErrorStream)
{
    // ofp is global, so it is put back at the end for the tests that follow.
    FILE *saved = ofp;
    ofp = nullptr;
    testing::internal::CaptureStderr();
    message("early");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "** early\n");
    ofp = saved;
}

TEST(Messages, FatalErrorsCarryTheirTextAndWriteNothing)
{
    WarningCapture w;
    EXPECT_EQ(fatal_text([] { gerror1("cannot open '%s'", "missing.kes"); }),
              "cannot open 'missing.kes'");
    EXPECT_EQ(fatal_text([] { gerror2("%s-%d", "a", 2); }), "a-2");
    EXPECT_EQ(fatal_text([] { gerror3("%s%s%s", "a", "b", "c"); }), "abc");
    // A failed check reports the source text of its condition.
    EXPECT_EQ(fatal_text([] { KES_CHECK(1 + 1 == 3); }), "1 + 1 == 3");
    EXPECT_EQ(w.text(), "");
}

TEST(Messages, GnuplotPauseOnlyForScreenTerminals)
{
    struct Case {
        const char *name;
        int tofile;
        bool pause;
    } cases[] = {{"X11", 0, false}, {"x11", 0, false}, {"wxt", 0, true},
                 {"dumb", 0, true}, {"png", 1, false}};
    for (const Case &c : cases) {
        GnuTerm t;
        t.name = c.name;
        t.tofile = c.tofile;
        FILE *fp = tmpfile();
        gp_pause(fp, t);
        // The file starts empty, so the position after the call is the number of bytes written.
        long n = ftell(fp);
        fclose(fp);
        // Only the length is compared; the - 1 drops the literal's terminating null.
        EXPECT_EQ(n, c.pause ? long(sizeof "pause -1 \"Hit return to continue\"\n" - 1) : 0L)
            << c.name;
    }
}

}  // namespace
