// The side report of the final sweep.
#include "common/side_report.h"

#include "common/messages.h"
#include "common/temp_files.h"

namespace {

// Keeps one temporary stream, null while no report is open: opening creates it, puts append to it,
// and finishing copies it out and closes it.
FILE *ctfp = nullptr;

}  // namespace

void side_report_init()
{
    if (ctfp)
        fclose(ctfp);
    ctfp = nullptr;
}

void side_report_open()
{
    side_report_init();
    ctfp = tempfile();
    if (!ctfp)
        gerror("tmpfile");
    fputs("\n", ctfp);
}

bool side_report_active()
{
    return ctfp != nullptr;
}

void side_report_put(const std::string &text)
{
    if (ctfp)
        fputs(text.c_str(), ctfp);
}

void side_report_finish(FILE *ofp)
{
    if (!ctfp)
        return;
    // Each copy rewinds the stream itself, so the second also starts at the top.
    const bool ok = copytfile(ctfp, ofp);
    copytfile(ctfp, stdout);
    side_report_init();
    if (!ok)
        gerror("cannot write the side report into the result table (a full disk?)");
}
