// Where the fit writes its report: the terminal and the run's report file,
// which the result table receives at the end of the run.
#pragma once

#include <cstdio>
#include <string>

struct FitOutput {
    FILE *console = stdout;   // the terminal (standard output)
    FILE *report = nullptr;   // the report file; nullptr writes nothing there

    void to_console(const std::string &text) const
    {
        if (console)
            fputs(text.c_str(), console);
    }
    void to_report(const std::string &text) const
    {
        if (report)
            fputs(text.c_str(), report);
    }
    void both(const std::string &text) const
    {
        to_console(text);
        to_report(text);
    }
};
