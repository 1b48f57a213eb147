// Test helpers for the input readers: reset the global records, run
// readfile() on a text, and collect the fatal error, the warnings and what
// was printed on the standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "input/reader.h"
#include "test_support.h"

struct ReadOutcome {
    std::string fatal;                  // text of the fatal error, "" when none
    std::vector<std::string> warnings;  // every warning, in order
    std::string out;                    // standard output
    bool has_warning(const std::string &text) const
    {
        for (const std::string &w : warnings)
            if (w == text)
                return true;
        return false;
    }
};

// Writes `content` to a file named `name` in the scratch folder of the
// running test (test_scratch_folder) and returns its path.
inline std::string write_scratch_file(const std::string &name, const std::string &content)
{
    std::string path = test_scratch_folder() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f << content;
    return path;
}

// Resets the records and the settings as a new run does; the op-amp
// library, when given, is a scratch file with that content.
inline void reset_run(const std::string &library = "")
{
    reset_globals();
    if (!library.empty())
        in.oplibname = write_scratch_file("reader_test_opamp.lib", library);
}

// Splits what message() wrote into the result table back into messages.
inline std::vector<std::string> split_warnings(const std::string &table)
{
    std::vector<std::string> out;
    const std::string mark = "#** ";
    size_t pos = table.find(mark);
    while (pos != std::string::npos) {
        size_t next = table.find("\n" + mark, pos + mark.size());
        size_t end = next == std::string::npos ? table.size() - 1 : next;
        out.push_back(table.substr(pos + mark.size(), end - pos - mark.size()));
        pos = next == std::string::npos ? next : next + 1;
    }
    return out;
}

// Runs `action` with warnings captured through a temporary result table and
// the standard streams captured; a fatal error is caught and returned.
template <class Action>
ReadOutcome capture_run(Action action)
{
    ReadOutcome r;
    WarningCapture warnings;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        action();
    } catch (const FatalError &e) {
        r.fatal = e.what();
    }
    r.out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    r.warnings = split_warnings(warnings.text());
    return r;
}

// Calls readfile() on `text`, given as an input file; the file is closed
// whatever readfile() ends with.
inline void readfile_text(const std::string &text)
{
    FILE *f = tmpfile();
    fputs(text.c_str(), f);
    rewind(f);
    try {
        readfile(f);
    } catch (...) {
        fclose(f);
        throw;
    }
    fclose(f);
}

// Runs readfile() on `text` without resetting anything first.
inline ReadOutcome read_text(const std::string &text)
{
    return capture_run([&] { readfile_text(text); });
}

// Resets the run with the op-amp library `library` and reads `text`; the
// note on the library's path is dropped from the warnings.
inline ReadOutcome read_with_library(const std::string &library, const std::string &text)
{
    reset_run(library);
    ReadOutcome r = read_text(text);
    std::vector<std::string> kept;
    for (const std::string &w : r.warnings)
        if (w.compare(0, 8, "Path to ") != 0)
            kept.push_back(w);
    r.warnings = kept;
    return r;
}

// The terminals of an init file: png and svg write files with their own
// suffix, eps and ps write PostScript files (suffix "ps" without a suffix
// line), x11 draws on the screen.
const char *const kTerminals =
    "gnuterm png\nset terminal pngcairo\nsuffix png\nend\n"
    "gnuterm svg\nset terminal svg\nsuffix svg\nend\n"
    "gnuterm eps\nset terminal postscript eps\nend\n"
    "gnuterm x11\nset terminal x11\nend\n";

// Resets the run with the terminals of kTerminals in the settings and
// `basename` as the stem of the run's file names.
inline void reset_with_terminals(const std::string &basename)
{
    reset_run();
    opt.basename = basename;
    FILE *fp = tmpfile();
    fputs(kTerminals, fp);
    rewind(fp);
    read_init_stream(fp);
    fclose(fp);
    ASSERT_EQ(in.ngnuterm, 4);
}
