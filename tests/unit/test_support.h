// Helpers shared by the unit tests: capturing the warnings of a run and
// resetting the global records.
#pragma once

#include <cstdio>
#include <string>

#include "common/messages.h"

// While alive, the warnings of the run go into a temporary result table
// instead of the real one; text() returns what was written there (each
// warning as a "#** " line).
class WarningCapture {
public:
    WarningCapture() : saved_(ofp), file_(tmpfile()) { ofp = file_; }
    ~WarningCapture()
    {
        ofp = saved_;
        if (file_)
            fclose(file_);
    }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    std::string text() const
    {
        std::string s;
        fflush(file_);
        rewind(file_);
        int c;
        while ((c = getc(file_)) != EOF)
            s += static_cast<char>(c);
        fseek(file_, 0, SEEK_END);
        return s;
    }

private:
    FILE *saved_;
    FILE *file_;
};

// Resets every global record and the settings to their start values.
void reset_globals();

// A folder for the files of the running test, made on the first call in a
// test and removed with its contents when the test ends, passed or failed.
const std::string &test_scratch_folder();

// The message of the fatal error that `f` ends with, or "" when it returns.
template <class F>
std::string fatal_text(F f)
{
    try {
        f();
    } catch (const FatalError &e) {
        return e.what();
    }
    return "";
}
