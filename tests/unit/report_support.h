// Helpers of the report and plot tests: what a writer wrote into a stream,
// texts compared with numbers allowed a relative tolerance, and the gnuplot
// terminals of a test's settings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "common/settings.h"

// Everything `write(fp)` writes into a fresh stream.
template <class Write>
std::string written(Write write)
{
    FILE *fp = tmpfile();
    write(fp);
    std::string s;
    fflush(fp);
    rewind(fp);
    int c;
    while ((c = getc(fp)) != EOF)
        s += static_cast<char>(c);
    fclose(fp);
    return s;
}

// The text between two numbers with every run of blanks made one blank:
// the padding of a fixed-width number depends on its digits.
inline std::string squeeze(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// True when the two texts are equal except for numbers that differ by at
// most `rtol` relative (and the padding before them); used where the last
// digits of a number depend on the rounding of the arithmetic, not on the
// program.
inline bool same_text_near(const std::string &want, const std::string &got, double rtol)
{
    static const std::regex number(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)");
    std::sregex_iterator a(want.begin(), want.end(), number), b(got.begin(), got.end(), number);
    const std::sregex_iterator end;
    size_t pa = 0, pb = 0;
    for (; a != end && b != end; ++a, ++b) {
        if (squeeze(want.substr(pa, a->position() - pa)) !=
            squeeze(got.substr(pb, b->position() - pb)))
            return false;
        const double x = std::stod(a->str()), y = std::stod(b->str());
        if (std::fabs(x - y) > rtol * std::fmax(std::fabs(x), std::fabs(y)))
            return false;
        pa = a->position() + a->length();
        pb = b->position() + b->length();
    }
    return a == end && b == end && want.substr(pa) == got.substr(pb);
}

// Appends a terminal to the settings, as a "gnuterm" block of the init file
// would; returns its index.
inline int add_terminal(const std::string &name, const std::string &commands,
                        const std::string &suffix = "")
{
    GnuTerm t;
    t.name = name;
    t.commands = commands;
    t.suffix = suffix;
    t.tofile = suffix.empty() ? 0 : 1;
    in.gnuterm.push_back(t);
    return in.ngnuterm++;
}
