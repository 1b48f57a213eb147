// Warnings and fatal errors of a run.
//
// A warning is written to the error stream as "** text" and, once the result
// table is open, into it as "#** text"; the run goes on.  A fatal error
// throws FatalError with its text; main prints "\n*** Error: text\n" on the
// error stream and ends the run with status 1.  Nothing of a fatal error
// goes into the result table.
#pragma once

#include <cstdio>
#include <string>

#include "common/fatal_error.h"

struct GnuTerm;

// The open result table, or nullptr before it is opened and after it is
// closed; warnings go there too while it is open.
extern FILE *ofp;

void message(const std::string &text);
void message1(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void message2(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void gerror(const std::string &text);
[[noreturn]] void gerror1(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void gerror2(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void gerror3(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Internal consistency check: a false condition ends the run with the
// condition's text as the fatal error.
#define KES_CHECK(cond) \
    do {                \
        if (!(cond))    \
            gerror(#cond); \
    } while (0)

// Writes gnuplot's "wait for return" line into a command file, except for
// terminals that write to a file and for x11 (any letter case).
void gp_pause(FILE *file, const GnuTerm &term);
